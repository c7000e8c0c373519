#pragma once
// Plane geometry: all math value types plus lines, segments, projection,
// angles and cubic Bezier points. Angles are in radians.
#include <utility>

#include "qv/misc/Location.h"
#include "qv/misc/Matrix.h"
#include "qv/misc/Poly.h"
#include "qv/misc/Rect.h"
#include "qv/misc/Vector.h"

namespace qv {
namespace misc {

/// The squared distance of two points.
inline float DistSqr(const Vector<float>& a, const Vector<float>& b) { return (a - b).ModSqr(); }

typedef std::pair<bool, float> BoolFloatPair;

/// Foot of the perpendicular from p on the line through a and b (lines within
/// 0.001 of vertical or horizontal are treated as exactly so).
Vector<float> GetOrthogonalPos(const Vector<float>& a, const Vector<float>& b, const Vector<float>& p);
/// The point of segment ab nearest to p.
Vector<float> GetNearestPointOnSegment(const Vector<float>& a, const Vector<float>& b, const Vector<float>& p);
/// Crossing of line p1p2 with line p3p4 into out; false (out untouched) when
/// they count as parallel.
bool GetLinesIntersect(const Vector<float>& p1, const Vector<float>& p2, const Vector<float>& p3,
                       const Vector<float>& p4, Vector<float>& out);
/// Crossing of two segments strictly inside both (a touching end does not count).
bool GetSegmentsIntersect(const Vector<float>& a1, const Vector<float>& a2, const Vector<float>& b1,
                          const Vector<float>& b2, Vector<float>& out);
/// |ab|^2 > |aq|^2 and |ab|^2 > |bq|^2.
bool IsPointInSegmentRange(const Vector<float>& q, const Vector<float>& a, const Vector<float>& b);
/// Cubic Bezier point. @warning argument order: start, end, then the two controls.
Vector<float> GetBezierPos(const Vector<float>& start, const Vector<float>& end, const Vector<float>& control1,
                           const Vector<float>& control2, float t);
/// Signed angle from a - o to p - o; (false, 0) when either arm is shorter than 0.001.
/// With o = (0, 0), a = (1, 0): p = (0, 1) gives -pi/2, p = (0, -1) gives pi/2.
BoolFloatPair GetAngle(const Vector<float>& o, const Vector<float>& a, const Vector<float>& p);
/// Length of a vector.
float CalculateFloatVectorModule(const Vector<float>& v);

} // namespace misc
} // namespace qv
