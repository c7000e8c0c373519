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

/// Gate bodies in progress. While above zero C++ locals are alive, so the
/// script allocator lends memory instead of refusing it (a refusal would raise
/// a Lua error over their destructors); the pool's limit holds again at the
/// next allocation made outside.
inline int g_GateDepth = 0;
/// Set by the script allocator when a gate body's allocations went past what
/// the heap lends scripts: the gate fails the call with Lua's out-of-memory
/// error once its body is done.
inline bool g_GateOutOfMemory = false;
/// Text of Lua's out-of-memory error.
constexpr const char* GateOutOfMemoryText = "not enough memory";
/// Set while a restricted body runs: charges each call from Lua into bound code
/// to its budget, and answers the text of the body's stop once the budget is spent.
inline const char* (*g_BoundCallMeter)() = nullptr;
/// The thread of the innermost gate body in progress (null outside any): where
/// bound code that must collect garbage runs the collector's finalizers.
inline lua_State* g_GateState = nullptr;

/// What the gate does with a call once the running restricted body has spent
/// its budget: a call the body makes is refused (raised as the body's stop); a
/// finalizer of the collector always runs, or its object would never go.
enum class WhenSpent
{
    Refuse,
    Run
};

/// Runs body() (returning the number of Lua results) for a call from Lua.
/// A thrown std::exception becomes a Lua error with its what() text, any
/// other exception a Lua error "unknown C++ exception".
template <typename Body>
int CallFromLua(lua_State* L, Body&& body, WhenSpent whenSpent = WhenSpent::Refuse)
{
    char message[GateMessageSize]; // trivially destructible: safe under longjmp
    message[0] = 0;
    bool failed = false;
    const char* stop = g_BoundCallMeter ? g_BoundCallMeter() : nullptr;
    if (stop && whenSpent == WhenSpent::Refuse)
    {
        std::snprintf(message, sizeof message, "%s", stop);
        failed = true;
    }
    int outerDepth = g_GateDepth;
    lua_State* outerState = g_GateState;
    if (!failed)
    {
        g_GateDepth = outerDepth + 1;
        g_GateState = L;
        try
        {
            int results = body();
            g_GateDepth = outerDepth;
            g_GateState = outerState;
            if (!g_GateOutOfMemory)
                return results;
            std::snprintf(message, sizeof message, "%s", GateOutOfMemoryText);
            failed = true;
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
    }
    g_GateDepth = outerDepth;
    g_GateState = outerState;
    g_GateOutOfMemory = false;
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
