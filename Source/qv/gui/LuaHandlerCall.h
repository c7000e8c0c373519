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

} // namespace gui
} // namespace qv
