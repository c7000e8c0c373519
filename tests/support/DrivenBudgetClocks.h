#pragma once
// The clocks a script budget goes by (qv/lua/BudgetClock.h), driven by a
// test, so that a test can have a stretch of work or of time off the core
// pass at once instead of spending or waiting it. Wall time passes only as
// the thread works and as the test says: on a busy machine the thread spends
// time off its core that no test asked for, and a budget's wall-time
// backstop that read steady_clock would stop a run for it.
#include <time.h>

#include <chrono>

#include "qv/lua/BudgetClock.h"

namespace qvtest {

/// The budget's clocks as a test drives them: CPU time is the thread's own
/// (its real CPU clock) with the work the test added, wall time that CPU
/// time with the time off the core the test added. The real clocks come back
/// when it goes.
class DrivenBudgetClocks
{
public:
    typedef std::chrono::nanoseconds nanoseconds;

    /// Whether the thread's own work passes on the clocks.
    enum class ThreadWork
    {
        /// It does (its real CPU clock): a run spends what it takes.
        Counted,
        /// It does not: only the work and the time off the core the test
        /// adds pass, so that what a run does costs the same on any machine,
        /// however busy (its page faults, say, may take tens of milliseconds
        /// of the thread's CPU time there, in the kernel).
        NotCounted
    };

    explicit DrivenBudgetClocks(ThreadWork work = ThreadWork::Counted)
    {
        WallAdded() = nanoseconds::zero();
        CpuAdded() = nanoseconds::zero();
        if (work == ThreadWork::Counted)
            qv::lua::SetBudgetClocks(
                {[] { return RealCpu() + CpuAdded(); }, [] { return RealCpu() + CpuAdded() + WallAdded(); }});
        else
            qv::lua::SetBudgetClocks({[] { return CpuAdded(); }, [] { return CpuAdded() + WallAdded(); }});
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
