/*
 * Keeps the list of open clips and shares them out among worker threads, while the caller's Tick
 * advances each clip and its sound. Workers ask AssignClip for a clip under the work lock and then
 * decode without it, so opening, closing and choosing clips exclude one another but decoding
 * blocks none of them. Shutdown runs in a fixed order: workers are joined first, then the clips
 * are deleted, and last the process-wide pointer is cleared.
 */
#include "qv/misc/videoplayer/TheoraPlaybackManager.h"

#include <atomic>
#include <cstdio>

#include "qv/misc/videoplayer/TheoraColorTables.h"
#include "qv/misc/videoplayer/TheoraDataSource.h"
#include "qv/misc/videoplayer/TheoraThread.h"
#include "qv/misc/videoplayer/TheoraVideoClip.h"

namespace {

std::atomic<TheoraPlaybackManager*> g_Manager{nullptr};

void WriteToStdout(const std::string& text)
{
    std::printf("%s\n", text.c_str());
}

} // namespace

TheoraPlaybackManager::TheoraPlaybackManager(int workerCount) : m_LogFunction(WriteToStdout)
{
    g_Manager = this;
    GetTheoraColorTables();
    // Last, because a new worker calls AssignClip at once and needs the manager's members and the
    // colour tables in place.
    CreateWorkers(workerCount);
}

TheoraPlaybackManager::~TheoraPlaybackManager()
{
    DestroyWorkers();
    std::list<TheoraVideoClip*> clips;
    {
        std::lock_guard<std::mutex> lock(m_WorkMutex);
        clips.swap(m_Clips);
    }
    for (TheoraVideoClip* c : clips)
        delete c;
    TheoraPlaybackManager* self = this;
    // Clears the pointer only if it still names this manager; one created later stays registered.
    g_Manager.compare_exchange_strong(self, nullptr);
}

TheoraPlaybackManager* TheoraPlaybackManager::GetInstance()
{
    return g_Manager.load();
}

void TheoraPlaybackManager::WriteLog(const std::string& text)
{
    // Called through a copy outside the log lock, so the log function may itself call WriteLog or
    // SetLogFunction without blocking on it.
    LogFunction fn;
    {
        std::lock_guard<std::mutex> lock(m_LogMutex);
        fn = m_LogFunction;
    }
    if (fn)
        fn(text);
}

void TheoraPlaybackManager::SetLogFunction(LogFunction fn)
{
    std::lock_guard<std::mutex> lock(m_LogMutex);
    // An empty function restores standard output.
    m_LogFunction = fn ? std::move(fn) : LogFunction(WriteToStdout);
}

TheoraVideoClip* TheoraPlaybackManager::OpenClip(std::unique_ptr<TheoraDataSource> source, int outputMode,
                                                 int precachedFrames, bool powerOfTwoStride)
{
    std::lock_guard<std::mutex> lock(m_WorkMutex);
    // Runs under the work lock, so the log function must not call manager methods that take that
    // lock, such as GetClipCount.
    WriteLog("Creating video from data source: " + source->Describe());
    auto* clip = new TheoraVideoClip(std::move(source), outputMode,
                                     precachedFrames > 0 ? precachedFrames : m_DefaultPrecachedFrames,
                                     powerOfTwoStride);
    m_Clips.push_back(clip);
    // An idle worker would otherwise notice the clip only after its 250 ms
    // sleep, and the first pictures would come late.
    for (auto& w : m_WorkerThreads)
        w->Wake();
    return clip;
}

TheoraVideoClip* TheoraPlaybackManager::OpenClip(const std::string& fileName, int outputMode, int precachedFrames,
                                                 bool powerOfTwoStride)
{
    return OpenClip(std::make_unique<TheoraFileDataSource>(fileName), outputMode, precachedFrames,
                    powerOfTwoStride);
}

// The pointer is only compared until it is found in the list, so null or an already unlisted clip
// does nothing.
void TheoraPlaybackManager::CloseClip(TheoraVideoClip* clip)
{
    bool found = false;
    {
        std::lock_guard<std::mutex> lock(m_WorkMutex);
        for (auto it = m_Clips.begin(); it != m_Clips.end(); ++it)
            if (*it == clip)
            {
                m_Clips.erase(it);
                found = true;
                break;
            }
    }
    // Unlisted first: no worker can be given it again; the destructor waits
    // for the one that may still be decoding it.
    if (found)
        delete clip;
}

TheoraVideoClip* TheoraPlaybackManager::FindClipByName(const std::string& name)
{
    std::lock_guard<std::mutex> lock(m_WorkMutex);
    for (TheoraVideoClip* c : m_Clips)
        if (c->GetName() == name)
            return c;
    return nullptr;
}

int TheoraPlaybackManager::GetClipCount()
{
    std::lock_guard<std::mutex> lock(m_WorkMutex);
    return static_cast<int>(m_Clips.size());
}

TheoraVideoClip* TheoraPlaybackManager::AssignClip(TheoraWorkerThread* worker)
{
    std::lock_guard<std::mutex> lock(m_WorkMutex);
    TheoraVideoClip* best = nullptr;
    float bestNeed = 100000.0f;
    for (TheoraVideoClip* c : m_Clips)
    {
        if (c->IsTaken())
            continue;
        const float need = c->GetWorkNeed();
        // Strictly less, so needs of 5, 3 and 3 choose the second clip, and a need of 100000 or
        // more is not chosen at all.
        if (need < bestNeed)
        {
            bestNeed = need;
            best = c;
        }
    }
    // Still under the work lock: two workers asking at once cannot both find the clip free.
    if (best)
        best->SetAssignedWorker(worker);
    return best;
}

void TheoraPlaybackManager::Tick(float delta)
{
    std::list<TheoraVideoClip*> clips;
    {
        std::lock_guard<std::mutex> lock(m_WorkMutex);
        // Working on a copy lets workers go on choosing clips during the tick. The copy does not
        // keep clips alive, so none may be closed until the loop is done.
        clips = m_Clips;
    }
    for (TheoraVideoClip* c : clips)
    {
        c->Tick(delta);
        c->DecodeAudio();
    }
}

int TheoraPlaybackManager::GetWorkerCount()
{
    return static_cast<int>(m_WorkerThreads.size());
}

void TheoraPlaybackManager::SetWorkerCount(int n)
{
    if (n == GetWorkerCount())
        return;
    WriteLog("changing number of worker threats to: " + std::to_string(n));
    // The clips stay listed across the restart, and the new workers pick them up in their first
    // rounds.
    DestroyWorkers();
    CreateWorkers(n);
}

void TheoraPlaybackManager::CreateWorkers(int n)
{
    for (int i = 0; i < n; ++i)
    {
        m_WorkerThreads.push_back(std::make_unique<TheoraWorkerThread>(this));
        m_WorkerThreads.back()->Launch();
    }
}

void TheoraPlaybackManager::DestroyWorkers()
{
    // Must not run under the work lock: a worker waiting for that lock in AssignClip could never
    // finish, and the join in Halt would hang.
    for (auto& w : m_WorkerThreads)
        w->Halt();
    m_WorkerThreads.clear();
}

void TheoraPlaybackManager::GetPlayerVersion(int* major, int* minor, int* revision) const
{
    // Each pointer may be null when the caller does not want that part.
    if (major)
        *major = 1;
    if (minor)
        *minor = 0;
    if (revision)
        *revision = -1;
}

std::string TheoraPlaybackManager::GetPlayerVersionText() const
{
    return "1.0 RC1";
}
