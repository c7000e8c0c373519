#pragma once
// The game's widget effects: small time-driven animations put on widgets by
// scripts and game code (colour, position, removal), and the opening and
// closing animations of windows ("show_window_effect", "hide_window_effect")
// with the screen-dimming shadow behind an open window and the proxy widget
// that keeps drawing a closed window until its closing animation has ended.
//
// Time base: every effect here reads "now" from the time manager's clock (ms,
// as of the last tick). Timer groups, their pauses and speeds do not touch
// these effects, so menus and dialogs animate while the game is paused.
// Durations and delays are milliseconds.
//
// Settings: group "Effects" of the property tree; below it (depth-first) the
// first "gui_effect" element whose "id" is the effect's name:
//   "show_window_effect", "hide_window_effect": "begin_scale", "end_scale"
//     ("%f %f", default 1 1), "time", "shift_time" (ms, default 0),
//     "begin_color" (show) / "end_color" (hide);
//   "shadow_window_effect": "shadow_color", "no_shadow_color".
// Colours use the GUI colour syntax; a missing colour is all channels 0.
#include <string>

#include "qv/graphics/Color.h"
#include "qv/gui/Effect.h"
#include "qv/gui/Widget.h"
#include "qv/misc/Matrix.h"
#include "qv/misc/Vector.h"

namespace qv { namespace core { class CSettingsGroup; } }
namespace qv { namespace gui { class CBaseWindow; } }

namespace kd {

/// The clock the widget effects run on: the time manager's time of the last tick, ms.
float GetWidgetEffectTime();

/// The "gui_effect" settings element of that id (the shared empty group when none).
const qv::core::CSettingsGroup& FindGuiEffectSettings(const std::string& id);

/// Registers "show_window_effect" and "hide_window_effect" with the GUI effect
/// factory. A name registered before keeps its first creator.
void RegisterWindowEffects();

/// Fades the widget's colour from its colour when attached to `target`.
class CColorChangeEffect : public qv::gui::CEffect
{
public:
    /// Channels of `target` are kept to 0..255 (packed as ARGB and unpacked).
    CColorChangeEffect(const qv::graphics::Color& target, float duration, float delay);

    /// Start colour := the widget's colour; start := now + delay.
    void InitWidget(qv::gui::CBaseWidget& widget) override;
    /// Each channel start + (target - start) x progress, truncated toward zero
    /// and clamped to 0..255; the target exactly at the end, then finished.
    void UpdateWidget(qv::gui::CBaseWidget& widget) override;

private:
    qv::graphics::Color m_Target;
    qv::graphics::Color m_Start;
    float m_StartTime;
    float m_Duration;
};

/// Moves the widget's offset from where it is when attached to `target`.
class CPositionChangeEffect : public qv::gui::CEffect
{
public:
    CPositionChangeEffect(const qv::misc::Vector<float>& target, float duration, float delay);

    void InitWidget(qv::gui::CBaseWidget& widget) override;
    void UpdateWidget(qv::gui::CBaseWidget& widget) override;

private:
    qv::misc::Vector<float> m_Target;
    qv::misc::Vector<float> m_Start;
    float m_StartTime;
    float m_Duration;
};

/// Marks the widget dead once `delay` ms have passed since it was attached;
/// the widget's parent then drops it at its next update.
class CRemoveWidgetEffect : public qv::gui::CEffect
{
public:
    explicit CRemoveWidgetEffect(float delay);

    void InitWidget(qv::gui::CBaseWidget& widget) override;
    void UpdateWidget(qv::gui::CBaseWidget& widget) override;

private:
    float m_StartTime = 0.0f;
    float m_Delay;
};

/// Scales a widget about its centre from the begin scale to the end scale of
/// the named "gui_effect"; the widget is disabled while it runs.
class CWindowShowHideBaseEffect : public qv::gui::CEffect
{
public:
    explicit CWindowShowHideBaseEffect(const std::string& name);

    /// Saves the widget's matrix, size and offset; start := now + "shift_time";
    /// disables the widget.
    void InitWidget(qv::gui::CBaseWidget& widget) override;
    /// Offset and matrix for the interpolated scale; at the end the end scale,
    /// the widget enabled again, finished.
    void UpdateWidget(qv::gui::CBaseWidget& widget) override;

    const qv::misc::Vector<float>& GetBeginScale() const { return m_BeginScale; }
    const qv::misc::Vector<float>& GetEndScale() const { return m_EndScale; }
    float GetDuration() const { return m_Duration; }
    /// "shift_time" before InitWidget, the start time after it.
    float GetStartTime() const { return m_StartTime; }

protected:
    /// Offset and matrix of the widget for the scale (sx, sy).
    void ApplyScale(qv::gui::CBaseWidget& widget, float sx, float sy, bool matrixFirst) const;

    qv::misc::Vector<float> m_BeginScale;
    qv::misc::Vector<float> m_EndScale;
    qv::misc::FloatMatrix m_SavedMatrix;
    float m_StartTime = 0.0f;
    float m_Duration = 0.0f;
    qv::misc::Vector<float> m_SavedSize;
    qv::misc::Vector<float> m_SavedOffset;
};

/// The opening animation: scale, colour from "begin_color" back to the
/// window's own, and the shadow fading in behind the window.
class CWindowShowEffect : public CWindowShowHideBaseEffect
{
public:
    CWindowShowEffect();
    void InitWidget(qv::gui::CBaseWidget& widget) override;
};

/// The closing animation: the window's shadow ends and, when the window has
/// a parent window, a proxy widget keeps drawing it while it scales, fades to
/// "end_color" and the shadow fades out; the proxy goes after "time" +
/// "shift_time". A window without a parent window is not animated.
class CWindowHideEffect : public CWindowShowHideBaseEffect
{
public:
    CWindowHideEffect();
    void InitWidget(qv::gui::CBaseWidget& widget) override;
    /// One step of the base, then finished.
    void UpdateWidget(qv::gui::CBaseWidget& widget) override;
};

/// Fills the whole screen with "shadow_color" before the widget draws. Never
/// finishes by itself.
class CWindowShadowEffect : public qv::gui::CEffect
{
public:
    CWindowShadowEffect();
    void PreDraw(qv::gui::CBaseWidget& widget, qv::graphics::CRenderer* renderer) override;

    const qv::graphics::Color& GetShadowColor() const { return m_Color; }

private:
    qv::graphics::Color m_Color;
};

/// The screen shadow fading from one colour to another; at the end it can
/// leave a static CWindowShadowEffect on the widget.
class CWindowChangeShadowEffect : public qv::gui::CEffect
{
public:
    CWindowChangeShadowEffect(const qv::graphics::Color& from, const qv::graphics::Color& to, float duration,
                              float delay, bool staticShadow);

    void InitWidget(qv::gui::CBaseWidget& widget) override;
    void UpdateWidget(qv::gui::CBaseWidget& widget) override;
    /// Nothing when finished, with a zero duration or before the start.
    void PreDraw(qv::gui::CBaseWidget& widget, qv::graphics::CRenderer* renderer) override;

    /// The colour drawn at `now` (the same rule as PreDraw).
    qv::graphics::Color ColorAt(float now) const;

private:
    qv::graphics::Color m_From;
    qv::graphics::Color m_To;
    float m_StartTime;
    float m_Duration;
    bool m_StaticShadow;
};

/// Draws a window that its parent has already let go, until the closing
/// animation ends: it takes the window's place (offset and size), sets the
/// window's offset to (0, 0) and adds itself to the window's parent window on
/// top. It holds the window by a counted reference.
class CDrawWindowWidget : public qv::gui::CWidget
{
public:
    explicit CDrawWindowWidget(const boost::intrusive_ptr<qv::gui::CBaseWindow>& window);
    ~CDrawWindowWidget() override;

    /// The widget's own drawing, then the window inside its transform.
    void DoDraw(qv::graphics::CRenderer* renderer) override;

    qv::gui::CBaseWindow* GetWindow() const { return m_Window.get(); }

private:
    boost::intrusive_ptr<qv::gui::CBaseWindow> m_Window;
    qv::misc::Vector<float> m_WindowOffset; ///< where the window stood, given back at the end
};

/// Fills the renderer's source-resolution rectangle in screen coordinates.
/// The current transform is replaced rather than inverted, so a widget scaled
/// to nothing (a zero scale axis) still gets its shadow.
void FillScreen(qv::graphics::CRenderer& renderer, const qv::graphics::Color& color);

} // namespace kd
