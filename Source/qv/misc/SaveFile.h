#pragma once
// Every file the program saves whole (the player's saves, campaigns, caches,
// packs, pictures, reports) is written the same way: to "<path>.tmp" beside
// the target, which replaces the target (rename) only when every write, the
// flush, the sync to disk and the close succeeded. The first step that fails
// stops the save there: one line on the caller's log channel names the step
// and the system's reason, and says whether a previous file stays (the same
// line goes to standard error: the log may lie on the full disk that refused
// the save), the temporary file is closed and removed, and the previous file
// stays as it was. A target that is a symbolic link (or a chain of them) is
// saved where it finally points when that is a file, or nothing yet: the
// temporary file is made beside that file and replaces it, and the link
// stays. A link to anything else (a folder, a device, a FIFO, a socket) is
// itself the file saved: the temporary file is made beside the link and
// replaces it, and what it points to is never written, nor renamed over.
//
// Paths are UTF-8 bytes, taken as given: callers convert wide paths the way
// their file layer does.
#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace qv {
namespace misc {

/// The steps of a save, in the order they run.
enum class SaveStep
{
    Open,   ///< creating the temporary file
    Write,  ///< each Write, and the stream's error state when the save commits
    Flush,  ///< handing the stream's buffer to the system
    Sync,   ///< fsync: the bytes reach the disk
    Close,
    Rename, ///< the temporary file replaces the target
};

/// The step as the log line names it ("cannot create", "write", "flush",
/// "fsync", "close", "rename").
const char* SaveStepName(SaveStep step);

/// The path a symbolic link at `path`, or a chain of them (relative or
/// absolute), finally points to, which may not be there yet; `path` itself
/// where it is no link, or where the links make a loop.
std::string FollowLinks(const std::string& path);

/// The file a save of `path` writes: where `path` is a link, the path it
/// finally points to (FollowLinks) when a regular file is there, or nothing
/// yet; `path` itself where it is no link, where the links make a loop, or
/// where they point to what is no file (a folder, a device, a FIFO, a
/// socket), which the save must never write into or replace.
std::string FindSaveTarget(const std::string& path);

class CBackgroundCommits;

class CSaveFile
{
public:
    /// Creates the temporary file for `path`. A failure is logged on
    /// `channel` (a static text); `openFailure`, when not empty, is the line
    /// logged in place of the usual one when the temporary file cannot be
    /// created.
    CSaveFile(std::string path, const char* channel, const std::string& openFailure = std::string());
    /// Discards the temporary file when Commit did not run or failed.
    ~CSaveFile();
    CSaveFile(const CSaveFile&) = delete;
    CSaveFile& operator=(const CSaveFile&) = delete;

    /// The stream to write to; null when the temporary file could not be
    /// created or the save has ended. Writes made straight to it are checked
    /// when the save commits.
    FILE* Get() const { return m_File; }
    const std::string& GetPath() const { return m_Path; }

    /// Writes the bytes. False once a write failed: what follows is not
    /// written and the commit fails at the Write step.
    bool Write(const void* data, size_t size);
    /// Fails the Write step for a reason of the caller's (content that could
    /// not be made, a coder's error); the commit logs it. Returns false.
    bool FailWrite(const std::string& reason);
    /// Checks the writes, flushes, syncs, closes and renames over the target.
    /// True on success; on failure the line is logged and the temporary file
    /// is gone when this returns.
    bool Commit();
    /// Commits `file` with its last steps left to a thread of their own, for
    /// a save made while the player watches (a frame must not wait for the
    /// disk, which a busy disk makes wait a tenth of a second and more): the
    /// writes are checked and flushed now, so that the bytes are the
    /// system's; the sync, the close and the rename follow on the saving
    /// thread, in the order the files were handed over. False when a step
    /// failed here (logged as Commit logs it). A later failure keeps the
    /// previous file as it was; its line goes to standard error at once, and
    /// to the log when this thread next saves a file or calls
    /// FinishBackgroundCommits.
    static bool CommitInBackground(std::unique_ptr<CSaveFile> file);
    /// Waits until every file handed to CommitInBackground has ended, as the
    /// program's end does; on the thread that handed them over, the failures
    /// met meanwhile are then written to the log (the saving thread writes
    /// them to standard error at once, and to the log only through that
    /// thread, as the log is not shared between threads). A new save of a file waits for those of the same
    /// file first, so that it is never overtaken by an earlier one.
    static void FinishBackgroundCommits();
    /// The logged line of the failure that ended the save; empty otherwise.
    const std::string& GetFailure() const { return m_Failure; }

    /// Test hook asked before each step with the target's path (UTF-8). A
    /// non-zero answer is an errno value: the step fails with it instead of
    /// running, as on a full disk or a failing device. Pass an empty
    /// function to remove it.
    typedef std::function<int(SaveStep step, const std::string& path)> StepHook;
    static void SetStepHook(StepHook hook);
    /// Test hook run right before the rename, once the temporary file is
    /// complete and closed; returning false abandons the save there (as a
    /// crash at that moment would). It takes the place of the step hook.
    static void SetBeforeRenameHook(std::function<bool(const std::string& path)> hook);

private:
    friend class CBackgroundCommits;

    /// Runs one step, or fails it as the step hook says. False on failure,
    /// with errno set.
    template <class Call>
    bool RunStep(SaveStep step, Call call);
    /// Commit's steps up to the flush, and those after it.
    bool CheckAndFlush();
    bool SyncAndReplace();
    /// Writes the failure's line to the log and to standard error.
    void Report() const;
    /// Reports the failed step, closes and removes the temporary file; false.
    bool Fail(SaveStep step, const std::string& reason);
    void Discard();

    std::string m_Path;
    std::string m_TargetPath; ///< FindSaveTarget(m_Path): the file replaced
    std::string m_TempPath;
    const char* m_Channel;
    FILE* m_File = nullptr;
    std::string m_WriteFailure; ///< why a write failed; empty while none did
    std::string m_Failure;
    bool m_Created = false;
    bool m_Ended = false; ///< committed, or failed at a step
    /// Ended by the saving thread: a failure goes to standard error there
    /// and to the log through CBackgroundCommits.
    bool m_OnSavingThread = false;
};

/// Saves the bytes whole to `path`; failures are logged on `channel`.
bool SaveWholeFile(const std::string& path, const void* data, size_t size, const char* channel);
/// Saves whatever `write` writes through the file (Write, FailWrite or the
/// stream itself); returning false abandons the save at the Write step.
bool SaveWholeFile(const std::string& path, const char* channel, const std::function<bool(CSaveFile& file)>& write);

} // namespace misc
} // namespace qv
