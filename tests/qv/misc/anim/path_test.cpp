// Bezier paths: sampling, points at fractions, nearest positions, closing and
// the path object's hit test.
#include <gtest/gtest.h>

#include "qv/misc/anim/BezierPath.h"
#include "qv/misc/anim/PathObject.h"

using namespace qv::misc;
using namespace qv::misc::anim;

namespace {

// Coordinates are fractions of the path's frame, not pixels: (0.5, 0.5) is the middle. A segment
// uses the first control of its start point and the second control of its end point, as Straight
// shows, so the other two do not shape an open curve's ends.
CBezierPath::Point Pt(float ax, float ay, float c1x, float c1y, float c2x, float c2y)
{
    CBezierPath::Point p;
    p.Anchor = Vector<float>(ax, ay);
    p.Control1 = Vector<float>(c1x, c1y);
    p.Control2 = Vector<float>(c2x, c2y);
    return p;
}

// A 100 x 100 frame at the origin with a straight open segment across its middle.
CBezierPath Straight()
{
    CBezierPath path;
    path.SetLocation(Location(Vector<float>(0, 0), Poly4FromRect(Rect<float>(0, 0, 100, 100)), 0.0f));
    // Paths are closed by default, and a closed one would add a segment back to the first point.
    path.SetClosed(false);
    // Controls at one and two thirds make x grow evenly along the curve, so fraction 0.25 lies at
    // x 25.
    EXPECT_TRUE(path.AddPoint(Pt(0, 0.5f, 1 / 3.0f, 0.5f, 0, 0.5f)));
    EXPECT_TRUE(path.AddPoint(Pt(1, 0.5f, 1, 0.5f, 2 / 3.0f, 0.5f)));
    return path;
}

} // namespace

TEST(BezierPath, StraightSegmentSampling)
{
    CBezierPath path = Straight();
    EXPECT_EQ(path.GetSegmentCount(), 1);
    EXPECT_NEAR(path.GetLength(), 100.0f, 0.01f);
    const Vector<float> q = path.GetPointAt(0.25f);
    EXPECT_NEAR(q.X, 25.0f, 0.5f);
    EXPECT_NEAR(q.Y, 50.0f, 0.01f);
    EXPECT_NEAR(path.GetPointAt(-3.0f).X, 0.0f, 0.01f) << "fractions are clamped";
    EXPECT_NEAR(path.GetPointAt(7.0f).X, 100.0f, 0.01f);

    Vector<float> offset;
    // The nearest point to (40, 60) is (40, 50), at fraction 0.4. The offset leads from the query
    // to the curve, hence -10 and not 10.
    EXPECT_NEAR(path.GetNearestPos(Vector<float>(40, 60), offset), 0.4f, 0.005f);
    EXPECT_NEAR(offset.X, 0.0f, 0.01f);
    EXPECT_NEAR(offset.Y, -10.0f, 0.01f);
}

TEST(BezierPath, EmptyAndSinglePointQueries)
{
    CBezierPath path;
    path.SetLocation(Location(Vector<float>(0, 0), Poly4FromRect(Rect<float>(0, 0, 10, 10)), 0.0f));
    EXPECT_EQ(path.GetPointAt(0.5f), Vector<float>(-1, -1));
    EXPECT_TRUE(path.AddPoint(Pt(0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f)));
    EXPECT_EQ(path.GetPointAt(0.5f), Vector<float>(-1, -1));
    // The odd start value shows that a query without any segment returns 0 and leaves the offset
    // untouched.
    Vector<float> offset(7, 7);
    EXPECT_EQ(path.GetNearestPos(Vector<float>(1, 1), offset), 0.0f);
    EXPECT_EQ(offset, Vector<float>(7, 7));
    EXPECT_FALSE(path.AddPoint(Pt(1.2f, 0.5f, 0, 0, 0, 0))) << "anchors outside the unit square are refused";
    EXPECT_EQ(path.GetPointCount(), 1);
}

TEST(BezierPath, ZeroLengthSegmentsDoNotDivideByZero)
{
    CBezierPath path;
    path.SetClosed(false);
    EXPECT_TRUE(path.AddPoint(Pt(0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f)));
    EXPECT_TRUE(path.AddPoint(Pt(0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f)));
    // With both anchors and all controls in one place the length is 0, so turning a fraction into
    // a distance and back must not divide by it. The shared point is the answer for any fraction.
    EXPECT_EQ(path.GetLength(), 0.0f);
    EXPECT_EQ(path.GetPointAt(0.5f), Vector<float>(0.5f, 0.5f));
    Vector<float> offset;
    EXPECT_EQ(path.GetNearestPos(Vector<float>(3, 3), offset), 0.0f);
}

TEST(BezierPath, ClosedTriangleOpensAndRenormalises)
{
    CBezierPath path;
    path.SetLocation(Location(Vector<float>(0, 0), Poly4FromRect(Rect<float>(0, 0, 100, 100)), 0.0f));
    // Controls placed on their anchors give straight sides of 100, 141.42 and 100.
    path.AddPoint(Pt(0, 0, 0, 0, 0, 0));
    path.AddPoint(Pt(1, 0, 1, 0, 1, 0));
    path.AddPoint(Pt(0, 1, 0, 1, 0, 1));
    EXPECT_TRUE(path.IsClosed());
    EXPECT_EQ(path.GetSegmentCount(), 3);
    EXPECT_NEAR(path.GetLength(), 200.0f + 141.42f, 0.1f);
    // Fraction 1 is back at the first point.
    EXPECT_NEAR(path.GetPointAt(1.0f).X, 0.0f, 0.01f);
    // Opening drops the side from the last point back to the first, 100 long. The three points
    // stay, so the bounding box is still 100 x 100 with its centre at 50.
    path.SetClosed(false);
    EXPECT_EQ(path.GetSegmentCount(), 2);
    EXPECT_NEAR(path.GetLength(), 100.0f + 141.42f, 0.1f);
    const Rect<float> box = path.GetBoundingRect();
    EXPECT_NEAR(box.Width, 100.0f, 0.01f);
    EXPECT_NEAR(path.GetLocation().Pos.X, 50.0f, 0.01f) << "the frame is the bounding rectangle, centred";
}

TEST(BezierPath, InsertAndRemovePointsKeepTheShape)
{
    CBezierPath path = Straight();
    CBezierPath::Point* mid = path.InsertPoint(0.5f);
    ASSERT_NE(mid, nullptr);
    EXPECT_EQ(path.GetPointCount(), 3);
    EXPECT_EQ(path.GetSegmentCount(), 2);
    EXPECT_EQ(path.GetPointIndex(mid), 1);
    // Splitting a segment must not move the curve: a quarter of the way is still x 25, now inside
    // the first of two segments.
    EXPECT_NEAR(path.GetPointAt(0.25f).X, 25.0f, 0.5f);
    path.RemovePoint(mid);
    EXPECT_EQ(path.GetSegmentCount(), 1);
    EXPECT_NEAR(path.GetLength(), 100.0f, 0.5f);
    CBezierPath copy(path);
    EXPECT_EQ(copy.GetSegmentByIndex(0)->Start, copy.GetPointByIndex(0)) << "a copy's segments use its own points";
    // Clearing the original after copying shows that the copy owns its points and does not refer
    // to the source.
    path.ClearPoints();
    EXPECT_EQ(path.GetPointCount(), 0);
    EXPECT_EQ(copy.GetPointCount(), 2);
}

TEST(PathObject, ContainsPointsNearTheCurveOnly)
{
    CPathObject object(Straight());
    // The hit distance lies between the 2.9 accepted here and the 3.5 refused next, measured from
    // the line at y 50. The point at x 102 is 2 away from the curve's end.
    EXPECT_TRUE(object.IsContains(Vector<float>(30, 52.9f)));
    EXPECT_FALSE(object.IsContains(Vector<float>(30, 53.5f)));
    EXPECT_TRUE(object.IsContains(Vector<float>(102, 50))) << "beyond the frame, still near the curve";
    EXPECT_STREQ(object.GetType(), "path");
}
