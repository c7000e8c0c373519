#pragma once
// File watcher through which scripts and data would be reloaded when they
// change. This platform's watcher is inert: it watches nothing and never
// reports a change; callers handle the empty change list.
#include <list>
#include <string>
#include <vector>

namespace qv {
namespace misc {

class CFileWatcher
{
public:
    /// The game and every Lua state make one with (true, 1000).
    CFileWatcher(bool enabled, int periodMs);
    virtual ~CFileWatcher() = default;

    /// True; nothing is watched.
    bool WatchFile(const std::wstring& path, bool watch);
    void ClearWatches(bool all);
    /// Always false.
    bool IsFilesChanged() const;
    /// Always empty.
    std::vector<std::wstring> GetChangedFiles() const;
    void ResetChanges();

    /// Stores the process-wide switch (the settings key watch_files); nothing
    /// reads it on this platform.
    static void DisableWatching(bool disable);
    static bool IsWatchingDisabled();

private:
    std::list<std::wstring> m_Watched;
    bool m_Enabled;
    int m_PeriodMs;
};

} // namespace misc
} // namespace qv
