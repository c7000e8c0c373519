#include "qv/misc/Poly.h"

#include <algorithm>
#include <cmath>

#include "qv/misc/Math2D.h"

namespace qv {
namespace misc {
namespace {

// Cross product of edge a->b with the vector from a to (x, y).
float Edge(const Vector<float>& a, const Vector<float>& b, float x, float y)
{
    return (b.Y - a.Y) * (x - a.X) - (b.X - a.X) * (y - a.Y);
}

bool ContainsAll(const Poly<4>& outer, const Poly<4>& inner)
{
    for (int i = 0; i < 4; ++i)
        if (!outer.IsContains(inner[i]))
            return false;
    return true;
}

} // namespace

bool Poly<4>::IsContains(float x, float y) const
{
    const float r = Edge(P2, P3, x, y);
    // Written as "not at least" so that a NaN answers outside.
    if (!(Edge(P3, P0, x, y) * r >= 0.001f))
        return false;
    if (!(Edge(P0, P1, x, y) * r >= 0.001f))
        return false;
    return Edge(P1, P2, x, y) * r >= 0.001f;
}

bool Poly<4>::IsIntersects(const Poly& other) const
{
    if (ContainsAll(*this, other) || ContainsAll(other, *this))
        return true;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
        {
            Vector<float> x;
            if (GetSegmentsIntersect((*this)[i], (*this)[(i + 1) % 4], other[j], other[(j + 1) % 4], x))
                return true;
        }
    return false;
}

Rect<float> Poly<4>::GetBoundingRect() const
{
    const float minX = std::min(std::min(P0.X, P1.X), std::min(P2.X, P3.X));
    const float maxX = std::max(std::max(P0.X, P1.X), std::max(P2.X, P3.X));
    const float minY = std::min(std::min(P0.Y, P1.Y), std::min(P2.Y, P3.Y));
    const float maxY = std::max(std::max(P0.Y, P1.Y), std::max(P2.Y, P3.Y));
    return Rect<float>(minX, minY, maxX - minX, maxY - minY);
}

Poly<4> Poly<4>::operator*(const FloatMatrix& m) const
{
    return Poly(m.Transform(P0), m.Transform(P1), m.Transform(P2), m.Transform(P3));
}

bool Poly<4>::operator==(const Poly& o) const
{
    for (int i = 0; i < 4; ++i)
    {
        if (std::fabs((*this)[i].X - o[i].X) > 0.001f || std::fabs((*this)[i].Y - o[i].Y) > 0.001f)
            return false;
    }
    return true;
}

Poly<4> Poly4FromRect(const Rect<float>& r)
{
    return Poly<4>(Vector<float>(r.X, r.Y), Vector<float>(r.X + r.Width, r.Y),
                   Vector<float>(r.X + r.Width, r.Y + r.Height), Vector<float>(r.X, r.Y + r.Height));
}

Poly<4> Poly4FromPoints(const Vector<float>& p0, const Vector<float>& p1, const Vector<float>& p2, const Vector<float>& p3)
{
    return Poly<4>(p0, p1, p2, p3);
}

Vector<float> Poly4ConvertToAbsPos(const Poly<4>& poly, const Vector<float>& uv)
{
    const float u = uv.X, v = uv.Y;
    const Vector<float> a = poly.P0 + (poly.P1 - poly.P0) * u;
    const Vector<float> b = poly.P3 + (poly.P2 - poly.P3) * u;
    const Vector<float> c = poly.P0 + (poly.P3 - poly.P0) * v;
    const Vector<float> d = poly.P1 + (poly.P2 - poly.P1) * v;
    Vector<float> out;
    if (!GetLinesIntersect(a, b, c, d, out))
        return a;
    return out;
}

float Poly4SolveLocalCoordinate(const Poly<4>& poly, const Vector<float>& A, const Vector<float>& B,
                                const Vector<float>& C, const Vector<float>& p)
{
    const Vector<float>& O = poly.P0;
    // Corner snap, in the order O, B, A, C.
    if (DistSqr(p, O) < 0.01f || DistSqr(p, B) < 0.01f)
        return 0.0f;
    if (DistSqr(p, A) < 0.01f || DistSqr(p, C) < 0.01f)
        return 1.0f;

    Vector<float> cross;
    if (!GetLinesIntersect(O, B, A, C, cross))
    {
        // The two edges of constant coordinate are parallel: measure along
        // the common normal from O.
        const Vector<float> q = GetOrthogonalPos(A, C, O);
        const Vector<float> t = GetOrthogonalPos(O, q, p);
        float r = std::sqrt(DistSqr(t, O)) / std::sqrt(DistSqr(q, O));
        const float qt = DistSqr(q, t);
        if (qt > DistSqr(O, t) && qt > DistSqr(O, q))
            r = -r;
        return r;
    }

    // p - E1(s) parallel to E2(s) - E1(s), with E1(s) = O + s(A - O) and
    // E2(s) = B + s(C - B): G s^2 + H s + K = 0 (all relative to O).
    const Vector<float> a = A - O, b = B - O, d = (C - B) - a, w = p - O;
    const float G = d.X * a.Y - d.Y * a.X;
    const float H = d.Y * w.X - d.X * w.Y + a.Y * b.X - a.X * b.Y;
    const float K = b.Y * w.X - b.X * w.Y;

    if (std::fabs(static_cast<double>(G)) < 0.001)
    {
        // The edges along the coordinate are parallel (a trapezoid, or a
        // parallelogram): G is a cross product, so no rotation changes it and
        // the equation is linear.
        if (H == 0.0f)
            return 0.5f;
        const float s = static_cast<float>(-static_cast<double>(K) / static_cast<double>(H));
        return std::isfinite(s) ? s : 0.5f;
    }

    const float disc = H * H - 4.0f * G * K;
    const double root = std::sqrt(static_cast<double>(disc));
    const float s1 = static_cast<float>((-H + root) / (2.0 * G));
    const float s2 = static_cast<float>((-H - root) / (2.0 * G));
    const Vector<float> ac = C - B;
    const float d1 = DistSqr(p, GetNearestPointOnSegment(O + a * s1, B + ac * s1, p));
    const float d2 = DistSqr(p, GetNearestPointOnSegment(O + a * s2, B + ac * s2, p));
    return d2 > d1 ? s1 : s2;
}

Vector<float> Poly4ConvertToLocalPos(const Poly<4>& poly, const Vector<float>& p)
{
    return Vector<float>(Poly4SolveLocalCoordinate(poly, poly.P1, poly.P3, poly.P2, p),
                         Poly4SolveLocalCoordinate(poly, poly.P3, poly.P1, poly.P2, p));
}

} // namespace misc
} // namespace qv
