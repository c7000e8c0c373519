#pragma once
// How input travels down the widget tree.
//
// Keys and characters go to every available child whose subtree asks for them
// in its broadcast masks (with broadcast true); the base handlers answer false.
// Mouse events come in two passes:
//  - normal pass (broadcast false): children front-most first; a child that is
//    available and whose outline holds the point gets the event in its own
//    coordinates; the first one answering true stops the search, others let
//    the event fall through to the widgets behind;
//  - broadcast pass (broadcast true): every available child whose subtree asks
//    for the event kind, without hit test; a child whose own mask lacks the bit
//    only passes it to its descendants.
// "Available" means neither FlagDisabled nor FlagDead; FlagHidden does not matter.
#include <functional>

#include "qv/gui/BaseWidget.h"
#include "qv/misc/Vector.h"

namespace qv {
namespace gui {

/// One routing step handler: (child, point in the child's coordinates, broadcast) -> handled.
typedef std::function<bool(CWidget&, const qv::misc::Vector<int>&, bool)> MouseRouteHandler;

/// The shared routing step of the five mouse handlers. `handler` calls the
/// child's (virtual) handler, `childrenOnly` its Children... member; `bit` is
/// the event's broadcast bit; `point` is in the coordinates of the children's parent.
bool RouteMouseEvent(const CBaseWidget::WidgetList& children, const MouseRouteHandler& handler,
                     const MouseRouteHandler& childrenOnly, int bit, const qv::misc::Vector<int>& point,
                     bool broadcast);

} // namespace gui
} // namespace qv
