// The level's stages from the start text to the end, ball loss with lives and
// "immortal", the once-per-level rewards and the information texts.
#include "LevelFixture.h"

#include <cstring>

#include "qv/core/TimeManager.h"
#include "qv/misc/StringTable.h"

namespace {

using namespace leveltest;
using kd::CLevel;

const char* const kStrings = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<strings>"
                             "<s id=\"168\">Level %i</s>"
                             "<s id=\"850\">Forest</s>"
                             "</strings>";

class LevelStages : public LevelFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(qv::misc::CStringTable::Instance().LoadXmlFromMemory(kStrings, std::strlen(kStrings)));
        LevelFixture::SetUp();
        Level->SetName("$850");
    }
    void TearDown() override
    {
        LevelFixture::TearDown();
        qv::misc::CStringTable::Instance().Clear();
        if (qv::core::CGroupTimer* t = gametest::GameTimerTree::Get("lvl_obj_anim_timer"))
            t->SetK(1.0f);
    }

    /// Frames until the stage is reached (at most `limit`); the stages passed, joined.
    std::string RunTo(int stage, int limit = 1000)
    {
        std::string passed = std::to_string(Level->GetCurrentStage());
        for (int i = 0; i < limit && Level->GetCurrentStage() != stage; ++i)
        {
            const int before = Level->GetCurrentStage();
            Frame();
            if (Level->GetCurrentStage() != before)
                passed += " " + std::to_string(Level->GetCurrentStage());
        }
        return passed;
    }

    std::string Calls() { return Joined(Window.Calls); }
};

TEST_F(LevelStages, AWonLevelRunsFromTheStartTextToFinished)
{
    auto ball = Make<ProbeBall>("ball");
    auto board = Make<ProbeBoard>("board");
    auto bonus = Make<ProbeBonus>("bonus", kd::DrawOrderBonus);
    Level->AddBall(ball);
    Level->SetBoard(board);
    Level->AddBonus(bonus); // still falling when the balls have stopped
    Level->AddEffect(new leveltest::TimedEffect("brick_creatiion_effect", 200.0f));
    Level->StartStages();
    Player.SetScore(0);

    Frame();
    EXPECT_EQ(kd::LevelStagePreCreation, Level->GetCurrentStage());
    EXPECT_EQ(L"Level 1\n\nForest", Level->GetStartText()->GetText());
    EXPECT_EQ(1, Level->GetStartText()->GetPhase());
    // The opening effect holds the pre-creation stage until it ends.
    for (int i = 0; i < 5; ++i)
        Frame();
    EXPECT_EQ(kd::LevelStagePreCreation, Level->GetCurrentStage());
    EXPECT_EQ("1 2 3", RunTo(kd::LevelStageStopBalls, 20));
    // No brick left: won, with the win text and score.
    ASSERT_EQ(1u, Window.Infos.size());
    EXPECT_EQ("won 1000", Window.Infos[0]);
    EXPECT_EQ(1000, Player.GetScore());
    EXPECT_EQ((std::vector<float>{100, 2000, 300}), Window.Times);

    // The balls and the level-object animations slow to a stop over the ball stop delay.
    qv::core::CGroupTimer* animations = gametest::GameTimerTree::Get("lvl_obj_anim_timer");
    float lastFactor = 2.0f;
    int lastSpeed = 2000;
    Take();
    for (int i = 0; i < 60; ++i)
    {
        Frame();
        ASSERT_EQ(kd::LevelStageStopBalls, Level->GetCurrentStage());
        const float f = ball->GetSpeedFactor();
        EXPECT_LE(f, lastFactor);
        EXPECT_NEAR(1000.0f * f, animations->GetSpeed(), 1.0f);
        EXPECT_LE(animations->GetSpeed(), lastSpeed);
        lastFactor = f;
        lastSpeed = animations->GetSpeed();
    }
    EXPECT_EQ(0.0f, ball->GetSpeedFactor());
    EXPECT_EQ(0, animations->GetSpeed());
    // The trail stops once, when the factor falls below 0.1.
    EXPECT_EQ(1, std::count(Log().begin(), Log().end(), "ball:emission stopped"));

    // The caught bonus lets the finish text come.
    bonus->SetDead(true);
    EXPECT_EQ("3 4", RunTo(4, 3));
    EXPECT_EQ("OnLevelFinished", Calls());
    EXPECT_NE(std::string::npos, Take().find("board:level finished"));
    EXPECT_EQ(1, Level->GetFinishText()->GetPhase());
    EXPECT_TRUE(Level->GetStartText()->IsHidden());
    EXPECT_TRUE(Level->GetCampaignText()->IsHidden());

    // The finish text waits for its delay (3000 ms) ...
    for (int i = 0; i < 140; ++i)
        Frame();
    EXPECT_EQ(4, Level->GetCurrentStage());
    EXPECT_EQ("4 6", RunTo(6, 20));
    EXPECT_EQ("OnLevelFinished StartFadeOut", Calls()); // level index 0: no difficulty dialog
    // ... and the fade-out.
    Window.FadeState = 5;
    Frame();
    Frame();
    EXPECT_FALSE(Level->IsComplete());
    Window.FadeState = 0;
    Frame();
    EXPECT_TRUE(Level->IsComplete());
    EXPECT_EQ(kd::LevelStageLevelFinished, Level->GetCurrentStage());
    Frame();
    EXPECT_TRUE(Level->IsComplete());
}

TEST_F(LevelStages, AWarpEndsTheLevelWithoutTheWinScore)
{
    InstallGameSettings(false); // the finish effect is off
    boost::intrusive_ptr<CLevel> level(new CLevel(&Window, &Player));
    level->CreateShowTexts(nullptr, nullptr, nullptr);
    level->AddBrick(Make<kd::CBrick>()); // a brick the level needs
    level->StartStages();
    Player.SetScore(0);
    for (int i = 0; i < 5; ++i)
        level->Update();
    EXPECT_EQ(kd::LevelStageGameplay, level->GetCurrentStage());
    level->SetComplete();
    level->Update();
    // Finish effect off: straight from play to finished.
    EXPECT_EQ(kd::LevelStageLevelFinished, level->GetCurrentStage());
    EXPECT_EQ(std::vector<std::string>{"warp"}, Window.Infos);
    EXPECT_EQ(0, Player.GetScore());
}

TEST_F(LevelStages, AClickEndsTheFinishWaitAndTheLastLevelShowsTheCampaignText)
{
    struct Case
    {
        int LevelIndex;
        int TextStage;
        bool Dialog;
    } cases[] = {
        {1, 4, true},  // "after_level_number" 2 is the second level
        {2, 4, false},
        {4, 5, false}, // the campaign's last level (of 5)
    };
    for (const Case& c : cases)
    {
        Level->Clear();
        Window.Calls.clear();
        Player.SetLevelIndex(c.LevelIndex);
        Level->StartStages();
        RunTo(c.TextStage);
        ASSERT_EQ(c.TextStage, Level->GetCurrentStage());
        EXPECT_EQ(c.TextStage == 5, !Level->GetCampaignText()->IsHidden()) << c.LevelIndex;
        EXPECT_EQ(c.TextStage == 4, !Level->GetFinishText()->IsHidden()) << c.LevelIndex;
        Frame();
        EXPECT_EQ(c.TextStage, Level->GetCurrentStage());
        Level->OnMouseDown({0, 0}, 0);
        Frame();
        EXPECT_EQ(6, Level->GetCurrentStage());
        EXPECT_EQ(c.Dialog ? "OnLevelFinished StartFadeOut ShowDifficultyDialog" : "OnLevelFinished StartFadeOut",
                  Calls());
    }
}

TEST_F(LevelStages, ANukeGivesTheStopItsBallSpeed)
{
    auto ball = Make<ProbeBall>("ball");
    Level->AddBall(ball);
    ball->SetSpeedFactor(0.5f);
    Level->StartStages();
    RunTo(kd::LevelStageGameplay);
    kd::EffectPtr nuke(new leveltest::TimedEffect("nuke_effect", 100000.0f));
    Level->AddEffect(nuke);
    Level->Update();
    EXPECT_TRUE(nuke->IsFinished());
    EXPECT_FLOAT_EQ(0.5f, Level->GetBallSpeedBase());
    Level->Update();
    EXPECT_FLOAT_EQ(0.5f, ball->GetSpeedFactor());
}

TEST_F(LevelStages, AClickBeforePlayEndsTheOpeningEffects)
{
    Level->StartStages();
    Level->AddEffect(new leveltest::TimedEffect("brick_creatiion_effect", 100000.0f));
    Level->AddEffect(new leveltest::TimedEffect("board_creatiion_effect", 100000.0f));
    Frame();
    Frame();
    EXPECT_EQ(kd::LevelStagePreCreation, Level->GetCurrentStage());
    Level->OnMouseDown({0, 0}, 0);
    EXPECT_EQ(3, Level->GetStartText()->GetPhase()); // shown at once
    EXPECT_EQ("1 2", RunTo(kd::LevelStageGameplay, 3));
}

class BallLoss : public LevelStages
{
protected:
    void SetUp() override
    {
        LevelStages::SetUp();
        Level->StartStages();
        Level->AddBrick(Make<kd::CBrick>()); // keeps the level in play
        RunTo(kd::LevelStageGameplay);
        Level->SetBoard(Make<ProbeBoard>("old board"));
    }
    /// Whether the board is a new one holding its start-level effect.
    bool HasNewBoard() const
    {
        kd::CBoard* board = Level->GetBoard();
        return board && !dynamic_cast<ProbeBoard*>(board) && board->FindEffect("start_level_board_effect") &&
               board->GetLevel() == Level.get();
    }
};

TEST_F(BallLoss, LivesAndImmortalDecideTheNextBoard)
{
    struct Case
    {
        bool Immortal;
        int Lives;
        int LivesAfter;
        bool NewBoard;
    } cases[] = {
        {false, 2, 1, true},
        {false, 0, -1, false}, // the last ball: no new board, the game is over
        {true, 0, 0, true},
        {true, 2, 2, true},
    };
    for (const Case& c : cases)
    {
        InstallGameSettings(true, c.Immortal);
        Level->Clear();
        Level->StartStages();
        Level->AddBrick(Make<kd::CBrick>());
        RunTo(kd::LevelStageGameplay);
        Level->SetBoard(Make<ProbeBoard>("old board"));
        Player.SetLives(c.Lives);
        Frame(); // no ball, a board without a start effect: all balls lost
        EXPECT_EQ(c.LivesAfter, Player.GetLives()) << c.Immortal << " " << c.Lives;
        EXPECT_EQ(c.NewBoard, HasNewBoard()) << c.Immortal << " " << c.Lives;
        // The new board's start effect holds the next loss back.
        const int lives = Player.GetLives();
        Frame();
        EXPECT_EQ(lives, Player.GetLives());
    }
}

TEST_F(BallLoss, NothingIsLostWhileABallIsLeftOrOutsidePlay)
{
    Player.SetLives(3);
    auto ball = Make<ProbeBall>("ball");
    Level->AddBall(ball);
    Level->HideBall(ball); // a hidden ball still counts
    Frame();
    EXPECT_EQ(3, Player.GetLives());
    EXPECT_FALSE(HasNewBoard());
    EXPECT_FALSE(Level->IsAllBallsLost());
    Level->ShowBall(ball);
    ball->SetDead(true);
    Frame();
    EXPECT_EQ(2, Player.GetLives());
    // Outside play (the stop stage here) no loss counts.
    Level->GetBoard()->ClearEffects();
    Level->SetComplete(); // a warp
    Frame();
    ASSERT_EQ(kd::LevelStageStopBalls, Level->GetCurrentStage());
    Frame();
    EXPECT_EQ(2, Player.GetLives());
}

TEST_F(LevelStages, SpeedRewardComesOncePerLevel)
{
    Player.SetScore(0);
    Level->OnMaxBallSpeed();
    Level->OnMaxBallSpeed();
    EXPECT_EQ(std::vector<std::string>{"max speed 250"}, Window.Infos);
    EXPECT_EQ(250, Player.GetScore());
    Level->StartStages();
    Level->OnMaxBallSpeed();
    EXPECT_EQ(500, Player.GetScore());
}

TEST_F(LevelStages, InformationTextsNeedAGameWindow)
{
    kd::ShowInformationText(L"$850 %i%i", L"7");
    EXPECT_EQ(std::vector<std::string>{"Forest 7%i"}, Window.Infos);
    kd::SetCurrentGameWindow(nullptr);
    kd::ShowInformationMessage(L"nobody sees this");
    kd::SetCurrentGameWindow(&Window);
    EXPECT_EQ(1u, Window.Infos.size());
}

} // namespace
