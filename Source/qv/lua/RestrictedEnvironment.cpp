// The restricted environment for code that comes from level data (a level's
// script and its bricks' scripts may come from a shared user campaign).
//
// Each body is compiled on its own and runs with an environment table that
// holds only what it may use: no io, no os.execute/remove/rename/exit/getenv,
// no package/require/dofile/loadfile/loadstring/load, no debug, no lfs, no
// getfenv/setfenv (they would hand out the real globals) and no string.dump.
// Library tables are copies, so a body replacing math.floor changes only its
// own environment. A count hook stops a body that runs away; coroutines the
// body creates get the same hook.
#include "qv/lua/Lua.h"

#include "qv/lua/LuaGate.h"

#include <cstring>

namespace qv {
namespace lua {

namespace {

// Instructions between two hook calls.
constexpr int HookPeriod = 1000;

// Hook calls left for the restricted run in progress (main thread only).
long g_HookTicksLeft = 0;
int g_RestrictedDepth = 0;

void CountHook(lua_State* L, lua_Debug*)
{
    if (g_RestrictedDepth == 0)
        return; // a body's coroutine resumed outside any restricted run
    if (--g_HookTicksLeft > 0)
        return;
    luaL_error(L, "%s", "script stopped: it ran too long without finishing");
}

// coroutine.create for bodies: the new thread counts instructions too.
int RestrictedCoroutineCreate(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TFUNCTION);
    lua_State* thread = lua_newthread(L);
    lua_pushvalue(L, 1);
    lua_xmove(L, thread, 1);
    lua_sethook(thread, CountHook, LUA_MASKCOUNT, HookPeriod);
    return 1;
}

bool BudgetSpent() { return g_RestrictedDepth > 0 && g_HookTicksLeft <= 0; }

const char* const StoppedMessage = "script stopped: it ran too long without finishing";

// pcall, xpcall and coroutine.resume for bodies: once the instruction budget is
// spent, the stop cannot be caught and the body cannot go on looping.
int RestrictedPcall(lua_State* L)
{
    luaL_checkany(L, 1);
    int status = lua_pcall(L, lua_gettop(L) - 1, LUA_MULTRET, 0);
    if (BudgetSpent())
        return luaL_error(L, StoppedMessage);
    lua_pushboolean(L, status == 0);
    lua_insert(L, 1);
    return lua_gettop(L);
}

int RestrictedXpcall(lua_State* L)
{
    luaL_checkany(L, 2);
    lua_settop(L, 2);
    lua_insert(L, 1); // handler below the function
    int status = lua_pcall(L, 0, LUA_MULTRET, 1);
    if (BudgetSpent())
        return luaL_error(L, StoppedMessage);
    lua_pushboolean(L, status == 0);
    lua_replace(L, 1);
    return lua_gettop(L);
}

int RestrictedResume(lua_State* L)
{
    lua_State* co = lua_tothread(L, 1);
    luaL_argcheck(L, co, 1, "coroutine expected");
    int nargs = lua_gettop(L) - 1;
    if (lua_status(co) == 0 && lua_gettop(co) == 0)
    {
        lua_pushboolean(L, 0);
        lua_pushliteral(L, "cannot resume dead coroutine");
        return 2;
    }
    if (!lua_checkstack(co, nargs))
        return luaL_error(L, "too many arguments to resume");
    lua_xmove(L, co, nargs);
    int status = lua_resume(co, nargs);
    if (BudgetSpent())
        return luaL_error(L, StoppedMessage);
    if (status == 0 || status == LUA_YIELD)
    {
        int nres = lua_gettop(co);
        if (!lua_checkstack(L, nres + 1))
            return luaL_error(L, "too many results to resume");
        lua_pushboolean(L, 1);
        lua_xmove(co, L, nres);
        return nres + 1;
    }
    lua_pushboolean(L, 0);
    lua_xmove(co, L, 1);
    return 2;
}

const char* const BaseNames[] = {"assert", "error", "ipairs", "next", "pairs", "print", "rawequal",
                                 "rawget", "rawset", "select", "tonumber", "tostring", "type", "unpack",
                                 "getmetatable", "setmetatable", "_VERSION"};
const char* const CopiedLibraries[] = {"math", "string", "table"};
const char* const OsNames[] = {"time", "clock", "date", "difftime"};

// Copies globals[lib] into a new table at the top, leaving out the names in skip.
void PushLibraryCopy(lua_State* L, const char* lib, const char* skip)
{
    lua_newtable(L);
    lua_getglobal(L, lib);
    if (lua_istable(L, -1))
    {
        lua_pushnil(L);
        while (lua_next(L, -2))
        {
            if (!(skip && lua_type(L, -2) == LUA_TSTRING && std::strcmp(lua_tostring(L, -2), skip) == 0))
            {
                lua_pushvalue(L, -2);
                lua_insert(L, -2);
                lua_rawset(L, -5);
            }
            else
                lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);
}

const char* const CoroutineWrap =
    "local create, resume, error = ...\n"
    "local function pass(ok, ...) if not ok then error((...), 2) end return ... end\n"
    "return function(f) local co = create(f) return function(...) return pass(resume(co, ...)) end end\n";

} // namespace

void CLua::PushRestrictedEnvironment()
{
    lua_State* L = m_State;
    if (m_RestrictedEnvRef != LUA_NOREF)
    {
        lua_rawgeti(L, LUA_REGISTRYINDEX, m_RestrictedEnvRef);
        return;
    }
    lua_newtable(L);
    int env = lua_gettop(L);
    for (const char* name : BaseNames)
    {
        lua_getglobal(L, name);
        lua_setfield(L, env, name);
    }
    lua_pushcfunction(L, RestrictedPcall);
    lua_setfield(L, env, "pcall");
    lua_pushcfunction(L, RestrictedXpcall);
    lua_setfield(L, env, "xpcall");
    for (const char* lib : CopiedLibraries)
    {
        PushLibraryCopy(L, lib, std::strcmp(lib, "string") == 0 ? "dump" : nullptr);
        lua_setfield(L, env, lib);
    }
    lua_newtable(L);
    lua_getglobal(L, "os");
    for (const char* name : OsNames)
    {
        lua_getfield(L, -1, name);
        lua_setfield(L, -3, name);
    }
    lua_pop(L, 1);
    lua_setfield(L, env, "os");

    // coroutine: the library's own functions, with create and wrap that install the hook.
    PushLibraryCopy(L, "coroutine", nullptr);
    lua_pushcfunction(L, RestrictedCoroutineCreate);
    lua_setfield(L, -2, "create");
    lua_pushcfunction(L, RestrictedResume);
    lua_setfield(L, -2, "resume");
    if (luaL_loadstring(L, CoroutineWrap) == 0)
    {
        lua_pushcfunction(L, RestrictedCoroutineCreate);
        lua_getfield(L, -3, "resume");
        lua_getglobal(L, "error");
        if (lua_pcall(L, 3, 1, 0) == 0)
            lua_setfield(L, -2, "wrap");
        else
            lua_pop(L, 1);
    }
    else
        lua_pop(L, 1);
    lua_setfield(L, env, "coroutine");

    lua_pushvalue(L, env);
    lua_setfield(L, env, "_G"); // _G is the environment itself, never the real globals

    // Strings share one metatable whose __index is the real string table: hide it.
    lua_pushliteral(L, "");
    if (lua_getmetatable(L, -1))
    {
        lua_pushboolean(L, 0);
        lua_setfield(L, -2, "__metatable");
        lua_pop(L, 1);
    }
    lua_pop(L, 1);

    lua_pushvalue(L, env);
    m_RestrictedEnvRef = luaL_ref(L, LUA_REGISTRYINDEX);
}

bool CLua::CallRestricted(int nargs, int nresults, long instructionLimit)
{
    lua_State* L = m_State;
    qvbind::CurrentHostScope scope(this);
    if (!scope.Pushed())
    {
        lua_pop(L, nargs + 1);
        ReportError("%s", "host stack overflow");
        return false;
    }
    long savedTicks = g_HookTicksLeft;
    ++g_RestrictedDepth;
    g_HookTicksLeft = instructionLimit / HookPeriod + 1;
    lua_sethook(L, CountHook, LUA_MASKCOUNT, HookPeriod);
    int status = lua_pcall(L, nargs, nresults, 0);
    --g_RestrictedDepth;
    g_HookTicksLeft = savedTicks;
    if (g_RestrictedDepth == 0)
        lua_sethook(L, nullptr, 0, 0);
    if (status != 0)
    {
        OnError();
        return false;
    }
    return true;
}

bool CLua::RunRestricted(const char* code, size_t length, const char* chunkName, long instructionLimit)
{
    lua_State* L = m_State;
    int top = lua_gettop(L);
    if (length > 0 && code[0] == LUA_SIGNATURE[0])
    {
        ReportError("%s: precompiled chunks are refused", chunkName);
        return false;
    }
    if (luaL_loadbuffer(L, code, length, chunkName) != 0)
    {
        OnError();
        lua_settop(L, top);
        return false;
    }
    PushRestrictedEnvironment();
    lua_setfenv(L, -2);
    bool ok = CallRestricted(0, 0, instructionLimit);
    lua_settop(L, top);
    return ok;
}

} // namespace lua
} // namespace qv
