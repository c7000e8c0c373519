#pragma once
// The time manager's clock moved by hand: widget effects, the logo widget and
// the credits scroller read the real time manager, which reads this clock at
// each tick. Frames longer than the manager's 500 ms cap are split.
//
// The clock is switched through the test support's clock helper, which puts
// the process-wide manager back in step (its time a whole millisecond not far
// from zero, whatever earlier tests did to it): while the object lives the
// real time moves by exactly the milliseconds advanced (whole frame steps, no
// float rounding), and afterwards the steady clock carries on.
#include "qv/core/TimeManager.h"
#include "support/TestClock.h"

namespace gametest {

class WidgetClock
{
public:
    WidgetClock()
    {
        qv::core::CTimeManager::Instance();
        qvtest::UseClock([this] { return m_Ms; });
        qv::core::CTimeManager::Instance().Tick();
        Advance(16.0);
    }
    ~WidgetClock() { qvtest::UseSteadyClock(); }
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
    double m_Ms = 0.0;
};

} // namespace gametest
