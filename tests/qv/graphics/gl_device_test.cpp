#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "GLContext.h"
#include "qv/misc/GamePack.h"
#include "qv/misc/GamePackWriter.h"
#include "support/ScopedLanguage.h"
#include "support/TempFolder.h"
#include "qv/core/TimeManager.h"
#include "qv/graphics/GraphicsLog.h"
#include "qv/graphics/PixelShader.h"
#include "qv/graphics/Renderer.h"
#include "qv/graphics/Surface.h"
#include "qv/graphics/Texture.h"
#include "qv/graphics/opengl/OpenGL.h"
#include "qv/graphics/opengl/OpenGLRenderDevice.h"

using namespace qv::graphics;
using qv::graphics::opengl::COpenGL;
using qv::graphics::opengl::GLCounters;
using qv::graphics::opengl::COpenGLRenderDevice;
using qv::graphics::test::CSdlTestHost;
using qv::misc::Poly;
using qv::misc::Rect;
using qv::misc::Vector;

namespace {

using qv::graphics::test::H;
using qv::graphics::test::W;

// A renderer whose virtual screen is the 64 x 48 window itself.
struct GLRenderer : ::testing::Test
{
    void SetUp() override
    {
        QV_REQUIRE_GL();
        auto d = std::make_unique<COpenGLRenderDevice>();
        device = d.get();
        renderer = std::make_unique<CRenderer>(std::move(d));
        renderer->SetSourceResolution(W, H);
        ASSERT_TRUE(renderer->InitWindow(false, true, W, H));
        ASSERT_TRUE(renderer->BeginScene());
    }
    uint32_t Pixel(int x, int y)
    {
        std::vector<uint32_t> px;
        int w = 0, h = 0;
        EXPECT_TRUE(renderer->CaptureScreen(px, w, h, Rect<int>(x, y, 1, 1)));
        return px.empty() ? 0 : px[0];
    }
    COpenGLRenderDevice* device = nullptr;
    std::unique_ptr<CRenderer> renderer;
};

int R(uint32_t p) { return (p >> 16) & 0xFF; }
int G(uint32_t p) { return (p >> 8) & 0xFF; }
int B(uint32_t p) { return p & 0xFF; }

RenderVertex Vx(float x, float y)
{
    RenderVertex v;
    v.x = x;
    v.y = y;
    v.Diffuse = PackVertexColor(255, 255, 255, 255);
    return v;
}

/// A 4 x 4 picture of one colour (0xAARRGGBB).
CTexture SolidTexture(CSurfacePool& pool, uint32_t argb)
{
    CSurface* s = pool.AddSurface(4, 4, 0);
    pool.CreateTexture(s);
    const std::vector<uint32_t> px(16, argb);
    s->UploadBits(px.data());
    return CTexture(s);
}

} // namespace

TEST_F(GLRenderer, SameStateQuadsShareOneDraw)
{
    CSurfacePool pool;
    CSurface* s = pool.AddSurface(4, 4, 0);
    pool.CreateTexture(s);
    CTexture tex(s);
    auto& counters = COpenGL::Get().Counters();
    renderer->Flush();
    const GLCounters before = counters;
    renderer->RenderTexture(&tex, Rect<float>(0, 0, 8, 8), 0u, Color());
    renderer->RenderTexture(&tex, Rect<float>(10, 0, 8, 8), 0u, Color());
    renderer->RenderTexture(&tex, Rect<float>(20, 0, 8, 8), 0u, Color()); // same texture again: no flush
    EXPECT_EQ(counters.DrawCalls, before.DrawCalls);
    renderer->Flush();
    EXPECT_EQ(counters.DrawCalls, before.DrawCalls + 1);
    EXPECT_EQ(counters.DrawnVertices, before.DrawnVertices + 18);

    // A quad over the first one in another blend mode waits in a batch of
    // its own; a line after triangles draws them, the first quad before the
    // glBlendFunc of the second, then the line.
    const GLCounters mid = counters;
    renderer->RenderTexture(&tex, Rect<float>(0, 0, 8, 8), 0u, Color());
    renderer->SetBlendMode(BlendAdditive);
    renderer->RenderTexture(&tex, Rect<float>(0, 0, 8, 8), 0u, Color());
    EXPECT_EQ(counters.DrawCalls, mid.DrawCalls);
    EXPECT_EQ(device->GetQueuedBatchCount(), 2u);
    renderer->RenderLine(Vector<float>(0, 0), Vector<float>(5, 5), Color());
    EXPECT_EQ(counters.DrawCalls, mid.DrawCalls + 2);
    EXPECT_EQ(counters.BlendFuncCalls, mid.BlendFuncCalls + 1);
    renderer->Flush();
    EXPECT_EQ(counters.DrawCalls, mid.DrawCalls + 3);
}

TEST_F(GLRenderer, BatchesSplitAtWholePrimitives)
{
    // The batch size is not a multiple of 3, so a full batch of triangles is
    // cut short; a draw larger than a batch is cut between triangles.
    constexpr unsigned N = CRenderDevice::kBatchVertices;
    static_assert(N % 3 == 1, "the cases below assume one spare vertex in a full batch of triangles");
    auto& counters = COpenGL::Get().Counters();
    std::vector<RenderVertex> v(N + 2, Vx(1, 1));
    renderer->Flush();
    GLCounters before = counters;
    device->DrawPrimitives(PrimTriangleList, v.data(), N + 2);
    EXPECT_EQ(counters.DrawCalls, before.DrawCalls + 1);
    EXPECT_EQ(counters.DrawnVertices, before.DrawnVertices + (N - 1));
    EXPECT_EQ(device->GetQueuedCount(), 3u);
    device->Flush();

    // A sprite of six vertices after a batch left with two vertices of room
    // (no whole triangle) or four (a triangle, not the sprite): the sprite is
    // not cut in two, the batch is drawn without it and it starts the next.
    for (const unsigned queued : {N - 2, N - 4})
    {
        SCOPED_TRACE(queued);
        device->DrawPrimitives(PrimTriangleList, v.data(), queued);
        before = counters;
        device->DrawPrimitives(PrimTriangleList, v.data(), 6);
        EXPECT_EQ(counters.DrawnVertices, before.DrawnVertices + queued);
        EXPECT_EQ(device->GetQueuedCount(), 6u);
        device->Flush();
    }
}

// Sprites that differ in their pictures or blend modes: a draw joins the
// earlier batch of its picture and mode when it touches none of the draws
// queued after that batch, so alternating pictures and modes cost one draw
// each; a draw that touches a later one starts a batch of its own after it,
// so every overlap is drawn in the order it was asked for. A draw of the
// current batch's state goes back into an earlier batch of that state too,
// so that it does not hold back a later draw over it: a ball drawn over its
// own trail of additive sparks, the next ball's trail apart from it, costs
// two draws for any number of balls.
TEST_F(GLRenderer, SpritesOfAlternatingTexturesShareBatchesUnlessTheyOverlap)
{
    CSurfacePool pool;
    const auto solid = [&pool](uint32_t argb) { return SolidTexture(pool, argb); };
    // Colours that read the same whatever the channel order.
    CTexture green = solid(0xFF00FF00u), white = solid(0xFFFFFFFFu), magenta = solid(0xFFFF00FFu);
    const uint32_t kGreen = 0x00FF00u, kWhite = 0xFFFFFFu, kMagenta = 0xFF00FFu;
    struct Sprite
    {
        CTexture* Texture;
        Rect<float> Where;
        BlendModes Blend = BlendNormal;
    };
    struct Probe
    {
        int X, Y;
        uint32_t Rgb;
    };
    struct Case
    {
        const char* Name;
        std::vector<Sprite> Sprites;
        unsigned Batches;
        std::vector<Probe> Probes;
    } cases[] = {
        {"apart: one batch per picture",
         {{&green, {0, 0, 8, 8}}, {&white, {10, 0, 8, 8}}, {&green, {20, 0, 8, 8}}, {&white, {30, 0, 8, 8}},
          {&green, {40, 0, 8, 8}}},
         2,
         {{4, 4, kGreen}, {14, 4, kWhite}, {24, 4, kGreen}, {34, 4, kWhite}, {44, 4, kGreen}}},
        {"a sprite over a later one is drawn after it",
         {{&green, {0, 0, 20, 20}}, {&white, {10, 10, 20, 20}}, {&green, {15, 15, 10, 10}}},
         3,
         {{5, 5, kGreen}, {12, 12, kWhite}, {20, 20, kGreen}, {28, 28, kWhite}}},
        {"a sprite moves back past what it does not touch, never past what it does",
         {{&green, {0, 0, 10, 10}}, {&white, {20, 0, 10, 10}}, {&magenta, {5, 5, 20, 10}}, {&green, {40, 0, 10, 10}},
          {&white, {22, 8, 4, 4}}},
         4,
         {{2, 2, kGreen}, {7, 7, kMagenta}, {22, 2, kWhite}, {23, 9, kWhite}, {45, 5, kGreen}}},
        {"sprites side by side touch no pixel together",
         {{&green, {0, 0, 8, 8}}, {&white, {8, 0, 8, 8}}, {&green, {16, 0, 8, 8}}, {&white, {16, 8, 8, 8}}},
         2,
         {{7, 4, kGreen}, {8, 4, kWhite}, {15, 4, kWhite}, {16, 4, kGreen}, {16, 8, kWhite}}},
        {"blend modes apart: one batch per picture and mode",
         {{&green, {0, 0, 8, 8}}, {&magenta, {10, 0, 8, 8}, BlendAdditive}, {&green, {20, 0, 8, 8}},
          {&magenta, {30, 0, 8, 8}, BlendAdditive}},
         2,
         {{4, 4, kGreen}, {14, 4, kMagenta}, {24, 4, kGreen}, {34, 4, kMagenta}}},
        {"green added over magenta stays over it",
         {{&magenta, {0, 0, 10, 10}}, {&green, {5, 0, 10, 10}, BlendAdditive}, {&magenta, {20, 0, 8, 8}}},
         2,
         {{2, 2, kMagenta}, {7, 2, kWhite}, {12, 2, kGreen}, {22, 2, kMagenta}}},
        {"a ball over its trail, a spark of the next trail over it and one under the next ball",
         {{&magenta, {2, 20, 4, 4}, BlendAdditive}, {&green, {0, 14, 8, 8}}, {&magenta, {6, 14, 4, 4}, BlendAdditive},
          {&magenta, {22, 20, 4, 4}, BlendAdditive}, {&green, {20, 14, 8, 8}}},
         3,
         {{3, 21, kGreen}, {3, 23, kMagenta}, {7, 15, kWhite}, {9, 15, kMagenta}, {23, 21, kGreen},
          {23, 23, kMagenta}}},
        {"a sprite goes back to the earliest batch it reaches, so one over it finds a batch of its own after that",
         {{&green, {0, 0, 8, 8}}, {&magenta, {10, 0, 8, 8}}, {&green, {12, 0, 8, 8}}, {&white, {16, 0, 8, 8}},
          {&green, {20, 0, 8, 8}}, {&green, {40, 0, 8, 8}}, {&magenta, {44, 0, 8, 8}}},
         5,
         {{4, 4, kGreen}, {11, 4, kMagenta}, {14, 4, kGreen}, {17, 4, kWhite}, {21, 4, kGreen}, {42, 4, kGreen},
          {46, 4, kMagenta}, {50, 4, kMagenta}}},
    };
    auto& counters = COpenGL::Get().Counters();
    for (const Case& c : cases)
    {
        renderer->Clear(Color(0, 0, 0, 0));
        const GLCounters before = counters;
        for (const Sprite& sprite : c.Sprites)
        {
            renderer->SetBlendMode(sprite.Blend);
            renderer->RenderTexture(sprite.Texture, sprite.Where, 0u, Color());
        }
        renderer->SetBlendMode(BlendNormal);
        EXPECT_EQ(counters.DrawCalls, before.DrawCalls) << c.Name << ": nothing is drawn before the flush";
        EXPECT_EQ(device->GetQueuedBatchCount(), c.Batches) << c.Name;
        EXPECT_EQ(device->GetQueuedCount(), 6u * c.Sprites.size()) << c.Name;
        renderer->Flush();
        EXPECT_EQ(counters.DrawCalls, before.DrawCalls + c.Batches) << c.Name;
        EXPECT_EQ(counters.DrawnVertices, before.DrawnVertices + 6u * c.Sprites.size()) << c.Name;
        EXPECT_EQ(device->GetQueuedBatchCount(), 0u) << c.Name;
        for (const Probe& p : c.Probes)
            EXPECT_EQ(Pixel(p.X, p.Y) & 0x00FFFFFFu, p.Rgb) << c.Name << " at " << p.X << "," << p.Y;
    }
}

// A sprite that shares one column or one row of pixels with a draw queued
// after the earlier batch of its picture touches that draw: it is drawn
// after it, over that column or row, and does not join the earlier batch
// (which would draw it under, a seam of the other colour).
TEST_F(GLRenderer, SpritesSharingOneEdgeColumnOrRowWithALaterDrawStayOverIt)
{
    CSurfacePool pool;
    const auto solid = [&pool](uint32_t argb) { return SolidTexture(pool, argb); };
    CTexture green = solid(0xFF00FF00u), white = solid(0xFFFFFFFFu);
    struct Case
    {
        const char* Name;
        Rect<float> Over; ///< the green sprite drawn after the white one at (20, 20, 8, 8)
        int X, Y;         ///< the pixel both draw
    } cases[] = {
        {"its right column on the white sprite's first", {13, 20, 8, 8}, 20, 24},
        {"its first column on the white sprite's last", {27, 20, 8, 8}, 27, 24},
        {"its bottom row on the white sprite's first", {20, 13, 8, 8}, 24, 20},
        {"its first row on the white sprite's last", {20, 27, 8, 8}, 24, 27},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        renderer->Clear(Color(0, 0, 0, 0));
        renderer->RenderTexture(&green, Rect<float>(0, 0, 8, 8), 0u, Color());
        renderer->RenderTexture(&white, Rect<float>(20, 20, 8, 8), 0u, Color());
        renderer->RenderTexture(&green, c.Over, 0u, Color());
        EXPECT_EQ(device->GetQueuedBatchCount(), 3u) << "green, white, and green again after it";
        renderer->Flush();
        EXPECT_EQ(Pixel(c.X, c.Y) & 0x00FFFFFFu, 0x00FF00u) << "the later sprite over the white one";
    }
}

// Once a batch holds more than a few draws, those a sprite would pass over
// are looked up by place: a draw it touches is found wherever it lies (far
// beyond the window, left of and above it, over many places at once), in the
// current batch or in one held behind a later one, added before or after an
// earlier look-up, and a draw of a batch drawn before is not found again. Touching one, the sprite starts a batch
// after it; touching none, it joins the earlier batch of its state.
TEST_F(GLRenderer, SpritesFindTheDrawsTheyTouchAmongMany)
{
    auto quad = [](float x, float y, float w, float h) {
        return std::vector<RenderVertex>{Vx(x, y), Vx(x + w, y),     Vx(x + w, y + h),
                                         Vx(x, y), Vx(x + w, y + h), Vx(x, y + h)};
    };
    struct Place
    {
        float X, Y, W, H;
    };
    struct Case
    {
        const char* Name;
        Place Odd;   ///< one of the many additive sprites, set apart
        Place Probe; ///< the normal sprite drawn after them
        bool Behind; ///< another batch follows the many before the probe
        unsigned Batches;
    } cases[] = {
        {"far beyond the window", {3000, 50, 6, 6}, {3003, 53, 6, 6}, false, 3},
        {"apart from it far beyond the window", {3000, 50, 6, 6}, {3020, 53, 6, 6}, false, 2},
        {"left of and above the window", {-300, -300, 6, 6}, {-297, -297, 2, 2}, false, 3},
        {"a wide sprite over many places", {0, 1000, 1500, 10}, {700, 1005, 4, 4}, false, 3},
        {"where the wide sprite of a batch drawn before lay", {3000, 50, 6, 6}, {700, 1005, 4, 4}, false, 2},
        {"in a batch held behind another", {3000, 50, 6, 6}, {3003, 53, 6, 6}, true, 4},
        {"apart from a batch held behind another", {3000, 50, 6, 6}, {3020, 53, 6, 6}, true, 3},
        {"a wide sprite in a batch held behind another", {0, 1000, 1500, 10}, {1400, 1002, 4, 4}, true, 4},
    };
    auto& counters = COpenGL::Get().Counters();
    device->SetTexture(0, 0);
    for (const Case& c : cases)
    {
        const GLCounters before = counters;
        device->SetBlendMode(BlendNormal);
        const auto first = quad(0, 0, 4, 4);
        device->DrawPrimitives(PrimTriangleList, first.data(), 6);
        device->SetBlendMode(BlendAdditive);
        for (int i = 0; i < 40; ++i)
        {
            if (i == 36)
            {
                // A sprite apart, looking the many up before the last of them.
                device->SetBlendMode(BlendNormal);
                const auto v = quad(50, 300, 2, 2);
                device->DrawPrimitives(PrimTriangleList, v.data(), 6);
                device->SetBlendMode(BlendAdditive);
            }
            const Place p = i == 38 ? c.Odd : Place{100.0f * i, 200.0f + 64.0f * (i % 5), 6, 6};
            const auto v = quad(p.X, p.Y, p.W, p.H);
            device->DrawPrimitives(PrimTriangleList, v.data(), 6);
        }
        if (c.Behind)
        {
            device->SetBlendMode(BlendNone);
            const auto v = quad(5000, 5000, 2, 2);
            device->DrawPrimitives(PrimTriangleList, v.data(), 6);
        }
        device->SetBlendMode(BlendNormal);
        const auto probe = quad(c.Probe.X, c.Probe.Y, c.Probe.W, c.Probe.H);
        device->DrawPrimitives(PrimTriangleList, probe.data(), 6);
        EXPECT_EQ(device->GetQueuedBatchCount(), c.Batches) << c.Name;
        device->Flush();
        EXPECT_EQ(counters.DrawCalls, before.DrawCalls + c.Batches) << c.Name;
    }
}

// The driver sends a draw in which one triangle reaches out of the window
// the slow way for many triangles round it, so such triangles are sent in
// draws apart from the others. A draw of sprites of which some reach out
// (past the window's left edge) gives the pixels of the same sprites drawn
// one draw each, in order, wherever those lie among the others: first, last,
// close together or far apart, sent at once or in a recorded frame.
TEST_F(GLRenderer, ADrawWithSpritesReachingOutOfTheWindowGivesThePixelsOfItsSpritesOneByOne)
{
    // 48 sprites of 9 x 9 pixels on a grid of 7, each over its neighbours
    // before it in a colour of its own, half transparent: a sprite lost,
    // drawn twice or out of order changes pixels.
    constexpr int kSprites = 48;
    const auto sprite = [](int i, bool out) {
        const float x = 7.0f * float(i % 8) + 2.0f, y = 7.0f * float(i / 8) + 2.0f;
        const float x0 = out ? -3.0f : x, x1 = x + 9.0f, y1 = y + 9.0f;
        std::vector<RenderVertex> v{Vx(x0, y), Vx(x1, y), Vx(x1, y1), Vx(x0, y), Vx(x1, y1), Vx(x0, y1)};
        for (RenderVertex& corner : v)
            corner.Diffuse = PackVertexColor(uint8_t(40 * (i % 6) + 30), uint8_t(37 * (i % 7) + 20),
                                             uint8_t(255 - 5 * i), 170);
        return v;
    };
    const auto window = [this] {
        std::vector<uint32_t> px;
        int w = 0, h = 0;
        EXPECT_TRUE(renderer->CaptureScreen(px, w, h, Rect<int>(0, 0, W, H)));
        return px;
    };
    struct Case
    {
        const char* Name;
        std::vector<int> Out;
    } cases[] = {
        {"none", {}},
        {"the first", {0}},
        {"after a few", {3}},
        {"one among many", {24}},
        {"a few before the last", {44}},
        {"the last", {47}},
        {"two close together", {20, 22}},
        {"two just close enough to share a draw", {8, 16}},
        {"two just far enough apart for a draw between", {8, 17}},
        {"the first of every row", {0, 8, 16, 24, 32, 40}},
        {"all", {}},
    };
    for (int i = 0; i < kSprites; ++i)
        cases[std::size(cases) - 1].Out.push_back(i);
    auto& counters = COpenGL::Get().Counters();
    auto& gl = COpenGL::Get();
    device->SetTexture(0, 0);
    device->SetBlendMode(BlendNormal);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        std::vector<bool> out(kSprites, false);
        for (int i : c.Out)
            out[size_t(i)] = true;
        // One by one, then in one draw sent at once and in a recorded frame.
        renderer->Clear(Color(0, 0, 0, 0));
        for (int i = 0; i < kSprites; ++i)
        {
            device->DrawPrimitives(PrimTriangleList, sprite(i, out[size_t(i)]).data(), 6);
            device->Flush();
        }
        const std::vector<uint32_t> expected = window();
        for (const bool recorded : {false, true})
        {
            renderer->Clear(Color(0, 0, 0, 0));
            renderer->Flush();
            if (recorded)
                gl.BeginFrameRecording();
            const GLCounters before = counters;
            for (int i = 0; i < kSprites; ++i)
                device->DrawPrimitives(PrimTriangleList, sprite(i, out[size_t(i)]).data(), 6);
            EXPECT_EQ(device->GetQueuedBatchCount(), 1u);
            device->Flush();
            if (recorded)
                gl.EndFrameRecording(false);
            EXPECT_EQ(counters.DrawCalls, before.DrawCalls + 1) << (recorded ? "recorded" : "sent at once");
            const std::vector<uint32_t> got = window();
            int wrong = 0;
            for (size_t k = 0; k < got.size() && k < expected.size(); ++k)
                wrong += got[k] != expected[k] ? 1 : 0;
            EXPECT_EQ(got.size(), expected.size());
            EXPECT_EQ(wrong, 0) << "pixels unlike the sprites drawn one by one, " << (recorded ? "recorded" : "sent at once");
        }
    }
}

// Only changes of picture and blend mode between triangle lists are bridged:
// a line draws every held batch first, in order, each in its own mode.
TEST_F(GLRenderer, OtherChangesDrawTheHeldBatchesInOrder)
{
    CSurfacePool pool;
    CSurface* a = pool.AddSurface(4, 4, 0);
    CSurface* b = pool.AddSurface(4, 4, 0);
    pool.CreateTexture(a);
    pool.CreateTexture(b);
    CTexture ta(a), tb(b);
    auto& counters = COpenGL::Get().Counters();
    renderer->Flush();
    const GLCounters before = counters;
    renderer->RenderTexture(&ta, Rect<float>(0, 0, 8, 8), 0u, Color());
    renderer->RenderTexture(&tb, Rect<float>(10, 0, 8, 8), 0u, Color());
    renderer->RenderTexture(&ta, Rect<float>(20, 0, 8, 8), 0u, Color());
    EXPECT_EQ(device->GetQueuedBatchCount(), 2u);
    renderer->SetBlendMode(BlendAdditive);
    renderer->RenderTexture(&ta, Rect<float>(30, 0, 8, 8), 0u, Color());
    EXPECT_EQ(counters.DrawCalls, before.DrawCalls) << "the blend change is bridged";
    EXPECT_EQ(device->GetQueuedBatchCount(), 3u);
    renderer->RenderTexture(&tb, Rect<float>(40, 0, 8, 8), 0u, Color());
    EXPECT_EQ(device->GetQueuedBatchCount(), 4u);
    renderer->RenderLine(Vector<float>(0, 20), Vector<float>(5, 25), Color());
    EXPECT_EQ(counters.DrawCalls, before.DrawCalls + 4) << "every batch, before the line";
    EXPECT_EQ(counters.BlendFuncCalls, before.BlendFuncCalls + 1) << "normal, then additive";
    EXPECT_EQ(device->GetQueuedBatchCount(), 1u) << "the line";
    renderer->Flush();
    EXPECT_EQ(counters.DrawCalls, before.DrawCalls + 5);

    // A clear applies the pending blend mode; the mode of the batch before it,
    // set again afterwards, is applied again for the next draw.
    CSurface* w = pool.AddSurface(4, 4, 0);
    pool.CreateTexture(w);
    const std::vector<uint32_t> white(16, 0xFFFFFFFFu);
    w->UploadBits(white.data());
    CTexture tw(w);
    renderer->SetBlendMode(BlendNormal);
    renderer->RenderTexture(&tw, Rect<float>(0, 0, 8, 8), 0u, Color());
    device->SetBlendMode(BlendAdditive);
    renderer->Clear(Color(0, 0, 100));
    renderer->RenderTexture(&tw, Rect<float>(0, 0, W, H), 0u, Color(128, 255, 0, 0));
    const uint32_t p = Pixel(W / 2, H / 2);
    EXPECT_NEAR(R(p), 128, 2);
    EXPECT_NEAR(B(p), 50, 2) << "blended normally, not added";
}

TEST_F(GLRenderer, BlendModesByPixels)
{
    struct Case { BlendModes mode; int r, g, b; } cases[] = {
        {BlendNone, 255, 0, 0},     // replaces
        {BlendNormal, 128, 0, 50},  // 255*128/255 over blue 100*(127/255)
        {BlendAdditive, 128, 0, 100},
    };
    for (const Case& c : cases)
    {
        renderer->SetBlendMode(BlendNone);
        renderer->RenderFilledPoly4(Poly<4>(Vector<float>(0, 0), Vector<float>(W, 0), Vector<float>(W, H), Vector<float>(0, H)),
                                    Color(0, 0, 100));
        renderer->SetBlendMode(c.mode);
        renderer->RenderFilledPoly4(Poly<4>(Vector<float>(0, 0), Vector<float>(W, 0), Vector<float>(W, H), Vector<float>(0, H)),
                                    Color(128, 255, 0, 0));
        const uint32_t p = Pixel(W / 2, H / 2);
        EXPECT_NEAR(R(p), c.r, 2) << "mode " << c.mode;
        EXPECT_NEAR(G(p), c.g, 2) << "mode " << c.mode;
        EXPECT_NEAR(B(p), c.b, 2) << "mode " << c.mode;
    }
}

TEST_F(GLRenderer, RenderTargetReceivesDrawingAndWindowDoesNot)
{
    CSurfacePool pool;
    CSurface* target = pool.AddSurface(W, H, CSurface::FlagRenderTarget);
    pool.CreateTexture(target);
    renderer->Clear(Color(0, 0, 0, 0));
    renderer->SetRenderTarget(target);
    renderer->Clear(Color(255, 0, 0, 255)); // whole target red
    renderer->RenderFilledPoly4(Poly<4>(Vector<float>(0, 0), Vector<float>(W, 0), Vector<float>(W, H), Vector<float>(0, H)),
                                Color(0, 255, 0));
    renderer->SetRenderTarget(nullptr);
    renderer->Flush();
    EXPECT_EQ(Pixel(10, 10) & 0x00FFFFFF, 0u) << "the window stays black";

    target->CreateBuffer();
    target->LoadBuffer();
    ASSERT_NE(target->GetPixels(), nullptr);
    EXPECT_EQ(target->GetPixels()[(H / 2) * W + W / 2], 0xFF00FF00u);
}

TEST_F(GLRenderer, CaptureScreenReadsTopRowFirst)
{
    renderer->SetBlendMode(BlendNone);
    renderer->RenderFilledPoly4(Poly<4>(Vector<float>(0, 0), Vector<float>(W, 0), Vector<float>(W, 10), Vector<float>(0, 10)),
                                Color(255, 0, 0));
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    ASSERT_TRUE(renderer->CaptureScreen(px, w, h, Rect<int>(0, 0, W, H)));
    ASSERT_EQ(w, W);
    ASSERT_EQ(h, H);
    EXPECT_EQ(px[0], 0xFFFF0000u);
    EXPECT_EQ(px[(H - 1) * W] & 0x00FFFFFF, 0u);
    EXPECT_FALSE(renderer->CaptureScreen(px, w, h, Rect<int>(500, 500, 10, 10)));
    EXPECT_TRUE(px.empty());
    EXPECT_EQ(w, 0);
}

TEST_F(GLRenderer, FragmentShaderFromFile)
{
    const std::string base = ::testing::TempDir() + "qv_green";
    {
        std::ofstream f(base + ".glsl_fs");
        f << "void main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n";
    }
    CPixelShader shader;
    ASSERT_TRUE(shader.Load(base.c_str()));
    EXPECT_NE(shader.GetProgram(), 0u);
    renderer->SetPixelShader(&shader);
    renderer->RenderFilledPoly4(Poly<4>(Vector<float>(0, 0), Vector<float>(W, 0), Vector<float>(W, H), Vector<float>(0, H)),
                                Color(255, 0, 0));
    renderer->Flush();
    EXPECT_EQ(Pixel(5, 5), 0xFF00FF00u);
    renderer->SetPixelShader(nullptr);

    CPixelShader missing;
    EXPECT_FALSE(missing.Load((base + "_missing").c_str()));
    {
        std::ofstream f(base + "_bad.glsl_fs");
        f << "this is not glsl";
    }
    CPixelShader bad;
    EXPECT_FALSE(bad.Load((base + "_bad").c_str()));
    std::remove((base + ".glsl_fs").c_str());
    std::remove((base + "_bad.glsl_fs").c_str());
}

// Shaders are game data: one that exists only inside the game pack, with a
// language copy, loads like every other data file.
TEST_F(GLRenderer, FragmentShaderFromTheGamePack)
{
    qvtest::TempFolder root;
    qvtest::ScopedLanguage language("de");
    qvtest::ScopedWorkingDirectory cwd(root.Path());
    {
        qv::misc::CGamePackWriter writer;
        ASSERT_TRUE(writer.AddFile("shaders/tint.glsl_fs", "void main() { gl_FragColor = vec4(0.0, 0.0, 1.0, 1.0); }\n"));
        ASSERT_TRUE(writer.AddFile("!langs/de/shaders/tint.glsl_fs",
                                   "void main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n"));
        ASSERT_TRUE(writer.AddFile("shaders/broken.glsl_fs", "this is not glsl"));
        std::string error;
        ASSERT_TRUE(writer.Write(root.Path() + "/game.pack", &error)) << error;
    }
    ASSERT_TRUE(qv::misc::CGamePack::Reopen("game.pack").IsLoaded());
    ASSERT_FALSE(std::ifstream("shaders/tint.glsl_fs").good()) << "nothing on the disk";

    CPixelShader shader;
    ASSERT_TRUE(shader.Load("shaders/tint"));
    renderer->SetPixelShader(&shader);
    renderer->RenderFilledPoly4(Poly<4>(Vector<float>(0, 0), Vector<float>(W, 0), Vector<float>(W, H), Vector<float>(0, H)),
                                Color(255, 0, 0));
    renderer->Flush();
    EXPECT_EQ(Pixel(5, 5), 0xFF00FF00u) << "the language copy wins";
    renderer->SetPixelShader(nullptr);

    CPixelShader broken, missing;
    EXPECT_FALSE(broken.Load("shaders/broken"));
    EXPECT_EQ(broken.GetProgram(), 0u);
    EXPECT_FALSE(missing.Load("shaders/none"));
}

TEST(PixelShaderName, ExtensionRules)
{
    EXPECT_EQ(CPixelShader::MakeFileName("fx/glow"), "fx/glow.glsl_fs");
    EXPECT_EQ(CPixelShader::MakeFileName("glow.glsl_fs"), "glow.glsl_fs");
    EXPECT_EQ(CPixelShader::MakeFileName(".glsl_fs"), ".glsl_fs.glsl_fs");
}

TEST(GLDevice, DisplayModesKeepTrueColourOnly)
{
    QV_REQUIRE_GL();
    CSdlTestHost* host = CSdlTestHost::Get();
    host->Modes = {{1920, 1080, 32}, {1280, 720, 16}, {1024, 768, 24}};
    COpenGLRenderDevice device;
    std::list<Resolution> list;
    EXPECT_TRUE(device.EnumerateDisplayModes(list));
    host->Modes.clear();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list.front(), (Resolution{1920, 1080, true}));
    EXPECT_EQ(list.back(), (Resolution{1024, 768, true}));
}
