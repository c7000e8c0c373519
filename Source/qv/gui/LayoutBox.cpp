/*
 * Sizes and positions a tree of nested boxes in two passes that Update runs in order. Measure
 * works from the leaves up and gives a box the size its content needs, while SetSize and
 * LayoutChildren hand sizes back down by flex share and stretching. Place then walks down and
 * turns the finished sizes into offsets, so it depends on Measure having run. For a box that
 * carries a widget, the widget holds the real size and insets, and Refresh copies them in before
 * they are used.
 */
#include "qv/gui/LayoutBox.h"

#include <algorithm>
#include <vector>

#include "qv/gui/TemplateValues.h"
#include "qv/gui/Widget.h"
#include "qv/gui/WidgetFactory.h"

namespace qv {
namespace gui {

typedef CBaseWidget::CLayoutBox CLayoutBox;

namespace {

// Main is the axis the children are lined up on and Cross the other one, so the passes need only
// one version of their sums. A child of 30 by 10 has main 30 and cross 10 in a horizontal box, and
// the reverse in a vertical one.
float Main(const qv::misc::Vector<float>& v, bool horizontal) { return horizontal ? v.X : v.Y; }
float Cross(const qv::misc::Vector<float>& v, bool horizontal) { return horizontal ? v.Y : v.X; }

// Position factor of the center and end choices (start and stretch: 0).
float PackFactor(uint32_t pack)
{
    // The factor is multiplied by the spare room: with 40 units left over, center shifts the
    // content by 20, end by 40 and start by 0.
    return pack == CLayoutBox::PackCenter ? 0.5f : pack == CLayoutBox::PackEnd ? 1.0f : 0.0f;
}
float AlignFactor(uint32_t align)
{
    return align == CLayoutBox::AlignCenter ? 0.5f : align == CLayoutBox::AlignEnd ? 1.0f : 0.0f;
}

} // namespace

CLayoutBox::CLayoutBox(CBaseWidget* widget) : m_Widget(widget) {}

// The widget can be resized without the box hearing of it, so the cached size and insets are read
// again before use. A pure box has no other source and keeps its own values.
void CLayoutBox::Refresh()
{
    if (m_Widget)
    {
        m_Size = m_Widget->GetSize();
        m_Insets = m_Widget->GetInsets();
    }
}

qv::misc::Vector<float> CLayoutBox::GetSize()
{
    Refresh();
    return m_Size;
}

// The reference points at the cached member, so a later Refresh changes what the caller sees
// through it.
const FloatInsets& CLayoutBox::GetInsets()
{
    Refresh();
    return m_Insets;
}

bool CLayoutBox::Skipped(const LayoutBoxPtr& child) const
{
    return !child || child->m_Orphan;
}

// An absolutely positioned child takes no room and is neither sized nor placed by its parent box,
// but Measure still descends into it because it is not skipped.
bool CLayoutBox::InLayout(const LayoutBoxPtr& child) const
{
    return !Skipped(child) && !child->m_AbsPos;
}

void CLayoutBox::AddChild(const LayoutBoxPtr& box)
{
    if (box)
        m_Children.push_back(box);
}

// The box may still sit in a parent's list after this. The flag makes the passes step over it, and
// the cleared pointer keeps its own methods away from the widget.
void CLayoutBox::Orphan()
{
    m_Widget = nullptr;
    m_Orphan = true;
}

void CLayoutBox::Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates,
                      CBaseWidget* owner)
{
    float width = 0.0f, height = 0.0f;
    ReadFloat(element, "width", width);
    ReadFloat(element, "height", height);
    // The loaded width and height act as a lower limit only, so content may still make the box
    // larger. The zero defaults cannot lower a minimum set earlier.
    SetMinSize(width, height);

    if (element.IsValue("abs_pos"))
        m_AbsPos = element.GetValue("abs_pos") == "true";

    const std::string& orient = element.GetValue("orient");
    if (orient == "horizontal")
        m_Horizontal = true;
    else if (orient == "vertical")
        m_Horizontal = false;

    ReadUnsigned(element, "flex", m_Flex);

    const std::string& align = element.GetValue("align");
    if (align == "stretch")
        m_Align = AlignStretch;
    else if (align == "start")
        m_Align = AlignStart;
    else if (align == "center")
        m_Align = AlignCenter;
    else if (align == "end")
        m_Align = AlignEnd;

    const std::string& pack = element.GetValue("pack");
    if (pack == "start")
        m_Pack = PackStart;
    else if (pack == "center")
        m_Pack = PackCenter;
    else if (pack == "end")
        m_Pack = PackEnd;

    if (const qv::core::CSettingsGroup* insets = element.GetChildRef("insets"))
    {
        FloatInsets in;
        ReadFloat(*insets, "left", in.Left);
        ReadFloat(*insets, "top", in.Top);
        ReadFloat(*insets, "right", in.Right);
        ReadFloat(*insets, "bottom", in.Bottom);
        m_Insets = in;
        // The widget needs the insets too, because the next Refresh overwrites m_Insets with the
        // widget's values.
        if (m_Widget)
            m_Widget->SetInsets(in);
    }

    CWidgetFactory& factory = CWidgetFactory::Instance();
    for (const qv::core::CSettingsGroup* child = element.GetFirstChildRef(); child;
         child = child->GetNextSiblingRef())
    {
        const qv::StringA88& name = child->GetId();
        if (name == "vbox" || name == "hbox" || name == "spacer")
        {
            LayoutBoxPtr box(new CLayoutBox(nullptr));
            // The direction is set before Load, so an "orient" key in the element overrides the
            // one implied by its name. A "spacer" starts out vertical like a "vbox".
            box->m_Horizontal = name == "hbox";
            box->Load(*child, templates, owner);
            m_Children.push_back(box);
            continue;
        }
        // Unknown names (the "insets" child among them) are skipped silently.
        if (factory.Find(name) == factory.End())
            continue;
        WidgetPtr w = factory.Create(name);
        if (!w)
            continue;
        w->Load(*child, templates);
        // The box is fetched after Load so that the list holds the one the widget ended up with. A
        // widget without a box still joins the owner but takes no part in the layout.
        if (w->GetLayoutBox())
            m_Children.push_back(w->GetLayoutBox());
        if (owner)
            owner->AddWidget(w);
    }
}

// With a minimum of (50, 20), a call with (30, 40) gives (50, 40). A box of size (60, 10) then
// grows to (60, 40), while one already large enough is left alone.
void CLayoutBox::SetMinSize(float w, float h)
{
    m_MinSize.X = std::max(m_MinSize.X, w);
    m_MinSize.Y = std::max(m_MinSize.Y, h);
    Refresh();
    const qv::misc::Vector<float> target(std::max(m_MinSize.X, m_Size.X), std::max(m_MinSize.Y, m_Size.Y));
    if (target != m_Size)
        SetSize(target.X, target.Y);
}

void CLayoutBox::SetSize(float w, float h)
{
    const float sw = std::max(m_MinSize.X, w);
    const float sh = std::max(m_MinSize.Y, h);
    if (m_Widget)
    {
        // The widget may round or limit the size (windows with tile steps do).
        m_Widget->SetSize(sw, sh);
        // Reading the size back keeps the parent's sums in step with what the widget really
        // accepted.
        m_Size = m_Widget->GetSize();
    }
    else
    {
        m_Size = qv::misc::Vector<float>(sw, sh);
        // A pure box has no widget to react to the new size, so it passes it on to its children
        // here, and nested pure boxes repeat this down the tree.
        LayoutChildren();
    }
}

// Fixed children keep their main size and flexible ones share the rest. With an inner width of
// 300, one fixed child of 60 and two children of flex 1 and 2, the free 240 is split into 80 and
// 160.
void CLayoutBox::LayoutChildren()
{
    Refresh();
    float fixed = 0.0f, flexSum = 0.0f;
    for (const LayoutBoxPtr& c : m_Children)
    {
        if (!InLayout(c))
            continue;
        if (c->m_Flex == 0)
            fixed += Main(c->GetSize(), m_Horizontal);
        flexSum += static_cast<float>(c->m_Flex);
    }
    const float innerW = m_Size.X - m_Insets.Left - m_Insets.Right;
    const float innerH = m_Size.Y - m_Insets.Top - m_Insets.Bottom;
    const float innerCross = m_Horizontal ? innerH : innerW;
    // This goes negative when the fixed children alone exceed the inner size. The minimum in the
    // child's SetSize then decides the size of the flexible ones.
    const float freeSpace = (m_Horizontal ? innerW : innerH) - fixed;

    // Sizing a child can run arbitrary widget code; walk a copy of the list.
    const std::vector<LayoutBoxPtr> children(m_Children.begin(), m_Children.end());
    for (const LayoutBoxPtr& c : children)
    {
        if (!InLayout(c))
            continue;
        float mainSize, crossSize;
        // A flexible child's own factor was counted in flexSum, so the division has a non-zero
        // divisor. Without stretching it keeps its cross size, and a fixed child is not resized at
        // all.
        if (c->m_Flex > 0)
        {
            mainSize = freeSpace * static_cast<float>(c->m_Flex) / flexSum;
            crossSize = m_Align == AlignStretch ? innerCross : Cross(c->GetSize(), m_Horizontal);
        }
        else if (m_Align == AlignStretch)
        {
            mainSize = Main(c->GetSize(), m_Horizontal);
            crossSize = innerCross;
        }
        else
            continue;
        if (m_Horizontal)
            c->SetSize(mainSize, crossSize);
        else
            c->SetSize(crossSize, mainSize);
    }
}

void CLayoutBox::Measure()
{
    // Children are measured first because the sums below read their finished sizes. The copy keeps
    // the loop valid if measuring a widget changes the list.
    const std::vector<LayoutBoxPtr> children(m_Children.begin(), m_Children.end());
    for (const LayoutBoxPtr& c : children)
        if (!Skipped(c))
            c->Measure();

    Refresh();
    float fixed = 0.0f, flexSum = 0.0f, flexPart = 0.0f, cross = 0.0f;
    bool any = false;
    for (const LayoutBoxPtr& c : m_Children)
    {
        if (!InLayout(c))
            continue;
        any = true;
        const qv::misc::Vector<float> s = c->GetSize();
        if (c->m_Flex == 0)
            fixed += Main(s, m_Horizontal);
        flexSum += static_cast<float>(c->m_Flex);
        cross = std::max(cross, Cross(s, m_Horizontal));
    }
    // With nothing to arrange, a widget box grows to the preferred size but does not shrink, and a
    // pure box keeps its size.
    if (!any)
    {
        if (m_Widget)
        {
            const qv::misc::Vector<float> pref = m_Widget->GetPreferredSize();
            const qv::misc::Vector<float> cur = m_Widget->GetSize();
            const qv::misc::Vector<float> want(std::max(cur.X, pref.X), std::max(cur.Y, pref.Y));
            if (want != cur)
                SetSize(want.X, want.Y);
        }
        return;
    }
    // The main size the flexible children need so that each keeps its size.
    for (const LayoutBoxPtr& c : m_Children)
        if (InLayout(c) && c->m_Flex > 0)
            flexPart = std::max(flexPart, Main(c->GetSize(), m_Horizontal) * flexSum / static_cast<float>(c->m_Flex));

    // With flex 1 at size 50 and flex 2 at size 60, the needs are 50 * 3 / 1 = 150 and 60 * 3 / 2
    // = 90. The larger, 150, gives shares of 50 and 100, so neither child is squeezed.
    const float contentMain = fixed + flexPart;
    float width = m_Insets.Left + m_Insets.Right + (m_Horizontal ? contentMain : cross);
    float height = m_Insets.Top + m_Insets.Bottom + (m_Horizontal ? cross : contentMain);
    if (m_Widget)
    {
        const qv::misc::Vector<float> pref = m_Widget->GetPreferredSize();
        width = std::max(width, pref.X);
        height = std::max(height, pref.Y);
    }
    // The current size is not a lower limit here, so a box with children can shrink to its
    // content, though not below its minimum.
    SetSize(width, height);
}

void CLayoutBox::Place(float x, float y, bool root)
{
    Refresh();
    float ox = x, oy = y;
    // Children of a widget are positioned relative to it, so the origin restarts at 0. A pure box
    // has no coordinates of its own and passes its position through: at x = 10 with a left inset
    // of 5 its children start at 15. The root's widget keeps its offset.
    if (m_Widget && !root)
    {
        m_Widget->SetOffset(x, y);
        ox = 0.0f;
        oy = 0.0f;
    }
    float sumW = 0.0f, sumH = 0.0f;
    for (const LayoutBoxPtr& c : m_Children)
    {
        if (!InLayout(c))
            continue;
        const qv::misc::Vector<float> s = c->GetSize();
        sumW += s.X;
        sumH += s.Y;
    }
    Refresh();
    const float innerW = m_Size.X - m_Insets.Left - m_Insets.Right;
    const float innerH = m_Size.Y - m_Insets.Top - m_Insets.Bottom;
    ox += m_Insets.Left;
    oy += m_Insets.Top;
    const float pack = PackFactor(m_Pack);
    // With 200 inside and children totalling 120, center starts at 40 and end at 80. If the
    // children total 240 instead, center starts at -20 and they spill over equally on both sides.
    if (m_Horizontal)
        ox += (innerW - sumW) * pack;
    else
        oy += (innerH - sumH) * pack;

    const float align = AlignFactor(m_Align);
    const std::vector<LayoutBoxPtr> children(m_Children.begin(), m_Children.end());
    for (const LayoutBoxPtr& c : children)
    {
        if (!InLayout(c))
            continue;
        const qv::misc::Vector<float> s = c->GetSize();
        float px = ox, py = oy;
        if (m_Horizontal)
            py += (innerH - s.Y) * align;
        else
            px += (innerW - s.X) * align;
        c->Place(px, py, false);
        if (m_Horizontal)
            ox += s.X;
        else
            oy += s.Y;
    }
}

// Repeats the sums of Measure on preferred sizes without resizing. The child results are kept in a
// list because the flexible need can be worked out only once flexSum is complete, and asking again
// would walk the subtrees twice.
qv::misc::Vector<float> CLayoutBox::CalcPreferredSize()
{
    Refresh();
    float fixed = 0.0f, flexSum = 0.0f, cross = 0.0f;
    bool any = false;
    std::vector<std::pair<uint32_t, qv::misc::Vector<float>>> prefs;
    const std::vector<LayoutBoxPtr> children(m_Children.begin(), m_Children.end());
    for (const LayoutBoxPtr& c : children)
    {
        if (Skipped(c))
            continue;
        const qv::misc::Vector<float> p = c->CalcPreferredSize();
        if (c->m_AbsPos)
            continue;
        any = true;
        prefs.emplace_back(c->m_Flex, p);
        if (c->m_Flex == 0)
            fixed += Main(p, m_Horizontal);
        flexSum += static_cast<float>(c->m_Flex);
        cross = std::max(cross, Cross(p, m_Horizontal));
    }
    Refresh();
    if (!any)
    {
        if (!m_Widget)
            return qv::misc::Vector<float>();
        const qv::misc::Vector<float> pref = m_Widget->GetPreferredSize();
        return qv::misc::Vector<float>(std::max(m_MinSize.X, std::max(m_Size.X, pref.X)),
                                       std::max(m_MinSize.Y, std::max(m_Size.Y, pref.Y)));
    }
    float flexPart = 0.0f;
    for (const auto& p : prefs)
        if (p.first > 0)
            flexPart = std::max(flexPart, Main(p.second, m_Horizontal) * flexSum / static_cast<float>(p.first));
    const float contentMain = fixed + flexPart;
    float width = m_Insets.Left + m_Insets.Right + (m_Horizontal ? contentMain : cross);
    float height = m_Insets.Top + m_Insets.Bottom + (m_Horizontal ? cross : contentMain);
    if (m_Widget)
    {
        const qv::misc::Vector<float> pref = m_Widget->GetPreferredSize();
        width = std::max(width, pref.X);
        height = std::max(height, pref.Y);
    }
    return qv::misc::Vector<float>(std::max(width, m_MinSize.X), std::max(height, m_MinSize.Y));
}

// The removed box's own subtree is not searched, since it is no longer in the list when the
// recursion starts. Orphaned boxes are still searched.
void CLayoutBox::RemoveChildBox(const LayoutBoxPtr& box)
{
    m_Children.remove(box);
    for (const LayoutBoxPtr& c : m_Children)
        if (c)
            c->RemoveChildBox(box);
}

void CLayoutBox::Update()
{
    Measure();
    Place(0.0f, 0.0f, true);
}

} // namespace gui
} // namespace qv
