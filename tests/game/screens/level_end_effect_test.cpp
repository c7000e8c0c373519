// The level-end show of the game window: the background effect chosen per
// background without repeating itself, the final sound and the music delay,
// the show starting, and the difficulty dialog shown once per profile.
#include <gtest/gtest.h>

#include <functional>

#include "GameWindowFixture.h"
#include "game/play/world/Background.h"
#include "game/services/GameRandom.h"

using gamewindowtest::GameWindowFixture;

namespace {

class LevelEndEffect : public GameWindowFixture
{
protected:
    void TearDown() override
    {
        kd::SetGameRandSource({});
        GameWindowFixture::TearDown();
    }
    /// The draw that picks index `i` of `n` effects.
    static int DrawFor(int i, int n) { return static_cast<int>(2147483648.0 * (i + 0.5) / n); }
    int Index(const kd::CGameWindow& window) const { return window.GetLastFinalEffectIndex(); }
};

// The same background on consecutive levels never gets the effect it got
// last time, even when the draws keep asking for it; another background in
// between allows it again.
TEST_F(LevelEndEffect, NeverRepeatsAnEffectForTheSameBackground)
{
    kd::CGameWindow& window = MakeWindow();
    kd::CBackgroundWidget* widget = window.GetFinalEffectBackground();
    ASSERT_NE(widget, nullptr);

    std::vector<int> draws;
    kd::SetGameRandSource([&draws]() {
        const int d = draws.empty() ? 0 : draws.front();
        if (!draws.empty())
            draws.erase(draws.begin());
        return d;
    });

    draws = {DrawFor(1, 3)};
    window.PrepareFinalEffect("forest_fx", false);
    EXPECT_EQ(Index(window), 1);
    EXPECT_EQ(widget->GetBackgroundId(), "fx_b");

    draws = {DrawFor(1, 3), DrawFor(1, 3), DrawFor(2, 3)};
    window.PrepareFinalEffect("forest_fx", false);
    EXPECT_EQ(Index(window), 2);
    EXPECT_EQ(widget->GetBackgroundId(), "fx_c");
    EXPECT_TRUE(draws.empty());

    // A source stuck on one answer does not hang the level start.
    kd::SetGameRandSource([]() { return DrawFor(2, 3); });
    window.PrepareFinalEffect("forest_fx", false);
    EXPECT_NE(Index(window), 2);

    // Another background in between: the same index may come again.
    kd::SetGameRandSource([]() { return DrawFor(0, 2); });
    window.PrepareFinalEffect("lake_fx", false);
    EXPECT_EQ(Index(window), 0);
    kd::SetGameRandSource([]() { return DrawFor(0, 3); });
    window.PrepareFinalEffect("forest_fx", false);
    EXPECT_EQ(Index(window), 0);
    EXPECT_EQ(widget->GetBackgroundId(), "fx_a");

    // Many random levels on one background: no two in a row alike.
    kd::SetGameRandSource({});
    int last = Index(window);
    for (int i = 0; i < 200; ++i)
    {
        window.PrepareFinalEffect("forest_fx", false);
        ASSERT_NE(Index(window), last);
        last = Index(window);
    }
}

// The sounds and the music delay of a setting, per level kind.
TEST_F(LevelEndEffect, ChoosesSoundAndMusicDelay)
{
    kd::CGameWindow& window = MakeWindow();
    kd::CBackgroundWidget* widget = window.GetFinalEffectBackground();
    ASSERT_NE(widget, nullptr);

    window.PrepareFinalEffect("forest_fx", false);
    EXPECT_EQ(window.GetFinalSoundName(), "level_end");
    EXPECT_EQ(window.GetMusicRestoreDelay(), 3000000.0f);

    // The last level takes the named effect without a draw and the campaign
    // sound, whose length (unknown here: 0) keeps the music lowered.
    kd::SetGameRandSource([]() -> int { ADD_FAILURE() << "no draw on the last level"; return 0; });
    window.PrepareFinalEffect("forest_fx", true);
    EXPECT_EQ(widget->GetBackgroundId(), "fx_last");
    EXPECT_EQ(window.GetFinalSoundName(), "campaign_end");
    EXPECT_EQ(window.GetMusicRestoreDelay(), 0.0f);
    kd::SetGameRandSource({});

    // The last level without a campaign sound falls back to the level sound.
    window.PrepareFinalEffect("lake_fx", true);
    EXPECT_EQ(window.GetFinalSoundName(), "lake_end");
    EXPECT_EQ(window.GetMusicRestoreDelay(), 3000000.0f);

    // A single effect is taken as it is.
    window.PrepareFinalEffect("single_fx", false);
    EXPECT_EQ(widget->GetBackgroundId(), "fx_c");
    EXPECT_EQ(window.GetFinalSoundName(), "");

    // No setting: no sound, no effect; the delay stays.
    window.PrepareFinalEffect("desert_fx", false);
    EXPECT_EQ(window.GetFinalSoundName(), "");
    EXPECT_EQ(widget->GetBackground(), nullptr);
    EXPECT_EQ(window.GetMusicRestoreDelay(), 3000000.0f);
}

// The show: stopped (hidden) when the level starts, played from the start
// when the level is finished, on the game's timers.
TEST_F(LevelEndEffect, ShowStartsWhenTheLevelIsFinished)
{
    kd::CGameWindow& window = MakeWindow();
    kd::CBackgroundWidget* widget = window.GetFinalEffectBackground();
    ASSERT_NE(widget, nullptr);
    window.PrepareFinalEffect("forest_fx", false);
    window.StopBackground();
    EXPECT_TRUE(widget->IsStopped());
    EXPECT_TRUE(widget->GetFlags() & qv::gui::CBaseWidget::FlagHidden);

    window.OnLevelFinished();
    EXPECT_FALSE(widget->IsStopped());
    EXPECT_FALSE(widget->GetFlags() & qv::gui::CBaseWidget::FlagHidden);
    ASSERT_NE(widget->GetBackground(), nullptr);
    EXPECT_EQ(widget->GetBackground()->GetTimerGroup()->GetParent(), gametest::GameTimerTree::Get("game"));
}

// The difficulty dialog comes once per profile: it pauses the game, asks the
// scripts for the menu and records itself in the options file.
TEST_F(LevelEndEffect, DifficultyDialogOncePerProfile)
{
    kd::CProfile* ann = kd::CProfileManager::Instance().CreateProfile(L"Ann", true);
    kd::CGameOptions::Instance().SelectProfileOptions(ann->GetGUID());
    kd::CGameWindow& window = Start();
    window.ShowDifficultyDialog();
    EXPECT_EQ(Main.Calls(), "difficulty");
    EXPECT_TRUE(window.IsPaused());
    EXPECT_TRUE(kd::CGameOptions::Instance().GetCurrentProfileOptions().dif_dialog_showed);

    window.PauseGame(false);
    window.ShowDifficultyDialog();
    EXPECT_EQ(Main.Calls(), "difficulty");
    EXPECT_FALSE(window.IsPaused());

    // A later session reads the mark back from the options file.
    kd::CGameOptions::Instance().SetDifDialogShowed(false);
    kd::CGameOptions::Instance().Load();
    kd::CGameOptions::Instance().SelectProfileOptions(ann->GetGUID());
    EXPECT_TRUE(kd::CGameOptions::Instance().GetCurrentProfileOptions().dif_dialog_showed);
}

} // namespace
