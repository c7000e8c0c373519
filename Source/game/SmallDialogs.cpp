#include "game/SmallDialogs.h"

#include <cmath>
#include <cstring>

#include "game/DataValues.h"
#include "game/GameHelpers.h"
#include "game/GameWindow.h"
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

namespace {

typedef qv::misc::Vector<float> Vec;

/// The game window behind `window`, or null when it is another kind.
CGameWindow* AsGameWindow(const qv::gui::BaseWindowPtr& window) { return dynamic_cast<CGameWindow*>(window.get()); }

} // namespace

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
    // the focus. In a dialog that Return still answers the dialog, or a name
    // typed into the first-start window could never be confirmed by key.
    qv::gui::CWidget* focus = GetChildWindow() ? nullptr : GetFocusedWidget();
    const auto* edit = dynamic_cast<const qv::gui::CEditWidget*>(focus);
    const bool endsInput = keyCode == qv::gui::QV_RETURN && edit && !edit->IsMultiline();
    if (qv::gui::CWindow::OnKeyDown(keyCode, keyboardState, extra, broadcast) &&
        !(endsInput && GetFocusedWidget() != focus))
        return true;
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

// --- CBubbleHelpWindow ---

CBubbleHelpWindow::CBubbleHelpWindow(const Vec& position, const Vec& size)
    : m_TargetPosition(position), m_TargetSize(size)
{
    if (CGameWindow* game = AsGameWindow(GetTopWindow()))
    {
        game->PauseGame(true);
        m_PausedWindow = game;
    }
}

CBubbleHelpWindow::~CBubbleHelpWindow() = default;

void CBubbleHelpWindow::Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates)
{
    qv::gui::CWindow::Load(element, templates);
    UpdateLayout();

    const qv::core::CSettingsGroup& constants = GetConstants().GetChild(qv::StringA88("bubble_help"));
    const std::string image = GetDataText(constants, "arrow_image", std::string());
    const float arrowBonusSize = GetDataFloat(constants, "arrow_bonus_size", 0.0f);
    const float windowArrowSize = GetDataFloat(constants, "window_arrow_size", 0.0f);

    if (m_Arrow)
        RemoveWidget(m_Arrow.get());
    m_Arrow = image.empty() ? new qv::gui::CImageWidget()
                            : new qv::gui::CImageWidget(qv::StringA88(image), qv::StringA88(), 0, 0);
    AddWidget(m_Arrow);
    m_Arrow->SetOffset(0.0f, 0.0f);

    qv::misc::Vector<int> screen(0, 0);
    if (qv::core::CApplication* app = qv::core::CApplication::GetCurrent())
        screen = app->GetRenderer().GetSourceResolution();
    const float halfW = static_cast<float>(screen.X / 2);
    const float halfH = static_cast<float>(screen.Y / 2);
    const Vec window = GetSize();
    const Vec arrow = m_Arrow->GetSize();
    const Vec& t = m_TargetPosition;
    const Vec& s = m_TargetSize;
    const float gap = arrowBonusSize + windowArrowSize;

    // The bubble opens on the side of the target with more room: a target
    // right of (or below) the middle gets the bubble on its left (above it).
    const bool right = t.X > halfW;
    const bool lower = t.Y > halfH;
    Vec place, arrowAt;
    if (right)
    {
        place.X = t.X - window.X - arrow.X - 0.5f * s.X - gap;
        arrowAt.X = window.X + windowArrowSize;
    }
    else
    {
        place.X = t.X + arrow.X + 0.5f * s.X + gap;
        arrowAt.X = -windowArrowSize;
    }
    if (lower)
    {
        place.Y = t.Y - window.Y - arrow.Y - 0.5f * s.Y - gap;
        arrowAt.Y = window.Y + windowArrowSize;
        m_ArrowAngle = right ? 360 : 450;
    }
    else
    {
        place.Y = t.Y + arrow.Y + 0.5f * s.Y + gap;
        arrowAt.Y = -windowArrowSize;
        m_ArrowAngle = right ? 270 : 180;
    }
    SetOffset(place.X, place.Y);
    m_Arrow->SetOffset(arrowAt.X, arrowAt.Y);
    m_Arrow->GetImage().SetTransformationMatrix(
        qv::misc::MatrixRotation(DegreesToRadians(static_cast<float>(m_ArrowAngle))));
    SetCanDrag(false);
}

void CBubbleHelpWindow::SetOffset(float x, float y)
{
    const Vec old = GetOffset();
    m_Offset = Vec(x, y);
    if (m_Arrow)
    {
        const Vec a = m_Arrow->GetOffset();
        m_Arrow->SetOffset(a.X - (x - old.X), a.Y - (y - old.Y));
    }
}

void CBubbleHelpWindow::OnChildAction(const char* action, qv::gui::CWidget* sender)
{
    if (!action)
        return;
    const bool okPressed = std::strcmp(action, "pressed") == 0 && sender &&
                           (sender->GetId() == qv::StringA88("ok_button") || sender->GetId() == qv::StringA88("ok"));
    const bool key = std::strcmp(action, "key_down_enter") == 0 || std::strcmp(action, "key_down_escape") == 0;
    if (!okPressed && !key)
        return;
    AddFlags(FlagDead);
    if (m_Arrow)
        m_Arrow->AddFlags(FlagHidden);
    // A second OK in the same frame must not resume the game a second time:
    // the game's pause is counted, and that would undo a pause that is not ours.
    if (m_Closed)
        return;
    m_Closed = true;
    // The bubble sits inside the window it paused, so it keeps no counted
    // reference to it (that would be a cycle); it resumes that window only
    // while it is still one of the bubble's parent windows.
    for (qv::gui::CBaseWindow* parent = GetParentWindow(); parent; parent = parent->GetParentWindow())
    {
        if (parent == m_PausedWindow)
        {
            static_cast<CGameWindow*>(parent)->PauseGame(false);
            break;
        }
    }
}

} // namespace kd
