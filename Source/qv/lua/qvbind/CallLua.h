#pragma once
// qvbind::CallLuaFunction: bound code calls a Lua function by its dotted name
// (a.b.c from the globals table) with typed arguments and one typed result.
//
// Every failure goes through the host's ReportError and the caller receives
// the result type's default (false, the empty text, nothing):
//   "CallLuaFunction: error - can't find function %s." when the name names nothing;
//   the error's text when the function raised an error (any error value, not
//   only text: a failed call is never read as a result);
//   "CallLuaFunction: return value can't be converted to desired type." when
//   the result is of the wrong kind.
// The Lua stack is the same after the call as before it, on every path.
#include "qv/lua/qvbind/Values.h"

#include <string>
#include <type_traits>

namespace qvbind {

/// An argument place a call does not use; never pushed.
struct NoArgument
{
};

namespace i {

/// Pushes the value named by the dotted path (every part but the last a table or
/// a full userdata, the last not nil). @return false, with nothing pushed, when there is none.
bool PushGlobalByPath(lua_State* L, const char* path);
/// Runs the function below `nargs` arguments protected, with the host as the
/// current host. On failure reports the error, restores the stack to `top` and returns false.
bool ProtectedCall(CHost* host, int nargs, int nresults, int top);
/// Restores the stack to `top` and reports the conversion failure.
void ReportResultNotConvertible(CHost* host, int top);
/// The value at the top as a bool (a boolean, or a number not 0); false in `ok` otherwise.
bool ResultToBool(lua_State* L, bool& ok);
/// The value at the top as a narrow text: a Lua string, nil (the empty text) or a
/// std.string object; false in `ok` otherwise.
std::string ResultToString(lua_State* L, bool& ok);

template <class A>
int PushCallArgument(CHost* host, lua_State* L, const A& value)
{
    typedef std::decay_t<A> U;
    if constexpr (std::is_same<U, NoArgument>::value)
        return 0;
    else if constexpr (std::is_same<U, std::string>::value)
        lua_pushlstring(L, value.data(), value.size());
    else if constexpr (std::is_same<U, std::wstring>::value)
        Result<const wchar_t*>::Push(host, L, value.c_str());
    else if constexpr (std::is_array<A>::value)
        Result<const std::remove_extent_t<A>*>::Push(host, L, value);
    else
        Result<U>::Push(host, L, value);
    return 1;
}

/// Pushes the function named `name` and the first `count` arguments.
/// @return the number of arguments pushed; -1, reported and with the stack back
/// at `top`, when the name names nothing.
template <class... A>
int PushCall(CHost* host, lua_State* L, int top, const char* name, int count, const A&... args)
{
    if (!name || !PushGlobalByPath(L, name))
    {
        lua_settop(L, top);
        host->ReportError("CallLuaFunction: error - can't find function %s.", name ? name : "");
        return -1;
    }
    int pushed = 0;
    int place = 0;
    (void)std::initializer_list<int>{(place++ < count ? (pushed += PushCallArgument(host, L, args)) : 0)...};
    (void)place;
    return pushed;
}

template <class R>
R DefaultCallResult()
{
    if constexpr (!std::is_void<R>::value)
        return R();
}

} // namespace i

/// Calls the Lua function named `name` with the first `count` (0..10) of the
/// arguments and converts its result to R (void, bool or std::string).
/// Arguments: pointers to bound objects (not owned by Lua, nil for null),
/// bound class values (an owned copy), texts, numbers and booleans.
template <class R = void, class... A>
R CallLuaFunction(CHost* host, const char* name, int count, const A&... args)
{
    static_assert(sizeof...(A) <= 10, "at most ten arguments");
    static_assert(std::is_void<R>::value || std::is_same<R, bool>::value || std::is_same<R, std::string>::value,
                  "the result is nothing, a bool or a std::string");
    HostUseScope use(host); // the function may have its host dropped: the host waits for the call
    lua_State* L = host->GetLuaState();
    int top = lua_gettop(L);
    const int pushed = i::PushCall(host, L, top, name, count, args...);
    if (pushed < 0 || !i::ProtectedCall(host, pushed, std::is_void<R>::value ? 0 : 1, top))
        return i::DefaultCallResult<R>();
    if constexpr (std::is_void<R>::value)
    {
        lua_settop(L, top);
    }
    else
    {
        bool ok = false;
        R result;
        if constexpr (std::is_same<R, bool>::value)
            result = i::ResultToBool(L, ok);
        else
            result = i::ResultToString(L, ok);
        if (!ok)
        {
            i::ReportResultNotConvertible(host, top);
            return R();
        }
        lua_settop(L, top);
        return result;
    }
}

/// CallLuaFunction<void> for callers that need to know whether the function
/// was found and ran without error (failures are reported the same way).
template <class... A>
bool CallLuaProcedure(CHost* host, const char* name, int count, const A&... args)
{
    HostUseScope use(host);
    lua_State* L = host->GetLuaState();
    int top = lua_gettop(L);
    const int pushed = i::PushCall(host, L, top, name, count, args...);
    if (pushed < 0 || !i::ProtectedCall(host, pushed, 0, top))
        return false;
    lua_settop(L, top);
    return true;
}

template <class R = void, class... A>
R CallLuaFunction(CHost* host, const std::string& name, int count, const A&... args)
{
    return CallLuaFunction<R>(host, name.c_str(), count, args...);
}

} // namespace qvbind
