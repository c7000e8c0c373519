/*
 * Checks what CRenderer sends to its device and how it maps the source resolution onto the window.
 * The drawing tests share a fixture whose renderer owns a recording device: a draw call goes
 * through the renderer's colour, matrix and clip state, and the test then reads the resulting
 * vertices and call names back from the record. The record keeps growing within a test, so tests
 * that need a fresh count clear it first. The mapping test builds its own renderers under a host
 * with a chosen window size.
 */
#include <gtest/gtest.h>

#include <memory>

#include "RecordingDevice.h"
#include "RenderHostScope.h"
#include "qv/graphics/Renderer.h"
#include "qv/graphics/Surface.h"
#include "qv/graphics/Texture.h"

using namespace qv::graphics;
using qv::graphics::test::CFixedSizeHost;
using qv::graphics::test::CRecordingDevice;
using qv::graphics::test::CScopedRenderHost;
using qv::misc::Poly;
using qv::misc::Rect;
using qv::misc::Vector;

namespace {

// The renderer owns the device, so dev is a borrowed pointer that is valid only while renderer
// lives. surface is declared before tex and therefore outlives the texture built on it.
struct RendererDraw : ::testing::Test
{
    RendererDraw()
    {
        auto d = std::make_unique<CRecordingDevice>();
        // Taken before the move below, which leaves d empty.
        dev = d.get();
        renderer = std::make_unique<CRenderer>(std::move(d));
        // 30 x 30 texture of one frame; no GL texture (name 0) is needed here.
        surface = std::make_unique<CSurface>(30, 30, 0);
        tex = CTexture(surface.get());
        tex.SetFrames(30, 30, {UVRect{0, 0, 1, 1}, UVRect{0.5f, 0.5f, 1, 1}});
    }
    CRecordingDevice* dev;
    std::unique_ptr<CRenderer> renderer;
    std::unique_ptr<CSurface> surface;
    CTexture tex;
};

void ExpectVertex(const RenderVertex& v, float x, float y, float u, float vv, const char* what)
{
    EXPECT_FLOAT_EQ(v.x, x) << what;
    EXPECT_FLOAT_EQ(v.y, y) << what;
    EXPECT_FLOAT_EQ(v.u, u) << what;
    EXPECT_FLOAT_EQ(v.v, vv) << what;
    EXPECT_FLOAT_EQ(v.z, 0.0f) << what;
    EXPECT_FLOAT_EQ(v.w, 1.0f) << what;
}

} // namespace

// Keeping the 4:3 source aspect, 1280 x 800 gets a width of 800 * 4 / 3 = 1066 after truncation
// and side bars of (1280 - 1066) / 2 = 107. 1024 x 1024 uses 768 rows, with bars of 128 above and
// below.
TEST(RendererMapping, LetterboxExamples)
{
    struct Case { unsigned w, h; float kx, ky, ox, oy; } cases[] = {
        {1024, 768, 1, 1, 0, 0},
        {1280, 800, 1066.0f / 1024, 800.0f / 768, 107, 0},
        {1024, 1024, 1, 1, 0, 128},
        {2048, 1537, 2, 1537.0f / 768, 0, 0}, // aspect within 0.001: no bars
    };
    // The window the platform made has the size asked for (whatever host an
    // earlier test of this program left installed).
    CFixedSizeHost host;
    CScopedRenderHost scope(&host);
    for (const Case& c : cases)
    {
        // Has to be set before InitWindow, so that the host's size agrees with the one requested.
        host.Width = static_cast<int>(c.w);
        host.Height = static_cast<int>(c.h);
        auto d = std::make_unique<CRecordingDevice>();
        CRecordingDevice* dev = d.get();
        CRenderer r(std::move(d));
        r.SetSourceResolution(1024, 768);
        r.InitWindow(false, true, c.w, c.h);
        EXPECT_FLOAT_EQ(r.GetScale().X, c.kx) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(r.GetScale().Y, c.ky) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(r.GetAspectOffset().X, c.ox) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(r.GetAspectOffset().Y, c.oy) << c.w << "x" << c.h;
        ASSERT_FALSE(dev->Calls.empty());
        EXPECT_EQ(dev->Calls.back().Name, "Init");
        // Width and height are packed into one number: 1280 x 800 is recorded as 12800800.
        EXPECT_EQ(dev->Calls.back().Value, c.w * 10000 + c.h);
    }
    host.Width = 1280;
    host.Height = 800;
    CRenderer r(std::make_unique<CRecordingDevice>());
    r.SetSourceResolution(1024, 768);
    r.InitWindow(false, true, 1280, 800);
    const Rect<float> active = r.GetActiveRect();
    EXPECT_FLOAT_EQ(active.X, 107);
    EXPECT_FLOAT_EQ(active.Width, 1066);
    EXPECT_FLOAT_EQ(active.Height, 800);
    // The mapping changes at once, without another InitWindow: x now stretches by 1.25 and the
    // bars are gone.
    r.SetKeepAspect(false);
    EXPECT_FLOAT_EQ(r.GetScale().X, 1280.0f / 1024);
    EXPECT_FLOAT_EQ(r.GetAspectOffset().X, 0);
}

TEST_F(RendererDraw, QuadVertexOrderAndState)
{
    renderer->RenderTexture(&tex, Rect<float>(10, 20, 30, 40), 0u, Color());
    auto draws = dev->Draws();
    ASSERT_EQ(draws.size(), 1u);
    ASSERT_EQ(draws[0].size(), 6u);
    ExpectVertex(draws[0][0], 10, 20, 0, 0, "TL");
    ExpectVertex(draws[0][1], 40, 20, 1, 0, "TR");
    ExpectVertex(draws[0][2], 10, 60, 0, 1, "BL");
    ExpectVertex(draws[0][3], 10, 60, 0, 1, "BL");
    ExpectVertex(draws[0][4], 40, 20, 1, 0, "TR");
    ExpectVertex(draws[0][5], 40, 60, 1, 1, "BR");
    EXPECT_EQ(dev->DrawTypes()[0], uint32_t(PrimTriangleList));
    // program, blend, texture, then the vertices
    ASSERT_GE(dev->Calls.size(), 4u);
    // Indexes count from the first call since the renderer was built, so a call recorded during
    // construction would shift them.
    EXPECT_EQ(dev->Calls[0].Name, "SetProgram");
    EXPECT_EQ(dev->Calls[1].Name, "SetBlendMode");
    EXPECT_EQ(dev->Calls[1].Value, uint32_t(BlendNormal));
    EXPECT_EQ(dev->Calls[2].Name, "SetTexture");
}

// Without a target size, the drawn size comes from the frame or the pixel rectangle. Frame 0 at
// (5, 6) ends at (35, 36). The pixel rectangle starts at 15 of 30, so u runs from 0.5 to 1 over a
// width of 15.
TEST_F(RendererDraw, FramesPixelRectsAndSizes)
{
    renderer->RenderTexture(&tex, 5.0f, 6.0f, 7u, Color()); // frame 7 does not exist: frame 0
    renderer->RenderTexture(&tex, 0.0f, 0.0f, 1u, Color());
    renderer->RenderTexture(&tex, 0.0f, 0.0f, Rect<short>(15, 0, 15, 30), Color());
    auto d = dev->Draws();
    ASSERT_EQ(d.size(), 3u);
    ExpectVertex(d[0][5], 35, 36, 1, 1, "frame 0 at native size");
    ExpectVertex(d[1][0], 0, 0, 0.5f, 0.5f, "frame 1");
    ExpectVertex(d[2][5], 15, 30, 1, 1, "pixel rect");
    ExpectVertex(d[2][0], 0, 0, 0.5f, 0, "pixel rect");
}

TEST_F(RendererDraw, PolygonFan)
{
    renderer->RenderTexture(&tex, Poly<4>(Vector<float>(0, 0), Vector<float>(10, 0), Vector<float>(10, 10), Vector<float>(0, 10)),
                            UVRect{0, 0, 1, 1}, Color());
    auto d = dev->Draws();
    ASSERT_EQ(d.size(), 1u);
    ASSERT_EQ(d[0].size(), 12u);
    const float M[4] = {5, 5, 0.5f, 0.5f};
    const float P[4][4] = {{0, 0, 0, 0}, {10, 0, 1, 0}, {10, 10, 1, 1}, {0, 10, 0, 1}};
    // Corners that follow the centre in each triangle: triangle 0 takes corner 0 and then corner
    // 3, the one before it.
    const int order[4][2] = {{0, 3}, {1, 0}, {2, 1}, {3, 2}};
    for (int t = 0; t < 4; ++t)
    {
        ExpectVertex(d[0][t * 3], M[0], M[1], M[2], M[3], "centre");
        const float* a = P[order[t][0]];
        const float* b = P[order[t][1]];
        ExpectVertex(d[0][t * 3 + 1], a[0], a[1], a[2], a[3], "first corner");
        ExpectVertex(d[0][t * 3 + 2], b[0], b[1], b[2], b[3], "second corner");
    }
}

// The fill is one draw of two triangles sharing the diagonal from P0 to P2. The outline is four
// draws of two vertices, which makes five in all. The rectangle's far corner is (1 + 3, 2 + 4) =
// (4, 6).
TEST_F(RendererDraw, FilledPolyLinesAndRect)
{
    renderer->RenderFilledPoly4(Poly<4>(Vector<float>(0, 0), Vector<float>(4, 0), Vector<float>(4, 4), Vector<float>(0, 4)), Color());
    renderer->RenderRect(Rect<float>(1, 2, 3, 4), Color());
    auto d = dev->Draws();
    ASSERT_EQ(d.size(), 5u);
    const float filled[6][2] = {{0, 0}, {4, 0}, {4, 4}, {0, 0}, {4, 4}, {0, 4}};
    for (int i = 0; i < 6; ++i)
        ExpectVertex(d[0][i], filled[i][0], filled[i][1], 0, 0, "filled");
    // P0-P3, P1-P0, P2-P1, P3-P2
    const float lines[4][4] = {{1, 2, 1, 6}, {4, 2, 1, 2}, {4, 6, 4, 2}, {1, 6, 4, 6}};
    for (int i = 0; i < 4; ++i)
    {
        ASSERT_EQ(d[1 + i].size(), 2u);
        ExpectVertex(d[1 + i][0], lines[i][0], lines[i][1], 0, 0, "line start");
        ExpectVertex(d[1 + i][1], lines[i][2], lines[i][3], 0, 0, "line end");
        EXPECT_EQ(dev->DrawTypes()[1 + i], uint32_t(PrimLineList));
    }
}

// The colour argument is multiplied by the current colour, channel by channel: 255 * 128 / 255 =
// 128. The four-value Color takes alpha first, whereas PackVertexColor takes it last.
TEST_F(RendererDraw, ColourRules)
{
    renderer->SetColor(Color(128, 128, 128));
    renderer->RenderTexture(&tex, 0.0f, 0.0f, 0u, Color(255, 255, 255));
    renderer->RenderTexture(&tex, 0.0f, 0.0f, 0u, Color(128, 255, 255, 255));
    renderer->RenderLine(Vector<float>(0, 0), Vector<float>(1, 1), Color(255, 255, 255));
    auto d = dev->Draws();
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[0][0].Diffuse, PackVertexColor(128, 128, 128, 255));
    EXPECT_EQ(d[1][0].Diffuse, PackVertexColor(128, 128, 128, 128));
    EXPECT_EQ(d[2][0].Diffuse, PackVertexColor(128, 128, 128, 255));

    // Clearing the record limits the final check to the calls below. Alpha 0 in the argument, a
    // null texture and alpha 0 in the current colour must each suppress the draw.
    dev->Calls.clear();
    renderer->RenderTexture(&tex, 0.0f, 0.0f, 0u, Color(0, 255, 255, 255)); // alpha 0 argument
    renderer->RenderTexture(nullptr, 0.0f, 0.0f, 0u, Color());
    renderer->SetColor(Color(0, 255, 255, 255)); // alpha 0 current
    renderer->RenderLine(Vector<float>(0, 0), Vector<float>(1, 1), Color());
    EXPECT_TRUE(dev->Draws().empty());
}

// The matrix applied last acts first on the points: (1, 1) is scaled to (2, 2), then moved to (12,
// 2). The opposite order would give (22, 2).
TEST_F(RendererDraw, ApplyMatrixActsInLocalFrame)
{
    renderer->ApplyMatrix(qv::misc::MatrixTranslation(10, 0));
    renderer->ApplyMatrix(qv::misc::MatrixScale(2, 2));
    renderer->RenderFilledPoly4(Poly<4>(Vector<float>(1, 1), Vector<float>(2, 1), Vector<float>(2, 2), Vector<float>(1, 2)), Color());
    auto d = dev->Draws();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_FLOAT_EQ(d[0][0].x, 12);
    EXPECT_FLOAT_EQ(d[0][0].y, 2);
}

// The 30 x 30 source is cut into cells of 10; corners are drawn once while edges and middle
// repeat. Width 55 leaves 35 between the corners, three full columns and one cropped to 5, so 6
// columns. Height 45 leaves 25, two full rows and one cropped, so 5 rows and 30 quads.
TEST_F(RendererDraw, NineSliceBoxes)
{
    struct Case { float w, h; size_t quads; const char* what; } cases[] = {
        {20, 20, 1, "smaller than the source: one stretched quad"},
        {30, 30, 1, "exactly the source size: one quad"},
        {50, 40, 20, "3 middle columns, 2 middle rows, no remainder"},
        {55, 45, 30, "with a cropped column and a cropped row"},
    };
    for (const Case& c : cases)
    {
        dev->Calls.clear();
        renderer->RenderTextureBox(&tex, Rect<float>(0, 0, c.w, c.h), 0u, Color());
        EXPECT_EQ(dev->Draws().size(), c.quads) << c.what;
    }
    // Last case in detail: first row is TL corner, 3 edges, cropped edge, TR corner.
    auto d = dev->Draws();
    // Quads come row by row, six to a row, so d[18] opens the fourth row and d[29] is the last
    // cell.
    const float third = 1.0f / 3;
    ExpectVertex(d[0][0], 0, 0, 0, 0, "TL corner");
    ExpectVertex(d[0][5], 10, 10, third, third, "TL corner");
    ExpectVertex(d[1][0], 10, 0, third, 0, "top edge");
    ExpectVertex(d[4][0], 40, 0, third, 0, "cropped top edge");
    EXPECT_FLOAT_EQ(d[4][5].x, 45);
    // Only 5 of the cell's 10 pixels are shown, so u ends at 10 / 30 + 5 / 30 = 0.5.
    EXPECT_NEAR(d[4][5].u, 0.5f, 1e-6);
    ExpectVertex(d[5][0], 45, 0, 2 * third, 0, "TR corner");
    EXPECT_FLOAT_EQ(d[5][5].x, 55);
    // The cropped middle row (row 4 of 5) is 5 high and its v range stops halfway.
    EXPECT_FLOAT_EQ(d[18][0].y, 30);
    EXPECT_FLOAT_EQ(d[18][5].y, 35);
    EXPECT_NEAR(d[18][5].v, 0.5f, 1e-6);
    // The bottom-right corner ends the box.
    ExpectVertex(d[29][5], 55, 45, 1, 1, "BR corner");
}

// The region spans 0 to 10 on both axes. The quad at x 50 lies outside and must produce no draw
// call at all, so only the cut quad and the line are recorded.
TEST_F(RendererDraw, ClippedQuadAndLine)
{
    renderer->SetClipPoly(Poly<4>(Vector<float>(0, 0), Vector<float>(10, 0), Vector<float>(10, 10), Vector<float>(0, 10)));
    renderer->RenderTexture(&tex, Rect<float>(5, 0, 10, 10), UVRect{0, 0, 1, 1}, Color());
    renderer->RenderLine(Vector<float>(-5, 5), Vector<float>(15, 5), Color());
    renderer->RenderTexture(&tex, Rect<float>(50, 0, 10, 10), UVRect{0, 0, 1, 1}, Color()); // outside
    auto d = dev->Draws();
    ASSERT_EQ(d.size(), 2u);
    for (const auto& v : d[0])
    {
        EXPECT_GE(v.x, 5 - 1e-4f);
        EXPECT_LE(v.x, 10 + 1e-4f);
        EXPECT_NEAR(v.u, (v.x - 5) / 10, 1e-4f);
    }
    // The line is submitted as one segment over its visible part.
    ASSERT_EQ(d[1].size(), 2u);
    EXPECT_EQ(dev->DrawTypes()[1], uint32_t(PrimLineList));
    // min and max make the check independent of the direction in which the clipped segment is
    // submitted.
    EXPECT_NEAR(std::min(d[1][0].x, d[1][1].x), 0, 1e-4);
    EXPECT_NEAR(std::max(d[1][0].x, d[1][1].x), 10, 1e-4);
}

// The plain surface is refused before any device call is made. Null is accepted and recorded as
// value 0.
TEST_F(RendererDraw, RenderTargetNeedsTheFlag)
{
    CSurface plain(4, 4, 0);
    renderer->SetRenderTarget(&plain);
    EXPECT_TRUE(dev->Calls.empty());
    renderer->SetRenderTarget(nullptr);
    ASSERT_EQ(dev->Calls.size(), 1u);
    EXPECT_EQ(dev->Calls[0].Name, "SetRenderTarget");
    EXPECT_EQ(dev->Calls[0].Value, 0u);
}

// A failed BeginScene must leave the state alone, so the colour is still (1, 2, 3). Once the
// device has a context, the same call succeeds and restores the default colour.
TEST_F(RendererDraw, BeginSceneResetsStateOnlyWithContext)
{
    renderer->SetColor(Color(1, 2, 3));
    dev->HasContext = false;
    EXPECT_FALSE(renderer->BeginScene());
    EXPECT_EQ(renderer->GetColor(), Color(1, 2, 3));
    dev->HasContext = true;
    EXPECT_TRUE(renderer->BeginScene());
    EXPECT_EQ(renderer->GetColor(), Color());
}
