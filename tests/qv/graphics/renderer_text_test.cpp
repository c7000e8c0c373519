// The renderer's text calls go through its own text renderer: RenderText with
// the renderer's state, RenderString with a 1000 x 1000 box anchored at a
// point. The line background shows where the text was laid out (glyphs need
// a GL texture, which the recording device does not have).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "RecordingDevice.h"
#include "qv/diag/Log.h"
#include "qv/graphics/Font.h"
#include "qv/graphics/Renderer.h"
#include "qv/graphics/TextRender.h"
#include "support/TestFontBlock.h"

using namespace qv::graphics;
using qv::graphics::test::CRecordingDevice;
using qv::misc::Rect;

namespace {

struct VertexBounds
{
    float x0, y0, x1, y1;
};

VertexBounds BoundsOf(const std::vector<RenderVertex>& v)
{
    VertexBounds b{1e9f, 1e9f, -1e9f, -1e9f};
    for (const RenderVertex& p : v)
    {
        b.x0 = std::min(b.x0, p.x);
        b.y0 = std::min(b.y0, p.y);
        b.x1 = std::max(b.x1, p.x);
        b.y1 = std::max(b.y1, p.y);
    }
    return b;
}

struct RendererText : ::testing::Test
{
    RendererText()
    {
        // Advance 10, PixHeight 20, no gap between lines: a line is 20 high.
        metrics.LineSpacing = 0;
        block = qvtest::BuildFontBlock(qvtest::MonospaceGlyphs(10), metrics);
        font.SetData(reinterpret_cast<const FontDataBlock*>(block.data()));
        auto d = std::make_unique<CRecordingDevice>();
        dev = d.get();
        renderer = std::make_unique<CRenderer>(std::move(d));
        qv::diag::CLog::Instance().SetObserver([this](const char*, int, const std::string& t) { lines.push_back(t); });
    }
    ~RendererText() override { qv::diag::CLog::Instance().SetObserver({}); }

    qvtest::TestFontMetrics metrics;
    std::vector<uint32_t> block;
    CFont font;
    CRecordingDevice* dev = nullptr;
    std::unique_ptr<CRenderer> renderer;
    std::vector<std::string> lines;
    const Color back{255, 0, 0}; // opaque red line background
};

} // namespace

TEST_F(RendererText, RenderTextForwardsToTheTextRenderer)
{
    const std::wstring text = L"abc";
    EXPECT_TRUE(renderer->RenderText(&font, text, Rect<int>(100, 50, 300, 100), 0, 0, Color(), back, Color(),
                                     Color(0, 0, 0, 0), -1, -1));
    auto draws = dev->Draws();
    ASSERT_EQ(draws.size(), 1u);
    const VertexBounds b = BoundsOf(draws[0]);
    EXPECT_FLOAT_EQ(b.x0, 100);
    EXPECT_FLOAT_EQ(b.x1, 130);
    EXPECT_FLOAT_EQ(b.y0, 50);
    EXPECT_FLOAT_EQ(b.y1, 70);

    // The wide-string form, right aligned; the text renderer's result comes back.
    EXPECT_TRUE(renderer->RenderText(&font, L"ab", Rect<int>(0, 0, 100, 40), TextAlignRight, 0, Color(), back,
                                     Color(), Color(0, 0, 0, 0), -1, -1));
    draws = dev->Draws();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_FLOAT_EQ(BoundsOf(draws[1]).x0, 80);
    EXPECT_FALSE(renderer->RenderText(nullptr, text, Rect<int>(0, 0, 10, 10), 0, 0, Color(), back, Color(),
                                      Color(0, 0, 0, 0), -1, -1));
    EXPECT_FALSE(renderer->RenderText(&font, static_cast<const wchar_t*>(nullptr), Rect<int>(0, 0, 10, 10), 0, 0,
                                      Color(), back, Color(), Color(0, 0, 0, 0), -1, -1));
    EXPECT_EQ(dev->Draws().size(), 2u);
}

TEST_F(RendererText, RenderStringAnchorsTheTextAtThePoint)
{
    // "abcd" is 40 wide and one 20-pixel line high.
    struct Case { int h, v; float x0, y0; };
    const Case cases[] = {
        {0, 0, 512 - 20, 384 - 10}, // centred on the point
        {1, 1, 512 - 40, 384 - 20}, // ends at the point, bottom on it
        {2, 2, 512, 384},           // starts at the point
        {-1, 0, 512, 384 - 10},
    };
    for (const Case& c : cases)
    {
        dev->Calls.clear();
        renderer->RenderString(&font, std::wstring(L"abcd"), 512.0f, 384.0f, c.h, c.v, 0.0f, Color(), back);
        auto draws = dev->Draws();
        ASSERT_EQ(draws.size(), 1u) << c.h << "/" << c.v;
        const VertexBounds b = BoundsOf(draws[0]);
        EXPECT_FLOAT_EQ(b.x0, c.x0) << c.h << "/" << c.v;
        EXPECT_FLOAT_EQ(b.x1, c.x0 + 40) << c.h << "/" << c.v;
        EXPECT_FLOAT_EQ(b.y0, c.y0) << c.h << "/" << c.v;
        EXPECT_FLOAT_EQ(b.y1, c.y0 + 20) << c.h << "/" << c.v;
    }
}

TEST_F(RendererText, RenderStringWithoutFontOrTextDrawsNothing)
{
    renderer->RenderString(nullptr, L"abc", 10, 10, 0, 0, 0, Color(), back);
    renderer->RenderString(&font, L"", 10, 10, 0, 0, 0, Color(), back);
    renderer->RenderString(&font, std::wstring(), 10, 10, 0, 0, 0, Color(), back);
    renderer->RenderString(&font, static_cast<const wchar_t*>(nullptr), 10, 10, 0, 0, 0, Color(), back);
    EXPECT_TRUE(dev->Draws().empty());
    EXPECT_TRUE(lines.empty()) << lines.front();
}
