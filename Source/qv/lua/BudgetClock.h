#pragma once
// The clocks the script budget of a Lua state goes by (CLua::OpenScriptBudget).
//
// The budget charges the CPU time of the thread the scripts run on: what the
// scripts and the engine's work for them cost. Time the thread spends off its
// core (another program on the same cores, a process stopped for a while) is
// no work of the scripts and is not charged. Wall time bounds the budget only
// as a backstop, far above it, for a run that blocks.
//
// Reading the thread's CPU clock is a system call (microseconds in a virtual
// machine), reading wall time a few dozen nanoseconds. CPU time never passes
// faster than wall time, so between two readings of the CPU clock the wall
// time passed is a bound on the CPU time passed: the budget reads the wall
// clock as its work goes on and the CPU clock only where that bound says a
// limit may have come, and where a run's charge begins or ends, unless the
// thread read it a moment before (ReadChargeClocks).
#include <chrono>
#include <functional>

namespace qv {
namespace lua {

/// A reading of both clocks (each from a fixed origin of its own), or a span
/// of each.
struct BudgetTime
{
    std::chrono::nanoseconds Cpu{};
    std::chrono::nanoseconds Wall{};

    BudgetTime& operator+=(const BudgetTime& other)
    {
        Cpu += other.Cpu;
        Wall += other.Wall;
        return *this;
    }
    BudgetTime& operator-=(const BudgetTime& other)
    {
        Cpu -= other.Cpu;
        Wall -= other.Wall;
        return *this;
    }
};
inline BudgetTime operator+(BudgetTime a, const BudgetTime& b) { return a += b; }
inline BudgetTime operator-(BudgetTime a, const BudgetTime& b) { return a -= b; }

/// The clocks, replaceable in tests: each gives its time from a fixed origin.
/// Whatever replaces them keeps what real clocks do: CPU time passes no
/// faster than wall time.
struct BudgetClocks
{
    std::function<std::chrono::nanoseconds()> Cpu;
    std::function<std::chrono::nanoseconds()> Wall;
};
/// Replaces the clocks; an empty function puts back the real one (the
/// calling thread's CPU clock, std::chrono::steady_clock).
void SetBudgetClocks(BudgetClocks clocks);

/// The CPU time of the calling thread.
std::chrono::nanoseconds BudgetCpuTime();
/// Wall time.
std::chrono::nanoseconds BudgetWallTime();
/// Both clocks now.
inline BudgetTime ReadBudgetClocks()
{
    BudgetTime now;
    now.Cpu = BudgetCpuTime();
    now.Wall = BudgetWallTime();
    return now;
}

/// Wall time within which of the calling thread's last reading of its CPU
/// clock ReadChargeClocks takes the CPU time passed to be the wall time passed.
constexpr std::chrono::nanoseconds ChargeClockSpan = std::chrono::microseconds(50);

/// Both clocks, where a run's charge begins or ends. The CPU clock is read
/// unless this thread read it less than ChargeClockSpan of wall time ago:
/// then its CPU time is that reading and the wall time passed since. CPU time
/// passes no faster, so such a reading is never behind the CPU clock, and
/// ahead of it only by what the thread spent off its core in that span, which
/// is shorter than the span: the thread is taken off its core for longer when
/// the machine is busy, and a reading after that reads the clock. A frame that
/// starts thousands of short runs reads the CPU clock, a system call, once
/// every span instead of twice a run.
BudgetTime ReadChargeClocks();

} // namespace lua
} // namespace qv
