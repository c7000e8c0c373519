/*
 * Answers the segment questions by way of the line ones: a projection is kept or swapped for an
 * end, and a line crossing is filtered by range. The functions work on their arguments alone and
 * share no state. Nearly degenerate input is caught by thresholds of 0.001 before it reaches a
 * division.
 */
#include "qv/misc/Math2D.h"

#include <algorithm>
#include <cmath>

namespace qv {
namespace misc {

float CalculateFloatVectorModule(const Vector<float>& v) { return std::sqrt(v.ModSqr()); }

Vector<float> GetOrthogonalPos(const Vector<float>& a, const Vector<float>& b, const Vector<float>& p)
{
    if (std::fabs(b.X - a.X) < 0.001f)
        return Vector<float>(a.X, p.Y);
    if (std::fabs(b.Y - a.Y) < 0.001f)
        return Vector<float>(p.X, a.Y);
    // The returns above keep zero out of both divisors. For a = (0, 0), b = (2, 2), p = (2, 0): k
    // = 1, m = 0, x = 2 / 2 = 1, giving (1, 1).
    const float k = (b.Y - a.Y) / (b.X - a.X);
    const float m = a.Y - a.X * k;
    const float x = (p.X / k + p.Y - m) / (1.0f / k + k);
    return Vector<float>(x, m + k * x);
}

Vector<float> GetNearestPointOnSegment(const Vector<float>& a, const Vector<float>& b, const Vector<float>& p)
{
    const Vector<float> q = GetOrthogonalPos(a, b, p);
    const float l = CalculateFloatVectorModule(b - a);
    const float da = CalculateFloatVectorModule(a - q);
    const float db = CalculateFloatVectorModule(b - q);
    // A foot beyond one end lies at least l from the other, so both distances must be shorter.
    if (l > da && l > db)
        return q;
    return db > da ? a : b;
}

bool GetLinesIntersect(const Vector<float>& p1, const Vector<float>& p2, const Vector<float>& p3,
                       const Vector<float>& p4, Vector<float>& out)
{
    // A cross product, so it grows with both lengths: perpendicular spans of 0.03 give 0.0009 and
    // count as parallel.
    const float den = (p4.Y - p3.Y) * (p2.X - p1.X) - (p2.Y - p1.Y) * (p4.X - p3.X);
    if (!(std::fabs(den) >= 0.001f)) // NaN counts as parallel too
        return false;
    const float t = ((p4.X - p3.X) * (p1.Y - p3.Y) - (p4.Y - p3.Y) * (p1.X - p3.X)) / den;
    out = p1 + (p2 - p1) * t;
    return true;
}

bool IsPointInSegmentRange(const Vector<float>& q, const Vector<float>& a, const Vector<float>& b)
{
    const float ab = DistSqr(a, b);
    return ab > DistSqr(a, q) && ab > DistSqr(b, q);
}

bool GetSegmentsIntersect(const Vector<float>& a1, const Vector<float>& a2, const Vector<float>& b1,
                          const Vector<float>& b2, Vector<float>& out)
{
    Vector<float> x;
    if (!GetLinesIntersect(a1, a2, b1, b2, x))
        return false;
    if (!IsPointInSegmentRange(x, a1, a2) || !IsPointInSegmentRange(x, b1, b2))
        return false;
    out = x;
    return true;
}

Vector<float> GetBezierPos(const Vector<float>& s, const Vector<float>& e, const Vector<float>& c1,
                           const Vector<float>& c2, float t)
{
    const float r = 1.0f - t;
    return s * (r * r * r) + c1 * (3.0f * r * r * t) + c2 * (3.0f * r * t * t) + e * (t * t * t);
}

BoolFloatPair GetAngle(const Vector<float>& o, const Vector<float>& a, const Vector<float>& p)
{
    const Vector<float> u = a - o, w = p - o;
    const float lu = CalculateFloatVectorModule(u), lw = CalculateFloatVectorModule(w);
    if (lu < 0.001f || lw < 0.001f)
        return BoolFloatPair(false, 0.0f);
    float c = (u.ModSqr() + w.ModSqr() - DistSqr(p, a)) / (2.0f * lu * lw);
    // Rounding can push the cosine just past 1 or -1, where acos would return NaN.
    c = std::max(-1.0f, std::min(1.0f, c));
    const float theta = std::acos(c);
    const float cs = std::cos(theta), sn = std::sin(theta);
    // acos gives no direction, so the first arm is turned both ways and the closer copy picks the
    // sign. A match with plus, the turn that Location applies for a positive Angle, yields the
    // negative result.
    const Vector<float> plus(u.X * cs - u.Y * sn, u.X * sn + u.Y * cs);
    const Vector<float> minus(u.X * cs + u.Y * sn, -u.X * sn + u.Y * cs);
    if (DistSqr(minus, w) > DistSqr(plus, w))
        return BoolFloatPair(true, -theta);
    return BoolFloatPair(true, theta);
}

} // namespace misc
} // namespace qv
