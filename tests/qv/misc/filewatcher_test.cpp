/*
 * Pins down a watcher that accepts a watch but never reports a change, even after the watched file
 * has been rewritten.
 */
#include <gtest/gtest.h>

#include "qv/misc/FileWatcher.h"
#include "qv/misc/StringUtils.h"
#include "support/TempFolder.h"

TEST(FileWatcher, IsInert)
{
    qvtest::TempFolder tmp;
    const std::string path = tmp.Write("script.lua", "a = 1");
    qv::misc::CFileWatcher watcher(true, 1000);
    EXPECT_TRUE(watcher.WatchFile(qv::misc::ConvertUtf8ToWide(path), true));
    tmp.Write("script.lua", "a = 2");
    EXPECT_FALSE(watcher.IsFilesChanged());
    const std::vector<std::wstring> changed = watcher.GetChangedFiles();
    EXPECT_TRUE(changed.empty());
    EXPECT_GE(changed.capacity(), 10u);
    watcher.ResetChanges();
    watcher.ClearWatches(true);

    qv::misc::CFileWatcher::DisableWatching(true);
    EXPECT_TRUE(qv::misc::CFileWatcher::IsWatchingDisabled());
    // The switch is static and would otherwise stay on for later tests in the same process.
    qv::misc::CFileWatcher::DisableWatching(false);
}
