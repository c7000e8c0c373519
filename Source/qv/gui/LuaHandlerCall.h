#pragma once
// One call from a scripted window or Lua widget into its Lua handler.
#include <exception>
#include <string>
#include <type_traits>

#include "qv/lua/Lua.h"
#include "qv/lua/qvbind/Bind.h"
#include "qv/lua/qvbind/CallLua.h"

namespace qv {
namespace gui {

/// qvbind::CallLuaFunction with every argument. A value the binding cannot
/// push (a class that was never registered with the state) throws before the
/// protected call; that is reported like a script error, the Lua stack is put
/// back and the default R() answered.
template <class R, class... A>
R CallLuaHandler(qv::lua::CLua& lua, const std::string& name, const A&... args)
{
    lua_State* L = lua.GetLuaState();
    const int top = lua_gettop(L);
    try
    {
        return qvbind::CallLuaFunction<R>(&lua, name, static_cast<int>(sizeof...(A)), args...);
    }
    catch (const std::exception& e)
    {
        lua_settop(L, top);
        lua.ReportError("%s", e.what());
    }
    if constexpr (!std::is_void<R>::value)
        return R();
}

/// Calls a handler that answers whether it took the event: a boolean, or a
/// number (taken when not 0). No answer at all (nil, or no value returned) is
/// the common Lua style for "not taken" and counts as false without a report;
/// any other answer is reported and counts as false, as does an error raised
/// by the handler or an argument the binding cannot push.
template <class... A>
bool CallLuaHandlerAnswer(qv::lua::CLua& lua, const std::string& name, const A&... args)
{
    qvbind::HostUseScope use(&lua); // the handler may have its host dropped
    lua_State* L = lua.GetLuaState();
    const int top = lua_gettop(L);
    try
    {
        const int pushed = qvbind::i::PushCall(&lua, L, top, name.c_str(), static_cast<int>(sizeof...(A)), args...);
        if (pushed < 0 || !qvbind::i::ProtectedCall(&lua, pushed, 1, top))
            return false;
    }
    catch (const std::exception& e)
    {
        lua_settop(L, top);
        lua.ReportError("%s", e.what());
        return false;
    }
    if (lua_isnil(L, -1))
    {
        lua_settop(L, top);
        return false;
    }
    bool ok = false;
    const bool answer = qvbind::i::ResultToBool(L, ok);
    if (!ok)
    {
        qvbind::i::ReportResultNotConvertible(&lua, top);
        return false;
    }
    lua_settop(L, top);
    return answer;
}

} // namespace gui
} // namespace qv
