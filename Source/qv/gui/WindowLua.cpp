// The Lua side of CWindow: its input handlers, drawing and updating hooks and
// its children's actions handed to functions of the window's overload table
// (or, for actions, to its action script), looked up once per handler.
#include <cmath>
#include <string>

#include "qv/graphics/Renderer.h"
#include "qv/gui/LuaHandlerCall.h"
#include "qv/gui/Window.h"
#include "qv/lua/Lua.h"

namespace qv {
namespace gui {

typedef qv::misc::Vector<int> IntPoint;

namespace {

/// The object itself while its class is bound in this state, else null (the
/// handler then receives nil instead of the call failing).
template <class T>
T* Bound(qv::lua::CLua& lua, T* object)
{
    return object && lua.FindGenericClass(qvbind::i::ClassIdentity<T>()) ? object : nullptr;
}

} // namespace

// Callers check HasHandler first, because the state is dereferenced here without a test. The
// window is held only when something already owns it: with a count of 0, the temporary pointer
// would be the sole owner and would destroy the window on leaving. The Lua function gets the
// window as its first argument.
template <class R, class... A>
R CWindow::CallLua(CLuaHandlers::Handler handler, const A&... args)
{
    // The script may drop the window; it stays alive until the call is over.
    WindowPtr self(GetRefCount() > 0 ? this : nullptr);
    return CallLuaHandler<R>(*GetLua(), m_Handlers.GetPath(handler), Bound<CWindow>(*GetLua(), this), args...);
}

// --- input handlers ---

bool CWindow::OnChar(int character, int keyboardState, int extra, bool broadcast)
{
    // A defined Lua function replaces the base handler, which then runs only if the script calls
    // SuperOnChar. A failed call gives false, the same as not handling the input. The handlers
    // down to OnMouseWheel follow this pattern.
    if (!HasHandler(CLuaHandlers::HandlerOnChar))
        return CBaseWindow::OnChar(character, keyboardState, extra, broadcast);
    return CallLua<bool>(CLuaHandlers::HandlerOnChar, character, keyboardState, extra, broadcast);
}

bool CWindow::OnKeyDown(int keyCode, int keyboardState, int extra, bool broadcast)
{
    if (!HasHandler(CLuaHandlers::HandlerOnKeyDown))
        return CBaseWindow::OnKeyDown(keyCode, keyboardState, extra, broadcast);
    return CallLua<bool>(CLuaHandlers::HandlerOnKeyDown, keyCode, keyboardState, extra, broadcast);
}

bool CWindow::OnKeyUp(int keyCode, int keyboardState, int extra, bool broadcast)
{
    if (!HasHandler(CLuaHandlers::HandlerOnKeyUp))
        return CBaseWindow::OnKeyUp(keyCode, keyboardState, extra, broadcast);
    return CallLua<bool>(CLuaHandlers::HandlerOnKeyUp, keyCode, keyboardState, extra, broadcast);
}

// Reached through OnMouseMove only while no drag is going on, so a script gets no moves of the
// window being dragged.
bool CWindow::HandleMouseMove(const IntPoint& point, int keyboardState, bool broadcast)
{
    if (!HasHandler(CLuaHandlers::HandlerOnMouseMove))
        return CBaseWindow::OnMouseMove(point, keyboardState, broadcast);
    return CallLua<bool>(CLuaHandlers::HandlerOnMouseMove, point, keyboardState, broadcast);
}

bool CWindow::HandleMouseDown(const IntPoint& point, MouseButtons button, int keyboardState, bool broadcast)
{
    if (!HasHandler(CLuaHandlers::HandlerOnMouseDown))
        return CBaseWindow::OnMouseDown(point, button, keyboardState, broadcast);
    // The button goes to Lua as a plain number; SuperOnMouseDown turns such a number back into
    // MouseButtons. Returning true here keeps OnMouseDown from starting a drag.
    return CallLua<bool>(CLuaHandlers::HandlerOnMouseDown, point, static_cast<unsigned>(button), keyboardState,
                         broadcast);
}

bool CWindow::HandleMouseUp(const IntPoint& point, MouseButtons button, int keyboardState, bool broadcast)
{
    if (!HasHandler(CLuaHandlers::HandlerOnMouseUp))
        return CBaseWindow::OnMouseUp(point, button, keyboardState, broadcast);
    return CallLua<bool>(CLuaHandlers::HandlerOnMouseUp, point, static_cast<unsigned>(button), keyboardState,
                         broadcast);
}

bool CWindow::OnDoubleClick(const IntPoint& point, int keyboardState, bool broadcast)
{
    if (!HasHandler(CLuaHandlers::HandlerOnDoubleClick))
        return CBaseWindow::OnDoubleClick(point, keyboardState, broadcast);
    return CallLua<bool>(CLuaHandlers::HandlerOnDoubleClick, point, keyboardState, broadcast);
}

bool CWindow::OnMouseWheel(const IntPoint& point, int delta, int keyboardState, bool broadcast)
{
    if (!HasHandler(CLuaHandlers::HandlerOnMouseWheel))
        return CBaseWindow::OnMouseWheel(point, delta, keyboardState, broadcast);
    return CallLua<bool>(CLuaHandlers::HandlerOnMouseWheel, point, delta, keyboardState, broadcast);
}

// --- the state ---

void CWindow::SetLua(qv::lua::CLua* lua)
{
    // With a name left in place, GetLua would go on looking up the named state and ignore this
    // one.
    m_LuaId.clear();
    m_Handlers.SetLua(lua);
    // Lookups cached for the previous state say nothing about the functions of the new one.
    m_Handlers.ClearCache();
}

qv::lua::CLua* CWindow::GetLua() const
{
    if (m_LuaId.empty())
        return m_Handlers.GetLua();
    // A script-made state can be collected while the window lives: the window
    // holds its name, not the state, and a state made anew under that name is
    // looked up afresh.
    return m_Handlers.Follow(qv::lua::CLua::GetLua(m_LuaId));
}

bool CWindow::HasHandler(CLuaHandlers::Handler handler) const
{
    // Called for its effect, not its result: Follow brings m_Handlers to the state that now has
    // the name, so that IsDefined does not answer from lookups made in an earlier one.
    GetLua();
    return m_Handlers.IsDefined(handler);
}

// --- actions and hooks ---

void CWindow::OnChildAction(const char* action, CWidget* sender)
{
    if (!GetLua())
        return;
    std::string name;
    // The table comes before the action script. With the table "Main" the name is
    // "Main.OnChildAction", and if that is not a function the action is dropped even when a script
    // is set. The script name is used only without a table.
    if (!m_Handlers.GetTable().empty())
    {
        if (!m_Handlers.IsDefined(CLuaHandlers::HandlerOnChildAction))
            return;
        name = m_Handlers.GetPath(CLuaHandlers::HandlerOnChildAction);
    }
    else if (!m_ActionScript.empty())
        name = m_ActionScript;
    else
        return;
    // The window and the sender are both held during the call, since the script may drop either.
    // As in CallLua, an object with a count of 0 is not held, because releasing it would destroy
    // it.
    WindowPtr self(GetRefCount() > 0 ? this : nullptr);
    WidgetPtr keepSender(sender && sender->GetRefCount() > 0 ? sender : nullptr);
    // A copy, so the text stays valid even if the script destroys whatever owns the characters. A
    // null action becomes an empty string.
    const std::string text = action ? action : "";
    qv::lua::CLua& lua = *GetLua();
    CallLuaHandler<void>(lua, name, Bound<CWindow>(lua, this), text, Bound<CWidget>(lua, sender));
}

void CWindow::DoDraw(qv::graphics::CRenderer* renderer)
{
    // Unlike the input handlers, this function adds to the window's own drawing and does not
    // replace it.
    if (HasHandler(CLuaHandlers::HandlerDoDraw))
        CallLua<void>(CLuaHandlers::HandlerDoDraw, Bound<qv::graphics::CRenderer>(*GetLua(), renderer));
    CBaseWindow::DoDraw(renderer);
    // The label and its picture are not children, so the base class does not draw them and the
    // hidden flag has to be tested here. The picture is drawn first to lie behind the text.
    if (m_ToolTipLabel && !(m_ToolTipLabel->GetFlags() & FlagHidden))
    {
        if (m_ToolTipBackground)
            m_ToolTipBackground->Draw(renderer);
        m_ToolTipLabel->Draw(renderer);
    }
}

void CWindow::DoUpdate()
{
    if (HasHandler(CLuaHandlers::HandlerDoUpdate))
        CallLua<void>(CLuaHandlers::HandlerDoUpdate);
    // Fits the picture to the label's current bounds, the same frame ShowToolTip kept inside the
    // window. A label at 8 and 100 wide with left and right insets of -8 gives a picture at 0 and
    // 116 wide. Since this happens here, a tip that was just moved gets its picture in place at
    // the next update.
    if (m_ToolTipBackground && m_ToolTipLabel)
    {
        const qv::misc::Rect<float> r = m_ToolTipLabel->GetPoly().GetBoundingRect();
        const IntInsets& in = m_ToolTipInsets;
        // Cut to whole numbers, as centring the label can leave it at half a pixel.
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
    // The qualified call goes straight to the base class. Calling OnChar instead would enter the
    // same Lua function again and never end. The other defaults below work the same way.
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
    // Passes by the dragging code in CWindow::OnMouseMove as well, so it does not move the window.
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

// Does nothing, in line with OnChildAction, which does not hand actions on to the base class
// either.
void CWindow::SuperOnChildAction(const char*, CWidget*) {}

} // namespace gui
} // namespace qv
