// The timed level text: wait, fade in, shown, fade out, hidden, on the
// game's timers; the label's alpha follows the phase.
#include <gtest/gtest.h>

#include "GameTestEnv.h"
#include "GameplayFixture.h"
#include "game/play/world/ShowText.h"
#include "qv/core/Settings.h"
#include "qv/gui/LabelWidget.h"
#include "qv/gui/WidgetFactory.h"

namespace {

class ShowText : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qv::gui::RegisterStandardWidgets();
        Label = boost::intrusive_ptr<qv::gui::CLabelWidget>(dynamic_cast<qv::gui::CLabelWidget*>(
            qv::gui::CWidgetFactory::Instance().Create(qv::StringA88("label_widget")).get()));
        ASSERT_NE(Label, nullptr);
        Label->SetColor(qv::graphics::Color(200, 10, 20, 30));
    }

    /// Phase lengths 100, 200, 300 and 400 ms.
    static void LoadDurations(kd::CShowText& text, const std::string& attributes =
                                                         "before_show_text=\"100\" go_to_visible=\"200\""
                                                         " show_time=\"300\" go_to_hide=\"400\"")
    {
        qv::core::CSettings doc;
        ASSERT_TRUE(doc.LoadXmlFromString("<?xml version=\"1.0\"?><delay " + attributes + "/>"));
        text.Load(doc.GetFirstChild());
    }
    bool Hidden() const { return Label->GetFlags() & qv::gui::CBaseWidget::FlagHidden; }

    gametest::GameTimerTree Timers;
    boost::intrusive_ptr<qv::gui::CLabelWidget> Label;
};

// The phases in turn, each lasting its duration, with the label's alpha; the
// colour's other channels are the label's own.
TEST_F(ShowText, RunsThroughItsPhases)
{
    kd::CShowText text(Label.get());
    LoadDurations(text);
    text.SetText(L"Level 1");
    EXPECT_EQ(Label->GetText(), L"Level 1");
    text.Hide();
    EXPECT_TRUE(Hidden());

    text.Show();
    EXPECT_FALSE(Hidden());
    EXPECT_EQ(Label->GetColor().Alpha, 0);
    struct Step
    {
        float ms;
        int phase;
        int alpha;
    };
    const Step steps[] = {
        {50, 1, 0},    {60, 2, 0},   // the wait ends after 110 ms
        {100, 2, 127}, {110, 3, 255}, // half faded in, then past the fade-in
        {300, 3, 255}, {10, 4, 255},  // shown for 310 ms
        {200, 4, 127}, {210, 0, 0},   // half faded out, then hidden
    };
    for (const Step& s : steps)
    {
        Timers.Tick(s.ms);
        text.Update();
        EXPECT_EQ(text.GetPhase(), s.phase) << s.ms;
        EXPECT_NEAR(Label->GetColor().Alpha, s.alpha, 1) << s.ms;
        EXPECT_EQ(Label->GetColor().Red, 10);
        EXPECT_EQ(Label->GetColor().Blue, 30);
    }
    EXPECT_TRUE(Hidden());
}

// Durations of 0 flash the text through every phase in four running frames.
TEST_F(ShowText, ZeroDurationsFlashThrough)
{
    kd::CShowText text(Label.get());
    LoadDurations(text, "before_show_text=\"\" go_to_visible=\"0\" show_time=\"0\" go_to_hide=\"0\"");
    text.Show();
    for (int frame = 0; frame < 4; ++frame)
    {
        EXPECT_NE(text.GetPhase(), 0) << frame;
        Timers.Tick(10.0f);
        text.Update();
    }
    EXPECT_EQ(text.GetPhase(), 0);
}

// Paused with the game, the phase and the alpha stand still; Show while
// shown starts over from transparent; ShowImmediately is fully shown.
TEST_F(ShowText, StandsStillWhilePausedAndRestarts)
{
    kd::CShowText text(Label.get());
    LoadDurations(text);
    text.Show();
    Timers.Tick(150.0f);
    text.Update(); // fading in
    Timers.Tick(100.0f);
    text.Update();
    const int alpha = Label->GetColor().Alpha;
    gametest::GameTimerTree::Get("game")->Pause(true);
    for (int i = 0; i < 10; ++i)
    {
        Timers.Tick(100.0f);
        text.Update();
    }
    EXPECT_EQ(text.GetPhase(), 2);
    EXPECT_EQ(Label->GetColor().Alpha, alpha);
    gametest::GameTimerTree::Get("game")->Pause(false);

    text.ShowImmediately();
    EXPECT_EQ(text.GetPhase(), 3);
    text.Show();
    EXPECT_EQ(text.GetPhase(), 1);
    EXPECT_EQ(Label->GetColor().Alpha, 0);
}

// A text without a label keeps its phases and shows nothing.
TEST_F(ShowText, WorksWithoutALabel)
{
    kd::CShowText text(nullptr);
    LoadDurations(text);
    text.SetText(L"x");
    text.Show();
    text.ShowImmediately();
    text.Hide();
    text.Show();
    for (int i = 0; i < 20; ++i)
    {
        Timers.Tick(100.0f);
        text.Update();
    }
    EXPECT_EQ(text.GetPhase(), 0);
    EXPECT_EQ(text.GetText(), L"x");
}

// Absent keys keep their durations.
TEST_F(ShowText, LoadKeepsAbsentDurations)
{
    kd::CShowText text(Label.get());
    LoadDurations(text);
    LoadDurations(text, "show_time=\"900\"");
    EXPECT_EQ(text.GetDuration(1), 100.0f);
    EXPECT_EQ(text.GetDuration(3), 900.0f);
    EXPECT_EQ(text.GetDuration(4), 400.0f);
}

} // namespace
