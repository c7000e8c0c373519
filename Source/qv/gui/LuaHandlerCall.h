#pragma once
// One call from a scripted window or Lua widget into its Lua handler.
#include <string>

#include "qv/lua/Lua.h"
#include "qv/lua/qvbind/Bind.h"
#include "qv/lua/qvbind/CallLua.h"

namespace qv {
namespace gui {

/// qvbind::CallLuaFunction with every argument: the look-up, the arguments,
/// the call and its result are one protected run on the state. Its failures
/// (qvbind/CallLua.h: an error of the handler, a push that throws, a state
/// with no memory for the call) are reported once and answered with the
/// default R(); the Lua stack is as it was.
template <class R, class... A>
R CallLuaHandler(qv::lua::CLua& lua, const std::string& name, const A&... args)
{
    return qvbind::CallLuaFunction<R>(&lua, name, static_cast<int>(sizeof...(A)), args...);
}

/// Calls a handler that answers whether it took the event: a boolean, or a
/// number (taken when not 0). No answer at all (nil, or no value returned) is
/// the common Lua style for "not taken" and counts as false without a report;
/// any other answer is reported and counts as false, as does an error raised
/// by the handler, an argument the binding cannot push or a call the state
/// had no memory for.
template <class... A>
bool CallLuaHandlerAnswer(qv::lua::CLua& lua, const std::string& name, const A&... args)
{
    qvbind::CHost* host = &lua;
    const int count = static_cast<int>(sizeof...(A));
    bool answer = false;
    const bool called = qvbind::i::CallNamed(
        host, name.c_str(), 1,
        [host, count, &args...](lua_State* L) { return qvbind::i::PushCallArguments(host, L, count, args...); },
        [&answer](lua_State* L) {
            if (lua_isnil(L, -1))
                return true;
            bool ok = false;
            answer = qvbind::i::ResultToBool(L, ok);
            return ok;
        });
    return called && answer;
}

} // namespace gui
} // namespace qv
