#pragma once
// Three small scripted windows that each add one behaviour to a plain window:
// the screen-mode confirmation that gives up after a time-out, a window that
// turns Return and Escape into child actions for its script, and the hint
// bubble that points at an object on screen while the game waits.
#include <boost/intrusive_ptr.hpp>

#include <string>

#include "qv/core/Timer.h"
#include "qv/gui/ImageWidget.h"
#include "qv/gui/Window.h"
#include "qv/misc/Vector.h"

namespace kd {

class CGameWindow;

/// Asks the player to confirm a new screen mode. When the player has not
/// answered after the time-out, the named Lua function gets the dialog, so the
/// script can put the old mode back; confirming and cancelling are the
/// script's buttons. The count runs on the root timer group, so it goes on
/// while the game is paused.
class CResolutionApplyDialog : public qv::gui::CWindow
{
public:
    /// An empty `functionName` calls nothing at the time-out.
    CResolutionApplyDialog(const std::string& functionName, float timeOutMs);
    ~CResolutionApplyDialog() override;

    /// Counts the frame's time; strictly past the time-out the count starts
    /// again and the function is called (again after every further period).
    void DoUpdate() override;

    const std::string& GetFunctionName() const { return m_FunctionName; }
    float GetTimeOut() const { return m_TimeOut; }
    float GetElapsed() const { return m_Elapsed; }

private:
    void CallTimeOutFunction();

    qv::core::TimerPtr m_Timer;
    std::string m_FunctionName;
    float m_TimeOut;
    float m_Elapsed = 0.0f;
    bool m_NoLuaLogged = false;
};

typedef boost::intrusive_ptr<CResolutionApplyDialog> CResolutionApplyDialogPtrT;

/// A window whose script sees Return and Escape as the child actions
/// "key_down_enter" and "key_down_escape" (from one shared sender widget),
/// unless its own key handling took the key first.
class COnKeyDownWindow : public qv::gui::CWindow
{
public:
    COnKeyDownWindow();
    ~COnKeyDownWindow() override;

    bool OnKeyDown(int keyCode, int keyboardState, int extra, bool broadcast) override;

    /// The sender of the two actions: one plain widget for the whole process.
    static qv::gui::CWidget* GetKeySender();
};

typedef boost::intrusive_ptr<COnKeyDownWindow> COnKeyDownWindowPtrT;

/// The hint bubble beside an object on screen. It opens on the side of the
/// target with more room, points a turned arrow picture at it, pauses the game
/// window (when that was the top window) from construction until it closes,
/// and closes on its OK button, Return or Escape.
///
/// Constants "bubble_help" attributes: "arrow_image" (texture id),
/// "arrow_bonus_size" (gap between the target's edge and the arrow) and
/// "window_arrow_size" (how far the arrow stands out of the window).
class CBubbleHelpWindow : public qv::gui::CWindow
{
public:
    /// `position`: centre of the target on screen; `size`: its width and height.
    CBubbleHelpWindow(const qv::misc::Vector<float>& position, const qv::misc::Vector<float>& size);
    ~CBubbleHelpWindow() override;

    /// Moves the window; the arrow stays where it points on screen.
    void SetOffset(float x, float y) override;
    /// "pressed" from "ok_button" or "ok", "key_down_enter", "key_down_escape":
    /// closes the bubble and resumes the game window it paused. Nothing else
    /// is handled or passed on.
    void OnChildAction(const char* action, qv::gui::CWidget* sender) override;
    /// The window's template, then the arrow and the placement beside the target.
    void Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates) override;

    const qv::misc::Vector<float>& GetTargetPosition() const { return m_TargetPosition; }
    const qv::misc::Vector<float>& GetTargetSize() const { return m_TargetSize; }
    /// The arrow picture; null before Load.
    qv::gui::CImageWidget* GetArrow() const { return m_Arrow.get(); }
    /// The arrow's angle in degrees chosen by Load (360, 450, 270 or 180); 0 before.
    int GetArrowAngle() const { return m_ArrowAngle; }

private:
    qv::gui::ImageWidgetPtr m_Arrow;
    /// The game window this bubble paused; not owned (see OnChildAction).
    const qv::gui::CBaseWindow* m_PausedWindow = nullptr;
    qv::misc::Vector<float> m_TargetPosition;
    qv::misc::Vector<float> m_TargetSize;
    int m_ArrowAngle = 0;
    bool m_Closed = false;
};

} // namespace kd
