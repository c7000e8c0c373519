// Frames drawn where they changed, in windows larger than the 64 x 48 test
// window and of a player's sizes: what lies just beside an opaque picture at
// a fractional place, changes far apart drawn box by box, damage along the
// bottom rows of windows whose height is not a multiple of 16, the game's
// 1024 x 768 screen scaled into windows of a player's sizes; each frame must
// give the whole frame's pixels. And the choice of the way over a scene of
// thousands of small changes and then a few: a run of frames sent whole
// unlooked-at, the cost of finding where a frame changed, and the region's
// budget, read from the frame counters.
#include <SDL.h>
#include <SDL_opengl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <memory>
#include <set>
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
using qv::graphics::opengl::COpenGLRenderDevice;
using qv::graphics::opengl::FrameCosts;
using qv::graphics::opengl::GLCounters;
using qv::graphics::test::CSdlTestHost;
using qv::misc::Rect;

namespace frameways {

/// A hidden window of a given size, drawn into with the tests' GL context,
/// whose buffer keeps the frame presented and drawn last (the offscreen
/// driver's pixel buffer, which a swap leaves as it is).
class CSizedWindow final : public CRenderHost
{
public:
    CSizedWindow(int width, int height)
    {
        CSdlTestHost* shared = CSdlTestHost::Get();
        if (!shared || !shared->MakeContextCurrent())
            return;
        m_Context = SDL_GL_GetCurrentContext();
        m_Window = SDL_CreateWindow("sized", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    }
    ~CSizedWindow() override
    {
        if (CSdlTestHost* shared = CSdlTestHost::Get())
            shared->MakeContextCurrent();
        if (m_Window)
            SDL_DestroyWindow(m_Window);
    }
    CSizedWindow(const CSizedWindow&) = delete;
    CSizedWindow& operator=(const CSizedWindow&) = delete;

    bool Valid() const { return m_Window && m_Context; }
    bool MakeContextCurrent() override { return SDL_GL_MakeCurrent(m_Window, m_Context) == 0; }
    void Present() override { SDL_GL_SwapWindow(m_Window); }
    bool KeepsPresentedFrame() const override { return true; }
    bool KeepsDrawnFrame() const override { return true; }
    void GetClientSize(int& w, int& h) override { SDL_GL_GetDrawableSize(m_Window, &w, &h); }
    void GetDisplayModes(std::vector<DisplayMode>& /*out*/) override {}
    /// Fills the buffer with grey, as a window that keeps nothing might.
    void Spoil()
    {
        GLfloat was[4];
        glGetFloatv(GL_COLOR_CLEAR_VALUE, was);
        glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glClearColor(was[0], was[1], was[2], was[3]);
    }

private:
    SDL_Window* m_Window = nullptr;
    SDL_GLContext m_Context = nullptr;
};

/// Costs under which only the pixels set count (a clear's as much as a
/// sprite's), what the main thread pays is not counted apart, and a pass
/// over a box of the damage is priced past anything: a frame is drawn in the
/// region of its damage or whole.
FrameCosts PixelsInTheRegion()
{
    FrameCosts c;
    c.Draw = c.Scissor = c.Piece = c.Tile = c.PieceRaster = c.Work = c.Find = c.PresentPixel = 0;
    c.Pixel = c.ClearPixel = c.CopyPixel = 1;
    c.Pass = 1e12;
    c.MainSlack = 1e12;
    return c;
}

/// A renderer drawing into a window of its own size, and two pictures: four
/// opaque texels (red, green, blue, white) and half-transparent yellow.
struct FrameWindow : ::testing::Test
{
    /// Opens a `w` x `h` window showing a `sourceW` x `sourceH` screen
    /// (the window's own size when 0), scaled as the game scales its own.
    void Open(int w, int h, int sourceW = 0, int sourceH = 0)
    {
        Close();
        width = w;
        height = h;
        host = std::make_unique<CSizedWindow>(w, h);
        ASSERT_TRUE(host->Valid()) << SDL_GetError();
        SetRenderHost(host.get());
        renderer = std::make_unique<CRenderer>(std::make_unique<COpenGLRenderDevice>());
        renderer->SetSourceResolution(sourceW > 0 ? sourceW : w, sourceH > 0 ? sourceH : h);
        ASSERT_TRUE(renderer->InitWindow(false, true, w, h));
        if (!opaque)
        {
            opaque = Picture({0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu});
            half = Picture(std::vector<uint32_t>(4, 0x80FFFF00u));
        }
    }
    /// Closes the window (the costs back to their defaults).
    void Close()
    {
        COpenGL::Get().SetFrameCosts(FrameCosts());
        renderer.reset();
        SetRenderHost(CSdlTestHost::Get());
        host.reset();
    }
    void SetUp() override { QV_REQUIRE_GL(); }
    void TearDown() override
    {
        Close();
        opaque.reset();
        half.reset();
    }

    std::unique_ptr<CTexture> Picture(const std::vector<uint32_t>& texels, uint16_t w = 2, uint16_t h = 2)
    {
        CSurface* s = pool.AddSurface(w, h, 0);
        pool.CreateTexture(s);
        s->UploadBits(texels.data());
        return std::make_unique<CTexture>(s);
    }
    std::vector<uint32_t> Screen()
    {
        std::vector<uint32_t> px;
        int w = 0, h = 0;
        EXPECT_TRUE(renderer->CaptureScreen(px, w, h, Rect<int>(0, 0, width, height)));
        return px;
    }
    /// Draws `frame` once more whole, over a buffer that holds nothing of
    /// it, and answers what the window shows then.
    std::vector<uint32_t> DrawnWhole(const std::function<void()>& frame)
    {
        COpenGL::Get().ForgetSentFrame();
        host->Spoil();
        frame();
        return Screen();
    }
    /// Draws `frame` at each of `steps` in turn, and expects the last to be
    /// drawn where it changed and to give the whole frame's pixels; answers
    /// the counters from before it.
    GLCounters ExpectDrawnWhereItChanged(const std::function<void(float)>& frame, std::initializer_list<float> steps)
    {
        COpenGL& gl = COpenGL::Get();
        GLCounters before;
        for (const float step : steps)
        {
            before = gl.Counters();
            frame(step);
        }
        EXPECT_EQ(gl.Counters().DamagedFrames, before.DamagedFrames + 1) << "drawn where it changed";
        const std::vector<uint32_t> shown = Screen();
        EXPECT_EQ(Differing(shown, DrawnWhole([&] { frame(*(steps.end() - 1)); })), 0u);
        return before;
    }
    /// The pixels where two screens differ.
    static size_t Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
    {
        size_t n = a.size() == b.size() ? 0 : std::max(a.size(), b.size());
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            n += a[i] != b[i] ? 1 : 0;
        return n;
    }

    int width = 0, height = 0;
    CSurfacePool pool;
    std::unique_ptr<CSizedWindow> host;
    std::unique_ptr<CRenderer> renderer;
    std::unique_ptr<CTexture> opaque, half;
};

} // namespace frameways

using frameways::FrameWindow;

// An opaque picture at a fractional place hides only the pixels whose
// centres it covers: a sprite under it that changes and reaches one column
// or row past one of its edges (its damage's rectangle starting or ending
// right there) shows in that column or row, and the frame drawn in the
// region of its damage gives the whole frame's pixels.
TEST_F(FrameWindow, WhatChangesJustBesideAnOpaquePictureAtAFractionalPlaceShows)
{
    ASSERT_NO_FATAL_FAILURE(Open(128, 96));
    COpenGL& gl = COpenGL::Get();
    gl.SetFrameCosts(frameways::PixelsInTheRegion());
    // Its pixels: columns 19 to 98, rows 11 to 80 (larger than a piece the
    // region takes in whole).
    const Rect<float> picture(19.3f, 10.6f, 80, 70);
    const struct
    {
        const char* What;
        Rect<float> Changing; ///< drawn under the picture
    } cases[] = {
        {"column 18, left of it", Rect<float>(18, 30, 8, 6)},
        {"column 99, right of it", Rect<float>(90, 30, 10, 6)},
        {"row 10, above it", Rect<float>(40, 10, 6, 8)},
        {"row 81, below it", Rect<float>(40, 75, 6, 7)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.What);
        const auto frame = [&](float red) {
            ASSERT_TRUE(renderer->BeginScene());
            renderer->RenderTexture(half.get(), c.Changing, 0u, Color(255, static_cast<int16_t>(red), 128, 255));
            renderer->RenderTexture(opaque.get(), picture, 0u, Color());
            renderer->EndScene();
        };
        gl.ForgetSentFrame();
        ExpectDrawnWhereItChanged(frame, {0, 100, 200});
    }
}

// Changes far apart are drawn box by box, each box from the frame's starting
// state: a frame whose first draw, an opaque picture under everything that
// covers each box, takes the picture the frame before left bound, and that
// binds another for its sprites, draws that picture in every box, not the
// sprites' picture in those after the first. (The frame before ended on a
// small opaque piece of the picture over the lower sprite; the frame after
// it has none.)
TEST_F(FrameWindow, EachBoxOfChangesFarApartIsDrawnFromTheFramesStartingState)
{
    ASSERT_NO_FATAL_FAILURE(Open(256, 192));
    COpenGL& gl = COpenGL::Get();
    FrameCosts boxes;
    boxes.Work = 1e12; // the region of the damage priced past anything
    gl.SetFrameCosts(boxes);
    const auto frame = [&](float moved, bool endOnThePicture) {
        ASSERT_TRUE(renderer->BeginScene());
        // Not the window's size, so drawn as it is and not through a backdrop.
        renderer->RenderTexture(opaque.get(), Rect<float>(0, 0, 256, 191), 0u, Color());
        renderer->RenderTexture(half.get(), Rect<float>(10 + moved, 10, 8, 8), 0u, Color());
        renderer->RenderTexture(half.get(), Rect<float>(230 - moved, 170, 8, 8), 0u, Color());
        if (endOnThePicture)
            renderer->RenderTexture(opaque.get(), Rect<float>(226, 166, 12, 12), 0u, Color());
        renderer->EndScene();
    };
    frame(0, true);
    for (const float moved : {1.0f, 2.0f, 3.0f})
    {
        SCOPED_TRACE(moved);
        const GLCounters before = ExpectDrawnWhereItChanged([&](float x) { frame(x, false); }, {moved});
        EXPECT_EQ(gl.Counters().BoxFrames, before.BoxFrames + 1) << "drawn box by box";
        EXPECT_GE(gl.Counters().RegionRects - before.RegionRects, 2u) << "in boxes apart";
        frame(moved + 0.5f, true);
    }
}

// A player's window is rarely a multiple of 16 pixels high (1080, 900): a
// paddle moving along its bottom rows and a ball half out of the window below
// them change the last rows, and the frame drawn where it changed gives the
// whole frame's pixels, in the region of its damage and box by box.
TEST_F(FrameWindow, ChangesAlongTheBottomRowsOfAPlayersWindowAreDrawnWhereTheyChanged)
{
    struct Size
    {
        int Width, Height;
    };
    // From the smallest up, so that the storage the frames of each size are
    // weighed in is made for that size (a write past its end shows under the
    // sanitizers) and not left larger by the size before.
    const Size sizes[] = {{1024, 770}, {1600, 900}, {1920, 1080}};
    for (const Size& size : sizes)
    {
        SCOPED_TRACE(std::to_string(size.Width) + " x " + std::to_string(size.Height));
        ASSERT_NO_FATAL_FAILURE(Open(size.Width, size.Height));
        COpenGL& gl = COpenGL::Get();
        const float w = float(size.Width), h = float(size.Height);
        const auto frame = [&](float moved) {
            ASSERT_TRUE(renderer->BeginScene());
            // Not the window's size, so drawn as it is and not through a
            // backdrop; the last row shows the clear.
            renderer->RenderTexture(opaque.get(), Rect<float>(0, 0, w, h - 1), 0u, Color());
            renderer->RenderTexture(half.get(), Rect<float>(w / 3 + moved, h - 12, 100, 12), 0u, Color());
            renderer->RenderTexture(opaque.get(), Rect<float>(w - 40 - moved, h - 4, 10, 10), 0u, Color(255, 90, 200, 255));
            renderer->EndScene();
        };
        const struct
        {
            const char* What;
            FrameCosts Costs;
        } ways[] = {
            {"in the region of the damage", frameways::PixelsInTheRegion()},
            {"box by box", [] {
                 FrameCosts c;
                 c.Work = 1e12;
                 return c;
             }()},
        };
        for (const auto& way : ways)
        {
            SCOPED_TRACE(way.What);
            gl.SetFrameCosts(way.Costs);
            ExpectDrawnWhereItChanged(frame, {0, 3, 6.5f});
        }
    }
}

// A scene of thousands of small bricks that all take another colour every
// frame for a while (a burst), and then of a ball moving among them (a few
// changes), where only the pixels set and the chosen costs count:
// - with finding where a frame changed priced at the window's pixels of a
//   piece, a burst's frame costs more drawn where it changed (it saves the
//   window but for the bricks' pixels, twice) and is sent whole by choice,
//   and after a few such frames the next without looking; a frame of a few
//   changes saves the whole window and more, and is drawn where it changed
//   once the frames sent unlooked-at are over. One frame of the burst again
//   does not go on with that run: the few changes right after it are drawn
//   where they changed;
// - with the bookkeeping of the region priced so that growing it along the
//   run of sparks over each other that the ball's damage cuts, as far as the
//   sparks go, would cost more than the frame whole, the region grows only
//   as far as its budget pays for, and the few changes are drawn in it.
TEST_F(FrameWindow, ARunOfFramesSentWholeEndsAtAFewChangesAndTheRegionKeepsToItsBudget)
{
    constexpr int kWidth = 640, kHeight = 480, kGrid = 16, kSparks = 24;
    // The bricks, the sparks, the ball and the clear.
    constexpr int kPieces = (kWidth / kGrid) * (kHeight / kGrid) + kSparks + 2;
    FrameCosts finding = frameways::PixelsInTheRegion();
    finding.Find = double(kWidth) * kHeight / kPieces;
    FrameCosts bookkeeping = frameways::PixelsInTheRegion();
    bookkeeping.Work = 45;
    const struct
    {
        const char* What;
        FrameCosts Costs;
        bool BurstSentWhole;
    } cases[] = {
        {"finding priced at the window's pixels of a piece", finding, true},
        {"the region's bookkeeping priced", bookkeeping, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.What);
        ASSERT_NO_FATAL_FAILURE(Open(kWidth, kHeight));
        COpenGL& gl = COpenGL::Get();
        gl.SetFrameCosts(c.Costs);
        int colours = 0;
        float ball = 190;
        // A frame of the burst ('b') or of a few changes ('f'): sent whole by
        // choice ('C'), drawn in its region ('R'), or either ('-').
        const auto frame = [&](char what, char expected, int at) {
            SCOPED_TRACE(at);
            colours += what == 'b' ? 1 : 0;
            ball = ball == 190 ? 191.5f : 190;
            const GLCounters before = gl.Counters();
            ASSERT_TRUE(renderer->BeginScene());
            for (int y = 0; y < kHeight; y += kGrid)
                for (int x = 0; x < kWidth; x += kGrid)
                    renderer->RenderTexture(half.get(), Rect<float>(float(x), float(y), 8, 8), 0u,
                                            Color(255, static_cast<int16_t>((x * 7 + colours * 40) & 255),
                                                  static_cast<int16_t>((y * 5 + colours * 30) & 255), 200));
            for (int i = 0; i < kSparks; ++i)
                renderer->RenderTexture(half.get(), Rect<float>(196.0f + 2.0f * float(i), 202, 4, 4), 0u,
                                        Color(255, 255, 80, 80));
            renderer->RenderTexture(opaque.get(), Rect<float>(ball, 201, 6, 6), 0u, Color());
            renderer->EndScene();
            const GLCounters after = gl.Counters();
            if (expected == 'C')
            {
                EXPECT_EQ(after.WholeByChoice, before.WholeByChoice + 1) << "sent whole by choice";
            }
            else if (expected == 'R')
            {
                EXPECT_EQ(after.DamagedFrames, before.DamagedFrames + 1) << "drawn where it changed";
                EXPECT_EQ(after.BoxFrames, before.BoxFrames) << "in the region of its damage";
            }
        };
        const char bursts = c.BurstSentWhole ? 'C' : '-';
        // The first frame is drawn whole; the burst, a few changes, one frame
        // of the burst, a few changes.
        const std::string script = "bbbbbbbbffffffbff";
        const std::string expected = std::string("-") + std::string(7, bursts) + "-----R" + bursts + "RR";
        for (size_t i = 0; i < script.size(); ++i)
            ASSERT_NO_FATAL_FAILURE(frame(script[i], expected[i], int(i)));
    }
}

// More sprites of one picture than a batch holds, one of them taking another
// colour each frame: the batch boundary falls inside no sprite, so the frame
// finds the one that changed among the others and shades a few pixels, not
// all that the batch it is drawn in covers.
TEST_F(FrameWindow, OneChangeAmongMoreSpritesThanABatchHoldsShadesAFewPixels)
{
    ASSERT_NO_FATAL_FAILURE(Open(256, 192));
    COpenGL& gl = COpenGL::Get();
    FrameCosts region; // the default costs, boxes priced past anything
    region.Pass = 1e12;
    gl.SetFrameCosts(region);
    constexpr int kColumns = 128, kRows = 96; // 12,288 sprites: more than a batch of 65,536 vertices
    static_assert(kColumns * kRows * 6 > int(CRenderDevice::kBatchVertices), "more than a batch");
    const auto frame = [&](float red) {
        ASSERT_TRUE(renderer->BeginScene());
        for (int y = 0; y < kRows; ++y)
            for (int x = 0; x < kColumns; ++x)
            {
                // The one that changes sits in the second batch.
                const bool changing = x == 100 && y == 90;
                renderer->RenderTexture(half.get(), Rect<float>(float(x * 2), float(y * 2), 1, 1), 0u,
                                        Color(255, changing ? static_cast<int16_t>(red) : 40, 90, 200));
            }
        renderer->EndScene();
    };
    gl.ForgetSentFrame();
    const GLCounters before = ExpectDrawnWhereItChanged(frame, {0, 100, 200});
    EXPECT_LT(gl.Counters().ShadedPixels - before.ShadedPixels, 100u) << "pixels shaded for one changed sprite";
}

namespace frameways {

/// Opaque texels of no pattern: neighbours differ, so a pixel that takes
/// another texel than the whole frame's shows.
std::vector<uint32_t> Noise(size_t count, uint32_t seed)
{
    std::vector<uint32_t> texels(count);
    for (uint32_t& t : texels)
    {
        seed = seed * 1664525u + 1013904223u;
        t = 0xFF000000u | (seed >> 8);
    }
    return texels;
}

/// Where two screens of `width` pixels a row differ: how many pixels, on
/// which rows, the first of them and its values; empty when they do not.
std::string Difference(const std::vector<uint32_t>& shown, const std::vector<uint32_t>& whole, int width)
{
    if (shown.size() != whole.size())
        return "screens of " + std::to_string(shown.size()) + " and " + std::to_string(whole.size()) + " pixels";
    size_t count = 0, first = 0;
    std::set<int> rows;
    for (size_t i = 0; i < shown.size(); ++i)
        if (shown[i] != whole[i])
        {
            first = count++ == 0 ? i : first;
            rows.insert(static_cast<int>(i / size_t(width)));
        }
    if (count == 0)
        return std::string();
    char text[200];
    std::snprintf(text, sizeof text, "%zu pixels on %zu rows, the first at (%d, %d): %08x, whole %08x", count,
                  rows.size(), static_cast<int>(first % size_t(width)), static_cast<int>(first / size_t(width)),
                  shown[first], whole[first]);
    return text;
}

} // namespace frameways

// The game's 1024 x 768 screen scaled into the window as the game scales it
// (1920 x 1080 is 45/32 with 240 columns on either side, 1000 x 601 about
// 0.782 with 99.5): every frame drawn where it changed, in the region of its
// damage and box by box, gives the pixels of the same frame drawn whole, and
// the whole frame those of its draws sent one by one in their order. The
// scene holds what the scaling puts on a pixel's centre: pictures drawn 1:1
// in game space (a background, 768 bricks, two rows more half a pixel of the
// game off its grid and a paddle of one picture, in one draw of more than
// 4,095 vertices, with a single triangle and a quadrilateral's fan in it),
// whose texels' edges and own edges fall on the centres of whole rows and
// columns; pieces at fractional places across
// every edge of the window, the top row and a strip reaching far out of the
// window in that draw; lines; a piece that changes and whose left and bottom
// edges lie a 1,024th of a pixel from a pixel's centre, where the rasteriser
// rounds them onto it (the bounds of what a piece may touch must hold that
// pixel); and a picture drawn over another by that sliver after a third of
// the first one's picture (it must not join the third's batch).
TEST_F(FrameWindow, TheGamesScreenScaledIntoAPlayersWindowIsDrawnWhereItChangedAsItIsDrawnWhole)
{
    struct Size
    {
        int Width, Height;
    };
    // From the smallest up (see ChangesAlongTheBottomRowsOfAPlayersWindowAreDrawnWhereTheyChanged).
    const Size sizes[] = {{800, 600}, {1000, 601}, {1024, 770}, {1280, 720}, {1600, 900}, {1920, 1080}, {2560, 1440}};
    using Vec = qv::misc::Vector<float>;
    std::unique_ptr<CTexture> background, atlas;
    for (const Size& size : sizes)
    {
        SCOPED_TRACE(std::to_string(size.Width) + " x " + std::to_string(size.Height));
        ASSERT_NO_FATAL_FAILURE(Open(size.Width, size.Height, 1024, 768));
        if (!atlas)
        {
            background = Picture(frameways::Noise(1024 * 768, 1), 1024, 768);
            // Bricks from (0, 0, 32, 16), the paddle from (0, 16, 128, 24)
            // right under them.
            atlas = Picture(frameways::Noise(256 * 64, 2), 256, 64);
        }
        const Vec scale = renderer->GetScale(), offset = renderer->GetAspectOffset();
        const float w = float(size.Width), h = float(size.Height);
        // A point of the window in game space, and a rectangle of window pixels.
        const auto game = [&](float x, float y) { return Vec((x - offset.X) / scale.X, (y - offset.Y) / scale.Y); };
        const auto inGame = [&](float x0, float y0, float x1, float y1) {
            const Vec a = game(x0, y0), b = game(x1, y1);
            return Rect<float>(a.X, a.Y, b.X - a.X, b.Y - a.Y);
        };
        // Pixels on the lines of squares the damage is gathered in: the
        // piece's left edge just past the centre of the last column of a
        // square, its bottom edge just before the centre of a square's first
        // row, so that neither pixel is in a square of the piece's own.
        const float sliver = 1.0f / 1024.0f;
        const float column = 8.0f * std::floor((offset.X + 40.0f * scale.X) / 8.0f) + 7.0f;
        const float row = 8.0f * std::floor((offset.Y + 470.0f * scale.Y) / 8.0f);
        const float orderColumn = std::floor(offset.X + 720.0f * scale.X), orderRow = std::floor(offset.Y + 410.0f * scale.Y);
        const Rect<short> brick(0, 0, 32, 16), paddle(0, 16, 128, 24), speck(40, 40, 12, 12);
        const auto frame = [&](int k, bool drawOneByOne) {
            const auto put = [&] {
                if (drawOneByOne)
                    renderer->Flush();
            };
            ASSERT_TRUE(renderer->BeginScene());
            renderer->RenderTexture(background.get(), Rect<float>(0, 0, 1024, 768), 0u, Color());
            put();
            // Under the half-transparent picture, over it by a sliver of the
            // column its right edge ends in.
            renderer->RenderTexture(opaque.get(), inGame(orderColumn, orderRow, orderColumn + 20, orderRow + 10), 0u,
                                    Color(250, 255, 255, 255));
            put();
            renderer->RenderTexture(half.get(), inGame(orderColumn + 5, orderRow, orderColumn + 31.3f, orderRow + 10),
                                    0u, Color());
            put();
            renderer->RenderTexture(opaque.get(),
                                    inGame(orderColumn + 30.5f + sliver, orderRow, orderColumn + 40, orderRow + 10),
                                    0u, Color(250, 60, 200, 255));
            put();
            renderer->RenderTexture(half.get(),
                                    inGame(column + 0.5f + sliver, row + 0.5f - sliver - 9.7f, column + 10.8f,
                                           row + 0.5f - sliver),
                                    0u, Color(255, static_cast<int16_t>(40 * k % 256), 90, 255));
            put();
            // The atlas's draw.
            renderer->RenderTriangle(atlas.get(), Vec(980, 740), Vec(1000, 740), Vec(980, 760), Vec(0, 0),
                                     Vec(20 / 256.0f, 0), Vec(0, 20 / 64.0f), Color());
            put();
            renderer->RenderTexture(atlas.get(), qv::misc::Poly<4>(Vec(880, 430), Vec(930, 432), Vec(928, 460), Vec(882, 458)),
                                    brick, Color());
            put();
            for (int y = 0; y < 24; ++y)
                for (int x = 0; x < 32; ++x)
                {
                    const bool changing = ((y * 32 + x) * 37 + k * 11) % 97 == 0;
                    renderer->RenderTexture(atlas.get(), Rect<float>(float(x * 32), float(16 + y * 16), 32, 16), brick,
                                            changing ? Color(255, static_cast<int16_t>(40 + 20 * k), 200, 255) : Color());
                    put();
                }
            // Two rows of them half a pixel of the game off its grid.
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 32; ++x)
                {
                    const bool changing = ((y * 32 + x) * 29 + k * 7) % 31 == 0;
                    renderer->RenderTexture(atlas.get(), Rect<float>(float(x * 32) + 0.5f * float(y), 560.5f + float(y * 16), 32, 16),
                                            brick, changing ? Color(255, 200, static_cast<int16_t>(30 * k), 90) : Color());
                    put();
                }
            renderer->RenderTexture(atlas.get(), Rect<float>(300.0f + 3.3f * float(k), 688, 128, 24), paddle, Color());
            put();
            const float m = 0.37f * float(k);
            const Rect<float> edges[] = {
                inGame(-3.3f + m, 0.4f * h, 8.7f + m, 0.4f * h + 12),
                inGame(w - 5.2f - m, 0.45f * h, w + 6.8f - m, 0.45f * h + 12),
                inGame(0.35f * w, -4.6f + m, 0.35f * w + 12, 7.4f + m),
                inGame(0.6f * w, h - 6.7f - m, 0.6f * w + 12, h + 5.3f - m),
                inGame(-3000, 0.55f * h, 0.3f * w, 0.55f * h + 6),
            };
            for (const Rect<float>& r : edges)
            {
                renderer->RenderTexture(atlas.get(), r, speck, Color());
                put();
            }
            renderer->RenderLine(Vec(100.0f + float(k), 600), Vec(400, 650.0f + 0.5f * float(k)), Color(255, 255, 0, 255));
            put();
            renderer->RenderLine(Vec(50, 520), Vec(900, 530), Color(0, 255, 255, 255));
            put();
            renderer->RenderTexture(half.get(), inGame(0.5f * w + 2.3f * float(k), -0.4f, 0.5f * w + 2.3f * float(k) + 9, 3.6f),
                                    0u, Color());
            put();
            renderer->EndScene();
        };
        COpenGL& gl = COpenGL::Get();
        {
            SCOPED_TRACE("the whole frame against its draws sent one by one");
            const std::vector<uint32_t> oneByOne = DrawnWhole([&] { frame(0, true); });
            EXPECT_EQ(frameways::Difference(DrawnWhole([&] { frame(0, false); }), oneByOne, size.Width), "");
        }
        const struct
        {
            const char* What;
            FrameCosts Costs;
        } ways[] = {
            {"in the region of the damage", [] {
                 FrameCosts c = frameways::PixelsInTheRegion();
                 c.ExtraDraws = 100000;
                 return c;
             }()},
            {"box by box", [] {
                 FrameCosts c;
                 c.Work = 1e12;
                 c.ExtraDraws = 100000;
                 return c;
             }()},
        };
        for (const auto& way : ways)
        {
            SCOPED_TRACE(way.What);
            gl.SetFrameCosts(way.Costs);
            gl.ForgetSentFrame();
            frame(0, false);
            for (int k = 1; k <= 4; ++k)
            {
                SCOPED_TRACE(k);
                const GLCounters before = gl.Counters();
                frame(k, false);
                const GLCounters after = gl.Counters();
                EXPECT_EQ(after.DamagedFrames, before.DamagedFrames + 1) << "drawn where it changed";
                EXPECT_EQ(after.BoxFrames - before.BoxFrames, way.Costs.Work > 1 ? 1u : 0u) << "in the way asked for";
                const std::vector<uint32_t> shown = Screen();
                EXPECT_EQ(frameways::Difference(shown, DrawnWhole([&] { frame(k, false); }), size.Width), "");
            }
        }
    }
}

// Where the window is scaled, draws are sent in runs, each at most what the
// driver draws in one go (4,095 vertices, 682 quads and a half). A run cut
// inside a quad would leave its last triangle undrawn and start the next run
// with the quad's last two vertices, joining every quad after it to its
// neighbour by stray triangles across the gaps between them: a draw of more
// quads than that shows only its quads, as they show drawn one by one.
TEST_F(FrameWindow, ADrawOfMoreQuadsThanTheDriverDrawsInOneGoShowsOnlyItsQuads)
{
    ASSERT_NO_FATAL_FAILURE(Open(1280, 720, 1024, 768));
    ASSERT_TRUE(COpenGL::Get().DrawsInRuns()) << "a scaled window's draws are sent in runs";
    const int quads = 760;
    const auto frame = [&](bool oneByOne) {
        ASSERT_TRUE(renderer->BeginScene());
        for (int i = 0; i < quads; ++i)
        {
            // 40 a row with gaps between them, every 7th wider than the rest.
            const float w = i % 7 == 0 ? 17.0f : 11.0f;
            renderer->RenderTexture(opaque.get(), Rect<float>(float(20 + (i % 40) * 24), float(30 + (i / 40) * 36), w, 22),
                                    0u, Color());
            if (oneByOne)
                renderer->Flush();
        }
        renderer->EndScene();
    };
    const GLCounters before = COpenGL::Get().Counters();
    const std::vector<uint32_t> whole = DrawnWhole([&] { frame(false); });
    EXPECT_EQ(COpenGL::Get().Counters().DrawCalls - before.DrawCalls, 1u) << "the quads are one draw";
    EXPECT_EQ(frameways::Difference(whole, DrawnWhole([&] { frame(true); }), width), "");
}
