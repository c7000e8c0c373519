// The label widget against a fixed-pitch fake font (10 x 20 per character)
// installed through the label's text calls: template keys, justification words,
// font scale, localised text, fitting and the drawing call it makes.
#include <gtest/gtest.h>

#include <cstring>

#include "GuiTestSupport.h"
#include "qv/graphics/RecordingDevice.h"
#include "qv/graphics/Renderer.h"
#include "qv/gui/LabelText.h"
#include "qv/gui/LabelWidget.h"
#include "qv/misc/StringTable.h"

using namespace qv::gui;
using namespace qv::gui::test;
using qv::graphics::Color;
using qv::misc::Rect;
using qv::misc::Vector;

namespace {

// Checks how a label turns template attributes into text flags, font scale, size and a single text
// call, without a real font. The fixture installs four fake text calls before each test and
// restores the defaults afterwards; the fake render call appends its arguments to a shared vector,
// which SetUp empties. Labels come either from Load, which parses an attribute string together
// with a fixed set of templates, or from direct construction with the fake font.
int g_FontToken;
// The result is only an identity and must not be dereferenced, since it points at an int. The
// fakes ignore their font argument, so it merely has to be non-null.
const qv::graphics::CFont* FakeFont()
{
    return reinterpret_cast<const qv::graphics::CFont*>(&g_FontToken);
}

struct DrawCall
{
    std::wstring Text;
    Rect<int> Box;
    uint32_t Flags = 0;
    Color TextColor, BackColor;
};
std::vector<DrawCall> g_Draws;

// The template "nofont" asks for "missing", which ends here as null and gives the tests their
// label without a font.
const qv::graphics::CFont* FindFakeFont(const char* id)
{
    return std::strcmp(id, "test_font") == 0 ? FakeFont() : nullptr;
}

bool CalcTextSize(const qv::graphics::CFont*, const std::wstring& text, const Rect<int>&, uint32_t,
                  Vector<int>& size)
{
    // The box is ignored, so a text is measured as one line: "hello" gives 50 x 20, an empty text
    // 0 x 0.
    size = Vector<int>(static_cast<int>(text.size()) * 10, text.empty() ? 0 : 20);
    return true;
}

bool GetCharRect(const qv::graphics::CFont*, const std::wstring&, const Rect<int>& box, uint32_t, int index,
                 Rect<int>& rect)
{
    const int perLine = box.Width / 10 > 0 ? box.Width / 10 : 1;
    rect = Rect<int>(box.X + (index % perLine) * 10, box.Y + (index / perLine) * 20, 10, 20);
    return true;
}

void RenderText(qv::graphics::CRenderer*, const qv::graphics::CFont*, const std::wstring& text, const Rect<int>& box,
                uint32_t flags, const Color& textColor, const Color& backColor)
{
    g_Draws.push_back(DrawCall{text, box, flags, textColor, backColor});
}

class LabelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetLabelTextCalls(LabelTextCalls{&FindFakeFont, &CalcTextSize, &GetCharRect, &RenderText});
        g_Draws.clear();
        RegisterTestWidgets();
    }
    // The calls are shared by the whole process, so fakes left in place would reach the labels of
    // later tests.
    void TearDown() override { ResetLabelTextCalls(); }

    // A label loaded from `attributes` with the test templates.
    boost::intrusive_ptr<CLabelWidget> Load(const std::string& attributes)
    {
        // With false the root gets no layout pass, so a size read afterwards is the one that
        // loading itself gave the label.
        auto root = BuildRoot("<w><label_widget id=\"l\" " + attributes + "/></w>" + kTemplates, false);
        boost::intrusive_ptr<CLabelWidget> label(Find<CLabelWidget>(*root, "l"));
        // The fixture holds one root at a time. The next Load releases the previous one, and an
        // earlier label then depends on the pointer its test holds.
        m_Keep = root;
        return label;
    }

    static constexpr const char* kTemplates = R"(<templates>
        <label_template id="plain" font="test_font"/>
        <label_template id="underlined" font="test_font" label_underline="true"/>
        <label_template id="nofont" font="missing"/>
    </templates>)";
    boost::intrusive_ptr<CTestRoot> m_Keep;
};

} // namespace

TEST_F(LabelTest, JustificationWords)
{
    // "center" sets both axes, 0x40 and 0x200. A word for one axis leaves the other without a bit,
    // so "top" is 0x100 alone.
    struct Case
    {
        const char* words;
        uint32_t flags;
    } cases[] = {
        {"center", 0x40 | 0x200},
        {"left bottom", 0x20 | 0x400},
        {"right center", 0x80 | 0x200},
        {"top", 0x100},
        {"", 0},
    };
    for (const Case& c : cases)
    {
        auto label = Load(std::string("label_template=\"plain\" justification=\"") + c.words + "\"");
        ASSERT_TRUE(label);
        EXPECT_EQ(label->GetTextFlags(), c.flags) << c.words;
    }
    auto none = Load("label_template=\"plain\"");
    EXPECT_EQ(none->GetTextFlags(), 0u);

    CLabelWidget label;
    label.SetJustifications(JustifyRight, JustifyCenterV);
    EXPECT_EQ(label.GetTextFlags(), 0x280u);
    // Values outside the enumerations add no bit, and the 0x280 of the call before is replaced,
    // not kept.
    label.SetJustifications(static_cast<JustificationH>(5), static_cast<JustificationV>(5));
    EXPECT_EQ(label.GetTextFlags(), 0u);
}

TEST_F(LabelTest, FontScaleClampAndTemplateValue)
{
    CLabelWidget label;
    // The setter clamps to the range 0.1 to 100.
    label.SetFontScale(0.05f);
    EXPECT_FLOAT_EQ(label.GetFontScale(), 0.1f);
    label.SetFontScale(250);
    EXPECT_FLOAT_EQ(label.GetFontScale(), 100);

    // A template value that is too small is dropped in favour of 1.0; it is not raised to 0.1 as
    // the setter would do.
    EXPECT_FLOAT_EQ(Load("label_font_scale=\"0.0005\"")->GetFontScale(), 1.0f);
    EXPECT_FLOAT_EQ(Load("label_font_scale=\"2.5\"")->GetFontScale(), 2.5f);
    CLogCapture log;
    EXPECT_FLOAT_EQ(Load("label_font_scale=\"big\"")->GetFontScale(), 1.0f);
    EXPECT_TRUE(log.Contains("\"big\" of \"label_font_scale\""));
}

TEST_F(LabelTest, TextIsResolvedThroughTheStringTable)
{
    const char xml[] = R"(<?xml version="1.0"?><strings><s id="12">Twelve</s><s id="5">Five</s></strings>)";
    // The length leaves out the terminating zero of the array.
    ASSERT_TRUE(qv::misc::CStringTable::Instance().LoadXmlFromMemory(xml, sizeof xml - 1));
    auto label = Load("text=\"$12 and more\"");
    EXPECT_EQ(label->GetText(), L"Twelve and more");
    // A doubled dollar sign stands for one literal dollar and stops the lookup; a single one would
    // have given "Five".
    label->SetText(L"$$5");
    EXPECT_EQ(label->GetText(), L"$5");
    CLabelWidget built(FakeFont(), L"$5!", "b", 0, 0);
    EXPECT_EQ(built.GetText(), L"Five!");
    // The table is a singleton, so its entries would otherwise stay visible to later tests.
    qv::misc::CStringTable::Instance().Clear();
}

TEST_F(LabelTest, LoadFitsTheTextAndOnlyGrows)
{
    auto label = Load("label_template=\"plain\" text=\"hello\"");
    EXPECT_EQ(label->GetSize(), Vector<float>(50, 20));
    auto wide = Load("label_template=\"plain\" text=\"hello\" width=\"200\" height=\"50\"");
    EXPECT_EQ(wide->GetSize(), Vector<float>(200, 50));

    CLabelWidget fit(FakeFont(), L"twelve chars", "f", 0, 0);
    fit.SetSize(200, 50);
    fit.SetInsets(FloatInsets(2, 3, 4, 5));
    // With false the label may only grow, and 120 x 20 of text already fits into 200 x 50. With
    // true it also shrinks.
    fit.ResizeToFitText(false);
    EXPECT_EQ(fit.GetSize(), Vector<float>(200, 50));
    fit.ResizeToFitText(true);
    // The first two insets are horizontal and add 2 + 3 to the width; the last two are vertical
    // and add 4 + 5 to the height.
    EXPECT_EQ(fit.GetSize(), Vector<float>(120 + 5, 20 + 9));
}

TEST_F(LabelTest, WordBreakPreferredHeightFromTheLastCharacter)
{
    CLabelWidget label(FakeFont(), std::wstring(25, L'x'), "w", 0, 0);
    label.SetWordBreak(true);
    label.SetInsets(FloatInsets(0, 0, 3, 7));
    label.SetSize(100, 10);
    // Ten characters a line: three lines, the last one's bottom at 3 + 60.
    EXPECT_EQ(label.GetPreferredSize(), Vector<float>(100, 63 + 7));
    // Without a last character to measure, the answer is the size set above, and the insets of 3
    // and 7 are not added.
    label.SetText(L"");
    EXPECT_EQ(label.GetPreferredSize(), Vector<float>(100, 10));
}

TEST_F(LabelTest, UnknownFontDrawsNothingAndPrefersNothing)
{
    auto label = Load("label_template=\"nofont\" text=\"abc\"");
    EXPECT_EQ(label->GetFont(), nullptr);
    EXPECT_EQ(label->GetPreferredSize(), Vector<float>(0, 0));
    qv::graphics::CRenderer renderer(std::make_unique<qv::graphics::test::CRecordingDevice>());
    label->Draw(&renderer);
    EXPECT_TRUE(g_Draws.empty());
}

TEST_F(LabelTest, ScaledLabelLaysOutInTheUnscaledBoxAndDrawsWithItsFlags)
{
    auto label = Load(R"(label_template="underlined" text="abc" width="200" height="50" multi_string_flag="true"
                         justification="right bottom" label_font_scale="2")");
    label->SetBackColor(Color(255, 1, 2, 3));
    // The scale reaches the label's matrix in Update, so this has to come before the matrix is
    // read.
    label->Update();
    EXPECT_EQ(label->GetRotation(), qv::misc::MatrixScale(2, 2));
    qv::graphics::CRenderer renderer(std::make_unique<qv::graphics::test::CRecordingDevice>());
    label->Draw(&renderer);
    ASSERT_EQ(g_Draws.size(), 1u);
    EXPECT_EQ(g_Draws[0].Text, L"abc");
    // The box is the label's size divided by the scale, 200 / 2 by 50 / 2; the matrix brings it
    // back to full size.
    EXPECT_EQ(g_Draws[0].Box, Rect<int>(0, 0, 100, 25));
    EXPECT_EQ(g_Draws[0].Flags, 0x80u | 0x400u | 0x8u | 0x1000u);
    EXPECT_EQ(g_Draws[0].TextColor, Color(255, 255, 255, 255));
    EXPECT_EQ(g_Draws[0].BackColor, Color(255, 1, 2, 3));
}

TEST_F(LabelTest, DisabledLabelKeepsItsTransformation)
{
    auto label = Load("label_template=\"plain\" label_font_scale=\"3\"");
    // Update leaves the matrix alone while the flag is set, so the loaded scale of 3 shows only
    // after the flag is removed and Update runs again.
    label->AddFlags(CBaseWidget::FlagDisabled);
    label->Update();
    EXPECT_EQ(label->GetRotation(), qv::misc::FloatMatrix());
    label->RemFlags(CBaseWidget::FlagDisabled);
    label->Update();
    EXPECT_EQ(label->GetRotation(), qv::misc::MatrixScale(3, 3));
}

TEST_F(LabelTest, FrameIsDrawnAroundTheTextBox)
{
    auto device = std::make_unique<qv::graphics::test::CRecordingDevice>();
    // The renderer takes over the device, so this pointer is valid only while the renderer lives.
    auto* dev = device.get();
    qv::graphics::CRenderer renderer(std::move(device));
    CLabelWidget label(FakeFont(), L"ab", "f", 0, 0);
    label.SetSize(40, 30);
    label.SetInsets(FloatInsets(5, 5, 5, 5));
    label.SetDrawFrame(true);
    label.Draw(&renderer);
    auto draws = dev->Draws();
    // The text goes to the fake call, so the device records just the frame, one draw per side.
    // Insets of 5 in a 40 x 30 label put it at x 5 to 35 and y 5 to 25.
    ASSERT_EQ(draws.size(), 4u);
    EXPECT_FLOAT_EQ(draws[0][0].x, 5);
    EXPECT_FLOAT_EQ(draws[0][1].x, 35);
    EXPECT_FLOAT_EQ(draws[1][1].y, 25);
}

TEST_F(LabelTest, MeasuredIntoTheLayout)
{
    auto root = BuildRoot(std::string(R"(<w height="30">
        <label_widget id="l" label_template="plain" text="hello"/>
        <probe_widget id="next" width="10"/>
    </w>)") + kTemplates);
    CWidget* next = Find(*root, "next");
    ASSERT_TRUE(next);
    // The label has no width of its own; five characters make it 50 wide, and the probe's 10 bring
    // the root to 60.
    EXPECT_FLOAT_EQ(next->GetOffset().X, 50);
    EXPECT_EQ(root->GetSize(), Vector<float>(60, 30));
}
