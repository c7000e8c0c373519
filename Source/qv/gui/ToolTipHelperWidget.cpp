/*
 * Times how long the pointer stays over a widget and shows or hides its tip. Direct mouse moves
 * start the rest, DoUpdate shows the tip once the delay has passed, and a broadcast move outside
 * ends both.
 */
#include "qv/gui/ToolTipHelperWidget.h"

#include <cmath>

#include "qv/gui/GuiHost.h"
#include "qv/core/TimeManager.h"
#include "qv/gui/Window.h"

namespace qv {
namespace gui {

namespace {

int NowMs()
{
    const float t = qv::core::CTimeManager::Instance().GetTime();
    // Converting a float beyond the int range is undefined, so such times, infinities and NaN read
    // as 0.
    return std::isfinite(t) && std::fabs(t) < 2.0e9f ? static_cast<int>(t) : 0;
}

CWindow* TopWindowAsWindow()
{
    CGuiHost* app = CGuiHost::GetCurrent();
    if (!app)
        return nullptr;
    return dynamic_cast<CWindow*>(app->GetTopWindow().get());
}

} // namespace

CToolTipHelperWidget::CToolTipHelperWidget(const std::wstring& text)
    : CWidget("ToolTipHelperWidget", 0, BroadcastOnMouseMove), m_Text(text)
{
    m_Flags = FlagHidden;
}

void CToolTipHelperWidget::SetParentWidget(CBaseWidget* parent)
{
    CWidget::SetParentWidget(parent);
    SetAnchors(AnchorLeft | AnchorRight | AnchorTop | AnchorBottom);
}

bool CToolTipHelperWidget::OnMouseMove(const qv::misc::Vector<int>& point, int, bool broadcast)
{
    const bool inside = point.X >= 0 && point.Y >= 0 && static_cast<float>(point.X) < m_Size.X &&
                        static_cast<float>(point.Y) < m_Size.Y;
    if (broadcast)
    {
        if (inside)
            return false;
        if (m_Shown)
        {
            if (CWindow* top = TopWindowAsWindow())
                top->HideToolTip();
            m_Shown = false;
        }
        StopShowToolTip();
        return false;
    }
    if (inside)
    {
        // Only the first move sets the start time; later moves just update the point, so moving
        // within the widget does not restart the delay.
        if (!m_Hovering)
        {
            m_Hovering = true;
            m_HoverStart = NowMs();
        }
        m_HoverPoint = point;
    }
    return false;
}

void CToolTipHelperWidget::DoUpdate()
{
    if (!m_Hovering || m_Shown)
        return;
    if (NowMs() - m_HoverStart <= HoverDelayMs)
        return;
    // The nearest enclosing window; the tip shows only when it is the top window.
    CBaseWidget* node = m_Parent;
    // Climbs until a parent is not a CWidget or is null; the cast of null ends the loop too.
    while (CWidget* w = dynamic_cast<CWidget*>(node))
        node = w->GetParentWidget();
    CWindow* window = dynamic_cast<CWindow*>(node);
    if (window && window == TopWindowAsWindow())
    {
        const qv::misc::Vector<float> abs = GetAbsPos(false);
        // With the widget at (200, 100) and the pointer at (10, 5) inside it, the tip goes to
        // (210, 135).
        const qv::misc::Vector<int> at(static_cast<int>(abs.X) + m_HoverPoint.X,
                                       static_cast<int>(abs.Y) + m_HoverPoint.Y + TipOffsetY);
        window->ShowToolTip(at, GetText());
    }
    StopShowToolTip();
    // Set even when no window showed the tip, so there is one attempt until the pointer leaves.
    m_Shown = true;
}

} // namespace gui
} // namespace qv
