// The Lua side of CWindow: its input handlers, drawing and updating hooks and
// its children's actions handed to functions of the window's overload table
// (or, for actions, to its action script), looked up once per handler.
#include <cmath>
#include <string>

#include "qv/graphics/Renderer.h"
#include "qv/gui/Window.h"
#include "qv/lua/Lua.h"
#include "qv/lua/qvbind/Bind.h"
#include "qv/lua/qvbind/CallLua.h"

namespace qv {
namespace gui {

typedef qv::misc::Vector<int> IntPoint;

namespace {

const char* const HandlerNames[CWindow::HandlerCount] = {"OnChar",        "OnKeyDown",    "OnKeyUp",
                                                         "OnMouseMove",   "OnMouseDown",  "OnMouseUp",
                                                         "OnDoubleClick", "OnMouseWheel", "OnChildAction",
                                                         "DoDraw",        "DoUpdate"};

/// The object itself while its class is bound in this state, else null (the
/// handler then receives nil instead of the call failing).
template <class T>
T* Bound(qv::lua::CLua& lua, T* object)
{
    return object && lua.FindGenericClass(qvbind::i::ClassIdentity<T>()) ? object : nullptr;
}

/// qvbind::CallLuaFunction with every argument; a value that cannot be pushed
/// (its class is not bound) is reported like any other failed call, with the
/// stack restored, and the answer is the default.
template <class R, class... A>
R CallHandler(qv::lua::CLua& lua, const std::string& name, const A&... args)
{
    lua_State* L = lua.GetLuaState();
    const int top = lua_gettop(L);
    try
    {
        return qvbind::CallLuaFunction<R>(&lua, name, static_cast<int>(sizeof...(A)), args...);
    }
    catch (const std::exception& e)
    {
        lua_settop(L, top);
        lua.ReportError("%s", e.what());
    }
    return R();
}

} // namespace

const char* CWindow::GetHandlerName(LuaHandler h)
{
    return h >= 0 && h < HandlerCount ? HandlerNames[h] : "";
}

std::string CWindow::GetHandlerPath(LuaHandler h) const
{
    // Any length: the name is built in a growing string.
    return m_OverloadTable + "." + GetHandlerName(h);
}

void CWindow::ClearHandlerCache()
{
    for (uint8_t& b : m_HandlerCache)
        b = HandlerUnknown;
}

void CWindow::SetLuaOverloadTable(const std::string& table)
{
    m_OverloadTable = table;
    ClearHandlerCache();
}

bool CWindow::HasLuaHandler(LuaHandler h)
{
    if (!m_Lua || m_OverloadTable.empty() || m_HandlerCache[h] == HandlerAbsent)
        return false;
    if (m_HandlerCache[h] == HandlerUnknown)
        m_HandlerCache[h] = m_Lua->IsGlobalDefined(GetHandlerPath(h)) ? HandlerPresent : HandlerAbsent;
    return m_HandlerCache[h] == HandlerPresent;
}

// --- input handlers ---

bool CWindow::OnChar(int character, int keyboardState, int extra, bool broadcast)
{
    if (!HasLuaHandler(HandlerOnChar))
        return CBaseWindow::OnChar(character, keyboardState, extra, broadcast);
    WindowPtr self(GetRefCount() > 0 ? this : nullptr);
    return CallHandler<bool>(*m_Lua, GetHandlerPath(HandlerOnChar), Bound<CWindow>(*m_Lua, this), character,
                             keyboardState, extra, broadcast);
}

bool CWindow::OnKeyDown(int keyCode, int keyboardState, int extra, bool broadcast)
{
    if (!HasLuaHandler(HandlerOnKeyDown))
        return CBaseWindow::OnKeyDown(keyCode, keyboardState, extra, broadcast);
    WindowPtr self(GetRefCount() > 0 ? this : nullptr);
    return CallHandler<bool>(*m_Lua, GetHandlerPath(HandlerOnKeyDown), Bound<CWindow>(*m_Lua, this), keyCode,
                             keyboardState, extra, broadcast);
}

bool CWindow::OnKeyUp(int keyCode, int keyboardState, int extra, bool broadcast)
{
    if (!HasLuaHandler(HandlerOnKeyUp))
        return CBaseWindow::OnKeyUp(keyCode, keyboardState, extra, broadcast);
    WindowPtr self(GetRefCount() > 0 ? this : nullptr);
    return CallHandler<bool>(*m_Lua, GetHandlerPath(HandlerOnKeyUp), Bound<CWindow>(*m_Lua, this), keyCode,
                             keyboardState, extra, broadcast);
}

bool CWindow::HandleMouseMove(const IntPoint& point, int keyboardState, bool broadcast)
{
    if (!HasLuaHandler(HandlerOnMouseMove))
        return CBaseWindow::OnMouseMove(point, keyboardState, broadcast);
    WindowPtr self(GetRefCount() > 0 ? this : nullptr);
    return CallHandler<bool>(*m_Lua, GetHandlerPath(HandlerOnMouseMove), Bound<CWindow>(*m_Lua, this), point,
                             keyboardState, broadcast);
}

bool CWindow::HandleMouseDown(const IntPoint& point, MouseButtons button, int keyboardState, bool broadcast)
{
    if (!HasLuaHandler(HandlerOnMouseDown))
        return CBaseWindow::OnMouseDown(point, button, keyboardState, broadcast);
    WindowPtr self(GetRefCount() > 0 ? this : nullptr);
    return CallHandler<bool>(*m_Lua, GetHandlerPath(HandlerOnMouseDown), Bound<CWindow>(*m_Lua, this), point,
                             static_cast<unsigned>(button), keyboardState, broadcast);
}

bool CWindow::HandleMouseUp(const IntPoint& point, MouseButtons button, int keyboardState, bool broadcast)
{
    if (!HasLuaHandler(HandlerOnMouseUp))
        return CBaseWindow::OnMouseUp(point, button, keyboardState, broadcast);
    WindowPtr self(GetRefCount() > 0 ? this : nullptr);
    return CallHandler<bool>(*m_Lua, GetHandlerPath(HandlerOnMouseUp), Bound<CWindow>(*m_Lua, this), point,
                             static_cast<unsigned>(button), keyboardState, broadcast);
}

bool CWindow::OnDoubleClick(const IntPoint& point, int keyboardState, bool broadcast)
{
    if (!HasLuaHandler(HandlerOnDoubleClick))
        return CBaseWindow::OnDoubleClick(point, keyboardState, broadcast);
    WindowPtr self(GetRefCount() > 0 ? this : nullptr);
    return CallHandler<bool>(*m_Lua, GetHandlerPath(HandlerOnDoubleClick), Bound<CWindow>(*m_Lua, this), point,
                             keyboardState, broadcast);
}

bool CWindow::OnMouseWheel(const IntPoint& point, int delta, int keyboardState, bool broadcast)
{
    if (!HasLuaHandler(HandlerOnMouseWheel))
        return CBaseWindow::OnMouseWheel(point, delta, keyboardState, broadcast);
    WindowPtr self(GetRefCount() > 0 ? this : nullptr);
    return CallHandler<bool>(*m_Lua, GetHandlerPath(HandlerOnMouseWheel), Bound<CWindow>(*m_Lua, this), point, delta,
                             keyboardState, broadcast);
}

// --- actions and hooks ---

void CWindow::OnChildAction(const char* action, CWidget* sender)
{
    if (!m_Lua)
        return;
    std::string name;
    if (!m_OverloadTable.empty())
    {
        if (!HasLuaHandler(HandlerOnChildAction))
            return;
        name = GetHandlerPath(HandlerOnChildAction);
    }
    else if (!m_ActionScript.empty())
        name = m_ActionScript;
    else
        return;
    WindowPtr self(GetRefCount() > 0 ? this : nullptr);
    WidgetPtr keepSender(sender && sender->GetRefCount() > 0 ? sender : nullptr);
    const std::string text = action ? action : "";
    CallHandler<void>(*m_Lua, name, Bound<CWindow>(*m_Lua, this), text, Bound<CWidget>(*m_Lua, sender));
}

void CWindow::DoDraw(qv::graphics::CRenderer* renderer)
{
    if (HasLuaHandler(HandlerDoDraw))
    {
        WindowPtr self(GetRefCount() > 0 ? this : nullptr);
        CallHandler<void>(*m_Lua, GetHandlerPath(HandlerDoDraw), Bound<CWindow>(*m_Lua, this),
                          Bound<qv::graphics::CRenderer>(*m_Lua, renderer));
    }
    CBaseWindow::DoDraw(renderer);
    if (m_ToolTipLabel && !(m_ToolTipLabel->GetFlags() & FlagHidden))
    {
        if (m_ToolTipBackground)
            m_ToolTipBackground->Draw(renderer);
        m_ToolTipLabel->Draw(renderer);
    }
}

void CWindow::DoUpdate()
{
    if (HasLuaHandler(HandlerDoUpdate))
    {
        WindowPtr self(GetRefCount() > 0 ? this : nullptr);
        CallHandler<void>(*m_Lua, GetHandlerPath(HandlerDoUpdate), Bound<CWindow>(*m_Lua, this));
    }
    if (m_ToolTipBackground && m_ToolTipLabel)
    {
        const qv::misc::Rect<float> r = m_ToolTipLabel->GetPoly().GetBoundingRect();
        const IntInsets& in = m_ToolTipInsets;
        m_ToolTipBackground->SetOffset(std::trunc(static_cast<float>(in.Left) + r.X),
                                       std::trunc(static_cast<float>(in.Top) + r.Y));
        m_ToolTipBackground->SetSize(std::trunc(r.Width - static_cast<float>(in.Left + in.Right)),
                                     std::trunc(r.Height - static_cast<float>(in.Top + in.Bottom)));
    }
    CBaseWindow::DoUpdate();
}

// --- defaults for scripts ---

bool CWindow::SuperOnChar(int character, int keyboardState, int extra, bool broadcast)
{
    return CBaseWindow::OnChar(character, keyboardState, extra, broadcast);
}

bool CWindow::SuperOnKeyDown(int keyCode, int keyboardState, int extra, bool broadcast)
{
    return CBaseWindow::OnKeyDown(keyCode, keyboardState, extra, broadcast);
}

bool CWindow::SuperOnKeyUp(int keyCode, int keyboardState, int extra, bool broadcast)
{
    return CBaseWindow::OnKeyUp(keyCode, keyboardState, extra, broadcast);
}

bool CWindow::SuperOnMouseMove(const IntPoint& point, int keyboardState, bool broadcast)
{
    return CBaseWindow::OnMouseMove(point, keyboardState, broadcast);
}

bool CWindow::SuperOnMouseDown(const IntPoint& point, int button, int keyboardState, bool broadcast)
{
    return CBaseWindow::OnMouseDown(point, static_cast<MouseButtons>(button), keyboardState, broadcast);
}

bool CWindow::SuperOnMouseUp(const IntPoint& point, int button, int keyboardState, bool broadcast)
{
    return CBaseWindow::OnMouseUp(point, static_cast<MouseButtons>(button), keyboardState, broadcast);
}

bool CWindow::SuperOnDoubleClick(const IntPoint& point, int keyboardState, bool broadcast)
{
    return CBaseWindow::OnDoubleClick(point, keyboardState, broadcast);
}

bool CWindow::SuperOnMouseWheel(const IntPoint& point, int delta, int keyboardState, bool broadcast)
{
    return CBaseWindow::OnMouseWheel(point, delta, keyboardState, broadcast);
}

void CWindow::SuperOnChildAction(const char*, CWidget*) {}

} // namespace gui
} // namespace qv
