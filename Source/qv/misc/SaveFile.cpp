#include "qv/misc/SaveFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "qv/diag/Log.h"

namespace qv {
namespace misc {

namespace {

CSaveFile::StepHook& Hook()
{
    static CSaveFile::StepHook hook;
    return hook;
}

std::string Reason(int err)
{
    return std::strerror(err ? err : EIO);
}

} // namespace

/// The saving thread of CommitInBackground: the files handed over, ended
/// one by one in that order. Started with the first file; the program's end
/// (this object's, a static's) waits for what is left and joins it.
class CBackgroundCommits
{
public:
    static CBackgroundCommits& Instance()
    {
        static CBackgroundCommits commits;
        return commits;
    }

    ~CBackgroundCommits()
    {
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            m_Stop = true;
        }
        m_Changed.notify_all();
        if (m_Thread.joinable())
            m_Thread.join();
        std::unique_lock<std::mutex> lock(m_Mutex);
        LogFailures(lock);
    }

    void Add(std::unique_ptr<CSaveFile> file)
    {
        file->m_OnSavingThread = true;
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            m_Owner = std::this_thread::get_id();
            m_Files.push_back(std::move(file));
            if (!m_Thread.joinable())
                m_Thread = std::thread([this] { Run(); });
        }
        m_Changed.notify_all();
    }

    /// Waits for the files handed over whose temporary file is `temporary`
    /// (all of them when null); on the thread that handed them over, logs
    /// the failures met meanwhile.
    void Finish(const std::string* temporary)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Changed.wait(lock, [&] {
            if (!temporary)
                return m_Files.empty() && m_Busy.empty();
            if (m_Busy == *temporary)
                return false;
            for (const std::unique_ptr<CSaveFile>& f : m_Files)
                if (f->m_TempPath == *temporary)
                    return false;
            return true;
        });
        if (std::this_thread::get_id() == m_Owner)
            LogFailures(lock);
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        for (;;)
        {
            // Whatever is handed over is ended, the program's end too.
            m_Changed.wait(lock, [this] { return m_Stop || !m_Files.empty(); });
            if (m_Files.empty())
                return;
            std::unique_ptr<CSaveFile> file = std::move(m_Files.front());
            m_Files.pop_front();
            m_Busy = file->m_TempPath;
            lock.unlock();
            // A failure is on standard error at once, and on the log when
            // the thread that runs the program next looks.
            const bool ended = file->SyncAndReplace();
            const std::pair<const char*, std::string> failure(file->m_Channel, file->GetFailure());
            file.reset();
            lock.lock();
            if (!ended)
                m_Failures.push_back(failure);
            m_Busy.clear();
            m_Changed.notify_all();
        }
    }

    /// The failures' lines not yet on the log, and the thread that writes them.
    void LogFailures(std::unique_lock<std::mutex>& lock)
    {
        std::vector<std::pair<const char*, std::string>> failures;
        failures.swap(m_Failures);
        lock.unlock();
        for (const auto& f : failures)
            qv::diag::CLog::Instance().Write(f.first, qv::diag::LogError, "%s", f.second.c_str());
        lock.lock();
    }

    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::vector<std::pair<const char*, std::string>> m_Failures;
    std::thread::id m_Owner;
    std::deque<std::unique_ptr<CSaveFile>> m_Files;
    /// The temporary file of the file being ended; empty while none is.
    std::string m_Busy;
    bool m_Stop = false;
    std::thread m_Thread;
};

const char* SaveStepName(SaveStep step)
{
    switch (step)
    {
    case SaveStep::Open:
        return "cannot create";
    case SaveStep::Write:
        return "write";
    case SaveStep::Flush:
        return "flush";
    case SaveStep::Sync:
        return "fsync";
    case SaveStep::Close:
        return "close";
    case SaveStep::Rename:
        return "rename";
    }
    return "unknown step";
}

void CSaveFile::SetStepHook(StepHook hook)
{
    Hook() = std::move(hook);
}

void CSaveFile::SetBeforeRenameHook(std::function<bool(const std::string& path)> hook)
{
    if (!hook)
    {
        Hook() = nullptr;
        return;
    }
    Hook() = [hook](SaveStep step, const std::string& path) {
        return step == SaveStep::Rename && !hook(path) ? ECANCELED : 0;
    };
}

std::string FollowLinks(const std::string& path)
{
    // As many links as the system follows in one path before it gives up.
    const int kMostLinks = 40;
    std::string target = path;
    for (int n = 0; n < kMostLinks; ++n)
    {
        char text[PATH_MAX];
        const ssize_t size = ::readlink(target.c_str(), text, sizeof(text));
        // No link, or nothing there yet (a dangling link's end): the end.
        if (size < 0 || size >= static_cast<ssize_t>(sizeof(text)))
            return target;
        const std::string link(text, static_cast<size_t>(size));
        const size_t slash = target.rfind('/');
        // A relative link is read from the folder it is in.
        target = link[0] == '/' || slash == std::string::npos ? link : target.substr(0, slash + 1) + link;
    }
    // A loop: the path as given.
    return path;
}

std::string FindSaveTarget(const std::string& path)
{
    const std::string end = FollowLinks(path);
    // A regular file, or nothing yet, is saved where the links point. Where
    // that cannot be looked at, the save is made there all the same, and
    // fails with the system's reason.
    struct stat found;
    if (end == path || ::lstat(end.c_str(), &found) != 0 || S_ISREG(found.st_mode))
        return end;
    // A folder, a device, a FIFO, a socket: the save replaces the link.
    return path;
}

template <class Call>
bool CSaveFile::RunStep(SaveStep step, Call call)
{
    if (Hook())
        if (const int injected = Hook()(step, m_Path))
        {
            errno = injected;
            return false;
        }
    // A step that fails without saying why (a stream's error flag) is told
    // apart from one that leaves the system's reason.
    errno = 0;
    return call();
}

CSaveFile::CSaveFile(std::string path, const char* channel, const std::string& openFailure)
    : m_Path(std::move(path)), m_TargetPath(FindSaveTarget(m_Path)), m_TempPath(m_TargetPath + ".tmp"),
      m_Channel(channel ? channel : "core")
{
    // A save of this file still being ended (its temporary file is this
    // one's) comes first.
    CBackgroundCommits::Instance().Finish(&m_TempPath);
    const bool opened = RunStep(SaveStep::Open, [this] {
        if (m_Path.empty())
        {
            errno = ENOENT;
            return false;
        }
        // "e": the descriptor is not handed to programs the game starts.
        m_File = std::fopen(m_TempPath.c_str(), "wbe");
        return m_File != nullptr;
    });
    if (opened)
    {
        m_Created = true;
        return;
    }
    const std::string reason = Reason(errno);
    if (openFailure.empty())
    {
        Fail(SaveStep::Open, reason);
        return;
    }
    m_Failure = openFailure;
    Report();
    Discard();
}

CSaveFile::~CSaveFile()
{
    Discard();
}

void CSaveFile::Discard()
{
    m_Ended = true;
    if (m_File)
    {
        std::fclose(m_File);
        m_File = nullptr;
    }
    if (m_Created)
    {
        std::remove(m_TempPath.c_str());
        m_Created = false;
    }
}

void CSaveFile::Report() const
{
    // The log is written by the thread that runs the program (the saving
    // thread's lines reach it through CBackgroundCommits).
    if (!m_OnSavingThread)
        qv::diag::CLog::Instance().Write(m_Channel, qv::diag::LogError, "%s", m_Failure.c_str());
    // The log may lie on the disk that refused the save: it may not take the
    // line, which standard error still shows.
    qv::diag::WriteErrorLine(m_Failure);
}

bool CSaveFile::Fail(SaveStep step, const std::string& reason)
{
    // The line says what stays on the disk: there may be no file yet, or
    // none any more (a damaged one was moved aside).
    struct stat target;
    const bool kept = ::lstat(m_TargetPath.c_str(), &target) == 0 || (errno != ENOENT && errno != ENOTDIR);
    m_Failure = "save of " + m_Path + " failed (" + SaveStepName(step) + ": " + reason + "); " +
                (kept ? "the previous file is kept" : "no previous file is there");
    Report();
    Discard();
    return false;
}

bool CSaveFile::Write(const void* data, size_t size)
{
    if (!m_File || !m_WriteFailure.empty())
        return false;
    if (RunStep(SaveStep::Write, [&] { return size == 0 || std::fwrite(data, 1, size, m_File) == size; }))
        return true;
    m_WriteFailure = Reason(errno);
    return false;
}

bool CSaveFile::FailWrite(const std::string& reason)
{
    if (m_WriteFailure.empty())
        m_WriteFailure = reason.empty() ? "the content could not be made" : reason;
    return false;
}

bool CSaveFile::Commit()
{
    return CheckAndFlush() && SyncAndReplace();
}

bool CSaveFile::CommitInBackground(std::unique_ptr<CSaveFile> file)
{
    if (!file || !file->CheckAndFlush())
        return false;
    CBackgroundCommits::Instance().Add(std::move(file));
    return true;
}

void CSaveFile::FinishBackgroundCommits()
{
    CBackgroundCommits::Instance().Finish(nullptr);
}

bool CSaveFile::CheckAndFlush()
{
    if (!m_File || m_Ended)
        return false;
    // Each step stops the save when it fails: what is on disk under the
    // temporary name may be cut short, and it goes.
    // The stream keeps only a flag for a failed write: the system's reason
    // is the errno that write left, unless a later call overwrote it.
    const int streamError = errno;
    if (m_WriteFailure.empty() && !RunStep(SaveStep::Write, [&] {
            if (!std::ferror(m_File))
                return true;
            errno = streamError;
            return false;
        }))
        m_WriteFailure = errno ? Reason(errno) : "the stream reports a failed write";
    if (!m_WriteFailure.empty())
        return Fail(SaveStep::Write, m_WriteFailure);
    if (!RunStep(SaveStep::Flush, [this] { return std::fflush(m_File) == 0; }))
        return Fail(SaveStep::Flush, Reason(errno));
    return true;
}

bool CSaveFile::SyncAndReplace()
{
    if (!RunStep(SaveStep::Sync, [this] { return ::fsync(::fileno(m_File)) == 0; }))
        return Fail(SaveStep::Sync, Reason(errno));
    if (!RunStep(SaveStep::Close, [this] {
            // fclose lets go of the stream whether or not it succeeds.
            FILE* f = m_File;
            m_File = nullptr;
            return std::fclose(f) == 0;
        }))
        return Fail(SaveStep::Close, Reason(errno));
    if (!RunStep(SaveStep::Rename, [this] { return std::rename(m_TempPath.c_str(), m_TargetPath.c_str()) == 0; }))
        return Fail(SaveStep::Rename, Reason(errno));
    m_Created = false; // it is the target now
    m_Ended = true;
    return true;
}

bool SaveWholeFile(const std::string& path, const void* data, size_t size, const char* channel)
{
    CSaveFile file(path, channel);
    file.Write(data, size);
    return file.Commit();
}

bool SaveWholeFile(const std::string& path, const char* channel, const std::function<bool(CSaveFile& file)>& write)
{
    CSaveFile file(path, channel);
    if (!file.Get())
        return false;
    if (!write(file))
        file.FailWrite(std::string());
    return file.Commit();
}

} // namespace misc
} // namespace qv
