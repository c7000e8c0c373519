#pragma once
// The clocks a script budget goes by (qv/lua/BudgetClock.h), driven by a
// test: the thread's real CPU clock and steady_clock, each with what the
// test added, so that a test can have a stretch of work or of time off the
// core pass at once instead of spending or waiting it.
#include <time.h>

#include <chrono>

#include "qv/lua/BudgetClock.h"

namespace qvtest {

/// The budget's clocks as a test drives them: the thread's real CPU clock and
/// steady_clock, wall time with what the test added. Wall time added alone
/// is time the thread spent off its core. The real clocks come back when it goes.
class DrivenBudgetClocks
{
public:
    typedef std::chrono::nanoseconds nanoseconds;

    DrivenBudgetClocks()
    {
        WallAdded() = nanoseconds::zero();
        CpuAdded() = nanoseconds::zero();
        qv::lua::SetBudgetClocks(
            {[] { return RealCpu() + CpuAdded(); }, [] { return RealWall() + WallAdded() + CpuAdded(); }});
    }
    ~DrivenBudgetClocks() { qv::lua::SetBudgetClocks({}); }
    DrivenBudgetClocks(const DrivenBudgetClocks&) = delete;
    DrivenBudgetClocks& operator=(const DrivenBudgetClocks&) = delete;

    /// `ms` of wall time pass while the thread does nothing.
    static void OffCore(double ms) { WallAdded() += nanoseconds(static_cast<long long>(ms * 1e6)); }
    /// `ms` of work pass on the thread's core, at once (both clocks go on).
    static void Worked(double ms) { CpuAdded() += nanoseconds(static_cast<long long>(ms * 1e6)); }
    static nanoseconds RealCpu()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return std::chrono::seconds(now.tv_sec) + nanoseconds(now.tv_nsec);
    }
    /// Spins until the thread has spent `ms` of CPU time.
    static void Busy(double ms)
    {
        const nanoseconds until = RealCpu() + nanoseconds(static_cast<long long>(ms * 1e6));
        while (RealCpu() < until)
        {
        }
    }

private:
    static nanoseconds RealWall() { return std::chrono::steady_clock::now().time_since_epoch(); }
    static nanoseconds& WallAdded()
    {
        static nanoseconds added{};
        return added;
    }
    static nanoseconds& CpuAdded()
    {
        static nanoseconds added{};
        return added;
    }
};

} // namespace qvtest
