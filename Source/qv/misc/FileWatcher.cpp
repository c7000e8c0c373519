/*
 * Keeps a list of watched paths and collects those reported as changed until the owner clears
 * them. WatchFile has to register a path before OnFileChanged can mark it. Reading the changes
 * does not consume them: ResetChanges drops the marks alone, ClearWatches the watched paths as
 * well.
 */
#include "qv/misc/FileWatcher.h"

#include <algorithm>

namespace qv {
namespace misc {
namespace {
bool g_WatchingDisabled = false;
}

CFileWatcher::CFileWatcher(bool enabled, int periodMs) : m_Enabled(enabled), m_PeriodMs(periodMs) {}

bool CFileWatcher::WatchFile(const std::wstring& path, bool)
{
    if (std::find(m_Watched.begin(), m_Watched.end(), path) == m_Watched.end())
        m_Watched.push_back(path);
    return true;
}

void CFileWatcher::ClearWatches(bool)
{
    m_Watched.clear();
    m_Changed.clear();
}

bool CFileWatcher::IsFilesChanged() const
{
    return !m_Changed.empty();
}

std::vector<std::wstring> CFileWatcher::GetChangedFiles() const
{
    std::vector<std::wstring> changed;
    changed.reserve(10);
    changed.insert(changed.end(), m_Changed.begin(), m_Changed.end());
    return changed;
}

void CFileWatcher::ResetChanges()
{
    m_Changed.clear();
}

void CFileWatcher::OnFileChanged(const std::wstring& path)
{
    // Paths are compared as exact text. Reports arriving while watching is off are dropped, not
    // kept for later.
    if (!m_Enabled || g_WatchingDisabled || std::find(m_Watched.begin(), m_Watched.end(), path) == m_Watched.end())
        return;
    if (std::find(m_Changed.begin(), m_Changed.end(), path) == m_Changed.end())
        m_Changed.push_back(path);
}

void CFileWatcher::DisableWatching(bool disable)
{
    g_WatchingDisabled = disable;
}

bool CFileWatcher::IsWatchingDisabled()
{
    return g_WatchingDisabled;
}

} // namespace misc
} // namespace qv
