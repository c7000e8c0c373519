/*
 * Turns mouse input into a fraction and the fraction back into a thumb position. A press on the
 * track, a drag or a release goes through SetValueFromPoint to SetValue, which clamps, moves the
 * thumb with PlaceThumb and then reports through OnValueChanged to the parent. PlaceThumb and
 * SetValueFromPoint are inverse formulas over the same travel distance, so a change to one needs
 * the same change in the other. The constructor and Load both build the two pictures, and both
 * need the size set before the pictures are centred.
 */
#include "qv/gui/SliderWidget.h"

#include <algorithm>

#include "qv/gui/ButtonSound.h"
#include "qv/gui/TemplateValues.h"

namespace qv {
namespace gui {

using qv::graphics::CImage;
using qv::misc::Vector;

namespace {

constexpr int kAllAnchors = CWidget::AnchorLeft | CWidget::AnchorRight | CWidget::AnchorTop | CWidget::AnchorBottom;

} // namespace

CSliderWidget::CSliderWidget() : CSliderWidget(CImage(), CImage(), qv::StringA88(), 0, 0) {}

CSliderWidget::CSliderWidget(const CImage& sliderImage, const CImage& thumbImage, const qv::StringA88& id,
                             uint32_t layer, int broadcastMask)
    : CWidget(id, layer, broadcastMask | BroadcastOnMouseMove | BroadcastOnMouseUp),
      m_Thumb(new CImageWidget(thumbImage, qv::StringA88(), 0, 0)),
      m_Track(new CImageWidget(sliderImage, qv::StringA88(), 0, 0))
{
    m_Track->SetAnchors(kAllAnchors);
    const Vector<float> tex = TextureSize(m_Track.get());
    // Both pictures must exist by now, because SetSize takes the height from their textures and
    // places the thumb. With a 200x10 track and a 16x24 thumb the slider becomes 200x24, and a
    // track widget 10 high is then centred at y = 7.
    SetSize(tex.X, tex.Y);
    m_Thumb->SetOffset(0.0f, (m_Size.Y - m_Thumb->GetSize().Y) * 0.5f);
    m_Thumb->SetAnchors(AnchorLeft | AnchorTop);
    m_Thumb->GetImage().SetFlags(m_Thumb->GetImage().GetFlags() | CImage::FlagIntDest);
    m_Track->GetImage().SetFlags(m_Track->GetImage().GetFlags() | CImage::FlagBoxImage | CImage::FlagIntDest);
    m_Track->SetOffset(0.0f, (m_Size.Y - m_Track->GetSize().Y) * 0.5f);
    AddWidget(m_Track);
    AddWidget(m_Thumb);
    PlaceThumb();
}

CSliderWidget::~CSliderWidget() = default;

void CSliderWidget::PlaceThumb()
{
    if (!m_Thumb)
        return;
    // The travel is the width less both insets and the thumb. With width 200, insets 10 and 10,
    // thumb 20 and value 0.5, x is 160 * 0.5 + 10 = 90, which puts the thumb's centre at 100.
    const float x = (m_Size.X - m_Insets.Left - m_Insets.Right - m_Thumb->GetSize().X) * m_Value + m_Insets.Left;
    m_Thumb->SetOffset(x, m_Thumb->GetOffset().Y);
}

void CSliderWidget::SetValue(float value, bool notify)
{
    // NaN counts as 0.
    m_Value = value > 1.0f ? 1.0f : (value >= 0.0f ? value : 0.0f);
    // The thumb moves before the report, so a listener finds value and picture in agreement. The
    // report goes out even if the value did not change.
    PlaceThumb();
    if (notify)
        OnValueChanged();
}

void CSliderWidget::SetValueFromPoint(int x)
{
    const float tw = m_Thumb ? m_Thumb->GetSize().X : 0.0f;
    const float avail = m_Size.X - m_Insets.Left - m_Insets.Right - tw;
    // Half a thumb is taken off so that its centre, not its left edge, lands on x. With the
    // numbers of PlaceThumb, x = 100 gives 100 - 10 - 10 = 80, and 80 / 160 = 0.5.
    float p = (static_cast<float>(x) - m_Insets.Left) - tw * 0.5f;
    // A thumb wider than the free space makes avail negative. The bounds then swap: with avail =
    // -10, p stays in [-10, 0] and p / avail still lies in [0, 1].
    p = std::min(std::max(p, std::min(avail, 0.0f)), std::max(avail, 0.0f));
    // With no travel at all the value becomes 0 instead of a division by zero.
    SetValue(avail != 0.0f ? p / avail : 0.0f, true);
}

void CSliderWidget::OnValueChanged()
{
    if (m_Parent)
        m_Parent->OnChildAction("value_changed", this);
}

void CSliderWidget::SetSize(float w, float)
{
    CBaseWidget::SetSize(w, GetPreferredSize().Y);
    // The travel depends on the width, so the thumb is placed again for the unchanged value.
    PlaceThumb();
}

Vector<float> CSliderWidget::GetPreferredSize()
{
    const Vector<float> track = TextureSize(m_Track.get());
    const Vector<float> thumb = TextureSize(m_Thumb.get());
    return Vector<float>(track.X, std::max(track.Y, thumb.Y));
}

bool CSliderWidget::OnMouseDown(const Vector<int>& point, MouseButtons button, int keyboardState, bool broadcast)
{
    CWidget::OnMouseDown(point, button, keyboardState, broadcast);
    const float px = static_cast<float>(point.X), py = static_cast<float>(point.Y);
    const Vector<float> t0 = m_Thumb->GetOffset(), ts = m_Thumb->GetSize();
    // The thumb is tested before the track it covers, so grabbing it starts a drag without making
    // the value jump.
    if (px >= t0.X && px < t0.X + ts.X && py >= t0.Y && py < t0.Y + ts.Y)
    {
        m_Dragging = true;
        PlayGuiSound(m_Sound);
        return true;
    }
    const float top = m_Track->GetOffset().Y, bottom = top + m_Track->GetSize().Y;
    if (px >= 0.0f && px < m_Size.X && py >= top && py < bottom)
    {
        // A press beside the thumb jumps there but leaves m_Dragging unset, so later moves do not
        // change the value.
        SetValueFromPoint(point.X);
        PlayGuiSound(m_Sound);
        return true;
    }
    return false;
}

bool CSliderWidget::OnMouseMove(const Vector<int>& point, int keyboardState, bool broadcast)
{
    CWidget::OnMouseMove(point, keyboardState, broadcast);
    if (!m_Dragging)
        return false;
    SetValueFromPoint(point.X);
    return true;
}

bool CSliderWidget::OnMouseUp(const Vector<int>& point, MouseButtons button, int keyboardState, bool broadcast)
{
    CWidget::OnMouseUp(point, button, keyboardState, broadcast);
    if (!m_Dragging)
        return false;
    // The release point gives the last value. m_Dragging is cleared afterwards, so a parent
    // handling this "value_changed" still sees IsDragging() as true.
    SetValueFromPoint(point.X);
    PlayGuiSound(m_Sound);
    m_Dragging = false;
    return true;
}

void CSliderWidget::Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates)
{
    const qv::core::CSettingsGroup& tmpl = FindTemplate(element, templates, "slider_template");

    m_Sound = qv::StringA88(tmpl.GetValue("sound"));
    FloatInsets in;
    if (const qv::core::CSettingsGroup* insets = tmpl.GetChildRef("insets"))
    {
        ReadFloat(*insets, "left", in.Left);
        ReadFloat(*insets, "top", in.Top);
        ReadFloat(*insets, "right", in.Right);
        ReadFloat(*insets, "bottom", in.Bottom);
    }
    // The insets go in before the sizes and the value, since PlaceThumb computes the travel from
    // them.
    SetInsets(in);

    // The pictures made earlier stay children behind the new ones.
    m_Track.reset(new CImageWidget(qv::StringA88(tmpl.GetValue("slider_image")), qv::StringA88(), 0, 0));
    m_Track->SetAnchors(kAllAnchors);
    const Vector<float> tex = TextureSize(m_Track.get());
    SetSize(tex.X, tex.Y);

    m_Thumb.reset(new CImageWidget(qv::StringA88(tmpl.GetValue("thumb_image")), qv::StringA88(), 0, 0));
    m_Thumb->SetOffset(0.0f, (m_Size.Y - m_Thumb->GetSize().Y) * 0.5f);
    m_Thumb->SetAnchors(AnchorLeft | AnchorTop);
    m_Thumb->GetImage().SetFlags(m_Thumb->GetImage().GetFlags() | CImage::FlagIntDest);
    m_Track->GetImage().SetFlags(m_Track->GetImage().GetFlags() | CImage::FlagBoxImage | CImage::FlagIntDest);
    m_Track->SetOffset(0.0f, (m_Size.Y - m_Track->GetSize().Y) * 0.5f);
    AddWidget(m_Track);
    AddWidget(m_Thumb);

    float value = 0.0f;
    ReadFloat(element, "value", value);
    // The notifying form is used, so a parent that is already set hears "value_changed" during
    // loading too.
    SetValue(value, true);
    CWidget::Load(element, templates);
}

} // namespace gui
} // namespace qv
