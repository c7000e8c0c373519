/*
 * Paces frames with a worker thread that sleeps one interval, sets a flag and signals, while the
 * frame waits for that flag and clears it. SetFrameRate makes the event before the worker, which
 * copies its pointer on starting, and joins the worker before dropping the event.
 */
#include "qv/core/FrameLimiter.h"

#include "qv/core/PlatformServices.h"

namespace qv { namespace core {

std::atomic<unsigned> CFrameLimiter::s_Interval{0};
std::unique_ptr<std::thread, CFrameLimiter::JoinWorker> CFrameLimiter::s_Task;
std::shared_ptr<CFrameLimiter::Event> CFrameLimiter::s_Event;

void CFrameLimiter::Task()
{
    // This reference keeps the event alive at process exit, where s_Event is destroyed before
    // s_Task joins the worker.
    std::shared_ptr<Event> event = s_Event;
    for (;;)
    {
        unsigned interval = s_Interval.load();
        if (interval == 0)
            return;
        SleepMs(interval);
        {
            std::lock_guard<std::mutex> guard(event->Lock);
            event->Set = true;
        }
        event->Signal.notify_one();
    }
}

void CFrameLimiter::SetFrameRate(unsigned fps)
{
    unsigned interval = fps == 0 ? 0 : 1000 / fps;
    s_Interval.store(interval);
    if (interval != 0)
    {
        if (!s_Event)
            s_Event = std::make_shared<Event>();
        if (!s_Task)
            s_Task.reset(new std::thread(&CFrameLimiter::Task));
        return;
    }
    // The worker sees the zero interval after its current sleep.
    s_Task.reset();
    s_Event.reset();
}

void CFrameLimiter::JoinWorker::operator()(std::thread* worker) const
{
    s_Interval.store(0);
    if (worker->joinable())
        worker->join();
    delete worker;
}

void CFrameLimiter::WaitForFrame()
{
    std::shared_ptr<Event> event = s_Event;
    if (!event)
        return;
    std::unique_lock<std::mutex> lock(event->Lock);
    // Testing the flag means a signal sent before the wait is not lost; several collapse into one.
    event->Signal.wait(lock, [&] { return event->Set; });
    event->Set = false;
}

void CFrameLimiter::Stop() { SetFrameRate(0); }

unsigned CFrameLimiter::GetInterval() { return s_Interval.load(); }

bool CFrameLimiter::IsRunning() { return s_Task != nullptr; }

}} // namespace qv::core
