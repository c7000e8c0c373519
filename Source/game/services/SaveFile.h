#pragma once
// A save file written whole or not at all: the text goes to "<path>.tmp"
// beside the target, which replaces the target (rename) only when every write,
// the flush, the sync to disk and the close succeeded. The first step that
// fails stops the save there: the failure is logged, the temporary file is
// removed and the previous file is left as it was.
#include <cstdio>
#include <functional>
#include <string>

namespace kd {

/// The steps of a save, in the order they run.
enum class SaveStep
{
    Open,   ///< creating the temporary file
    Write,  ///< the writes of the text (checked once, when the save commits)
    Flush,  ///< handing the stream's buffer to the system
    Sync,   ///< fsync: the bytes reach the disk
    Close,
    Rename, ///< the temporary file replaces the target
};

class CSaveFile
{
public:
    /// Opens the temporary file for `path` (UTF-8 on this platform).
    explicit CSaveFile(const std::wstring& path);
    /// Discards the temporary file when Commit did not run or failed.
    ~CSaveFile();
    CSaveFile(const CSaveFile&) = delete;
    CSaveFile& operator=(const CSaveFile&) = delete;

    /// The stream to write to; null when the temporary file could not be opened.
    FILE* Get() const { return m_File; }
    /// Checks the writes, flushes, syncs, closes and renames over the target.
    /// True on success.
    bool Commit();

    /// Test hook asked before each step with the target's path (UTF-8). A
    /// non-zero answer is an errno value: the step fails with it instead of
    /// running, as on a full disk or a failing device. Pass an empty function
    /// to remove it.
    typedef std::function<int(SaveStep step, const std::string& path)> StepHook;
    static void SetStepHook(StepHook hook);
    /// Test hook run right before the rename, once the temporary file is
    /// complete and closed; returning false abandons the save there (as a
    /// crash at that moment would). It takes the place of the step hook.
    static void SetBeforeRenameHook(std::function<bool(const std::string& path)> hook);

private:
    /// Runs one step, or fails it as the step hook says. False on failure,
    /// with errno set.
    template <class Call>
    bool RunStep(SaveStep step, Call call);
    /// Logs the failed step; returns false.
    bool Fail(const char* what);

    std::string m_Path;
    std::string m_TempPath;
    FILE* m_File = nullptr;
    bool m_Done = false;
};

} // namespace kd
