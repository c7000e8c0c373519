/*
 * Passes input events from a widget down to its children. Each base mouse handler only calls its
 * Children... member, which gives RouteMouseEvent two callbacks: the child's own handler and the
 * child's Children... member. Through these the call descends the tree, with the point converted
 * again at each level. Key and character events take the simpler RouteKey, which has no point and
 * no hit test.
 */
#include "qv/gui/InputRouting.h"

#include <vector>

#include "qv/gui/Widget.h"

namespace qv {
namespace gui {

typedef qv::misc::Vector<int> IntPoint;

// In the normal pass the result tells whether some child stopped the search; in the broadcast
// pass, whether at least one call answered true. The bit matters only to the broadcast pass.
bool RouteMouseEvent(const CBaseWidget::WidgetList& children, const MouseRouteHandler& handler,
                     const MouseRouteHandler& childrenOnly, int bit, const IntPoint& point, bool broadcast)
{
    // Handlers may add or remove widgets: walk a copy that keeps each child alive.
    const std::vector<WidgetPtr> list(children.begin(), children.end());
    if (!broadcast)
    {
        for (const WidgetPtr& c : list)
        {
            const IntPoint local = c->AdaptPos(point);
            // Asked at each child's turn, so one that an earlier handler disabled or marked dead
            // is skipped although the copied list still holds it.
            if (!c->IsAvailable())
                continue;
            // The outline is tested with the point in the parent's coordinates; only the handler
            // gets the local one.
            if (!c->GetPoly().IsContains(static_cast<float>(point.X), static_cast<float>(point.Y)))
                continue;
            if (handler(*c, local, false))
                return true;
        }
        return false;
    }
    bool handled = false;
    for (const WidgetPtr& c : list)
    {
        // A clear bit in the children's mask prunes the whole branch, so nothing below this child
        // is visited.
        if (!c->IsAvailable() || !(c->GetChildrenBroadcastMask() & bit))
            continue;
        const IntPoint local = c->AdaptPos(point);
        // The call stands to the left of the || so that it runs even when handled is already true.
        // With the operands swapped, the first child answering true would keep the event from the
        // rest.
        if (c->GetBroadcastMask() & bit)
            handled = handler(*c, local, true) || handled;
        else
            handled = childrenOnly(*c, local, true) || handled;
    }
    return handled;
}

namespace {

// Key and character events: every interested available child, broadcast true.
template <typename Call>
bool RouteKey(const CBaseWidget::WidgetList& children, int bit, Call call)
{
    // Copied for the same reason as in RouteMouseEvent: a key handler may change the child list
    // during the walk.
    const std::vector<WidgetPtr> list(children.begin(), children.end());
    // The child's own mask is not consulted. A child is called even if only a descendant wants the
    // key, and its base handler then routes the key further down.
    for (const WidgetPtr& c : list)
        if (c->IsAvailable() && (c->GetChildrenBroadcastMask() & bit))
            call(*c);
    // The children's answers are dropped, so no child can stop a key from reaching its siblings.
    return false;
}

} // namespace

// The incoming broadcast flag is ignored, since keys go down with true in either case.
bool CBaseWidget::OnChar(int character, int keyboardState, int extra, bool)
{
    return RouteKey(m_Children, CWidget::BroadcastOnChar,
                    [&](CWidget& c) { c.OnChar(character, keyboardState, extra, true); });
}

bool CBaseWidget::OnKeyDown(int keyCode, int keyboardState, int extra, bool)
{
    return RouteKey(m_Children, CWidget::BroadcastOnKeyDown,
                    [&](CWidget& c) { c.OnKeyDown(keyCode, keyboardState, extra, true); });
}

bool CBaseWidget::OnKeyUp(int keyCode, int keyboardState, int extra, bool)
{
    return RouteKey(m_Children, CWidget::BroadcastOnKeyUp,
                    [&](CWidget& c) { c.OnKeyUp(keyCode, keyboardState, extra, true); });
}

// An override that does not call ChildrenOnMouseMove cuts its children off from the move, as the
// image box does.
bool CBaseWidget::OnMouseMove(const IntPoint& point, int keyboardState, bool broadcast)
{
    return ChildrenOnMouseMove(point, keyboardState, broadcast);
}

bool CBaseWidget::OnMouseDown(const IntPoint& point, MouseButtons button, int keyboardState, bool broadcast)
{
    return ChildrenOnMouseDown(point, button, keyboardState, broadcast);
}

bool CBaseWidget::OnMouseUp(const IntPoint& point, MouseButtons button, int keyboardState, bool broadcast)
{
    return ChildrenOnMouseUp(point, button, keyboardState, broadcast);
}

bool CBaseWidget::OnDoubleClick(const IntPoint& point, int keyboardState, bool broadcast)
{
    return ChildrenOnDoubleClick(point, keyboardState, broadcast);
}

bool CBaseWidget::OnMouseWheel(const IntPoint& point, int delta, int keyboardState, bool broadcast)
{
    return ChildrenOnMouseWheel(point, delta, keyboardState, broadcast);
}

bool CBaseWidget::ChildrenOnMouseMove(const IntPoint& point, int keyboardState, bool broadcast)
{
    // The callbacks capture the arguments by reference, which holds because RouteMouseEvent calls
    // them before it returns and does not keep them. They must pass on p and not point, since p is
    // already in the child's coordinates.
    return RouteMouseEvent(
        m_Children,
        [&](CWidget& c, const IntPoint& p, bool b) { return c.OnMouseMove(p, keyboardState, b); },
        [&](CWidget& c, const IntPoint& p, bool b) { return c.ChildrenOnMouseMove(p, keyboardState, b); },
        CWidget::BroadcastOnMouseMove, point, broadcast);
}

bool CBaseWidget::ChildrenOnMouseDown(const IntPoint& point, MouseButtons button, int keyboardState, bool broadcast)
{
    return RouteMouseEvent(
        m_Children,
        [&](CWidget& c, const IntPoint& p, bool b) { return c.OnMouseDown(p, button, keyboardState, b); },
        [&](CWidget& c, const IntPoint& p, bool b) { return c.ChildrenOnMouseDown(p, button, keyboardState, b); },
        CWidget::BroadcastOnMouseDown, point, broadcast);
}

// The normal pass tests the point of release, so a child pressed earlier and since left gets the
// release only through the broadcast pass, if its masks ask for it.
bool CBaseWidget::ChildrenOnMouseUp(const IntPoint& point, MouseButtons button, int keyboardState, bool broadcast)
{
    return RouteMouseEvent(
        m_Children,
        [&](CWidget& c, const IntPoint& p, bool b) { return c.OnMouseUp(p, button, keyboardState, b); },
        [&](CWidget& c, const IntPoint& p, bool b) { return c.ChildrenOnMouseUp(p, button, keyboardState, b); },
        CWidget::BroadcastOnMouseUp, point, broadcast);
}

bool CBaseWidget::ChildrenOnDoubleClick(const IntPoint& point, int keyboardState, bool broadcast)
{
    // The bit must belong to the same event as the two callbacks, or the broadcast pass would
    // filter by the wrong interest.
    return RouteMouseEvent(
        m_Children,
        [&](CWidget& c, const IntPoint& p, bool b) { return c.OnDoubleClick(p, keyboardState, b); },
        [&](CWidget& c, const IntPoint& p, bool b) { return c.ChildrenOnDoubleClick(p, keyboardState, b); },
        CWidget::BroadcastOnDoubleClick, point, broadcast);
}

// Only the point changes from level to level; delta reaches each widget as it came in.
bool CBaseWidget::ChildrenOnMouseWheel(const IntPoint& point, int delta, int keyboardState, bool broadcast)
{
    return RouteMouseEvent(
        m_Children,
        [&](CWidget& c, const IntPoint& p, bool b) { return c.OnMouseWheel(p, delta, keyboardState, b); },
        [&](CWidget& c, const IntPoint& p, bool b) { return c.ChildrenOnMouseWheel(p, delta, keyboardState, b); },
        CWidget::BroadcastOnMouseWheel, point, broadcast);
}

} // namespace gui
} // namespace qv
