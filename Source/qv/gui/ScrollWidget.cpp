/*
 * Turns clicks, drags and wheel movement into one number and shows it through the thumb. Each
 * input ends in SetValue, which limits the number, moves the thumb and notifies the parent. The
 * thumb's length and position are both derived from the trough's current size, so a change of
 * size, range or page goes through UpdateThumbSize, which ends in PlaceThumb. Mouse handlers let
 * the children act first and compare button states before and after to learn what was pressed or
 * released.
 */
#include "qv/gui/ScrollWidget.h"

#include <algorithm>
#include <cmath>

#include "qv/gui/ButtonSound.h"
#include "qv/gui/TemplateValues.h"

namespace qv {
namespace gui {

using qv::graphics::CImage;
using qv::misc::Vector;

CScrollWidget::CScrollWidget() : CScrollWidget(CImage(), CImage(), CImage(), CImage(), true, qv::StringA88(), 0, 0)
{
}

CScrollWidget::CScrollWidget(const CImage& backImage, const CImage& thumbImage, const CImage& topImage,
                             const CImage& bottomImage, bool vertical, const qv::StringA88& id, uint32_t layer,
                             int broadcastMask)
    : CWidget(id, layer, broadcastMask | BroadcastOnMouseMove | BroadcastOnMouseUp),
      m_Thumb(new CButtonWidget(thumbImage, LabelWidgetPtr(), qv::StringA88(), 0, 0)),
      m_TopButton(new CButtonWidget(topImage, LabelWidgetPtr(), qv::StringA88(), 0, 0)),
      m_BottomButton(new CButtonWidget(bottomImage, LabelWidgetPtr(), qv::StringA88(), 0, 0)),
      m_Back(new CImageWidget(backImage, qv::StringA88(), 0, 0)), m_Vertical(vertical)
{
    const Vector<float> top = m_TopButton->GetSize(), bottom = m_BottomButton->GetSize();
    const Vector<float> back = m_Back->GetSize();
    // The trough gets the longer of the thumb and back pictures. With arrows of 16, a back of 100
    // and a thumb of 30, L is 100 and a vertical bar is 132 high.
    const float L = std::max(Along(m_Thumb->GetSize()), Along(back));
    float W, H;
    if (m_Vertical)
    {
        W = std::max({back.X, bottom.X, top.X});
        H = top.Y + L + bottom.Y;
    }
    else
    {
        W = top.X + L + bottom.X;
        H = std::max({back.Y, bottom.Y, top.Y});
    }
    SetSize(W, H);
    LayOut(W, H, L);
    AddWidget(m_Back);
    AddWidget(m_Thumb);
    AddWidget(m_TopButton);
    AddWidget(m_BottomButton);
    // SetSize above already sized the thumb, but against the trough as it was before LayOut gave
    // it its length.
    UpdateThumbSize();
}

CScrollWidget::~CScrollWidget() = default;

void CScrollWidget::LayOut(float W, float H, float length)
{
    const Vector<float> top = m_TopButton->GetSize(), bottom = m_BottomButton->GetSize();
    const Vector<float> thumb = m_Thumb->GetSize();
    // Added to the flags already there, so those the image came with survive.
    m_Back->GetImage().SetFlags(m_Back->GetImage().GetFlags() | CImage::FlagBoxImage | CImage::FlagIntDest);
    if (m_Vertical)
    {
        // The trough is tied to both ends so that it can stretch with the bar, while each arrow is
        // tied to its own end and the thumb to the start.
        m_Back->SetAnchors(AnchorTop | AnchorBottom);
        m_Back->SetOffset(0.0f, top.Y);
        m_Back->SetSize(W, length);
        m_Thumb->SetAnchors(AnchorTop);
        m_Thumb->SetOffset((W - thumb.X) * 0.5f, top.Y);
        m_TopButton->SetAnchors(AnchorTop);
        m_TopButton->SetOffset((W - top.X) * 0.5f, 0.0f);
        m_BottomButton->SetAnchors(AnchorBottom);
        m_BottomButton->SetOffset((W - bottom.X) * 0.5f, length + top.Y);
    }
    else
    {
        m_Back->SetAnchors(AnchorLeft | AnchorRight);
        m_Back->SetOffset(top.X, 0.0f);
        m_Back->SetSize(length, H);
        m_Thumb->SetAnchors(AnchorLeft);
        m_Thumb->SetOffset(top.X, (H - thumb.Y) * 0.5f);
        m_TopButton->SetAnchors(AnchorLeft);
        m_TopButton->SetOffset(0.0f, (H - top.Y) * 0.5f);
        m_BottomButton->SetAnchors(AnchorRight);
        m_BottomButton->SetOffset(length + top.X, (H - bottom.Y) * 0.5f);
    }
}

void CScrollWidget::SetValue(float value)
{
    // Not negative, because the page size is kept within the max value. When the two are equal, 0
    // is the only value left.
    const float top = m_MaxValue - m_PageSize;
    // NaN counts as 0.
    m_Value = value > top ? top : (value >= 0.0f ? value : 0.0f);
    PlaceThumb();
    OnValueChanged();
}

void CScrollWidget::SetMaxValue(float maxValue)
{
    const float m = maxValue >= 1.0f ? maxValue : 1.0f;
    // The old max value is at least 1, so the division is defined. A value of 30 out of 100
    // becomes 60 when the max value goes to 200, which leaves the thumb's relative position as it
    // was.
    m_Value *= m / m_MaxValue;
    m_MaxValue = m;
    if (m_PageSize > m)
        m_PageSize = m;
    UpdateThumbSize();
}

void CScrollWidget::SetPageSize(float pageSize)
{
    float p = pageSize >= 1.0f ? pageSize : 1.0f;
    m_PageSize = std::min(p, m_MaxValue);
    UpdateThumbSize();
}

void CScrollWidget::UpdateThumbSize()
{
    if (!m_Thumb || !m_Back)
        return;
    // A trough of 100 with page 20 and max value 300 gives 6.67, rounded up to 7.
    const float length = std::ceil(m_PageSize / m_MaxValue * Along(m_Back->GetSize()));
    const Vector<float> s = m_Thumb->GetSize();
    if (m_Vertical)
        m_Thumb->SetSize(s.X, length);
    else
        m_Thumb->SetSize(length, s.Y);
    // The start depends on the trough and the range too, and these may be what changed.
    PlaceThumb();
}

void CScrollWidget::PlaceThumb()
{
    if (!m_Thumb || !m_Back)
        return;
    // Value 50 of 200 on a trough of 100 that starts at 16 puts the thumb at 25 + 16 = 41.
    const float start = m_Value / m_MaxValue * Along(m_Back->GetSize()) + Along(m_Back->GetOffset());
    const Vector<float> at = m_Thumb->GetOffset();
    if (m_Vertical)
        m_Thumb->SetOffset(at.X, start);
    else
        m_Thumb->SetOffset(start, at.Y);
}

void CScrollWidget::OnValueChanged()
{
    if (m_Parent)
        m_Parent->OnChildAction("value_changed", this);
}

void CScrollWidget::SetSize(float w, float h)
{
    // An across size of 0 counts as not set yet, so the first non-zero one is taken and later ones
    // are ignored.
    if (m_Vertical && m_Size.X != 0.0f)
        w = m_Size.X;
    else if (!m_Vertical && m_Size.Y != 0.0f)
        h = m_Size.Y;
    CBaseWidget::SetSize(w, h);
    UpdateThumbSize();
}

Vector<float> CScrollWidget::GetPreferredSize()
{
    const Vector<float> t = m_TopButton->GetPreferredSize();
    const Vector<float> b = m_BottomButton->GetPreferredSize();
    const Vector<float> u = m_Thumb->GetPreferredSize();
    // Measured by its texture, because LayOut stretches the trough widget itself.
    const Vector<float> B = TextureSize(m_Back.get());
    if (m_Vertical)
        return Vector<float>(std::max({B.X, b.X, t.X}), b.Y + t.Y + std::max(u.Y, B.Y));
    return Vector<float>(b.X + t.X + std::max(u.X, B.X), std::max({B.Y, b.Y, t.Y}));
}

bool CScrollWidget::OnMouseDown(const Vector<int>& point, MouseButtons button, int keyboardState, bool broadcast)
{
    const bool thumbWasHeld = ThumbHeld();
    if (CWidget::OnMouseDown(point, button, keyboardState, broadcast))
    {
        if (!thumbWasHeld && ThumbHeld())
        {
            PlayGuiSound(m_SoundOnDragAndDrop);
            // The distance from thumb start to pointer, kept for the whole drag so that the thumb
            // does not jump to the pointer. OnMouseMove subtracts it again, so the origin the
            // point is measured from cancels out.
            m_DragOffset = Along(point) - Along(m_Thumb->GetOffset());
        }
        return true;
    }
    if (m_Back->GetPoly().IsContains(static_cast<float>(point.X), static_cast<float>(point.Y)))
    {
        PlayGuiSound(m_SoundOnSetValue);
        const float s = Along(point) >= Along(m_Thumb->GetOffset()) ? 1.0f : -1.0f;
        // With page 20, a value of 30 goes to 50 or 10; SetValue stops the jump at the ends of the
        // range.
        SetValue(m_Value + m_PageSize * s);
        return true;
    }
    return false;
}

bool CScrollWidget::OnMouseMove(const Vector<int>& point, int keyboardState, bool broadcast)
{
    // The children's answer is dropped; whether the thumb is held decides if this move counts as a
    // drag.
    CWidget::OnMouseMove(point, keyboardState, broadcast);
    if (!ThumbHeld())
        return false;
    const float free = Along(m_Back->GetSize()) - Along(m_Thumb->GetSize());
    // A thumb that fills the trough has no room to move, and the division below would be by nearly
    // 0.
    if (std::fabs(free) < 0.01f)
        return false;
    // The reverse of PlaceThumb, measured over the room left to the thumb. With trough 100, thumb
    // 20, max value 500 and page 100, a thumb start 40 into the trough gives 40 * 400 / 80 = 200,
    // which PlaceThumb puts back at 40.
    SetValue((Along(point) - m_DragOffset - Along(m_Back->GetOffset())) * (m_MaxValue - m_PageSize) / free);
    return true;
}

bool CScrollWidget::OnMouseUp(const Vector<int>& point, MouseButtons button, int keyboardState, bool broadcast)
{
    // Read before the release reaches the buttons: a step happens on the release.
    const bool topWasPressed = m_TopButton->GetButtonState() == CButtonWidget::StatePressed;
    const bool bottomWasPressed = m_BottomButton->GetButtonState() == CButtonWidget::StatePressed;
    const bool thumbWasHeld = ThumbHeld();
    if (!CWidget::OnMouseUp(point, button, keyboardState, broadcast))
        return false;
    // Pressed before and no longer pressed now means that this release ended the press on the
    // arrow.
    if (topWasPressed && m_TopButton->GetButtonState() != CButtonWidget::StatePressed)
    {
        PlayGuiSound(m_SoundOnButtonPress);
        SetValue(m_Value - m_ButtonValue);
    }
    else if (bottomWasPressed && m_BottomButton->GetButtonState() != CButtonWidget::StatePressed)
    {
        PlayGuiSound(m_SoundOnButtonPress);
        SetValue(m_Value + m_ButtonValue);
    }
    else if (thumbWasHeld && !ThumbHeld())
        PlayGuiSound(m_SoundOnDragAndDrop);
    return true;
}

bool CScrollWidget::OnMouseWheel(const Vector<int>& point, int delta, int keyboardState, bool broadcast)
{
    // The children are offered the wheel first. A positive delta lowers the value: from 10, delta
    // 2 with factor 3 gives 4. The answer is true even when the value already stands at an end.
    if (!CWidget::OnMouseWheel(point, delta, keyboardState, broadcast))
        SetValue(m_Value - static_cast<float>(delta) * m_WheelFactor);
    return true;
}

void CScrollWidget::DoDraw(qv::graphics::CRenderer* renderer)
{
    CWidget::DoDraw(renderer);
}

void CScrollWidget::Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates)
{
    // The old parts must leave the child list while the members still point to them; further down
    // the members are given new widgets.
    RemoveWidget(m_Back.get());
    RemoveWidget(m_Thumb.get());
    RemoveWidget(m_TopButton.get());
    RemoveWidget(m_BottomButton.get());
    RemoveDeadWidgets();

    const qv::core::CSettingsGroup& tmpl = FindTemplate(element, templates, "scroll_template");

    m_SoundOnDragAndDrop = qv::StringA88(tmpl.GetValue("sound_on_drag_and_drop"));
    m_SoundOnButtonPress = qv::StringA88(tmpl.GetValue("sound_on_button_press"));
    m_SoundOnSetValue = qv::StringA88(tmpl.GetValue("sound_on_set_value"));
    // Without the key the orientation stays as it was, and any text other than "true" makes the
    // bar horizontal. It has to be settled before the sizes below, which depend on the axis.
    if (tmpl.IsValue("vertical"))
        m_Vertical = tmpl.GetValue("vertical") == "true";

    auto button = [&tmpl](const char* key) {
        return ButtonWidgetPtr(
            new CButtonWidget(CImage(qv::StringA88(tmpl.GetValue(key))), LabelWidgetPtr(), qv::StringA88(), 0, 0));
    };
    m_Thumb = button("thumb_image");
    m_TopButton = button("top_image");
    m_BottomButton = button("bottom_image");
    m_Back.reset(new CImageWidget(qv::StringA88(tmpl.GetValue("back_image")), qv::StringA88(), 0, 0));

    const Vector<float> pref = GetPreferredSize();
    SetSize(pref.X, pref.Y);
    // Read back instead of using pref, since SetSize keeps an across size that was set earlier.
    const float W = m_Size.X, H = m_Size.Y;
    const Vector<float> top = m_TopButton->GetSize(), bottom = m_BottomButton->GetSize();
    // The trough takes what the arrows leave: a height of 132 with two arrows of 16 gives 100.
    LayOut(W, H, m_Vertical ? H - top.Y - bottom.Y : W - top.X - bottom.X);
    // The bottom arrow sits at the far end of the whole widget.
    if (m_Vertical)
        m_BottomButton->SetOffset((W - bottom.X) * 0.5f, H - bottom.Y);
    else
        m_BottomButton->SetOffset(W - bottom.X, (H - bottom.Y) * 0.5f);
    AddWidget(m_Back);
    AddWidget(m_Thumb);
    AddWidget(m_TopButton);
    AddWidget(m_BottomButton);

    float maxValue = 0.0f;
    ReadFloat(element, "max_value", maxValue);
    // The max value comes before page and value because it bounds both. A missing key passes 0,
    // which SetMaxValue raises to 1.
    SetMaxValue(maxValue);
    float page = 0.0f;
    ReadFloat(element, "page_size", page);
    m_PageSize = std::min(std::max(1.0f, page), m_MaxValue);
    UpdateThumbSize();
    float value = 0.0f;
    ReadFloat(element, "value", value);
    // Replaces whatever value the rescaling in SetMaxValue left from before, now that the range is
    // final.
    SetValue(value);
    // Present keys replace the factors (empty counts 0); absent ones give 1.
    // A value that is not a number is logged and the factor stays 1.
    m_WheelFactor = 1.0f;
    if (element.IsValue("mouse_wheel_k"))
        ParseFloatValue(element.GetValue("mouse_wheel_k"), "mouse_wheel_k", m_WheelFactor);
    m_ButtonValue = 1.0f;
    if (element.IsValue("button_value"))
        ParseFloatValue(element.GetValue("button_value"), "button_value", m_ButtonValue);
    CWidget::Load(element, templates);
}

} // namespace gui
} // namespace qv
