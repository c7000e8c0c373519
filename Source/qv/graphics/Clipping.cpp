// Sutherland-Hodgman clipping of a polygon by a convex region.
//
// The region's winding is read from its first three points: a cross product
// above 0.1 walks the edges backwards from P0 (P0->Pn-1, Pn-1->Pn-2 ... P1->P0),
// anything else forwards from the last point (Pn-1->P0, P0->P1 ...). Either way
// the interior lies on the positive side of the edge function
//   L(x, y) = (y2 - y1) x + (x1 - x2) y - (y2 - y1) x1 - (x1 - x2) y1.
// A point is on an edge when |L| < 0.1, inside when L > -0.1. The tolerances are
// part of the look of clipped drawing and are kept exactly.
#include "qv/graphics/Clipping.h"

#include <cmath>

#include "qv/graphics/GraphicsLog.h"

namespace qv::graphics {
namespace {

using Vec = qv::misc::Vector<float>;

constexpr float kOnEdge = 0.1f;
constexpr float kInside = -0.1f;

struct Edge
{
    Vec a, b;
    float A, B, C; // L(p) = A x + B y - C
    Edge(const Vec& p1, const Vec& p2)
        : a(p1), b(p2), A(p2.Y - p1.Y), B(p1.X - p2.X), C((p2.Y - p1.Y) * p1.X + (p1.X - p2.X) * p1.Y)
    {
    }
    float L(const Vec& p) const { return A * p.X + B * p.Y - C; }
};

// Crossing of the edge's line with the line through prev and cur (Cramer).
Vec Intersect(const Edge& e, const Vec& prev, const Vec& cur)
{
    const float A2 = cur.Y - prev.Y;
    const float B2 = prev.X - cur.X;
    const float C2 = A2 * prev.X + B2 * prev.Y;
    const float det = e.A * B2 - A2 * e.B;
    // An inside and an outside point never lie on a line parallel to the edge;
    // the guard only keeps a non-finite point out of the output.
    if (det == 0.0f)
        return prev;
    return Vec((e.C * B2 - C2 * e.B) / det, (e.A * C2 - A2 * e.C) / det);
}

struct Emitter
{
    ClipRegion& out;
    bool overflow = false;
    void operator()(const Vec& p)
    {
        if (out.last + 1 < ClipRegion::kMaxPoints)
            out.points[++out.last] = p;
        else
            overflow = true;
    }
};

bool ClipByEdge(const Edge& edge, const ClipRegion& in, ClipRegion& out)
{
    out.last = -1;
    if (in.last < 1)
        return true;
    Emitter emit{out};
    Vec prev = in.points[in.last];
    float lp = edge.L(prev);
    for (int i = 0; i <= in.last; ++i)
    {
        const Vec& cur = in.points[i];
        const float lc = edge.L(cur);
        const bool curOn = std::fabs(lc) < kOnEdge;
        const bool curIn = lc > kInside;
        const bool prevOn = std::fabs(lp) < kOnEdge;
        const bool prevIn = lp > kInside;
        if (curOn)
            emit(cur);
        else if (!curIn && prevOn)
        {
        }
        else if (!curIn && prevIn)
            emit(Intersect(edge, prev, cur));
        else if (curIn && !prevIn)
        {
            emit(Intersect(edge, prev, cur));
            emit(cur);
        }
        else if (curIn && prevIn)
            emit(cur);
        prev = cur;
        lp = lc;
    }
    return !emit.overflow;
}

} // namespace

bool ClipPolygon(const ClipRegion& clip, const ClipRegion& subject, ClipRegion& result)
{
    const int n = clip.Count();
    if (n <= 0)
    {
        result = subject;
        return true;
    }

    int turn = 0;
    if (n >= 3)
    {
        const Vec& p0 = clip.points[0];
        const Vec& p1 = clip.points[1];
        const Vec& p2 = clip.points[2];
        const float cross = (p1.X - p0.X) * (p2.Y - p0.Y) - (p2.X - p0.X) * (p1.Y - p0.Y);
        if (static_cast<double>(cross) > 0.1)
            turn = 1;
        else if (static_cast<double>(cross) < -0.1)
            turn = -1;
    }

    ClipRegion work[2];
    const ClipRegion* in = &subject;
    bool ok = true;
    for (int k = 0; k < n; ++k)
    {
        Vec a, b;
        if (turn > 0)
        {
            // P0->Pn-1, Pn-1->Pn-2, ..., P1->P0
            const int from = (n - k) % n;
            a = clip.points[from];
            b = clip.points[n - 1 - k];
        }
        else
        {
            // Pn-1->P0, P0->P1, ..., Pn-2->Pn-1
            a = clip.points[(k + n - 1) % n];
            b = clip.points[k];
        }
        ClipRegion& out = work[k & 1];
        ok = ClipByEdge(Edge(a, b), *in, out) && ok;
        in = &out;
    }
    result = *in;
    if (!ok)
        GraphicsLog("renderer", 2, "clip polygon result cut at %d points", ClipRegion::kMaxPoints);
    return ok;
}

} // namespace qv::graphics
