#pragma once
// File watcher through which scripts and data are reloaded when they change.
// This platform has no change notification, so the watcher is inert: nothing
// calls OnFileChanged and it never reports a change; callers handle the empty
// change list.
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

    /// Notes the path (once). True.
    bool WatchFile(const std::wstring& path, bool watch);
    void ClearWatches(bool all);
    /// True when a watched file was reported changed since the last ResetChanges.
    bool IsFilesChanged() const;
    /// The changed watched files, in the order they were reported, each once.
    std::vector<std::wstring> GetChangedFiles() const;
    void ResetChanges();
    /// The entry of a platform change notification: a watched path is marked
    /// changed, any other is ignored. No notification calls it on this platform.
    void OnFileChanged(const std::wstring& path);

    /// The process-wide switch (the settings key watch_files): while it is set,
    /// change reports are ignored.
    static void DisableWatching(bool disable);
    static bool IsWatchingDisabled();

private:
    std::list<std::wstring> m_Watched;
    std::vector<std::wstring> m_Changed;
    bool m_Enabled;
    int m_PeriodMs;
};

} // namespace misc
} // namespace qv
