/*
 * Runs a loop on its own thread whose sleep can be cut short by new work or a halt. Each worker
 * round borrows one clip from the manager and gives it back before sleeping.
 */
#include "qv/misc/videoplayer/TheoraThread.h"

#include <chrono>

#include "qv/misc/videoplayer/TheoraPlaybackManager.h"
#include "qv/misc/videoplayer/TheoraVideoClip.h"

TheoraThread::~TheoraThread()
{
    Halt();
}

void TheoraThread::Launch()
{
    if (m_Thread.joinable())
        return;
    m_Running = true;
    m_Thread = std::thread([this] { RunLoop(); });
}

void TheoraThread::Halt()
{
    {
        // Under the lock, so the change cannot slip between Sleep's test and its wait, where the
        // notification would be lost.
        std::lock_guard<std::mutex> lock(m_WakeLock);
        m_Running = false;
    }
    m_Wake.notify_all();
    if (m_Thread.joinable())
        m_Thread.join();
}

void TheoraThread::Wake()
{
    {
        std::lock_guard<std::mutex> lock(m_WakeLock);
        m_WakeRequested = true;
    }
    m_Wake.notify_all();
}

void TheoraThread::Sleep(int ms)
{
    std::unique_lock<std::mutex> lock(m_WakeLock);
    // A Wake that came before the sleep ends it at once, as its request is remembered.
    m_Wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !m_Running.load() || m_WakeRequested; });
    m_WakeRequested = false;
}

TheoraWorkerThread::~TheoraWorkerThread()
{
    // Before this object's parts go: the loop must not run on a half-destroyed worker.
    Halt();
}

void TheoraWorkerThread::RunLoop()
{
    while (m_Running)
    {
        TheoraVideoClip* clip = m_Manager->AssignClip(this);
        m_Clip = clip;
        if (clip)
        {
            if (clip->GetSeekPosition() >= 0.0f)
                clip->PerformSeek();
            clip->DecodeFrame();
            // Cleared before the assignment: once unassigned, the clip may go to another worker or
            // be deleted.
            m_Clip = nullptr;
            clip->ClearAssignedWorker();
            Sleep(1);
        }
        else
            Sleep(250);
    }
}
