#pragma once
// The widget through which the in-level game window shows its level: it
// gives the level its playfield rectangle (and the sound player its panning
// span), draws the background and then the level, and passes mouse input to
// the level. With the gameplay settings "allow_element_grab" (point lights)
// and "cheats" (bricks and balls) a tester can pick objects up with the
// mouse; the grab state (play/world/LevelGrab.h) is shared by all level
// widgets and is dropped whenever a level is cleared.
#include "qv/gui/Widget.h"

namespace kd {

class CLevel;
class CPointLight;

class CLevelWidget : public qv::gui::CWidget
{
public:
    /// Widget type "kd_level_widget"; no level.
    CLevelWidget();

    void SetLevel(CLevel* level) { m_Level = level; }
    CLevel* GetLevel() const { return m_Level; }

    /// The pointer's positions across (widget coordinates) that reach from
    /// the field's left wall to its right one: where the window holds the
    /// pointer inside a play area narrower than the field, its limits act as
    /// the field's edges. The level is given the point mapped linearly from
    /// [left, right] onto the field's width, and a point at or beyond either
    /// end at that edge. Without a span (ClearPointerSpan, the start) the
    /// level is given the point as it is.
    void SetPointerSpan(float left, float right);
    void ClearPointerSpan() { m_HasSpan = false; }
    /// The point the level is given for a pointer at `point`.
    qv::misc::Vector<float> ToFieldPoint(const qv::misc::Vector<int>& point) const;

    void SetOffset(float x, float y) override;
    void SetSize(float w, float h) override;
    bool OnKeyDown(int keyCode, int keyboardState, int extra, bool broadcast) override;
    bool OnMouseMove(const qv::misc::Vector<int>& point, int keyboardState, bool broadcast) override;
    bool OnMouseDown(const qv::misc::Vector<int>& point, MouseButtons button, int keyboardState,
                     bool broadcast) override;
    bool OnMouseUp(const qv::misc::Vector<int>& point, MouseButtons button, int keyboardState,
                   bool broadcast) override;
    bool OnDoubleClick(const qv::misc::Vector<int>& point, int keyboardState, bool broadcast) override;
    /// The level's background and then the level; then the children.
    void DoDraw(qv::graphics::CRenderer* renderer) override;

    /// The grabbed light, if any (the grab state is process-wide).
    static CPointLight* GetGrabbedLight();
    /// Releases whatever is grabbed (the level does so itself whenever it is
    /// cleared: the grabbed objects belong to it).
    static void ClearGrabState();

private:
    /// Gives the level and the sound player the widget's rectangle.
    void ShareRect();

    CLevel* m_Level = nullptr;
    bool m_HasSpan = false;
    float m_SpanLeft = 0.0f, m_SpanRight = 0.0f;
};

} // namespace kd
