// Calls from bound code into Lua functions named by a dotted path.
#include "qv/lua/qvbind/CallLua.h"

#include "qv/lua/qvbind/Class.h"

#include <cstring>

namespace qvbind {
namespace i {

namespace {

// Runs under lua_pcall, so an "__index" that raises only makes the path
// missing. Plain C: it holds nothing that needs destroying.
int WalkPath(lua_State* L)
{
    const char* part = static_cast<const char*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    for (;;)
    {
        int t = lua_type(L, -1);
        if (t != LUA_TTABLE && t != LUA_TUSERDATA)
        {
            lua_pushnil(L);
            return 1;
        }
        const char* dot = std::strchr(part, '.');
        lua_pushlstring(L, part, dot ? static_cast<size_t>(dot - part) : std::strlen(part));
        lua_gettable(L, -2); // an ordinary read, "__index" included
        lua_remove(L, -2);
        if (!dot)
            return 1;
        part = dot + 1;
    }
}

} // namespace

bool PushGlobalByPath(lua_State* L, const char* path)
{
    int top = lua_gettop(L);
    lua_pushcfunction(L, &WalkPath);
    lua_pushlightuserdata(L, const_cast<char*>(path));
    const int status = lua_pcall(L, 1, 1, 0);
    // No memory for the walk says nothing of the path: that is the caller's failure.
    if (status == LUA_ERRMEM)
        lua_error(L);
    if (status != 0 || lua_isnil(L, -1))
    {
        lua_settop(L, top);
        return false;
    }
    return true;
}

bool FinishCall(CHost* host, const char* name, bool ran, const std::string& error, const CallOutcome& outcome)
{
    switch (outcome.What)
    {
    case CallOutcome::NotFound:
        host->ReportError("CallLuaFunction: error - can't find function %s.", name ? name : "");
        return false;
    case CallOutcome::Failed:
        // A memory error of the function is its failure: the gate's own note
        // of the same want of memory is not a second one.
        host->ReportError("%s", outcome.Text.c_str());
        return false;
    case CallOutcome::NotConvertible:
        host->ReportError("%s", "CallLuaFunction: return value can't be converted to desired type.");
        return false;
    case CallOutcome::Done: break;
    }
    if (ran)
        return true;
    host->ReportError("%s", error.c_str());
    return false;
}

bool ResultToBool(lua_State* L, bool& ok)
{
    ok = true;
    switch (lua_type(L, -1))
    {
    case LUA_TBOOLEAN: return lua_toboolean(L, -1) != 0;
    case LUA_TNUMBER: return lua_tonumber(L, -1) != 0;
    default: ok = false; return false;
    }
}

std::string ResultToString(lua_State* L, bool& ok)
{
    ok = true;
    switch (lua_type(L, -1))
    {
    case LUA_TSTRING:
    {
        size_t length = 0;
        const char* text = lua_tolstring(L, -1, &length);
        return std::string(text, length);
    }
    case LUA_TNIL:
        // The string class builds from nil as from the empty text.
        return std::string();
    case LUA_TUSERDATA:
        if (MatchRecord(L, -1, ClassIdentity<std::string>(), true) == 1)
            return *static_cast<const std::string*>(ToObjectRecord(L, -1)->Object);
        break;
    default: break;
    }
    ok = false;
    return std::string();
}

} // namespace i
} // namespace qvbind
