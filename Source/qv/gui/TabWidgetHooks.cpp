// stand-in until the button and image widgets land (see TabWidgetHooks.h).
#include "qv/gui/TabWidgetHooks.h"

#include "qv/gui/TemplateValues.h"
#include "qv/misc/StringUtils.h"

namespace qv {
namespace gui {
namespace tabhook {

// The two broadcast flags let a release outside the button reach it, so that it can leave the
// pressed state.
CButtonWidget::CButtonWidget() : CWidget(qv::StringA88(), 0, BroadcastOnMouseMove | BroadcastOnMouseUp) {}

bool CButtonWidget::OnMouseDown(const qv::misc::Vector<int>& point, MouseButtons button, int keys, bool broadcast)
{
    CBaseWidget::OnMouseDown(point, button, keys, broadcast);
    // Broadcast presses may lie outside the button, so they do not press it.
    if (broadcast || m_State == StateDisabled)
        return false;
    m_State = StatePressed;
    return true;
}

bool CButtonWidget::OnMouseUp(const qv::misc::Vector<int>& point, MouseButtons button, int keys, bool broadcast)
{
    CBaseWidget::OnMouseUp(point, button, keys, broadcast);
    if (m_State == StateDisabled)
        return false;
    const bool inside = point.X >= 0 && point.Y >= 0 && point.X < m_Size.X && point.Y < m_Size.Y;
    const bool wasPressed = m_State == StatePressed;
    // The state is set before OnButtonPressed, so a handler that calls DisableButton keeps its
    // effect; set afterwards, this line would enable the button again. The former state is saved
    // above for the test that follows.
    m_State = inside ? StateOver : StateNormal;
    if (wasPressed && inside)
        OnButtonPressed();
    return !broadcast;
}

void CButtonWidget::OnButtonPressed()
{
    if (m_Parent)
        m_Parent->OnChildAction("pressed", this);
}

void CButtonWidget::DisableButton(bool disable)
{
    // Enabling goes to StateNormal from any state, so a press in progress is dropped and its
    // release reports nothing.
    m_State = disable ? StateDisabled : StateNormal;
}

void CButtonWidget::Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates)
{
    const qv::core::CSettingsGroup& tmpl =
        templates.GetChildByAttribute("button_template", "id", element.GetValue("button_template"));
    ReadFloat(tmpl, "width", m_Preferred.X);
    ReadFloat(tmpl, "height", m_Preferred.Y);
    m_Text = qv::misc::AsciiToWide(element.GetValue("text"));
    const qv::misc::Vector<float> p = GetPreferredSize();
    SetSize(p.X, p.Y);
    // Anything but the exact text "true" leaves the button enabled.
    DisableButton(element.GetValue("disabled") == "true");
    CWidget::Load(element, templates);
}

CImageWidget::CImageWidget(const qv::StringA88& textureId, const qv::StringA88& id, uint32_t layer, int mask)
    : CWidget(id, layer, mask), m_Image(textureId)
{
    AddFlags(FlagDisabled);
    // The widget starts at the size of the picture's own rectangle.
    const qv::misc::Rect<float>& r = m_Image.GetRect();
    SetSize(r.Width, r.Height);
}

void CImageWidget::SetSize(float w, float h)
{
    CBaseWidget::SetSize(w, h);
    // The drawn rectangle follows the widget's size, which does the stretching. Without a texture
    // it is left alone.
    if (m_Image.GetTexture())
        m_Image.SetRect(qv::misc::Rect<float>(0.0f, 0.0f, w, h));
}

void CImageWidget::DoDraw(qv::graphics::CRenderer* renderer)
{
    if (m_Image.GetTexture() && m_Size.X > 0.0f && m_Size.Y > 0.0f)
        m_Image.Draw(renderer);
    CWidget::DoDraw(renderer);
}

} // namespace tabhook
} // namespace gui
} // namespace qv
