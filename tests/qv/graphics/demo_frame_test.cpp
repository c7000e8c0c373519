// A small demo frame (textured quads, a clipped polygon, additive blending)
// drawn on the offscreen context and compared with a golden PNG. Set
// QV_UPDATE_GOLDEN=1 to rewrite the golden after a deliberate change.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "GLContext.h"
#include "support/GoldenPng.h"
#include "qv/graphics/Renderer.h"
#include "qv/graphics/Surface.h"
#include "qv/graphics/Texture.h"
#include "qv/graphics/opengl/OpenGL.h"
#include "qv/graphics/opengl/OpenGLRenderDevice.h"

using namespace qv::graphics;
using qv::graphics::test::CSdlTestHost;
using qv::misc::Poly;
using qv::misc::Rect;
using qv::misc::Vector;

namespace {

// Each call builds its own renderer, device and surface pool, which lets the test draw the frame
// twice and compare. Scene coordinates are 1024 x 768 whatever the window size, and the result is
// one word per window pixel.
std::vector<uint32_t> DrawDemoFrame()
{
    constexpr int W = CSdlTestHost::kWidth, H = CSdlTestHost::kHeight;
    CRenderer renderer(std::make_unique<qv::graphics::opengl::COpenGLRenderDevice>());
    renderer.SetSourceResolution(1024, 768);
    renderer.InitWindow(false, true, W, H);
    // EXPECT, since a fatal assertion needs a function returning void and this one returns the
    // pixels.
    EXPECT_TRUE(renderer.BeginScene());

    CSurfacePool pool;
    CSurface* s = pool.AddSurface(4, 4, 0);
    pool.CreateTexture(s);
    std::vector<uint32_t> checker(16);
    // Row plus column decides the texel: index 5 is row 1, column 1, an even sum, so it gets
    // 0xFFE02020; index 6 gets white.
    for (int i = 0; i < 16; ++i)
        checker[i] = ((i / 4 + i % 4) & 1) ? 0xFFFFFFFFu : 0xFFE02020u;
    s->UploadBits(checker.data());
    CTexture tex(s);

    renderer.SetBlendMode(BlendNone);
    renderer.RenderFilledPoly4(qv::misc::Poly4FromRect(Rect<float>(0, 0, 1024, 768)), Color(40, 40, 60));
    renderer.SetBlendMode(BlendNormal);
    renderer.RenderTexture(&tex, Rect<float>(64, 64, 320, 320), 0u, Color());
    renderer.RenderTexture(&tex, Poly<4>(Vector<float>(600, 80), Vector<float>(960, 160), Vector<float>(900, 420),
                                         Vector<float>(560, 360)),
                           0u, Color(200, 128, 255, 128));

    renderer.PushState();
    renderer.SetClipPoly(Poly<4>(Vector<float>(256, 400), Vector<float>(512, 520), Vector<float>(256, 740),
                                 Vector<float>(0, 520)));
    // The fill spans 64 to 448 across and 440 to 680 down, so its corners reach outside the
    // diamond: at x = 64 the clip starts only at y = 490.
    renderer.RenderFilledPoly4(qv::misc::Poly4FromRect(Rect<float>(64, 440, 384, 240)), Color(40, 220, 80));
    renderer.PopState();

    renderer.PushState();
    renderer.SetBlendMode(BlendAdditive);
    renderer.RenderFilledPoly4(qv::misc::Poly4FromRect(Rect<float>(560, 460, 280, 240)), Color(200, 200, 0, 0));
    // Overlaps the previous fill from 700 to 840 across and 520 to 700 down, where red and blue
    // add up.
    renderer.RenderFilledPoly4(qv::misc::Poly4FromRect(Rect<float>(700, 520, 280, 220)), Color(200, 0, 0, 220));
    renderer.PopState();

    std::vector<uint32_t> px;
    int w = 0, h = 0;
    EXPECT_TRUE(renderer.CaptureScreen(px, w, h, Rect<int>(0, 0, W, H)));
    renderer.EndScene();
    // Released while the renderer and its device still exist; both are destroyed only on return.
    pool.ReleaseAll();
    return px;
}

} // namespace

TEST(DemoFrame, MatchesGolden)
{
    QV_REQUIRE_GL();
    const std::vector<uint32_t> px = DrawDemoFrame();
    ASSERT_EQ(px.size(), size_t(CSdlTestHost::kWidth) * CSdlTestHost::kHeight);
    EXPECT_EQ(DrawDemoFrame(), px) << "the same frame twice in one run";

    // The golden lies beside this file.
    // Rasterisers may differ by a rounding step on edges.
    QV_EXPECT_GOLDEN("demo_frame.png", px, CSdlTestHost::kWidth, CSdlTestHost::kHeight, 6, 3);
}
