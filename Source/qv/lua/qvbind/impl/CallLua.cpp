// Calls from bound code into Lua functions named by a dotted path.
#include "qv/lua/qvbind/CallLua.h"

#include "qv/lua/qvbind/Class.h"

#include <vector>

namespace qvbind {
namespace i {

namespace {

std::vector<std::string> Segments(const char* path)
{
    std::vector<std::string> parts(1);
    for (const char* p = path; *p; ++p)
    {
        if (*p == '.')
            parts.emplace_back();
        else
            parts.back() += *p;
    }
    return parts;
}

// Runs under lua_pcall, so an "__index" that raises only makes the path missing.
// Holds no C++ object with a destructor.
int WalkPath(lua_State* L)
{
    const std::vector<std::string>* parts = static_cast<const std::vector<std::string>*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    for (size_t n = 0; n < parts->size(); ++n)
    {
        int t = lua_type(L, -1);
        if (t != LUA_TTABLE && t != LUA_TUSERDATA)
        {
            lua_pushnil(L);
            return 1;
        }
        lua_getfield(L, -1, (*parts)[n].c_str());
        lua_remove(L, -2);
    }
    return 1;
}

} // namespace

bool PushGlobalByPath(lua_State* L, const char* path)
{
    std::vector<std::string> parts = Segments(path);
    int top = lua_gettop(L);
    lua_pushcfunction(L, &WalkPath);
    lua_pushlightuserdata(L, &parts);
    if (lua_pcall(L, 1, 1, 0) != 0 || lua_isnil(L, -1))
    {
        lua_settop(L, top);
        return false;
    }
    return true;
}

bool ProtectedCall(CHost* host, int nargs, int nresults, int top)
{
    lua_State* L = host->GetLuaState();
    int status = 0;
    {
        CurrentHostScope scope(host);
        if (!scope.Pushed())
        {
            lua_settop(L, top);
            host->ReportError("%s", "host stack overflow");
            return false;
        }
        status = lua_pcall(L, nargs, nresults, 0);
    }
    if (status == 0)
        return true;
    // Whatever the error value is, the call failed: report it, never use it as a result.
    std::string message = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "(error object is not a string)";
    lua_settop(L, top);
    host->ReportError("%s", message.c_str());
    return false;
}

void ReportResultNotConvertible(CHost* host, int top)
{
    lua_settop(host->GetLuaState(), top);
    host->ReportError("%s", "CallLuaFunction: return value can't be converted to desired type.");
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
