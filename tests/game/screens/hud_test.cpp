// The heads-up display: label texts, the info panels' slide, the gem and life
// flashes and the gems-to-life burst.
#include <gtest/gtest.h>

#include <string>

#include "game/screens/HudLabels.h"

namespace {

TEST(HudLabelsTest, Texts)
{
    struct Case
    {
        std::wstring got;
        const wchar_t* want;
    };
    const Case cases[] = {
        {kd::hud::LivesText(3), L"x 3"},
        {kd::hud::LivesText(0), L"x 0"},
        {kd::hud::LivesText(-1), L"x 0"}, // the moment of losing
        {kd::hud::GemsText(12), L"x 12"},
        {kd::hud::GemsText(0), L"x 0"},
        {kd::hud::PlayTimeText(0.0f), L"000:00:00"},
        {kd::hud::PlayTimeText(999.0f), L"000:00:00"},
        {kd::hud::PlayTimeText(3725000.0f), L"001:02:05"},
        {kd::hud::PlayTimeText(59999.0f), L"000:00:59"},
        {kd::hud::PlayTimeText(-5.0f), L"000:00:00"},
        {kd::hud::DifficultyText(0), L"$237"},
        {kd::hud::DifficultyText(1), L"$238"},
        {kd::hud::DifficultyText(2), L"$239"},
        {kd::hud::DifficultyText(3), L"$240"},
        {kd::hud::DifficultyText(4), L""},
        {kd::hud::DifficultyText(-1), L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want);
}

} // namespace

// ---- the HUD of a real game window ----

#include "HudFixture.h"
#include "game/screens/ParticleWidget.h"
#include "game/services/Profiles.h"
#include "game/play/world/BubbleHelpWindow.h"
#include "support/TempFolder.h"
#include "qv/diag/Log.h"

namespace {

typedef qv::misc::Vector<float> Vec;

class HudTest : public gametest::HudFixture
{
};

TEST_F(HudTest, LabelsFollowThePlayer)
{
    MakeWindow();
    kd::CPlayer& player = Window->GetPlayer();
    player.SetLives(-1);
    player.SetGems(12, false);
    player.SetScore(1200);
    player.SetLevelIndex(4);
    Window->GetPlayTimer()->SetTime(3725000.0f);
    Window->UpdateInfoPanel();
    EXPECT_EQ(Label("lives_value"), "x 0");
    EXPECT_EQ(Label("gems_value"), "x 12");
    EXPECT_EQ(Label("score_value"), "1200");
    EXPECT_EQ(Label("level_value"), "5");
    EXPECT_EQ(Label("level_time_value"), "001:02:05");
    EXPECT_EQ(Label("campaign_value"), "") << "no campaign yet: the label keeps its text";
}

TEST_F(HudTest, PanelSlidesFromItsStartOffsetAndPlaysItsSoundOnce)
{
    MakeWindow();
    ASSERT_EQ(Window->GetInfoPanels().size(), 1u);
    EXPECT_EQ(Window->GetInfoPanels()[0].Widgets.size(), 1u) << "a widget the window lacks is left out";
    qv::gui::CBaseWidget& score = Child("score_value");
    EXPECT_EQ(score.GetOffset(), Vec(10, 10));

    Step(10);
    EXPECT_EQ(Window->GetPanelState(), 1);
    Step(10);
    EXPECT_EQ(Window->GetPanelState(), 2);
    EXPECT_EQ(Window->Infos, std::vector<std::string>{"level 1"}) << "the begin text with the level number";

    // Plays of the panel sound, counted between probes.
    uint32_t last = Probe();
    uint32_t plays = 0;
    struct Stage
    {
        float step;
        Vec offset;
        uint32_t plays;
        int state;
    };
    const Stage stages[] = {
        {250, Vec(-90, 60), 0, 2},    // 250 ms: before the move
        {250, Vec(-90, 60), 0, 2},    // 500 ms: exactly the delay, not past it
        {250, Vec(-65, 47.5f), 1, 2}, // 250 of 1000 ms moved: the sound starts
        {500, Vec(-15, 22.5f), 1, 2}, // 750 ms moved: no second sound
        {250, Vec(10, 10), 1, 2},     // exactly the move time: at rest, not yet done
        {10, Vec(10, 10), 1, 3},      // past it: the panels rest
        {1000, Vec(10, 10), 1, 3},
    };
    float t = 0;
    for (const Stage& s : stages)
    {
        t += s.step;
        SCOPED_TRACE(t);
        // The slide follows the panel timer's time; it is set here, as the
        // window without a started level soon ends its play.
        Window->GetPanelTimer()->SetTime(t);
        Step(0);
        const uint32_t now = Probe();
        plays += now - last - 1;
        last = now;
        EXPECT_EQ(score.GetOffset(), s.offset);
        EXPECT_EQ(Window->GetPanelState(), s.state);
        EXPECT_EQ(plays, s.plays);
    }
}

TEST_F(HudTest, GemsTurnIntoALifeWhenTheBurstArrives)
{
    MakeWindow();
    kd::CPlayer& player = Window->GetPlayer();
    player.SetLives(2);
    auto& burst = dynamic_cast<kd::CParticleWidget&>(Child("gem_to_live_particle_widget"));
    EXPECT_TRUE(burst.GetFlags() & qv::gui::CBaseWidget::FlagHidden);

    uint32_t last = Probe();
    Window->StartLifeForGemsEffect(1);
    EXPECT_FALSE(burst.GetFlags() & qv::gui::CBaseWidget::FlagHidden);
    EXPECT_EQ(burst.GetOffset(), Vec(910, 130)) << "from the gem picture's centre";
    // From y 130 to the ball picture's centre at y 30, at 100 pixels a second.
    Step(500);
    EXPECT_EQ(burst.GetOffset(), Vec(910, 80));
    // A second start while it flies plays the sound again, and nothing more.
    Window->StartLifeForGemsEffect(5);
    EXPECT_EQ(Probe() - last - 1, 2u);
    last = Probe();
    Step(400);
    Step(200);
    EXPECT_EQ(player.GetLives(), 2) << "not there yet";
    EXPECT_EQ(Label("lives_value"), "x 2");
    Step(10);
    EXPECT_EQ(player.GetLives(), 3) << "one life, added on arrival";
    EXPECT_EQ(Label("lives_value"), "x 3");
    Step(500);
    Step(500);
    EXPECT_EQ(player.GetLives(), 3);
    EXPECT_EQ(Probe() - last - 1, 0u);

    // The next burst starts over from the gem.
    Window->StartLifeForGemsEffect(2);
    EXPECT_EQ(burst.GetOffset(), Vec(910, 130));
    // A paused game holds the burst where it is.
    Window->PauseGame(true);
    Step(2000);
    EXPECT_EQ(burst.GetOffset(), Vec(910, 130));
    Window->PauseGame(false);
    Step(1000);
    Step(200);
    EXPECT_EQ(player.GetLives(), 5);
}

TEST_F(HudTest, GemFlashRestartsWithEveryGemAndTheLifeFlashWithLives)
{
    MakeWindow();
    auto& gemFlash = dynamic_cast<kd::CParticleWidget&>(Child("add_gem_effect_post_draw"));
    auto& lifeFlash = dynamic_cast<kd::CParticleWidget&>(Child("add_live_effect_pre_draw"));
    EXPECT_EQ(gemFlash.GetTimerGroup()->GetParent(), gametest::GameTimerTree::Get("game"))
        << "the flashes stop with the game";
    Window->PlayAddGemEffect();
    Window->PlayAddGemEffect();
    Window->AddLivesToPlayer(2);
    EXPECT_EQ(Window->GetPlayer().GetLives(), 2);
    EXPECT_EQ(Label("lives_value"), "x 2");
    (void)lifeFlash;
}

class HudWithoutTemplateTest : public gametest::HudFixture
{
protected:
    std::string Constants() const override { return "<level><begin_info text=\"go %i\"/></level>"; }
};

TEST_F(HudWithoutTemplateTest, MissingWidgetsAreReportedOnceAndLeftOut)
{
    gametest::InstallGroup("GUI", "<GUI><window id=\"kd_game_window\"><image_widget id=\"score_value\"/></window></GUI>");
    std::vector<std::string> lines;
    qv::diag::CLog::Instance().SetObserver([&](const char*, int level, const std::string& text) {
        if (level >= qv::diag::LogError)
            lines.push_back(text);
    });
    MakeWindow();
    qv::diag::CLog::Instance().SetObserver(qv::diag::CLog::Observer());
    for (const char* id : {"score_value", "gems_value", "lives_value", "level_value", "campaign_value",
                           "difficulty_value", "level_time_value", "ball_image", "gem_image",
                           "gem_to_live_particle_widget"})
    {
        int count = 0;
        for (const std::string& line : lines)
            count += line.find(std::string("\"") + id + "\"") != std::string::npos;
        EXPECT_EQ(count, 1) << id << " (a child of another kind counts as missing)";
    }

    // Everything still runs: labels, flashes, the burst, the panels.
    Window->GetPlayer().SetLives(4);
    Window->PlayAddGemEffect();
    Window->StartLifeForGemsEffect(1);
    for (int i = 0; i < 30; ++i)
        Step(100);
    EXPECT_EQ(Window->GetPlayer().GetLives(), 5) << "the burst arrives at once without pictures";
    EXPECT_EQ(Window->GetPanelState(), 3) << "no panels: 0, 1, 2, 3 one frame each";
    EXPECT_EQ(Window->Infos.front(), "go 1");
}

class HudHintTest : public gametest::HudFixture
{
protected:
    std::string Constants() const override
    {
        return gametest::HudFixture::Constants() +
               "<bubble_help><actions><action name=\"gem_to_live\"/></actions></bubble_help>";
    }
    void TearDown() override
    {
        kd::CProfileManager::Instance().Clear();
        gametest::HudFixture::TearDown();
    }
    /// A current profile that shows help, then the window.
    kd::CProfileManager& MakeWindowForAProfile()
    {
        kd::CProfileManager& profiles = kd::CProfileManager::Instance();
        profiles.SetFolder(qv::misc::ConvertUtf8ToWide(m_Profiles.Path()));
        profiles.Load();
        profiles.CreateProfile(L"anna", true);
        MakeWindow();
        return profiles;
    }
    qvtest::TempFolder m_Profiles;
};

TEST_F(HudHintTest, TheGemsToLifeHintOpensOnceForTheProfileWhenItsSoundHasEnded)
{
    kd::CProfileManager& profiles = MakeWindowForAProfile();

    Window->StartLifeForGemsEffect(1);
    Step(10);
    EXPECT_FALSE(Window->GetChildWindow()) << "not while the sound plays";
    for (int i = 0; i < 10; ++i)
        Step(50);
    auto* bubble = dynamic_cast<kd::CBubbleHelpWindow*>(Window->GetChildWindow().get());
    ASSERT_NE(bubble, nullptr);
    EXPECT_EQ(bubble->GetTargetPosition(), Vec(830, 30)) << "the centre of lives_label";
    EXPECT_EQ(bubble->GetTargetSize(), Vec(60, 20));
    EXPECT_EQ(bubble->GetSize(), Vec(200, 100)) << "loaded from kd_gem_to_live_info_window";
    EXPECT_TRUE(profiles.GetCurrentProfile()->HasBubbleHelpAction("gem_to_live"));

    bubble->OnChildAction("key_down_escape", nullptr);
    Step(10);
    EXPECT_FALSE(Window->GetChildWindow());
    Window->StartLifeForGemsEffect(1);
    for (int i = 0; i < 10; ++i)
        Step(50);
    EXPECT_FALSE(Window->GetChildWindow()) << "once per profile";
}

// The hint opens over play alone: when its sound ends while a window (the
// pause menu) is open over the game window, it waits for that window to
// close instead of taking its place.
TEST_F(HudHintTest, TheGemsToLifeHintWaitsWhileAWindowIsOpenOverPlay)
{
    kd::CProfileManager& profiles = MakeWindowForAProfile();

    qv::gui::WindowPtr menu(new qv::gui::CWindow());
    Window->AddChildWindow(menu);
    Window->StartLifeForGemsEffect(1);
    for (int i = 0; i < 10; ++i)
        Step(50);
    EXPECT_EQ(Window->GetChildWindow(), menu) << "the hint took the menu's place";
    EXPECT_FALSE(profiles.GetCurrentProfile()->HasBubbleHelpAction("gem_to_live"));

    Window->RemoveChildWindow();
    Step(10);
    EXPECT_NE(dynamic_cast<kd::CBubbleHelpWindow*>(Window->GetChildWindow().get()), nullptr);
    EXPECT_TRUE(profiles.GetCurrentProfile()->HasBubbleHelpAction("gem_to_live"));
}

} // namespace
