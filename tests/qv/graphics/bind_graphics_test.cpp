// qv.graphics through the engine's Lua API: the scripts under
// tests/qv/graphics/scripts/, one test function each. Scripts draw with a
// renderer over a recording device (what reached the device, in order) and
// with one over the offscreen GL context (the pixels that came of it).
#include "FrameTables.h"
#include "GLContext.h"
#include "RecordingDevice.h"
#include "RenderHostScope.h"
#include "qv/graphics/Font.h"
#include "qv/graphics/GraphicsLog.h"
#include "qv/graphics/Renderer.h"
#include "qv/graphics/Surface.h"
#include "qv/graphics/Texture.h"
#include "qv/graphics/TextureDeclarations.h"
#include "qv/graphics/TextureManager.h"
#include "qv/graphics/opengl/OpenGLRenderDevice.h"
#include "qv/lua/BindingFixture.h"
#include "support/TempFolder.h"
#include "support/TestFontBlock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

using namespace qv::graphics;
using qv::graphics::test::CFixedSizeHost;
using qv::graphics::test::CRecordingDevice;
using qv::graphics::test::CScopedRenderHost;
using qv::graphics::test::CSdlTestHost;
using qv::graphics::test::MakeTable;
using qv::misc::Rect;

namespace {

constexpr uint32_t kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu, kWhite = 0xFFFFFFFFu;

/// Declares "bind_picture", a still 6 x 3 picture, in the process's texture
/// manager (which builds its textures once); its surface is never loaded.
bool DeclarePicture()
{
    // A static initialised by a call runs once in the process, so later fixtures get the stored
    // answer and the textures are not declared again.
    static const bool declared = [] {
        qv::core::CTextureManager& textures = qv::core::CTextureManager::Instance();
        // If the picture is already in the manager, nothing is written or created.
        if (!textures.GetItem("bind_picture"))
        {
            qvtest::TempFolder tmp;
            // The temporary folder and the working directory last just for this block. Only the
            // XML is written there, no picture file, which is enough because the surface is
            // declared by its size.
            qvtest::ScopedWorkingDirectory cwd(tmp.Path());
            tmp.Write("properties/resources.xml",
                      "<?xml version=\"1.0\"?><r><surfaces><surface path=\"tex/bind.png\" width=\"6\" height=\"3\"/>"
                      "</surfaces><group id=\"bind\" flags=\"load_on_demand\"><image id=\"bind_picture\" "
                      "path=\"tex/bind.png\" cols=\"1\" rows=\"1\"/></group></r>");
            auto* declarations = new CTextureDeclarations(); // kept by the manager's textures
            if (declarations->LoadXml("properties/resources.xml"))
                textures.CreateTextures(*declarations);
        }
        // Asks the manager again instead of trusting the steps above, so a failed load shows as
        // false and the fixture's expectation reports it.
        return textures.GetItem("bind_picture") != nullptr;
    }();
    return declared;
}

/// What the scripts draw: textures on surfaces without GL (their pixel copies
/// live in CPU memory) and a font "A" 5 wide, "B" 7 wide, 4 pixels high.
struct Things
{
    // Declaration order matters in this struct: each texture takes the address of a surface
    // declared before it, and members are destroyed in reverse, so the textures go first.
    CSurface stripSurface{4, 2, 0};   // two 2 x 2 frames side by side
    CTexture strip{&stripSurface};
    CSurface wideSurface{256, 128, 0}; // a texture on its right half
    CTexture rightHalf{&wideSurface};
    CSurface hugeSurface{65535, 1, 0};
    CTexture huge{&hugeSurface};
    CSurface animSurface{30, 10, 0};
    CTexture loop{&animSurface};
    CTexture once{&animSurface};
    CTexture noFrames{&stripSurface};
    std::vector<uint32_t> fontBlock;
    CFont font;

    Things()
    {
        // Frame coordinates are fractions of the surface: u from 0 to 0.5 of 4 pixels is the left
        // 2, and from 0.5 to 1 the right 2.
        strip.SetFrames(2, 2, {UVRect{0, 0, 0.5f, 1}, UVRect{0.5f, 0, 1, 1}});
        // One frame of 128 x 128: the u range from 0.5 to 1 covers 128 of the surface's 256
        // pixels, and v its full height.
        rightHalf.SetFrames(128, 128, {UVRect{0.5f, 0, 1, 1}});
        // Both tables describe the same frames on the same surface and differ in one argument
        // alone, 2 for "loop" and 1 for "once".
        loop.SetFrameTable(MakeTable({100, 100, 100}, {0, 1, 2}, 2, 10, 10, 3), true);
        once.SetFrameTable(MakeTable({100, 100, 100}, {0, 1, 2}, 1, 10, 10, 3), true);
        // A texture that has a surface but a frame table with no frames, for the scripts' edge
        // cases.
        noFrames.SetFrameTable(MakeTable({0}, {0}, 0, 2, 2, 0), true);
        qvtest::TestFontMetrics m;
        m.PixHeight = 4, m.SpaceWidth = 3, m.LineSpacing = 1, m.Baseline = 1;
        m.ImageWidth = 4, m.ImageHeight = 4;
        fontBlock = qvtest::BuildFontBlock({{'A', 5, 0, 0, 4, 4}, {'B', 7, 0, 0, 4, 4}}, m);
        // The font gets a pointer into the vector's storage. fontBlock is a member declared before
        // the font and is not changed afterwards, so the words stay in place for as long as the
        // font lives.
        font.SetData(reinterpret_cast<const FontDataBlock*>(fontBlock.data()));
    }
};

// Set and cleared by the fixtures, because the bound functions carry no state. Which are set
// depends on the fixture: g_Recording and g_Window belong to RecordedScript, g_Renderer also to
// ScreenScript, and ColorScript has none of the three.
Things* g_Things = nullptr;
CRenderer* g_Renderer = nullptr;
CRecordingDevice* g_Recording = nullptr;
CFixedSizeHost* g_Window = nullptr;
std::vector<std::string>* g_GraphicsLog = nullptr;

CTexture* Strip() { return &g_Things->strip; }
CTexture* RightHalf() { return &g_Things->rightHalf; }
CTexture* Huge() { return &g_Things->huge; }
CTexture* Loop() { return &g_Things->loop; }
CTexture* Once() { return &g_Things->once; }
CTexture* NoFrames() { return &g_Things->noFrames; }
CFont* Font() { return &g_Things->font; }
CRenderer* Renderer() { return g_Renderer; }
const CRenderer* ConstRenderer() { return g_Renderer; }

/// Writes the pixel words of the strip's CPU copy: row-major values given by the script.
void FillStrip(unsigned x, unsigned y, unsigned long word)
{
    CSurface& s = g_Things->stripSurface;
    // Without a CPU copy, or outside the surface, the call does nothing. Rows follow one another,
    // so on the 4 pixel wide strip (1, 1) is word 1 * 4 + 1 = 5.
    if (s.GetPixels() && x < s.GetWidth() && y < s.GetHeight())
        s.GetPixels()[y * s.GetWidth() + x] = static_cast<uint32_t>(word);
}

void SetWindowSize(int w, int h)
{
    // Changes the fake host's window and not the renderer directly, so a script can resize the
    // window under a renderer that was set up at 320 x 240.
    g_Window->Width = w;
    g_Window->Height = h;
}

// Without a recording device this gives 0, which looks the same as a device that got no draws.
int DrawCount() { return g_Recording ? static_cast<int>(g_Recording->Draws().size()) : 0; }
void ClearCalls()
{
    if (g_Recording)
        g_Recording->Calls.clear();
}
// Counts messages, not occurrences: a message holding the part twice counts once. The channel is
// not stored, so only the text can match.
int LogCount(const char* part)
{
    return static_cast<int>(std::count_if(g_GraphicsLog->begin(), g_GraphicsLog->end(),
                                          [part](const std::string& l) { return l.find(part) != std::string::npos; }));
}

/// The box around fields X, Y of the vertices of draws [first, end); (-1, -1, -1, -1) for none.
template <float RenderVertex::*X, float RenderVertex::*Y>
Rect<float> Bounds(size_t first, size_t end)
{
    // The fields are template arguments, so the same loop measures window positions and texture
    // coordinates. An end past the last draw is cut off, which is how DrawnBox can pass SIZE_MAX.
    const auto draws = g_Recording->Draws();
    // The box starts inside out, so the first vertex sets all four edges. If no vertex is met, x1
    // stays below x0 and the -1 box comes back.
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (size_t i = first; i < end && i < draws.size(); ++i)
        for (const RenderVertex& v : draws[i])
            x0 = std::min(x0, v.*X), y0 = std::min(y0, v.*Y), x1 = std::max(x1, v.*X), y1 = std::max(y1, v.*Y);
    // The last two values are sizes, not corners: u from 0.5 to 1 with v from 0 to 1 gives (0.5,
    // 0, 0.5, 1).
    return x1 < x0 ? Rect<float>(-1, -1, -1, -1) : Rect<float>(x0, y0, x1 - x0, y1 - y0);
}

/// Where draw `i` (0-based) lies, in window pixels.
Rect<float> DrawBox(int i) { return i < 0 ? Rect<float>(-1, -1, -1, -1) : Bounds<&RenderVertex::x, &RenderVertex::y>(size_t(i), size_t(i) + 1); }
/// Where all draws together lie.
Rect<float> DrawnBox() { return Bounds<&RenderVertex::x, &RenderVertex::y>(0, SIZE_MAX); }
/// The texture-coordinate box of draw `i`.
Rect<float> DrawUV(int i) { return i < 0 ? Rect<float>(-1, -1, -1, -1) : Bounds<&RenderVertex::u, &RenderVertex::v>(size_t(i), size_t(i) + 1); }

/// The vertex colour of draw `i`, as 0xAARRGGBB.
unsigned long DrawColor(int i)
{
    const auto draws = g_Recording->Draws();
    // A wrong index and a draw without vertices both give 0, the same value as transparent black.
    if (i < 0 || static_cast<size_t>(i) >= draws.size() || draws[static_cast<size_t>(i)].empty())
        return 0;
    // Only the first vertex is looked at, so for a draw with differing corner colours this is the
    // colour of one corner.
    const uint32_t d = draws[static_cast<size_t>(i)][0].Diffuse; // bytes red, green, blue, alpha
    // Swaps red and blue and keeps alpha and green in place: 0x80332211 has red 0x11, green 0x22,
    // blue 0x33 and becomes 0x80112233.
    return ((d >> 24) << 24) | ((d & 0xFF) << 16) | (((d >> 8) & 0xFF) << 8) | ((d >> 16) & 0xFF);
}

/// The screen pixel at window (x, y), 0xAARRGGBB; 0 when nothing could be read.
unsigned long ScreenPixel(int x, int y)
{
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    // Captures a 1 x 1 rectangle of the window, so the wanted pixel is the first and only word.
    if (!g_Renderer->CaptureScreen(px, w, h, Rect<int>(x, y, 1, 1)) || px.empty())
        return 0;
    return px[0];
}

/// A host with the graphics test objects published as globals.
class GraphicsScript : public qvtest::BindingTest, public ::testing::WithParamInterface<const char*>
{
protected:
    // Members are built before this body runs, so m_Things and m_Log are ready when their
    // addresses are published. The renderer is left to the derived fixtures.
    GraphicsScript()
    {
        EXPECT_TRUE(DeclarePicture());
        g_Things = &m_Things;
        g_GraphicsLog = &m_Log;
        // The sink captures this fixture; the previous one is kept and put back by the destructor.
        m_OldSink = SetGraphicsLogSink([this](const char*, int, const std::string& text) { m_Log.push_back(text); });
        Declare([](qvbind::CHost& host) {
            using namespace qvbind;
            i::Namespace* g = NewNamespace("");
            AddFunction(g, Function("strip", &Strip));
            AddFunction(g, Function("right_half", &RightHalf));
            AddFunction(g, Function("huge", &Huge));
            AddFunction(g, Function("loop", &Loop));
            AddFunction(g, Function("once", &Once));
            AddFunction(g, Function("no_frames", &NoFrames));
            AddFunction(g, Function("font", &Font));
            AddFunction(g, Function("renderer", &Renderer));
            AddFunction(g, Function("const_renderer", &ConstRenderer));
            AddFunction(g, Function("fill_strip", &FillStrip));
            AddFunction(g, Function("set_window_size", &SetWindowSize));
            AddFunction(g, Function("draw_count", &DrawCount));
            AddFunction(g, Function("clear_calls", &ClearCalls));
            AddFunction(g, Function("draw_box", &DrawBox));
            AddFunction(g, Function("drawn_box", &DrawnBox));
            AddFunction(g, Function("draw_uv", &DrawUV));
            AddFunction(g, Function("draw_color", &DrawColor));
            AddFunction(g, Function("log_count", &LogCount));
            AddFunction(g, Function("pixel", &ScreenPixel));
            host.Insert(g);
        });
    }
    ~GraphicsScript() override
    {
        // The sink goes back before m_Log is destroyed, so a later message cannot land in a dead
        // vector.
        SetGraphicsLogSink(m_OldSink);
        g_Things = nullptr;
        g_GraphicsLog = nullptr;
    }

    // The script file is run first to define its functions, then the case named by the parameter
    // is called. If the file does not run, the assertion returns here and the case is not tried.
    void RunCase(const char* script)
    {
        ASSERT_TRUE(RunScript(std::string("tests/qv/graphics/scripts/") + script));
        EXPECT_TRUE(Run(std::string(GetParam()) + "() test.collect()"));
    }

    Things m_Things;
    std::vector<std::string> m_Log;
    GraphicsLogSink m_OldSink;
};

/// The scripts' renderer draws on a recording device; its window is 320 x 240.
class RecordedScript : public GraphicsScript
{
protected:
    // The scope is given the address of m_Window, which is why the window is declared first.
    // m_Renderer is declared after both, so it is destroyed while the host is still in place.
    RecordedScript() : m_Window(320, 240), m_Scope(&m_Window)
    {
        auto d = std::make_unique<CRecordingDevice>();
        // The raw pointer is taken before the device moves into the renderer, which owns it from
        // then on; g_Recording is good only as long as m_Renderer lives.
        g_Recording = d.get();
        m_Renderer = std::make_unique<CRenderer>(std::move(d));
        // Source resolution and window have the same size here, so one virtual unit is one window
        // pixel until a script changes either.
        m_Renderer->SetSourceResolution(320, 240);
        m_Renderer->InitWindow(false, true, 320, 240);
        m_Renderer->BeginScene();
        // Drops what the setup itself sent to the device, so a script's first draw is draw 0.
        g_Recording->Calls.clear();
        g_Renderer = m_Renderer.get();
        g_Window = &m_Window;
    }
    ~RecordedScript() override
    {
        // The globals are cleared in the destructor body, before the renderer and its device are
        // destroyed with the members.
        g_Renderer = nullptr;
        g_Recording = nullptr;
        g_Window = nullptr;
    }

    CFixedSizeHost m_Window;
    CScopedRenderHost m_Scope;
    std::unique_ptr<CRenderer> m_Renderer;
};

} // namespace

// An empty subclass gives these cases a test suite of their own, with its own script file and list
// of names. It comes straight from GraphicsScript, since colours need no renderer.
class ColorScript : public GraphicsScript
{
};

TEST_P(ColorScript, Passes) { RunCase("colors.lua"); }

INSTANTIATE_TEST_SUITE_P(Lua, ColorScript,
                         ::testing::Values("test_namespace", "test_constructors", "test_arithmetic_table",
                                           "test_number_on_the_left", "test_clamp", "test_equality", "test_channels",
                                           "test_font"));

class RendererScript : public RecordedScript
{
};

TEST_P(RendererScript, Passes) { RunCase("renderer.lua"); }

// Each name is a function that renderer.lua has to define; it runs in a new fixture, so colours,
// pushes and recorded calls do not carry over from one case to the next.
INSTANTIATE_TEST_SUITE_P(Lua, RendererScript,
                         ::testing::Values("test_window_info", "test_render_texture_forms", "test_texture_box_forms",
                                           "test_primitives", "test_alpha_zero_draws_nothing", "test_current_color_view",
                                           "test_read_only_renderer", "test_unbalanced_pops", "test_deep_pushes",
                                           "test_state_calls", "test_strings", "test_text"));

class TextureScript : public RecordedScript
{
};

// The strip's pixels come from its CPU copy in these cases, since the recording renderer brings no
// GL texture with it.
TEST_P(TextureScript, Passes) { RunCase("textures.lua"); }

INSTANTIATE_TEST_SUITE_P(Lua, TextureScript,
                         ::testing::Values("test_surfaces", "test_rectangles", "test_pixels", "test_buffer_lifecycle",
                                           "test_frame_timing", "test_texture_without_frames"));

class ImageScript : public RecordedScript
{
};

TEST_P(ImageScript, Passes) { RunCase("images.lua"); }

INSTANTIATE_TEST_SUITE_P(Lua, ImageScript,
                         ::testing::Values("test_construction", "test_placement", "test_source_rect", "test_animation",
                                           "test_drawing", "test_drawing_without_renderer",
                                           "test_script_textures_live_as_long_as_their_image",
                                           "test_a_texture_taken_from_an_image_keeps_a_script_texture_alive"));

/// The scripts' renderer draws into the offscreen GL window (64 x 48); the
/// strip's surface has a GL texture, red on its left frame and blue on its
/// right one, and the font's picture is opaque white.
class ScreenScript : public GraphicsScript
{
protected:
    // The setup is in SetUp and not in a constructor because the ASSERT macros return from the
    // function they stand in, which needs a void function.
    void SetUp() override
    {
        QV_REQUIRE_GL();
        m_Renderer = std::make_unique<CRenderer>(std::make_unique<opengl::COpenGLRenderDevice>());
        m_Renderer->SetSourceResolution(CSdlTestHost::kWidth, CSdlTestHost::kHeight);
        ASSERT_TRUE(m_Renderer->InitWindow(false, true, CSdlTestHost::kWidth, CSdlTestHost::kHeight));
        m_Strip = m_Pool.AddSurface(4, 2, 0);
        m_Glyphs = m_Pool.AddSurface(4, 4, 0);
        ASSERT_TRUE(m_Pool.CreateTexture(m_Strip));
        ASSERT_TRUE(m_Pool.CreateTexture(m_Glyphs));
        // Two rows of four pixels, row after row: red red blue blue, twice, so the left frame is
        // red and the right one blue.
        const std::vector<uint32_t> strip = {kRed, kRed, kBlue, kBlue, kRed, kRed, kBlue, kBlue};
        ASSERT_TRUE(m_Strip->UploadBits(strip.data()));
        ASSERT_TRUE(m_Glyphs->UploadBits(std::vector<uint32_t>(16, kWhite).data()));
        // Moves the shared strip from its plain surface to the one with a GL texture and sets its
        // frames anew, so scripts go on using strip() and get real pixels.
        m_Things.strip.SetSurface(m_Strip);
        m_Things.strip.SetFrames(2, 2, {UVRect{0, 0, 0.5f, 1}, UVRect{0.5f, 0, 1, 1}});
        m_GlyphTexture = CTexture(m_Glyphs);
        // The font holds a pointer to a fixture member, which TearDown has to clear.
        m_Things.font.Texture = &m_GlyphTexture;
        // Published last, after the steps that can fail.
        g_Renderer = m_Renderer.get();
    }
    void TearDown() override
    {
        g_Renderer = nullptr;
        // m_Things belongs to the base fixture and outlives the pool, so the font and the strip
        // must let go of the pool's surfaces before these are released at the end.
        m_Things.font.Texture = nullptr;
        m_Things.strip.SetSurface(nullptr);
        m_GlyphTexture = CTexture();
        m_Renderer.reset();
        m_Pool.ReleaseAll();
    }

    CSurfacePool m_Pool;
    // Borrowed from m_Pool, which made them; not to be used after ReleaseAll.
    CSurface* m_Strip = nullptr;
    CSurface* m_Glyphs = nullptr;
    CTexture m_GlyphTexture;
    std::unique_ptr<CRenderer> m_Renderer;
};

TEST_P(ScreenScript, Passes) { RunCase("screen.lua"); }

// These cases read the window back, so unlike the recorded ones they depend on GL.
INSTANTIATE_TEST_SUITE_P(Lua, ScreenScript,
                         ::testing::Values("test_textured_quad", "test_text", "test_image", "test_blend_and_color"));
