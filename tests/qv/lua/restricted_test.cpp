// Code from level data: compiled alone, run with only the allowed libraries,
// stopped when it runs away.
#include "qv/lua/Lua.h"

#include "qv/lua/LuaGate.h"
#include "qv/lua/impl/RestrictedBudget.h"

#include "lua_test_support.h"
#include "support/DrivenBudgetClocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

using qv::lua::CLua;

TEST(Restricted, AllowedLibrariesWork)
{
    LuaReports reports;
    CLua lua("", false);
    EXPECT_TRUE(RunBody(lua, "local t = {} table.insert(t, math.floor(2.5)) "
                             "assert(string.format('%d', t[1]) == '2') assert(os.time() and os.clock() and os.date('%Y')) "
                             "local co = coroutine.wrap(function(a) coroutine.yield(a + 1) end) assert(co(1) == 2) "
                             "assert(pcall(error, 'x') == false) assert(select('#', 1, 2) == 2)"));
    EXPECT_TRUE(reports.Boxes.empty()) << reports.Boxes[0];
}

TEST(Restricted, DangerousNamesAreUnreachable)
{
    LuaReports reports;
    CLua lua("", false);
    const char* absent[] = {"io", "os.execute", "os.remove", "os.rename", "os.exit", "os.getenv", "package",
                            "require", "dofile", "loadfile", "loadstring", "load", "debug", "lfs",
                            "getfenv", "setfenv", "string.dump", "collectgarbage", "newproxy", "_G.io",
                            "__cast", "module"};
    for (const char* name : absent)
    {
        std::string body = std::string("assert(") + name + " == nil, '" + name + "')";
        EXPECT_TRUE(RunBody(lua, body)) << name;
    }
    EXPECT_TRUE(reports.Boxes.empty());
    // The string metatable cannot lead back to the real string table.
    EXPECT_TRUE(RunBody(lua, "assert(getmetatable('') == false)"));
    // Changing a library in the body leaves the state's own untouched.
    EXPECT_TRUE(RunBody(lua, "math.floor = nil"));
    EXPECT_TRUE(lua.Run(std::string("assert(math.floor)")));
    // The real globals still hold everything for the engine's own scripts.
    EXPECT_TRUE(lua.Run(std::string("assert(io and debug and lfs)")));
}

TEST(Restricted, BodyCannotEscapeItsWrapper)
{
    LuaReports reports;
    CLua lua("", false);
    lua.Run(std::string("escaped = false"));
    EXPECT_FALSE(RunBody(lua, "end escaped = true function x()"));
    EXPECT_FALSE(RunBody(lua, "]] escaped = true --[["));
    EXPECT_TRUE(RunBody(lua, "escaped = true")); // only its own environment
    lua_getglobal(lua.GetLuaState(), "escaped");
    EXPECT_FALSE(lua_toboolean(lua.GetLuaState(), -1));
    lua_pop(lua.GetLuaState(), 1);
    EXPECT_EQ(2u, reports.Boxes.size());
}

TEST(Restricted, RunawayBodiesAreStopped)
{
    CLua lua("", false);
    const char* bodies[] = {
        "while true do end",
        "while true do pcall(function() while true do end end) end",
        "while true do xpcall(function() while true do end end, function(e) return e end) end",
        "local co = coroutine.create(function() while true do end end) while true do coroutine.resume(co) end",
        "coroutine.wrap(function() while true do end end)()",
    };
    for (const char* body : bodies)
    {
        LuaReports reports;
        EXPECT_FALSE(RunBody(lua, body, 200000)) << body;
        ASSERT_EQ(1u, reports.Boxes.size()) << body;
        EXPECT_NE(std::string::npos, reports.Boxes[0].find("Lua Error|")) << body;
        EXPECT_NE(std::string::npos, reports.Boxes[0].find("script stopped")) << body;
    }
    EXPECT_TRUE(RunBody(lua, "local n = 0 for i = 1, 1000 do n = n + i end", 200000));
    EXPECT_EQ(0, lua_gettop(lua.GetLuaState()));
}

TEST(Restricted, PrecompiledBodiesAreRefused)
{
    LuaReports reports;
    CLua lua("", false);
    std::string body = "\x1bLua\x51 anything";
    EXPECT_FALSE(RunBody(lua, body));
    ASSERT_EQ(1u, reports.Boxes.size());
    EXPECT_NE(std::string::npos, reports.Boxes[0].find("precompiled"));
}

// A level state with a thousand brick hooks: each body keeps its own globals and
// its own copies of the libraries, so one brick that replaces pcall, math.floor
// or string.find changes nothing for the other bricks, and none can change the
// level's shared API.
TEST(Restricted, ThousandBrickHooksKeepTheirOwnEnvironments)
{
    LuaReports reports;
    CLua lua("", false);
    lua_State* L = lua.GetLuaState();
    lua.PushRestrictedEnvironment(); // the level adds its API
    lua_newtable(L);
    lua_pushnumber(L, 7);
    lua_setfield(L, -2, "Seven");
    lua_setfield(L, -2, "level");
    lua_pop(L, 1);

    const int Bricks = 1000;
    std::vector<int> hooks;
    for (int n = 0; n < Bricks; ++n)
    {
        std::string body = "local id = ... counter = id "
                           "assert(_G.counter == id and _G ~= level) "
                           "assert(not pcall(function() level.Seven = 1 end)) ";
        if (n == 0)
            body += "pcall = function() return 'mine' end math.floor = function() return -1 end string.find = nil ";
        body += "return function() counter = counter + 1 "
                "return counter, math.floor(2.5), pcall(error, 'x'), level.Seven, ('abc'):find('b') end";
        ASSERT_TRUE(lua.LoadRestricted(body.data(), body.size(), "brick")) << n;
        lua_pushinteger(L, n * 1000);
        ASSERT_TRUE(lua.CallRestricted(1, 1)) << n;
        hooks.push_back(luaL_ref(L, LUA_REGISTRYINDEX));
    }
    for (int n = Bricks - 1; n >= 0; --n)
    {
        lua_rawgeti(L, LUA_REGISTRYINDEX, hooks[static_cast<size_t>(n)]);
        ASSERT_TRUE(lua.CallRestricted(0, 5)) << n;
        EXPECT_EQ(n * 1000 + 1, lua_tointeger(L, -5)) << n;
        if (n == 0)
        {
            EXPECT_EQ(-1, lua_tointeger(L, -4));
            EXPECT_STREQ("mine", lua_tostring(L, -3));
        }
        else
        {
            EXPECT_EQ(2, lua_tointeger(L, -4)) << n;
            EXPECT_TRUE(lua_isboolean(L, -3) && !lua_toboolean(L, -3)) << n;
        }
        EXPECT_EQ(7, lua_tointeger(L, -2)) << n;
        EXPECT_EQ(2, lua_tointeger(L, -1)) << n; // the method form is never a body's copy
        lua_pop(L, 5);
        luaL_unref(L, LUA_REGISTRYINDEX, hooks[static_cast<size_t>(n)]);
    }
    EXPECT_TRUE(reports.Boxes.empty()) << reports.Boxes[0];
    // The state's own globals saw none of it.
    EXPECT_TRUE(lua.Run(std::string("assert(counter == nil and math.floor(2.5) == 2 and string.find('ab', 'b') == 2)")));
    EXPECT_EQ(0, lua_gettop(L));
}

namespace {
// What a level API function that runs another body (a hook) does: the inner
// body counts its turns in the table the outer one passes, and asks for far
// more instructions than the outer run has.
int RunInnerBody(lua_State* L)
{
    CLua* lua = static_cast<CLua*>(lua_touserdata(L, lua_upvalueindex(1)));
    const char* body = "local turns = ... while true do turns.n = turns.n + 1 end";
    if (!lua->LoadRestricted(body, std::strlen(body), "inner"))
        return 0;
    lua_pushvalue(L, 1);
    lua_pushboolean(L, lua->CallRestricted(1, 0, 5000000));
    return 1;
}

/// Publishes a C function with the state as its upvalue to the bodies.
void ShareFunction(CLua& lua, const char* name, lua_CFunction f)
{
    lua_State* L = lua.GetLuaState();
    lua.PushRestrictedEnvironment();
    lua_pushlightuserdata(L, &lua);
    lua_pushcclosure(L, f, 1);
    lua_setfield(L, -2, name);
    lua_pop(L, 1);
}

/// Runs `body` with the state's global table `table` as its argument (bodies
/// see shared tables read-only; an argument is theirs to change).
bool RunWithTable(CLua& lua, const char* body, const char* table, long limit = CLua::DefaultInstructionLimit)
{
    lua_State* L = lua.GetLuaState();
    if (!lua.LoadRestricted(body, std::strlen(body), "body"))
        return false;
    lua_getglobal(L, table);
    return lua.CallRestricted(1, 0, limit);
}

/// Field `field` of the state's global table `table`, as a number.
lua_Number FieldOf(CLua& lua, const char* table, const char* field)
{
    lua_State* L = lua.GetLuaState();
    lua_getglobal(L, table);
    lua_getfield(L, -1, field);
    lua_Number n = lua_tonumber(L, -1);
    lua_pop(L, 2);
    return n;
}

size_t CountContaining(const std::vector<std::string>& lines, const char* part)
{
    size_t n = 0;
    for (const std::string& line : lines)
        n += line.find(part) != std::string::npos;
    return n;
}
} // namespace

// A body run from inside another body's run gets no more than the outer one has
// left, and the outer one pays for it: a hook cannot be used to escape the limit.
// The inner loop's turns show where it was stopped (about four instructions a
// turn, so at most 50,000 turns of the outer run's 200,000 instructions), and
// the outer body does not go on; the stop of the one budget is reported once.
TEST(Restricted, RunInsideARunSharesTheOuterBudget)
{
    LuaReports reports;
    CLua lua("", false);
    ShareFunction(lua, "inner", RunInnerBody);
    lua.Run(std::string("turns = {n = 0}"));
    EXPECT_FALSE(RunWithTable(lua, "assert(inner(...) == false) error('the outer body went on')", "turns", 200000));
    ASSERT_EQ(1u, reports.Boxes.size()) << reports.Boxes[0];
    EXPECT_NE(std::string::npos, reports.Boxes[0].find("script stopped")) << reports.Boxes[0];
    const lua_Number turns = FieldOf(lua, "turns", "n");
    EXPECT_GT(turns, 1000);
    EXPECT_LT(turns, 50000) << "the inner run went on past what the outer run had left";
    EXPECT_EQ(0, lua_gettop(lua.GetLuaState()));
}

namespace {
// A bound call that does costly work in C++: it counts its calls and charges
// 150,000 instructions for each.
int g_CostlyCalls = 0;
int CostlyCall(lua_State* L)
{
    return qv::lua::CallFromLua(L, [] {
        ++g_CostlyCalls;
        qv::lua::impl::ChargeWork(150000);
        return 0;
    });
}
// A bound call that makes one log line.
int LoggingCall(lua_State* L)
{
    return qv::lua::CallFromLua(L, [] {
        qv::diag::CLog::Instance().Write("test", qv::diag::LogInfo, "%s", "a line");
        return 0;
    });
}
} // namespace

// Under a budget the state opens, every run shares it: the run that spends it
// is stopped with the one report of the budget, and the runs after it are put
// off without running and without a report of their own until the next budget.
TEST(Restricted, RunsUnderOneBudgetShareItAndTheSpentBudgetIsReportedOnce)
{
    LuaReports reports;
    CLua lua("", false);
    lua.Run(std::string("ran = {}"));
    const std::chrono::microseconds noTimeLimit = std::chrono::hours(1);
    auto ran = [&lua](int n) { return FieldOf(lua, "ran", std::to_string(n).c_str()) == 1; };
    auto hook = [&lua](int n) {
        const std::string body = "local ran = ... for i = 1, 120000 do end ran['" + std::to_string(n) + "'] = 1";
        return RunWithTable(lua, body.c_str(), "ran");
    };
    lua.OpenScriptBudget(300000, noTimeLimit);
    // Two runs of about 120,000 instructions fit; the third finds too little left.
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(n < 3, hook(n)) << n;
    EXPECT_TRUE(ran(1) && ran(2));
    EXPECT_FALSE(ran(3));
    EXPECT_TRUE(lua.IsScriptBudgetSpent());
    for (int n = 4; n <= 6; ++n)
    {
        EXPECT_FALSE(hook(n)) << n;
        EXPECT_FALSE(ran(n)) << n << " ran on a spent budget";
    }
    ASSERT_EQ(1u, reports.Boxes.size()) << reports.Boxes[1];
    EXPECT_NE(std::string::npos, reports.Boxes[0].find("script stopped"));
    // A new budget: the runs run again.
    lua.OpenScriptBudget(300000, noTimeLimit);
    EXPECT_FALSE(lua.IsScriptBudgetSpent());
    EXPECT_TRUE(hook(7));
    EXPECT_TRUE(ran(7));
    EXPECT_EQ(1u, reports.Boxes.size());
    EXPECT_EQ(0, lua_gettop(lua.GetLuaState()));
}

// The budget's time: the hook reads the clock, so a run whose time is up is
// stopped at the next hook however many instructions it has left (here, a
// microsecond is up long before a second hook comes). A budget with no time
// left runs nothing, and the first run it puts off says so, once.
TEST(Restricted, ABudgetsTimeBoundsItsRuns)
{
    LuaReports reports;
    CLua lua("", false);
    lua.Run(std::string("turns = {n = 0}"));
    lua.OpenScriptBudget(2000000000, std::chrono::microseconds(1));
    EXPECT_FALSE(RunWithTable(lua, "local turns = ... while true do turns.n = turns.n + 1 end", "turns", 50000000));
    ASSERT_EQ(1u, reports.Boxes.size());
    EXPECT_NE(std::string::npos, reports.Boxes[0].find("script stopped")) << reports.Boxes[0];
    EXPECT_GT(FieldOf(lua, "turns", "n"), 0);
    EXPECT_LE(FieldOf(lua, "turns", "n"), 10000);

    lua.OpenScriptBudget(2000000000, std::chrono::microseconds(0));
    EXPECT_TRUE(lua.IsScriptBudgetSpent());
    EXPECT_FALSE(RunWithTable(lua, "local turns = ... turns.n = -1", "turns"));
    EXPECT_FALSE(RunWithTable(lua, "local turns = ... turns.n = -2", "turns"));
    ASSERT_EQ(2u, reports.Boxes.size());
    EXPECT_NE(std::string::npos, reports.Boxes[1].find("script not run"));
    EXPECT_GT(FieldOf(lua, "turns", "n"), 0);
    EXPECT_EQ(0, lua_gettop(lua.GetLuaState()));
}

namespace {
using qvtest::DrivenBudgetClocks;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// offcore(ms): the body's thread is off its core for that long.
int OffCoreCall(lua_State* L)
{
    DrivenBudgetClocks::OffCore(lua_tonumber(L, 1));
    return 0;
}

// worked(ms): the body works that long on its core, at once.
int WorkedCall(lua_State* L)
{
    DrivenBudgetClocks::Worked(lua_tonumber(L, 1));
    return 0;
}

// report(): a report of the state, whose box the player reads.
int ReportCall(lua_State* L)
{
    static_cast<CLua*>(lua_touserdata(L, lua_upvalueindex(1)))->ReportError("%s", "a report the player reads");
    return 0;
}

struct BudgetTimeCase
{
    const char* What;
    /// Wall time that passes with no work between the engine's start of the
    /// call (from which the run is charged) and the run.
    double OffCoreBeforeMs;
    const char* Body;
    /// The run ends by itself (else it is stopped).
    bool Finishes;
    /// Its one report (none when empty).
    const char* Report;
    /// The run took the budget's CPU time.
    bool SpendsTheBudget;
};
} // namespace

// A level's frame budget charges the CPU time its scripts take, not the time
// the game's thread spends off its core: with 25 ms of CPU time a frame, a
// run during which 200 ms of wall time pass with little work (at once, in
// bursts, or while the engine made the call) is neither stopped nor puts off
// the next run, and a report's box that is up for long (busy, as a window's
// loop is) is not charged either. A loop that spends the 25 ms of CPU is
// stopped with its one report, as is a run that blocks for more than ten
// times the budget in wall time (the backstop); the next run of that budget
// is then put off without a report of its own.
TEST(Restricted, ABudgetChargesTheThreadsCpuTimeNotTimeOffItsCore)
{
    const BudgetTimeCase cases[] = {
        {"200 ms off its core in a run", 0, "offcore(200) for i = 1, 20000 do end", true, "", false},
        {"off its core in bursts", 0, "for i = 1, 20 do offcore(10) for j = 1, 2000 do end end", true, "", false},
        {"off its core as the engine makes the call", 200, "for i = 1, 20000 do end", true, "", false},
        {"a report's box up for 300 ms, 40 ms of it busy", 0, "report() for i = 1, 20000 do end", true,
         "a report the player reads", false},
        {"a loop that spends 25 ms of CPU", 0, "while true do end", false, "script stopped", true},
        {"blocked for more than ten times the budget", 0, "offcore(260) for i = 1, 100000 do end", false,
         "script stopped", false},
    };
    DrivenBudgetClocks clocks;
    for (const BudgetTimeCase& c : cases)
    {
        LuaReports reports;
        // A box stays up 300 ms, the thread busy for 40 ms of it.
        nanoseconds boxCpu{};
        qv::diag::message::SetAlertHook([&reports, &boxCpu](const std::string& caption, const std::string& text) {
            reports.Boxes.push_back(caption + "|" + text);
            const nanoseconds before = DrivenBudgetClocks::RealCpu();
            DrivenBudgetClocks::Busy(40);
            boxCpu += DrivenBudgetClocks::RealCpu() - before;
            DrivenBudgetClocks::OffCore(260);
        });
        CLua lua("", false);
        lua_State* L = lua.GetLuaState();
        ShareFunction(lua, "offcore", OffCoreCall);
        ShareFunction(lua, "report", ReportCall);
        lua.Run(std::string("seen = {}"));
        lua.OpenScriptBudget(2000000000, milliseconds(25));

        const qv::lua::BudgetTime start = qv::lua::ReadBudgetClocks();
        DrivenBudgetClocks::OffCore(c.OffCoreBeforeMs);
        ASSERT_TRUE(lua.LoadRestricted(c.Body, std::strlen(c.Body), "body")) << c.What;
        const nanoseconds cpuBefore = DrivenBudgetClocks::RealCpu();
        EXPECT_EQ(c.Finishes, lua.CallRestricted(0, 0, 2000000000, &start)) << c.What;
        const nanoseconds cpu = DrivenBudgetClocks::RealCpu() - cpuBefore - boxCpu;
        if (c.SpendsTheBudget)
        {
            EXPECT_GE(cpu, milliseconds(25)) << c.What;
            EXPECT_LT(cpu, milliseconds(45)) << c.What;
        }
        EXPECT_EQ(c.Finishes, !lua.IsScriptBudgetSpent()) << c.What;
        EXPECT_EQ(c.Finishes, RunWithTable(lua, "local seen = ... seen.next = 1", "seen")) << c.What;
        EXPECT_EQ(c.Finishes, FieldOf(lua, "seen", "next") == 1) << c.What;

        const size_t expected = c.Report[0] ? 1 : 0;
        EXPECT_EQ(expected, reports.Boxes.size()) << c.What << ": " << (reports.Boxes.empty() ? "" : reports.Boxes[0]);
        if (expected && !reports.Boxes.empty())
        {
            EXPECT_NE(std::string::npos, reports.Boxes[0].find(c.Report)) << c.What << ": " << reports.Boxes[0];
        }
        EXPECT_EQ(0, lua_gettop(L)) << c.What;
    }
}

// Work a bound call does in C++ counts: a call that charges its cost spends the
// budget in two calls, and the gate refuses the calls after that instead of
// letting the body make them until its next hook. Log lines the calls make
// are charged too.
TEST(Restricted, BoundCallsPayForTheirWorkAndStopWithTheBudget)
{
    CLua lua("", false);
    ShareFunction(lua, "costly", CostlyCall);
    ShareFunction(lua, "logging", LoggingCall);
    {
        LuaReports reports;
        g_CostlyCalls = 0;
        EXPECT_FALSE(RunBody(lua, "while true do costly() end", 200000));
        EXPECT_EQ(2, g_CostlyCalls);
        ASSERT_EQ(1u, reports.Boxes.size());
        EXPECT_NE(std::string::npos, reports.Boxes[0].find("script stopped"));
    }
    {
        LuaReports reports;
        std::vector<std::string> lines;
        qv::diag::CLog::Instance().SetObserver(
            [&lines](const char* channel, int, const std::string& text) { lines.push_back(std::string(channel) + ": " + text); });
        EXPECT_FALSE(RunBody(lua, "while true do logging() end", 200000));
        qv::diag::CLog::Instance().SetObserver(nullptr);
        const size_t made = CountContaining(lines, "test: a line");
        EXPECT_GT(made, 10u);
        EXPECT_LT(made, 200u) << "log lines cost the budget nothing";
        EXPECT_EQ(1u, CountContaining(lines, ("lua: " + qvtest::LuaErrorEntry("script stopped")).c_str()));
    }
}

namespace {
/// What bodies may hold of the script pool, and how far past it they may go
/// while a collection that may make room for them goes on.
size_t BodyShare() { return qvbind::CHost::GetPoolSize() / 4 * 3; }
size_t CollectionSlack() { return qvbind::CHost::GetPoolSize() / 16; }
/// What the state's scripts hold: the pool's used bytes and the heap's loans.
size_t ScriptsHold() { return qvbind::CHost::GetPoolUsedBytes() + qvbind::CHost::GetLentBytes(); }

/// A body's step that keeps a new text of a quarter of a megabyte in the list
/// `list` of the table it is given (making it takes as much again, garbage at
/// once). Lua keeps one copy of equal texts: each text names its list.
std::string KeepText(const char* list)
{
    return std::string("local s = ... s.") + list + "[#s." + list + " + 1] = string.rep('x', 262080) .. '" + list +
           "' .. #s." + list;
}

/// Bodies keep texts in the list `list` of the state's global table `s`, one
/// a run, until the scripts hold all but `room` (at least a megabyte) of their
/// share, and no more than a quarter of a megabyte less: each run has room for
/// all it makes, and the state is collected whole after each.
void FillShare(CLua& lua, const char* list, size_t room)
{
    const std::string body = KeepText(list);
    for (;;)
    {
        lua_gc(lua.GetLuaState(), LUA_GCCOLLECT, 0);
        if (ScriptsHold() + room >= BodyShare())
            break;
        ASSERT_TRUE(RunWithTable(lua, body.c_str(), "s"));
    }
}

/// The global `s` of the state holds 8 MiB of texts in s.dropped, then texts
/// in s.kept until the scripts' share has a megabyte left (FillShare); `held`:
/// what the scripts hold then.
void FillShareBesideTextsToDrop(CLua& lua, size_t& held)
{
    ASSERT_TRUE(lua.Run(std::string("s = {dropped = {}, kept = {}, more = {}}")));
    const std::string drop = KeepText("dropped");
    for (int i = 0; i < 32; ++i)
        ASSERT_TRUE(RunWithTable(lua, drop.c_str(), "s"));
    ASSERT_NO_FATAL_FAILURE(FillShare(lua, "kept", 1u << 20));
    held = ScriptsHold();
}

/// Under a budget, a body drops s.dropped and keeps 12 texts of 256 KiB in
/// s.more, 3 MiB past what its share has room for, the instruction hook
/// coming between two texts; whether it ran to its end.
bool DropTheTextsAndAskForMore(CLua& lua)
{
    lua.OpenScriptBudget(2000000000, std::chrono::seconds(10));
    return RunWithTable(lua,
                        "local s = ... s.dropped = nil\n"
                        "for i = 1, 12 do\n"
                        "  s.more[i] = string.rep('m', 262080) .. i\n"
                        "  for j = 1, 400 do end\n"
                        "end",
                        "s");
}

/// The body kept every text it asked for without a report, and the scripts
/// hold less than the `held` before it dropped its texts.
void ExpectAllKeptAndTheDroppedGivenBack(CLua& lua, const LuaReports& reports, size_t held)
{
    lua_State* L = lua.GetLuaState();
    EXPECT_TRUE(reports.Boxes.empty()) << reports.Boxes[0];
    lua_getglobal(L, "s");
    lua_getfield(L, -1, "more");
    EXPECT_EQ(lua_objlen(L, -1), 12u);
    lua_pop(L, 2);
    EXPECT_LT(ScriptsHold(), held) << "the dropped texts were not given back";
}
} // namespace

// The collector's cycle is under way (here near its end: the engine steps
// each state's collector now and then) when a body drops texts the cycle has
// already found in use, and then asks for more than its share has room for.
// The collection for the share that this begins frees nothing of those texts
// at the end of the cycle under way: it goes on through the next cycle, which
// gives them back, so the body keeps everything it asks for.
TEST(Restricted, ACollectionForTheShareBegunInACollectorCycleGoesOnThroughTheNextOne)
{
    LuaReports reports;
    CLua lua("", false);
    lua_State* L = lua.GetLuaState();
    size_t held = 0;
    ASSERT_NO_FATAL_FAILURE(FillShareBesideTextsToDrop(lua, held));

    // The collector stepped to the end of the cycle it is in; then through a
    // whole cycle, to learn how many steps one takes; then through a cycle to
    // one step before its end, where it stops.
    while (!lua_gc(L, LUA_GCSTEP, 0))
    {
    }
    int steps = 0;
    while (!lua_gc(L, LUA_GCSTEP, 0))
        ++steps;
    ASSERT_GT(steps, 2);
    for (int i = 0; i < steps; ++i)
        ASSERT_EQ(lua_gc(L, LUA_GCSTEP, 0), 0);
    lua_gc(L, LUA_GCSTOP, 0);

    EXPECT_TRUE(DropTheTextsAndAskForMore(lua));
    lua_gc(L, LUA_GCRESTART, 0);
    ExpectAllKeptAndTheDroppedGivenBack(lua, reports, held);
}

namespace {
// Counts the ends of the collector's cycles: an unreachable userdata whose
// finalizer, run at the end of the cycle that found it dead, counts one and
// leaves another for the next cycle to find.
int g_CycleEnds = 0;
const char CycleCounterKey = 0;

void LeaveCycleCounter(lua_State* L)
{
    lua_newuserdata(L, 1);
    lua_pushlightuserdata(L, const_cast<char*>(&CycleCounterKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    lua_setmetatable(L, -2);
    lua_pop(L, 1);
}

int CountCycleEnd(lua_State* L)
{
    ++g_CycleEnds;
    LeaveCycleCounter(L);
    return 0;
}

void StartCountingCycleEnds(lua_State* L)
{
    lua_pushlightuserdata(L, const_cast<char*>(&CycleCounterKey));
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, CountCycleEnd);
    lua_setfield(L, -2, "__gc");
    lua_rawset(L, LUA_REGISTRYINDEX);
    LeaveCycleCounter(L);
    g_CycleEnds = 0;
}
} // namespace

// The collector is idle when a body drops texts and then asks for more than
// its share has room for. The first cycle of the collection for the share
// finds everything dropped and leaves room: the collection ends there, not
// going over everything the scripts hold a second time; the room the body
// asked for is there, and the dropped texts are given back.
TEST(Restricted, ACollectionForTheShareBegunWithTheCollectorIdleGoesOverWhatIsHeldOnce)
{
    LuaReports reports;
    CLua lua("", false);
    lua_State* L = lua.GetLuaState();
    size_t held = 0;
    ASSERT_NO_FATAL_FAILURE(FillShareBesideTextsToDrop(lua, held));
    lua_gc(L, LUA_GCCOLLECT, 0);
    StartCountingCycleEnds(L);
    lua_gc(L, LUA_GCSTOP, 0); // no step but the collection's own

    EXPECT_TRUE(DropTheTextsAndAskForMore(lua));
    const int cycleEnds = g_CycleEnds;
    lua_gc(L, LUA_GCRESTART, 0);
    EXPECT_EQ(cycleEnds, 1) << "the collection went over what the scripts hold more than once";
    ExpectAllKeptAndTheDroppedGivenBack(lua, reports, held);
}

// A collection for the share that cannot yet go on (the frame's budget has
// less than half its time left) is under way from the end of the run that
// asked for it until a later budget gives it time. Meanwhile the loans of the
// heap let the bodies pass their share by a sixteenth of the pool, no more:
// a body that asks for ten megabytes more, a quarter at a time, is refused
// the rest. Once the collection has gone through, what the bodies dropped is
// given back, the loans with it.
TEST(Restricted, WhileACollectionForTheShareIsUnderWayTheLoansPassTheShareBySixteenthOfThePoolAtMost)
{
    LuaReports reports;
    CLua lua("", false);
    ASSERT_TRUE(lua.Run(std::string("s = {kept = {}}")));
    ASSERT_NO_FATAL_FAILURE(FillShare(lua, "kept", 1u << 20));
    const size_t lent = qvbind::CHost::GetLentBytes();

    DrivenBudgetClocks clocks;
    ShareFunction(lua, "worked", WorkedCall);
    lua.OpenScriptBudget(2000000000, std::chrono::seconds(10));
    ASSERT_TRUE(RunBody(lua, "worked(6000)")); // six of its ten seconds spent
    // Past the share: lent, and the collection it asks for begins.
    const std::string keep = KeepText("kept");
    ASSERT_TRUE(RunWithTable(lua, (keep + " " + keep + " " + keep + " " + keep).c_str(), "s"));
    EXPECT_GT(qvbind::CHost::GetLentBytes(), lent);
    EXPECT_LE(ScriptsHold(), BodyShare() + CollectionSlack());
    ASSERT_TRUE(RunWithTable(lua,
                             "local s = ... local made = 0\n"
                             "for i = 1, 40 do\n"
                             "  if pcall(function() s.kept[#s.kept + 1] = string.rep('y', 262080) .. i end) then\n"
                             "    made = made + 1\n"
                             "  end\n"
                             "end\n"
                             "s.made = made",
                             "s"));
    EXPECT_LE(ScriptsHold(), BodyShare() + CollectionSlack())
        << "lent " << qvbind::CHost::GetLentBytes() << " bytes, " << FieldOf(lua, "s", "made") << " texts of 40 kept";
    EXPECT_LT(FieldOf(lua, "s", "made"), 40);
    EXPECT_TRUE(reports.Boxes.empty()) << reports.Boxes[0];

    ASSERT_TRUE(lua.Run(std::string("s.kept = {}")));
    lua.OpenScriptBudget(2000000000, std::chrono::seconds(10));
    EXPECT_TRUE(RunBody(lua, "local x = 1"));
    EXPECT_LT(qvbind::CHost::GetLentBytes(), lent + (1u << 16)) << "the texts' loans were not given back";
    EXPECT_LT(ScriptsHold(), BodyShare() / 4);
}

// Before the instruction hook that begins the collection for the share comes,
// a body past its share may be lent a sixteenth of the pool, no more: one
// that asks for ten megabytes, a quarter at a time within a hook period,
// keeps what fits there and is refused the rest, with and without a budget.
// The next run starts with the share full of what the body then dropped: it
// is collected before the body's first allocation, so a body that asks for
// three megabytes before its first hook keeps them all.
TEST(Restricted, PastItsShareABodyIsLentASixteenthOfThePoolAtMostBeforeTheCollectionBegins)
{
    const char* const askForMuch = "local s = ... local made = 0\n"
                                   "for i = 1, 40 do\n"
                                   "  if pcall(function() s.kept[#s.kept + 1] = string.rep('y', 262080) .. i end) then\n"
                                   "    made = made + 1\n"
                                   "  end\n"
                                   "end\n"
                                   "s.made = made";
    for (const bool budget : {false, true})
    {
        SCOPED_TRACE(budget ? "under a budget" : "without a budget");
        LuaReports reports;
        CLua lua("", false);
        ASSERT_TRUE(lua.Run(std::string("s = {kept = {}}")));
        ASSERT_NO_FATAL_FAILURE(FillShare(lua, "kept", 1u << 20));

        if (budget)
            lua.OpenScriptBudget(2000000000, std::chrono::seconds(10));
        ASSERT_TRUE(RunWithTable(lua, askForMuch, "s"));
        EXPECT_LE(ScriptsHold(), BodyShare() + CollectionSlack())
            << "lent " << qvbind::CHost::GetLentBytes() << " bytes, " << FieldOf(lua, "s", "made") << " texts of 40 kept";
        EXPECT_GT(FieldOf(lua, "s", "made"), 0);
        EXPECT_LT(FieldOf(lua, "s", "made"), 40);
        EXPECT_TRUE(reports.Boxes.empty()) << reports.Boxes[0];

        // Dropped outside any run; no collection ran since.
        lua_gc(lua.GetLuaState(), LUA_GCSTOP, 0);
        ASSERT_TRUE(lua.Run(std::string("s.kept = {}")));
        ASSERT_GE(ScriptsHold(), BodyShare());
        if (budget)
            lua.OpenScriptBudget(2000000000, std::chrono::seconds(10));
        ASSERT_TRUE(RunWithTable(lua,
                                 "local s = ... local made = 0\n"
                                 "for i = 1, 12 do\n"
                                 "  if pcall(function() s.kept[#s.kept + 1] = string.rep('z', 262080) .. i end) then\n"
                                 "    made = made + 1\n"
                                 "  end\n"
                                 "end\n"
                                 "s.made = made",
                                 "s"));
        lua_gc(lua.GetLuaState(), LUA_GCRESTART, 0);
        EXPECT_EQ(FieldOf(lua, "s", "made"), 12) << "the share full of garbage was not collected before the body ran";
        EXPECT_LE(ScriptsHold(), BodyShare());
        EXPECT_TRUE(reports.Boxes.empty()) << reports.Boxes[0];
    }
}

namespace {
// Objects whose finalizer counts and works on the budget's clocks: what a
// record of a bound object does as it is collected, made costlier.
int g_Finalized = 0;
constexpr double FinalizerMs = 0.01;

int FinalizeCostly(lua_State*)
{
    ++g_Finalized;
    DrivenBudgetClocks::Worked(FinalizerMs);
    return 0;
}

/// `count` such objects, garbage at once.
void DropCostlyGarbage(lua_State* L, int count)
{
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, FinalizeCostly);
    lua_setfield(L, -2, "__gc");
    for (int i = 0; i < count; ++i)
    {
        lua_newuserdata(L, 1);
        lua_pushvalue(L, -2);
        lua_setmetatable(L, -2);
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
}
} // namespace

// A collection for the share goes on in slices of the budget's time. Lua's
// collector keeps a debt of what it fell behind a large allocation by (a
// table grown by two megabytes in one instruction owes two megabytes once the
// next allocation looks at the collector), and one step of it pays all of it
// at once: at the state's own pace that was the rest of the collector's
// cycle, finalizers and all, whatever the slice's time, and a frame near a
// filled share passed its budget by that much. Here the garbage's finalizers
// take 200 ms in all, and a body under a budget of 100 ms grows a table past
// its share: the slice of the collection that begins (25 ms at most) stops
// within a short step of its time, the body runs on to its end within its
// budget, and the following budgets' slices take the rest of the garbage.
// The budget's clocks pass by the finalizers' work alone: the table's growth
// (1,250 page faults, 5 ms of the thread's CPU time in the kernel on a quiet
// machine) may take more than half the budget on a busy one, which leaves
// the run no time for a slice.
TEST(Restricted, ASliceOfACollectionForTheShareStopsAtItsTimeWhenTheCollectorOwesForALargeAllocation)
{
    constexpr int garbage = 20000;
    LuaReports reports;
    CLua lua("", false);
    lua_State* L = lua.GetLuaState();
    ASSERT_TRUE(lua.Run(std::string("s = {kept = {}}")));
    // The share's room is left to a table of 131,072 slots, all used (two
    // megabytes, four from its next element on), and the garbage (1.3 MB):
    // the share has a megabyte of room when the body grows the table.
    ASSERT_NO_FATAL_FAILURE(FillShare(lua, "kept", 4608u << 10));
    ASSERT_TRUE(lua.Run(std::string("s.t = {} for i = 1, 131072 do s.t[i] = true end")));
    DrivenBudgetClocks clocks(DrivenBudgetClocks::ThreadWork::NotCounted);
    DropCostlyGarbage(L, garbage);
    ASSERT_LT(ScriptsHold(), BodyShare());
    ASSERT_GT(ScriptsHold() + (2u << 20), BodyShare());
    g_Finalized = 0;
    lua_gc(L, LUA_GCSTEP, 0); // the collector's cycle begins

    lua.OpenScriptBudget(2000000000, milliseconds(100));
    EXPECT_TRUE(RunWithTable(lua,
                             "local s = ... s.t[131073] = true local next = {}\n"
                             "for i = 1, 3000 do end\n"
                             "s.ran = 1",
                             "s"))
        << g_Finalized << " finalizers of " << FinalizerMs << " ms ran in the run's collection";
    EXPECT_EQ(FieldOf(lua, "s", "ran"), 1);
    EXPECT_GT(qvbind::CHost::GetLentBytes(), 0u) << "the table did not pass the share";
    EXPECT_GT(g_Finalized, 0) << "the body's share was not collected";
    EXPECT_LE(g_Finalized, garbage / 4) << "the slice ran on past its time";
    EXPECT_TRUE(reports.Boxes.empty()) << reports.Boxes[0];

    int budgets = 0;
    for (; budgets < 100 && g_Finalized < garbage; ++budgets)
    {
        lua.OpenScriptBudget(2000000000, milliseconds(100));
        ASSERT_TRUE(RunBody(lua, "local x = 1"));
    }
    EXPECT_EQ(g_Finalized, garbage) << "the garbage was not collected in " << budgets << " budgets";
    EXPECT_TRUE(reports.Boxes.empty()) << reports.Boxes[0];
    ASSERT_TRUE(lua.Run(std::string("s = nil")));
}

// A collection for the share steps the collector in small steps of its own;
// once it is through, the state's collector goes back to its own pace. A
// level whose script once filled its share and then makes garbage frame
// after frame keeps little of it: the collector keeps up with the garbage as
// it did before, rather than piling it up toward the share.
TEST(Restricted, AfterACollectionForTheShareTheStatesCollectorKeepsItsOwnPace)
{
    LuaReports reports;
    CLua lua("", false);
    lua_State* L = lua.GetLuaState();
    size_t held = 0;
    ASSERT_NO_FATAL_FAILURE(FillShareBesideTextsToDrop(lua, held));
    // Under a budget: the collection this asks for goes in slices.
    ASSERT_TRUE(DropTheTextsAndAskForMore(lua));
    ASSERT_LT(ScriptsHold(), held) << "the share was not collected";

    ASSERT_TRUE(lua.Run(std::string("s = nil")));
    lua_gc(L, LUA_GCCOLLECT, 0);
    const size_t kept = ScriptsHold();
    size_t most = kept;
    for (int frame = 0; frame < 100; ++frame)
    {
        lua.OpenScriptBudget(2000000000, std::chrono::seconds(10));
        ASSERT_TRUE(RunBody(lua, "local t = {} for i = 1, 1000 do t[i] = 'garbage ' .. i end"));
        most = std::max(most, ScriptsHold());
    }
    EXPECT_TRUE(reports.Boxes.empty()) << reports.Boxes[0];
    EXPECT_LT(most - kept, 512u << 10) << "the scripts kept " << kept << " bytes and held " << most;
}
