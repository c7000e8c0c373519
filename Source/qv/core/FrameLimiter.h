#pragma once
// Paces the main loop: a worker thread sets an auto-reset event once per
// interval and the frame waits for it. One process-wide instance.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace qv { namespace core {

class CFrameLimiter
{
public:
    /// interval := 1000 / fps ms (0 for fps 0 or above 1000, which stops the
    /// limiter). A running worker picks up a changed interval on its next pass.
    static void SetFrameRate(unsigned fps);
    /// Waits for the pacing event when one exists (consumes the signal).
    static void WaitForFrame();
    /// SetFrameRate(0): joins the worker, at most one interval later.
    static void Stop();

    /// Current interval in ms (0 = off).
    static unsigned GetInterval();
    /// Whether a worker thread is running.
    static bool IsRunning();

private:
    struct Event
    {
        std::mutex Lock;
        std::condition_variable Signal;
        bool Set = false;
    };
    static void Task();
    /// Deletes the worker once it ended: told to end and joined first. So
    /// the process's exit (std::exit from anywhere, which destroys the
    /// statics with the limiter running) waits at most one interval for the
    /// worker instead of ending by std::terminate.
    struct JoinWorker
    {
        void operator()(std::thread* worker) const;
    };

    static std::atomic<unsigned> s_Interval;
    static std::unique_ptr<std::thread, JoinWorker> s_Task;
    static std::shared_ptr<Event> s_Event;
};

}} // namespace qv::core
