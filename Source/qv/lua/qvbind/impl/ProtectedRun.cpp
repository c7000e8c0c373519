// The protected run of the engine's work on a state.
#include "qv/lua/qvbind/ProtectedRun.h"

#include "qv/lua/LuaGate.h"

#include <cstdio>

namespace qvbind {

namespace i {

namespace {

struct EngineWork
{
    void (*Run)(void*);
    void* Work;
};

// What lua_cpcall runs: the work as a bound call's body, so that what it
// allocates is lent where the pool or the meter refuses it, and what it
// throws becomes a Lua error raised once the body is done.
int RunWork(lua_State* L)
{
    EngineWork* work = static_cast<EngineWork*>(lua_touserdata(L, 1));
    lua_pop(L, 1);
    return qv::lua::CallFromLua(
        L,
        [work] {
            work->Run(work->Work);
            return 0;
        },
        qv::lua::WhenSpent::Run);
}

} // namespace

int RunEngineWork(lua_State* L, void (*run)(void*), void* work, std::string& error)
{
    const int top = lua_gettop(L);
    // An error raised inside the work unwinds past the gate's bookkeeping: put back here.
    const int gateDepth = qv::lua::g_GateDepth;
    lua_State* const gateState = qv::lua::g_GateState;
    const bool gateOutOfMemory = qv::lua::g_GateOutOfMemory;
    // lua_cpcall makes its closure inside its protected call (so a refused
    // block there is only the run's failure): it is the work's first block,
    // and lent like the rest of it.
    qv::lua::g_GateDepth = gateDepth + 1;
    EngineWork w{run, work};
    const int status = lua_cpcall(L, &RunWork, &w);
    qv::lua::g_GateDepth = gateDepth;
    qv::lua::g_GateState = gateState;
    qv::lua::g_GateOutOfMemory = gateOutOfMemory;
    if (status != 0)
        error = ErrorText(L, -1);
    lua_settop(L, top);
    return status;
}

} // namespace i

std::string ErrorText(lua_State* L, int index)
{
    switch (lua_type(L, index))
    {
    case LUA_TSTRING: return lua_tostring(L, index);
    case LUA_TNUMBER:
    {
        // lua_tostring would turn the number into a string in the state.
        char text[LUAI_MAXNUMBER2STR];
        std::snprintf(text, sizeof text, LUA_NUMBER_FMT, lua_tonumber(L, index));
        return text;
    }
    default: return "(error object is not a string)";
    }
}

} // namespace qvbind
