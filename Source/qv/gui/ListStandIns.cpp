// stand-in until the image, scroll and button widgets land (see ListStandIns.h).
#include "qv/gui/ListStandIns.h"

#include <algorithm>

#include "qv/gui/TemplateValues.h"

namespace qv {
namespace gui {
namespace standin {

void ShowTextCursor() {}

// --- picture ---

CImageWidget::CImageWidget(const qv::graphics::CImage& image, const qv::StringA88& id, uint32_t layer, int mask)
    : CWidget(id, layer, mask), m_Image(image)
{
    Init();
}

CImageWidget::CImageWidget(const qv::StringA88& textureId, const qv::StringA88& id, uint32_t layer, int mask)
    : CWidget(id, layer, mask), m_Image(textureId)
{
    Init();
}

// Runs in both constructors once the image is built, so the widget starts at the size of the
// picture's rectangle.
void CImageWidget::Init()
{
    AddFlags(FlagDisabled);
    const qv::misc::Rect<float>& r = m_Image.GetRect();
    SetSize(r.Width, r.Height);
}

void CImageWidget::SetSize(float w, float h)
{
    CBaseWidget::SetSize(w, h);
    // A texture-less image keeps its rectangle as given (a zero size would
    // otherwise be replaced by the frame's).
    if (m_Image.GetTexture())
        m_Image.SetRect(qv::misc::Rect<float>(0.0f, 0.0f, w, h));
}

void CImageWidget::DoDraw(qv::graphics::CRenderer* renderer)
{
    // The picture needs a texture and a non-zero area. The base drawing follows in either case, so
    // what it draws lies over the picture.
    if (m_Image.GetTexture() && m_Size.X > 0.0f && m_Size.Y > 0.0f)
        m_Image.Draw(renderer);
    CWidget::DoDraw(renderer);
}

// --- scroll numbers ---

CScrollWidget::CScrollWidget(bool vertical, const qv::StringA88& id, uint32_t layer, int mask)
    : CWidget(id, layer, mask | BroadcastOnMouseMove | BroadcastOnMouseUp), m_Vertical(vertical)
{
}

void CScrollWidget::SetValue(float v)
{
    // The page is kept no larger than the maximum, so this limit is not negative. With a maximum
    // of 20 and a page of 5, a value of 18 becomes 15 and -2 becomes 0.
    const float top = m_MaxValue - m_PageSize;
    m_Value = std::max(0.0f, std::min(v, top));
    OnValueChanged();
}

void CScrollWidget::SetMaxValue(float m)
{
    m = std::max(1.0f, m);
    // Keeps the relative position: value 5 of 10 becomes 10 when the maximum rises to 20. The old
    // maximum starts at 1 and is held at 1 or more, so the division is sound. No "value_changed"
    // is sent from here.
    m_Value *= m / m_MaxValue;
    m_MaxValue = m;
    m_PageSize = std::min(m_PageSize, m);
}

void CScrollWidget::SetPageSize(float p)
{
    m_PageSize = std::min(std::max(1.0f, p), m_MaxValue);
}

void CScrollWidget::SetSize(float w, float h)
{
    // Once the across size is set, later calls change only the length. A vertical bar 16 wide
    // given (0, 200) becomes 16 by 200, so owners can pass 0 for the width.
    if (m_Vertical && m_Size.X != 0.0f)
        w = m_Size.X;
    else if (!m_Vertical && m_Size.Y != 0.0f)
        h = m_Size.Y;
    CBaseWidget::SetSize(w, h);
}

qv::misc::Vector<float> CScrollWidget::GetPreferredSize()
{
    // No pictures: only the across size it was given.
    return m_Vertical ? qv::misc::Vector<float>(m_Size.X, 0.0f) : qv::misc::Vector<float>(0.0f, m_Size.Y);
}

bool CScrollWidget::OnMouseWheel(const qv::misc::Vector<int>& point, int delta, int keys, bool broadcast)
{
    // The base class gets the wheel first. If it does not take it, a positive delta lowers the
    // value, so 5 with delta 1 and factor 1 becomes 4.
    if (!CBaseWidget::OnMouseWheel(point, delta, keys, broadcast))
        SetValue(m_Value - static_cast<float>(delta) * WheelFactor);
    return true;
}

void CScrollWidget::Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates)
{
    const qv::core::CSettingsGroup& tmpl =
        templates.GetChildByAttribute("scroll_template", "id", element.GetValue("scroll_template"));
    if (tmpl.IsValue("vertical"))
        m_Vertical = tmpl.GetValue("vertical") == "true";
    float w = 0.0f, h = 0.0f;
    ReadFloat(tmpl, "width", w);
    ReadFloat(tmpl, "height", h);
    // Calls the base version directly because the override would hold on to an across size set
    // earlier and ignore the template's.
    CBaseWidget::SetSize(w, h);
    float v = 0.0f;
    ReadFloat(element, "max_value", v);
    // The maximum comes first, then the page, then the value, since each is limited by the ones
    // before it. A maximum left at 0 is raised to 1.
    SetMaxValue(v);
    v = 0.0f;
    ReadFloat(element, "page_size", v);
    SetPageSize(v);
    v = 0.0f;
    ReadFloat(element, "value", v);
    SetValue(v);
    WheelFactor = 1.0f;
    ReadFloat(element, "mouse_wheel_k", WheelFactor);
    m_ButtonValue = 1.0f;
    ReadFloat(element, "button_value", m_ButtonValue);
    CWidget::Load(element, templates);
}

void CScrollWidget::OnValueChanged()
{
    if (m_Parent)
        m_Parent->OnChildAction("value_changed", this);
}

// --- push button ---

CButtonWidget::CButtonWidget(const qv::StringA88& id, uint32_t layer, int mask)
    : CWidget(id, layer, mask | BroadcastOnMouseUp)
{
}

bool CButtonWidget::OnMouseDown(const qv::misc::Vector<int>&, MouseButtons, int, bool broadcast)
{
    // A broadcast press does not arm the button, so a later release is ignored as well.
    if (broadcast)
        return false;
    m_Pressed = true;
    return true;
}

bool CButtonWidget::OnMouseUp(const qv::misc::Vector<int>& point, MouseButtons, int, bool broadcast)
{
    if (!m_Pressed)
        return false;
    // Cleared before the report, so a handler that asks IsPressed already sees the button
    // released.
    m_Pressed = false;
    // The point is in widget coordinates and the far edges are outside: a button 40 wide accepts x
    // from 0 to 39. A release elsewhere is consumed without a report.
    const bool inside = point.X >= 0 && point.Y >= 0 && point.X < m_Size.X && point.Y < m_Size.Y;
    if (inside && m_Parent)
        m_Parent->OnChildAction("pressed", this);
    (void)broadcast;
    return true;
}

void CButtonWidget::Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates)
{
    const qv::core::CSettingsGroup& tmpl =
        templates.GetChildByAttribute("button_template", "id", element.GetValue("button_template"));
    float w = 0.0f, h = 0.0f;
    ReadFloat(tmpl, "width", w);
    ReadFloat(tmpl, "height", h);
    // Kept apart from the current size, so layout can still ask for the template's size after the
    // button has been stretched.
    m_Preferred = qv::misc::Vector<float>(w, h);
    SetSize(w, h);
}

} // namespace standin

StandInScrollPtr MakeScrollWidget(bool vertical)
{
    return StandInScrollPtr(new ScrollWidgetClass(vertical, qv::StringA88(), 0, 0));
}

StandInButtonPtr MakeButtonWidget()
{
    return StandInButtonPtr(new ButtonWidgetClass(qv::StringA88(), 0, 0));
}

} // namespace gui
} // namespace qv
