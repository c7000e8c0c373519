#include "game/screens/SmallDialogs.h"

#include <cmath>
#include <cstring>

#include "game/services/DataValues.h"
#include "game/services/GameHelpers.h"
#include "qv/core/Application.h"
#include "qv/core/TimeManager.h"
#include "qv/diag/Log.h"
#include "qv/graphics/Renderer.h"
#include "qv/gui/EditWidget.h"
#include "qv/gui/LuaHandlerCall.h"
#include "qv/gui/WidgetManager.h"
#include "qv/lua/Lua.h"
#include "qv/lua/qvbind/Bind.h"
#include "qv/misc/Matrix.h"

namespace kd {

// --- CResolutionApplyDialog ---

CResolutionApplyDialog::CResolutionApplyDialog(const std::string& functionName, float timeOutMs)
    : m_Timer(GetTimeManager().AttachTimer(GetTimeManager().GetRoot())), m_FunctionName(functionName),
      m_TimeOut(timeOutMs)
{
    m_Timer->SetTime(0.0f);
}

CResolutionApplyDialog::~CResolutionApplyDialog()
{
    if (m_Timer)
        m_Timer->Destroy();
}

void CResolutionApplyDialog::DoUpdate()
{
    // The time-out's script may close the dialog; it lives until the frame is done.
    boost::intrusive_ptr<CResolutionApplyDialog> self(GetRefCount() > 0 ? this : nullptr);
    m_Elapsed += m_Timer->GetFrameDelta();
    if (m_Elapsed > m_TimeOut)
    {
        m_Elapsed = 0.0f;
        if (!m_FunctionName.empty())
            CallTimeOutFunction();
    }
    qv::gui::CWindow::DoUpdate();
}

void CResolutionApplyDialog::CallTimeOutFunction()
{
    // A dialog made by a script without a window template has no state of its
    // own: the scripts that make it live in the main state.
    qv::lua::CLua* lua = GetLua() ? GetLua() : qv::lua::CLua::GetLua("main");
    if (!lua)
    {
        if (!m_NoLuaLogged)
            qv::diag::CLog::Instance().Write("kd", qv::diag::LogError,
                                             "CResolutionApplyDialog: no Lua state to call \"%s\" in",
                                             m_FunctionName.c_str());
        m_NoLuaLogged = true;
        return;
    }
    qv::gui::CWindow* bound =
        lua->FindGenericClass(qvbind::i::ClassIdentity<qv::gui::CWindow>()) ? this : nullptr;
    qv::gui::CallLuaHandler<void>(*lua, m_FunctionName, bound);
}

// --- COnKeyDownWindow ---

COnKeyDownWindow::COnKeyDownWindow() = default;

COnKeyDownWindow::~COnKeyDownWindow() = default;

qv::gui::CWidget* COnKeyDownWindow::GetKeySender()
{
    static const qv::gui::WidgetPtr sender(new qv::gui::CWidget(qv::StringA88(), 0, 0));
    return sender.get();
}

bool COnKeyDownWindow::OnKeyDown(int keyCode, int keyboardState, int extra, bool broadcast)
{
    // A focused one-line edit takes Return only to end its input: it gives up
    // the focus. In a dialog that Return answers the dialog instead, or a name
    // typed into the first-start window could never be confirmed by key; the
    // edit gets the focus back first, so that a dialog which stays open (its
    // answer refused the input) leaves the keyboard and the caret in the edit.
    const qv::gui::WidgetPtr focus = GetChildWindow() ? nullptr : GetFocusedWidget();
    const auto* edit = dynamic_cast<const qv::gui::CEditWidget*>(focus.get());
    const bool endsInput = keyCode == qv::gui::QV_RETURN && edit && !edit->IsMultiline();
    if (qv::gui::CWindow::OnKeyDown(keyCode, keyboardState, extra, broadcast) &&
        !(endsInput && GetFocusedWidget() != focus.get()))
        return true;
    if (endsInput && !GetFocusedWidget() && IsInTree(*focus))
        SetChildFocused(focus.get());
    if (keyCode == qv::gui::QV_RETURN)
    {
        OnChildAction("key_down_enter", GetKeySender());
        return true;
    }
    if (keyCode == qv::gui::QV_ESC)
    {
        OnChildAction("key_down_escape", GetKeySender());
        return true;
    }
    return false;
}

} // namespace kd
