#include "qv/lua/BudgetClock.h"

#include <time.h>

namespace qv {
namespace lua {

namespace {
BudgetClocks& Installed()
{
    static BudgetClocks clocks;
    return clocks;
}
} // namespace

void SetBudgetClocks(BudgetClocks clocks) { Installed() = std::move(clocks); }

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
