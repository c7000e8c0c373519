// Frames drawn for a window that keeps what was presented: a frame that
// repeats the last one is neither drawn nor presented, anything that changes
// the picture (a draw, a texture's pixels) is, reading the window after a
// kept frame still sees the whole picture, and a full-window opaque picture
// drawn through the backdrop gives the same pixels as drawn directly (one of
// the window's size drawn texel for pixel is drawn as it is). Where
// the window's buffer keeps the frame drawn last, a changed frame is drawn
// only where it changed, and gives the pixels of the whole frame.
#include <SDL_opengl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "GLContext.h"
#include "qv/graphics/Renderer.h"
#include "qv/graphics/Surface.h"
#include "qv/graphics/Texture.h"
#include "qv/graphics/opengl/OpenGL.h"
#include "qv/graphics/opengl/OpenGLRenderDevice.h"

using namespace qv::graphics;
using qv::graphics::opengl::COpenGL;
using qv::graphics::opengl::FrameCosts;
using qv::graphics::opengl::GLCounters;
using qv::graphics::opengl::COpenGLRenderDevice;
using qv::graphics::test::CSdlTestHost;
using qv::misc::Rect;

namespace {

/// The test window, keeping its presented frame or not; counts presents.
/// After each present the back buffer is filled with grey, as a driver that
/// does not keep it might leave it.
class CKeepingHost final : public CRenderHost
{
public:
    explicit CKeepingHost(CSdlTestHost& inner) : m_Inner(inner) {}
    bool MakeContextCurrent() override { return m_Inner.MakeContextCurrent(); }
    void Present() override
    {
        ++Presents;
        m_Inner.Present();
        if (SpoilBackBuffer)
        {
            GLfloat was[4];
            glGetFloatv(GL_COLOR_CLEAR_VALUE, was);
            glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            glClearColor(was[0], was[1], was[2], was[3]);
        }
    }
    void PresentRegions(const std::vector<ScreenRect>& rects) override
    {
        Regions = rects;
        Present();
    }
    bool KeepsPresentedFrame() const override { return Keeps; }
    bool KeepsDrawnFrame() const override { return KeepsDrawn; }
    void GetClientSize(int& w, int& h) override { m_Inner.GetClientSize(w, h); }
    void GetDisplayModes(std::vector<DisplayMode>& out) override { m_Inner.GetDisplayModes(out); }

    int Presents = 0;
    bool Keeps = true;
    bool KeepsDrawn = false;
    bool SpoilBackBuffer = false;
    /// The rectangles of the last PresentRegions.
    std::vector<ScreenRect> Regions;

private:
    CSdlTestHost& m_Inner;
};

using qv::graphics::test::H;
using qv::graphics::test::W;

struct FrameKeeping : ::testing::Test
{
    void SetUp() override
    {
        QV_REQUIRE_GL();
        host = std::make_unique<CKeepingHost>(*CSdlTestHost::Get());
        SetRenderHost(host.get());
        auto d = std::make_unique<COpenGLRenderDevice>();
        renderer = std::make_unique<CRenderer>(std::move(d));
        renderer->SetSourceResolution(W, H);
        ASSERT_TRUE(renderer->InitWindow(false, true, W, H));
        // Four texels: opaque red, green, blue and white.
        CSurface* s = pool.AddSurface(2, 2, 0);
        pool.CreateTexture(s);
        const std::vector<uint32_t> opaque = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
        s->UploadBits(opaque.data());
        picture = std::make_unique<CTexture>(s);
        CSurface* d2 = pool.AddSurface(2, 2, 0);
        pool.CreateTexture(d2);
        const std::vector<uint32_t> dot(4, 0x80FFFF00u);
        d2->UploadBits(dot.data());
        sprite = std::make_unique<CTexture>(d2);
        // Opening the window presents once, and the first frame with the
        // picture makes the device's backdrop (a new texture, so that frame
        // is never compared with): the tests count from after both.
        Frame(5);
        host->Presents = 0;
    }
    void TearDown() override
    {
        COpenGL::Get().SetFrameCosts(FrameCosts());
        renderer.reset();
        SetRenderHost(CSdlTestHost::Get());
    }
    /// One frame: the picture over the whole window, the sprite at x.
    void Frame(float spriteX)
    {
        ASSERT_TRUE(renderer->BeginScene());
        renderer->RenderTexture(picture.get(), Rect<float>(0, 0, W, H), 0u, Color());
        renderer->RenderTexture(sprite.get(), Rect<float>(spriteX, 10, 8, 8), 0u, Color());
        renderer->EndScene();
    }
    std::vector<uint32_t> Screen()
    {
        std::vector<uint32_t> px;
        int w = 0, h = 0;
        EXPECT_TRUE(renderer->CaptureScreen(px, w, h, Rect<int>(0, 0, W, H)));
        return px;
    }

    /// Draws `frame` with the sprite moved away (x 7) and back (x 5), twice:
    /// the window shows `direct` each time it is back.
    void ExpectMovedBackShows(const std::function<void(float)>& frame, const std::vector<uint32_t>& direct)
    {
        for (int i = 0; i < 2; ++i)
        {
            frame(7);
            frame(5);
            EXPECT_EQ(Screen(), direct);
        }
    }

    std::unique_ptr<CKeepingHost> host;
    std::unique_ptr<CRenderer> renderer;
    CSurfacePool pool;
    std::unique_ptr<CTexture> picture, sprite;
};

} // namespace

namespace {

/// Draws `frame` once more whole, over a back buffer that holds nothing of
/// it, and answers what the window shows then.
std::vector<uint32_t> DrawnWhole(CKeepingHost& host, const std::function<std::vector<uint32_t>()>& screen,
                                 const std::function<void()>& frame)
{
    COpenGL::Get().ForgetSentFrame();
    host.SpoilBackBuffer = true;
    host.Present();
    host.SpoilBackBuffer = false;
    frame();
    return screen();
}

/// The counters before and after a frame drawn by `draw`(2) after frames
/// `draw`(0) and `draw`(1), and after the same frame drawn once more whole
/// over a back buffer that holds nothing of it: the window shows the same
/// pixels both times.
struct DrawnTwice
{
    GLCounters Before, Partly, After;
};
DrawnTwice DrawnWhereChangedAndWhole(CKeepingHost& host, const std::function<std::vector<uint32_t>()>& screen,
                                     const std::function<void(int)>& draw)
{
    DrawnTwice d;
    draw(0);
    draw(1);
    d.Before = COpenGL::Get().Counters();
    draw(2);
    d.Partly = COpenGL::Get().Counters();
    const std::vector<uint32_t> shown = screen();
    EXPECT_EQ(DrawnWhole(host, screen, [&] { draw(2); }), shown);
    d.After = COpenGL::Get().Counters();
    return d;
}

/// Costs under which each way of sending a changed frame is the cheapest:
/// only pixels counting (the region of the damage shades fewest), the
/// making of that region priced past anything it could save (the damage's
/// boxes), and nothing costing anything (the whole frame: a way drawn where
/// the frame changed is taken only when it costs less); and only pixels
/// counting with a pass over a box priced past anything, for a test of the
/// region of the damage.
FrameCosts PixelsOnly()
{
    FrameCosts c;
    c.Draw = c.Scissor = c.Pass = c.Piece = c.Tile = c.PieceRaster = c.Work = c.Find = c.PresentPixel = 0;
    c.Pixel = c.ClearPixel = c.CopyPixel = 1;
    return c;
}
FrameCosts RegionPricedOut()
{
    FrameCosts c;
    c.Work = 1e12;
    return c;
}
FrameCosts BoxesPricedOut()
{
    FrameCosts c = PixelsOnly();
    c.Pass = 1e12;
    return c;
}
FrameCosts Free()
{
    FrameCosts c;
    c.Draw = c.Scissor = c.Piece = c.Tile = c.Work = c.Find = c.PresentPixel = c.Pixel = c.ClearPixel = c.CopyPixel = 0;
    return c;
}

} // namespace

TEST_F(FrameKeeping, RepeatedFrameIsNotPresentedChangedFrameIs)
{
    Frame(5);
    EXPECT_EQ(host->Presents, 1);
    Frame(5);
    EXPECT_EQ(host->Presents, 1) << "the same frame again";
    Frame(6);
    EXPECT_EQ(host->Presents, 2) << "the sprite moved";
    Frame(6);
    EXPECT_EQ(host->Presents, 2);
}

TEST_F(FrameKeeping, ChangedPixelsOfATexturePresentTheFrameAgain)
{
    Frame(5);
    Frame(5);
    ASSERT_EQ(host->Presents, 1);
    const std::vector<uint32_t> yellow(4, 0xFFFFFF00u);
    picture->GetSurface()->UploadBits(yellow.data());
    Frame(5);
    EXPECT_EQ(host->Presents, 2);
    EXPECT_EQ(Screen()[0] & 0xFFFFFFu, 0xFFFF00u);
}

TEST_F(FrameKeeping, WindowThatDoesNotKeepGetsEveryFrame)
{
    host->Keeps = false;
    Frame(5);
    Frame(5);
    Frame(5);
    EXPECT_EQ(host->Presents, 3);
}

TEST_F(FrameKeeping, ReadingAfterAKeptFrameSeesTheWholePicture)
{
    Frame(6);
    const std::vector<uint32_t> drawn = Screen();
    Frame(5);
    host->SpoilBackBuffer = true;
    Frame(6); // presented, and the back buffer spoiled afterwards
    Frame(6); // kept
    EXPECT_EQ(host->Presents, 3);
    EXPECT_EQ(Screen(), drawn);
}

TEST_F(FrameKeeping, BackdropGivesThePixelsOfTheDirectDraw)
{
    // Drawn directly (every frame presented, nothing recorded) ...
    host->Keeps = false;
    Frame(5);
    const std::vector<uint32_t> direct = Screen();
    // ... and through the backdrop, made in the first frame and copied in
    // the next ones.
    host->Keeps = true;
    ExpectMovedBackShows([this](float x) { Frame(x); }, direct);
    // The scaled picture really is filtered: not one colour everywhere.
    EXPECT_NE(direct.front(), direct.back());
}

TEST_F(FrameKeeping, WindowSizedPictureGivesThePixelsOfTheDirectDrawTintedOrNot)
{
    // A picture of the window's size, every texel different.
    CSurface* s = pool.AddSurface(W, H, 0);
    pool.CreateTexture(s);
    std::vector<uint32_t> texels(size_t(W) * H);
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
    s->UploadBits(texels.data());
    const CTexture full(s);
    struct Case
    {
        const char* What;
        Color Tint;
    };
    // Untinted it is drawn as it is (and the backdrop the fixture's scaled
    // picture made is let go); tinted, through a backdrop made again.
    const Case cases[] = {
        {"untinted", Color()},
        {"tinted", Color(200, 255, 255)},
        {"untinted again", Color()},
    };
    for (const Case& c : cases)
        for (const bool keepsDrawn : {false, true})
        {
            SCOPED_TRACE(std::string(c.What) + (keepsDrawn ? ", drawn where it changed" : ", drawn whole"));
            const auto frame = [&](float spriteX) {
                ASSERT_TRUE(renderer->BeginScene());
                renderer->RenderTexture(&full, Rect<float>(0, 0, W, H), 0u, c.Tint);
                renderer->RenderTexture(sprite.get(), Rect<float>(spriteX, 10, 8, 8), 0u, Color());
                renderer->EndScene();
            };
            host->Keeps = false;
            host->KeepsDrawn = false;
            frame(5);
            const std::vector<uint32_t> direct = Screen();
            host->Keeps = true;
            host->KeepsDrawn = keepsDrawn;
            const uint32_t damaged = COpenGL::Get().Counters().DamagedFrames;
            ExpectMovedBackShows(frame, direct);
            EXPECT_EQ(COpenGL::Get().Counters().DamagedFrames > damaged, keepsDrawn);
        }
    // The fixture's scaled picture, through a backdrop made once more.
    host->Keeps = false;
    host->KeepsDrawn = false;
    Frame(5);
    const std::vector<uint32_t> direct = Screen();
    host->Keeps = true;
    ExpectMovedBackShows([this](float x) { Frame(x); }, direct);
    // The untinted picture shows its texels as they are.
    host->Keeps = false;
    ASSERT_TRUE(renderer->BeginScene());
    renderer->RenderTexture(&full, Rect<float>(0, 0, W, H), 0u, Color());
    renderer->EndScene();
    const std::vector<uint32_t> shown = Screen();
    ASSERT_EQ(shown.size(), texels.size());
    EXPECT_EQ(shown, texels);
}

namespace {

/// A sprite of a scripted frame: the picture (0 the opaque one, 1 the
/// half-transparent one), its place and colour.
struct ScriptedSprite
{
    int Picture;
    float X, Y, W, H;
    uint32_t Argb;
};

} // namespace

// Scripted frames drawn into a window whose buffer keeps the frame drawn last
// (the offscreen driver's pixel buffer, which a swap leaves as it is): each
// is drawn where it changed, then once more whole, and both must give the
// same pixels. The frames move, add, remove, recolour and reorder
// overlapping half-transparent sprites over the full-window background, and
// move two sprites either side of a still one.
TEST_F(FrameKeeping, FramesDrawnWhereTheyChangedGiveTheWholeFramesPixels)
{
    host->KeepsDrawn = true;
    COpenGL& gl = COpenGL::Get();
    const ScriptedSprite a{1, 4, 4, 12, 10, 0xFFFFFFFFu}, b{1, 10, 8, 12, 10, 0xFFFF8040u}, c{0, 40, 30, 6, 6, 0xFFFFFFFFu};
    const struct
    {
        const char* What;
        std::vector<ScriptedSprite> Sprites;
        bool Changed; ///< drawn where it changed (else kept)
    } frames[] = {
        {"only the text changed", {a, b, c}, true},
        {"the same again", {a, b, c}, false},
        {"one sprite moved by a pixel", {a, b, {0, 41, 30, 6, 6, 0xFFFFFFFFu}}, true},
        {"the overlapping pair drawn the other way round", {b, a, {0, 41, 30, 6, 6, 0xFFFFFFFFu}}, true},
        {"a sprite gone", {b, a}, true},
        {"a sprite recoloured", {b, {1, 4, 4, 12, 10, 0x80FFFFFFu}}, true},
        {"a sprite back, drawn first", {c, b, {1, 4, 4, 12, 10, 0x80FFFFFFu}}, true},
        {"the other picture in the same place", {c, {0, 10, 8, 12, 10, 0xFFFF8040u}}, true},
        // The two moves share a box, whose pass covers all of it: the still
        // sprite between them, and those above, are drawn again there.
        {"three sprites in a row", {c, {1, 2, 20, 6, 6, 0xFFFFFFFFu}, {1, 20, 20, 6, 6, 0xFFFFFFFFu},
                                    {1, 34, 20, 6, 6, 0xFFFFFFFFu}}, true},
        {"the outer two moved, the one between them stayed", {c, {1, 3, 20, 6, 6, 0xFFFFFFFFu},
                                    {1, 20, 20, 6, 6, 0xFFFFFFFFu}, {1, 35, 20, 6, 6, 0xFFFFFFFFu}}, true},
    };
    const auto draw = [&](const std::vector<ScriptedSprite>& sprites, int frame) {
        ASSERT_TRUE(renderer->BeginScene());
        renderer->RenderTexture(picture.get(), Rect<float>(0, 0, W, H), 0u, Color());
        for (const ScriptedSprite& s : sprites)
        {
            const Color color(static_cast<int16_t>(s.Argb >> 24), static_cast<int16_t>((s.Argb >> 16) & 0xFF),
                              static_cast<int16_t>((s.Argb >> 8) & 0xFF), static_cast<int16_t>(s.Argb & 0xFF));
            renderer->RenderTexture(s.Picture == 0 ? picture.get() : sprite.get(), Rect<float>(s.X, s.Y, s.W, s.H),
                                    0u, color);
        }
        // A line of text that changes with the frame: the score of a HUD.
        renderer->RenderRect(Rect<float>(50.0f, 2.0f, static_cast<float>(2 + frame), 3.0f), Color(255, 0, 255, 0));
        renderer->EndScene();
    };
    // The frame before the script, drawn whole, and once more.
    draw({a, b, c}, 0);
    draw({a, b, c}, 0);
    int frame = 0;
    for (const auto& f : frames)
    {
        ++frame;
        SCOPED_TRACE(f.What);
        const uint32_t damaged = gl.Counters().DamagedFrames, kept = gl.Counters().KeptFrames;
        const bool hudChanges = frame != 2;
        draw(f.Sprites, hudChanges ? frame : frame - 1);
        const std::vector<uint32_t> partly = Screen();
        if (f.Changed)
        {
            EXPECT_EQ(gl.Counters().DamagedFrames, damaged + 1) << "drawn where it changed";
            ASSERT_FALSE(host->Regions.empty());
            long area = 0;
            for (const ScreenRect& r : host->Regions)
            {
                EXPECT_TRUE(r.X >= 0 && r.Y >= 0 && r.X + r.Width <= W && r.Y + r.Height <= H);
                area += long(r.Width) * r.Height;
            }
            EXPECT_LT(area, long(W) * H) << "less than the window";
        }
        else
            EXPECT_EQ(gl.Counters().KeptFrames, kept + 1);
        // The same frame drawn whole, over a back buffer that holds nothing of it.
        gl.ForgetSentFrame();
        host->SpoilBackBuffer = true;
        host->Present();
        host->SpoilBackBuffer = false;
        draw(f.Sprites, hudChanges ? frame : frame - 1);
        EXPECT_EQ(gl.Counters().DamagedFrames, damaged + (f.Changed ? 1u : 0u)) << "the whole frame";
        EXPECT_EQ(partly, Screen());
    }
}

// A frame starts with a clear and the copy of its background, which set
// every pixel alike whatever the frame before left bound at its end: a frame
// whose frame before ended on another picture than the one before that is
// still drawn where it changed, and gives the whole frame's pixels.
TEST_F(FrameKeeping, WhatTheFrameBeforeLeftBoundDoesNotMakeAFrameWhole)
{
    host->KeepsDrawn = true;
    COpenGL& gl = COpenGL::Get();
    // The sprite at x, and with `cover` the picture last, over the sprite:
    // the frame ends with the picture bound, else with the sprite.
    const auto frame = [&](float x, bool cover) {
        ASSERT_TRUE(renderer->BeginScene());
        renderer->RenderTexture(picture.get(), Rect<float>(0, 0, W, H), 0u, Color());
        renderer->RenderTexture(sprite.get(), Rect<float>(x, 10, 8, 8), 0u, Color());
        if (cover)
            renderer->RenderTexture(picture.get(), Rect<float>(x + 2, 12, 4, 4), 0u, Color());
        renderer->EndScene();
    };
    frame(5, false);
    frame(6, false);
    frame(7, true);
    const uint32_t damaged = gl.Counters().DamagedFrames, whole = gl.Counters().WholeFrames;
    frame(8, true);
    EXPECT_EQ(gl.Counters().DamagedFrames, damaged + 1) << "drawn where it changed";
    EXPECT_EQ(gl.Counters().WholeFrames, whole);
    const std::vector<uint32_t> partly = Screen();
    gl.ForgetSentFrame();
    frame(8, true);
    EXPECT_EQ(Screen(), partly);
}

// Changes far apart over a field of still half-transparent sprites are drawn
// again only in their squares, not in the box around them both, with the
// draws of the whole frame, one for its clear and one more for each further
// rectangle of the damage that a still piece reaching out of it reaches (the
// picture under everything and the still sprites under the right-hand
// change: each is cut to the rectangles it reaches by the scissor), no
// pixel sent to be shaded outside the damage, and give the whole frame's
// pixels.
TEST_F(FrameKeeping, ChangesApartAreDrawnAgainOnlyInTheirSquares)
{
    host->KeepsDrawn = true;
    COpenGL& gl = COpenGL::Get();
    const auto frame = [&](float x) {
        ASSERT_TRUE(renderer->BeginScene());
        renderer->RenderTexture(picture.get(), Rect<float>(0, 0, W, H), 0u, Color());
        for (int i = 0; i < 6; ++i)
            renderer->RenderTexture(sprite.get(), Rect<float>(1.0f + 10.0f * float(i), 20, 9, 9), 0u, Color());
        // One in the top-left corner, one over a still sprite at the right.
        renderer->RenderTexture(sprite.get(), Rect<float>(2 + x, 2, 5, 5), 0u, Color(255, 255, 0, 255));
        renderer->RenderTexture(sprite.get(), Rect<float>(50 - x, 22, 5, 5), 0u, Color(255, 0, 255, 255));
        renderer->EndScene();
    };
    frame(0);
    frame(1);
    const GLCounters before = gl.Counters();
    frame(2);
    const GLCounters partlyDrawn = gl.Counters();
    ASSERT_EQ(partlyDrawn.DamagedFrames, before.DamagedFrames + 1);
    EXPECT_LT(partlyDrawn.DamagedPixels - before.DamagedPixels, uint64_t(W * H / 3));
    const std::vector<uint32_t> partly = Screen();
    gl.ForgetSentFrame();
    frame(2);
    const GLCounters whole = gl.Counters();
    EXPECT_LE(partlyDrawn.DrawCalls - before.DrawCalls, whole.DrawCalls - partlyDrawn.DrawCalls + 1 + 2);
    // The clear, the picture and a sprite at most over each damaged pixel.
    EXPECT_LE(partlyDrawn.ShadedPixels - before.ShadedPixels, 3 * (partlyDrawn.DamagedPixels - before.DamagedPixels));
    EXPECT_EQ(Screen(), partly);
}

// What the recording cannot compare is drawn whole: a window that does not
// keep its buffer, a frame after a texture's pixels changed, a frame that
// draws into a render target (and the frame after it, which may show what
// that target held before); and so is a frame whose changes, each small,
// cover together more of the window than is worth drawing in parts.
TEST_F(FrameKeeping, WhatCannotBeComparedIsDrawnWhole)
{
    COpenGL& gl = COpenGL::Get();
    host->KeepsDrawn = true;
    Frame(5);
    Frame(6);
    ASSERT_GT(gl.Counters().DamagedFrames, 0u);
    const auto whole = [&](const char* what, const std::function<void()>& frame) {
        SCOPED_TRACE(what);
        const uint32_t damaged = gl.Counters().DamagedFrames, wholeFrames = gl.Counters().WholeFrames;
        host->Regions.clear();
        frame();
        EXPECT_EQ(gl.Counters().DamagedFrames, damaged);
        EXPECT_EQ(gl.Counters().WholeFrames, wholeFrames + 1);
        EXPECT_TRUE(host->Regions.empty());
    };
    host->KeepsDrawn = false;
    whole("the buffer is not kept", [&] { Frame(7); });
    host->KeepsDrawn = true;
    const std::vector<uint32_t> yellow(4, 0xFFFFFF00u);
    picture->GetSurface()->UploadBits(yellow.data());
    whole("the picture's pixels changed", [&] { Frame(8); });

    const auto sprites = [&](int16_t blue) {
        ASSERT_TRUE(renderer->BeginScene());
        renderer->RenderTexture(picture.get(), Rect<float>(0, 0, W, H), 0u, Color());
        for (int y = 2; y < H; y += 8)
            for (int x = 2; x < W; x += 8)
                renderer->RenderTexture(sprite.get(), Rect<float>(float(x), float(y), 4, 4), 0u,
                                        Color(255, 255, 255, blue));
        renderer->EndScene();
    };
    sprites(255);
    whole("small sprites all over the window recoloured", [&] { sprites(128); });

    CSurface* target = pool.AddSurface(8, 8, 8);
    ASSERT_TRUE(pool.CreateTexture(target));
    const auto drawTarget = [&](float x, bool intoTarget) {
        ASSERT_TRUE(renderer->BeginScene());
        if (intoTarget)
        {
            renderer->SetRenderTarget(target);
            renderer->RenderRect(Rect<float>(0, 0, 4, 4), Color(255, 0, 0, 255));
            renderer->SetRenderTarget(nullptr);
        }
        renderer->RenderTexture(picture.get(), Rect<float>(0, 0, W, H), 0u, Color());
        CTexture shown(target);
        renderer->RenderTexture(&shown, Rect<float>(x, 20, 8, 8), 0u, Color());
        renderer->EndScene();
    };
    drawTarget(10, false);
    drawTarget(11, false);
    whole("a frame drawing into a render target", [&] { drawTarget(12, true); });
    whole("the frame after it", [&] { drawTarget(13, false); });
    const uint32_t damaged = gl.Counters().DamagedFrames;
    drawTarget(14, false);
    EXPECT_EQ(gl.Counters().DamagedFrames, damaged + 1) << "and then again where it changed";
}

// A frame whose changes lie apart is weighed by the share of the window they
// cover together: strips over three quarters of it are drawn whole, though
// none covers more than a quarter; a strip at each edge, or two pairs of
// strips over half of it, are drawn where they changed, though the rectangle
// around them is the whole window. Either way the window shows the frame.
TEST_F(FrameKeeping, ChangesApartAreWeighedByTheShareTheyCoverTogether)
{
    COpenGL& gl = COpenGL::Get();
    host->KeepsDrawn = true;
    // Strips the height of the window over the given columns of 8 pixels.
    const auto strips = [&](const std::vector<int>& columns, int16_t blue) {
        ASSERT_TRUE(renderer->BeginScene());
        renderer->RenderTexture(picture.get(), Rect<float>(0, 0, W, H), 0u, Color());
        for (int column : columns)
            renderer->RenderTexture(sprite.get(), Rect<float>(8.0f * float(column) + 2.0f, 2, 4, H - 4), 0u,
                                    Color(255, 255, 255, blue));
        renderer->EndScene();
    };
    const struct
    {
        const char* What;
        std::vector<int> Columns; ///< of the W / 8 the window has
        bool Whole;
    } cases[] = {
        {"three pairs of strips apart, three quarters of the window", {0, 1, 3, 4, 6, 7}, true},
        {"a strip at each edge, a quarter of the window", {0, W / 8 - 1}, false},
        {"two pairs of strips apart, half the window", {0, 1, W / 8 - 2, W / 8 - 1}, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.What);
        strips(c.Columns, 255);
        const uint32_t damaged = gl.Counters().DamagedFrames, whole = gl.Counters().WholeFrames;
        host->Regions.clear();
        strips(c.Columns, 128);
        EXPECT_EQ(gl.Counters().WholeFrames, whole + (c.Whole ? 1u : 0u));
        EXPECT_EQ(gl.Counters().DamagedFrames, damaged + (c.Whole ? 0u : 1u));
        EXPECT_EQ(host->Regions.empty(), c.Whole);
        const std::vector<uint32_t> shown = Screen();
        // The same frame drawn whole, over a back buffer that holds nothing of it.
        gl.ForgetSentFrame();
        host->SpoilBackBuffer = true;
        host->Present();
        host->SpoilBackBuffer = false;
        strips(c.Columns, 128);
        EXPECT_EQ(Screen(), shown);
    }
}

namespace {

/// Fragments the rasteriser shades while `draw` runs (its own count).
uint64_t FragmentsShadedBy(const std::function<void()>& draw)
{
    const auto gen = reinterpret_cast<PFNGLGENQUERIESPROC>(SDL_GL_GetProcAddress("glGenQueries"));
    const auto begin = reinterpret_cast<PFNGLBEGINQUERYPROC>(SDL_GL_GetProcAddress("glBeginQuery"));
    const auto end = reinterpret_cast<PFNGLENDQUERYPROC>(SDL_GL_GetProcAddress("glEndQuery"));
    const auto result = reinterpret_cast<PFNGLGETQUERYOBJECTUI64VPROC>(SDL_GL_GetProcAddress("glGetQueryObjectui64v"));
    const auto remove = reinterpret_cast<PFNGLDELETEQUERIESPROC>(SDL_GL_GetProcAddress("glDeleteQueries"));
    EXPECT_TRUE(gen && begin && end && result && remove);
    if (!(gen && begin && end && result && remove))
        return 0;
    GLuint query = 0;
    gen(1, &query);
    begin(GL_FRAGMENT_SHADER_INVOCATIONS_ARB, query);
    draw();
    end(GL_FRAGMENT_SHADER_INVOCATIONS_ARB);
    GLuint64 shaded = 0;
    result(query, GL_QUERY_RESULT, &shaded);
    remove(1, &query);
    return shaded;
}

} // namespace

// A still picture over the whole window and a still sprite over most of it,
// both reaching far out of the squares a small moving sprite changes: in the
// frame drawn where it changed the rasteriser shades no more fragments than
// the damage holds for each of the four layers there (the clear, the
// picture, the sprite, the moving one), not the whole of the still ones, and
// the frame gives the whole frame's pixels. What the layers hold of the
// pixels that may have changed (the sprite's 5 x 5 where it was and where it
// is, 6 x 5 together) is counted: those 30 three times (the clear and the
// two still ones) and the moving sprite's 25; of them the clear, which the
// opaque picture covers, is not shaded.
TEST_F(FrameKeeping, APieceReachingOutOfTheDamageIsShadedOnlyInsideIt)
{
    host->KeepsDrawn = true;
    COpenGL& gl = COpenGL::Get();
    const auto frame = [&](float x) {
        ASSERT_TRUE(renderer->BeginScene());
        renderer->RenderTexture(picture.get(), Rect<float>(0, 0, W, H), 0u, Color());
        renderer->RenderTexture(picture.get(), Rect<float>(3.3f, 2.7f, 57.1f, 41.6f), 0u, Color(200, 255, 255, 255));
        renderer->RenderTexture(sprite.get(), Rect<float>(20 + x, 20, 5, 5), 0u, Color());
        renderer->EndScene();
    };
    frame(0);
    frame(1);
    const GLCounters before = gl.Counters();
    const uint64_t shaded = FragmentsShadedBy([&] { frame(2); });
    const GLCounters after = gl.Counters();
    ASSERT_EQ(after.DamagedFrames, before.DamagedFrames + 1) << "drawn where it changed";
    const uint64_t damaged = after.DamagedPixels - before.DamagedPixels;
    ASSERT_GT(damaged, 0u);
    EXPECT_LT(damaged, uint64_t(W * H / 8));
    EXPECT_LE(shaded, 4 * damaged) << "of " << damaged << " pixels damaged";
    EXPECT_EQ(after.LayerPixels - before.LayerPixels, 3u * 30u + 25u);
    EXPECT_EQ(after.ShadedPixels - before.ShadedPixels, 2u * 30u + 25u);
    const std::vector<uint32_t> partly = Screen();
    gl.ForgetSentFrame();
    frame(2);
    EXPECT_EQ(Screen(), partly);
}

// Scenes where a drawing that cut still pieces anew would round a pixel a
// step apart from the whole frame: pictures of sizes that are not powers of
// two, scaled and at fractional places, turned ones, half-transparent ones
// over each other, normal and added, and one-colour rectangles. In each, one
// sprite moves a fraction of a pixel, so the others reach out of the damage
// around it; the frame drawn where it changed must give the whole frame's
// pixels, and sends to be shaded no pixel of a piece outside the damage.
TEST_F(FrameKeeping, StillPiecesCutByTheDamageGiveTheWholeFramesPixels)
{
    host->KeepsDrawn = true;
    COpenGL& gl = COpenGL::Get();
    std::mt19937 next(20261216u);
    std::vector<std::unique_ptr<CTexture>> pictures;
    for (const int side : {3, 5, 13, 37, 101})
    {
        CSurface* s = pool.AddSurface(side, side + 2, 0);
        pool.CreateTexture(s);
        std::vector<uint32_t> texels(size_t(side) * size_t(side + 2));
        for (uint32_t& t : texels)
            t = (next() % 3 == 0 ? 0x80000000u : 0xFF000000u) | (next() & 0xFFFFFFu);
        s->UploadBits(texels.data());
        pictures.push_back(std::make_unique<CTexture>(s));
    }
    enum Kind { Upright, Turned, Added, OneColour };
    struct Piece
    {
        Kind What;
        size_t Picture;
        float X, Y, W, H, Turn;
        Color Tint;
    };
    std::uniform_real_distribution<float> place(-10.0f, 60.0f), size(1.0f, 60.0f), turn(0.0f, 6.2831853f);
    const auto scene = [&](int pieces) {
        std::vector<Piece> out;
        for (int i = 0; i < pieces; ++i)
            out.push_back(Piece{Kind(next() % 4), next() % pictures.size(), place(next), place(next), size(next),
                                size(next), turn(next),
                                Color(static_cast<int16_t>(128 + next() % 128), static_cast<int16_t>(next() % 256),
                                      static_cast<int16_t>(next() % 256), static_cast<int16_t>(next() % 256))});
        return out;
    };
    const auto draw = [&](const std::vector<Piece>& pieces, float moved) {
        ASSERT_TRUE(renderer->BeginScene());
        for (size_t i = 0; i < pieces.size(); ++i)
        {
            const Piece& p = pieces[i];
            const float x = p.X + (i == 0 ? moved : 0.0f);
            const CTexture* picture = pictures[p.Picture].get();
            renderer->SetBlendMode(p.What == Added ? BlendAdditive : BlendNormal);
            if (p.What == OneColour)
                renderer->RenderRect(Rect<float>(x, p.Y, p.W, p.H), p.Tint);
            else if (p.What == Turned)
            {
                const float c = std::cos(p.Turn), s = std::sin(p.Turn);
                const auto corner = [&](float u, float v) {
                    return qv::misc::Vector<float>(x + u * c - v * s, p.Y + u * s + v * c);
                };
                renderer->RenderTexture(picture,
                                        qv::misc::Poly<4>(corner(0, 0), corner(p.W, 0), corner(p.W, p.H), corner(0, p.H)),
                                        0u, p.Tint);
            }
            else
                renderer->RenderTexture(picture, Rect<float>(x, p.Y, p.W, p.H), 0u, p.Tint);
        }
        renderer->SetBlendMode(BlendNormal);
        renderer->EndScene();
    };
    int damagedScenes = 0;
    std::vector<int> differing;
    uint64_t damagedPixels = 0, shadedPixels = 0;
    for (int i = 0; i < 150; ++i)
    {
        const std::vector<Piece> pieces = scene(6);
        draw(pieces, 0.0f);
        const GLCounters before = gl.Counters();
        draw(pieces, 0.37f);
        const GLCounters after = gl.Counters();
        if (after.DamagedFrames == before.DamagedFrames)
            continue;
        ++damagedScenes;
        damagedPixels += after.DamagedPixels - before.DamagedPixels;
        shadedPixels += after.ShadedPixels - before.ShadedPixels;
        const std::vector<uint32_t> partly = Screen();
        gl.ForgetSentFrame();
        draw(pieces, 0.37f);
        if (Screen() != partly)
            differing.push_back(i);
    }
    EXPECT_TRUE(differing.empty()) << "scenes " << ::testing::PrintToString(differing);
    EXPECT_GT(damagedScenes, 100) << "most scenes were drawn where they changed";
    // Seven layers at most over a damaged pixel: the clear and six pieces.
    EXPECT_GT(shadedPixels, damagedPixels);
    EXPECT_LE(shadedPixels, 7 * damagedPixels);
}

// A sprite moving a fraction of a pixel over the corner of still ones: the
// frame drawn in the region of its damage takes in whole the small pieces
// its damage cuts (a sprite half in it, and the one under that sprite beside
// the damage; a run of sparks over each other), and draws them without the
// scissor; a piece too large to take in within what the region may grow by
// is cut by the scissor. Each gives the whole frame's pixels. (Such a frame
// of a few sprites over nothing costs no more drawn in the box of its damage
// or whole: only pixels count here, and the boxes are priced out.)
TEST_F(FrameKeeping, SmallPiecesTheDamageCutsAreDrawnWhole)
{
    host->KeepsDrawn = true;
    COpenGL& gl = COpenGL::Get();
    gl.SetFrameCosts(BoxesPricedOut());
    struct Still
    {
        float X, Y, W, H;
    };
    std::vector<Still> sparks;
    for (int i = 0; i < 10; ++i)
        sparks.push_back(Still{10.0f + 3.0f * float(i), 30, 4, 4});
    const struct
    {
        const char* What;
        std::vector<Still> Pieces; ///< drawn in this order, under the moving one
        float MovingX, MovingY;
        bool Scissored;
        uint64_t LeastRegion; ///< pixels the region holds at least
    } cases[] = {
        {"a sprite half in the damage and one under it beside the damage",
         {{22, 22, 10, 10}, {12, 12, 14, 14}},
         8,
         8,
         false,
         14 * 14 + 10 * 10 - 4 * 4},
        {"a run of sparks over each other", sparks, 7, 29, false, 10 * 3 * 4},
        {"a sprite too large to take in", {{6, 6, 54, 36}}, 2, 2, true, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.What);
        const auto frame = [&](float moved) {
            ASSERT_TRUE(renderer->BeginScene());
            for (const Still& s : c.Pieces)
                renderer->RenderTexture(sprite.get(), Rect<float>(s.X, s.Y, s.W, s.H), 0u, Color(255, 80, 160, 255));
            renderer->RenderTexture(picture.get(), Rect<float>(c.MovingX + moved, c.MovingY, 5, 5), 0u, Color());
            renderer->EndScene();
        };
        frame(0);
        frame(0.25f);
        const GLCounters before = gl.Counters();
        frame(0.5f);
        const GLCounters after = gl.Counters();
        ASSERT_EQ(after.DamagedFrames, before.DamagedFrames + 1) << "drawn where it changed";
        EXPECT_EQ(after.ScissoredDraws > before.ScissoredDraws, c.Scissored);
        EXPECT_GE(after.RegionPixels - before.RegionPixels, c.LeastRegion);
        const std::vector<uint32_t> partly = Screen();
        gl.ForgetSentFrame();
        frame(0.5f);
        EXPECT_EQ(Screen(), partly);
    }
}

// Whichever way a changed frame is sent (in the region of its damage, in the
// region of its damage's boxes, or whole because that cost least), it gives
// the whole frame's pixels: half-transparent sprites moved to and fro,
// recoloured and drawn the other way round over a half-transparent large
// picture, a still sprite and the opaque background.
TEST_F(FrameKeeping, EachWayOfSendingAChangedFrameGivesTheWholeFramesPixels)
{
    host->KeepsDrawn = true;
    COpenGL& gl = COpenGL::Get();
    const struct
    {
        const char* What;
        FrameCosts Costs;
        int Way; ///< 0 the damage's region, 1 its boxes, 2 whole
    } ways[] = {
        {"in the region of the damage", PixelsOnly(), 0},
        {"in the region of the damage's boxes", RegionPricedOut(), 1},
        {"whole, as it costs least", Free(), 2},
    };
    const auto draw = [&](float x, int16_t red, bool swapped) {
        ASSERT_TRUE(renderer->BeginScene());
        renderer->RenderTexture(picture.get(), Rect<float>(0, 0, W, H), 0u, Color());
        renderer->RenderTexture(picture.get(), Rect<float>(3.5f, 2.5f, 50, 40), 0u, Color(160, 255, 255, 255));
        renderer->RenderTexture(sprite.get(), Rect<float>(44, 30, 9, 9), 0u, Color());
        const Rect<float> a(x, 6, 7, 7), b(40 - x, 20, 6, 5);
        renderer->RenderTexture(sprite.get(), swapped ? b : a, 0u, Color(255, red, 200, 90));
        renderer->RenderTexture(picture.get(), swapped ? a : b, 0u, Color(180, 90, red, 255));
        renderer->EndScene();
    };
    for (const auto& way : ways)
    {
        SCOPED_TRACE(way.What);
        gl.SetFrameCosts(FrameCosts());
        draw(5, 255, false);
        draw(5, 255, false);
        gl.SetFrameCosts(way.Costs);
        const struct
        {
            float X;
            int16_t Red;
            bool Swapped;
        } frames[] = {{7, 255, false}, {5, 255, false}, {7.5f, 100, false}, {7.5f, 100, true}, {5, 30, true}};
        for (const auto& f : frames)
        {
            const GLCounters before = gl.Counters();
            draw(f.X, f.Red, f.Swapped);
            const GLCounters after = gl.Counters();
            EXPECT_EQ(after.DamagedFrames - before.DamagedFrames, way.Way == 2 ? 0u : 1u);
            EXPECT_EQ(after.BoxFrames - before.BoxFrames, way.Way == 1 ? 1u : 0u);
            EXPECT_EQ(after.WholeByChoice - before.WholeByChoice, way.Way == 2 ? 1u : 0u);
            const std::vector<uint32_t> shown = Screen();
            EXPECT_EQ(DrawnWhole(*host, [&] { return Screen(); }, [&] { draw(f.X, f.Red, f.Swapped); }), shown);
        }
    }
}

// Many small sprites that take another colour every frame over a large
// picture (bricks a script recolours over a large brick): the frame is sent
// in a few draws more than the whole frame's at most, not in one for each
// place that changed, and gives the whole frame's pixels.
TEST_F(FrameKeeping, ManySmallChangesOverALargePictureAreSentInAFewDraws)
{
    host->KeepsDrawn = true;
    const auto draw = [&](int k) {
        ASSERT_TRUE(renderer->BeginScene());
        renderer->RenderTexture(picture.get(), Rect<float>(0, 0, W, H), 0u, Color());
        renderer->RenderTexture(picture.get(), Rect<float>(2.5f, 1.5f, 59, 44), 0u, Color(200, 255, 255, 255));
        for (int y = 4; y < H - 8; y += 16)
            for (int x = 4; x < W - 8; x += 16)
                renderer->RenderTexture(sprite.get(), Rect<float>(float(x), float(y), 2, 2), 0u,
                                        Color(255, static_cast<int16_t>((x * 7 + k * 40) & 255),
                                              static_cast<int16_t>((y * 5 + k * 30) & 255), 128));
        renderer->EndScene();
    };
    const DrawnTwice d = DrawnWhereChangedAndWhole(*host, [&] { return Screen(); }, draw);
    EXPECT_LE(d.Partly.DrawCalls - d.Before.DrawCalls, d.After.DrawCalls - d.Partly.DrawCalls + 2)
        << "drawn where changed " << d.Partly.DrawCalls - d.Before.DrawCalls << ", whole "
        << d.After.DrawCalls - d.Partly.DrawCalls;
}

// Frames that move a sprite to and fro give their damage the same place
// every other frame: the scissor each sets is switched off at the end of a
// frame, and the same box asked for again two frames later must cut again.
// A half-transparent picture over the whole window, drawn last, is cut to
// the damage; drawn uncut it would go over the still sprite apart from the
// damage once more.
TEST_F(FrameKeeping, AStillPieceApartFromTheDamageOfFramesThatAlternateIsNotDrawnAgain)
{
    host->KeepsDrawn = true;
    COpenGL& gl = COpenGL::Get();
    const auto draw = [&](float x) {
        ASSERT_TRUE(renderer->BeginScene());
        renderer->RenderTexture(picture.get(), Rect<float>(0, 0, W, H), 0u, Color());
        renderer->RenderTexture(sprite.get(), Rect<float>(44, 30, 8, 8), 0u, Color());
        renderer->RenderTexture(sprite.get(), Rect<float>(x, 8, 5, 5), 0u, Color(255, 0, 255, 255));
        renderer->RenderTexture(picture.get(), Rect<float>(0, 0, W, H), 0u, Color(100, 255, 255, 255));
        renderer->EndScene();
    };
    draw(5);
    draw(5);
    for (const float x : {7.0f, 5.0f, 7.0f, 5.0f})
    {
        SCOPED_TRACE(x);
        const uint32_t damaged = gl.Counters().DamagedFrames;
        draw(x);
        ASSERT_EQ(gl.Counters().DamagedFrames, damaged + 1) << "drawn where it changed";
        const std::vector<uint32_t> shown = Screen();
        EXPECT_EQ(DrawnWhole(*host, [&] { return Screen(); }, [&] { draw(x); }), shown);
    }
}

// What the layers of a frame drawn in a region grown past what changed hold
// of what changed is counted over what changed: the clear over the damage
// (no picture covers the window), and each sprite over its part of it, not
// over the sprites the region took in whole.
TEST_F(FrameKeeping, LayersAreCountedOverWhatChangedInARegionGrownPastIt)
{
    host->KeepsDrawn = true;
    COpenGL& gl = COpenGL::Get();
    gl.SetFrameCosts(PixelsOnly());
    const auto draw = [&](float x) {
        ASSERT_TRUE(renderer->BeginScene());
        renderer->RenderTexture(sprite.get(), Rect<float>(14, 14, 12, 12), 0u, Color());
        renderer->RenderTexture(picture.get(), Rect<float>(x, 20, 4, 4), 0u, Color());
        renderer->EndScene();
    };
    draw(20);
    draw(20);
    const GLCounters before = gl.Counters();
    draw(21);
    const GLCounters after = gl.Counters();
    ASSERT_EQ(after.DamagedFrames, before.DamagedFrames + 1);
    EXPECT_GT(after.RegionPixels - before.RegionPixels, 5u * 4u) << "the region took the still sprite in";
    // What may have changed: the moving one where it was and where it is,
    // 5 x 4, under the clear, the still sprite and the moving one itself.
    EXPECT_EQ(after.LayerPixels - before.LayerPixels, 20u + 20u + 16u);
    const std::vector<uint32_t> shown = Screen();
    EXPECT_EQ(DrawnWhole(*host, [&] { return Screen(); }, [&] { draw(21); }), shown);
}

// The clear every frame starts with, and a picture an opaque picture drawn
// later covers, are not shaded where that one covers what changed; the frame
// gives the whole frame's pixels.
TEST_F(FrameKeeping, NothingIsShadedUnderAnOpaquePictureDrawnLater)
{
    host->KeepsDrawn = true;
    COpenGL& gl = COpenGL::Get();
    const auto draw = [&](float x) {
        ASSERT_TRUE(renderer->BeginScene());
        renderer->RenderTexture(sprite.get(), Rect<float>(0, 0, 40, 30), 0u, Color());
        // Opaque, and scaled and placed so that it is not the backdrop.
        renderer->RenderTexture(picture.get(), Rect<float>(0, 0, W, H - 1), 0u, Color());
        renderer->RenderTexture(sprite.get(), Rect<float>(x, 10, 5, 5), 0u, Color());
        renderer->EndScene();
    };
    draw(10);
    draw(10);
    const GLCounters before = gl.Counters();
    draw(12);
    const GLCounters after = gl.Counters();
    ASSERT_EQ(after.DamagedFrames, before.DamagedFrames + 1);
    const uint64_t region = after.RegionPixels - before.RegionPixels;
    // The picture and the moving sprite over what changed; the clear and the
    // sprite under the picture not at all.
    EXPECT_LE(after.ShadedPixels - before.ShadedPixels, region + 2 * 5 * 5);
    EXPECT_GE(after.LayerPixels - before.LayerPixels, 3 * 7u * 5u) << "every layer counted over what changed";
    const std::vector<uint32_t> shown = Screen();
    EXPECT_EQ(DrawnWhole(*host, [&] { return Screen(); }, [&] { draw(12); }), shown);
}

// Two half-transparent pictures of one draw, each reaching far out of the
// window, cut by the region of the damage on one side only and at different
// places: the one at the left where the region ends on its right, the one at
// the right where it begins on its left. Each is cut where it must; drawn in
// one draw whose scissor held both, each would be drawn again beside its
// rectangle, over what the frame drew there already.
TEST_F(FrameKeeping, PiecesOfOneDrawCutAtDifferentSidesAreEachCutWhereTheyMust)
{
    host->KeepsDrawn = true;
    COpenGL& gl = COpenGL::Get();
    gl.SetFrameCosts(BoxesPricedOut());
    const auto draw = [&](float moved) {
        ASSERT_TRUE(renderer->BeginScene());
        renderer->RenderTexture(sprite.get(), Rect<float>(-100, -100, 130, 120), 0u, Color());
        renderer->RenderTexture(sprite.get(), Rect<float>(34, -100, 130, 120), 0u, Color());
        renderer->RenderTexture(picture.get(), Rect<float>(moved, 0, 16, 20), 0u, Color(255, 0, 255, 255));
        renderer->RenderTexture(picture.get(), Rect<float>(48 - moved, 0, 16, 20), 0u, Color(255, 255, 0, 255));
        renderer->EndScene();
    };
    draw(0);
    draw(0.25f);
    const GLCounters before = gl.Counters();
    draw(0.5f);
    const GLCounters after = gl.Counters();
    ASSERT_EQ(after.DamagedFrames, before.DamagedFrames + 1);
    ASSERT_EQ(after.BoxFrames, before.BoxFrames) << "drawn in the region of its damage";
    EXPECT_GT(after.ScissoredDraws, before.ScissoredDraws);
    const std::vector<uint32_t> shown = Screen();
    EXPECT_EQ(DrawnWhole(*host, [&] { return Screen(); }, [&] { draw(0.5f); }), shown);
}

// A frame drawn where it changed sends at most the draws the costs allow
// beyond those of the same frame whole (the driver keeps a copy of its state
// for each draw in storage the process holds on to): a large
// half-transparent picture drawn over small sprites that take another colour
// every frame would be cut into a scissored draw for each place that
// changed, and a box of the damage drawn in a pass of its own sends its
// clear as a draw the whole frame does not. Allowed enough draws, each way
// is taken; allowed fewer, it is not, and the frame still gives the whole
// frame's pixels.
TEST_F(FrameKeeping, AFrameDrawnWhereItChangedSendsAtMostTheDrawsAllowedBeyondTheWholeFrames)
{
    host->KeepsDrawn = true;
    COpenGL& gl = COpenGL::Get();
    const auto draw = [&](int k) {
        ASSERT_TRUE(renderer->BeginScene());
        for (int y = 4; y < H - 4; y += 16)
            for (int x = 4; x < W - 4; x += 16)
                renderer->RenderTexture(sprite.get(), Rect<float>(float(x), float(y), 3, 3), 0u,
                                        Color(255, static_cast<int16_t>((x * 7 + k * 40) & 255),
                                              static_cast<int16_t>((y * 5 + k * 30) & 255), 255));
        renderer->RenderTexture(picture.get(), Rect<float>(2.5f, 1.5f, 59, 44), 0u, Color(200, 255, 255, 255));
        renderer->EndScene();
    };
    // Only pixels counting, and the making of the region priced past
    // anything it could save: the box shades fewer than the whole frame.
    FrameCosts boxesOnly = PixelsOnly();
    boxesOnly.Work = 1e12;
    const struct
    {
        const char* What;
        FrameCosts Costs;
        uint32_t ExtraDraws;
        int Way; ///< 0 the damage's region, 1 its boxes, 2 whole
    } cases[] = {
        {"in the region of the damage, allowed its draws", BoxesPricedOut(), 1000, 0},
        {"in the region of the damage, allowed a few", BoxesPricedOut(), 4, 2},
        {"in the damage's boxes, allowed their draws", boxesOnly, 1000, 1},
        {"in the damage's boxes, allowed none", boxesOnly, 0, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.What);
        FrameCosts costs = c.Costs;
        costs.ExtraDraws = c.ExtraDraws;
        gl.SetFrameCosts(costs);
        const DrawnTwice d = DrawnWhereChangedAndWhole(*host, [&] { return Screen(); }, draw);
        EXPECT_EQ(d.Partly.DamagedFrames - d.Before.DamagedFrames, c.Way == 2 ? 0u : 1u);
        EXPECT_EQ(d.Partly.BoxFrames - d.Before.BoxFrames, c.Way == 1 ? 1u : 0u);
        const uint32_t sent = d.Partly.DrawCalls - d.Before.DrawCalls, wholeDraws = d.After.DrawCalls - d.Partly.DrawCalls;
        EXPECT_LE(sent, wholeDraws + c.ExtraDraws) << "drawn where changed " << sent << ", whole " << wholeDraws;
        if (c.ExtraDraws > 100)
        {
            EXPECT_GT(sent, wholeDraws) << "the way needs more draws than the whole frame";
        }
    }
}

// A way of sending a changed frame that cost more than another for a run of
// frames is not weighed for a while, and is weighed again: frames that change
// one small sprite over a large picture cost least in the region of their
// damage, and then, with many still sprites the region's making must look
// at, in the damage's box; the box is taken within a few frames of the
// longest while it is not weighed.
TEST_F(FrameKeeping, AWayThatLostARunOfFramesIsWeighedAgain)
{
    host->KeepsDrawn = true;
    COpenGL& gl = COpenGL::Get();
    FrameCosts costs = PixelsOnly();
    costs.Work = 4;
    gl.SetFrameCosts(costs);
    const auto draw = [&](int k, int still) {
        ASSERT_TRUE(renderer->BeginScene());
        renderer->RenderTexture(picture.get(), Rect<float>(2.5f, 1.5f, 59, 44), 0u, Color(200, 255, 255, 255));
        for (int i = 0; i < still; ++i)
            renderer->RenderTexture(sprite.get(), Rect<float>(float(2 + (i * 7) % 56), float(2 + (i * 5) % 40), 3, 3),
                                    0u, Color(255, 255, 255, 255));
        renderer->RenderTexture(sprite.get(), Rect<float>(20.0f + float(k % 2), 20, 2, 2), 0u,
                                Color(255, 0, 255, 255));
        renderer->EndScene();
    };
    draw(0, 0);
    for (int k = 1; k <= 60; ++k)
    {
        const GLCounters before = gl.Counters();
        draw(k, 0);
        const GLCounters after = gl.Counters();
        ASSERT_EQ(after.DamagedFrames - before.DamagedFrames, 1u) << "frame " << k;
        ASSERT_EQ(after.BoxFrames, before.BoxFrames) << "frame " << k << " in the region of its damage";
    }
    int boxed = 0, first = 0;
    for (int k = 61; k <= 160; ++k)
    {
        const GLCounters before = gl.Counters();
        draw(k, 300);
        const GLCounters after = gl.Counters();
        if (after.BoxFrames > before.BoxFrames && !boxed++)
            first = k - 60;
    }
    EXPECT_GT(boxed, 60) << "frames sent in the damage's box";
    EXPECT_GE(first, 1);
    EXPECT_LE(first, 40) << "the box is weighed again within the longest it is left unweighed";
    const std::vector<uint32_t> shown = Screen();
    EXPECT_EQ(DrawnWhole(*host, [&] { return Screen(); }, [&] { draw(160, 300); }), shown);
}

namespace {

/// The way a frame was sent, from the counters before and after it: box by
/// box ('B'), in the region of its damage ('R'), whole by choice ('C') or
/// whole as it must be ('W').
char WaySent(const GLCounters& before, const GLCounters& after)
{
    if (after.BoxFrames > before.BoxFrames)
        return 'B';
    if (after.DamagedFrames > before.DamagedFrames)
        return 'R';
    return after.WholeByChoice > before.WholeByChoice ? 'C' : 'W';
}

} // namespace

// Two sprites apart that both change: their one box holds the still pixels
// between them, and the region of the damage shades fewer, so the boxes lose
// (the region's bookkeeping costs less than those pixels). One sprite that
// changes alone: its box is its damage, which costs what the region costs
// without the region's bookkeeping, so the boxes win. After a run of frames
// where the boxes lost they are not weighed for a while, which doubles each
// time they lose again: frames of one change go on in the region for 1, 2, 4
// and 8 frames after runs of 3, 5, 8 and 13 frames of two (the boxes weighed
// and losing at the 3rd, 5th, 8th and 13th of them).
TEST_F(FrameKeeping, BoxesThatLoseAreLeftUnweighedForLongerTheLongerTheyLose)
{
    host->KeepsDrawn = true;
    COpenGL& gl = COpenGL::Get();
    FrameCosts costs = PixelsOnly();
    costs.Work = 1;
    const struct
    {
        int Lost;      ///< frames of two changes in a row
        int Unweighed; ///< frames of one change after them sent without weighing the boxes
    } cases[] = {{3, 1}, {5, 2}, {8, 4}, {13, 8}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE("after " + std::to_string(c.Lost) + " frames where the boxes lost");
        gl.SetFrameCosts(costs);
        gl.ForgetSentFrame();
        int first = 0, second = 0;
        std::string ways;
        const auto frame = [&](bool both) {
            first = (first + 40) & 255;
            second = both ? (second + 40) & 255 : second;
            const GLCounters before = gl.Counters();
            ASSERT_TRUE(renderer->BeginScene());
            renderer->RenderTexture(sprite.get(), Rect<float>(8, 8, 8, 8), 0u,
                                    Color(255, static_cast<int16_t>(first), 80, 200));
            renderer->RenderTexture(sprite.get(), Rect<float>(40, 32, 8, 8), 0u,
                                    Color(255, static_cast<int16_t>(second), 80, 200));
            renderer->EndScene();
            ways += WaySent(before, gl.Counters());
        };
        frame(true); // whole: the frame before it is not known
        for (int i = 0; i < c.Lost; ++i)
            ASSERT_NO_FATAL_FAILURE(frame(true));
        for (int i = 0; i < c.Unweighed + 2; ++i)
            ASSERT_NO_FATAL_FAILURE(frame(false));
        EXPECT_EQ(ways, "W" + std::string(size_t(c.Lost + c.Unweighed), 'R') + "BB");
    }
}

// A half-transparent picture over the whole window and small opaque sprites
// apart over it that change: in the region of the damage the clear is drawn
// in it (a draw the whole frame does not send) and the picture is cut to
// each of its rectangles by the scissor, so each sprite more adds a draw.
// With only the pixels counting the region is the cheapest way while it may
// be taken: however many sprites change, a frame drawn where it changed
// sends at most the draws allowed beyond those of the same frame whole, and
// the region is taken up to exactly that many.
TEST_F(FrameKeeping, ARegionIsTakenUpToTheDrawsAllowedBeyondTheWholeFramesItsClearCounted)
{
    host->KeepsDrawn = true;
    COpenGL& gl = COpenGL::Get();
    FrameCosts costs = BoxesPricedOut();
    costs.ExtraDraws = 8;
    int64_t mostBeyond = -1;
    for (int sprites = 1; sprites <= 12; ++sprites)
    {
        SCOPED_TRACE(std::to_string(sprites) + " sprites");
        gl.SetFrameCosts(costs);
        const auto draw = [&](int k) {
            ASSERT_TRUE(renderer->BeginScene());
            renderer->RenderTexture(sprite.get(), Rect<float>(0, 0, W, H), 0u, Color());
            for (int i = 0; i < sprites; ++i)
                renderer->RenderTexture(picture.get(), Rect<float>(float(4 + i % 4 * 16), float(4 + i / 4 * 16), 4, 4),
                                        0u, Color(255, static_cast<int16_t>(k * 40), 255, 255));
            renderer->EndScene();
        };
        const DrawnTwice d = DrawnWhereChangedAndWhole(*host, [&] { return Screen(); }, draw);
        const uint32_t sent = d.Partly.DrawCalls - d.Before.DrawCalls, whole = d.After.DrawCalls - d.Partly.DrawCalls;
        if (WaySent(d.Before, d.Partly) != 'R')
            continue;
        EXPECT_LE(sent, whole + costs.ExtraDraws) << "drawn where it changed, beside the whole frame's " << whole;
        mostBeyond = std::max(mostBeyond, int64_t(sent) - int64_t(whole));
    }
    EXPECT_EQ(mostBeyond, int64_t(costs.ExtraDraws)) << "the most draws beyond the whole frame's sent";
}
