#pragma once
// qvbind::RunProtected: the one way C++ code of the engine works on a Lua
// state from its own frames (a window's update calling its handler, a hook's
// arguments, a registration pass, a collection step, a look-up).
//
// Outside a call from Lua, a Lua error has nowhere to go but the panic
// function, which ends the process; and in Lua 5.1 nearly every API call can
// raise one: whatever allocates (a pushed string or C function, a new table,
// a field read or written by name, a record pushed) raises "not enough memory"
// when its block is refused, a read or write may run a metamethod, and any
// allocation may run the collector's finalizers. So every such piece of work,
// from its first push to its last pop, runs as one protected call.
#include "qv/lua/qvbind/Host.h"

#include <string>
#include <type_traits>

namespace qvbind {

namespace i {
/// Runs run(work) under lua_cpcall as the body of a bound call (LuaGate.h).
/// @return 0, or Lua's error status with the error's text in `error`.
int RunEngineWork(lua_State* L, void (*run)(void*), void* work, std::string& error);
} // namespace i

/// Runs `work()`, C++ code that pushes values onto the host's state, reads or
/// sets fields in it, walks its tables or calls into it, as one protected call
/// on the state, with `host` the current host.
///
/// The work runs as a bound call's body does: what the state asks for and the
/// pool or the scripts' share refuses is lent by the system heap within its
/// bounds (Host.cpp), so that no error is raised over the work's C++ objects;
/// an exception it throws ends it and becomes its error. A Lua error raised in
/// it all the same (a metamethod that raises, memory past what the heap lends
/// a state, lua_error) ends the work there and unwinds to the protected call:
/// @warning the work must hold no C++ object that needs destroying across a
/// Lua API call that can raise (keep such objects in the caller's frame, as
/// the work's captures).
///
/// The work sees a stack of its own (what was pushed before is not reachable
/// by index), which is emptied after; the caller's stack is left as it was.
/// Runs nest, also inside calls from Lua.
/// @return true when the work ran through; false, with the error's text in
/// `error`, when it failed (nothing is reported: that is the caller's).
template <class Work>
bool RunProtected(CHost& host, Work&& work, std::string& error)
{
    typedef std::remove_reference_t<Work> W;
    CurrentHostScope scope(&host);
    if (!scope.Pushed())
    {
        error = "host stack overflow";
        return false;
    }
    return i::RunEngineWork(
               host.GetLuaState(), [](void* w) { (*static_cast<W*>(w))(); },
               const_cast<void*>(static_cast<const void*>(&work)), error) == 0;
}

/// The text of the error value at `index` as reports show it, read without
/// allocating in the state (which may have no memory left): a string up to
/// its first NUL, a number as Lua writes it, anything else
/// "(error object is not a string)".
std::string ErrorText(lua_State* L, int index);

} // namespace qvbind
