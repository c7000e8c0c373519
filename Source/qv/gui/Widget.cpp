/*
 * Ties a widget to its parent and passes things along that link. Positions are summed up the chain
 * of parents, focus requests and action reports climb it, and a resize of the parent comes down
 * and is turned into a new offset and size by the anchors. Without a parent these calls do
 * nothing, or give the widget's own offset.
 */
#include "qv/gui/Widget.h"

#include "qv/gui/TemplateValues.h"

namespace qv {
namespace gui {

CWidget::CWidget(const qv::StringA88& id, uint32_t layer, int broadcastMask)
    : CBaseWidget(id), m_Layer(layer), m_BroadcastMask(broadcastMask)
{
}

CWidget::~CWidget() = default;

qv::misc::Vector<float> CWidget::GetAbsPos(bool throughWindows) const
{
    if (!m_Parent)
        return m_Offset;
    return m_Offset + m_Parent->GetAbsPos(throughWindows);
}

void CWidget::SetChildFocused(CWidget* w)
{
    if (m_Parent)
        m_Parent->SetChildFocused(w);
}

void CWidget::OnChildAction(const char* action, CWidget* sender)
{
    if (m_Parent)
        m_Parent->OnChildAction(action, sender);
}

void CWidget::Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates)
{
    CBaseWidget::Load(element, templates);
    ReadUnsigned(element, "layer", m_Layer);
}

void CWidget::SetParentWidget(CBaseWidget* parent)
{
    // A plain pointer that does not keep the parent alive, so ClearParentWidget has to be called
    // before the parent goes away.
    m_Parent = parent;
}

void CWidget::ClearParentWidget()
{
    m_Parent = nullptr;
}

void CWidget::SetFocused(bool focused)
{
    m_Focused = focused;
}

void CWidget::SetLayer(uint32_t layer)
{
    // Stored before the parent is told, because the parent gets only the widget and has to read
    // the new layer from it.
    m_Layer = layer;
    if (m_Parent)
        m_Parent->OnChildLayerChanged(this);
}

void CWidget::LayInFront(const CWidget& other)
{
    if (m_Parent)
        m_Parent->LayChildWidgetInFront(*this, other);
}

namespace {

// One axis of OnParentResized: position and size after the parent's extent
// changed from before to after.
void Anchor(bool low, bool high, float before, float after, float& pos, float& size)
{
    // Take a parent going from 200 to 300 and a child at 10 with size 50, so the far gap is 140.
    // Both edges: size 300 - 140 - 10 = 150. Far edge only: position 300 - 140 - 50 = 110.
    // Neither: factor 1.5, position 15 and size 75. Near edge only: nothing changes.
    if (low && high)
        size = after - (before - (pos + size)) - pos;
    else if (high)
        pos = after - (before - (pos + size)) - size;
    else if (!low)
    {
        // Proportional; an old extent of 0 gives no ratio, so nothing moves.
        if (before != 0.0f)
        {
            const float k = after / before;
            pos *= k;
            size *= k;
        }
    }
}

} // namespace

void CWidget::OnParentResized(float oldWidth, float oldHeight)
{
    if (!m_Parent)
        return;
    const qv::misc::Vector<float> parentSize = m_Parent->GetSize();
    float x = m_Offset.X, y = m_Offset.Y, w = m_Size.X, h = m_Size.Y;
    Anchor((m_Anchors & AnchorLeft) != 0, (m_Anchors & AnchorRight) != 0, oldWidth, parentSize.X, x, w);
    Anchor((m_Anchors & AnchorTop) != 0, (m_Anchors & AnchorBottom) != 0, oldHeight, parentSize.Y, y, h);
    // Both axes are worked out from the old offset and size before either setter runs, and a
    // setter is called only for a value that changed.
    if (qv::misc::Vector<float>(x, y) != m_Offset)
        SetOffset(x, y);
    if (qv::misc::Vector<float>(w, h) != m_Size)
        SetSize(w, h);
}

} // namespace gui
} // namespace qv
