// The player's state in its game window: every change refreshes the HUD, and
// collecting gems up to a multiple of the difficulty's count buys a life.
#include "HudFixture.h"
#include "game/services/Difficulty.h"
#include "game/play/world/PlayerState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class PlayerStateTest : public gametest::HudFixture
{
protected:
    void SetUp() override
    {
        gametest::HudFixture::SetUp();
        m_OldDifficulty = kd::CDifficulty::Instance().GetDifficultyLevel();
    }
    void TearDown() override
    {
        kd::CDifficulty::Instance().SetDifficultyLevel(m_OldDifficulty);
        gametest::HudFixture::TearDown();
    }
    std::string Constants() const override
    {
        return gametest::HudFixture::Constants() +
               "<live><gem text=\"gems %i\"/></live>"
               "<difficulty_levels><gems_for_getting_life easy=\"100\" normal=\"50\" hard=\"0\"/>"
               "</difficulty_levels>";
    }
    bool BurstFlying() const
    {
        return !(Child("gem_to_live_particle_widget").GetFlags() & qv::gui::CBaseWidget::FlagHidden);
    }

    int32_t m_OldDifficulty = 1;
};

} // namespace

TEST_F(PlayerStateTest, EverySetterRefreshesTheHud)
{
    MakeWindow();
    kd::CPlayer& p = Window->GetPlayer();
    EXPECT_EQ(p.GetOwner(), Window.get());
    EXPECT_EQ(p.GetLives(), 0);
    EXPECT_EQ(p.GetCampaign(), nullptr);
    p.SetLives(3);
    EXPECT_EQ(Label("lives_value"), "x 3");
    p.SetScore(1200);
    EXPECT_EQ(Label("score_value"), "1200");
    p.SetLevelIndex(4);
    EXPECT_EQ(Label("level_value"), "5");
    p.SetGems(7, false);
    EXPECT_EQ(Label("gems_value"), "x 7");
    EXPECT_EQ(p.GetLives(), 3);
    EXPECT_EQ(p.GetScore(), 1200);
    EXPECT_EQ(p.GetLevelIndex(), 4);
    EXPECT_EQ(p.GetGems(), 7u);
}

TEST_F(PlayerStateTest, ReachingAMultipleOfTheGemCountAwardsALife)
{
    struct Case
    {
        int difficulty;
        uint32_t from, to;
        bool may;
        bool award;
    } const cases[] = {
        {0, 99, 100, true, true},   // easy: every 100 gems
        {0, 95, 105, true, false},  // a jump over the multiple
        {0, 100, 100, true, false}, // the same count again
        {0, 250, 200, true, false}, // fewer gems
        {0, 99, 100, false, false}, // not allowed to award
        {1, 49, 50, true, true},    // normal: every 50
        {1, 99, 100, true, true},
        {2, 9, 10, true, false},    // hard: 0 awards nothing (no division by 0)
        {3, 99, 100, true, false},  // expert: no value
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.difficulty << ": " << c.from << " -> " << c.to);
        ASSERT_TRUE(kd::CDifficulty::Instance().SetDifficultyLevel(c.difficulty));
        MakeWindow();
        kd::CPlayer& p = Window->GetPlayer();
        p.SetGems(c.from, false);
        p.SetGems(c.to, c.may);
        EXPECT_EQ(p.GetGems(), c.to) << "the count is stored whatever happens";
        EXPECT_EQ(Label("gems_value"), "x " + std::to_string(c.to));
        EXPECT_EQ(BurstFlying(), c.award);
        // The extra-life text goes through the string table to the information label.
        EXPECT_EQ(Window->Infos.size(), c.award ? 1u : 0u);
    }
}

TEST_F(PlayerStateTest, WithoutConstantsOrOwnerNothingBreaks)
{
    gametest::InstallConstants("");
    MakeWindow();
    Window->GetPlayer().SetGems(100, true);
    EXPECT_FALSE(BurstFlying());
    kd::CPlayer orphan(nullptr);
    orphan.SetLives(2);
    orphan.SetGems(5, true);
    EXPECT_EQ(orphan.GetGems(), 5u);
    EXPECT_EQ(orphan.GetLives(), 2);
}

TEST_F(PlayerStateTest, UnderAHoldTheHudRefreshesOnceWhenTheLastHoldEnds)
{
    // A frame in which thousands of bricks score refreshes the HUD once, with
    // what the player holds when the frame's removal pass ends.
    MakeWindow();
    kd::CPlayer& p = Window->GetPlayer();
    p.SetScore(10);
    {
        kd::CPlayer::InfoPanelHold outer(&p);
        {
            kd::CPlayer::InfoPanelHold inner(&p);
            p.SetScore(20);
            p.SetLives(4);
        }
        EXPECT_EQ(Label("score_value"), "10");
        p.SetScore(30);
        EXPECT_EQ(Label("score_value"), "10");
    }
    EXPECT_EQ(Label("score_value"), "30");
    EXPECT_EQ(Label("lives_value"), "x 4");
    // A hold with no change refreshes nothing; none without a player.
    p.SetScore(40);
    dynamic_cast<qv::gui::CLabelWidget&>(Child("score_value")).SetText(L"untouched");
    {
        kd::CPlayer::InfoPanelHold idle(&p);
        kd::CPlayer::InfoPanelHold none(nullptr);
    }
    EXPECT_EQ(Label("score_value"), "untouched");
}
