// The Lua side of CWindow: its input handlers, drawing and updating hooks and
// its children's actions handed to functions of the window's overload table
// (or, for actions, to its action script), looked up once per handler.
#include <cmath>
#include <functional>
#include <string>

#include "qv/graphics/Renderer.h"
#include "qv/gui/Window.h"
#include "qv/lua/Lua.h"
#include "qv/lua/qvbind/Bind.h"

namespace qv {
namespace gui {

typedef qv::misc::Vector<int> IntPoint;

namespace {

const char* const HandlerNames[CWindow::HandlerCount] = {"OnChar",        "OnKeyDown",    "OnKeyUp",
                                                         "OnMouseMove",   "OnMouseDown",  "OnMouseUp",
                                                         "OnDoubleClick", "OnMouseWheel", "OnChildAction",
                                                         "DoDraw",        "DoUpdate"};

/// Pushes an object as a non-owning reference of its bound class; nil for
/// null or while the class is not bound in this state.
template <class T>
void PushObject(qv::lua::CLua& lua, lua_State* L, T* object)
{
    if (!object || !lua.FindGenericClass(qvbind::i::ClassIdentity<T>()))
    {
        lua_pushnil(L);
        return;
    }
    qvbind::i::PushByPointer(&lua, L, object);
}

/// Pushes an owned copy of the point; while the point class is not bound in
/// this state, a table with the fields X and Y stands for it.
void PushPoint(qv::lua::CLua& lua, lua_State* L, const IntPoint& point)
{
    if (lua.FindGenericClass(qvbind::i::ClassIdentity<IntPoint>()))
    {
        qvbind::i::PushByValue(&lua, L, IntPoint(point), false);
        return;
    }
    lua_createtable(L, 0, 2);
    lua_pushnumber(L, point.X);
    lua_setfield(L, -2, "X");
    lua_pushnumber(L, point.Y);
    lua_setfield(L, -2, "Y");
}

/// Pushes the value at the dotted path (through tables and userdata); leaves
/// exactly one value (nil when the path breaks off).
void PushByPath(lua_State* L, const std::string& path)
{
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    size_t start = 0;
    for (;;)
    {
        const size_t dot = path.find('.', start);
        const std::string part = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        const int type = lua_type(L, -1);
        if (type != LUA_TTABLE && type != LUA_TUSERDATA)
        {
            lua_pop(L, 1);
            lua_pushnil(L);
            return;
        }
        lua_pushlstring(L, part.data(), part.size());
        lua_gettable(L, -2);
        lua_remove(L, -2);
        if (dot == std::string::npos)
            return;
        start = dot + 1;
    }
}

// stand-in until qvbind::CallLuaFunction lands: the call step of the scripting
// host for window handlers. Pushes the function named by `name` and the
// arguments, runs it protected with `lua` as the host's current state, and
// converts the one result to bool when `result` is given.
bool CallLuaFunction(qv::lua::CLua& lua, const std::string& name, const std::function<int(lua_State*)>& pushArgs,
                     bool* result)
{
    lua_State* L = lua.GetLuaState();
    const int top = lua_gettop(L);
    qvbind::CurrentHostScope scope(&lua);
    if (!scope.Pushed())
    {
        lua.ReportError("%s", "host stack overflow");
        return false;
    }
    // Looking the path up may run metamethods: protect it like the call.
    struct Lookup
    {
        const std::string* Name;
        static int Run(lua_State* L)
        {
            const Lookup* self = static_cast<const Lookup*>(lua_touserdata(L, 1));
            lua_pop(L, 1);
            PushByPath(L, *self->Name);
            return 1;
        }
    } lookup{&name};
    lua_pushcfunction(L, &Lookup::Run);
    lua_pushlightuserdata(L, &lookup);
    if (lua_pcall(L, 1, 1, 0) != 0 || !lua_isfunction(L, -1))
    {
        lua_settop(L, top);
        lua.ReportError("CallLuaFunction: error - can't find function %s.", name.c_str());
        return false;
    }
    int count = 0;
    try
    {
        count = pushArgs(L);
    }
    catch (const std::exception& e)
    {
        lua_settop(L, top);
        lua.ReportError("%s", e.what());
        return false;
    }
    if (lua_pcall(L, count, result ? 1 : 0, 0) != 0)
    {
        lua.OnError();
        lua_settop(L, top);
        return false;
    }
    if (!result)
    {
        lua_settop(L, top);
        return true;
    }
    bool ok = true;
    if (lua_type(L, -1) == LUA_TBOOLEAN)
        *result = lua_toboolean(L, -1) != 0;
    else if (lua_type(L, -1) == LUA_TNUMBER)
        *result = qvbind::i::NumberToInt64(lua_tonumber(L, -1)) != 0;
    else
    {
        *result = false;
        ok = false;
    }
    lua_settop(L, top);
    if (!ok)
        lua.ReportError("%s", "CallLuaFunction: return value can't be converted to desired type.");
    return ok;
}

/// An input handler's Lua call: the window first, then `more` arguments; the
/// answer is the converted result (false on any failure).
bool CallInput(qv::lua::CLua& lua, CWindow* window, const std::string& name, const std::function<int(lua_State*)>& more)
{
    bool answer = false;
    CallLuaFunction(lua, name,
                    [&](lua_State* L) {
                        PushObject(lua, L, window);
                        return 1 + more(L);
                    },
                    &answer);
    return answer;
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
    return CallInput(*m_Lua, this, GetHandlerPath(HandlerOnChar), [&](lua_State* L) {
        lua_pushnumber(L, character);
        lua_pushnumber(L, keyboardState);
        lua_pushnumber(L, extra);
        lua_pushboolean(L, broadcast);
        return 4;
    });
}

bool CWindow::OnKeyDown(int keyCode, int keyboardState, int extra, bool broadcast)
{
    if (!HasLuaHandler(HandlerOnKeyDown))
        return CBaseWindow::OnKeyDown(keyCode, keyboardState, extra, broadcast);
    WindowPtr self(GetRefCount() > 0 ? this : nullptr);
    return CallInput(*m_Lua, this, GetHandlerPath(HandlerOnKeyDown), [&](lua_State* L) {
        lua_pushnumber(L, keyCode);
        lua_pushnumber(L, keyboardState);
        lua_pushnumber(L, extra);
        lua_pushboolean(L, broadcast);
        return 4;
    });
}

bool CWindow::OnKeyUp(int keyCode, int keyboardState, int extra, bool broadcast)
{
    if (!HasLuaHandler(HandlerOnKeyUp))
        return CBaseWindow::OnKeyUp(keyCode, keyboardState, extra, broadcast);
    WindowPtr self(GetRefCount() > 0 ? this : nullptr);
    return CallInput(*m_Lua, this, GetHandlerPath(HandlerOnKeyUp), [&](lua_State* L) {
        lua_pushnumber(L, keyCode);
        lua_pushnumber(L, keyboardState);
        lua_pushnumber(L, extra);
        lua_pushboolean(L, broadcast);
        return 4;
    });
}

bool CWindow::HandleMouseMove(const IntPoint& point, int keyboardState, bool broadcast)
{
    if (!HasLuaHandler(HandlerOnMouseMove))
        return CBaseWindow::OnMouseMove(point, keyboardState, broadcast);
    WindowPtr self(GetRefCount() > 0 ? this : nullptr);
    return CallInput(*m_Lua, this, GetHandlerPath(HandlerOnMouseMove), [&](lua_State* L) {
        PushPoint(*m_Lua, L, point);
        lua_pushnumber(L, keyboardState);
        lua_pushboolean(L, broadcast);
        return 3;
    });
}

bool CWindow::HandleMouseDown(const IntPoint& point, MouseButtons button, int keyboardState, bool broadcast)
{
    if (!HasLuaHandler(HandlerOnMouseDown))
        return CBaseWindow::OnMouseDown(point, button, keyboardState, broadcast);
    WindowPtr self(GetRefCount() > 0 ? this : nullptr);
    return CallInput(*m_Lua, this, GetHandlerPath(HandlerOnMouseDown), [&](lua_State* L) {
        PushPoint(*m_Lua, L, point);
        lua_pushnumber(L, button);
        lua_pushnumber(L, keyboardState);
        lua_pushboolean(L, broadcast);
        return 4;
    });
}

bool CWindow::HandleMouseUp(const IntPoint& point, MouseButtons button, int keyboardState, bool broadcast)
{
    if (!HasLuaHandler(HandlerOnMouseUp))
        return CBaseWindow::OnMouseUp(point, button, keyboardState, broadcast);
    WindowPtr self(GetRefCount() > 0 ? this : nullptr);
    return CallInput(*m_Lua, this, GetHandlerPath(HandlerOnMouseUp), [&](lua_State* L) {
        PushPoint(*m_Lua, L, point);
        lua_pushnumber(L, button);
        lua_pushnumber(L, keyboardState);
        lua_pushboolean(L, broadcast);
        return 4;
    });
}

bool CWindow::OnDoubleClick(const IntPoint& point, int keyboardState, bool broadcast)
{
    if (!HasLuaHandler(HandlerOnDoubleClick))
        return CBaseWindow::OnDoubleClick(point, keyboardState, broadcast);
    WindowPtr self(GetRefCount() > 0 ? this : nullptr);
    return CallInput(*m_Lua, this, GetHandlerPath(HandlerOnDoubleClick), [&](lua_State* L) {
        PushPoint(*m_Lua, L, point);
        lua_pushnumber(L, keyboardState);
        lua_pushboolean(L, broadcast);
        return 3;
    });
}

bool CWindow::OnMouseWheel(const IntPoint& point, int delta, int keyboardState, bool broadcast)
{
    if (!HasLuaHandler(HandlerOnMouseWheel))
        return CBaseWindow::OnMouseWheel(point, delta, keyboardState, broadcast);
    WindowPtr self(GetRefCount() > 0 ? this : nullptr);
    return CallInput(*m_Lua, this, GetHandlerPath(HandlerOnMouseWheel), [&](lua_State* L) {
        PushPoint(*m_Lua, L, point);
        lua_pushnumber(L, delta);
        lua_pushnumber(L, keyboardState);
        lua_pushboolean(L, broadcast);
        return 4;
    });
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
    CallLuaFunction(*m_Lua, name,
                    [&](lua_State* L) {
                        PushObject(*m_Lua, L, this);
                        lua_pushlstring(L, text.data(), text.size());
                        PushObject(*m_Lua, L, sender);
                        return 3;
                    },
                    nullptr);
}

void CWindow::DoDraw(qv::graphics::CRenderer* renderer)
{
    if (HasLuaHandler(HandlerDoDraw))
    {
        WindowPtr self(GetRefCount() > 0 ? this : nullptr);
        CallLuaFunction(*m_Lua, GetHandlerPath(HandlerDoDraw),
                        [&](lua_State* L) {
                            PushObject(*m_Lua, L, this);
                            PushObject(*m_Lua, L, renderer);
                            return 2;
                        },
                        nullptr);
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
        CallLuaFunction(*m_Lua, GetHandlerPath(HandlerDoUpdate),
                        [&](lua_State* L) {
                            PushObject(*m_Lua, L, this);
                            return 1;
                        },
                        nullptr);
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
