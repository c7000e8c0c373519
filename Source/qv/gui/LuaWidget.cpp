#include "qv/gui/LuaWidget.h"

#include <cstring>
#include <exception>

#include "qv/graphics/Renderer.h"
#include "qv/lua/Lua.h"
#include "qv/lua/qvbind/Bind.h"

namespace qv {
namespace gui {

namespace {

const char* const HandlerNames[CLuaWidget::HandlerCount] = {
    "OnChar",    "OnKeyDown",     "OnKeyUp",      "OnMouseMove",   "OnMouseDown", "OnMouseUp",
    "OnDoubleClick", "OnMouseWheel", "OnChildAction", "DoDraw",        "DoUpdate"};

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

/// Runs one call into Lua. A value the binding cannot push (a class that was
/// never registered with the state) throws before the protected call; that is
/// reported like a script error, the Lua stack is put back and the default answered.
template <class R, class F>
R GuardedCall(qv::lua::CLua* lua, F&& call)
{
    lua_State* L = lua->GetLuaState();
    const int top = lua_gettop(L);
    try
    {
        return call();
    }
    catch (const std::exception& e)
    {
        lua_settop(L, top);
        lua->ReportError("%s", e.what());
    }
    if constexpr (!std::is_void<R>::value)
        return R();
}

} // namespace

CLuaWidget::CLuaWidget() : CLuaWidget(qv::StringA88(), 0, 0) {}

CLuaWidget::CLuaWidget(const qv::StringA88& id, uint32_t layer, int broadcastMask) : CWidget(id, layer, broadcastMask)
{
    ClearHandlerCache();
}

CLuaWidget::~CLuaWidget() = default;

void CLuaWidget::ClearHandlerCache() { std::memset(m_HandlerCache, HandlerNotLookedUp, sizeof(m_HandlerCache)); }

uint8_t CLuaWidget::GetHandlerCacheState(int handler) const
{
    return handler >= 0 && handler < HandlerCount ? m_HandlerCache[handler] : 0;
}

const char* CLuaWidget::GetHandlerName(int handler)
{
    return handler >= 0 && handler < HandlerCount ? HandlerNames[handler] : "";
}

std::string CLuaWidget::ComposeFunctionName(const std::string& table, const char* handler)
{
    // No fixed-size buffer: a table name of any length gives the whole name.
    std::string name;
    name.reserve(table.size() + 1 + std::strlen(handler));
    name += table;
    name += '.';
    name += handler;
    return name;
}

void CLuaWidget::SetLua(const std::string& id)
{
    m_Lua = qv::lua::CLua::GetLua(id);
    ClearHandlerCache();
}

void CLuaWidget::SetOverloadTable(const std::string& name)
{
    m_OverloadTable = name;
    ClearHandlerCache();
    if (!m_Lua)
        return;
    // Called without a lookup: a missing __CreateInstance is reported by the
    // call step and the name stays as given.
    qv::lua::CLua* lua = m_Lua;
    const std::string function = ComposeFunctionName(name, "__CreateInstance");
    std::string instance = GuardedCall<std::string>(
        lua, [&] { return qvbind::CallLuaFunction<std::string>(lua, function, 0); });
    if (!instance.empty())
        m_OverloadTable = instance;
}

bool CLuaWidget::OpenRoute(Handler handler, std::string& name)
{
    uint8_t& cache = m_HandlerCache[handler];
    if (!m_Lua || m_OverloadTable.empty() || (cache != HandlerNotLookedUp && cache != HandlerPresent))
        return false;
    name = ComposeFunctionName(m_OverloadTable, HandlerNames[handler]);
    if (cache == HandlerNotLookedUp)
        cache = m_Lua->IsGlobalDefined(name) ? HandlerPresent : HandlerAbsent;
    return cache == HandlerPresent;
}

template <class... A>
bool CLuaWidget::Offer(Handler handler, const A&... args)
{
    std::string name;
    if (!OpenRoute(handler, name))
        return false;
    qv::lua::CLua* lua = m_Lua;
    return GuardedCall<bool>(lua, [&] {
        return qvbind::CallLuaFunction<bool>(lua, name, static_cast<int>(sizeof...(A)), args...);
    });
}

// --- handlers ---

bool CLuaWidget::OnChar(int character, int keyboardState, int extra, bool broadcast)
{
    CKeepAlive keep(this);
    if (Offer(HandlerOnChar, this, character, keyboardState, extra, broadcast))
        return true;
    return CBaseWidget::OnChar(character, keyboardState, extra, broadcast);
}

bool CLuaWidget::OnKeyDown(int keyCode, int keyboardState, int extra, bool broadcast)
{
    CKeepAlive keep(this);
    if (Offer(HandlerOnKeyDown, this, keyCode, keyboardState, extra, broadcast))
        return true;
    return CBaseWidget::OnKeyDown(keyCode, keyboardState, extra, broadcast);
}

bool CLuaWidget::OnKeyUp(int keyCode, int keyboardState, int extra, bool broadcast)
{
    CKeepAlive keep(this);
    if (Offer(HandlerOnKeyUp, this, keyCode, keyboardState, extra, broadcast))
        return true;
    return CBaseWidget::OnKeyUp(keyCode, keyboardState, extra, broadcast);
}

bool CLuaWidget::OnMouseMove(const qv::misc::Vector<int>& point, int keyboardState, bool broadcast)
{
    CKeepAlive keep(this);
    if (Offer(HandlerOnMouseMove, this, point, keyboardState, broadcast))
        return true;
    return CWidget::OnMouseMove(point, keyboardState, broadcast);
}

bool CLuaWidget::OnMouseDown(const qv::misc::Vector<int>& point, MouseButtons button, int keyboardState,
                             bool broadcast)
{
    CKeepAlive keep(this);
    if (Offer(HandlerOnMouseDown, this, point, static_cast<unsigned>(button), keyboardState, broadcast))
        return true;
    return CWidget::OnMouseDown(point, button, keyboardState, broadcast);
}

bool CLuaWidget::OnMouseUp(const qv::misc::Vector<int>& point, MouseButtons button, int keyboardState, bool broadcast)
{
    CKeepAlive keep(this);
    if (Offer(HandlerOnMouseUp, this, point, static_cast<unsigned>(button), keyboardState, broadcast))
        return true;
    return CWidget::OnMouseUp(point, button, keyboardState, broadcast);
}

bool CLuaWidget::OnDoubleClick(const qv::misc::Vector<int>& point, int keyboardState, bool broadcast)
{
    CKeepAlive keep(this);
    if (Offer(HandlerOnDoubleClick, this, point, keyboardState, broadcast))
        return true;
    return CWidget::OnDoubleClick(point, keyboardState, broadcast);
}

bool CLuaWidget::OnMouseWheel(const qv::misc::Vector<int>& point, int delta, int keyboardState, bool broadcast)
{
    CKeepAlive keep(this);
    if (Offer(HandlerOnMouseWheel, this, point, delta, keyboardState, broadcast))
        return true;
    return CWidget::OnMouseWheel(point, delta, keyboardState, broadcast);
}

void CLuaWidget::OnChildAction(const char* action, CWidget* sender)
{
    CKeepAlive keep(this);
    if (Offer(HandlerOnChildAction, this, action ? action : "", sender))
        return;
    CWidget::OnChildAction(action, sender);
}

void CLuaWidget::DoDraw(qv::graphics::CRenderer* renderer)
{
    CKeepAlive keep(this);
    if (Offer(HandlerDoDraw, static_cast<const CLuaWidget*>(this), renderer))
        return;
    CWidget::DoDraw(renderer);
}

void CLuaWidget::DoUpdate()
{
    CKeepAlive keep(this);
    if (Offer(HandlerDoUpdate, this))
        return;
    CWidget::DoUpdate();
}

void CLuaWidget::BaseDoDraw(qv::graphics::CRenderer* renderer) const
{
    // Drawing changes nothing the script could observe; the base draw is not const only by its signature.
    const_cast<CLuaWidget*>(this)->CWidget::DoDraw(renderer);
}

void CLuaWidget::BaseDoUpdate() { CWidget::DoUpdate(); }

// --- loading ---

void CLuaWidget::Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates)
{
    CKeepAlive keep(this);
    CWidget::Load(element, templates);
    m_Lua = qv::lua::CLua::GetLua(element.GetValue("lua"));
    ClearHandlerCache();
    SetOverloadTable(element.GetValue("lua_overload_table"));
    if (!m_Lua || m_OverloadTable.empty())
        return;
    const std::string name = ComposeFunctionName(m_OverloadTable, "Load");
    if (!m_Lua->IsGlobalDefined(name))
        return;
    qv::lua::CLua* lua = m_Lua;
    GuardedCall<void>(lua, [&] {
        qvbind::CallLuaFunction(lua, name, 3, this, &element, &templates);
    });
}

} // namespace gui
} // namespace qv
