#pragma once
// Convex clip regions in window pixels and the Sutherland-Hodgman polygon
// intersection with its fixed tolerances (0.1 pixel for edges and turn).
#include "qv/misc/Vector.h"

namespace qv::graphics {

/// A convex polygon in window pixels. `last` is the index of the last valid
/// point: -1 is the empty region (nothing is drawn), 3 a quadrilateral.
struct ClipRegion
{
    /// Room for what clipping can produce: a triangle or quadrilateral clipped
    /// by a region gains at most one point per region edge, and regions made by
    /// intersecting a handful of quadrilaterals stay far below this.
    static constexpr int kMaxPoints = 40;

    qv::misc::Vector<float> points[kMaxPoints];
    int last = -1;

    int Count() const { return last + 1; }
};

/// result := subject clipped by the convex region `clip` (taken as convex;
/// only its first three points decide its turning direction). A clip region
/// without points leaves the subject unchanged. Returns false when the result
/// had to be cut at kMaxPoints (logged), true otherwise.
bool ClipPolygon(const ClipRegion& clip, const ClipRegion& subject, ClipRegion& result);

} // namespace qv::graphics
