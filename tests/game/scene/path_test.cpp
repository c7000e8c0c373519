// Paths: sampling by 16 chords, distances along the path order, the walk to
// an arc length, short-way interpolation on closed paths, the nearest
// position, the id counter, the element's reader and writers, and editing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ElementText.h"
#include "game/scene/Path.h"
#include "qv/core/Settings.h"
#include "support/LogCapture.h"

namespace {

using kd::CPath;
using kd::PathPosition;
typedef qv::misc::Vector<float> Vec;

// A path read from the text of its "path" element.
CPath Read(const std::string& xml)
{
    qv::core::CSettings doc;
    EXPECT_TRUE(doc.LoadXmlFromString("<?xml version=\"1.0\"?>\n" + xml));
    CPath path;
    path.Load(doc.GetChild("path"));
    return path;
}

// A path of straight segments through the given corners.
CPath Polyline(std::initializer_list<Vec> corners, bool closed)
{
    std::string xml = std::string("<path name=\"p\" lock=\"") + (closed ? "1" : "0") + "\">";
    for (const Vec& c : corners)
        xml += "<point x=\"" + std::to_string(c.X) + "\" y=\"" + std::to_string(c.Y) + "\" line=\"1\"/>";
    return Read(xml + "</path>");
}

// The 100 x 100 square (0,0) (100,0) (100,100) (0,100), closed.
CPath Square() { return Polyline({Vec(0, 0), Vec(100, 0), Vec(100, 100), Vec(0, 100)}, true); }

// Three curved segments; the closing one bulges away from the others.
const char* const kCurves = "<path id=\"7\" name=\"curvy\" lock=\"true\">"
                            "<point x=\"0\" y=\"0\"><first x=\"-40\" y=\"60\"/><second x=\"30\" y=\"-50\"/></point>"
                            "<point x=\"200\" y=\"0\"><first x=\"150\" y=\"-60\"/><second x=\"260\" y=\"40\"/></point>"
                            "<point x=\"200\" y=\"150\"><first x=\"260\" y=\"120\"/><second x=\"150\" y=\"200\"/></point>"
                            "</path>";

void ExpectNear(const Vec& got, const Vec& want, float tol, const char* what)
{
    EXPECT_NEAR(got.X, want.X, tol) << what;
    EXPECT_NEAR(got.Y, want.Y, tol) << what;
}

TEST(Path, TwoPointStraightPath)
{
    const CPath p = Polyline({Vec(10, 20), Vec(40, 60)}, false);
    ASSERT_EQ(p.GetPointCount(), 2u);
    EXPECT_FLOAT_EQ(p.GetLength(), 100.0f); // 50 there and 50 back along the closing segment

    ExpectNear(p.GetPosition(PathPosition(1, 0.5f)), Vec(25, 40), 1e-4f, "midpoint");
    EXPECT_FLOAT_EQ(p.GetDistance(PathPosition(1, 0), PathPosition(1, 1)), 50.0f);
    EXPECT_FLOAT_EQ(p.GetDistance(PathPosition(1, 1), PathPosition(1, 0)), 50.0f);

    const PathPosition quarter = p.Interpolate(PathPosition(1, 0), PathPosition(1, 1), 0.25f);
    EXPECT_EQ(quarter.point, 1);
    EXPECT_NEAR(quarter.coefficient, 0.25f, 1e-5f);
    ExpectNear(p.GetPosition(quarter), Vec(17.5f, 30), 1e-3f, "a quarter of the way");

    // The end of the travelled length is the start of the closing segment,
    // which is the last point.
    const PathPosition end = p.GetPositionAtDistance(50.0f);
    EXPECT_EQ(end, PathPosition(0, 0.0f));
    ExpectNear(p.GetPosition(end), Vec(40, 60), 1e-4f, "end");
    // The default position is the first point.
    ExpectNear(p.GetPosition(PathPosition()), Vec(10, 20), 1e-4f, "default");
}

TEST(Path, CurveWithControlPointsOnItsEndsMeasuresTheStraightDistance)
{
    const CPath p = Read("<path><point x=\"0\" y=\"0\"><first x=\"0\" y=\"0\"/><second x=\"0\" y=\"0\"/></point>"
                         "<point x=\"30\" y=\"40\"><first x=\"30\" y=\"40\"/><second x=\"30\" y=\"40\"/></point>"
                         "</path>");
    EXPECT_NEAR(p.GetPoint(1).length, 50.0f, 1e-4f);
    EXPECT_NEAR(p.GetPoint(0).length, 50.0f, 1e-4f);
    EXPECT_NEAR(p.GetDistance(PathPosition(1, 0), PathPosition(1, 1)), 50.0f, 1e-4f);
    // The parameter is not the arc length on such a curve: the ends are slow.
    EXPECT_LT(p.GetPosition(PathPosition(1, 0.25f)).X, 0.25f * 30.0f);
    const PathPosition half = p.GetPositionAtDistance(25.0f);
    ExpectNear(p.GetPosition(half), Vec(15, 20), 0.05f, "half the length");
}

TEST(Path, SegmentLengthsSumSixteenChordsAndClosingSegmentCounts)
{
    const CPath p = Read(kCurves);
    float total = 0.0f;
    for (size_t i = 0; i < p.GetPointCount(); ++i) {
        // Recompute segment i from its 17 samples here, independently.
        const CPath::CPathPoint& a = p.GetPoint((i + p.GetPointCount() - 1) % p.GetPointCount());
        const CPath::CPathPoint& b = p.GetPoint(i);
        auto bez = [&](float t) {
            const float u = 1 - t;
            return Vec(u * u * u * a.x + 3 * u * u * t * a.second.x + 3 * u * t * t * b.first.x + t * t * t * b.x,
                       u * u * u * a.y + 3 * u * u * t * a.second.y + 3 * u * t * t * b.first.y + t * t * t * b.y);
        };
        float sum = 0.0f;
        for (int k = 1; k <= 16; ++k) {
            const Vec d = bez(k / 16.0f) - bez((k - 1) / 16.0f);
            sum += std::sqrt(d.X * d.X + d.Y * d.Y);
        }
        EXPECT_NEAR(b.length, sum, 1e-3f) << "segment " << i;
        total += sum;
    }
    EXPECT_NEAR(p.GetLength(), total, 1e-2f);

    // Distances add up along the path order 1, 2, 0 and across segments.
    const PathPosition a(1, 0.3f), b(2, 0.6f), c(0, 0.2f);
    EXPECT_NEAR(p.GetDistance(a, c), p.GetDistance(a, b) + p.GetDistance(b, c), 1e-2f);
    EXPECT_NEAR(p.GetDistance(PathPosition(1, 0), PathPosition(0, 1)), p.GetLength(), 1e-2f);
    EXPECT_EQ(p.GetDistance(b, b), 0.0f);
    // An index is resolved modulo the point count.
    EXPECT_NEAR(p.GetDistance(PathPosition(3, 0.5f), PathPosition(0, 0.5f)), 0.0f, 1e-6f);
    ExpectNear(p.GetPosition(PathPosition(4, 0.5f)), p.GetPosition(PathPosition(1, 0.5f)), 1e-4f, "index 4");
}

TEST(Path, PositionAtDistanceWalksForwardAndBackward)
{
    const CPath p = Read(kCurves);
    // A walk to a distance and the distance back agree within the sampling.
    for (float s : {0.0f, 1.0f, 37.5f, 120.0f, 210.0f, 333.0f, 400.0f, 555.0f}) {
        const PathPosition at = p.GetPositionAtDistance(s);
        EXPECT_GE(at.coefficient, 0.0f);
        EXPECT_LE(at.coefficient, 1.0f);
        EXPECT_NEAR(p.GetDistance(PathPosition(1, 0), at), std::fmod(s, p.GetLength()), 0.25f) << s;
    }
    // A segment's own length lands at the start of the next segment.
    const PathPosition next = p.GetPositionAtDistance(p.GetPoint(1).length);
    EXPECT_EQ(next.point, 2);
    EXPECT_NEAR(next.coefficient, 0.0f, 1e-4f);
}

TEST(Path, OpenPathEndsAtTheLastPointAndNeverEntersTheClosingSegment)
{
    CPath p = Read(kCurves);
    p.SetLock(false);
    const float travelled = p.GetLength() - p.GetPoint(0).length;
    EXPECT_EQ(p.GetPositionAtDistance(travelled), PathPosition(0, 0.0f));
    ExpectNear(p.GetPosition(PathPosition(0, 0.0f)), Vec(200, 150), 1e-3f, "last point");

    // From late on segment 2 back to early on segment 1: the long way round
    // on an open path, never across the closing segment.
    const PathPosition from(2, 0.9f), to(1, 0.1f);
    for (float f = 0.0f; f <= 1.0f; f += 0.125f) {
        const PathPosition at = p.Interpolate(from, to, f);
        EXPECT_TRUE(at.point == 1 || at.point == 2) << f;
    }
    // The ends come back within the sampling of the curve measure.
    EXPECT_NEAR(p.GetDistance(p.Interpolate(from, to, 1.0f), to), 0.0f, 0.25f);
    EXPECT_NEAR(p.GetDistance(p.Interpolate(from, to, 0.0f), from), 0.0f, 0.25f);
}

TEST(Path, ClosedSquareInterpolatesTheShortWayAcrossTheFirstPoint)
{
    const CPath sq = Square();
    EXPECT_FLOAT_EQ(sq.GetLength(), 400.0f);
    const PathPosition afterP0(1, 0.1f);  // (10, 0)
    const PathPosition beforeP0(0, 0.9f); // (0, 10)
    struct Case
    {
        PathPosition from, to;
        float fraction;
        Vec want;
    };
    for (const Case& c : {Case{afterP0, beforeP0, 0.0f, Vec(10, 0)}, Case{afterP0, beforeP0, 0.25f, Vec(5, 0)},
                          Case{afterP0, beforeP0, 0.5f, Vec(0, 0)}, Case{afterP0, beforeP0, 0.75f, Vec(0, 5)},
                          Case{afterP0, beforeP0, 1.0f, Vec(0, 10)}, Case{beforeP0, afterP0, 0.25f, Vec(0, 5)},
                          Case{beforeP0, afterP0, 0.75f, Vec(5, 0)},
                          // Less than half the length apart: the direct way.
                          Case{PathPosition(1, 0.5f), PathPosition(3, 0.5f), 0.5f, Vec(100, 50)},
                          Case{PathPosition(3, 0.5f), PathPosition(1, 0.5f), 0.25f, Vec(100, 100)}}) {
        const Vec got = sq.GetPosition(sq.Interpolate(c.from, c.to, c.fraction));
        EXPECT_NEAR(got.X, c.want.X, 1e-3f) << c.from.point << " -> " << c.to.point << " at " << c.fraction;
        EXPECT_NEAR(got.Y, c.want.Y, 1e-3f) << c.from.point << " -> " << c.to.point << " at " << c.fraction;
    }
}

TEST(Path, NegativeDistanceWrapsFromTheEnd)
{
    for (const CPath& p : {Square(), Read(kCurves)}) {
        const float len = p.GetLength();
        for (float s : {0.5f, 25.0f, 150.0f, 399.0f}) {
            ExpectNear(p.GetPosition(p.GetPositionAtDistance(-s)), p.GetPosition(p.GetPositionAtDistance(len - s)),
                       1e-2f, "-s");
            ExpectNear(p.GetPosition(p.GetPositionAtDistance(-s - 2 * len)),
                       p.GetPosition(p.GetPositionAtDistance(len - s)), 5e-2f, "-s twice round");
        }
    }
}

TEST(Path, NearestPositionFindsTheSegmentAndTheClosingOneAsN)
{
    const CPath open = Polyline({Vec(0, 0), Vec(100, 0), Vec(100, 80), Vec(30, 150)}, false);
    // On segment 2, 30 % of the way, slightly off the line.
    const PathPosition on2 = open.FindNearestPosition(Vec(101.0f, 24.0f));
    EXPECT_EQ(on2.point, 2);
    EXPECT_NEAR(on2.coefficient, 0.3f, 1.0f / 16);
    // On the slanted segment 3.
    const PathPosition on3 = open.FindNearestPosition(Vec(65.0f, 115.0f));
    EXPECT_EQ(on3.point, 3);
    EXPECT_NEAR(on3.coefficient, 0.5f, 1.0f / 16);

    const CPath sq = Square();
    const PathPosition closing = sq.FindNearestPosition(Vec(-2.0f, 40.0f));
    EXPECT_EQ(closing.point, 4); // the closing segment is reported with index n
    EXPECT_NEAR(closing.coefficient, 0.6f, 1.0f / 16);
    ExpectNear(sq.GetPosition(closing), Vec(0, 40), 100.0f / 16, "on the closing side");
    // An open path does not search its closing segment.
    CPath openSquare = Square();
    openSquare.SetLock(false);
    EXPECT_NE(openSquare.FindNearestPosition(Vec(-2.0f, 40.0f)).point, 4);
    // Ties keep the first point.
    EXPECT_EQ(sq.FindNearestPosition(Vec(0, 0)), PathPosition(1, 0.0f));
}

TEST(Path, WithoutPointsOrLengthEverythingAnswersAtOnce)
{
    const CPath empty;
    ExpectNear(empty.GetPosition(PathPosition(3, 0.5f)), Vec(0, 0), 0, "no points");
    EXPECT_EQ(empty.GetDistance(PathPosition(1, 0), PathPosition(2, 0.5f)), 0.0f);
    EXPECT_EQ(empty.GetPositionAtDistance(12.0f), PathPosition(1, 0.0f));
    EXPECT_EQ(empty.Interpolate(PathPosition(2, 0.5f), PathPosition(1, 0), 0.5f), PathPosition(2, 0.5f));
    EXPECT_EQ(empty.FindNearestPosition(Vec(5, 5)), PathPosition(1, 0.0f));

    // Every segment of zero length: the walk would never find one long enough.
    for (bool closed : {false, true}) {
        const CPath dot = Polyline({Vec(5, 5), Vec(5, 5), Vec(5, 5)}, closed);
        EXPECT_EQ(dot.GetLength(), 0.0f);
        for (float s : {0.0f, 3.0f, -7.0f})
            EXPECT_EQ(dot.GetPositionAtDistance(s), PathPosition(1, 0.0f)) << s;
        const PathPosition from(2, 0.5f);
        EXPECT_EQ(dot.Interpolate(from, PathPosition(1, 0), 0.5f), from);
        ExpectNear(dot.GetPosition(dot.FindNearestPosition(Vec(9, 9))), Vec(5, 5), 0, "dot");
    }
    // One curved point: the loop back to itself has length, but an open path
    // travels none of it.
    const CPath loop = Read("<path><point x=\"0\" y=\"0\"><first x=\"50\" y=\"50\"/><second x=\"-50\" y=\"50\"/>"
                            "</point></path>");
    EXPECT_GT(loop.GetLength(), 0.0f);
    EXPECT_EQ(loop.GetPositionAtDistance(10.0f), PathPosition(0, 0.0f));
    // Non-finite distances count as 0.
    EXPECT_EQ(Square().GetPositionAtDistance(NAN), PathPosition(1, 0.0f));
}

TEST(Path, IdCounterIsBumpedByLoadedIdsAndUntouchedByCopies)
{
    const CPath a;
    const int32_t base = a.GetId();
    const CPath b;
    EXPECT_EQ(b.GetId(), base + 1);

    const CPath loaded = Read("<path id=\"" + std::to_string(base + 41) + "\"><point x=\"1\" y=\"1\"/></path>");
    EXPECT_EQ(loaded.GetId(), base + 41);
    // Read() makes one more new path per call before loading into it.
    EXPECT_EQ(CPath().GetId(), base + 42);
    const CPath lower = Read("<path id=\"" + std::to_string(base) + "\"/>");
    EXPECT_EQ(lower.GetId(), base);
    EXPECT_EQ(CPath().GetId(), base + 44); // the one Read() made took base + 43

    const CPath copy(loaded);
    EXPECT_EQ(copy.GetId(), loaded.GetId());
    EXPECT_EQ(CPath().GetId(), base + 45);

    // No "id": the constructed one stays; an empty one reads 0.
    const CPath unnamed = Read("<path/>");
    EXPECT_EQ(unnamed.GetId(), base + 46);
    EXPECT_EQ(Read("<path id=\"\"/>").GetId(), 0);
}

TEST(Path, ReaderFlagsAndPoints)
{
    struct Case
    {
        const char* attr;
        bool closed;
    };
    for (const Case& c : {Case{"lock=\"1\"", true}, Case{"lock=\"true\"", true}, Case{"lock=\"0\"", false},
                          Case{"", false}, Case{"lock=\"yes\"", false}, Case{"lock=\"2\"", false},
                          Case{"lock=\"True\"", false}})
        EXPECT_EQ(Read(std::string("<path ") + c.attr + "/>").IsLocked(), c.closed) << c.attr;
    EXPECT_TRUE(Read("<path even_distribution=\"true\"/>").IsEvenDistribution());
    EXPECT_FALSE(Read("<path even_distribution=\"1\"/>").IsEvenDistribution());

    qvtest::CLogCapture log;
    // Children of any name are points; a point's first two children of any
    // name are its control points; missing numbers read 0; a broken number is
    // logged and reads 0 too.
    const CPath p = Read("<path name=\"rail &amp; co\">"
                         "<point x=\"10\" y=\"\" line=\"3\"><a x=\"1\" y=\"2\"/><b x=\"3\" y=\"4\"/><c x=\"9\"/></point>"
                         "<dot x=\"oops\" y=\"7\"/>"
                         "</path>");
    EXPECT_EQ(p.GetName(), "rail & co");
    ASSERT_EQ(p.GetPointCount(), 2u);
    const CPath::CPathPoint& p0 = p.GetPoint(0);
    EXPECT_EQ(p0.GetPos(), Vec(10, 0));
    EXPECT_TRUE(p0.line);
    EXPECT_EQ(p0.first.GetPos(), Vec(1, 2));
    EXPECT_EQ(p0.second.GetPos(), Vec(3, 4));
    const CPath::CPathPoint& p1 = p.GetPoint(1);
    EXPECT_EQ(p1.GetPos(), Vec(0, 7));
    EXPECT_FALSE(p1.line);
    EXPECT_EQ(p1.first.GetPos(), Vec(0, 0));
    EXPECT_EQ(p1.second.GetPos(), Vec(0, 0));
    EXPECT_EQ(log.Count("oops"), 1);
    EXPECT_GT(p.GetLength(), 0.0f); // lengths were computed on load

    // Loading again replaces the points.
    CPath again(p);
    qv::core::CSettings doc;
    ASSERT_TRUE(doc.LoadXmlFromString("<?xml version=\"1.0\"?>\n<path><point x=\"4\" y=\"4\"/></path>"));
    again.Load(doc.GetChild("path"));
    EXPECT_EQ(again.GetPointCount(), 1u);
    qv::core::CSettings none;
    ASSERT_TRUE(none.LoadXmlFromString("<?xml version=\"1.0\"?>\n<path/>"));
    again.Load(none.GetChild("path"));
    EXPECT_EQ(again.GetPointCount(), 0u);
    EXPECT_EQ(again.GetLength(), 0.0f);
}

TEST(Path, WritersKeepNamesOrderAndNumberForms)
{
    CPath p = Read("<path id=\"3\" name=\"a&quot;b\" lock=\"1\" even_distribution=\"true\">"
                   "<point x=\"1.5\" y=\"-2\" line=\"1\"><first x=\"0.25\" y=\"3\"/><second x=\"4\" y=\"5\"/></point>"
                   "<point x=\"10\" y=\"20\"/>"
                   "</path>");
    const std::string xml = gametest::ElementText("level", [&](qv::misc::CXmlElement& level) { p.Save(level); });
    EXPECT_EQ(xml, "<level >\n"
                   "<path id=\"3\" name=\"a&quot;b\" lock=\"true\" even_distribution=\"true\" >\n"
                   "<point x=\"1.500\" y=\"-2\" line=\"1\" >\n"
                   "<first x=\"0.250\" y=\"3\" />\n"
                   "<second x=\"4\" y=\"5\" />\n"
                   "</point>\n"
                   "<point x=\"10\" y=\"20\" line=\"0\" >\n"
                   "<first x=\"0\" y=\"0\" />\n"
                   "<second x=\"0\" y=\"0\" />\n"
                   "</point>\n"
                   "</path>\n"
                   "</level>\n");

    // The written element reads back as the same path.
    qv::core::CSettings doc;
    ASSERT_TRUE(doc.LoadXmlFromString("<?xml version=\"1.0\"?>\n" + xml));
    CPath back;
    back.Load(doc.GetChild("level").GetChild("path"));
    EXPECT_EQ(back.GetId(), 3);
    EXPECT_EQ(back.GetName(), "a\"b");
    EXPECT_TRUE(back.IsLocked());
    EXPECT_TRUE(back.IsEvenDistribution());
    ASSERT_EQ(back.GetPointCount(), 2u);
    EXPECT_EQ(back.GetPoint(0).first.GetPos(), Vec(0.25f, 3));
    EXPECT_FLOAT_EQ(back.GetLength(), p.GetLength());

    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    p.SetLock(false);
    p.SaveText(f);
    std::rewind(f);
    std::string text;
    char buf[256];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        text.append(buf, n);
    std::fclose(f);
    EXPECT_EQ(text, "<path id=\"3\"  name=\"a&quot;b\"  lock=\"false\"  even_distribution=\"true\" >\n"
                    "<point x=\"1.500\"  y=\"-2\"  line=\"1\" >\n"
                    "<first x=\"0.250\"  y=\"3\" />\n"
                    "<second x=\"4\"  y=\"5\" />\n"
                    "</point>\n"
                    "<point x=\"10\"  y=\"20\"  line=\"0\" >\n"
                    "<first x=\"0\"  y=\"0\" />\n"
                    "<second x=\"0\"  y=\"0\" />\n"
                    "</point>\n"
                    "</path>\n");
}

TEST(Path, PathPositionLoadReadsLongNamesWithoutClamping)
{
    qv::core::CSettings doc;
    ASSERT_TRUE(doc.LoadXmlFromString("<?xml version=\"1.0\"?>\n<r><a path_point=\"3\" path_coefficient=\"1.5\"/><b path_point=\"\"/></r>"));
    PathPosition a;
    a.Load(doc.GetChild("r").GetChild("a"));
    EXPECT_EQ(a, PathPosition(3, 1.5f));
    PathPosition b;
    b.Load(doc.GetChild("r").GetChild("b"));
    EXPECT_EQ(b, PathPosition(0, 0.0f));
}

TEST(Path, AddPointPlacesControlPointsFortyUnitsTowardsTheNeighbours)
{
    CPath p;
    CPath::CPathPoint* first = p.AddPoint(Vec(0, 0));
    EXPECT_EQ(first->first.GetPos(), Vec(0, 0)); // alone: no direction, nothing moves
    EXPECT_EQ(first->second.GetPos(), Vec(0, 0));
    CPath::CPathPoint* second = p.AddPoint(Vec(100, 0));
    EXPECT_EQ(&p.GetPoint(0), first); // earlier points stay where they are in memory
    EXPECT_EQ(second->first.GetPos(), Vec(60, 0));
    EXPECT_EQ(first->second.GetPos(), Vec(40, 0));
    EXPECT_EQ(second->second.GetPos(), Vec(60, 0));
    EXPECT_EQ(first->first.GetPos(), Vec(40, 0));
    EXPECT_NEAR(p.GetLength(), 200.0f, 1e-3f);

    CPath::CPathPoint* third = p.AddPoint(Vec(100, 30));
    ExpectNear(third->first.GetPos(), Vec(100, -10), 1e-4f, "30 units away: 40 goes past it");
    ExpectNear(second->second.GetPos(), Vec(100, 40), 1e-4f, "the previous point's outgoing side");
    ExpectNear(third->second.GetPos(), Vec(100 - 40 * 0.9578263f, 30 - 40 * 0.2873479f), 1e-3f, "towards p0");
    ExpectNear(first->first.GetPos(), Vec(40 * 0.9578263f, 40 * 0.2873479f), 1e-3f, "p0 towards the new point");
}

TEST(Path, InsertRemoveOffsetAndControlLookup)
{
    CPath p = Polyline({Vec(0, 0), Vec(100, 0), Vec(100, 100)}, false);
    EXPECT_EQ(CPath().InsertPoint(p.GetPoint(0), 0.5f), nullptr);

    // Split segment 1 (ending at the point equal to (100, 0)) at its middle.
    const CPath::CPathPoint at(100.000001f, 0.0f);
    CPath::CPathPoint* mid = p.InsertPoint(at, 0.5f);
    ASSERT_NE(mid, nullptr);
    ASSERT_EQ(p.GetPointCount(), 4u);
    EXPECT_EQ(&p.GetPoint(1), mid);
    ExpectNear(mid->GetPos(), Vec(50, 0), 1e-3f, "split point");
    ExpectNear(mid->first.GetPos(), Vec(10, 0), 1e-3f, "towards the point before");
    ExpectNear(mid->second.GetPos(), Vec(90, 0), 1e-3f, "towards the point after");
    EXPECT_FALSE(mid->line);
    float total = 0.0f;
    for (size_t i = 0; i < p.GetPointCount(); ++i)
        total += p.GetPoint(i).length;
    EXPECT_FLOAT_EQ(p.GetLength(), total);

    // No point matches: the new point goes last, its outgoing side towards p0.
    CPath::CPathPoint* last = p.InsertPoint(CPath::CPathPoint(7, 7), 0.0f);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(&p.GetPoint(4), last);

    EXPECT_EQ(p.FindPointByControl(&mid->second), mid);
    EXPECT_EQ(p.FindPointByControl(&mid->first), mid);
    const CPath::CPoint stranger;
    EXPECT_EQ(p.FindPointByControl(&stranger), nullptr);
    EXPECT_EQ(p.FindPointByControl(mid), nullptr); // a point is not a control point

    p.Offset(Vec(5, -5));
    ExpectNear(mid->GetPos(), Vec(55, -5), 1e-3f, "moved");
    ExpectNear(mid->first.GetPos(), Vec(15, -5), 1e-3f, "moved with it");

    // Removing returns the follower, or the new last point for the last one.
    const CPath::CPathPoint* follower = p.RemovePoint(mid);
    EXPECT_EQ(follower, &p.GetPoint(1));
    EXPECT_EQ(p.GetPoint(1).GetPos(), Vec(105, -5));
    const CPath::CPathPoint* newLast = p.RemovePoint(last);
    EXPECT_EQ(newLast, &p.GetPoint(2));
    EXPECT_EQ(p.RemovePoint(&at), nullptr);
    EXPECT_EQ(p.GetPointCount(), 3u);
    EXPECT_NEAR(p.GetLength(), 100.0f + 100.0f + std::sqrt(20000.0f), 1e-2f);
    while (p.GetPointCount() > 1)
        EXPECT_NE(p.RemovePoint(&p.GetPoint(0)), nullptr);
    EXPECT_EQ(p.RemovePoint(&p.GetPoint(0)), nullptr);
    EXPECT_EQ(p.GetPointCount(), 0u);
    EXPECT_EQ(p.GetLength(), 0.0f);
}

TEST(Path, InsertedPointLiesOnTheSegmentItSplitsEvenTheLongWayRound)
{
    // Segment 1 bulges far up and is longer than the straight closing
    // segment below it, so the short way from its start to its end runs
    // back along the closing segment; the new point must still split
    // segment 1 where it is inserted.
    CPath p = Read("<path lock=\"1\">"
                   "<point x=\"0\" y=\"0\" line=\"1\"><first x=\"0\" y=\"0\"/><second x=\"0\" y=\"200\"/></point>"
                   "<point x=\"100\" y=\"0\"><first x=\"100\" y=\"200\"/><second x=\"100\" y=\"0\"/></point>"
                   "</path>");
    ASSERT_GT(p.GetPoint(1).length, 0.5f * p.GetLength());
    const CPath::CPathPoint end(100, 0);
    for (float fraction : {0.25f, 0.5f, 0.75f}) {
        CPath q(p);
        const CPath::CPathPoint* added = q.InsertPoint(end, fraction);
        ASSERT_EQ(added, &q.GetPoint(1));
        // Up on the curve, never on the closing line at y = 0.
        EXPECT_GT(added->y, 50.0f) << fraction;
        EXPECT_NEAR(p.GetDistance(PathPosition(1, 0), p.FindNearestPosition(added->GetPos())),
                    fraction * p.GetPoint(1).length, p.GetPoint(1).length / 16)
            << fraction;
    }
    // Half the arc length is the top of the symmetric bulge.
    CPath q(p);
    ExpectNear(q.InsertPoint(end, 0.5f)->GetPos(), Vec(50, 150), 0.01f, "top of the bulge");
}

TEST(Path, UpdateSegmentLengthCorrectsTheTotal)
{
    CPath p = Read(kCurves);
    CPath fresh(p);
    p.GetPoint(2).line = true;
    fresh.GetPoint(2).line = true;
    p.UpdateSegmentLength(2);
    p.UpdateSegmentLength(3); // out of range: ignored
    fresh.RecalculateLengths();
    EXPECT_NEAR(p.GetLength(), fresh.GetLength(), 1e-3f);
    EXPECT_FLOAT_EQ(p.GetPoint(2).length, fresh.GetPoint(2).length);
}

TEST(Path, CopiesAreIndependent)
{
    CPath a = Square();
    CPath b(a);
    b.GetPoint(0).x = 50;
    b.RecalculateLengths();
    EXPECT_EQ(a.GetPoint(0).x, 0.0f);
    EXPECT_FLOAT_EQ(a.GetLength(), 400.0f);
    CPath c;
    c = b;
    EXPECT_EQ(c.GetId(), a.GetId());
    EXPECT_EQ(&c.GetPoint(0), &c.GetPoints().front());
    CPath d(std::move(c));
    EXPECT_EQ(d.GetPoint(0).x, 50.0f);
    EXPECT_EQ(&d.GetPoint(0), &d.GetPoints().front());
}

} // namespace
