#pragma once
// The hint bubble that points at an object on screen while the game waits:
// the level's bonuses and gems open it the first time they fall, the HUD for
// its first hints. It pauses the screen the level is played in (when that is
// the top window) until it closes.
#include <boost/intrusive_ptr.hpp>

#include "qv/gui/ImageWidget.h"
#include "qv/gui/Window.h"
#include "qv/misc/Vector.h"

namespace kd {

class CLevelHost;

/// A help bubble opens over play alone: while a window is open over the
/// main window (the pause menu, a dialog, another bubble, also one that
/// closed in this frame and goes at its end) a bubble that is due waits, so
/// that it never stands over a menu or hides one, and the key that opened
/// the menu is not taken for an answer to the bubble.
bool HelpBubbleMustWait();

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
    /// The game window this bubble paused, as a window and as the level's
    /// host; not owned (see OnChildAction).
    const qv::gui::CBaseWindow* m_PausedWindow = nullptr;
    CLevelHost* m_PausedHost = nullptr;
    qv::misc::Vector<float> m_TargetPosition;
    qv::misc::Vector<float> m_TargetSize;
    int m_ArrowAngle = 0;
    bool m_Closed = false;
};

} // namespace kd
