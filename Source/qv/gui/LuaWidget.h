#pragma once
// A widget whose behaviour is written in Lua. It names a Lua state and an
// overload table; each input handler, the child-action handler, the drawing and
// the per-frame update first offer the event to the function "<table>.<handler>"
// and fall back to the ordinary widget behaviour when that function is absent,
// fails or answers false. Factory type name "lua_widget".
//
// Handler lookups are cached per handler (CLuaHandlers) until SetLua,
// SetOverloadTable or Load clears the cache. Handler functions answer a
// boolean or a number (a number counts as true when its integer part is not 0);
// no answer counts as false, anything else is reported and counts as false.
//
// The Lua state is remembered by its id and looked up again at every use, so
// a widget that outlives its state (a level's state at the level's end) falls
// back to the ordinary behaviour instead of calling into a freed state; a new
// state under that id is taken up with a fresh lookup cache.
//
// Element keys: "lua" (id of a Lua state), "lua_overload_table" (dotted table name).
#include <cstdint>
#include <string>

#include "qv/gui/LuaHandlers.h"
#include "qv/gui/Widget.h"

namespace qv {
namespace gui {

class CLuaWidget : public CWidget
{
public:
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
    /// "<name>.__CreateInstance"() when the table defines it and takes a
    /// non-empty answer as the table name (a table without it is used as named).
    void SetOverloadTable(const std::string& name);
    const char* GetOverloadTable() const { return m_Handlers.GetTable().c_str(); }
    /// The live state of the widget's state id, or null.
    qv::lua::CLua* GetLua() const;

    /// The default drawing (debug outline and children), for scripts. Const,
    /// because DoDraw hands the script a read-only widget.
    void BaseDoDraw(qv::graphics::CRenderer* renderer) const;
    /// The default update (nothing), for scripts.
    void BaseDoUpdate();

    /// The cache byte of a handler (CLuaHandlers::CacheState); 0 for an index out of range.
    uint8_t GetHandlerCacheState(int handler) const { return m_Handlers.GetCacheState(handler); }

private:
    /// Calls the handler with `args` when it is defined and answers its
    /// boolean result (false when absent or on any failure).
    template <class... A>
    bool Offer(CLuaHandlers::Handler handler, const A&... args);
    /// The state of the id, looked up now; a different state than last time
    /// (or none) replaces the handlers' state and clears their cache.
    qv::lua::CLua* CurrentLua();
    /// Takes the state of that id and clears the cache.
    void UseLua(const std::string& id);

    std::string m_LuaId;
    CLuaHandlers m_Handlers;
};

} // namespace gui
} // namespace qv
