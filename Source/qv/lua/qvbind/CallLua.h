#pragma once
// qvbind::CallLuaFunction: bound code calls a Lua function by its dotted name
// (a.b.c from the globals table) with typed arguments and one typed result.
//
// The whole call, from the look-up of the function to the reading of its
// result, is one protected run on the state (ProtectedRun.h): a block the
// state is refused on the way (a pushed argument, the look-up's own) is one
// report of a failed call, never Lua's panic, wherever the call is made from.
//
// Every failure goes through the host's ReportError, once the run is over,
// and the caller receives the result type's default (false, the empty text,
// nothing):
//   "CallLuaFunction: error - can't find function %s." when the name names nothing;
//   the error's text when the function raised an error (any error value, not
//   only text: a failed call is never read as a result), or when the call
//   could not be made (its run failed: out of memory, an argument that could
//   not be pushed);
//   "CallLuaFunction: return value can't be converted to desired type." when
//   the result is of the wrong kind.
// The Lua stack is the same after the call as before it, on every path.
#include "qv/lua/qvbind/ProtectedRun.h"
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
/// a full userdata, the last not nil). @return false, with nothing pushed, when
/// there is none, or when a read on the way raised an error (an "__index").
/// @warning inside a protected run or a call from Lua only: the walk allocates,
/// and a memory error on the way is raised on.
bool PushGlobalByPath(lua_State* L, const char* path);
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

/// Pushes the first `count` arguments. @return the number pushed.
template <class... A>
int PushCallArguments([[maybe_unused]] CHost* host, [[maybe_unused]] lua_State* L, [[maybe_unused]] int count,
                      const A&... args)
{
    int pushed = 0;
    int place = 0;
    (void)std::initializer_list<int>{(place++ < count ? (pushed += PushCallArgument(host, L, args)) : 0)...};
    return pushed;
}

/// How the work of a call by name went.
struct CallOutcome
{
    enum Kind
    {
        Done,
        NotFound,
        Failed,        ///< the function raised an error: `Text`
        NotConvertible ///< the reader refused the result
    };
    Kind What = Done;
    std::string Text;
};

/// Reports the call's failure, if any, once: what its work found first, else
/// the failure of its run (`ran` false, with `error`). @return true when the
/// call was made and its result taken.
bool FinishCall(CHost* host, const char* name, bool ran, const std::string& error, const CallOutcome& outcome);

/// Calls the Lua function named `name` with what `push(L)` pushes (it returns
/// their number), asking for `nresults` results, which `read(L)` takes from
/// the top (it returns false when they are of the wrong kind): all of it one
/// protected run on the host's state, with the host the current host.
/// Failures are reported (see the top of this file). @return true on success.
template <class Push, class Read>
bool CallNamed(CHost* host, const char* name, int nresults, Push&& push, Read&& read)
{
    HostUseScope use(host); // the function may have its host dropped: the host waits for the call
    CallOutcome outcome;
    std::string error;
    lua_State* L = host->GetLuaState();
    // Nothing in the work needs destroying: what it keeps lives out here.
    const bool ran = RunProtected(
        *host,
        [L, name, nresults, &push, &read, &outcome] {
            if (!name || !PushGlobalByPath(L, name))
            {
                outcome.What = CallOutcome::NotFound;
                return;
            }
            const int nargs = push(L);
            if (lua_pcall(L, nargs, nresults, 0) != 0)
            {
                // Whatever the error value is, the call failed: reported, never used as a result.
                outcome.What = CallOutcome::Failed;
                outcome.Text = ErrorText(L, -1);
                return;
            }
            if (!read(L))
                outcome.What = CallOutcome::NotConvertible;
        },
        error);
    return FinishCall(host, name, ran, error, outcome);
}

/// A reader of no results.
inline bool TakeNoResults(lua_State*) { return true; }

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
    auto push = [host, count, &args...](lua_State* L) { return i::PushCallArguments(host, L, count, args...); };
    if constexpr (std::is_void<R>::value)
        i::CallNamed(host, name, 0, push, &i::TakeNoResults);
    else
    {
        R result = R();
        const bool ok = i::CallNamed(host, name, 1, push, [&result](lua_State* L) {
            bool converted = false;
            if constexpr (std::is_same<R, bool>::value)
                result = i::ResultToBool(L, converted);
            else
                result = i::ResultToString(L, converted);
            return converted;
        });
        return ok ? result : R();
    }
}

/// CallLuaFunction<void> for callers that need to know whether the function
/// was found and ran without error (failures are reported the same way).
template <class... A>
bool CallLuaProcedure(CHost* host, const char* name, int count, const A&... args)
{
    auto push = [host, count, &args...](lua_State* L) { return i::PushCallArguments(host, L, count, args...); };
    return i::CallNamed(host, name, 0, push, &i::TakeNoResults);
}

template <class R = void, class... A>
R CallLuaFunction(CHost* host, const std::string& name, int count, const A&... args)
{
    return CallLuaFunction<R>(host, name.c_str(), count, args...);
}

} // namespace qvbind
