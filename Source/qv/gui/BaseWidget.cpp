/*
 * Runs a node of the widget tree: its children, effects and layout box, its frame update and
 * drawing, and the conversion of points to and from its parent. The child list is kept with the
 * largest layer first, which insertion relies on and drawing walks backwards. Changes of layer and
 * removals only set marks, which Update acts on at fixed points of the frame. Loops that call into
 * children or effects run over counted copies of the lists, so the called code may change the
 * lists themselves.
 */
#include "qv/gui/BaseWidget.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "qv/gui/GuiHost.h"
#include "qv/core/InternString.h"
#include "qv/graphics/Renderer.h"
#include "qv/gui/Effect.h"
#include "qv/gui/LayoutBox.h"
#include "qv/gui/TemplateValues.h"
#include "qv/gui/ToolTipHelperWidget.h"
#include "qv/gui/Widget.h"
#include "qv/misc/StringUtils.h"

namespace qv {
namespace gui {

namespace {

// Half away from zero, then truncated; values beyond the int range are clamped
// and NaN gives 0, so no conversion is ever undefined.
int RoundAway(float v)
{
    // NaN is the only value that differs from itself.
    if (!(v == v))
        return 0;
    // 2.5 becomes 3.0 and gives 3; -2.5 becomes -3.0 and gives -3.
    const float r = v > 0.0f ? v + 0.5f : v - 0.5f;
    // 2147483520 is the largest float below 2^31; the next one up no longer fits an int.
    if (r >= 2147483520.0f)
        return std::numeric_limits<int>::max();
    if (r <= -2147483520.0f)
        return std::numeric_limits<int>::min();
    return static_cast<int>(r);
}

float TruncToWhole(float v)
{
    return std::trunc(v);
}

bool DebugRenderOn()
{
    // -1 means not read yet. The setting is looked up once and then kept for the life of the
    // process; a first call without a current host settles it as off.
    static int state = -1;
    if (state < 0)
    {
        state = 0;
        if (CGuiHost* app = CGuiHost::GetCurrent())
        {
            std::string value;
            if (app->GetSetting("settings", "debug_render", &value) && value == "true")
                state = 1;
        }
    }
    return state == 1;
}

} // namespace

CBaseWidget::CBaseWidget(const qv::StringA88& id) : m_Id(qv::core::InternString(id)) {}

CBaseWidget::~CBaseWidget()
{
    // The layout box is shared and may outlive this widget through another holder, so it is
    // orphaned before the pointer to it is dropped.
    m_Effects.clear();
    if (m_LayoutBox)
        m_LayoutBox->Orphan();
    m_LayoutBox.reset();
    // Children that live on elsewhere must not climb into this freed widget.
    for (const WidgetPtr& c : m_Children)
        if (c && c->GetParentWidget() == this)
            c->ClearParentWidget();
    m_Children.clear();
}

void CBaseWidget::SetOffset(float x, float y)
{
    m_Offset = qv::misc::Vector<float>(x, y);
}

void CBaseWidget::SetSize(float w, float h)
{
    const qv::misc::Vector<float> old = m_Size;
    m_Size = qv::misc::Vector<float>(w, h);
    if (m_LayoutBox)
    {
        // The local pointer keeps the box alive should the layout replace or release m_LayoutBox.
        // m_Size is already the new one, so the layout can read it.
        LayoutBoxPtr box = m_LayoutBox;
        box->LayoutChildren();
        box->Place(0.0f, 0.0f, true);
    }
    // The layout above runs even for an unchanged size; only this notice depends on a change.
    // Children are given the old size and can read the new one from the parent.
    if (m_Size != old)
        for (const WidgetPtr& c : ChildrenSnapshot())
            c->OnParentResized(old.X, old.Y);
}

qv::misc::Vector<float> CBaseWidget::GetPreferredSize()
{
    return qv::misc::Vector<float>();
}

void CBaseWidget::SetRotation(const qv::misc::FloatMatrix& m)
{
    m_Rotation = m;
}

void CBaseWidget::SetColor(const qv::graphics::Color& c)
{
    m_Color = c;
}

void CBaseWidget::SetChildFocused(CWidget*) {}

void CBaseWidget::OnChildAction(const char*, CWidget*) {}

void CBaseWidget::OnChildLayerChanged(CWidget*)
{
    // Only marked, because sorting at once would reorder the list under a loop that is walking it.
    m_ResortPending = true;
}

void CBaseWidget::OnHiddenChanged(bool) {}

void CBaseWidget::OnDisabledChanged(bool) {}

void CBaseWidget::DoUpdate() {}

void CBaseWidget::SetFlags(int flags)
{
    // The exclusive or leaves just the bits that change: going from 3 to 1 gives 2, so only
    // OnDisabledChanged(false) is called.
    if ((flags ^ m_Flags) & FlagHidden)
        OnHiddenChanged((flags & FlagHidden) != 0);
    if ((flags ^ m_Flags) & FlagDisabled)
        OnDisabledChanged((flags & FlagDisabled) != 0);
    m_Flags = flags;
}

std::vector<WidgetPtr> CBaseWidget::ChildrenSnapshot() const
{
    // The copies are counted pointers, so a child taken out during a walk lives until the snapshot
    // is gone.
    return std::vector<WidgetPtr>(m_Children.begin(), m_Children.end());
}

// --- children ---

void CBaseWidget::DetachChild(const WidgetPtr& child)
{
    if (child->GetParentWidget() == this)
        child->ClearParentWidget();
    if (m_LayoutBox && child->GetLayoutBox())
        m_LayoutBox->RemoveChildBox(child->GetLayoutBox());
    m_Children.remove(child);
}

void CBaseWidget::AddWidget(const WidgetPtr& w)
{
    // A widget that held itself would never reach count 0, and Update would recurse without end.
    if (!w || static_cast<CBaseWidget*>(w.get()) == this)
        return;
    if (std::find(m_Children.begin(), m_Children.end(), w) != m_Children.end())
        return;
    // A widget lives in one list only: a former parent lets it go first.
    if (CBaseWidget* former = w->GetParentWidget())
        former->DetachChild(w);

    // The list runs front to back, so the first child outside LayerAlwaysOnTop is the front-most
    // normal one: behind an always-on-top child, layers 7 and 3 give 7.
    if (w->GetLayer() == CWidget::LayerTop)
    {
        uint32_t layer = 1;
        for (const WidgetPtr& c : m_Children)
            if (c->GetLayer() != CWidget::LayerAlwaysOnTop)
            {
                layer = c->GetLayer();
                break;
            }
        w->SetLayer(layer);
    }
    const uint32_t layer = w->GetLayer();
    // The binary search needs the list sorted by falling layer. It stops at the first child whose
    // layer is not larger: a new 5 among 9, 5, 2 goes between 9 and the old 5.
    auto at = std::partition_point(m_Children.begin(), m_Children.end(),
                                   [layer](const WidgetPtr& c) { return c->GetLayer() > layer; });
    m_Children.insert(at, w);
    w->SetParentWidget(this);
}

bool CBaseWidget::RemoveWidget(CWidget* w)
{
    if (!w || w->GetParentWidget() != this)
        return false;
    // The list itself is not touched, so this may be called from within a loop over the children.
    w->AddFlags(FlagDead);
    return true;
}

void CBaseWidget::RemoveAllWidgets()
{
    // The snapshot keeps the children alive until their parent links are cleared, after the list
    // is already empty.
    const std::vector<WidgetPtr> children = ChildrenSnapshot();
    m_Children.clear();
    for (const WidgetPtr& c : children)
        if (c->GetParentWidget() == this)
            c->ClearParentWidget();
    // This is the widget's own box with its whole tree, so UpdateLayout does nothing afterwards
    // until Load makes a new one.
    if (m_LayoutBox)
        m_LayoutBox->Orphan();
    m_LayoutBox.reset();
}

void CBaseWidget::RemoveDeadWidgets()
{
    for (const WidgetPtr& c : ChildrenSnapshot())
        if (c->GetFlags() & FlagDead)
            DetachChild(c);
}

WidgetPtr CBaseWidget::GetWidget(const qv::StringA88& id, bool recursive) const
{
    for (const WidgetPtr& c : m_Children)
        if (c->GetId() == id)
            return c;
    // Each subtree is searched completely before the next, so a deep match under an early child
    // wins over a shallow one under a later child.
    if (recursive)
        for (const WidgetPtr& c : m_Children)
            if (WidgetPtr found = c->GetWidget(id, true))
                return found;
    return WidgetPtr();
}

void CBaseWidget::LayChildWidgetInFront(CWidget& w, const CWidget& other)
{
    if (&w == &other)
        return;
    auto self = std::find_if(m_Children.begin(), m_Children.end(), [&w](const WidgetPtr& c) { return c.get() == &w; });
    if (self == m_Children.end())
        return;
    // Holds w while it is in no list; the erase could otherwise drop its last counted pointer.
    WidgetPtr keep = *self;
    // With equal layers a later stable sort leaves w in front of `other`.
    w.SetLayer(other.GetLayer());
    m_Children.erase(self);
    // If `other` is not a child here, the search ends at the end of the list and w becomes the
    // back-most child.
    auto at = std::find_if(m_Children.begin(), m_Children.end(),
                           [&other](const WidgetPtr& c) { return c.get() == &other; });
    m_Children.insert(at, keep);
}

void CBaseWidget::SortWidgets(bool force)
{
    if (!m_ResortPending && !force)
        return;
    // std::list::sort is stable: equal layers keep their order.
    m_Children.sort([](const WidgetPtr& a, const WidgetPtr& b) { return a->GetLayer() > b->GetLayer(); });
    m_ResortPending = false;
}

// --- effects ---

void CBaseWidget::AddEffect(const EffectPtr& e)
{
    if (!e)
        return;
    // The effect is already in the list when its InitWidget runs.
    m_Effects.push_back(e);
    e->InitWidget(*this);
}

void CBaseWidget::RemoveAllEffects()
{
    m_Effects.clear();
}

// --- per frame ---

void CBaseWidget::Update()
{
    // Keep this widget alive through the frame even if an effect or a child
    // drops the last outside reference to it.
    BaseWidgetPtr self(GetRefCount() > 0 ? this : nullptr);

    // Done first, so a child marked dead later in this frame stays in the list, and can still be
    // drawn, until the next Update.
    RemoveDeadWidgets();

    // An effect that dies during the loop below likewise still takes part in the next Draw.
    m_Effects.remove_if([](const EffectPtr& e) { return e->IsDead(); });
    const std::vector<EffectPtr> effects(m_Effects.begin(), m_Effects.end());
    for (const EffectPtr& e : effects)
        e->UpdateWidget(*this);

    // Children go before this widget's DoUpdate, which therefore sees their state of this frame.
    // FlagDisabled holds back only DoUpdate, not the effects or children.
    for (const WidgetPtr& c : ChildrenSnapshot())
        c->Update();

    if (!(m_Flags & FlagDisabled))
        DoUpdate();

    // Last, so that layer changes made by effects, children or DoUpdate show in the next Draw.
    if (m_ResortPending)
        SortWidgets(true);
}

void CBaseWidget::Draw(qv::graphics::CRenderer* renderer)
{
    if (!renderer)
        return;
    // A widget with count 0 is not wrapped: releasing the pointer would bring the count back to 0
    // and delete it.
    BaseWidgetPtr self(GetRefCount() > 0 ? this : nullptr);
    renderer->PushState();
    qv::misc::Vector<float> at = m_Offset;
    // Truncation goes towards zero: an offset of (10.7, -3.7) is drawn at (10, -3).
    if (!(m_Flags & FlagDrawFloatRect))
        at = qv::misc::Vector<float>(TruncToWhole(at.X), TruncToWhole(at.Y));
    // Points multiply from the left, so the widget turns about its own origin first and is moved
    // afterwards.
    renderer->ApplyMatrix(m_Rotation * qv::misc::MatrixTranslation(at.X, at.Y));
    // Multiplied with the colour in force, so a parent's tint and alpha carry down the tree until
    // PopState.
    renderer->SetColor(renderer->GetColor() * m_Color);
    // Set after the matrix, since the corners are in the widget's own coordinates.
    if (m_Flags & FlagClipDraw)
        renderer->SetClipPoly(qv::misc::Poly<4>(qv::misc::Vector<float>(0.0f, 0.0f),
                                                qv::misc::Vector<float>(m_Size.X, 0.0f),
                                                qv::misc::Vector<float>(m_Size.X, m_Size.Y),
                                                qv::misc::Vector<float>(0.0f, m_Size.Y)));
    // One copy serves both passes, so an effect that got PreDraw also gets PostDraw, even if
    // DoDraw changes the list.
    const std::vector<EffectPtr> effects(m_Effects.begin(), m_Effects.end());
    for (const EffectPtr& e : effects)
        e->PreDraw(*this, renderer);
    DoDraw(renderer);
    for (const EffectPtr& e : effects)
        e->PostDraw(*this, renderer);
    renderer->PopState();
}

void CBaseWidget::DoDraw(qv::graphics::CRenderer* renderer)
{
    if (DebugRenderOn())
    {
        const float w = m_Size.X, h = m_Size.Y;
        const qv::misc::Vector<float> p0(0.0f, 0.0f), p1(w, 0.0f), p2(w, h), p3(0.0f, h);
        renderer->RenderLine(p0, p1, m_Color);
        renderer->RenderLine(p1, p2, m_Color);
        renderer->RenderLine(p2, p3, m_Color);
        renderer->RenderLine(p3, p0, m_Color);
    }
    const std::vector<WidgetPtr> children = ChildrenSnapshot();
    // The front-most child is first in the list and must be drawn last. FlagHidden is tested here
    // and not in Draw, so whoever draws a root has to test it there.
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (!((*it)->GetFlags() & FlagHidden))
            (*it)->Draw(renderer);
}

void CBaseWidget::UpdateLayout()
{
    if (LayoutBoxPtr box = m_LayoutBox)
    {
        box->Measure();
        box->Place(0.0f, 0.0f, true);
    }
}

void CBaseWidget::UpdateLayoutOffsets()
{
    if (LayoutBoxPtr box = m_LayoutBox)
        box->Place(0.0f, 0.0f, true);
}

// --- geometry ---

qv::misc::Vector<int> CBaseWidget::AdaptPos(const qv::misc::Vector<int>& point) const
{
    // Undoes drawing in reverse order: first the offset, then the matrix. With offset (10, 10) and
    // a scale of 2, (30, 14) becomes (20, 4) and then (10, 2).
    qv::misc::Vector<float> p(static_cast<float>(point.X) - m_Offset.X, static_cast<float>(point.Y) - m_Offset.Y);
    const qv::misc::FloatMatrix& m = m_Rotation;
    const float det = m.m00 * (m.m11 * m.m22 - m.m12 * m.m21) - m.m01 * (m.m10 * m.m22 - m.m12 * m.m20) +
                      m.m02 * (m.m10 * m.m21 - m.m11 * m.m20);
    // A singular transformation cannot be undone: the point is then only moved.
    if (det != 0.0f && std::isfinite(det))
        p = qv::misc::MatrixInvert(m).Transform(p);
    return qv::misc::Vector<int>(RoundAway(p.X), RoundAway(p.Y));
}

qv::misc::Vector<int> CBaseWidget::AdaptPosToParent(const qv::misc::Vector<int>& point) const
{
    // Both directions round, so a round trip need not be exact: at scale 0.5 without offset, 1
    // maps to 0.5, rounds to 1, and AdaptPos turns that into 2.
    const qv::misc::Vector<float> p =
        m_Rotation.Transform(qv::misc::Vector<float>(static_cast<float>(point.X), static_cast<float>(point.Y)));
    return qv::misc::Vector<int>(RoundAway(p.X + m_Offset.X), RoundAway(p.Y + m_Offset.Y));
}

qv::misc::Poly<4> CBaseWidget::GetPoly() const
{
    const float w = m_Size.X, h = m_Size.Y;
    // Uses the exact offset, so the outline can lie up to a unit away from a widget drawn at whole
    // pixels.
    auto corner = [this](float x, float y) {
        return m_Rotation.Transform(qv::misc::Vector<float>(x, y)) + m_Offset;
    };
    return qv::misc::Poly<4>(corner(0.0f, 0.0f), corner(w, 0.0f), corner(w, h), corner(0.0f, h));
}

// --- loading ---

void CBaseWidget::Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates)
{
    const std::string& id = element.GetValue("id");
    // Without an "id" key the id given at construction stays.
    if (!id.empty())
        m_Id = qv::core::InternString(qv::StringA88(id));

    // Both start from the current offset, so a coordinate that ReadFloat does not write keeps its
    // value.
    float x = m_Offset.X, y = m_Offset.Y;
    ReadFloat(element, "x", x);
    ReadFloat(element, "y", y);
    // Stored directly, so an override of SetOffset is not called while loading.
    m_Offset = qv::misc::Vector<float>(x, y);

    if (element.IsValue("color"))
        ReadColorValue(element, "color", m_Color);

    // Load may run on a widget that already has a box; the old one is orphaned before it is
    // replaced.
    if (m_LayoutBox)
        m_LayoutBox->Orphan();
    m_LayoutBox.reset(new CLayoutBox(this));
    LayoutBoxPtr box = m_LayoutBox;
    box->Load(element, templates, this);

    const std::string& tip = element.GetValue("tool_tip_text");
    if (!tip.empty())
        AddToolTip(qv::misc::AsciiToWide(tip));
}

void CBaseWidget::AddToolTip(const std::wstring& text)
{
    WidgetPtr tip(new CToolTipHelperWidget(text));
    tip->SetOffset(0.0f, 0.0f);
    // This is the size at the time of the call; later changes reach the tip through
    // OnParentResized.
    tip->SetSize(m_Size.X, m_Size.Y);
    AddWidget(tip);
}

int CBaseWidget::GetDescendantsBroadcastMask() const
{
    int mask = 0;
    // Masks of 1 and 4 give 5. This widget's own mask is not included, and without children the
    // result is 0.
    for (const WidgetPtr& c : m_Children)
        mask |= c->GetChildrenBroadcastMask();
    return mask;
}

} // namespace gui
} // namespace qv
