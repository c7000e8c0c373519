// The clocks of the script budget where a run's charge begins and ends: the
// thread's CPU clock is read once a span of wall time, never fallen behind,
// and time off the core longer than the span is never charged.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "lua_test_support.h"
#include "qv/lua/BudgetClock.h"
#include "qv/lua/Lua.h"

using qv::lua::BudgetTime;
using qv::lua::ChargeClockSpan;
using qv::lua::CLua;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

namespace {
/// Clocks the test moves by hand, counting the readings of the CPU clock.
struct HandClocks
{
    nanoseconds Cpu{1000000};
    nanoseconds Wall{5000000};
    int CpuReadings = 0;

    HandClocks()
    {
        qv::lua::SetBudgetClocks({[this] {
                                      ++CpuReadings;
                                      return Cpu;
                                  },
                                  [this] { return Wall; }});
    }
    ~HandClocks() { qv::lua::SetBudgetClocks({}); }
    HandClocks(const HandClocks&) = delete;
    HandClocks& operator=(const HandClocks&) = delete;

    /// Work on the thread's core: both clocks go on.
    void Work(nanoseconds t)
    {
        Cpu += t;
        Wall += t;
    }
    /// Time off the core: wall time alone goes on.
    void OffCore(nanoseconds t) { Wall += t; }
};

struct ReadingStep
{
    const char* What;
    nanoseconds Worked;
    nanoseconds OffCore;
    /// The reading reads the CPU clock.
    bool ReadsCpu;
    /// How far the CPU time taken is ahead of the CPU clock.
    nanoseconds Ahead;
};
} // namespace

// One reading after another, each after some work and time off the core: a
// reading within the span of the last reading of the CPU clock takes the CPU
// time as that reading and the wall time passed since, so it is never behind
// the clock and ahead of it only by time off the core shorter than the span;
// a reading the span or more after reads the clock, whatever passed.
TEST(ChargeClocks, TheCpuClockIsReadOnceASpanAndNeverFallenBehind)
{
    const nanoseconds span = ChargeClockSpan;
    const ReadingStep steps[] = {
        {"the first reading", microseconds(3), {}, true, {}},
        {"5 us of work later", microseconds(5), {}, false, {}},
        {"after 10 us off the core, within the span", microseconds(2), microseconds(10), false, microseconds(10)},
        {"the span after the clock was read", span - microseconds(10), {}, true, {}},
        {"a moment later", microseconds(1), {}, false, {}},
        {"200 ms off the core later", {}, milliseconds(200), true, {}},
        {"a 30 ms run later", milliseconds(30), {}, true, {}},
    };
    HandClocks clocks;
    for (const ReadingStep& s : steps)
    {
        clocks.Work(s.Worked);
        clocks.OffCore(s.OffCore);
        const int readingsBefore = clocks.CpuReadings;
        const BudgetTime now = qv::lua::ReadChargeClocks();
        EXPECT_EQ(s.ReadsCpu, clocks.CpuReadings > readingsBefore) << s.What;
        EXPECT_EQ(clocks.Wall, now.Wall) << s.What;
        EXPECT_EQ(clocks.Cpu + s.Ahead, now.Cpu) << s.What;
    }

    // Readings of clocks set since are not taken from those before.
    qv::lua::SetBudgetClocks({[&clocks] {
                                  ++clocks.CpuReadings;
                                  return clocks.Cpu + milliseconds(7);
                              },
                              [&clocks] { return clocks.Wall; }});
    const int readingsBefore = clocks.CpuReadings;
    EXPECT_EQ(clocks.Cpu + milliseconds(7), qv::lua::ReadChargeClocks().Cpu);
    EXPECT_EQ(readingsBefore + 1, clocks.CpuReadings);
}

// A flood of short runs under one budget reads the thread's CPU clock once a
// span, not twice a run, and runs apart by time off the core longer than the
// span are charged none of it: 1,000 runs with 60 us off the core before each
// (60 ms in all, more than the 25 ms budget) leave the budget unspent.
TEST(ChargeClocks, AFloodOfShortRunsReadsTheCpuClockOnceASpanAndIsChargedNoTimeOffItsCore)
{
    LuaReports reports;
    HandClocks clocks;
    CLua lua("", false);
    lua.OpenScriptBudget(2000000000, milliseconds(25));
    const std::string body = "local n = 0 for i = 1, 3 do n = n + i end";

    const int readingsBefore = clocks.CpuReadings;
    for (int i = 0; i < 1000; ++i)
    {
        clocks.Work(nanoseconds(20)); // within one span, as a frame's hooks follow one another
        ASSERT_TRUE(lua.LoadRestricted(body.c_str(), body.size(), "body"));
        ASSERT_TRUE(lua.CallRestricted(0, 0, 1000000)) << "run " << i << ": " << (reports.Boxes.empty() ? "" : reports.Boxes[0]);
    }
    EXPECT_LE(clocks.CpuReadings - readingsBefore, 2) << "the CPU clock was read for every run";

    for (int i = 0; i < 1000; ++i)
    {
        clocks.OffCore(microseconds(60));
        clocks.Work(nanoseconds(20));
        ASSERT_TRUE(lua.LoadRestricted(body.c_str(), body.size(), "body")) << i;
        ASSERT_TRUE(lua.CallRestricted(0, 0, 1000000)) << "run " << i << " was refused";
    }
    EXPECT_FALSE(lua.IsScriptBudgetSpent());
    EXPECT_TRUE(reports.Boxes.empty()) << reports.Boxes[0];
}
