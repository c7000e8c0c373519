// What the clocks of a level's script budget cost its runs. The budget charges
// the thread's CPU time (a system call to read; microseconds in a virtual
// machine) with wall time as its backstop (a few dozen nanoseconds). Each run
// is made as the level makes its runs: a frame's budget opened, the budget's
// clocks read as the engine begins the call, the run charged from there.
// Beside each, as the reference, the same runs with both of the budget's
// clocks reading steady_clock: the cost of a budget that charged wall time.
//
//   frame's thread manager  one short run a frame (the shipped helpers'
//                           thread manager with a few threads: a hundred
//                           instructions or so); no hook comes, so its
//                           clocks are read as it begins and as it ends;
//   long run                a run of a million instructions (a thousand
//                           hooks, each reading the wall clock; the CPU clock
//                           only where the wall time passed says the budget's
//                           CPU time may be up).
//
// Each run checks that it ran (its count goes up) and that its budget is not
// spent. After the table, the readings of each clock per run, counted on a
// separate pass through counting clocks.
//
// Usage: bench_budget_clock [Google Benchmark flags]; without any, five
// repetitions of each, interleaved at random.
#include "qv/diag/Message.h"
#include "qv/lua/BudgetClock.h"
#include "qv/lua/Lua.h"

#include "RatioReport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using std::chrono::nanoseconds;

const char* const ThreadManagerBody = "local t = ... for i = 1, 20 do t.k = i end t.n = t.n + 1";
const char* const LongBody = "local t = ... for i = 1, 1000000 do end t.n = t.n + 1";

nanoseconds Steady() { return std::chrono::steady_clock::now().time_since_epoch(); }

/// A level's state with one body ready to run with a table of its own.
class CScript
{
public:
    explicit CScript(const char* body) : m_Lua("", false)
    {
        lua_State* L = m_Lua.GetLuaState();
        m_Ok = m_Lua.LoadRestricted(body, std::strlen(body), "body");
        if (!m_Ok)
            return;
        m_Body = luaL_ref(L, LUA_REGISTRYINDEX);
        lua_newtable(L);
        lua_pushinteger(L, 0);
        lua_setfield(L, -2, "n");
        m_Table = luaL_ref(L, LUA_REGISTRYINDEX);
    }

    /// One frame's run, as the level makes it; false when it did not run
    /// to its end within a budget it left unspent.
    bool Run()
    {
        lua_State* L = m_Lua.GetLuaState();
        m_Lua.OpenScriptBudget(10000000, std::chrono::milliseconds(25));
        const qv::lua::BudgetTime start = qv::lua::ReadBudgetClocks();
        lua_rawgeti(L, LUA_REGISTRYINDEX, m_Body);
        lua_rawgeti(L, LUA_REGISTRYINDEX, m_Table);
        const bool ok = m_Lua.CallRestricted(1, 0, qv::lua::CLua::DefaultInstructionLimit, &start);
        return ok && !m_Lua.IsScriptBudgetSpent();
    }

    bool Ok() const { return m_Ok; }
    /// Runs that reached their end.
    long Count()
    {
        lua_State* L = m_Lua.GetLuaState();
        lua_rawgeti(L, LUA_REGISTRYINDEX, m_Table);
        lua_getfield(L, -1, "n");
        const long n = static_cast<long>(lua_tointeger(L, -1));
        lua_pop(L, 2);
        return n;
    }

private:
    qv::lua::CLua m_Lua;
    bool m_Ok = false;
    int m_Body = LUA_NOREF;
    int m_Table = LUA_NOREF;
};

/// Runs `body` a frame at a time; `cpuCharged` false: both clocks read steady_clock.
void Runs(benchmark::State& state, const char* body, bool cpuCharged)
{
    CScript script(body);
    if (!script.Ok())
    {
        state.SkipWithError("the body does not compile");
        return;
    }
    if (cpuCharged)
        qv::lua::SetBudgetClocks({});
    else
        qv::lua::SetBudgetClocks({Steady, Steady});
    long runs = 0;
    for (auto _ : state)
    {
        if (!script.Run())
        {
            state.SkipWithError("a run did not finish within its budget");
            break;
        }
        ++runs;
    }
    qv::lua::SetBudgetClocks({});
    if (script.Count() != runs)
        state.SkipWithError("the runs did not all run their body");
}

void ThreadManagerCpu(benchmark::State& state) { Runs(state, ThreadManagerBody, true); }
void ThreadManagerWall(benchmark::State& state) { Runs(state, ThreadManagerBody, false); }
void LongRunCpu(benchmark::State& state) { Runs(state, LongBody, true); }
void LongRunWall(benchmark::State& state) { Runs(state, LongBody, false); }

BENCHMARK(ThreadManagerCpu);
BENCHMARK(ThreadManagerWall);
BENCHMARK(LongRunCpu)->Unit(benchmark::kMicrosecond);
BENCHMARK(LongRunWall)->Unit(benchmark::kMicrosecond);

/// Readings of each of the budget's real clocks per run of `body`.
void CountReadings(const char* label, const char* body)
{
    static long cpuReadings = 0, wallReadings = 0;
    cpuReadings = wallReadings = 0;
    qv::lua::SetBudgetClocks({[] {
                                  ++cpuReadings;
                                  timespec now{};
                                  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
                                  return nanoseconds(std::chrono::seconds(now.tv_sec)) + nanoseconds(now.tv_nsec);
                              },
                              [] {
                                  ++wallReadings;
                                  return Steady();
                              }});
    CScript script(body);
    const int runs = 100;
    bool ok = script.Ok();
    for (int i = 0; i < runs && ok; ++i)
        ok = script.Run();
    qv::lua::SetBudgetClocks({});
    if (!ok)
    {
        std::printf("%-26s the runs failed\n", label);
        return;
    }
    std::printf("%-26s CPU clock %.1f, wall clock %.1f readings a run\n", label,
                static_cast<double>(cpuReadings) / runs, static_cast<double>(wallReadings) / runs);
}

} // namespace

int main(int argc, char** argv)
{
    // A run that fails would show a box on a display: its log line is enough.
    qv::diag::message::Supress(true);
    const int status = bench::RunAlternated(argc, argv,
                                            {
                                                {"frame's thread manager", "ThreadManagerCpu", "ThreadManagerWall", 0},
                                                {"long run (1M instructions)", "LongRunCpu", "LongRunWall", 1 / 1.05},
                                            });
    std::printf("\n");
    CountReadings("frame's thread manager", ThreadManagerBody);
    CountReadings("long run (1M instructions)", LongBody);
    return status;
}
