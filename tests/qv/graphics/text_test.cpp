// Text layout: flag validation, wrapping, justification, vertical alignment,
// hit testing, character rectangles and measuring with a monospaced test font
// (advance 10, PixHeight 20, LineSpacing 4); drawing checked on a recording
// device, and one rendered line compared with a golden picture on real GL.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "GLContext.h"
#include "RecordingDevice.h"
#include "qv/diag/Log.h"
#include "qv/graphics/Font.h"
#include "qv/graphics/Renderer.h"
#include "qv/graphics/Surface.h"
#include "qv/graphics/TextRender.h"
#include "qv/graphics/Texture.h"
#include "qv/graphics/opengl/OpenGLRenderDevice.h"
#include "support/GoldenPng.h"
#include "support/TestFontBlock.h"

using namespace qv::graphics;
using qv::graphics::test::CRecordingDevice;
using qv::graphics::test::CSdlTestHost;
using qv::misc::Rect;
using qv::misc::Vector;

namespace {

struct Layout : ::testing::Test
{
    Layout()
    {
        block = qvtest::BuildFontBlock(qvtest::MonospaceGlyphs(10), metrics);
        font.SetData(reinterpret_cast<const FontDataBlock*>(block.data()));
        qv::diag::CLog::Instance().SetObserver(
            [this](const char*, int, const std::string& text) { lines.push_back(text); });
    }
    ~Layout() override { qv::diag::CLog::Instance().SetObserver({}); }

    Rect<int> CharRect(const wchar_t* text, Rect<int> box, TextFlags flags, uint32_t index)
    {
        Rect<int> r(-1, -1, -1, -1);
        EXPECT_TRUE(tr.GetCharRect(&font, text, box, flags, 0, index, r));
        return r;
    }

    qvtest::TestFontMetrics metrics;
    std::vector<uint32_t> block;
    CFont font;
    CTextRender tr;
    std::vector<std::string> lines;
};

} // namespace

TEST_F(Layout, InvalidFlagsAreLoggedAndRefused)
{
    struct Case
    {
        TextFlags flags;
        const char* message;
    } cases[] = {
        {TextAlignLeft | TextAlignCenterH, "Invalid horizontal text alignment"},
        {TextJustify | TextAlignRight, "Invalid horizontal text alignment"},
        {TextAlignTop | TextAlignBottom, "Invalid vertical text alignment"},
        {TextWordWrap | TextFlag2, "Invalid text wrapping flags"},
        {TextWordWrap | TextFlag4, "Invalid text wrapping flags"},
    };
    for (const Case& c : cases)
    {
        lines.clear();
        Rect<int> r;
        EXPECT_FALSE(tr.GetCharRect(&font, L"abc", Rect<int>(0, 0, 100, 100), c.flags, 0, 0, r));
        int index = 5;
        bool left, upper;
        EXPECT_FALSE(tr.HitTest(&font, L"abc", Rect<int>(0, 0, 100, 100), c.flags, 0, Vector<int>(1, 1), false,
                                index, left, upper));
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), c.message);
    }
    // Measuring clears alignment and wrapping first, so these pass there.
    TextFlags f = TextMeasure | TextAlignLeft | TextAlignCenterH | TextWordWrap;
    uint32_t len = 0;
    EXPECT_TRUE(CTextRender::ValidateFlags(L"abc", f, len));
    EXPECT_EQ(f, TextMeasure | TextFlag2 | TextAlignLeft | TextAlignTop);
    EXPECT_EQ(len, 3u);
    lines.clear();
    EXPECT_FALSE(CTextRender::ValidateFlags(nullptr, f, len));
    EXPECT_EQ(lines.back(), "CTextRender::RenderText - invalid string pointer");
}

TEST_F(Layout, WordWrapBreaksAtTheLastBlankAndConsumesIt)
{
    const Rect<int> box(100, 200, 50, 200);
    // "aaa " is 40 wide; "b" brings the line to 50 = the box width.
    EXPECT_EQ(CharRect(L"aaa bbb ccc", box, TextWordWrap, 2), Rect<int>(120, 200, 10, 20));
    EXPECT_EQ(CharRect(L"aaa bbb ccc", box, TextWordWrap, 4), Rect<int>(100, 224, 10, 20));
    EXPECT_EQ(CharRect(L"aaa bbb ccc", box, TextWordWrap, 8), Rect<int>(100, 248, 10, 20));
    // The consumed blank still belongs to the first line.
    EXPECT_EQ(CharRect(L"aaa bbb ccc", box, TextWordWrap, 3), Rect<int>(130, 200, 10, 20));
    // A word wider than the box is cut after the character that reached it.
    const Rect<int> narrow(0, 0, 25, 200);
    EXPECT_EQ(CharRect(L"abcdef", narrow, TextWordWrap, 2), Rect<int>(20, 0, 10, 20));
    EXPECT_EQ(CharRect(L"abcdef", narrow, TextWordWrap, 3), Rect<int>(0, 24, 10, 20));

    CTextRender::Context ctx;
    ctx.Font = &font;
    ctx.Text = L"abcdef";
    ctx.Length = 6;
    ctx.Box = narrow;
    int width = 0, blanks = 0;
    uint32_t used = 0;
    EXPECT_EQ(CTextRender::MeasureLine(ctx, 0, true, width, used, blanks), CTextRender::LineWrapped);
    EXPECT_EQ(width, 30);
    EXPECT_EQ(used, 3u);
    EXPECT_EQ(CTextRender::MeasureLine(ctx, 3, false, width, used, blanks), CTextRender::LineEnd);
    EXPECT_EQ(blanks, 1); // an unwrapped line reports its blanks + 1
}

TEST_F(Layout, JustificationSpreadsTheFreeWidthOverTheBlanks)
{
    const Rect<int> box(0, 0, 100, 100);
    // 7 characters = 70, three blanks (n = 4): 30 free pixels, 10 per blank.
    EXPECT_EQ(CharRect(L"a b c d", box, TextJustify, 2).X, 30);
    EXPECT_EQ(CharRect(L"a b c d", box, TextJustify, 6).X, 90);
    // One blank (n = 2) is not stretched.
    EXPECT_EQ(CharRect(L"ab c", box, TextJustify, 3).X, 30);
    // Centred and right aligned lines.
    EXPECT_EQ(CharRect(L"abcd", box, TextAlignCenterH, 0).X, 30);
    EXPECT_EQ(CharRect(L"abcd", box, TextAlignRight, 0).X, 60);
    // A line wider than the box starts at 0.
    EXPECT_EQ(CharRect(L"abcdefghijkl", box, TextAlignRight, 0).X, 0);
}

TEST_F(Layout, VerticalCentringAndBottomAlignment)
{
    const Rect<int> box(0, 0, 200, 100);
    // Two lines: 2 x (20 + 4) = 48; (100 - 48) / 2 = 26.
    EXPECT_EQ(CharRect(L"a\nb", box, TextAlignCenterV, 0).Y, 26);
    EXPECT_EQ(CharRect(L"a\nb", box, TextAlignCenterV, 2).Y, 50);
    EXPECT_EQ(CharRect(L"a\nb", box, TextAlignBottom, 0).Y, 52);
    // A closing line feed counts one more, empty line.
    EXPECT_EQ(CharRect(L"a\nb\n", box, TextAlignCenterV, 0).Y, 14);
    // Too many lines: never above the box.
    EXPECT_EQ(CharRect(L"1\n2\n3\n4\n5", box, TextAlignBottom, 0).Y, 0);
}

TEST_F(Layout, CharRectEdges)
{
    Rect<int> r;
    EXPECT_TRUE(tr.GetCharRect(&font, L"", Rect<int>(7, 9, 50, 50), 0, 0, 0, r));
    EXPECT_EQ(r, Rect<int>(7, 9, 0, 0));
    EXPECT_FALSE(tr.GetCharRect(&font, L"abc", Rect<int>(0, 0, 50, 50), 0, 0, 3, r));
    // A character without a glyph reports the next one that has one.
    EXPECT_EQ(CharRect(L"a\x263A" L"b", Rect<int>(0, 0, 100, 50), 0, 1), Rect<int>(10, 0, 10, 20));
}

TEST_F(Layout, HitTestNearestAndExact)
{
    const Rect<int> box(500, 500, 200, 100);
    int index = 0;
    bool left = false, upper = false;
    // Left of the first character of the second line.
    ASSERT_TRUE(tr.HitTest(&font, L"abc\ndef", box, 0, 0, Vector<int>(-5, 40), false, index, left, upper));
    EXPECT_EQ(index, 4);
    EXPECT_TRUE(left);
    EXPECT_FALSE(upper); // 40 is in the lower half of the line at 24..44
    // Right half of "b".
    ASSERT_TRUE(tr.HitTest(&font, L"abc\ndef", box, 0, 0, Vector<int>(17, 3), false, index, left, upper));
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(left);
    EXPECT_TRUE(upper);
    // Far right of the first line: its last character (the line feed sits at 30).
    ASSERT_TRUE(tr.HitTest(&font, L"abc\ndef", box, 0, 0, Vector<int>(150, 3), false, index, left, upper));
    EXPECT_EQ(index, 3);
    // Exact: outside every cell leaves -1; inside hits.
    ASSERT_TRUE(tr.HitTest(&font, L"abc\ndef", box, 0, 0, Vector<int>(150, 3), true, index, left, upper));
    EXPECT_EQ(index, -1);
    ASSERT_TRUE(tr.HitTest(&font, L"abc\ndef", box, 0, 0, Vector<int>(22, 40), true, index, left, upper));
    EXPECT_EQ(index, 6);
    EXPECT_TRUE(left);
    EXPECT_FALSE(upper);
}

TEST_F(Layout, CalcTextSizeIgnoresWrapAndAlignment)
{
    Vector<int> size;
    ASSERT_TRUE(tr.CalcTextSize(&font, L"ab\nabcd", Rect<int>(0, 0, 15, 5),
                                TextWordWrap | TextAlignRight | TextAlignBottom, 0, size));
    EXPECT_EQ(size, Vector<int>(40, 24 + 20));
    ASSERT_TRUE(tr.CalcTextSize(&font, L"", Rect<int>(0, 0, 15, 5), 0, 0, size));
    EXPECT_EQ(size, Vector<int>(0, 0));
    // Only the first `length` characters count.
    ASSERT_TRUE(tr.CalcTextSize(&font, L"abcdef", Rect<int>(0, 0, 15, 5), 0, 2, size));
    EXPECT_EQ(size.X, 20);
}

TEST_F(Layout, KerningAndSymbolGapMoveThePen)
{
    qvtest::TestFontMetrics m;
    m.SymbolGap = 2;
    auto kerned = qvtest::BuildFontBlock({{'A', 10}, {'V', 10}}, m, {{'V', {{'A', -3}}}});
    CFont f;
    f.SetData(reinterpret_cast<const FontDataBlock*>(kerned.data()));
    Rect<int> r;
    ASSERT_TRUE(tr.GetCharRect(&f, L"AV", Rect<int>(0, 0, 100, 100), 0, 0, 1, r));
    EXPECT_EQ(r.X, 10 + 2 - 3);
    EXPECT_EQ(f.GetStringWidth(L"AV"), 10u + 10u + 4u - 3u);
}

TEST_F(Layout, DrawingOnARecordingDevice)
{
    metrics.Padding[0] = 1;
    metrics.Padding[2] = 2;
    metrics.Padding[3] = 3;
    metrics.Baseline = 6;
    metrics.ImageWidth = 100;
    metrics.ImageHeight = 100;
    std::vector<qvtest::TestGlyph> glyphs = {{'a', 10, 0, 0, 8, 25}, {' ', 10}, {'b', 10, 10, 0, 9, 25}};
    auto padded = qvtest::BuildFontBlock(glyphs, metrics);
    CFont f;
    f.SetData(reinterpret_cast<const FontDataBlock*>(padded.data()));
    CSurface surface(100, 100, 0);
    CTexture tex(&surface);
    f.Texture = &tex;

    auto d = std::make_unique<CRecordingDevice>();
    CRecordingDevice* dev = d.get();
    CRenderer renderer(std::move(d));
    // A texture name is needed for glyph quads; a surface without GL texture
    // has none, so only the lines and fills are recorded here.
    ASSERT_TRUE(tr.RenderText(&renderer, nullptr, &f, L"ab a", Rect<int>(100, 50, 300, 100),
                              TextUnderline | TextStrikethrough, 0, Color(255, 0, 0), Color(0, 0, 0, 0),
                              Color(0, 255, 0), Color(255, 0, 0, 255), 1, 2));
    std::vector<std::vector<RenderVertex>> draws = dev->Draws();
    // Lines are drawn as each line starts; the selection when it closes (at
    // the end here), still before the glyphs, which are drawn last.
    ASSERT_EQ(draws.size(), 3u);
    ASSERT_EQ(draws[0].size(), 2u);
    ASSERT_EQ(draws[1].size(), 2u);
    ASSERT_EQ(draws[2].size(), 6u);
    // Underline at Baseline + 8 across the line width (40).
    EXPECT_FLOAT_EQ(draws[0][0].y, 50.0f + 6 + 8);
    EXPECT_FLOAT_EQ(draws[0][0].x, 100.0f);
    EXPECT_FLOAT_EQ(draws[0][1].x, 140.0f);
    // Strikethrough at Baseline + Baseline / 3, over the same width.
    EXPECT_FLOAT_EQ(draws[1][0].y, 50.0f + 6 + 2);
    EXPECT_FLOAT_EQ(draws[1][1].x, 140.0f);
    // Selection covers "b" and the blank: x 110 .. 130, one line high (20 + 2 + 3).
    EXPECT_FLOAT_EQ(draws[2][0].x, 110.0f);
    EXPECT_FLOAT_EQ(draws[2][1].x, 130.0f);
    EXPECT_FLOAT_EQ(draws[2][2].y, 75.0f);
    EXPECT_FALSE(tr.RenderText(&renderer, nullptr, nullptr, L"a", Rect<int>(0, 0, 10, 10), 0, 0, Color(),
                               Color(0, 0, 0, 0), Color(), Color(0, 0, 0, 0), -1, -1));
}

namespace {

// A 16 x 8 font image: "A" a filled 6 x 8 block, "B" a 6 x 8 frame.
std::vector<uint32_t> FontImage()
{
    std::vector<uint32_t> px(16 * 8, 0x00000000u);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 6; ++x)
        {
            px[size_t(y) * 16 + x] = 0xFFFFFFFFu;
            if (x == 0 || x == 5 || y == 0 || y == 7)
                px[size_t(y) * 16 + 8 + x] = 0xFFFFFFFFu;
        }
    return px;
}

std::vector<uint32_t> DrawTextLine()
{
    constexpr int W = CSdlTestHost::kWidth, H = CSdlTestHost::kHeight;
    CRenderer renderer(std::make_unique<qv::graphics::opengl::COpenGLRenderDevice>());
    renderer.SetSourceResolution(W, H);
    renderer.InitWindow(false, true, W, H);
    EXPECT_TRUE(renderer.BeginScene());
    renderer.Clear(Color(0, 0, 0, 255));

    CSurfacePool pool;
    CSurface* s = pool.AddSurface(16, 8, 0);
    pool.CreateTexture(s);
    const std::vector<uint32_t> image = FontImage();
    s->UploadBits(image.data());
    CTexture tex(s);

    qvtest::TestFontMetrics m;
    m.PixHeight = 8;
    m.LineSpacing = 2;
    m.SpaceWidth = 4;
    m.SymbolGap = 1;
    m.Baseline = 1;
    m.ImageWidth = 16;
    m.ImageHeight = 8;
    auto block = qvtest::BuildFontBlock({{'A', 6, 0, 0, 6, 8}, {'B', 6, 8, 0, 6, 8}, {' ', 4}}, m);
    CFont font;
    font.SetData(reinterpret_cast<const FontDataBlock*>(block.data()));
    font.Texture = &tex;
    CTextRender tr;
    EXPECT_TRUE(tr.RenderText(&renderer, nullptr, &font, L"AB BA\nBAB", Rect<int>(4, 4, 56, 40),
                              TextAlignCenterH | TextAlignCenterV | TextUnderline, 0, Color(255, 200, 40),
                              Color(0, 0, 0, 0), Color(40, 160, 255), Color(255, 60, 60, 90), 3, 4));

    std::vector<uint32_t> px;
    int w = 0, h = 0;
    EXPECT_TRUE(renderer.CaptureScreen(px, w, h, Rect<int>(0, 0, W, H)));
    renderer.EndScene();
    pool.ReleaseAll();
    return px;
}

} // namespace

TEST(TextGolden, RenderedLineMatchesGolden)
{
    QV_REQUIRE_GL();
    const std::vector<uint32_t> px = DrawTextLine();
    ASSERT_EQ(px.size(), size_t(CSdlTestHost::kWidth) * CSdlTestHost::kHeight);
    // Rasterisers may differ by a rounding step on edges.
    QV_EXPECT_GOLDEN("text_line.png", px, CSdlTestHost::kWidth, CSdlTestHost::kHeight, 6, 3);
}
