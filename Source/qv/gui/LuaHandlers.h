#pragma once
// The Lua handler table of scripted windows and Lua widgets: a Lua state, an
// overload table name, and one cache byte per handler. An event is offered to
// the function "<table>.<handler>" ("%s.%s", any length); whether that function
// exists is looked up once per handler and remembered (0 not looked up yet,
// 1 present, 255 absent) until the cache is cleared, so an absent handler costs
// a byte test.
#include <cstdint>
#include <string>

namespace qv {
namespace lua {
class CLua;
}
namespace gui {

class CLuaHandlers
{
public:
    /// The handlers in cache order.
    enum Handler
    {
        HandlerOnChar = 0,
        HandlerOnKeyDown,
        HandlerOnKeyUp,
        HandlerOnMouseMove,
        HandlerOnMouseDown,
        HandlerOnMouseUp,
        HandlerOnDoubleClick,
        HandlerOnMouseWheel,
        HandlerOnChildAction,
        HandlerDoDraw,
        HandlerDoUpdate,
        HandlerCount
    };
    /// Values of a handler's cache byte.
    enum CacheState : uint8_t
    {
        HandlerNotLookedUp = 0,
        HandlerPresent = 1,
        HandlerAbsent = 255
    };

    CLuaHandlers() { ClearCache(); }

    /// The state the functions are looked up and called in (not owned). The
    /// cache is left as it is: callers clear it where a new state means new lookups.
    void SetLua(qv::lua::CLua* lua) { m_Lua = lua; }
    qv::lua::CLua* GetLua() const { return m_Lua; }
    /// Makes `lua` the state, forgetting the cached lookups when it is another
    /// one (a state looked up by name can be gone or made anew); returns it.
    qv::lua::CLua* Follow(qv::lua::CLua* lua)
    {
        if (lua != m_Lua)
        {
            m_Lua = lua;
            ClearCache();
        }
        return lua;
    }
    /// Stores the table name and clears the cache.
    void SetTable(const std::string& table);
    const std::string& GetTable() const { return m_Table; }

    void ClearCache();
    /// The cache byte of a handler (CacheState); 0 for an index out of range.
    uint8_t GetCacheState(int handler) const;
    /// True when a state and a table are set and "<table>.<handler>" is a
    /// defined function (looked up at the first call after a clear; a look-up
    /// the state had no memory for answers false and is made again next time).
    bool IsDefined(Handler handler);
    /// "<table>.<handler name>" of this table.
    std::string GetPath(Handler handler) const { return ComposeFunctionName(m_Table, GetHandlerName(handler)); }

    /// "<table>.<function>" built for any table length.
    static std::string ComposeFunctionName(const std::string& table, const char* function);
    /// The Lua name of a handler ("OnChar" ... "DoUpdate"), or "" out of range.
    static const char* GetHandlerName(int handler);

private:
    qv::lua::CLua* m_Lua = nullptr;
    std::string m_Table;
    uint8_t m_Cache[HandlerCount];
};

} // namespace gui
} // namespace qv
