#pragma once
// The time manager's clock moved by hand: widget effects, the logo widget and
// the credits scroller read the real time manager, which reads this clock at
// each tick. Frames longer than the manager's 500 ms cap are split.
//
// The manager's clock base is taken at each construction of a manager, so a
// throw-away manager re-bases the clock: while the object lives the real time
// is exactly the milliseconds advanced (whole frame steps, no float
// rounding), and afterwards the steady clock carries on from there.
#include <chrono>
#include <cmath>

#include "qv/core/TimeManager.h"

namespace gametest {

class WidgetClock
{
public:
    WidgetClock()
    {
        qv::core::CTimeManager::Instance();
        // Carry on from the real time so far, in whole milliseconds.
        const double sofar = std::floor(qv::core::CTimeManager::GetRealTime()) + 1.0;
        m_Origin = SteadyMs();
        qv::core::CTimeManager::SetClock([this] { return m_Origin + m_Ms; });
        { qv::core::CTimeManager rebase; }
        m_Ms = sofar;
        qv::core::CTimeManager::Instance().Tick();
        Advance(16.0);
    }
    ~WidgetClock()
    {
        const double now = SteadyMs(), advanced = m_Ms;
        qv::core::CTimeManager::SetClock([now, advanced] { return now - advanced; });
        { qv::core::CTimeManager rebase; }
        qv::core::CTimeManager::SetClock(qv::core::CTimeManager::ClockFunction());
    }
    WidgetClock(const WidgetClock&) = delete;
    WidgetClock& operator=(const WidgetClock&) = delete;

    /// Moves the clock by `ms` in ticks of at most 500 ms.
    void Advance(double ms)
    {
        while (ms > 0.0)
        {
            const double step = ms > 500.0 ? 500.0 : ms;
            m_Ms += step;
            ms -= step;
            qv::core::CTimeManager::Instance().Tick();
        }
    }
    /// The time manager's time of the last tick, ms.
    static float Now() { return qv::core::CTimeManager::Instance().GetTime(); }

private:
    static double SteadyMs()
    {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    double m_Origin = 0.0;
    double m_Ms = 0.0;
};

} // namespace gametest
