/*
 * Checks how CRenderState transforms and clips vertex batches and how its state stacks behave. A
 * typical test sets a clip polygon or a transform, lays out a quad, line or fan in an array, and
 * passes the array with its count by reference. The state updates the count and returns the
 * vertices to read, so tests that inspect cut geometry follow the returned pointer. Small helpers
 * build the geometry, measure triangle area and collect log lines.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "qv/graphics/GraphicsLog.h"
#include "qv/graphics/RenderState.h"

using namespace qv::graphics;
using qv::misc::Poly;
using qv::misc::Vector;

namespace {

RenderVertex V(float x, float y, float u = 0, float v = 0)
{
    RenderVertex r;
    r.x = x;
    r.y = y;
    r.u = u;
    r.v = v;
    r.Diffuse = PackVertexColor(10, 20, 30, 40);
    return r;
}

// w and h are sizes, not end coordinates: (10, 10, 90, 90) spans 10 to 100 on both axes.
Poly<4> RectPoly(float x, float y, float w, float h)
{
    return Poly<4>(Vector<float>(x, y), Vector<float>(x + w, y), Vector<float>(x + w, y + h), Vector<float>(x, y + h));
}

// Quad (x, y, w, h) as the renderer lays it out: (TL, TR, BL), (BL, TR, BR), u/v 0..1.
unsigned Quad(RenderVertex* v, float x, float y, float w, float h)
{
    v[0] = V(x, y, 0, 0);
    v[1] = V(x + w, y, 1, 0);
    v[2] = V(x, y + h, 0, 1);
    v[3] = v[2];
    v[4] = v[1];
    v[5] = V(x + w, y + h, 1, 1);
    return 6;
}

// Half the absolute cross product of two edges per triangle, so winding does not matter: (0, 0),
// (10, 0), (0, 10) gives 50. Leftover vertices short of a triangle are ignored.
float Area(const RenderVertex* v, unsigned count)
{
    float sum = 0;
    for (unsigned i = 0; i + 3 <= count; i += 3)
        sum += std::fabs((v[i + 1].x - v[i].x) * (v[i + 2].y - v[i].y) - (v[i + 2].x - v[i].x) * (v[i + 1].y - v[i].y)) / 2;
    return sum;
}

// Redirects the graphics log into lines for its lifetime, then puts the previous sink back. The
// sink holds this object's address, so the object must stay where it was built.
struct LogCapture
{
    std::vector<std::string> lines;
    GraphicsLogSink old;
    LogCapture() { old = SetGraphicsLogSink([this](const char*, int, const std::string& t) { lines.push_back(t); }); }
    ~LogCapture() { SetGraphicsLogSink(old); }
};

} // namespace

TEST(RenderState, ResetLeavesBatchesUnclipped)
{
    CRenderState s;
    EXPECT_EQ(s.GetMatrix(), qv::misc::MatrixIdentity());
    EXPECT_EQ(s.GetColor(), Color(255, 255, 255));
    EXPECT_EQ(s.GetBlendMode(), BlendNormal);
    EXPECT_EQ(s.GetPixelShader(), nullptr);
    EXPECT_EQ(s.GetClipRegion(), nullptr);
    RenderVertex v[64];
    unsigned n = Quad(v, -100, -100, 5000, 5000);
    // With no region set, the caller's own array comes back, not a copy.
    EXPECT_EQ(s.ClipVertices(v, n), v);
    EXPECT_EQ(n, 6u);
    EXPECT_FLOAT_EQ(v[5].x, 4900);
}

TEST(RenderState, RectangleShortcut)
{
    struct Case { float x, y, w, h; unsigned expected; const char* what; } cases[] = {
        {20, 20, 10, 10, 6, "inside: unchanged"},
        {10, 10, 90, 90, 6, "on the borders counts as inside"},
        {-50, 20, 20, 10, 0, "wholly left"},
        {20, 150, 10, 10, 0, "wholly below"},
    };
    // The region spans 10 to 100 on both axes. The quad at x -50 ends at -30 and the one at y 150
    // starts past 100, so both drop to zero vertices.
    for (const Case& c : cases)
    {
        CRenderState s;
        s.SetClipPoly(RectPoly(10, 10, 90, 90));
        RenderVertex v[64];
        unsigned n = Quad(v, c.x, c.y, c.w, c.h);
        s.ClipVertices(v, n);
        EXPECT_EQ(n, c.expected) << c.what;
        if (c.expected == 6)
        {
            EXPECT_FLOAT_EQ(v[0].x, c.x) << c.what;
        }
    }
}

// The quad spans x 5 to 15 and is cut at x 10. Half of its 100 square units remain, and u stops at
// (10 - 5) / 10 = 0.5.
TEST(RenderState, HalfInsideQuadKeepsInsideHalfWithInterpolatedUV)
{
    CRenderState s;
    s.SetClipPoly(RectPoly(0, 0, 10, 10));
    RenderVertex v[64];
    unsigned n = Quad(v, 5, 0, 10, 10);
    RenderVertex* out = s.ClipVertices(v, n);
    ASSERT_GT(n, 0u);
    ASSERT_EQ(n % 3, 0u);
    EXPECT_NEAR(Area(out, n), 50.0f, 0.01f);
    for (unsigned i = 0; i < n; ++i)
    {
        EXPECT_GE(out[i].x, 5.0f - 1e-4f);
        EXPECT_LE(out[i].x, 10.0f + 1e-4f);
        // u grows 0.1 per pixel from x = 5.
        EXPECT_NEAR(out[i].u, (out[i].x - 5) / 10, 1e-4f);
        EXPECT_GE(out[i].v, 0.0f);
        EXPECT_LE(out[i].v, 1.0f);
        EXPECT_EQ(out[i].Diffuse, PackVertexColor(10, 20, 30, 40));
    }
}

// Successive clip polygons at one stack level narrow the region, except that a nearly equal one
// replaces it. last is the index of the final corner: 3 for four corners, -1 for an empty region.
TEST(RenderState, SetClipPolyRules)
{
    CRenderState s;
    s.SetClipPoly(RectPoly(0, 0, 100, 100));
    s.SetClipPoly(RectPoly(0.3f, 0.2f, 100, 100)); // within 0.5: replaced
    ASSERT_NE(s.GetClipRegion(), nullptr);
    EXPECT_EQ(s.GetClipRegion()->last, 3);
    EXPECT_FLOAT_EQ(s.GetClipRegion()->points[0].X, 0.3f);

    s.SetClipPoly(RectPoly(50, 50, 100, 100)); // overlap: the intersection
    const ClipRegion* r = s.GetClipRegion();
    ASSERT_GE(r->last, 2);
    // The x range 0.3 to 100.3 meets 50 to 150 in 50 to 100.3. Extremes are compared so that the
    // test does not depend on the order of the corners.
    float minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    for (int i = 0; i <= r->last; ++i)
    {
        minX = std::min(minX, r->points[i].X);
        maxX = std::max(maxX, r->points[i].X);
        minY = std::min(minY, r->points[i].Y);
        maxY = std::max(maxY, r->points[i].Y);
    }
    EXPECT_NEAR(minX, 50, 1e-3);
    EXPECT_NEAR(maxX, 100.3f, 1e-3);
    EXPECT_NEAR(minY, 50, 1e-3);
    EXPECT_NEAR(maxY, 100.2f, 1e-3);

    s.SetClipPoly(RectPoly(500, 500, 10, 10)); // disjoint: empty
    EXPECT_EQ(s.GetClipRegion()->last, -1);
    RenderVertex v[64];
    unsigned n = Quad(v, 60, 60, 10, 10);
    s.ClipVertices(v, n);
    EXPECT_EQ(n, 0u);
    s.SetClipPoly(RectPoly(0, 0, 1000, 1000)); // stays empty until popped
    EXPECT_EQ(s.GetClipRegion()->last, -1);
}

// The diamond covers half of the 100 by 100 quad, 5000. Reversing its corners flips the winding,
// and a clipper that assumed one direction would keep the wrong side.
TEST(RenderState, ClockwiseAndCounterClockwiseRegionsClipAlike)
{
    const Vector<float> d[4] = {{50, 0}, {100, 50}, {50, 100}, {0, 50}};
    float areas[2];
    for (int dir = 0; dir < 2; ++dir)
    {
        CRenderState s;
        if (dir == 0)
            s.SetClipPoly(Poly<4>(d[0], d[1], d[2], d[3]));
        else
            s.SetClipPoly(Poly<4>(d[3], d[2], d[1], d[0]));
        RenderVertex v[64];
        unsigned n = Quad(v, 0, 0, 100, 100);
        RenderVertex* out = s.ClipVertices(v, n);
        areas[dir] = Area(out, n);
    }
    EXPECT_NEAR(areas[0], 5000.0f, 0.1f);
    EXPECT_NEAR(areas[1], 5000.0f, 0.1f);
}

TEST(RenderState, LineClipping)
{
    CRenderState s;
    s.SetClipPoly(RectPoly(0, 0, 10, 10));
    RenderVertex v[64] = {V(2, 5), V(8, 5)};
    unsigned n = 2;
    s.ClipVertices(v, n);
    EXPECT_EQ(n, 2u) << "a line wholly inside keeps its two vertices";

    v[0] = V(-5, 5);
    v[1] = V(15, 5);
    n = 2;
    RenderVertex* out = s.ClipVertices(v, n);
    ASSERT_GE(n, 3u) << "a crossing line comes back as a fan on the segment";
    // The visible part runs from x 0 to 10 at y 5. The fan's vertices all lie on it, so its
    // triangles have no area.
    for (unsigned i = 0; i < n; ++i)
    {
        EXPECT_GE(out[i].x, -1e-4f);
        EXPECT_LE(out[i].x, 10 + 1e-4f);
        EXPECT_NEAR(out[i].y, 5, 1e-4f);
    }
}

// The clip top is -1 while no region exists. SetClipPoly raises it to 0 after two pushes, and the
// first pop must remove the region because it belongs to the innermost level.
TEST(RenderState, ClipRegionSetInsidePushesIsRemovedByFirstPop)
{
    CRenderState s;
    s.PushState();
    s.PushState();
    s.SetClipPoly(RectPoly(0, 0, 10, 10));
    EXPECT_EQ(s.GetClipTop(), 0);
    s.PopState();
    EXPECT_EQ(s.GetClipRegion(), nullptr);
    s.PopState();
    EXPECT_EQ(s.GetClipTop(), -1);
    EXPECT_EQ(s.GetMatrixTop(), 0);
}

// The stacks stop at index 31, so of 40 pushes 31 take effect and 9 are ignored. The ignored ones
// must still be counted, or their matching pops would discard entries of outer levels.
TEST(RenderState, OverflowAndUnderflowAreLoggedAndKeepBalance)
{
    LogCapture log;
    CRenderState s;
    // A region at the base level gives the clip stack an entry 0, so its top moves in step with
    // the matrix top.
    s.SetClipPoly(RectPoly(0, 0, 10, 10));
    for (int i = 0; i < 40; ++i)
        s.PushState();
    EXPECT_EQ(s.GetMatrixTop(), 31);
    EXPECT_EQ(s.GetClipTop(), 31);
    EXPECT_FALSE(log.lines.empty());
    // Set at level 31, this colour must survive the swallowed pops and be gone once the real ones
    // are done.
    s.SetColor(Color(1, 2, 3));
    // The 9 ignored pushes swallow the first 9 pops.
    for (int i = 0; i < 9; ++i)
        s.PopState();
    EXPECT_EQ(s.GetMatrixTop(), 31);
    EXPECT_EQ(s.GetColor(), Color(1, 2, 3));
    for (int i = 0; i < 31; ++i)
        s.PopState();
    EXPECT_EQ(s.GetMatrixTop(), 0);
    EXPECT_EQ(s.GetColorTop(), 0);
    EXPECT_EQ(s.GetBlendTop(), 0);
    EXPECT_EQ(s.GetShaderTop(), 0);
    EXPECT_EQ(s.GetClipTop(), 0);
    EXPECT_EQ(s.GetColor(), Color());
    log.lines.clear();
    s.PopMatrix(); // below the first entry
    EXPECT_EQ(s.GetMatrixTop(), 0);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("matrix"), std::string::npos);
}

// Vertex x goes 1, 11, 22, 122. With the two steps swapped it would be 1 * 2 + 100 + 10 = 112.
TEST(RenderState, TransformAppliesMatrixThenScreenTransform)
{
    CRenderState s;
    s.SetMatrix(qv::misc::MatrixTranslation(10, 0));
    s.SetScreenTransform(Vector<float>(2, 3), Vector<float>(100, 50));
    RenderVertex v[64] = {V(1, 1), V(2, 2)};
    unsigned n = 2;
    s.TransformVertices(v, n);
    EXPECT_FLOAT_EQ(v[0].x, (1 + 10) * 2 + 100);
    EXPECT_FLOAT_EQ(v[0].y, 1 * 3 + 50);
}

TEST(RenderState, UnclippedRunTransformsLikeBatchesAndDefersToClipping)
{
    CRenderState s;
    s.SetMatrix(qv::misc::MatrixTranslation(10, -4));
    s.SetScreenTransform(Vector<float>(1.25f, 1.0f), Vector<float>(40, 0));
    // More vertices than one caller batch holds: the run is not limited by it.
    std::vector<RenderVertex> run;
    for (int q = 0; q < 40; ++q)
    {
        RenderVertex quad[6];
        Quad(quad, float(q * 25), float(q % 7) * 30.0f, 24, 24);
        run.insert(run.end(), quad, quad + 6);
    }
    std::vector<RenderVertex> expected = run;
    for (size_t i = 0; i < expected.size(); i += 6)
    {
        unsigned n = 6;
        RenderVertex* out = s.TransformVertices(&expected[i], n);
        ASSERT_EQ(out, &expected[i]);
        ASSERT_EQ(n, 6u);
    }
    std::vector<RenderVertex> got = run;
    ASSERT_TRUE(s.TransformUnclipped(got.data(), got.size()));
    for (size_t i = 0; i < got.size(); ++i)
    {
        // Exact equality, so even a rounding difference between the two paths fails.
        EXPECT_EQ(got[i].x, expected[i].x) << i;
        EXPECT_EQ(got[i].y, expected[i].y) << i;
        EXPECT_EQ(got[i].u, expected[i].u) << i;
        EXPECT_EQ(got[i].Diffuse, expected[i].Diffuse) << i;
    }

    // With a clip region the vertices are left for the batch-wise path.
    s.SetClipPoly(RectPoly(0, 0, 100, 100));
    // got was transformed above, so it starts again from the raw run; a refused call has to leave
    // the vertices untouched.
    got = run;
    EXPECT_FALSE(s.TransformUnclipped(got.data(), got.size()));
    EXPECT_EQ(got[5].x, run[5].x);
    EXPECT_EQ(got[5].y, run[5].y);
    // An empty region is still a region: nothing may bypass it.
    s.Reset();
    s.PushState();
    s.SetClipPoly(RectPoly(0, 0, 100, 100));
    s.SetClipPoly(RectPoly(200, 200, 10, 10));
    EXPECT_FALSE(s.TransformUnclipped(got.data(), got.size()));
}

TEST(RenderState, ManySidedRegionOutputBeyondCallerBufferIsSafe)
{
    // Intersect several rotated squares to get a many-sided region, then clip a
    // fan of 4 triangles: the result may exceed 64 vertices and must stay whole.
    CRenderState s;
    // Each corner lies 70 from (100, 100). A square repeats after a quarter turn, about 1.57, so
    // six steps of 0.26 spread the edges almost evenly and the intersection can have up to 24
    // sides.
    for (int k = 0; k < 6; ++k)
    {
        const float a = k * 0.26f;
        const float c = std::cos(a) * 70, sn = std::sin(a) * 70;
        s.SetClipPoly(Poly<4>(Vector<float>(100 + c, 100 + sn), Vector<float>(100 - sn, 100 + c),
                              Vector<float>(100 - c, 100 - sn), Vector<float>(100 + sn, 100 - c)));
    }
    ASSERT_GT(s.GetClipRegion()->last, 11);
    RenderVertex v[64];
    const RenderVertex m = V(100, 100, 0.5f, 0.5f);
    const RenderVertex p[4] = {V(0, 0, 0, 0), V(200, 0, 1, 0), V(200, 200, 1, 1), V(0, 200, 0, 1)};
    const RenderVertex fan[12] = {m, p[0], p[3], m, p[1], p[0], m, p[2], p[1], m, p[3], p[2]};
    std::copy(fan, fan + 12, v);
    unsigned n = 12;
    // More than 64 vertices cannot fit in v, so the result has to be read through the returned
    // pointer.
    RenderVertex* out = s.ClipVertices(v, n);
    EXPECT_GT(n, 64u);
    EXPECT_EQ(n % 3, 0u);
    // The result is the region itself: between its inscribed circle and one square.
    EXPECT_LT(Area(out, n), 99.0f * 99.0f);
    // A square with a half diagonal of 70 has sides of 98.99 and an inscribed radius of 49.5,
    // hence bounds of about 9801 and 7667.
    EXPECT_GT(Area(out, n), 3.14159f * 49.4f * 49.4f);
}
