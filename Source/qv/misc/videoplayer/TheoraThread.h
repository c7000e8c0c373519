#pragma once
// The decoding workers. A worker runs until Halt clears its running flag and
// joins it; it is never killed.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

class TheoraPlaybackManager;
class TheoraVideoClip;

class TheoraThread
{
public:
    TheoraThread() = default;
    /// Halts the thread when it still runs.
    virtual ~TheoraThread();
    TheoraThread(const TheoraThread&) = delete;
    TheoraThread& operator=(const TheoraThread&) = delete;

    /// running := true and starts RunLoop on a new thread.
    void Launch();
    /// running := false, wakes a sleeping loop and waits for the thread to end.
    void Halt();
    bool IsRunning() const { return m_Running.load(); }
    /// Ends the current sleep early (new work arrived).
    void Wake();

protected:
    /// The thread's body; loops while IsRunning.
    virtual void RunLoop() = 0;
    /// Sleeps ms milliseconds, or less when Halt is called meanwhile.
    void Sleep(int ms);

    std::atomic<bool> m_Running{false};

private:
    std::thread m_Thread;
    std::mutex m_WakeLock;
    std::condition_variable m_Wake;
    bool m_WakeRequested = false; ///< guarded by m_WakeLock
};

class TheoraWorkerThread final : public TheoraThread
{
public:
    /// A worker of `manager` (not owned; it outlives the worker).
    explicit TheoraWorkerThread(TheoraPlaybackManager* manager) : m_Manager(manager) {}
    ~TheoraWorkerThread() override;
    /// The clip being decoded in this round (null between rounds).
    TheoraVideoClip* GetClip() const { return m_Clip.load(); }

protected:
    /// Asks the manager for the clip most in need, performs a pending seek,
    /// decodes one frame and sleeps 1 ms; sleeps 250 ms when there is no work.
    void RunLoop() override;

private:
    TheoraPlaybackManager* m_Manager;
    std::atomic<TheoraVideoClip*> m_Clip{nullptr};
};
