/*
 * Answers whether a table has a Lua function for a given event and builds that function's dotted
 * name. The answer is kept per handler, so repeated events do not repeat the global look-up.
 * Setting a table resets those answers, and IsDefined fills them in again one at a time, as
 * handlers are asked for.
 */
#include "qv/gui/LuaHandlers.h"

#include <cstring>

#include "qv/lua/Lua.h"

namespace qv {
namespace gui {

namespace {

// The order must match the Handler enum, because the same index picks the name here and the byte
// in m_Cache.
const char* const HandlerNames[CLuaHandlers::HandlerCount] = {
    "OnChar",        "OnKeyDown",    "OnKeyUp",       "OnMouseMove", "OnMouseDown", "OnMouseUp",
    "OnDoubleClick", "OnMouseWheel", "OnChildAction", "DoDraw",      "DoUpdate"};

} // namespace

void CLuaHandlers::SetTable(const std::string& table)
{
    m_Table = table;
    ClearCache();
}

void CLuaHandlers::ClearCache() { std::memset(m_Cache, HandlerNotLookedUp, sizeof(m_Cache)); }

uint8_t CLuaHandlers::GetCacheState(int handler) const
{
    return handler >= 0 && handler < HandlerCount ? m_Cache[handler] : 0;
}

bool CLuaHandlers::IsDefined(Handler handler)
{
    // A reference, so the switch below writes its result into the cache. The index is used
    // unchecked and must be below HandlerCount.
    uint8_t& cache = m_Cache[handler];
    if (!m_Lua || m_Table.empty() || cache == HandlerAbsent)
        return false;
    if (cache != HandlerNotLookedUp)
        return cache == HandlerPresent;
    switch (m_Lua->FindGlobal(GetPath(handler).c_str()))
    {
    case qv::lua::CLua::Global::Defined: cache = HandlerPresent; return true;
    case qv::lua::CLua::Global::Undefined: cache = HandlerAbsent; return false;
    // Not known (reported): looked up again next time, once the state has memory.
    case qv::lua::CLua::Global::Unknown: return false;
    }
    return false;
}

std::string CLuaHandlers::ComposeFunctionName(const std::string& table, const char* function)
{
    // No fixed-size buffer: a table name of any length gives the whole name.
    std::string name;
    // The 1 is for the dot: "Menu" and "OnChar" reserve 4 + 1 + 6 = 11 characters.
    name.reserve(table.size() + 1 + std::strlen(function));
    name += table;
    name += '.';
    name += function;
    return name;
}

const char* CLuaHandlers::GetHandlerName(int handler)
{
    return handler >= 0 && handler < HandlerCount ? HandlerNames[handler] : "";
}

} // namespace gui
} // namespace qv
