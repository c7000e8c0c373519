// The entry gate from Lua into bound code: a result pushed inside the gate's
// body is never refused there, where Lua's error would jump over the body's
// C++ locals, neither when the running script has spent its share nor when the
// script pool itself is full; outside the body the limit holds again.
#include "qv/lua/Lua.h"
#include "qv/lua/LuaGate.h"
#include "qv/lua/qvbind/impl/ScriptPool.h"

#include <gtest/gtest.h>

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

} // namespace

TEST(LuaGate, PushesInsideTheGateAreNeverRefused)
{
    enum class Refusal { Meter, FullPool };
    for (Refusal refusal : {Refusal::Meter, Refusal::FullPool})
    {
        SCOPED_TRACE(refusal == Refusal::Meter ? "the meter refuses" : "the pool is full");
        qv::lua::CLua lua("", false);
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
}
