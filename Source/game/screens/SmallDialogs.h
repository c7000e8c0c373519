#pragma once
// Two small scripted windows that each add one behaviour to a plain window:
// the screen-mode confirmation that gives up after a time-out, and a window
// that turns Return and Escape into child actions for its script. (The hint
// bubble that the level's objects open sits with the play:
// play/world/BubbleHelpWindow.h.)
#include <boost/intrusive_ptr.hpp>

#include <string>

#include "qv/core/Timer.h"
#include "qv/gui/Window.h"

namespace kd {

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
/// unless its own key handling took the key first. Return in a focused
/// one-line edit is answered too, and the edit keeps the focus.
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

} // namespace kd
