/*
 * Checks the 2D geometry helpers: lines and segments, angles, curves, four-cornered polygons,
 * matrices, placed contours and rectangles. Most inputs are small enough to work out by hand, and
 * results are compared through Near, which allows for float rounding. The tests also pin down
 * conventions that callers depend on: points are row vectors multiplied from the left, touching
 * shapes do not intersect, and a polygon's local coordinates run from P0 along its edges.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "qv/misc/Math2D.h"

using qv::misc::FloatMatrix;
using qv::misc::Location;
using qv::misc::Poly;
using qv::misc::Rect;
using qv::misc::Vector;
typedef Vector<float> V;

namespace {
const float kPi = 3.14159265358979f;

Poly<4> Square10() { return Poly<4>(V(0, 0), V(10, 0), V(10, 10), V(0, 10)); }

::testing::AssertionResult Near(const V& a, const V& b, float eps = 1e-3f)
{
    // The tolerance holds for each axis separately. A NaN makes the comparison false, so it is
    // reported as a failure.
    if (std::fabs(a.X - b.X) <= eps && std::fabs(a.Y - b.Y) <= eps)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.X << ", " << a.Y << ") vs (" << b.X << ", " << b.Y << ")";
}
} // namespace

TEST(Math2D, LinesAndSegments)
{
    // An unlikely start value, so that a write to out by a call that returns false is noticed.
    V out(7, 7);
    EXPECT_FALSE(qv::misc::GetLinesIntersect(V(0, 0), V(1, 0), V(0, 1), V(1, 1), out));
    EXPECT_EQ(out, V(7, 7)) << "parallel lines leave out unchanged";
    EXPECT_TRUE(qv::misc::GetLinesIntersect(V(0, 0), V(1, 1), V(1, 0), V(0, 1), out));
    EXPECT_TRUE(Near(out, V(0.5f, 0.5f)));

    // Touching at an end point does not count as crossing.
    EXPECT_FALSE(qv::misc::GetSegmentsIntersect(V(0, 0), V(1, 0), V(1, 0), V(1, 1), out));
    EXPECT_TRUE(qv::misc::GetSegmentsIntersect(V(0, 0), V(2, 2), V(2, 0), V(0, 2), out));
    EXPECT_TRUE(Near(out, V(1, 1)));

    // Vertical, horizontal and slanted lines are tried in turn, as a slope formula would divide by
    // zero on the first. For the slanted one, (0, 2) projects to 20 / 200 = 0.1 of (10, 10), that
    // is (1, 1).
    EXPECT_TRUE(Near(qv::misc::GetOrthogonalPos(V(0, 0), V(0, 10), V(3, 4)), V(0, 4)));
    EXPECT_TRUE(Near(qv::misc::GetOrthogonalPos(V(0, 0), V(10, 0), V(3, 4)), V(3, 0)));
    EXPECT_TRUE(Near(qv::misc::GetOrthogonalPos(V(0, 0), V(10, 10), V(0, 2)), V(1, 1)));
    EXPECT_TRUE(Near(qv::misc::GetNearestPointOnSegment(V(0, 0), V(10, 0), V(5, 3)), V(5, 0)));
    // Points whose projection falls beyond an end are held to that end.
    EXPECT_TRUE(Near(qv::misc::GetNearestPointOnSegment(V(0, 0), V(10, 0), V(-5, 3)), V(0, 0)));
    EXPECT_TRUE(Near(qv::misc::GetNearestPointOnSegment(V(0, 0), V(10, 0), V(15, 3)), V(10, 0)));
    // Coincident points: a defined result, no crash.
    (void)qv::misc::GetNearestPointOnSegment(V(1, 1), V(1, 1), V(2, 2));
}

TEST(Math2D, AngleAndBezier)
{
    // The first point is the centre. Turning from +x towards +y counts as negative; if an arm has
    // no length, first is false and the angle is 0.
    auto r = qv::misc::GetAngle(V(0, 0), V(1, 0), V(0, 1));
    EXPECT_TRUE(r.first);
    EXPECT_NEAR(r.second, -kPi / 2, 1e-4);
    r = qv::misc::GetAngle(V(0, 0), V(1, 0), V(0, -1));
    EXPECT_TRUE(r.first);
    EXPECT_NEAR(r.second, kPi / 2, 1e-4);
    r = qv::misc::GetAngle(V(0, 0), V(0, 0), V(0, 1));
    EXPECT_FALSE(r.first);
    EXPECT_EQ(r.second, 0.0f);

    const V s(1, 2), e(9, 8), c1(3, 10), c2(7, -4);
    EXPECT_TRUE(Near(qv::misc::GetBezierPos(s, e, c1, c2, 0), s));
    EXPECT_TRUE(Near(qv::misc::GetBezierPos(s, e, c1, c2, 1), e));
    // Order is start, end, then the two controls. At 0.5 the weights are 1/8, 3/8, 3/8, 1/8, so x
    // = 1.5 + 0.5 = 2 and y = 1.5 + 1.5 = 3.
    EXPECT_TRUE(Near(qv::misc::GetBezierPos(V(0, 0), V(4, 0), V(0, 4), V(4, 4), 0.5f), V(2, 3)));
}

TEST(Math2D, PolyContainsInEitherWinding)
{
    const Poly<4> cw = Square10();
    const Poly<4> ccw(V(0, 10), V(10, 10), V(10, 0), V(0, 0));
    for (const Poly<4>& p : {cw, ccw})
    {
        EXPECT_TRUE(p.IsContains(5, 5));
        EXPECT_FALSE(p.IsContains(10, 5)) << "on an edge is outside";
        EXPECT_FALSE(p.IsContains(11, 5));
    }
    EXPECT_EQ(cw.GetBoundingRect(), Rect<float>(0, 0, 10, 10));
    // Equality is tolerant: a corner off by 0.0005 still matches, one off by 0.002 does not.
    EXPECT_TRUE(Poly<4>(V(0, 0), V(1, 0), V(1, 1), V(0, 1)) == Poly<4>(V(0.0005f, 0), V(1, 0), V(1, 1), V(0, 1)));
    EXPECT_FALSE(Poly<4>(V(0, 0), V(1, 0), V(1, 1), V(0, 1)) == Poly<4>(V(0.002f, 0), V(1, 0), V(1, 1), V(0, 1)));

    const Poly<4> moved = cw * qv::misc::MatrixTranslation(20, 0);
    EXPECT_FALSE(cw.IsIntersects(moved));
    EXPECT_FALSE(cw.IsIntersects(cw * qv::misc::MatrixTranslation(10, 0))) << "touching only";
    EXPECT_TRUE(cw.IsIntersects(cw * qv::misc::MatrixTranslation(5, 5)));
    // The inner square spans 2.5 to 7.5, so no edges cross and a test of edges alone would miss
    // the overlap.
    EXPECT_TRUE(cw.IsIntersects(cw * qv::misc::MatrixScale(0.5f, 0.5f, 5, 5))) << "one inside the other";
}

TEST(Math2D, LocalCoordinatesOfRectangle)
{
    const Poly<4> r(V(0, 0), V(100, 0), V(100, 50), V(0, 50));
    EXPECT_TRUE(Near(qv::misc::Poly4ConvertToLocalPos(r, V(25, 10)), V(0.25f, 0.2f)));
    // Plain division would give (0.0005, 0.001); so close to a corner the answer is the corner
    // itself.
    EXPECT_EQ(qv::misc::Poly4ConvertToLocalPos(r, V(0.05f, 0.05f)), V(0, 0)) << "corner snap";
    EXPECT_TRUE(Near(qv::misc::Poly4ConvertToAbsPos(r, V(0.25f, 0.2f)), V(25, 10)));
    EXPECT_TRUE(Near(qv::misc::Poly4ConvertToLocalPos(r, V(150, -25)), V(1.5f, -0.5f))) << "not clamped";
}

TEST(Math2D, LocalCoordinatesOfGeneralQuadsRoundTrip)
{
    // Parallel edges are the special case when inverting the mapping, so they appear in both pairs
    // of sides and in two orientations, next to a quad with none.
    const Poly<4> quads[] = {
        Poly<4>(V(0, 0), V(100, 0), V(75, 50), V(25, 50)),     // trapezoid, P0P1 parallel to P3P2
        Poly<4>(V(0, 0), V(50, 0), V(60, 80), V(-10, 80)),     // the other way round
        Poly<4>(V(10, 5), V(90, 15), V(120, 70), V(-5, 60)),   // general convex
        Poly<4>(V(0, 0), V(0, 100), V(50, 75), V(50, 25)),     // trapezoid on its side
    };
    const V uvs[] = {V(0.5f, 0.5f), V(1.0f / 3, 0.5f), V(0.2f, 0.8f), V(0.9f, 0.1f), V(0.7f, 0.3f)};
    for (const Poly<4>& q : quads)
        for (const V& uv : uvs)
        {
            const V abs = qv::misc::Poly4ConvertToAbsPos(q, uv);
            EXPECT_TRUE(Near(qv::misc::Poly4ConvertToLocalPos(q, abs), uv)) << uv.X << "," << uv.Y;
        }
    // The trapezoid answers the true coordinate along its parallel edges, not 0.5.
    const V local = qv::misc::Poly4ConvertToLocalPos(quads[0], V(37.5f, 25));
    EXPECT_NEAR(local.X, 1.0f / 3, 1e-4);
    EXPECT_NEAR(local.Y, 0.5f, 1e-4);
}

TEST(Math2D, MatrixConventions)
{
    const FloatMatrix rot = qv::misc::MatrixRotation(kPi / 2);
    EXPECT_TRUE(Near(V(1, 0) * rot, V(0, 1)));
    // A x B applies A first: rotate then translate.
    const FloatMatrix ab = rot * qv::misc::MatrixTranslation(10, 0);
    // The point turns to (0, 1) and then moves to (10, 1); in the other order it would end at (0,
    // 11).
    EXPECT_TRUE(Near(V(1, 0) * ab, V(10, 1)));
    EXPECT_TRUE(Near(V(3, 4) * qv::misc::MatrixRotation(1.0f, 3, 4), V(3, 4)));
    // Scaling about (1, 1) gives 1 + 2 * 2 = 5 and 1 + 3 * 3 = 10.
    EXPECT_TRUE(Near(V(3, 4) * qv::misc::MatrixScale(2, 3, 1, 1), V(5, 10)));
    const FloatMatrix m(1, 2, 0, 3, 4, 0, 5, 6, 1);
    const FloatMatrix id = m * qv::misc::MatrixInvert(m);
    for (unsigned i = 0; i < 3; ++i)
        for (unsigned j = 0; j < 3; ++j)
            EXPECT_NEAR(id.Elem(i, j), i == j ? 1 : 0, 1e-5);
    FloatMatrix z = m;
    // Dividing by zero is expected to follow float rules and leave non-finite elements.
    z /= 0.0f;
    EXPECT_FALSE(std::isfinite(z.m00));
    EXPECT_EQ((-m).m21, -6.0f);
    EXPECT_EQ((m + m).m10, 6.0f);
    EXPECT_EQ((m - m).m10, 0.0f);
    // 3.5 and 1.5 lose their fractions.
    EXPECT_EQ(Vector<int>(7, 3) * qv::misc::MatrixScale(0.5f, 0.5f), Vector<int>(3, 1)) << "truncated";
}

TEST(Math2D, LocationPlacesItsContour)
{
    const Poly<4> contour(V(-10, -5), V(10, -5), V(10, 5), V(-10, 5));
    const Location loc(V(100, 50), contour, kPi / 2);
    const Poly<4> placed = loc.GetPoly();
    // A quarter turn maps (x, y) to (-y, x), so corner (-10, -5) becomes (5, -10) and lands at
    // (105, 40). The placed shape spans 95 to 105 by 40 to 60.
    EXPECT_TRUE(Near(placed.P0, V(105, 40)));
    EXPECT_TRUE(loc.IsContains(V(100, 55)));
    EXPECT_FALSE(loc.IsContains(V(110, 50)));
    EXPECT_TRUE(Near(loc.GetAbsPos(V(0, 0)), placed.P0));
    EXPECT_TRUE(Near(loc.GetPolyPos(loc.GetAbsPos(V(0.25f, 0.75f))), V(0.25f, 0.75f)));

    // Built from a polygon, a Location takes its centre as position: the square from 5 to 15 gives
    // (10, 10).
    const Location fromPoly(Square10() * qv::misc::MatrixTranslation(5, 5));
    EXPECT_TRUE(Near(fromPoly.Pos, V(10, 10)));
    EXPECT_TRUE(fromPoly.GetPoly() == Square10() * qv::misc::MatrixTranslation(5, 5));
}

TEST(Math2D, RectOperations)
{
    const Rect<int> a(0, 0, 10, 10), b(10, 0, 5, 5);
    EXPECT_FALSE(a.IsIntersects(b)) << "sharing an edge";
    // Rectangles sharing an edge give a zero-width strip at that edge, while fully separate ones
    // give all zeros.
    EXPECT_EQ(a.GetIntersection(b), Rect<int>(10, 0, 0, 5));
    EXPECT_EQ(a.GetIntersection(Rect<int>(20, 20, 1, 1)), Rect<int>(0, 0, 0, 0));
    EXPECT_EQ(a.GetUnion(b), Rect<int>(0, 0, 15, 10));
    EXPECT_TRUE(a.IsContains(a));
    EXPECT_TRUE(a.IsContains(0, 0));
    // The left and top edges belong to the rectangle, the right one does not.
    EXPECT_FALSE(a.IsContains(10, 5));
    // Opposite corners may come in any order; the result is normalised to position and positive
    // size.
    EXPECT_EQ(Rect<float>(V(5, 1), V(1, 4)), Rect<float>(1, 1, 4, 3));
}
