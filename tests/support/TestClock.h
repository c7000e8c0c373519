#pragma once
// A clock of the test's own for the process-wide time manager, and the steady
// clock put back afterwards.
//
// The manager measures real time from a clock base taken when a manager is
// constructed, and the process-wide one is made once and lives as long as the
// program; its current time is real time less a pause offset that each resume
// moves so that the time carries on where it stood. A test clock of another
// origin (a fixture that starts at 1000000 ms), a manager of a test's own
// (which takes the base anew) or an application paused and resumed across
// such a change leaves that time millions of milliseconds from zero, where a
// float no longer tells one millisecond from the next, or below zero with a
// fraction, where whole-millisecond readings round the wrong way. The outcome
// of a test would then hang on what ran before it. So switching clocks puts
// the manager back in step: a throw-away manager takes the base, a pause and
// resume at a chosen reading makes the pause offset a whole number of
// milliseconds (its initial 20 where the float allows), and the manager's time
// carries on from the whole millisecond after the present one (from 1000 ms
// where it stood near or below zero, or far away).
#include <chrono>
#include <cmath>
#include <utility>

#include "qv/core/TimeManager.h"

namespace qvtest {

namespace detail {

/// The pause offset a new manager starts with.
constexpr double InitialPauseOffsetMs = 20.0;

/// Makes the manager's real time `at` at the clock reading `reading`, and the
/// clock stand at that reading until the caller installs its own.
inline void Rebase(double reading, double at)
{
    qv::core::CTimeManager::SetClock([reading, at] { return reading - at; });
    { qv::core::CTimeManager rebase; }
    qv::core::CTimeManager::SetClock([reading] { return reading; });
}

/// A whole-millisecond pause offset the manager can take exactly at its
/// current time `current`: a resume subtracts the current time from the real
/// time as floats, which is exact only while the real time (current plus
/// offset) is a float too. 20 ms unless that sum would reach the next power
/// of two, where the float steps more coarsely; then the largest offset that
/// stays below it.
inline double ExactPauseOffset(float current)
{
    const double wanted = current + InitialPauseOffsetMs;
    if (static_cast<double>(static_cast<float>(wanted)) == wanted)
        return InitialPauseOffsetMs;
    const double nextPower = std::ldexp(1.0, std::ilogb(current) + 1);
    return std::ceil(nextPower - current) - 1.0;
}

/// Puts the process-wide manager in step at the clock reading `reading`: a
/// whole-millisecond pause offset, current time a whole millisecond after the
/// present one, at least a second (a reading a hair below zero would round up).
inline void Resync(double reading)
{
    qv::core::CTimeManager& manager = qv::core::CTimeManager::Instance();
    const float current = manager.GetTime();
    double offset = InitialPauseOffsetMs;
    if (!manager.IsPaused())
    {
        // A resume sets the pause offset to real time less current time.
        offset = ExactPauseOffset(current);
        manager.Pause(true);
        Rebase(reading, current + offset);
        manager.Pause(false);
    }
    const double next = std::floor(current) + 1.0;
    Rebase(reading, (next >= 1000.0 && next < 1.0e6 ? next : 1000.0) + offset);
}

} // namespace detail

/// The steady clock's reading in milliseconds (the manager's own clock).
inline double SteadyMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

/// Installs `clock` (read once here) with the manager put in step.
inline void UseClock(qv::core::CTimeManager::ClockFunction clock)
{
    detail::Resync(clock());
    qv::core::CTimeManager::SetClock(std::move(clock));
}

/// Puts the steady clock back with the manager put in step.
inline void UseSteadyClock()
{
    detail::Resync(SteadyMs());
    qv::core::CTimeManager::SetClock(qv::core::CTimeManager::ClockFunction());
}

/// `clock` for the manager while the object lives, the steady clock afterwards.
class CScopedClock
{
public:
    explicit CScopedClock(qv::core::CTimeManager::ClockFunction clock) { UseClock(std::move(clock)); }
    ~CScopedClock() { UseSteadyClock(); }
    CScopedClock(const CScopedClock&) = delete;
    CScopedClock& operator=(const CScopedClock&) = delete;
};

} // namespace qvtest
