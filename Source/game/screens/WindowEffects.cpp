/*
 * Animates widgets from elapsed time. InitWidget turns a delay into a start time and keeps the
 * widget's starting state; UpdateWidget computes each value afresh from that state, so skipped
 * frames leave no error behind. Opening puts the scale, the colour fade and the shadow fade on the
 * window itself, and the shadow fade ends by attaching a lasting shadow. Closing hands the window
 * to a proxy in the parent window, which carries the effects and then removes itself. Since
 * InitWidget mostly adds the clock to the stored delay, an effect object is good for one
 * attachment.
 */
#include "game/screens/WindowEffects.h"

#include <algorithm>
#include <cmath>

#include "game/services/DataValues.h"
#include "game/services/GameHelpers.h"
#include "qv/core/Settings.h"
#include "qv/core/TimeManager.h"
#include "qv/graphics/Renderer.h"
#include "qv/gui/BaseWindow.h"
#include "qv/gui/EffectFactory.h"
#include "qv/gui/TemplateValues.h"

namespace kd {

namespace {

/// One step of an interpolation with start S and duration D at the current
/// time: from S on, apply(fraction, false); at or after S + D, apply(1, true)
/// (the final value exactly) and true. Before S nothing is applied.
template <class Apply>
bool Interpolate(float start, float duration, Apply apply)
{
    const float now = GetWidgetEffectTime();
    // The end is tested first, so a late frame or a zero duration goes straight to the final
    // value. With start 1000 and duration 200, time 1050 gives the fraction 0.25, and 1200 or
    // later gives the end.
    if (now >= start + duration)
    {
        apply(1.0f, true);
        return true;
    }
    if (duration != 0.0f && now >= start)
        apply((now - start) / duration, false);
    return false;
}

// From 255 to 0 at fraction 0.25 the value is 191.25, stored as 191. The difference is taken in
// int, so it cannot overflow the 16-bit channels.
int16_t BlendChannel(int16_t from, int16_t to, float fraction)
{
    const float value = static_cast<float>(from) + static_cast<float>(to - from) * fraction;
    // Truncated toward zero, never rounded; a NaN reads as 0.
    if (!(value > 0.0f))
        return 0;
    // Clamped before the cast, because converting a float that does not fit into int16_t is
    // undefined.
    if (value >= 255.0f)
        return 255;
    return static_cast<int16_t>(value);
}

qv::graphics::Color BlendColor(const qv::graphics::Color& from, const qv::graphics::Color& to, float fraction)
{
    qv::graphics::Color c;
    c.Red = BlendChannel(from.Red, to.Red, fraction);
    c.Green = BlendChannel(from.Green, to.Green, fraction);
    c.Blue = BlendChannel(from.Blue, to.Blue, fraction);
    c.Alpha = BlendChannel(from.Alpha, to.Alpha, fraction);
    return c;
}

// The explicit int arguments are needed: the literals are int and the channel is int16_t, so the
// template type could not be deduced.
int16_t ClampChannel(int16_t v) { return static_cast<int16_t>(std::min<int>(255, std::max<int>(0, v))); }

qv::graphics::Color ClampColor(const qv::graphics::Color& c)
{
    return qv::graphics::Color(ClampChannel(c.Alpha), ClampChannel(c.Red), ClampChannel(c.Green), ClampChannel(c.Blue));
}

// Each child is tested before its own descendants, and those before the next sibling, so with
// duplicate ids the first in document order wins. The group passed in is not tested itself. Null
// when nothing matches.
const qv::core::CSettingsGroup* FindGuiEffectIn(const qv::core::CSettingsGroup& group, const std::string& id)
{
    static const qv::StringA88 idKey("id");
    for (const qv::core::CSettingsGroup* child = group.GetFirstChildRef(); child; child = child->GetNextSiblingRef())
    {
        if (child->GetId().Compare("gui_effect") == 0 && child->GetValue(idKey) == id)
            return child;
        if (const qv::core::CSettingsGroup* found = FindGuiEffectIn(*child, id))
            return found;
    }
    return nullptr;
}

qv::graphics::Color ReadColor(const char* effectId, const char* key)
{
    // A missing colour reads as all channels 0 (the GUI colour reader's rule).
    return qv::gui::GetColorValue(FindGuiEffectSettings(effectId), qv::StringA88(key));
}

// A missing time reads as 0, which makes the effect jump to its end as soon as it starts.
float ReadTime(const char* effectId, const char* key)
{
    return GetDataFloat(FindGuiEffectSettings(effectId), key, 0.0f);
}

// Ids for the settings lookup. The factory names in RegisterWindowEffects are separate wide
// literals, so a change here does not reach them.
const char* const ShowEffectId = "show_window_effect";
const char* const HideEffectId = "hide_window_effect";
const char* const ShadowEffectId = "shadow_window_effect";

} // namespace

float GetWidgetEffectTime() { return GetTimeManager().GetTime(); }

const qv::core::CSettingsGroup& FindGuiEffectSettings(const std::string& id)
{
    const qv::core::CSettingsGroup* found = FindGuiEffectIn(GetEffectsSettings(), id);
    // Callers read from the result without a null test; on the empty group each read falls back to
    // its default.
    return found ? *found : qv::core::CSettingsGroup::Empty();
}

void RegisterWindowEffects()
{
    qv::gui::CEffectFactory& factory = qv::gui::CEffectFactory::Instance();
    // The creators pass no arguments: the effects read their scales and times from the settings
    // when they are constructed.
    factory.Register(L"show_window_effect", []() -> qv::gui::CEffect* { return new CWindowShowEffect(); });
    factory.Register(L"hide_window_effect", []() -> qv::gui::CEffect* { return new CWindowHideEffect(); });
}

void FillScreen(qv::graphics::CRenderer& renderer, const qv::graphics::Color& color)
{
    // Screen coordinates are those under the identity transform. Setting it
    // outright gives what multiplying by the inverse would, and also works
    // when the widget is scaled to nothing and has no inverse.
    renderer.PushState();
    renderer.GetRenderState().SetMatrix(qv::misc::MatrixIdentity());
    const qv::misc::Vector<int> res = renderer.GetSourceResolution();
    const float w = static_cast<float>(res.X), h = static_cast<float>(res.Y);
    renderer.RenderFilledPoly4(qv::misc::Poly<4>(qv::misc::Vector<float>(0.0f, 0.0f), qv::misc::Vector<float>(w, 0.0f),
                                                 qv::misc::Vector<float>(w, h), qv::misc::Vector<float>(0.0f, h)),
                               color);
    // Brings back the widget's transform, which its own drawing after PreDraw still needs.
    renderer.PopState();
}

// --- colour ---

CColorChangeEffect::CColorChangeEffect(const qv::graphics::Color& target, float duration, float delay)
    : m_Target(ClampColor(target)), m_StartTime(delay), m_Duration(duration)
{
}

void CColorChangeEffect::InitWidget(qv::gui::CBaseWidget& widget)
{
    // Read at attachment, not in the constructor: CWindowShowEffect first sets the begin colour on
    // the widget, and the fade has to start from that one.
    m_Start = widget.GetColor();
    m_StartTime += GetWidgetEffectTime();
}

void CColorChangeEffect::UpdateWidget(qv::gui::CBaseWidget& widget)
{
    // Every step blends from the stored start colour, so a colour set by other code while the fade
    // runs is overwritten at the next update. During the delay the widget's colour is left alone.
    if (Interpolate(m_StartTime, m_Duration,
                    [&](float f, bool end) { widget.SetColor(end ? m_Target : BlendColor(m_Start, m_Target, f)); }))
        SetDead(true);
}

// --- position ---

CPositionChangeEffect::CPositionChangeEffect(const qv::misc::Vector<float>& target, float duration, float delay)
    : m_Target(target), m_StartTime(delay), m_Duration(duration)
{
}

void CPositionChangeEffect::InitWidget(qv::gui::CBaseWidget& widget)
{
    m_Start = widget.GetOffset();
    m_StartTime += GetWidgetEffectTime();
}

void CPositionChangeEffect::UpdateWidget(qv::gui::CBaseWidget& widget)
{
    // From (0, 100) to (200, 100) at fraction 0.25 the offset is (50, 100). The end sets the
    // target itself, since start + (target - start) can miss it by a rounding error.
    if (Interpolate(m_StartTime, m_Duration, [&](float f, bool end) {
            if (end)
                widget.SetOffset(m_Target.X, m_Target.Y);
            else
                widget.SetOffset(m_Start.X + (m_Target.X - m_Start.X) * f, m_Start.Y + (m_Target.Y - m_Start.Y) * f);
        }))
        SetDead(true);
}

// --- removal ---

CRemoveWidgetEffect::CRemoveWidgetEffect(float delay) : m_Delay(delay) {}

void CRemoveWidgetEffect::InitWidget(qv::gui::CBaseWidget&) { m_StartTime = GetWidgetEffectTime(); }

void CRemoveWidgetEffect::UpdateWidget(qv::gui::CBaseWidget& widget)
{
    // The delay stays apart from the start time and is added only in this test; a delay of 0 marks
    // the widget at the first update.
    if (GetWidgetEffectTime() >= m_StartTime + m_Delay)
    {
        widget.AddFlags(qv::gui::CBaseWidget::FlagDead);
        SetDead(true);
    }
}

// --- show / hide scale ---

CWindowShowHideBaseEffect::CWindowShowHideBaseEffect(const std::string& name)
    : m_BeginScale(1.0f, 1.0f), m_EndScale(1.0f, 1.0f)
{
    // With no settings under that name the scale runs from 1 to 1 in zero time, so the effect ends
    // at its first update without a visible change.
    const qv::core::CSettingsGroup& settings = FindGuiEffectSettings(name);
    m_BeginScale = GetDataVector(settings, "begin_scale", m_BeginScale);
    m_EndScale = GetDataVector(settings, "end_scale", m_EndScale);
    m_Duration = GetDataFloat(settings, "time", 0.0f);
    m_StartTime = GetDataFloat(settings, "shift_time", 0.0f);
}

void CWindowShowHideBaseEffect::InitWidget(qv::gui::CBaseWidget& widget)
{
    // All steps are computed from these saved values and not from the widget's current ones,
    // otherwise the scaling would pile up from frame to frame.
    m_SavedMatrix = widget.GetRotation();
    m_SavedSize = widget.GetSize();
    m_SavedOffset = widget.GetOffset();
    m_StartTime += GetWidgetEffectTime();
    widget.AddFlags(qv::gui::CBaseWidget::FlagDisabled);
}

void CWindowShowHideBaseEffect::ApplyScale(qv::gui::CBaseWidget& widget, float sx, float sy, bool matrixFirst) const
{
    // Half of the lost size goes to each side, which keeps the centre in place. With an unrotated
    // widget at x 100, 200 wide, a scale of 0.5 gives x = 150 and a drawn span of 150 to 250: the
    // centre stays at 200. A scale above 1 moves the offset the other way.
    const float x = m_SavedOffset.X + (1.0f - sx) * m_SavedSize.X * 0.5f;
    const float y = m_SavedOffset.Y + (1.0f - sy) * m_SavedSize.Y * 0.5f;
    // The scale is multiplied onto the saved matrix, so a rotation the widget already had is kept.
    const qv::misc::FloatMatrix matrix = m_SavedMatrix * qv::misc::MatrixScale(sx, sy);
    if (matrixFirst)
        widget.SetRotation(matrix);
    widget.SetOffset(x, y);
    if (!matrixFirst)
        widget.SetRotation(matrix);
}

void CWindowShowHideBaseEffect::UpdateWidget(qv::gui::CBaseWidget& widget)
{
    const bool finished = Interpolate(m_StartTime, m_Duration, [&](float f, bool end) {
        if (end)
            ApplyScale(widget, m_EndScale.X, m_EndScale.Y, true);
        else
            ApplyScale(widget, m_BeginScale.X + (m_EndScale.X - m_BeginScale.X) * f,
                       m_BeginScale.Y + (m_EndScale.Y - m_BeginScale.Y) * f, false);
    });
    if (finished)
    {
        // The widget stays disabled through the delay as well: a shift of 100 and a time of 300
        // make it 400 ms.
        widget.RemFlags(qv::gui::CBaseWidget::FlagDisabled);
        SetDead(true);
    }
}

// --- opening ---

CWindowShowEffect::CWindowShowEffect() : CWindowShowHideBaseEffect(ShowEffectId) {}

void CWindowShowEffect::InitWidget(qv::gui::CBaseWidget& widget)
{
    CWindowShowHideBaseEffect::InitWidget(widget);
    const float time = ReadTime(ShowEffectId, "time");
    // Read again from the settings because the base call has already turned m_StartTime into a
    // point in time. The effects below add the clock themselves and need the plain delay.
    const float shift = ReadTime(ShowEffectId, "shift_time");
    // The last argument leaves a static shadow behind when the fade is over, so the screen stays
    // dimmed while the window is open.
    widget.AddEffect(qv::gui::EffectPtr(new CWindowChangeShadowEffect(
        ReadColor(ShadowEffectId, "no_shadow_color"), ReadColor(ShadowEffectId, "shadow_color"), time, shift, true)));
    // The window's own colour has to be read before the next line replaces it; it is the target of
    // the fade. Setting the begin colour at once also covers the delay, during which the fade does
    // not touch the colour.
    const qv::graphics::Color own = widget.GetColor();
    widget.SetColor(ReadColor(ShowEffectId, "begin_color"));
    widget.AddEffect(qv::gui::EffectPtr(new CColorChangeEffect(own, time, shift)));
}

// --- closing ---

CWindowHideEffect::CWindowHideEffect() : CWindowShowHideBaseEffect(HideEffectId) {}

void CWindowHideEffect::InitWidget(qv::gui::CBaseWidget& widget)
{
    // Has to be read before the base call, which sets this very flag.
    const bool wasDisabled = (widget.GetFlags() & qv::gui::CBaseWidget::FlagDisabled) != 0;
    CWindowShowHideBaseEffect::InitWidget(widget);
    // The lasting shadow ends here because the proxy brings a shadow fade of its own; with both,
    // the screen would be darkened twice. The effects are only marked, so the list does not change
    // while it is walked.
    for (const qv::gui::EffectPtr& effect : widget.GetEffects())
        if (dynamic_cast<CWindowShadowEffect*>(effect.get()))
            effect->SetDead(true);
    widget.RemFlags(qv::gui::CBaseWidget::FlagDead);

    auto* window = dynamic_cast<qv::gui::CBaseWindow*>(&widget);
    // The proxy needs a parent window to live in. Without one this effect stays alive and ends in
    // UpdateWidget after a single step.
    if (!window || !window->GetParentWindow())
        return;

    const float time = ReadTime(HideEffectId, "time");
    const float shift = ReadTime(HideEffectId, "shift_time");
    // The constructor has already added the proxy to the parent window, whose reference keeps it
    // alive after this function returns.
    qv::gui::WidgetPtr proxy(new CDrawWindowWidget(boost::intrusive_ptr<qv::gui::CBaseWindow>(window)));
    // The colours are swapped against the opening, and no static shadow is left at the end.
    proxy->AddEffect(qv::gui::EffectPtr(new CWindowChangeShadowEffect(
        ReadColor(ShadowEffectId, "shadow_color"), ReadColor(ShadowEffectId, "no_shadow_color"), time, shift, false)));
    // The plain base effect, not a CWindowHideEffect, which would finish after its first step
    // instead of playing the whole animation.
    proxy->AddEffect(qv::gui::EffectPtr(new CWindowShowHideBaseEffect(HideEffectId)));
    // With a time of 300 and a shift of 100 the proxy is marked dead after 400 ms, the moment at
    // which the other three effects reach their end.
    proxy->AddEffect(qv::gui::EffectPtr(new CRemoveWidgetEffect(time + shift)));
    proxy->AddEffect(qv::gui::EffectPtr(new CColorChangeEffect(ReadColor(HideEffectId, "end_color"), time, shift)));

    // The proxy animates from here on; the window itself is let go by its
    // parent and no longer updated, so this effect would never run its step
    // and would leave the window disabled (and rescale it should the window
    // be shown again). It ends now and gives the window its flag back.
    if (!wasDisabled)
        widget.RemFlags(qv::gui::CBaseWidget::FlagDisabled);
    SetDead(true);
}

void CWindowHideEffect::UpdateWidget(qv::gui::CBaseWidget& widget)
{
    CWindowShowHideBaseEffect::UpdateWidget(widget);
    SetDead(true);
}

// --- shadows ---

CWindowShadowEffect::CWindowShadowEffect() : m_Color(ReadColor(ShadowEffectId, "shadow_color")) {}

void CWindowShadowEffect::PreDraw(qv::gui::CBaseWidget&, qv::graphics::CRenderer* renderer)
{
    // The dead test makes the shadow vanish as soon as CWindowHideEffect marks it, even if the
    // effect is still in the widget's list.
    if (!IsDead() && renderer)
        FillScreen(*renderer, m_Color);
}

CWindowChangeShadowEffect::CWindowChangeShadowEffect(const qv::graphics::Color& from, const qv::graphics::Color& to,
                                                     float duration, float delay, bool staticShadow)
    : m_From(from), m_To(to), m_StartTime(delay), m_Duration(duration), m_StaticShadow(staticShadow)
{
}

void CWindowChangeShadowEffect::InitWidget(qv::gui::CBaseWidget&) { m_StartTime += GetWidgetEffectTime(); }

void CWindowChangeShadowEffect::UpdateWidget(qv::gui::CBaseWidget& widget)
{
    // This also holds for a zero duration: PreDraw then shows no fade at all, but the handover
    // below still happens once the delay is over.
    if (GetWidgetEffectTime() < m_StartTime + m_Duration)
        return;
    SetDead(true);
    // The static shadow reads "shadow_color" itself and does not take m_To. CWindowShowEffect
    // passes that same colour as the target, so there is no jump at the handover.
    if (m_StaticShadow)
        widget.AddEffect(qv::gui::EffectPtr(new CWindowShadowEffect()));
}

qv::graphics::Color CWindowChangeShadowEffect::ColorAt(float now) const
{
    // The time is capped because a draw can come after the end but before the update that finishes
    // the effect. With start 1000 and duration 400, time 1100 gives 0.25 and 1500 counts as 1400,
    // giving 1. The caller must rule out a zero duration and a time before the start, as PreDraw
    // does.
    const float f = (std::min(now, m_StartTime + m_Duration) - m_StartTime) / m_Duration;
    return BlendColor(m_From, m_To, f);
}

void CWindowChangeShadowEffect::PreDraw(qv::gui::CBaseWidget&, qv::graphics::CRenderer* renderer)
{
    const float now = GetWidgetEffectTime();
    if (IsDead() || m_Duration == 0.0f || now < m_StartTime || !renderer)
        return;
    FillScreen(*renderer, ColorAt(now));
}

// --- proxy ---

CDrawWindowWidget::CDrawWindowWidget(const boost::intrusive_ptr<qv::gui::CBaseWindow>& window)
    : qv::gui::CWidget(qv::StringA88(), 0, 0), m_Window(window)
{
    // Without a window the proxy joins no parent and has nothing to draw but itself.
    if (!m_Window)
        return;
    // Must be read before the window is moved to (0, 0) below. The window is drawn inside the
    // proxy's transform: with both at (300, 200) it would appear at (600, 400).
    m_WindowOffset = m_Window->GetOffset();
    const qv::misc::Vector<float> size = m_Window->GetSize();
    SetOffset(m_WindowOffset.X, m_WindowOffset.Y);
    SetSize(size.X, size.Y);
    m_Window->SetOffset(0.0f, 0.0f);
    if (qv::gui::CBaseWindow* parent = m_Window->GetParentWindow())
    {
        // Keep this widget alive while the parent takes its reference.
        qv::gui::WidgetPtr self(this);
        parent->AddWidget(self);
    }
}

CDrawWindowWidget::~CDrawWindowWidget()
{
    // The window goes back to its place, should it be shown again.
    if (m_Window)
        m_Window->SetOffset(m_WindowOffset.X, m_WindowOffset.Y);
}

void CDrawWindowWidget::DoDraw(qv::graphics::CRenderer* renderer)
{
    qv::gui::CWidget::DoDraw(renderer);
    // The window is only drawn from here, not updated. The proxy's scale and offset apply to it,
    // which is how effects put on the proxy animate the window.
    if (m_Window && renderer)
        m_Window->Draw(renderer);
}

} // namespace kd
