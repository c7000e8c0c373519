#pragma once
// Quadrilateral of four corners P0..P3 in order around it. For a rectangle
// (X, Y, W, H): (X, Y), (X + W, Y), (X + W, Y + H), (X, Y + H).
// Local coordinates (u, v): u runs from 0 on edge P0-P3 to 1 on edge P1-P2,
// v from 0 on edge P0-P1 to 1 on edge P3-P2.
#include "qv/misc/Matrix.h"
#include "qv/misc/Rect.h"
#include "qv/misc/Vector.h"

namespace qv {
namespace misc {

template <int N>
struct Poly;

template <>
struct Poly<4>
{
    Vector<float> P0, P1, P2, P3;

    Poly() {}
    Poly(const Vector<float>& p0, const Vector<float>& p1, const Vector<float>& p2, const Vector<float>& p3)
        : P0(p0), P1(p1), P2(p2), P3(p3)
    {
    }

    /// Corner i (0..3); any other index answers P3.
    Vector<float>& operator[](int i) { return i == 0 ? P0 : i == 1 ? P1 : i == 2 ? P2 : P3; }
    const Vector<float>& operator[](int i) const { return i == 0 ? P0 : i == 1 ? P1 : i == 2 ? P2 : P3; }

    /// Point-in-quadrilateral for either winding; points on an edge, or within
    /// a sliver of it, are outside.
    bool IsContains(float x, float y) const;
    bool IsContains(const Vector<float>& p) const { return IsContains(p.X, p.Y); }
    /// True when the areas overlap: one holds all of the other's corners, or
    /// two edges cross strictly inside both. Touching polygons do not overlap.
    bool IsIntersects(const Poly& other) const;
    /// Smallest axis-aligned rectangle holding the four corners.
    Rect<float> GetBoundingRect() const;
    /// Every corner transformed by the matrix.
    Poly operator*(const FloatMatrix& m) const;
    /// Corner by corner, within 0.001 in x and y.
    bool operator==(const Poly& o) const;
    bool operator!=(const Poly& o) const { return !(*this == o); }
};

typedef Poly<4> Poly4;

/// (x, y), (x + w, y), (x + w, y + h), (x, y + h).
Poly<4> Poly4FromRect(const Rect<float>& r);
Poly<4> Poly4FromPoints(const Vector<float>& p0, const Vector<float>& p1, const Vector<float>& p2, const Vector<float>& p3);

/// The point with local coordinates uv = (u, v); values outside 0..1 extrapolate.
Vector<float> Poly4ConvertToAbsPos(const Poly<4>& poly, const Vector<float>& uv);
/// The local coordinates (u, v) of p, not clamped.
Vector<float> Poly4ConvertToLocalPos(const Poly<4>& poly, const Vector<float>& p);
/// One local coordinate of p: the s for which p lies on the line from
/// O + s(A - O) to B + s(C - B), O being P0. Corners snap to 0 (O, B) or 1 (A, C).
float Poly4SolveLocalCoordinate(const Poly<4>& poly, const Vector<float>& a, const Vector<float>& b,
                                const Vector<float>& c, const Vector<float>& p);

} // namespace misc
} // namespace qv
