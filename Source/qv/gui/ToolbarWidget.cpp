/*
 * Turns a press that the children leave alone into a drag of the panel, and builds the back
 * picture that gives the panel its size. OnMouseDown stores the grab point, and DragTo then shifts
 * the offset on moves and on the release. The button is only passed on, so any button starts or
 * ends a drag.
 */
#include "qv/gui/ToolbarWidget.h"

namespace qv {
namespace gui {

CToolbarWidget::CToolbarWidget() : CWidget(qv::StringA88(), 0, BroadcastOnMouseMove | BroadcastOnMouseUp) {}

CToolbarWidget::~CToolbarWidget() = default;

void CToolbarWidget::DragTo(const qv::misc::Vector<int>& point)
{
    // The point is relative to the toolbar, so its distance from the grab point is the shift still
    // owed: offset 100, grab 10 and point 14 give 104, where the pointer is at 10 again.
    SetOffset(m_Offset.X + static_cast<float>(point.X) - m_GrabPoint.X,
              m_Offset.Y + static_cast<float>(point.Y) - m_GrabPoint.Y);
}

bool CToolbarWidget::OnMouseDown(const qv::misc::Vector<int>& point, MouseButtons button, int keyboardState,
                                 bool broadcast)
{
    if (CBaseWidget::OnMouseDown(point, button, keyboardState, broadcast))
        return true;
    if (!m_Draggable)
        return false;
    m_Dragging = true;
    m_GrabPoint = qv::misc::Vector<float>(static_cast<float>(point.X), static_cast<float>(point.Y));
    return true;
}

bool CToolbarWidget::OnMouseMove(const qv::misc::Vector<int>& point, int keyboardState, bool broadcast)
{
    if (m_Dragging)
        DragTo(point);
    return CBaseWidget::OnMouseMove(point, keyboardState, broadcast);
}

bool CToolbarWidget::OnMouseUp(const qv::misc::Vector<int>& point, MouseButtons button, int keyboardState,
                               bool broadcast)
{
    if (m_Dragging)
        DragTo(point);
    m_Dragging = false;
    return CBaseWidget::OnMouseUp(point, button, keyboardState, broadcast);
}

void CToolbarWidget::Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates)
{
    if (m_BackImage)
        RemoveWidget(m_BackImage.get());
    if (element.IsValue("draggable"))
        m_Draggable = element.GetValue("draggable") == "true";
    m_BackImage.reset(new CImageWidget(element.GetValue("back_image"), qv::StringA88(), 0, 0));
    m_BackImage->GetImage().SetFlags(qv::graphics::CImage::FlagBoxImage);
    m_BackImage->SetOffset(0.0f, 0.0f);
    m_BackImage->SetAnchors(AnchorLeft | AnchorRight | AnchorTop | AnchorBottom);
    const qv::misc::Vector<float>& size = m_BackImage->GetSize();
    // Sized before the picture is added, so its anchors do not act here: a 100 wide picture in a
    // panel growing from 0 to 100 would become 100 - (0 - 100) - 0 = 200.
    SetSize(size.X, size.Y);
    AddWidget(m_BackImage);
    CWidget::Load(element, templates);
}

} // namespace gui
} // namespace qv
