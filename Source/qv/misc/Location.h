#pragma once
// A quadrilateral in local coordinates placed by a rotation through Angle
// (radians, about the local origin) and a translation by Pos.
#include "qv/misc/Poly.h"

namespace qv {
namespace misc {

struct Location
{
    Vector<float> Pos;
    /// Corners as offsets from Pos, before the rotation.
    Poly<4> Contour;
    float Angle;

    Location() : Angle(0.0f) {}
    Location(const Vector<float>& pos, const Poly<4>& contour, float angle) : Pos(pos), Contour(contour), Angle(angle) {}
    /// A location whose placed quadrilateral is `placed`: Pos is the crossing of
    /// its diagonals ((0, 0) when they are parallel), Angle 0.
    explicit Location(const Poly<4>& placed);

    /// The contour turned by Angle, then moved by Pos.
    Poly<4> GetPoly() const;
    bool IsContains(const Vector<float>& p) const;
    /// Scales the contour offsets; Pos and Angle stay.
    void Scale(float sx, float sy);
    /// Point at local coordinates (u, v) of the placed quadrilateral.
    Vector<float> GetAbsPos(const Vector<float>& uv) const;
    /// Local coordinates (u, v) of an absolute point in the placed quadrilateral.
    Vector<float> GetPolyPos(const Vector<float>& p) const;
};

} // namespace misc
} // namespace qv
