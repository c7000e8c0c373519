// A demo clip with a path, images following it, a hidden image and a nested
// clip view, drawn on the offscreen GL context at fixed times and compared
// with a small golden picture. QV_UPDATE_GOLDEN=1 rewrites the golden.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../imagelib/ImageFixtures.h"
#include "AnimTestSupport.h"
#include "qv/graphics/GLContext.h"
#include "qv/graphics/Renderer.h"
#include "qv/graphics/Surface.h"
#include "qv/graphics/TextureDeclarations.h"
#include "qv/graphics/TextureManager.h"
#include "qv/graphics/opengl/OpenGL.h"
#include "qv/graphics/opengl/OpenGLRenderDevice.h"
#include "qv/misc/anim/Clip.h"

using namespace qv::graphics;
using namespace qv::misc::anim;
using qv::graphics::test::CSdlTestHost;
using animtest::Clock;

namespace {

const char kDemo[] = R"(<?xml version="1.0"?><Clips>
<Clip id="demo" x="0" y="0" w="64" h="48">
  <image id="back" i_id="grey" vis="true" p="32 24" py="-32 -24 32 -24 32 24 -32 24" c="-1"/>
  <path id="road" closed="1" vis="true" p="32 24" py="-24 -16 24 -16 24 16 -24 16">
    <p a="0 0" p1="0.5 0" p2="0 0.5"/><p a="1 0.5" p1="1 1" p2="1 0"/><p a="0 1" p1="0 0.5" p2="0.5 1"/>
  </path>
  <image id="ball" i_id="red" vis="true" path="road" snap="true" at="1" py="-4 -4 4 -4 4 4 -4 4" c="-1">
    <kp t="0" k="0" itpl="true" c="-1" py="-4 -4 4 -4 4 4 -4 4"/><kp t="1000" k="0.45" c="-1" py="-4 -4 4 -4 4 4 -4 4"/>
  </image>
  <image id="spin" i_id="red" vis="true" at="2" p="12 38" py="-6 -3 6 -3 6 3 -6 3">
    <kp t="0" p="12 38" a="0" itpl="true" c="-16711681" py="-6 -3 6 -3 6 3 -6 3"/>
    <kp t="1000" p="52 38" a="3.14159" c="-16711936" py="-6 -3 6 -3 6 3 -6 3"/>
  </image>
  <image id="ghost" i_id="red" p="32 24" py="-30 -30 30 -30 30 30 -30 30" c="-1"/>
  <clip id="view" clip_id="badge" vis="true" p="52 10" py="-8 -6 8 -6 8 6 -8 6" c="-1"/>
</Clip>
<Clip id="badge" x="0" y="0" w="20" h="10">
  <image id="b" i_id="red" vis="true" p="10 5" py="-14 -3 14 -3 14 3 -14 3" c="-1"/>
</Clip></Clips>)";

std::string Png(uint8_t r, uint8_t g, uint8_t b)
{
    fixtures::PngSpec s;
    s.width = 4;
    s.height = 4;
    s.colorType = PNG_COLOR_TYPE_RGB;
    std::vector<uint8_t> row;
    for (int i = 0; i < 4; ++i)
        row.insert(row.end(), {r, g, b});
    s.rows.assign(4, row);
    return fixtures::MakePng(s);
}

bool ReadPng(const std::string& path, std::vector<uint32_t>& px, int& w, int& h)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_BGRA;
    w = int(image.width);
    h = int(image.height);
    px.assign(size_t(w) * h, 0);
    return png_image_finish_read(&image, nullptr, px.data(), 0, nullptr) != 0;
}

bool WritePng(const std::string& path, const std::vector<uint32_t>& px, int w, int h)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = unsigned(w);
    image.height = unsigned(h);
    image.format = PNG_FORMAT_BGRA;
    return png_image_write_to_file(&image, path.c_str(), 0, px.data(), 0, nullptr) != 0;
}

} // namespace

TEST(ClipRender, DemoClipMatchesGoldenAtFixedTimes)
{
    QV_REQUIRE_GL();
    CSdlTestHost::Get()->MakeContextCurrent();
    qv::graphics::opengl::COpenGL::Get().ResetCache();
    Clock::Advance(0);
    animtest::ClipFolder folder;
    folder.Write("tex/grey.png", Png(40, 40, 60));
    folder.Write("tex/red.png", Png(230, 40, 30));
    folder.Write("properties/resources.xml",
                 R"(<?xml version="1.0"?><r><surfaces><surface path="tex/grey.png" width="4" height="4"/>)"
                 R"(<surface path="tex/red.png" width="4" height="4"/></surfaces><group id="g">)"
                 R"(<image id="grey" path="tex/grey.png" cols="1" rows="1"/>)"
                 R"(<image id="red" path="tex/red.png" cols="1" rows="1"/></group></r>)");
    folder.Write("properties/clips.xml", kDemo);
    ASSERT_TRUE(CClipsLoader::Instance().Load());
    CTextureDeclarations decl;
    ASSERT_TRUE(decl.LoadXml("properties/resources.xml"));
    qv::core::CTextureManager& textures = qv::core::CTextureManager::Instance();
    textures.CreateTextures(decl);
    qv::graphics::SetSurfaceHost(&textures);

    CRenderer renderer(std::make_unique<qv::graphics::opengl::COpenGLRenderDevice>());
    renderer.SetSourceResolution(CSdlTestHost::kWidth, CSdlTestHost::kHeight);
    renderer.InitWindow(false, true, CSdlTestHost::kWidth, CSdlTestHost::kHeight);

    CClip::SetLoadInvisibleObjects(true);
    CClip clip;
    ASSERT_TRUE(clip.Load("demo"));
    clip.SetPos(qv::misc::Vector<float>(32, 24));
    std::vector<uint32_t> frames;
    for (int step : {0, 250, 375})
    {
        Clock::Advance(step);
        clip.Update();
        ASSERT_TRUE(renderer.BeginScene());
        renderer.Clear(Color(0, 0, 0));
        clip.Draw(&renderer);
        std::vector<uint32_t> px;
        int w = 0, h = 0;
        ASSERT_TRUE(renderer.CaptureScreen(px, w, h, qv::misc::Rect<int>(0, 0, CSdlTestHost::kWidth, CSdlTestHost::kHeight)));
        renderer.EndScene();
        frames.insert(frames.end(), px.begin(), px.end());
    }
    const int W = CSdlTestHost::kWidth, H = CSdlTestHost::kHeight * 3;

    std::string golden = __FILE__;
    golden = golden.substr(0, golden.find_last_of('/') + 1) + "golden/demo_clip.png";
    const char* update = std::getenv("QV_UPDATE_GOLDEN");
    if (update && *update == '1')
    {
        ASSERT_TRUE(WritePng(golden, frames, W, H));
        GTEST_SKIP() << "golden rewritten: " << golden;
    }
    std::vector<uint32_t> expected;
    int w = 0, h = 0;
    ASSERT_TRUE(ReadPng(golden, expected, w, h)) << golden;
    ASSERT_EQ(w, W);
    ASSERT_EQ(h, H);
    int off = 0, worst = 0;
    for (size_t i = 0; i < frames.size(); ++i)
    {
        int d = 0;
        for (int c = 0; c < 32; c += 8)
            d = std::max(d, std::abs(int((frames[i] >> c) & 0xFF) - int((expected[i] >> c) & 0xFF)));
        worst = std::max(worst, d);
        off += d > 6;
    }
    EXPECT_LE(off, 6) << "pixels beyond tolerance (worst difference " << worst << ")";
    clip.Clear();
    textures.DeleteAllGLTextures();
}
