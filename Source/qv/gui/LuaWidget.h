#pragma once
// A widget whose behaviour is written in Lua. It names a Lua state and an
// overload table; each input handler, the child-action handler, the drawing and
// the per-frame update first offer the event to the function "<table>.<handler>"
// and fall back to the ordinary widget behaviour when that function is absent,
// fails or answers false. Factory type name "lua_widget".
//
// Handler lookups are cached per handler (0 not looked up yet, 1 present, 255
// absent) until SetLua, SetOverloadTable or Load clears the cache, so an absent
// handler costs a byte test. Handler functions must answer a boolean or a
// number (a number counts as true when its integer part is not 0); anything
// else is reported by the call step and counts as false.
//
// Element keys: "lua" (id of a Lua state), "lua_overload_table" (dotted table name).
#include <cstdint>
#include <string>

#include "qv/gui/Widget.h"

namespace qv {
namespace lua {
class CLua;
}
namespace gui {

class CLuaWidget : public CWidget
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
    enum HandlerCacheState : uint8_t
    {
        HandlerNotLookedUp = 0,
        HandlerPresent = 1,
        HandlerAbsent = 255
    };

    /// Empty id, layer 0, mask 0 (the factory's widget).
    CLuaWidget();
    /// No Lua state, no table. The mask is used unchanged: the widget hears keys
    /// and broadcast mouse events only when its creator asks for them.
    CLuaWidget(const qv::StringA88& id, uint32_t layer, int broadcastMask);
    ~CLuaWidget() override;

    void OnChildAction(const char* action, CWidget* sender) override;
    bool OnChar(int character, int keyboardState, int extra, bool broadcast) override;
    bool OnKeyDown(int keyCode, int keyboardState, int extra, bool broadcast) override;
    bool OnKeyUp(int keyCode, int keyboardState, int extra, bool broadcast) override;
    bool OnMouseMove(const qv::misc::Vector<int>& point, int keyboardState, bool broadcast) override;
    bool OnMouseDown(const qv::misc::Vector<int>& point, MouseButtons button, int keyboardState,
                     bool broadcast) override;
    bool OnMouseUp(const qv::misc::Vector<int>& point, MouseButtons button, int keyboardState, bool broadcast) override;
    bool OnDoubleClick(const qv::misc::Vector<int>& point, int keyboardState, bool broadcast) override;
    bool OnMouseWheel(const qv::misc::Vector<int>& point, int delta, int keyboardState, bool broadcast) override;
    /// The widget keys and children first (so they exist before any script
    /// runs), then "lua" and "lua_overload_table", then "<table>.Load"(widget,
    /// element, templates) when the table defines it.
    void Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates) override;
    /// "<table>.DoDraw"(widget, renderer) answering true draws instead of the
    /// default, so the children show only if the script calls BaseDoDraw.
    void DoDraw(qv::graphics::CRenderer* renderer) override;
    void DoUpdate() override;

    /// The registered Lua state of that id (null when none); clears the cache.
    void SetLua(const std::string& id);
    /// Stores the table name and clears the cache; with a Lua state, then calls
    /// "<name>.__CreateInstance"() and takes a non-empty answer as the table name.
    void SetOverloadTable(const std::string& name);
    const char* GetOverloadTable() const { return m_OverloadTable.c_str(); }
    qv::lua::CLua* GetLua() const { return m_Lua; }

    /// The default drawing (debug outline and children), for scripts. Const,
    /// because DoDraw hands the script a read-only widget.
    void BaseDoDraw(qv::graphics::CRenderer* renderer) const;
    /// The default update (nothing), for scripts.
    void BaseDoUpdate();

    /// The cache byte of a handler (HandlerCacheState); 0 for an index out of range.
    uint8_t GetHandlerCacheState(int handler) const;
    /// "<table>.<handler name>" built for any table length.
    static std::string ComposeFunctionName(const std::string& table, const char* handler);
    /// The Lua name of a handler ("OnChar" ... "DoUpdate"), or "" out of range.
    static const char* GetHandlerName(int handler);

private:
    void ClearHandlerCache();
    /// Steps 1-3 of offering an event: true with the function name in `name`
    /// when the route is open and the function is present.
    bool OpenRoute(Handler handler, std::string& name);
    /// Calls the handler with `args` and answers its boolean result (false on any failure).
    template <class... A>
    bool Offer(Handler handler, const A&... args);

    qv::lua::CLua* m_Lua = nullptr; // not owned
    std::string m_OverloadTable;
    uint8_t m_HandlerCache[HandlerCount];
};

} // namespace gui
} // namespace qv
