// The entry gate from Lua into bound code: a result pushed inside the gate's
// body is never refused there, where Lua's error would jump over the body's
// C++ locals, neither when the running script has spent its share nor when the
// script pool itself is full; outside the body the limit holds again, also
// after engine work run protected failed with a Lua error that jumped over
// the gate's own bookkeeping. What the heap lends in place of the pool keeps
// its bounds and its count.
#include "qv/lua/Lua.h"
#include "qv/lua/LuaGate.h"
#include "qv/lua/qvbind/impl/ScriptPool.h"

#include "lua_test_support.h"

#include <gtest/gtest.h>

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
    std::vector<void*> filler;
    if (refusal == Refusal::Meter)
        qvbind::CHost::SetAllocationMeter(RefuseEverything);
    else
        for (size_t block = 1u << 20; block >= 16; block /= 2)
            while (void* p = qvbind::MyAlloc(block))
                filler.push_back(p);

    EXPECT_EQ(0, lua_pcall(L, 0, 1, 0));
    EXPECT_EQ(0, Held::Alive);
    EXPECT_EQ(ResultSize, lua_objlen(L, -1));
    lua_pop(L, 1);

    // Outside a gate the same push is refused as Lua's out of memory.
    EXPECT_EQ(LUA_ERRMEM, lua_pcall(L, 0, 1, 0));
    lua_pop(L, 1);

    qvbind::CHost::SetAllocationMeter(nullptr);
    for (void* p : filler)
        qvbind::MyFree(p);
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
