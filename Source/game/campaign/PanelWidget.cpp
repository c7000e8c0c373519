/*
 * Turns a press, the moves after it and the release into changes of the panel's offset. The press
 * stores a grab point that stays fixed for the whole drag, and both moves and the release measure
 * against it. Loading again replaces the background picture and resizes the panel to the new one.
 */
#include "game/campaign/PanelWidget.h"

#include "qv/gui/ImageWidget.h"

namespace kd {
namespace le {

CPanelWidget::CPanelWidget()
    : CWidget(qv::StringA88(""), 0, BroadcastOnMouseMove | BroadcastOnMouseUp), m_GrabPoint(0.0f, 0.0f)
{
}

CPanelWidget::~CPanelWidget() { m_Background.reset(); }

void CPanelWidget::Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates)
{
    if (m_Background)
        m_Background->AddFlags(FlagDead); // the tree drops it at its next update
    m_Background.reset(new qv::gui::CImageWidget(qv::StringA88(element.GetValue(qv::StringA88("back_image"))),
                                                 qv::StringA88(""), 0, 0));
    m_Background->GetImage().SetFlags(qv::graphics::CImage::FlagBoxImage);
    m_Background->SetOffset(0.0f, 0.0f);
    // Tied to all four edges, the picture follows a panel size that the base load sets later.
    m_Background->SetAnchors(AnchorLeft | AnchorRight | AnchorTop | AnchorBottom);
    const qv::misc::Vector<float> size = m_Background->GetSize();
    SetSize(size.X, size.Y);
    AddWidget(m_Background);
    CWidget::Load(element, templates);
}

void CPanelWidget::DragTo(const qv::misc::Vector<int>& point)
{
    // Points count from the panel's own corner, so the grab point needs no update as the panel
    // moves: offset 100, grabbed at 10, pointer at 15 gives 105.
    const qv::misc::Vector<float>& offset = GetOffset();
    SetOffset(static_cast<float>(point.X) + offset.X - m_GrabPoint.X,
              static_cast<float>(point.Y) + offset.Y - m_GrabPoint.Y);
}

bool CPanelWidget::OnMouseDown(const qv::misc::Vector<int>& point, MouseButtons button, int keyboardState,
                               bool broadcast)
{
    if (CWidget::OnMouseDown(point, button, keyboardState, broadcast))
        return true;
    // The button is not checked, so any button starts a drag and any release ends it.
    m_Dragging = true;
    m_GrabPoint = qv::misc::Vector<float>(static_cast<float>(point.X), static_cast<float>(point.Y));
    return true;
}

bool CPanelWidget::OnMouseMove(const qv::misc::Vector<int>& point, int keyboardState, bool broadcast)
{
    if (m_Dragging)
        DragTo(point);
    return CWidget::OnMouseMove(point, keyboardState, broadcast);
}

bool CPanelWidget::OnMouseUp(const qv::misc::Vector<int>& point, MouseButtons button, int keyboardState,
                             bool broadcast)
{
    if (m_Dragging)
        DragTo(point);
    m_Dragging = false;
    return CWidget::OnMouseUp(point, button, keyboardState, broadcast);
}

} // namespace le
} // namespace kd
