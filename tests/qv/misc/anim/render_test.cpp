// A demo clip with a path, images following it, a hidden image, a nested clip
// view, a particle emitter and a text on a background, drawn on the offscreen
// GL context at fixed times and compared with a small golden picture; and
// text objects placed, mirrored and scaled by their frames, read back as
// pixels. QV_UPDATE_GOLDEN=1 rewrites the golden.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../imagelib/ImageFixtures.h"
#include "AnimTestSupport.h"
#include "qv/graphics/GLContext.h"
#include "qv/graphics/ParticleSystem.h"
#include "qv/graphics/Renderer.h"
#include "qv/graphics/Surface.h"
#include "qv/graphics/TextureDeclarations.h"
#include "qv/graphics/TextureManager.h"
#include "qv/graphics/opengl/OpenGL.h"
#include "qv/graphics/opengl/OpenGLRenderDevice.h"
#include "qv/misc/anim/Clip.h"
#include "qv/misc/anim/TextObject.h"
#include "support/GoldenPng.h"

using namespace qv::graphics;
using namespace qv::misc::anim;
using qv::graphics::test::CSdlTestHost;
using animtest::Clock;

namespace {

// The golden picture depends on all of these numbers, so a change here needs a new one. "ball"
// names the path "road" and its keypoints give a fraction along it, 0 to 0.45, in place of a
// position. "spin" moves from x 12 to 52 while it makes half a turn and goes from cyan to green.
// "ghost" has no vis attribute and would cover most of the scene if it were drawn.
const char kSceneClips[] = R"(<?xml version="1.0"?><Clips>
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
  <particle id="fire" p_id="sparks" adv_time="200" fix_emit="true" vis="true" p="32 26"
            py="-25 -25 25 -25 25 25 -25 25" c="-1"/>
  <text id="title" ft="tiny" tx="AB" tx_fl="1170" bnd="0 0 14 8" bk="grey" bk_c="-7829368" ins="1 1 1 1"
        vis="true" at="2" p="50 42" py="-7 -4 7 4 7 4 -7 4" c="-256">
    <kp t="0" p="49 42" itpl="true" py="-7 -4 7 -4 7 4 -7 4" c="-256"/>
    <kp t="1000" p="57 42" py="-7 -4 7 -4 7 4 -7 4" c="-16711681"/>
  </text>
</Clip>
<Clip id="badge" x="0" y="0" w="20" h="10">
  <image id="b" i_id="red" vis="true" p="10 5" py="-14 -3 14 -3 14 3 -14 3" c="-1"/>
</Clip></Clips>)";

// At 40 particles per second, living 700 ms at most, about 28 exist at once, well below the limit
// of 100. The end colour 16777215 is 00FFFFFF, white with alpha 0.
const char kSparks[] =
    "<particle id=\"sparks\" emission=\"40\" flags=\"2048\" life_time_min=\"400\" life_time_max=\"700\"\n"
    "          max_life_particles=\"100\" start_speed_min=\"15\" start_speed_max=\"30\" spread=\"6.29\"\n"
    "          size=\"0.5 0.5 0.5 0 0\" emiter_size=\"6 6\" end_color=\"16777215\" tex_id=\"spark\"/>";

// The tiny font's picture: "A" a solid 6 x 8 block at x 0, "B" a 6 x 8 frame
// at x 8, transparent elsewhere.
std::string FontPng()
{
    fixtures::PngSpec s;
    s.width = 16;
    s.height = 8;
    s.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    for (int y = 0; y < 8; ++y)
    {
        // Rows start as zeros, which is transparent in RGBA, so the columns 6, 7, 14 and 15 stay
        // empty and separate the glyphs.
        std::vector<uint8_t> row(16 * 4, 0);
        for (int x = 0; x < 6; ++x)
        {
            for (int k = 0; k < 4; ++k)
                row[size_t(x) * 4 + k] = 255;
            // Only the border of the 6 x 8 cell is repeated 8 pixels to the right, which makes "B"
            // hollow while "A" is filled.
            if (x == 0 || x == 5 || y == 0 || y == 7)
                for (int k = 0; k < 4; ++k)
                    row[size_t(x + 8) * 4 + k] = 255;
        }
        s.rows.push_back(row);
    }
    return fixtures::MakePng(s);
}

// Textures, particle descriptions and the tiny font in a scratch folder, the
// texture manager and a renderer on the offscreen context.
struct Scene
{
    animtest::ClipFolder folder;
    std::unique_ptr<CRenderer> renderer;

    bool Open(const std::string& clips)
    {
        // The context has to be current before any GL call below, and the cached GL state is
        // dropped because an earlier test may have left it different from the context.
        CSdlTestHost::Get()->MakeContextCurrent();
        qv::graphics::opengl::COpenGL::Get().ResetCache();
        Clock::Advance(0);
        folder.Write("tex/grey.png", fixtures::MakeSolidPng(4, 4, 40, 40, 60));
        folder.Write("tex/red.png", fixtures::MakeSolidPng(4, 4, 230, 40, 30));
        folder.Write("tex/spark.png", fixtures::MakeSolidPng(4, 4, 255, 220, 60));
        folder.Write("tex/font.png", FontPng());
        folder.Write("properties/resources.xml",
                     R"(<?xml version="1.0"?><r><surfaces><surface path="tex/grey.png" width="4" height="4"/>)"
                     R"(<surface path="tex/red.png" width="4" height="4"/>)"
                     R"(<surface path="tex/spark.png" width="4" height="4"/>)"
                     R"(<surface path="tex/font.png" width="16" height="8"/></surfaces><group id="g">)"
                     R"(<image id="grey" path="tex/grey.png" cols="1" rows="1"/>)"
                     R"(<image id="red" path="tex/red.png" cols="1" rows="1"/>)"
                     R"(<image id="spark" path="tex/spark.png" cols="1" rows="1"/>)"
                     R"(<image id="font" path="tex/font.png" cols="1" rows="1"/></group></r>)");
        // The files must be in the folder before the loaders run: the clips are read just below,
        // the texture declarations and pictures after that.
        folder.Write("properties/clips.xml", clips);
        if (!CClipsLoader::Instance().Load())
            return false;
        // The texture manager builds its textures once and keeps the
        // declarations: they live to the end of the run. Every scene writes
        // the same files, which surfaces read again after their GL textures
        // were deleted.
        static CTextureDeclarations* decl = nullptr;
        if (!decl)
        {
            decl = new CTextureDeclarations();
            if (!decl->LoadXml("properties/resources.xml"))
                return false;
        }
        qv::core::CTextureManager& textures = qv::core::CTextureManager::Instance();
        textures.CreateTextures(*decl);
        qv::graphics::SetSurfaceHost(&textures);
        // Particles and font name their pictures by id, "spark" and "font", so they are loaded
        // after the textures with these ids have been created.
        if (!animtest::LoadParticles(folder, kSparks) || !animtest::LoadTinyFont(folder, "font"))
            return false;
        renderer = std::make_unique<CRenderer>(std::make_unique<qv::graphics::opengl::COpenGLRenderDevice>());
        renderer->SetSourceResolution(CSdlTestHost::kWidth, CSdlTestHost::kHeight);
        renderer->InitWindow(false, true, CSdlTestHost::kWidth, CSdlTestHost::kHeight);
        qv::graphics::SeedParticleRandom();
        // This is a static switch on the class and not part of one clip, so it is set here, before
        // the tests load theirs.
        CClip::SetLoadInvisibleObjects(true);
        return true;
    }
    /// The clip drawn on black, read back.
    std::vector<uint32_t> Draw(CClip& clip)
    {
        std::vector<uint32_t> px;
        int w = 0, h = 0;
        EXPECT_TRUE(renderer->BeginScene());
        // Black makes the result independent of the previous picture, and it is what LitPixels
        // counts as unlit.
        renderer->Clear(Color(0, 0, 0));
        clip.Draw(renderer.get());
        // The pixels are read before EndScene, while the drawn scene is still the current one.
        EXPECT_TRUE(renderer->CaptureScreen(px, w, h,
                                            qv::misc::Rect<int>(0, 0, CSdlTestHost::kWidth, CSdlTestHost::kHeight)));
        renderer->EndScene();
        return px;
    }
    ~Scene()
    {
        // The renderer goes first, while its context and the textures still exist. The texture
        // manager outlives the scene, so only its GL textures are deleted, and the next scene
        // uploads them again.
        renderer.reset();
        qv::core::CTextureManager::Instance().DeleteAllGLTextures();
    }
};

} // namespace

TEST(ClipRender, DemoClipMatchesGoldenAtFixedTimes)
{
    // Comes before the scene is made, as Open needs a working context.
    QV_REQUIRE_GL();
    Scene scene;
    ASSERT_TRUE(scene.Open(kSceneClips));
    CClip clip;
    ASSERT_TRUE(clip.Load("demo"));
    // The position is the middle of the 64 x 48 clip, so clip coordinates and screen pixels
    // coincide.
    clip.SetPos(qv::misc::Vector<float>(32, 24));
    ASSERT_NE(clip.FindObject("fire"), nullptr);
    ASSERT_NE(clip.FindObject("title"), nullptr);
    std::vector<uint32_t> frames;
    // The steps are differences, not times: the pictures show 0, 250 and 625 ms, all within the
    // keypoints' 1000 ms.
    for (int step : {0, 250, 375})
    {
        Clock::Advance(step);
        clip.Update();
        const std::vector<uint32_t> px = scene.Draw(clip);
        ASSERT_EQ(px.size(), size_t(CSdlTestHost::kWidth) * CSdlTestHost::kHeight);
        // The frames are appended one below the other into a single picture, three times the
        // screen height. This works because all have the same width, and the size check above
        // keeps a failed capture from shifting the rest.
        frames.insert(frames.end(), px.begin(), px.end());
    }
    const int W = CSdlTestHost::kWidth, H = CSdlTestHost::kHeight * 3;

    // Rasterisers may differ by a rounding step on edges.
    QV_EXPECT_GOLDEN("demo_clip.png", frames, W, H, 6, 6);
    clip.Clear();
}

namespace {

struct Lit
{
    // The limits start inside out, so the first lit pixel sets all four. If nothing is lit, maxX
    // stays -1, which the last check of the text test relies on.
    int minX = 1 << 20, minY = 1 << 20, maxX = -1, maxY = -1;
    std::vector<bool> column = std::vector<bool>(CSdlTestHost::kWidth, false);
};

Lit LitPixels(const std::vector<uint32_t>& px)
{
    Lit l;
    for (int y = 0; y < CSdlTestHost::kHeight; ++y)
        for (int x = 0; x < CSdlTestHost::kWidth; ++x)
        {
            const uint32_t p = px[size_t(y) * CSdlTestHost::kWidth + x];
            // A pixel is lit when at least one colour channel reaches 128; alpha in the top byte
            // is ignored. The test's white text passes, while faint edge pixels below half
            // brightness are left out.
            if (((p >> 16) & 0xFF) < 128 && ((p >> 8) & 0xFF) < 128 && (p & 0xFF) < 128)
                continue;
            l.minX = std::min(l.minX, x);
            l.maxX = std::max(l.maxX, x);
            l.minY = std::min(l.minY, y);
            l.maxY = std::max(l.maxY, y);
            // Limits alone cannot tell two glyphs from one wide block, so the columns with light
            // in them are kept as well.
            l.column[size_t(x)] = true;
        }
    return l;
}

} // namespace

TEST(ClipRender, TextIsPlacedMirroredAndScaledByItsFrame)
{
    QV_REQUIRE_GL();
    Scene scene;
    // "AA": two solid 6 x 8 glyphs at pen 0 and 7 of 14 x 8 bounds; the frame
    // places the bounds' top-left corner at (13, 26).
    ASSERT_TRUE(scene.Open(R"(<?xml version="1.0"?><Clips><Clip id="words" x="0" y="0" w="64" h="48">
  <text id="t" ft="tiny" tx="AA" tx_fl="0" bnd="0 0 14 8" vis="true" p="20 30" py="-7 -4 7 -4 7 4 -7 4" c="-1"/>
</Clip></Clips>)"));
    CClip clip;
    ASSERT_TRUE(clip.Load("words"));
    clip.SetPos(qv::misc::Vector<float>(32, 24));
    auto* text = dynamic_cast<CTextObject*>(const_cast<CClipObject*>(clip.FindObject("t")));
    ASSERT_NE(text, nullptr);
    ASSERT_NE(text->GetFont(), nullptr);
    // Two advances of 7 fill the 14-wide bounds exactly, so measuring the text must not have
    // widened them.
    EXPECT_FLOAT_EQ(text->GetBounds().Width, 14.0f);

    // Plain, the glyphs cover the columns 13 to 18 and 20 to 25, with 19 empty between them and 26
    // empty at the end. Mirroring within 13 to 26 sends x to 39 - x: the glyphs then span 14 to
    // 26, and the gap moves to 20.
    const struct
    {
        const char* what;
        int flip;
        qv::misc::Poly<4> frame;
        // The limits are inclusive pixels. For the doubled frame of 28 x 16 the corner is at (20 -
        // 14, 30 - 8) = (6, 22); the glyphs are 12 wide, at 6 to 17 and 20 to 31, and 18 is the
        // first column of the gap, which is now two wide.
        int minX, maxX, minY, maxY, gapX;
    } cases[] = {
        {"plain", 0, qv::misc::Poly<4>({-7, -4}, {7, -4}, {7, 4}, {-7, 4}), 13, 25, 26, 33, 19},
        {"mirrored", 1, qv::misc::Poly<4>({-7, -4}, {7, -4}, {7, 4}, {-7, 4}), 14, 26, 26, 33, 20},
        {"doubled", 0, qv::misc::Poly<4>({-14, -8}, {14, -8}, {14, 8}, {-14, 8}), 6, 31, 22, 37, 18},
    };
    for (const auto& c : cases)
    {
        // Both the flip and the frame are set for each case, so none inherits from the one before.
        // The clip is not updated in between; Draw shows the frame just set.
        text->SetFlipFlags(c.flip);
        text->SetPoly(c.frame);
        const Lit l = LitPixels(scene.Draw(clip));
        EXPECT_EQ(l.minX, c.minX) << c.what;
        EXPECT_EQ(l.maxX, c.maxX) << c.what;
        EXPECT_EQ(l.minY, c.minY) << c.what;
        EXPECT_EQ(l.maxY, c.maxY) << c.what;
        // Without this check a single stretched block with the right limits would pass.
        EXPECT_FALSE(l.column[size_t(c.gapX)]) << c.what << ": the gap between the glyphs";
    }
    text->SetVisible(false);
    EXPECT_EQ(LitPixels(scene.Draw(clip)).maxX, -1) << "a hidden text draws nothing";
    clip.Clear();
}
