/*
 * Rebuilds the placed corners from Pos, Angle and Contour on each query, through GetPoly, so a
 * changed field takes effect at once and nothing is cached.
 */
#include "qv/misc/Location.h"

#include <cmath>

#include "qv/misc/Math2D.h"

namespace qv {
namespace misc {

Location::Location(const Poly<4>& placed) : Angle(0.0f)
{
    Vector<float> centre;
    if (GetLinesIntersect(placed.P0, placed.P2, placed.P1, placed.P3, centre))
        Pos = centre;
    // Offsets are taken once Pos is settled, so GetPoly at angle 0 gives back the placed corners
    // whether or not the diagonals crossed.
    for (int i = 0; i < 4; ++i)
        Contour[i] = placed[i] - Pos;
}

Poly<4> Location::GetPoly() const
{
    const float c = std::cos(Angle), s = std::sin(Angle);
    Poly<4> r;
    for (int i = 0; i < 4; ++i)
    {
        const Vector<float>& q = Contour[i];
        r[i] = Vector<float>(q.X * c - q.Y * s, q.X * s + q.Y * c) + Pos;
    }
    return r;
}

bool Location::IsContains(const Vector<float>& p) const { return GetPoly().IsContains(p); }

void Location::Scale(float sx, float sy)
{
    // The stretch runs along the contour's own axes, since GetPoly rotates afterwards.
    for (int i = 0; i < 4; ++i)
    {
        Contour[i].X *= sx;
        Contour[i].Y *= sy;
    }
}

Vector<float> Location::GetAbsPos(const Vector<float>& uv) const { return Poly4ConvertToAbsPos(GetPoly(), uv); }

Vector<float> Location::GetPolyPos(const Vector<float>& p) const { return Poly4ConvertToLocalPos(GetPoly(), p); }

} // namespace misc
} // namespace qv
