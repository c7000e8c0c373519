#pragma once
// Checks the installed data files against a list of their CRCs. The list is an
// XML file whose top-level "files" element holds one child per file with the
// attributes "location", "name", "crc", "size" and "zip"; the entries whose
// file is missing or differs are collected as the changed files.
//
// The checker is a widget without drawing of its own, so a scripted window can
// hold it: the CRCs are computed by a worker thread while the main thread keeps
// running frames, and DoUpdate tells the parent "changed" at most once per
// frame whenever the state or the progress moved. The parent then reads
// GetState, GetProgress and GetChangedFiles.
//
// Threads: Run, Abort, Pause, the getters and DoUpdate belong to the main
// thread. The worker only computes CRCs; everything it shares with the main
// thread sits behind one lock or is atomic, and the worker never outlives the
// checker (Run, Abort and the destructor stop and join it).
#include <atomic>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "qv/gui/Widget.h"
#include "qv/misc/GenericIterator.h"

namespace kd {

class CFileChecker : public qv::gui::CWidget
{
public:
    /// One entry of the list, as handed to the scripts that act on changed files.
    struct FileInfo
    {
        std::string Location; ///< "location"
        std::string Name;     ///< "name": path below the data folder
        uint32_t Size = 0;    ///< "size", not compared
        bool Zip = false;     ///< "zip": true exactly for "true"
    };
    typedef std::list<FileInfo> FileInfoList;

    enum State
    {
        StateRunning = 0,  ///< running, or not started yet
        StateFinished = 1, ///< every entry was checked
        StateAborted = 2,  ///< stopped by Abort before the last entry
        StateFailed = 3    ///< the list could not be read: nothing was checked
    };

    explicit CFileChecker(const qv::StringA88& id);
    /// Stops a running check and waits for it.
    ~CFileChecker() override;

    /// Delivers "changed" to the parent when something moved since the last
    /// notification, unless paused or without a parent (then it waits).
    void DoUpdate() override;

    /// Checks the files of the list at `path` (read like every data file). A
    /// check still running is aborted first. The list is read here; the files
    /// are checked by the worker. Names are taken relative to the working
    /// folder as it is now (the resource folder).
    void Run(const std::string& path);
    int GetState() const;
    /// Share of the entries done, 0 to 1.
    float GetProgress() const;
    /// Asks a running check to stop before its next entry and waits until it
    /// has; returns at once when nothing runs.
    void Abort();
    /// While paused no "changed" reaches the parent; the pending one comes at
    /// the first frame after the pause ends.
    void Pause(bool paused);
    unsigned long EnumChangedFiles() const;
    /// The changed files found so far, in list order (a copy: the worker may
    /// still be adding to the list).
    FileInfoList GetChangedFiles() const;
    /// The changed files as the main thread holds them for scripts, brought up
    /// to date with what the check has found so far. Its records belong to
    /// the checker and may be changed in place; Run starts it anew. Main
    /// thread only.
    FileInfoList& GetScriptFiles();
    /// The life of that list: cursors over it end with the checker.
    const qv::misc::CContainerLife& GetScriptFilesLife() const { return m_ScriptFilesLife; }
    const std::string& GetListPath() const { return m_ListPath; }

protected:
    /// The CRC of one listed file (the engine's CRC, read in chunks). False
    /// when the file cannot be read: a name that leaves the data folder, a
    /// missing file or one that is not a regular file. Runs on the worker.
    virtual bool FileCrc(const std::string& name, int32_t& crc) const;
    /// For FileCrc overrides: whether Abort has been asked for.
    bool AbortRequested() const { return m_Abort.load(); }

private:
    struct Entry
    {
        FileInfo Info;
        bool HasCrc = false;
        int32_t Crc = 0;
        bool NameAllowed = false;
    };

    /// The worker: checks `entries` in order.
    void Check(std::vector<Entry> entries);
    /// Finishes the check in `state` under the lock.
    void EndCheck(int state, float progress);
    /// Stops and joins the worker (no-op without one).
    void StopWorker();

    std::string m_ListPath;
    /// Real path of the folder the names are relative to.
    std::string m_DataFolder;

    mutable std::mutex m_Lock; // guards the fields below up to m_Changed
    FileInfoList m_ChangedFiles;
    int m_State = StateRunning;
    float m_Progress = 0.0f;
    bool m_Changed = false;

    std::atomic<bool> m_Abort{false};
    std::atomic<bool> m_Running{false};
    bool m_Paused = false;
    std::thread m_Worker;

    FileInfoList m_ScriptFiles; // main thread: m_ChangedFiles as scripts see it
    qv::misc::CContainerLife m_ScriptFilesLife;
};

} // namespace kd
