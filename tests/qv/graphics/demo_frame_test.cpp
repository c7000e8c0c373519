// A small demo frame (textured quads, a clipped polygon, additive blending)
// drawn on the offscreen context and compared with a golden PNG. Set
// QV_UPDATE_GOLDEN=1 to rewrite the golden after a deliberate change.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "GLContext.h"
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

// 0xAARRGGBB words, top row first, written as 8-bit RGBA.
bool WritePng(const std::string& path, const std::vector<uint32_t>& px, int w, int h)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(size_t(w) * 4);
    for (int y = 0; y < h; ++y)
    {
        for (int x = 0; x < w; ++x)
        {
            const uint32_t p = px[size_t(y) * w + x];
            row[x * 4 + 0] = (p >> 16) & 0xFF;
            row[x * 4 + 1] = (p >> 8) & 0xFF;
            row[x * 4 + 2] = p & 0xFF;
            row[x * 4 + 3] = p >> 24;
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0;
}

bool ReadPng(const std::string& path, std::vector<uint32_t>& px, int& w, int& h)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_BGRA; // bytes B, G, R, A = 0xAARRGGBB words
    w = static_cast<int>(image.width);
    h = static_cast<int>(image.height);
    px.assign(size_t(w) * h, 0);
    if (!png_image_finish_read(&image, nullptr, px.data(), 0, nullptr))
    {
        png_image_free(&image);
        return false;
    }
    return true;
}

std::vector<uint32_t> DrawDemoFrame()
{
    constexpr int W = CSdlTestHost::kWidth, H = CSdlTestHost::kHeight;
    CRenderer renderer(std::make_unique<qv::graphics::opengl::COpenGLRenderDevice>());
    renderer.SetSourceResolution(1024, 768);
    renderer.InitWindow(false, true, W, H);
    EXPECT_TRUE(renderer.BeginScene());

    CSurfacePool pool;
    CSurface* s = pool.AddSurface(4, 4, 0);
    pool.CreateTexture(s);
    std::vector<uint32_t> checker(16);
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
    renderer.RenderFilledPoly4(qv::misc::Poly4FromRect(Rect<float>(64, 440, 384, 240)), Color(40, 220, 80));
    renderer.PopState();

    renderer.PushState();
    renderer.SetBlendMode(BlendAdditive);
    renderer.RenderFilledPoly4(qv::misc::Poly4FromRect(Rect<float>(560, 460, 280, 240)), Color(200, 200, 0, 0));
    renderer.RenderFilledPoly4(qv::misc::Poly4FromRect(Rect<float>(700, 520, 280, 220)), Color(200, 0, 0, 220));
    renderer.PopState();

    std::vector<uint32_t> px;
    int w = 0, h = 0;
    EXPECT_TRUE(renderer.CaptureScreen(px, w, h, Rect<int>(0, 0, W, H)));
    renderer.EndScene();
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
    std::string golden = __FILE__;
    golden = golden.substr(0, golden.find_last_of('/') + 1) + "golden/demo_frame.png";
    const char* update = std::getenv("QV_UPDATE_GOLDEN");
    if (update && *update == '1')
    {
        ASSERT_TRUE(WritePng(golden, px, CSdlTestHost::kWidth, CSdlTestHost::kHeight));
        GTEST_SKIP() << "golden rewritten: " << golden;
    }
    std::vector<uint32_t> expected;
    int w = 0, h = 0;
    ASSERT_TRUE(ReadPng(golden, expected, w, h)) << golden;
    ASSERT_EQ(w, CSdlTestHost::kWidth);
    ASSERT_EQ(h, CSdlTestHost::kHeight);
    // Rasterisers may differ by a rounding step on edges: 6 levels per channel.
    int worst = 0, off = 0;
    for (size_t i = 0; i < px.size(); ++i)
    {
        int d = 0;
        for (int c = 0; c < 32; c += 8)
            d = std::max(d, std::abs(int((px[i] >> c) & 0xFF) - int((expected[i] >> c) & 0xFF)));
        worst = std::max(worst, d);
        off += d > 6;
    }
    EXPECT_LE(off, 3) << "pixels beyond tolerance (worst difference " << worst << ")";
}
