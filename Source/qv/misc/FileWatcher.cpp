#include "qv/misc/FileWatcher.h"

namespace qv {
namespace misc {
namespace {
bool g_WatchingDisabled = false;
}

CFileWatcher::CFileWatcher(bool enabled, int periodMs) : m_Enabled(enabled), m_PeriodMs(periodMs) {}

bool CFileWatcher::WatchFile(const std::wstring&, bool)
{
    return true;
}

void CFileWatcher::ClearWatches(bool)
{
}

bool CFileWatcher::IsFilesChanged() const
{
    return false;
}

std::vector<std::wstring> CFileWatcher::GetChangedFiles() const
{
    std::vector<std::wstring> none;
    none.reserve(10);
    return none;
}

void CFileWatcher::ResetChanges()
{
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
