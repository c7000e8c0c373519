#pragma once
// The one gate between Lua and C++: every lua_CFunction of the engine runs its
// C++ body through CallFromLua. Lua 5.1 is a C library: a C++ exception must
// never unwind through its frames, and lua_error (a longjmp) must never skip
// C++ destructors. So the body runs inside try; an exception's text is copied
// into a plain buffer; only after the try block (and every C++ local of the
// body) is gone does the gate push the text and raise the Lua error.
#include <lua.hpp>

#include <cstdio>
#include <exception>

namespace qv {
namespace lua {

/// Length of the error text the gate keeps (longer texts are cut).
constexpr size_t GateMessageSize = 1024;

/// Runs body() (returning the number of Lua results) for a call from Lua.
/// A thrown std::exception becomes a Lua error with its what() text, any
/// other exception a Lua error "unknown C++ exception".
template <typename Body>
int CallFromLua(lua_State* L, Body&& body)
{
    char message[GateMessageSize]; // trivially destructible: safe under longjmp
    message[0] = 0;
    bool failed = false;
    try
    {
        return body();
    }
    catch (const std::exception& e)
    {
        std::snprintf(message, sizeof message, "%s", e.what());
        failed = true;
    }
    catch (...)
    {
        std::snprintf(message, sizeof message, "%s", "unknown C++ exception");
        failed = true;
    }
    // Only plain data is alive here.
    if (failed)
    {
        lua_pushstring(L, message);
        return lua_error(L);
    }
    return 0;
}

} // namespace lua
} // namespace qv
