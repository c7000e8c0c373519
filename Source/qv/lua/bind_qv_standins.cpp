// stand-in until the namespace bindings land: each function here is deleted
// when its namespace's own bind_*.cpp defines it. Until then the passes publish
// nothing, except that the misc pass declares the std library, as the real one
// does first of all, and the fixed strings in qv.
#include "qv/lua/bind_qv.h"

#include "qv/diag/Log.h"
#include "qv/lua/qvbind/Host.h"
#include "qv/lua/std/bind_std.h"
#include "qv/misc/bind_misc.h"

namespace qv {
namespace lua {

// stand-in until qv/graphics/bind_graphics.cpp lands
void BindGraphics(qvbind::CHost*) {}
// stand-in until qv/misc/bind_misc.cpp lands (the real pass also declares global functions, qv.misc and qv.misc.anim;
// it keeps the std library first and the fixed strings in qv)
void BindMisc(qvbind::CHost* host)
{
    if (!qvbind::BeginDeclarations(host))
    {
        host->ReportError("%s", "host stack overflow");
        return;
    }
    BindStd(host);
    qvbind::i::Namespace* qv = qvbind::NewNamespace("qv");
    DeclareFixedStrings(qv);
    host->Insert(qv);
    qvbind::EndDeclarations();
}
// stand-in until qv/lua/bind_lua.cpp lands
void BindLua(qvbind::CHost*) {}
// stand-in until qv/gui/bind_gui.cpp lands
void BindGui(qvbind::CHost*) {}
namespace {

int LuaLogA(lua_State* L)
{
    const char* channel = luaL_checkstring(L, 1);
    const int level = static_cast<int>(luaL_checknumber(L, 2));
    const char* text = luaL_checkstring(L, 3);
    qv::diag::CLog::Instance().Write(channel, level, "%s", text);
    return 0;
}

} // namespace

// stand-in until qv/diag/bind_diag.cpp lands: publishes qv.diag.LogA and the
// four log levels (LogTrace 0 ... LogError 3), so scripts can log.
void BindDiag(qvbind::CHost* host)
{
    lua_State* L = host->GetLuaState();
    const int top = lua_gettop(L);
    lua_getglobal(L, "qv");
    if (!lua_istable(L, -1))
    {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setglobal(L, "qv");
    }
    lua_getfield(L, -1, "diag");
    if (!lua_istable(L, -1))
    {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setfield(L, -3, "diag");
    }
    const char* const levels[4] = {"LogTrace", "LogInfo", "LogWarning", "LogError"};
    for (int i = 0; i < 4; ++i)
    {
        lua_pushnumber(L, i);
        lua_setfield(L, -2, levels[i]);
    }
    lua_pushcfunction(L, &LuaLogA);
    lua_setfield(L, -2, "LogA");
    lua_settop(L, top);
}

} // namespace lua
} // namespace qv
