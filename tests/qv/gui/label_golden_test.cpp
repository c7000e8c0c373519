// A label drawn for real (offscreen GL context, Mesa llvmpipe) with a small
// generated bitmap font, compared with a golden picture. Set QV_UPDATE_GOLDEN=1
// to rewrite the golden after a deliberate change.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "support/GoldenPng.h"
#include "support/TestFontBlock.h"
#include "qv/graphics/Font.h"
#include "qv/graphics/GLContext.h"
#include "qv/graphics/Renderer.h"
#include "qv/graphics/Surface.h"
#include "qv/graphics/Texture.h"
#include "qv/graphics/opengl/OpenGLRenderDevice.h"
#include "qv/gui/LabelText.h"
#include "qv/gui/LabelWidget.h"

using namespace qv::gui;
using namespace qv::gui::test;
using qv::graphics::Color;
using qv::misc::Rect;
using qv::misc::Vector;

namespace {

using qv::graphics::test::H;
using qv::graphics::test::W;

// A 16 x 12 atlas: an "H" in the left half, an "i" in the right half.
std::vector<uint32_t> Atlas()
{
    // Pixels are stored row by row, 16 to a row, and start at zero; set() makes one fully white
    // and opaque. The letters stay within columns 0-7 and 8-15, which match the glyph rectangles
    // set in DrawLabel.
    std::vector<uint32_t> px(16 * 12, 0u);
    auto set = [&](int x, int y) { px[size_t(y) * 16 + x] = 0xFFFFFFFFu; };
    for (int y = 1; y <= 10; ++y)
    {
        set(1, y);
        set(6, y);
    }
    for (int x = 1; x <= 6; ++x)
        set(x, 5), set(x, 6);
    // The stem of the "i" fills rows 4 to 10 and its dot rows 1 and 2; the empty row 3 keeps them
    // apart.
    for (int y = 4; y <= 10; ++y)
        set(11, y), set(12, y);
    set(11, 1), set(12, 1), set(11, 2), set(12, 2);
    return px;
}

// A global, because the label code looks fonts up through a plain function pointer that can't
// carry state. It points to a local of DrawLabel and is null outside that call.
const qv::graphics::CFont* g_GoldenFont = nullptr;
const qv::graphics::CFont* FindTestFont(const char* id)
{
    return std::strcmp(id, "golden_font") == 0 ? g_GoldenFont : nullptr;
}

// Draws one label and returns the captured pixels. Checks in here are EXPECT ones because a fatal
// ASSERT can't be used in a function that returns a value, so the code after a failed check still
// runs.
std::vector<uint32_t> DrawLabel()
{
    // Declared first and so destroyed last: the surfaces and the texture below depend on the GL
    // context that its window provides.
    qv::graphics::CRenderer renderer(std::make_unique<qv::graphics::opengl::COpenGLRenderDevice>());
    renderer.SetSourceResolution(W, H);
    EXPECT_TRUE(renderer.InitWindow(false, true, W, H));
    EXPECT_TRUE(renderer.BeginScene());

    qv::graphics::CSurfacePool pool;
    qv::graphics::CSurface* s = pool.AddSurface(16, 12, 0);
    pool.CreateTexture(s);
    const std::vector<uint32_t> atlas = Atlas();
    // The texture is created before the pixels are uploaded into it.
    s->UploadBits(atlas.data());
    qv::graphics::CTexture tex(s);

    qvtest::TestFontMetrics m;
    m.PixHeight = 12;
    m.SpaceWidth = 8;
    m.LineSpacing = 2;
    m.Baseline = 2;
    m.ImageWidth = 16;
    m.ImageHeight = 12;
    std::vector<qvtest::TestGlyph> glyphs = qvtest::MonospaceGlyphs(8);
    // Just the two letters that the atlas holds get a picture, each an 8 x 12 cell; the other
    // glyphs keep the values from MonospaceGlyphs.
    for (qvtest::TestGlyph& g : glyphs)
    {
        if (g.Code == 'H')
            g.X = 0, g.Y = 0, g.Width = 8, g.Height = 12;
        if (g.Code == 'i')
            g.X = 8, g.Y = 0, g.Width = 8, g.Height = 12;
    }
    const std::vector<uint32_t> block = qvtest::BuildFontBlock(glyphs, m);
    qv::graphics::CFont font;
    font.SetData(reinterpret_cast<const qv::graphics::FontDataBlock*>(block.data()));
    font.Texture = &tex;
    g_GoldenFont = &font;
    // Installed before the tree is built, so that the template's "golden_font" can be resolved to
    // the local font.
    SetLabelTextCalls(LabelTextCalls{&FindTestFont, nullptr, nullptr, nullptr});

    auto root = BuildRoot(R"(<w>
        <label_widget id="l" abs_pos="true" x="4" y="6" width="56" height="36" label_template="t"
                      text="HiH iH" multi_string_flag="true" justification="center" color="#255 255 230 160">
            <insets left="2" right="2" top="2" bottom="2"/>
        </label_widget>
    </w>
    <templates><label_template id="t" font="golden_font"/></templates>)");
    CLabelWidget* label = Find<CLabelWidget>(*root, "l");
    EXPECT_TRUE(label);
    // The check above doesn't stop the function, so a label that was not found must not be
    // dereferenced.
    if (label)
    {
        label->SetBackColor(Color(255, 0, 0, 160));
        label->SetDrawFrame(true);
    }
    root->Update();
    renderer.Clear(Color(255, 24, 24, 24));
    root->Draw(&renderer);

    std::vector<uint32_t> px;
    int w = 0, h = 0;
    // The pixels are read after the label is drawn and before the scene ends.
    EXPECT_TRUE(renderer.CaptureScreen(px, w, h, Rect<int>(0, 0, W, H)));
    renderer.EndScene();
    // The tree goes first, while the font and texture it drew with still exist. Then the lookup
    // and the global are cleared, since the font dies on return, and the pool is emptied while the
    // renderer is still alive.
    root.reset();
    ResetLabelTextCalls();
    g_GoldenFont = nullptr;
    pool.ReleaseAll();
    return px;
}

} // namespace

TEST(LabelGolden, CentredWrappedTextWithBackColourAndFrame)
{
    QV_REQUIRE_GL();
    const std::vector<uint32_t> px = DrawLabel();
    // A capture of the wrong size ends the test here, before the pixels are compared as a W x H
    // picture.
    ASSERT_EQ(px.size(), size_t(W) * H);

    // Rasterisers may differ by a rounding step on edges.
    QV_EXPECT_GOLDEN("label.png", px, W, H, 6, 3);
}

TEST(LabelGolden, MeasuresThroughTheRealTextLayout)
{
    qvtest::TestFontMetrics m;
    m.PixHeight = 12;
    m.SpaceWidth = 8;
    // Measuring needs glyph metrics but no texture or window, so this test runs without a GL
    // context.
    const std::vector<uint32_t> block = qvtest::BuildFontBlock(qvtest::MonospaceGlyphs(8), m);
    qv::graphics::CFont font;
    font.SetData(reinterpret_cast<const qv::graphics::FontDataBlock*>(block.data()));
    CLabelWidget label(&font, L"HiH iH", "l", 0, 0);
    label.SetInsets(FloatInsets(2, 3, 4, 5));
    const Vector<float> pref = label.GetPreferredSize();
    // Six characters of 8 pixels make 48, plus the left and right insets 2 + 3. The height is one
    // line of 12 plus the top and bottom insets 4 + 5.
    EXPECT_FLOAT_EQ(pref.X, 48 + 5);
    EXPECT_FLOAT_EQ(pref.Y, 12 + 9);
    label.ResizeToFitText(true);
    EXPECT_EQ(label.GetSize(), pref);
    // Wrapped at 3 characters a line: the last character sits on the second line.
    label.SetWordBreak(true);
    // The width of 29 less insets of 5 leaves 24 pixels, or three characters. The height of 10 is
    // less than one line needs, so a preferred height above 21 has to come from the wrapped text
    // and not from the size set here.
    label.SetSize(24 + 5, 10);
    EXPECT_GT(label.GetPreferredSize().Y, 12 + 4 + 5);
}
