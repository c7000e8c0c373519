/*
 * Lets functions of a Lua table take over a widget's events, drawing and updating, and add to its
 * loading. Each event override holds a reference to the widget, offers the event to the script and
 * runs the base class version unless the script answers that it took it. The Lua state is fetched
 * by its id for each offer, so cached look-ups are dropped once the id leads to another state. The
 * state has to be set before the overload table, because setting the table may already call into
 * Lua.
 */
#include "qv/gui/LuaWidget.h"

#include "qv/graphics/Renderer.h"
#include "qv/gui/LuaHandlerCall.h"
#include "qv/lua/Lua.h"

namespace qv {
namespace gui {

namespace {

/// Holds one reference while a script runs, so a script that drops the widget
/// from its parent cannot free it under the handler. A widget nobody holds yet
/// (count 0) is left alone: releasing that reference would delete it.
class CKeepAlive
{
public:
    explicit CKeepAlive(const CWidget* w) : m_Widget(w->GetRefCount() > 0 ? w : nullptr)
    {
        if (m_Widget)
            m_Widget->AddRef();
    }
    // Tests the pointer chosen at construction, not the present count, so the Release pairs with
    // the AddRef even if the script changed the count. If the script dropped the other references,
    // the widget is freed here, after the override has finished its base call.
    ~CKeepAlive()
    {
        if (m_Widget)
            m_Widget->Release();
    }
    CKeepAlive(const CKeepAlive&) = delete;
    CKeepAlive& operator=(const CKeepAlive&) = delete;

private:
    const CWidget* m_Widget;
};

} // namespace

CLuaWidget::CLuaWidget() : CLuaWidget(qv::StringA88(), 0, 0) {}

CLuaWidget::CLuaWidget(const qv::StringA88& id, uint32_t layer, int broadcastMask) : CWidget(id, layer, broadcastMask)
{
}

CLuaWidget::~CLuaWidget() = default;

// Clears the cache explicitly, since SetLua of the handlers leaves it alone. An empty id gives a
// null state, and with it no handler is offered anything.
void CLuaWidget::UseLua(const std::string& id)
{
    m_LuaId = id;
    m_Handlers.SetLua(GetLua());
    m_Handlers.ClearCache();
}

void CLuaWidget::SetLua(const std::string& id)
{
    UseLua(id);
}

qv::lua::CLua* CLuaWidget::GetLua() const
{
    return m_LuaId.empty() ? nullptr : qv::lua::CLua::GetLua(m_LuaId);
}

qv::lua::CLua* CLuaWidget::CurrentLua()
{
    return m_Handlers.Follow(GetLua());
}

void CLuaWidget::SetOverloadTable(const std::string& name)
{
    // Set before the hook is tried, so the plain name stays in force when there is no state, no
    // hook or no usable answer. For example, with "Menu" the hook is "Menu.__CreateInstance"; if
    // it returns "Menu_1", key presses then go to "Menu_1.OnKeyDown".
    m_Handlers.SetTable(name);
    qv::lua::CLua* lua = CurrentLua();
    if (!lua)
        return;
    // The hook is optional: a table without it serves every widget as it is.
    const std::string hook = CLuaHandlers::ComposeFunctionName(name, "__CreateInstance");
    if (!lua->IsGlobalDefined(hook))
        return;
    // A failed call yields an empty string, which keeps the table set above.
    const std::string instance = CallLuaHandler<std::string>(*lua, hook);
    if (!instance.empty())
        m_Handlers.SetTable(instance);
}

// Fetches the state before asking IsDefined, because a change of state clears the cache that
// IsDefined reads. False covers an absent handler, a failed call and a script that declined, so
// callers run the base version in all three cases.
template <class... A>
bool CLuaWidget::Offer(CLuaHandlers::Handler handler, const A&... args)
{
    qv::lua::CLua* lua = CurrentLua();
    if (!lua || !m_Handlers.IsDefined(handler))
        return false;
    return CallLuaHandlerAnswer(*lua, m_Handlers.GetPath(handler), args...);
}

// --- handlers ---

bool CLuaWidget::OnChar(int character, int keyboardState, int extra, bool broadcast)
{
    CKeepAlive keep(this);
    if (Offer(CLuaHandlers::HandlerOnChar, this, character, keyboardState, extra, broadcast))
        return true;
    return CBaseWidget::OnChar(character, keyboardState, extra, broadcast);
}

bool CLuaWidget::OnKeyDown(int keyCode, int keyboardState, int extra, bool broadcast)
{
    CKeepAlive keep(this);
    if (Offer(CLuaHandlers::HandlerOnKeyDown, this, keyCode, keyboardState, extra, broadcast))
        return true;
    return CBaseWidget::OnKeyDown(keyCode, keyboardState, extra, broadcast);
}

bool CLuaWidget::OnKeyUp(int keyCode, int keyboardState, int extra, bool broadcast)
{
    CKeepAlive keep(this);
    if (Offer(CLuaHandlers::HandlerOnKeyUp, this, keyCode, keyboardState, extra, broadcast))
        return true;
    return CBaseWidget::OnKeyUp(keyCode, keyboardState, extra, broadcast);
}

bool CLuaWidget::OnMouseMove(const qv::misc::Vector<int>& point, int keyboardState, bool broadcast)
{
    CKeepAlive keep(this);
    if (Offer(CLuaHandlers::HandlerOnMouseMove, this, point, keyboardState, broadcast))
        return true;
    return CWidget::OnMouseMove(point, keyboardState, broadcast);
}

bool CLuaWidget::OnMouseDown(const qv::misc::Vector<int>& point, MouseButtons button, int keyboardState,
                             bool broadcast)
{
    CKeepAlive keep(this);
    // The cast hands the script a plain number instead of the enum.
    if (Offer(CLuaHandlers::HandlerOnMouseDown, this, point, static_cast<unsigned>(button), keyboardState, broadcast))
        return true;
    return CWidget::OnMouseDown(point, button, keyboardState, broadcast);
}

bool CLuaWidget::OnMouseUp(const qv::misc::Vector<int>& point, MouseButtons button, int keyboardState, bool broadcast)
{
    CKeepAlive keep(this);
    if (Offer(CLuaHandlers::HandlerOnMouseUp, this, point, static_cast<unsigned>(button), keyboardState, broadcast))
        return true;
    return CWidget::OnMouseUp(point, button, keyboardState, broadcast);
}

bool CLuaWidget::OnDoubleClick(const qv::misc::Vector<int>& point, int keyboardState, bool broadcast)
{
    CKeepAlive keep(this);
    if (Offer(CLuaHandlers::HandlerOnDoubleClick, this, point, keyboardState, broadcast))
        return true;
    return CWidget::OnDoubleClick(point, keyboardState, broadcast);
}

bool CLuaWidget::OnMouseWheel(const qv::misc::Vector<int>& point, int delta, int keyboardState, bool broadcast)
{
    CKeepAlive keep(this);
    if (Offer(CLuaHandlers::HandlerOnMouseWheel, this, point, delta, keyboardState, broadcast))
        return true;
    return CWidget::OnMouseWheel(point, delta, keyboardState, broadcast);
}

void CLuaWidget::OnChildAction(const char* action, CWidget* sender)
{
    CKeepAlive keep(this);
    // The script gets an empty string in place of a null action, while the base version below
    // still gets the original pointer.
    if (Offer(CLuaHandlers::HandlerOnChildAction, this, action ? action : "", sender))
        return;
    CWidget::OnChildAction(action, sender);
}

void CLuaWidget::DoDraw(qv::graphics::CRenderer* renderer)
{
    CKeepAlive keep(this);
    // The script is given the widget as const here, unlike in the other handlers. Answering true
    // replaces the whole base draw.
    if (Offer(CLuaHandlers::HandlerDoDraw, static_cast<const CLuaWidget*>(this), renderer))
        return;
    CWidget::DoDraw(renderer);
}

void CLuaWidget::DoUpdate()
{
    CKeepAlive keep(this);
    if (Offer(CLuaHandlers::HandlerDoUpdate, this))
        return;
    CWidget::DoUpdate();
}

// Names CWidget explicitly, so the call does not go through the virtual DoDraw. That would offer
// the draw to the script again, and a DoDraw handler calling this would recurse.
void CLuaWidget::BaseDoDraw(qv::graphics::CRenderer* renderer) const
{
    // Drawing changes nothing the script could observe; the base draw is not const only by its signature.
    const_cast<CLuaWidget*>(this)->CWidget::DoDraw(renderer);
}

void CLuaWidget::BaseDoUpdate() { CWidget::DoUpdate(); }

// --- loading ---

void CLuaWidget::Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates)
{
    // Covers both scripts that can run below, the instance hook and the table's own Load.
    CKeepAlive keep(this);
    CWidget::Load(element, templates);
    UseLua(element.GetValue("lua"));
    SetOverloadTable(element.GetValue("lua_overload_table"));
    qv::lua::CLua* lua = CurrentLua();
    if (!lua || m_Handlers.GetTable().empty())
        return;
    // Reads the table name back from the handlers, since the hook may have replaced the one in the
    // element. Load has no cache byte and is looked up directly.
    const std::string name = CLuaHandlers::ComposeFunctionName(m_Handlers.GetTable(), "Load");
    if (!lua->IsGlobalDefined(name))
        return;
    // Runs after the base loading, so the script sees a widget whose base part is already loaded.
    // It adds to that loading and cannot replace it.
    CallLuaHandler<void>(*lua, name, this, &element, &templates);
}

} // namespace gui
} // namespace qv
