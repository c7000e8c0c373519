// The entry gate from Lua into bound code: a result pushed inside the gate's
// body is never refused there, where Lua's error would jump over the body's
// C++ locals, neither when the running script has spent its share nor when the
// script pool itself is full; outside the body the limit holds again, also
// after engine work run protected failed with a Lua error that jumped over
// the gate's own bookkeeping. What the heap lends in place of the pool keeps
// its bounds and its count.
#include "qv/lua/Lua.h"
#include "qv/lua/LuaGate.h"
#include "qv/lua/bind_qv.h"
#include "qv/lua/qvbind/Bind.h"
#include "qv/lua/qvbind/CallLua.h"
#include "qv/lua/qvbind/impl/ScriptPool.h"

#include "lua_test_support.h"
#include "support/ErrorReports.h"
#include "support/PoolLeftovers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Held
{
    static int Alive;
    Held() { ++Alive; }
    ~Held() { --Alive; }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
};
int Held::Alive = 0;

constexpr size_t ResultSize = 100000;

int PushWhileHolding(lua_State* L)
{
    return qv::lua::CallFromLua(L, [L] {
        Held held;
        std::string text(ResultSize, 'x');
        lua_pushlstring(L, text.data(), text.size());
        return 1;
    });
}

// Plain C style: its refused push raises over nothing that needs destroying.
int PushOutsideTheGate(lua_State* L)
{
    static const std::string text(ResultSize, 'y');
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

qvbind::CHost::AllocationVerdict RefuseEverything(size_t) { return qvbind::CHost::AllocationVerdict::Refuse; }

enum class Refusal
{
    Meter,
    FullPool
};

/// With blocks refused (by the meter, or for want of room in the pool), a
/// push inside the gate is served and leaves no C++ local behind, and the same
/// push outside any gate is refused as Lua's out of memory; afterwards the
/// state allocates as before.
void ExpectRefusalsOnlyOutsideTheGate(qv::lua::CLua& lua, Refusal refusal)
{
    SCOPED_TRACE(refusal == Refusal::Meter ? "the meter refuses" : "the pool is full");
    lua_State* L = lua.GetLuaState();
    lua_gc(L, LUA_GCSTOP, 0);
    // Pushed before anything is refused: pushing them is no call of a gate.
    lua_pushcfunction(L, PushOutsideTheGate);
    lua_pushcfunction(L, PushWhileHolding);
    qvtest::PoolLeftovers filler;
    if (refusal == Refusal::Meter)
        qvbind::CHost::SetAllocationMeter(RefuseEverything);
    else
        filler.Take();

    EXPECT_EQ(0, lua_pcall(L, 0, 1, 0));
    EXPECT_EQ(0, Held::Alive);
    EXPECT_EQ(ResultSize, lua_objlen(L, -1));
    lua_pop(L, 1);

    // Outside a gate the same push is refused as Lua's out of memory.
    EXPECT_EQ(LUA_ERRMEM, lua_pcall(L, 0, 1, 0));
    lua_pop(L, 1);

    qvbind::CHost::SetAllocationMeter(nullptr);
    filler.GiveBack();
    lua_gc(L, LUA_GCRESTART, 0);
    lua_gc(L, LUA_GCCOLLECT, 0); // the lent block goes back through the right allocator
    EXPECT_TRUE(lua.Run(std::string("local s = ('z'):rep(100000) assert(#s == 100000)")));
}

} // namespace

TEST(LuaGate, PushesInsideTheGateAreNeverRefused)
{
    for (Refusal refusal : {Refusal::Meter, Refusal::FullPool})
    {
        qv::lua::CLua lua("", false);
        ExpectRefusalsOnlyOutsideTheGate(lua, refusal);
    }
}

// Engine work run protected runs as a bound call's body. A Lua error raised
// inside it unwinds straight to the protected call, over the gate's own
// bookkeeping: the work fails with one report, and the gate is closed again
// afterwards, so that outside any gate a refused block is refused.
TEST(LuaGate, EngineWorkThatFailsLeavesTheGateClosed)
{
    struct Way
    {
        const char* Name;
        void (*Fail)(lua_State* L);
    };
    const Way ways[] = {
        {"the work raises a Lua error", [](lua_State* L) { luaL_error(L, "the work failed"); }},
        {"Lua code the work calls fails",
         [](lua_State* L) {
             luaL_loadstring(L, "error('the script failed')");
             lua_call(L, 0, 0);
         }},
        // Past what the heap lends a bound call: Lua's out-of-memory error.
        {"the work asks for more than the heap lends", [](lua_State* L) { lua_newuserdata(L, size_t(40) << 20); }},
        // The gate's own catch puts it back.
        {"the work throws", [](lua_State*) { throw std::runtime_error("the work threw"); }},
    };
    for (const Way& way : ways)
        for (Refusal refusal : {Refusal::Meter, Refusal::FullPool})
        {
            SCOPED_TRACE(way.Name);
            qv::lua::CLua lua("", false);
            lua_State* L = lua.GetLuaState();
            {
                LuaReports reports;
                EXPECT_FALSE(lua.RunProtected([L, &way] { way.Fail(L); }));
                EXPECT_EQ(1u, reports.Boxes.size());
            }
            EXPECT_EQ(0, lua_gettop(L));
            ExpectRefusalsOnlyOutsideTheGate(lua, refusal);
        }
}

namespace {

constexpr size_t MiB = size_t(1) << 20;
/// What the heap lends outside bound calls, in all.
constexpr size_t LoanBound = 16 * MiB;

qvbind::CHost::AllocationVerdict LendEverything(size_t) { return qvbind::CHost::AllocationVerdict::Lend; }

/// A block of the size given, as a plain C function makes it (no gate).
int NewBlock(lua_State* L)
{
    lua_newuserdata(L, static_cast<size_t>(lua_tonumber(L, 1)));
    return 1;
}

/// The same inside the gate, as a bound call makes it.
int NewBlockInTheGate(lua_State* L)
{
    return qv::lua::CallFromLua(L, [L] {
        lua_newuserdata(L, static_cast<size_t>(lua_tonumber(L, 1)));
        return 1;
    });
}

/// Calls `f` with the size; its block (or the error) is left on the stack.
int Call(lua_State* L, lua_CFunction f, size_t size)
{
    lua_pushcfunction(L, f);
    lua_pushnumber(L, static_cast<lua_Number>(size));
    return lua_pcall(L, 1, 1, 0);
}

} // namespace

// The meter may ask for a block to be lent by the heap outside any bound call
// (garbage not yet collected may make room for it): such loans stop where the
// heap's loans reach 16 MiB in all, and Lua's out-of-memory error is raised
// there, where no C++ local lives. A bound call still borrows past that, and
// its gate then fails it with the same error.
TEST(LuaGate, LoansOutsideBoundCallsStopAtTheirBound)
{
    qv::lua::CLua lua("", false);
    lua_State* L = lua.GetLuaState();
    lua_gc(L, LUA_GCSTOP, 0);
    const size_t before = qvbind::CHost::GetLentBytes();
    qvbind::CHost::SetAllocationMeter(LendEverything);

    ASSERT_EQ(0, Call(L, NewBlock, 8 * MiB)); // kept on the stack
    const size_t lent = qvbind::CHost::GetLentBytes();
    EXPECT_GE(lent, before + 8 * MiB) << "the block was not lent";
    ASSERT_LT(lent, LoanBound);
    const size_t room = LoanBound - lent;
    // A block of `room` bytes takes a few more with Lua's header: past the bound.
    EXPECT_EQ(LUA_ERRMEM, Call(L, NewBlock, room));
    lua_pop(L, 1);
    EXPECT_EQ(0, Call(L, NewBlock, room - 1024));
    lua_pop(L, 1);
    EXPECT_EQ(LUA_ERRRUN, Call(L, NewBlockInTheGate, room));
    EXPECT_STREQ(qv::lua::GateOutOfMemoryText, lua_tostring(L, -1));
    lua_pop(L, 2);

    qvbind::CHost::SetAllocationMeter(nullptr);
    lua_gc(L, LUA_GCRESTART, 0);
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(before, qvbind::CHost::GetLentBytes());
}

// A block the heap lent goes back to the pool when Lua resizes it and the
// pool may serve it: it then no longer counts in what the heap lent.
TEST(LuaGate, ALentBlockResizedIntoThePoolNoLongerCountsAsLent)
{
    qv::lua::CLua lua("", false);
    lua_State* L = lua.GetLuaState();
    lua_gc(L, LUA_GCSTOP, 0);
    lua_newtable(L);
    const size_t before = qvbind::CHost::GetLentBytes();
    // The table's array part grows while the meter asks for loans: lent.
    qvbind::CHost::SetAllocationMeter(LendEverything);
    for (int i = 1; i <= 1000; ++i)
    {
        lua_pushnumber(L, i);
        lua_rawseti(L, -2, i);
    }
    qvbind::CHost::SetAllocationMeter(nullptr);
    EXPECT_GT(qvbind::CHost::GetLentBytes(), before) << "the array part was not lent";
    // It grows once more (1,024 slots to 2,048): the pool serves it.
    for (int i = 1001; i <= 1100; ++i)
    {
        lua_pushnumber(L, i);
        lua_rawseti(L, -2, i);
    }
    EXPECT_EQ(before, qvbind::CHost::GetLentBytes());
    lua_rawgeti(L, -1, 1100);
    EXPECT_EQ(1100, lua_tonumber(L, -1));
    lua_pop(L, 2);
    lua_gc(L, LUA_GCRESTART, 0);
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(before, qvbind::CHost::GetLentBytes());
}

// ---------------------------------------------------------------- the engine's entries

namespace {

/// How blocks are refused from the Nth on.
enum class Shortage
{
    /// The script pool has no room left (whatever frees give back is taken
    /// again): the heap still lends where the engine may borrow.
    PoolRunsOut,
    /// The state gets no block at all, lent or not.
    NothingAtAll
};

/// While it lives, the state's Nth block asked for (a new block, or one that
/// grows) and every one after it meet the shortage; the blocks asked for are
/// counted.
class ShortFrom
{
public:
    ShortFrom(lua_State* L, size_t n, Shortage shortage)
        : m_L(L), m_N(n), m_Shortage(shortage), m_Real(lua_getallocf(L, &m_RealData))
    {
        lua_setallocf(L, Allocate, this);
    }
    ~ShortFrom() { lua_setallocf(m_L, m_Real, m_RealData); }
    ShortFrom(const ShortFrom&) = delete;
    ShortFrom& operator=(const ShortFrom&) = delete;
    size_t Asked() const { return m_Asked; }

private:
    static void* Allocate(void* self, void* block, size_t osize, size_t nsize)
    {
        ShortFrom& me = *static_cast<ShortFrom*>(self);
        const bool grows = nsize > 0 && (!block || nsize > osize);
        if (grows && ++me.m_Asked >= me.m_N)
        {
            if (me.m_Shortage == Shortage::NothingAtAll)
                return nullptr;
            me.m_Leftovers.Take();
        }
        return me.m_Real(me.m_RealData, block, osize, nsize);
    }

    lua_State* m_L;
    size_t m_N;
    Shortage m_Shortage;
    size_t m_Asked = 0;
    void* m_RealData = nullptr;
    lua_Alloc m_Real;
    qvtest::PoolLeftovers m_Leftovers;
};

struct Switch
{
    int Clicks = 0;
    void Click() { ++Clicks; }
};
struct Gauge
{
    int Value = 3;
};
Switch g_Switch;
int FortyTwo() { return 42; }
/// The reports of the case in progress.
const ErrorReports* g_Reports = nullptr;
size_t ErrorReportsSeen() { return g_Reports ? g_Reports->Texts.size() : 0; }

/// The class Switch in the namespace t, with t.handler and t.name to call.
void DeclareHandlers(qv::lua::CLua& lua)
{
    qvbind::BeginDeclarations(&lua);
    qvbind::i::Namespace* ns = qvbind::NewNamespace("t");
    qvbind::AddClass(ns, &qvbind::Class<Switch>("Switch")->Method("Click", &Switch::Click));
    lua.Insert(ns);
    qvbind::EndDeclarations();
    EXPECT_TRUE(lua.Run(std::string("function t.handler(b, s, n) b.Click() last = s .. n return true end "
                                    "function t.name() return 'made' end")));
}

/// A call the engine makes into a state from its own frames.
struct Entry
{
    const char* Name;
    void (*Prepare)(qv::lua::CLua& lua);
    /// The call; true when it did its work.
    bool (*Call)(qv::lua::CLua& lua);
    /// Whether its work is the engine's only, so that a pool with no room
    /// left still has it done with what the heap lends.
    bool EngineWorkOnly;
};

const Entry kEntries[] = {
    {"a handler called by name with a bound object, a text and a number", DeclareHandlers,
     [](qv::lua::CLua& lua) {
         return qvbind::CallLuaFunction<bool>(&lua, "t.handler", 3, &g_Switch, std::string("text"), 7);
     },
     true},
    {"a handler's text result", DeclareHandlers,
     [](qv::lua::CLua& lua) { return qvbind::CallLuaFunction<std::string>(&lua, "t.name", 0) == "made"; }, true},
    {"a handler looked up", DeclareHandlers,
     [](qv::lua::CLua& lua) { return lua.FindGlobal("t.handler") == qvbind::CHost::Global::Defined; }, true},
    {"a registration pass", [](qv::lua::CLua&) {},
     [](qv::lua::CLua& lua) {
         const size_t before = ErrorReportsSeen();
         qvbind::BeginDeclarations(&lua);
         qvbind::i::Namespace* ns = qvbind::NewNamespace("u");
         qvbind::AddClass(ns, &qvbind::Class<Gauge>("Gauge")->Constructor<>().Member("Value", &Gauge::Value));
         qvbind::AddFunction(ns, qvbind::Function("FortyTwo", &FortyTwo));
         qvbind::AddConstant(ns, qvbind::Constant("limit", 7.0));
         lua.Insert(ns);
         qvbind::EndDeclarations();
         return ErrorReportsSeen() == before;
     },
     true},
    {"a body from level data", [](qv::lua::CLua&) {},
     [](qv::lua::CLua& lua) { return RunBody(lua, "local t = { x = 1 } x = t.x"); }, false},
    {"a chunk whose error is a number", [](qv::lua::CLua&) {},
     [](qv::lua::CLua& lua) { return lua.Run(std::string("error(42, 0)")); }, false},
};

} // namespace

// Every call the engine makes into a state from its own frames is one
// protected run from its first push to its last pop: whichever block it asks
// for is the first one refused, it never meets Lua's panic (which ends the
// process). Where only the pool has no room left, the engine's own work is
// done with what the heap lends, without a report; where the state gets
// nothing at all, or Lua code of the call is refused, the call fails with
// one report. Either way the stack is as it was, and the state works again
// once it has memory.
TEST(LuaGate, EveryEntryOfTheEngineMayBeRefusedAnyBlock)
{
    for (const Entry& entry : kEntries)
    {
        SCOPED_TRACE(entry.Name);
        size_t blocks = 0;
        {
            ErrorReports reports;
            qv::lua::CLua lua("", false);
            entry.Prepare(lua);
            ShortFrom counted(lua.GetLuaState(), SIZE_MAX, Shortage::PoolRunsOut);
            entry.Call(lua);
            blocks = counted.Asked();
        }
        ASSERT_GT(blocks, 0u);
        for (Shortage shortage : {Shortage::PoolRunsOut, Shortage::NothingAtAll})
            for (size_t n = 1; n <= blocks + 1; ++n)
            {
                SCOPED_TRACE((shortage == Shortage::PoolRunsOut ? "the pool runs out at block " : "nothing at all from block ") +
                             std::to_string(n) + " of " + std::to_string(blocks));
                ErrorReports reports;
                g_Reports = &reports;
                qv::lua::CLua lua("", false);
                entry.Prepare(lua);
                lua_State* L = lua.GetLuaState();
                const size_t before = reports.Texts.size();
                bool done = false;
                {
                    ShortFrom shortFrom(L, n, shortage);
                    done = entry.Call(lua);
                }
                const size_t reported = reports.Texts.size() - before;
                EXPECT_EQ(0, lua_gettop(L));
                if (shortage == Shortage::PoolRunsOut && entry.EngineWorkOnly)
                {
                    EXPECT_TRUE(done) << reports.Joined();
                }
                EXPECT_EQ(reported, done ? 0u : 1u) << reports.Joined();
                g_Reports = nullptr;
                lua_gc(L, LUA_GCCOLLECT, 0);
                EXPECT_TRUE(lua.Run(std::string("local t = {} for i = 1, 100 do t[i] = { i } end")));
            }
    }
}

// A state made while the script pool has no room left (other states hold it)
// is made with what the heap lends, as the engine's work on a state is, and
// the engine's API is bound to it.
TEST(LuaGate, AStateMadeWhileThePoolHasNoRoomIsMadeAndBound)
{
    ErrorReports reports;
    qvtest::PoolLeftovers leftovers;
    leftovers.Take();
    qv::lua::CLua lua("", false);
    qv::lua::BindQV(lua);
    EXPECT_GT(lua.GetStateLentBytes(), 0u);
    EXPECT_TRUE(lua.IsGlobalDefined("std.string"));
    bool opened = false;
    lua_State* L = lua.GetLuaState();
    EXPECT_TRUE(lua.RunProtected([L, &opened] {
        lua_getglobal(L, "lfs");
        lua_getglobal(L, "string");
        opened = lua_istable(L, -1) && lua_istable(L, -2);
    }));
    EXPECT_TRUE(opened);
    EXPECT_EQ(reports.Joined(), "");
    leftovers.GiveBack();
    EXPECT_TRUE(lua.Run(std::string("assert(std.sqrt(4) == 2)")));
}
