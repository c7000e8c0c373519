// Frames drawn for a window that keeps what was presented: a frame that
// repeats the last one is neither drawn nor presented, anything that changes
// the picture (a draw, a texture's pixels) is, reading the window after a
// kept frame still sees the whole picture, and a full-window opaque picture
// drawn through the backdrop gives the same pixels as drawn directly.
#include <SDL_opengl.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "GLContext.h"
#include "qv/graphics/Renderer.h"
#include "qv/graphics/Surface.h"
#include "qv/graphics/Texture.h"
#include "qv/graphics/opengl/OpenGLRenderDevice.h"

using namespace qv::graphics;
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
    bool KeepsPresentedFrame() const override { return Keeps; }
    void GetClientSize(int& w, int& h) override { m_Inner.GetClientSize(w, h); }
    void GetDisplayModes(std::vector<DisplayMode>& out) override { m_Inner.GetDisplayModes(out); }

    int Presents = 0;
    bool Keeps = true;
    bool SpoilBackBuffer = false;

private:
    CSdlTestHost& m_Inner;
};

constexpr int W = CSdlTestHost::kWidth;
constexpr int H = CSdlTestHost::kHeight;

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

    std::unique_ptr<CKeepingHost> host;
    std::unique_ptr<CRenderer> renderer;
    CSurfacePool pool;
    std::unique_ptr<CTexture> picture, sprite;
};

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
    Frame(7);
    Frame(5);
    EXPECT_EQ(Screen(), direct);
    Frame(7);
    Frame(5);
    EXPECT_EQ(Screen(), direct);
    // The scaled picture really is filtered: not one colour everywhere.
    EXPECT_NE(direct.front(), direct.back());
}
