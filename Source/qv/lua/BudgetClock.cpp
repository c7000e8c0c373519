#include "qv/lua/BudgetClock.h"

#include <time.h>

#include <atomic>

namespace qv {
namespace lua {

namespace {
BudgetClocks& Installed()
{
    static BudgetClocks clocks;
    return clocks;
}

// Counts the clocks set, so that no reading of clocks set before serves after.
std::atomic<unsigned> g_ClocksSet{0};

// This thread's last reading of its CPU clock for ReadChargeClocks, and the
// clocks it was taken from.
struct CpuReading
{
    BudgetTime Time;
    unsigned ClocksSet = 0;
    bool Taken = false;
};
thread_local CpuReading t_LastCpuReading;
} // namespace

void SetBudgetClocks(BudgetClocks clocks)
{
    Installed() = std::move(clocks);
    ++g_ClocksSet;
}

BudgetTime ReadChargeClocks()
{
    BudgetTime now;
    now.Wall = BudgetWallTime();
    CpuReading& last = t_LastCpuReading;
    const unsigned clocksSet = g_ClocksSet.load(std::memory_order_relaxed);
    const std::chrono::nanoseconds since = now.Wall - last.Time.Wall;
    if (last.Taken && last.ClocksSet == clocksSet && since >= std::chrono::nanoseconds::zero() &&
        since < ChargeClockSpan)
    {
        now.Cpu = last.Time.Cpu + since;
        return now;
    }
    now.Cpu = BudgetCpuTime();
    last.Time = now;
    last.ClocksSet = clocksSet;
    last.Taken = true;
    return now;
}

std::chrono::nanoseconds BudgetCpuTime()
{
    const BudgetClocks& clocks = Installed();
    if (clocks.Cpu)
        return clocks.Cpu();
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

std::chrono::nanoseconds BudgetWallTime()
{
    const BudgetClocks& clocks = Installed();
    if (clocks.Wall)
        return clocks.Wall();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

} // namespace lua
} // namespace qv
