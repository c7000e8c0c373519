// The credits scroller: the mark-up laid out as a column of labels and
// pictures (gaps, scales and colours that carry over to the next pass, empty
// lines), the column rising by its own height and built again once it has
// left, and damaged mark-up laid out without hanging.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GameTestEnv.h"
#include "TestTextures.h"
#include "TinyFont.h"
#include "WidgetClock.h"
#include "game/screens/CreditsWidget.h"
#include "qv/gui/ImageWidget.h"
#include "qv/gui/LabelWidget.h"
#include "support/LogCapture.h"

namespace {

using qv::gui::CLabelWidget;

class Credits : public ::testing::Test
{
protected:
    Credits()
    {
        gametest::InstallConstants("<credits><speed value=\"100\"/></credits>");
        Slide.reset(new kd::CTextSlideWidget());
        Slide->SetSize(200, 600);
        // One line of the font, measured the way the widget measures it.
        boost::intrusive_ptr<CLabelWidget> probe(
            new CLabelWidget(qv::core::CFontManager::Instance().GetItem("tiny"), L"A", qv::StringA88(), 0, 0));
        probe->SetInsets(qv::gui::FloatInsets());
        H = probe->GetPreferredSize().Y;
    }
    ~Credits() override { gametest::InstallConstants(""); }

    /// The children in the order they were laid out.
    std::vector<qv::gui::CWidget*> Column() const
    {
        std::vector<qv::gui::CWidget*> out;
        for (auto it = Slide->GetWidgets().rbegin(); it != Slide->GetWidgets().rend(); ++it)
            out.push_back(it->get());
        return out;
    }
    static CLabelWidget* Label(qv::gui::CWidget* w) { return dynamic_cast<CLabelWidget*>(w); }

    gametest::TinyFont Font;
    gametest::WidgetClock Clock;
    boost::intrusive_ptr<kd::CTextSlideWidget> Slide;
    float H = 0;
};

TEST_F(Credits, GapsAndScalesPlaceTheCentredLines)
{
    ASSERT_GT(H, 0);
    Slide->Detect("AB\n{{40}B\n{2}AB\n{1}A", "tiny");
    const auto col = Column();
    ASSERT_EQ(col.size(), 4u);
    const struct
    {
        const wchar_t* text;
        float x, y, scale;
    } expected[] = {
        {L"AB", 93, 0, 1},
        {L"B", 96.5f, H + 40, 1},
        {L"AB", 86, 2 * H + 40, 2},
        {L"A", 96.5f, 4 * H + 40, 1},
    };
    for (size_t i = 0; i < col.size(); ++i)
    {
        CLabelWidget* l = Label(col[i]);
        ASSERT_NE(l, nullptr) << i;
        EXPECT_EQ(l->GetText(), expected[i].text) << i;
        EXPECT_FLOAT_EQ(l->GetOffset().X, expected[i].x) << i;
        EXPECT_FLOAT_EQ(l->GetOffset().Y, expected[i].y) << i;
        EXPECT_FLOAT_EQ(l->GetFontScale(), expected[i].scale) << i;
    }
    EXPECT_FLOAT_EQ(Slide->GetYCursor(), 5 * H + 40);
    EXPECT_FLOAT_EQ(Slide->GetScrollTime(), (5 * H + 40) / 100 * 1000);
}

TEST_F(Credits, NewlinesMakeLinesAndEmptyLinesOfFullHeight)
{
    const struct
    {
        const char* text;
        std::vector<std::wstring> lines;
    } cases[] = {
        {"A\nB", {L"A", L"B"}},
        {"A\n\nB", {L"A", L"\n", L"B"}},
        {"\nA", {L"\n", L"A"}},
        {"A\n", {L"A"}},
    };
    for (const auto& c : cases)
    {
        Slide->RemoveAllWidgets();
        Slide->Detect(c.text, "tiny");
        const auto col = Column();
        ASSERT_EQ(col.size(), c.lines.size()) << c.text;
        float y = 0;
        for (size_t i = 0; i < col.size(); ++i)
        {
            EXPECT_EQ(Label(col[i])->GetText(), c.lines[i]) << c.text << " line " << i;
            EXPECT_FLOAT_EQ(col[i]->GetOffset().Y, y) << c.text << " line " << i;
            EXPECT_GT(col[i]->GetSize().Y, 0) << "even an empty line takes a line's height";
            y += col[i]->GetSize().Y;
        }
    }
}

TEST_F(Credits, ScaleAndColourCarryOverToTheNextPass)
{
    Slide->Detect("A<255 10 20 30>{3}", "tiny");
    ASSERT_EQ(Column().size(), 1u);
    EXPECT_FLOAT_EQ(Label(Column()[0])->GetFontScale(), 1);
    EXPECT_FLOAT_EQ(Slide->GetScale(), 3);
    EXPECT_EQ(Slide->GetTextColor().Red, 10);

    // The column rises by its own height: after the scroll it is gone, and
    // the next pass lays it out again in the scale and colour the last left.
    Clock.Advance(Slide->GetScrollTime() + 1);
    Slide->Update();
    Slide->Update();
    Slide->Update();
    const auto col = Column();
    ASSERT_EQ(col.size(), 1u);
    EXPECT_FLOAT_EQ(col[0]->GetOffset().Y, 0);
    EXPECT_FLOAT_EQ(Label(col[0])->GetFontScale(), 3);
    EXPECT_EQ(col[0]->GetColor().Red, 10);
    EXPECT_EQ(col[0]->GetColor().Alpha, 255);
}

TEST_F(Credits, ChildrenLeaveOnlyOnceTheirBottomEdgeHasPassedTheTop)
{
    Slide->Detect("A\nB", "tiny");
    ASSERT_EQ(Column().size(), 2u);
    // Half-way the first line (0..H) has risen to -H..0: gone; the second still shows.
    Clock.Advance(Slide->GetScrollTime() / 2 + 1);
    Slide->Update();
    Slide->Update();
    ASSERT_EQ(Column().size(), 1u);
    EXPECT_EQ(Label(Column()[0])->GetText(), L"B");
    Clock.Advance(Slide->GetScrollTime() / 2);
    Slide->Update();
    Slide->Update();
    // Rebuilt: two lines from the top again.
    ASSERT_EQ(Column().size(), 2u);
    EXPECT_FLOAT_EQ(Column()[0]->GetOffset().Y, 0);
}

TEST_F(Credits, DamagedMarkUpIsLaidOutWithoutHanging)
{
    const struct
    {
        const char* text;
        std::vector<std::wstring> lines;
    } cases[] = {
        {"]", {L"]"}},
        {"A]B", {L"A", L"]B"}},
        {">}", {L">", L"}"}},
        {"<1 2>A", {L"A"}},
        {"A{{40", {L"A"}},  // a cut-off gap adds nothing
        {"A<1 2 3 4", {L"A"}},
        {"[", {}},
        {"{", {}},
        {"{{", {}},
        {"<", {}},
        {"[ab<255 255 255 255>A", {L"A"}},
        {"]]]<1 2>}}{x}A", {L"]", L"]", L"]", L"}", L"}", L"A"}},
    };
    for (const auto& c : cases)
    {
        Slide.reset(new kd::CTextSlideWidget());
        Slide->SetSize(200, 600);
        Slide->Detect(c.text, "tiny");
        std::vector<std::wstring> lines;
        for (qv::gui::CWidget* w : Column())
            if (CLabelWidget* l = Label(w))
                lines.push_back(l->GetText());
        EXPECT_EQ(lines, c.lines) << c.text;
        // A colour tag with fewer than four numbers keeps the colour.
        EXPECT_EQ(Slide->GetTextColor().Alpha, 255) << c.text;
        EXPECT_EQ(Slide->GetTextColor().Red, 255) << c.text;
    }
    // "{x}" has no number: scale 0 (the label keeps its own lower limit).
    EXPECT_FLOAT_EQ(Slide->GetScale(), 0);
}

TEST_F(Credits, PicturesAreCentredAndAnUnknownOneTakesNoSpace)
{
    ASSERT_TRUE(gametest::DeclareTestTextures());
    // The test textures are never loaded: give "bg_rock" its 20 x 10 frame meanwhile.
    qv::graphics::CTexture* rock = qv::core::CTextureManager::Instance().GetItem("bg_rock");
    const qv::graphics::TexImageRecord* unloaded = rock->GetFrameTable();
    rock->SetFrames(20, 10, {qv::graphics::UVRect{0.0f, 0.0f, 1.0f, 1.0f}});
    Slide->Detect("[bg_rock]A[no_such_picture]B", "tiny");
    rock->SetFrameTable(unloaded, false);
    const auto col = Column();
    ASSERT_EQ(col.size(), 4u);
    ASSERT_NE(dynamic_cast<qv::gui::CImageWidget*>(col[0]), nullptr);
    EXPECT_FLOAT_EQ(col[0]->GetSize().X, 20);
    EXPECT_FLOAT_EQ(col[0]->GetSize().Y, 10);
    EXPECT_FLOAT_EQ(col[0]->GetOffset().X, 90);
    EXPECT_FLOAT_EQ(col[1]->GetOffset().Y, 10);
    EXPECT_FLOAT_EQ(col[2]->GetSize().Y, 0);
    EXPECT_FLOAT_EQ(col[3]->GetOffset().Y, 10 + H);
}

TEST_F(Credits, WithoutAUsableSpeedTheColumnRisesInTenSeconds)
{
    for (const char* constants : {"", "<credits><speed value=\"0\"/></credits>",
                                  "<credits><speed value=\"fast\"/></credits>"})
    {
        gametest::InstallConstants(constants);
        Slide->RemoveAllWidgets();
        Slide->Detect("A\nB\nA\nB", "tiny");
        EXPECT_FLOAT_EQ(Slide->GetScrollTime(), 10000) << constants;
    }
}

TEST_F(Credits, DetectingAgainKeepsTheOldColumnAndMovesEveryChild)
{
    Slide->Detect("A", "tiny");
    Clock.Advance(Slide->GetScrollTime() / 4);
    Slide->Update();
    const float oldY = Column()[0]->GetOffset().Y;
    EXPECT_LT(oldY, 0);
    Slide->Detect("B", "tiny");
    const auto col = Column();
    ASSERT_EQ(col.size(), 2u);
    EXPECT_FLOAT_EQ(col[1]->GetOffset().Y, 0);
    EXPECT_EQ(col[0]->GetEffects().size(), 2u);
}

TEST_F(Credits, AnEmptyTextOrAnUnknownFontNeverStopsTheWidget)
{
    Slide->Detect("", "tiny");
    for (int i = 0; i < 3; ++i)
        Slide->Update();
    EXPECT_TRUE(Slide->GetWidgets().empty());
    Slide->Detect("A\nB", "no_such_font");
    for (int i = 0; i < 3; ++i)
    {
        Clock.Advance(16);
        Slide->Update();
    }
    SUCCEED();
}

// A column without a usable font takes no space, so it leaves and comes back
// every other frame: what is wrong with the text is told once, when the text
// comes, not at every rebuild; a script that gives the text again is told again.
TEST_F(Credits, AnUnknownFontOrABrokenColourIsReportedOnceNotAtEveryRebuild)
{
    qvtest::CLogCapture log;
    Slide->Detect("<1 2>A\nB", "no_such_font");
    for (int i = 0; i < 60; ++i)
    {
        Clock.Advance(16);
        Slide->Update();
    }
    EXPECT_FALSE(Slide->GetWidgets().empty()) << "the column is laid out again";
    EXPECT_EQ(log.Count("no font \"no_such_font\""), 1);
    EXPECT_EQ(log.Count("needs four numbers"), 1);

    Slide->Detect("A", "no_such_font");
    EXPECT_EQ(log.Count("no font \"no_such_font\""), 2);
}

} // namespace
