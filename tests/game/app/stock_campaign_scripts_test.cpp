// The stock campaign's scripts played for real: the program runs on the
// offscreen driver with the shipped data set, its levels are built in a level
// widget and played with real balls in the real physics world, and nothing a
// level script or a brick hook does is reported as a script error.
#include <gtest/gtest.h>

#include "LevelFixture.h"
#include "RealGameRun.h"

#include <set>
#include <string>
#include <vector>

#include "BallVelocity.h"
#include "game/campaign/Campaign.h"
#include "game/play/bricks/Brick.h"
#include "game/play/paddle/Ball.h"
#include "game/play/paddle/Board.h"
#include "game/play/paddle/StartLevelBallEffect.h"
#include "game/play/world/Level.h"
#include "game/play/world/PlayerState.h"
#include "game/screens/GameWindow.h"
#include "game/screens/LevelWidget.h"
#include "game/services/GameHelpers.h"
#include "qv/gui/BaseWidget.h"

namespace {

typedef qv::misc::Vector<float> Vec;

/// The stock campaign's level `index` in a level widget, its opening played
/// until the ball waits on the paddle.
struct StockLevel : gametest::StockLevel
{
    void Frame() { gametest::StepLevelFrame(*Level); }

    kd::CStartLevelBoardEffect* StartEffect() const
    {
        kd::CBoard* board = Level->GetBoard();
        return board ? dynamic_cast<kd::CStartLevelBoardEffect*>(board->FindEffect("start_level_board_effect"))
                     : nullptr;
    }
    bool BallWaitsOnPaddle() const
    {
        kd::CStartLevelBoardEffect* start = StartEffect();
        return start && !start->IsFinished() && start->GetState() == 1 &&
               Level->GetCurrentStage() == kd::LevelStageGameplay;
    }

    /// Opens the level and plays its opening; false when play does not start.
    bool Open(unsigned index)
    {
        gametest::StockLevel::Open(index);
        if (::testing::Test::HasFatalFailure())
            return false;
        for (int i = 0; i < 400 && !BallWaitsOnPaddle(); ++i)
            Frame();
        return BallWaitsOnPaddle();
    }

    /// A left click on the paddle, which sends off the ball waiting on it.
    void Click()
    {
        const Vec at = Level->GetBoard()->GetPosition();
        const qv::misc::Vector<int> point(static_cast<int>(at.X), static_cast<int>(at.Y));
        Widget->OnMouseDown(point, qv::gui::CBaseWidget::LeftButton, 0, false);
        Widget->OnMouseUp(point, qv::gui::CBaseWidget::LeftButton, 0, false);
    }

    kd::BrickPtr Brick(const std::string& id) const
    {
        for (const kd::BrickPtr& brick : Level->GetBricks())
            if (brick->GetId() == id)
                return brick;
        return nullptr;
    }

    /// A ball of the level's own template at `at`, going at `velocity`.
    boost::intrusive_ptr<kd::CBall> Ball(const Vec& at, const Vec& velocity)
    {
        return gametest::AddLevelBall(*Level, at, velocity);
    }
};

/// What a run wrote that reads as a script fault: log lines at error level
/// and script reports on the standard error stream.
std::vector<std::string> ScriptFaults(const std::vector<std::string>& logged, const std::string& stderrText)
{
    std::vector<std::string> faults = logged;
    size_t from = 0;
    while (from < stderrText.size())
    {
        size_t end = stderrText.find('\n', from);
        if (end == std::string::npos)
            end = stderrText.size();
        const std::string line = stderrText.substr(from, end - from);
        for (const char* sign : {"Lua", "destroyed", "attempt to", "Trying to use", "brick_script"})
            if (line.find(sign) != std::string::npos)
            {
                faults.push_back("stderr: " + line);
                break;
            }
        from = end + 1;
    }
    return faults;
}

// The bells and the crates of "Chain reaction" light up when they are met,
// wait, and then ask whether their brick is still in the level before they
// light down. A brick that dies while its hook waits is out of the level: the
// hook finds it gone and leaves it as it is, without a report.
TEST(StockCampaignScripts, ChainReactionHooksWhoseBrickDiesDuringTheWaitGoQuietly)
{
    struct Seen
    {
        bool Opened = false;
        bool BellLit = false, CrateLit = false;
        bool BothLeft = false;
        int BellBlue = 0, CrateGreen = 0;
        std::vector<std::string> Faults;
    } seen;
    std::vector<std::string> problems;
    ASSERT_NO_FATAL_FAILURE(gametest::RunRealGame(
        [&]() {
            StockLevel play;
            ASSERT_EQ(play.Campaign.GetLevel(5)->GetName(), "Chain reaction");
            seen.Opened = play.Open(5);
            if (!seen.Opened)
                return;
            problems.clear();
            leveltest::CapturedStderr out;
            kd::BrickPtr bell = play.Brick("bell1");
            kd::BrickPtr crate = play.Brick("knock2");
            ASSERT_TRUE(bell && crate);
            // A ball from below rings the bell; the crate is pushed against
            // the other bell, a brick.
            boost::intrusive_ptr<kd::CBall> ball = play.Ball(bell->GetPosition() + Vec(0.0f, 30.0f), Vec(0.0f, -400.0f));
            crate->GetBody().SetVelocity(300.0f, 0.0f);
            // Each dies as soon as its hook has lit it, while the hook waits
            // (300 and 500 ms), as an explosion kills it.
            for (int i = 0; i < 60 && !(seen.BellLit && seen.CrateLit); ++i)
            {
                play.Frame();
                if (!seen.BellLit && bell->GetColor().Blue == 160)
                {
                    seen.BellLit = true;
                    bell->SetHp(0);
                    ball->SetDead(true);
                }
                if (!seen.CrateLit && crate->GetColor().Green == 200)
                {
                    seen.CrateLit = true;
                    crate->SetHp(0);
                }
            }
            for (int i = 0; i < 60; ++i)
                play.Frame();
            seen.BothLeft = bell->HasLeftLevel() && crate->HasLeftLevel() && !play.Brick("bell1") && !play.Brick("knock2");
            seen.BellBlue = bell->GetColor().Blue;
            seen.CrateGreen = crate->GetColor().Green;
            seen.Faults = ScriptFaults(problems, out.Take());
        },
        qv::diag::LogError, problems));

    ASSERT_TRUE(seen.Opened);
    EXPECT_TRUE(seen.BellLit) << "the ball did not ring the bell";
    EXPECT_TRUE(seen.CrateLit) << "the crate did not knock the bell";
    EXPECT_TRUE(seen.BothLeft);
    EXPECT_EQ(seen.BellBlue, 160) << "the bell's hook lit a brick that had left the level";
    EXPECT_EQ(seen.CrateGreen, 200) << "the crate's hook lit a brick that had left the level";
    EXPECT_TRUE(seen.Faults.empty()) << leveltest::Joined(seen.Faults);
}

/// Plays the open level to its end with one ball sent up at one brick that
/// must be broken after another, from just below it: the frames it took, or
/// -1 when the level has not ended after `frames` frames.
int PlayToTheEnd(StockLevel& play, int frames)
{
    std::set<const kd::CBrick*> givenUp;
    const kd::CBrick* target = nullptr;
    int tries = 0;
    play.Click();
    for (int frame = 0; frame < frames; ++frame)
    {
        if (play.Level->GetCurrentStage() > kd::LevelStageGameplay)
            return frame;
        if (play.BallWaitsOnPaddle() && frame % 10 == 0)
            play.Click();
        // The next brick to break.
        const kd::CBrick* next = nullptr;
        for (int round = 0; round < 2 && !next; ++round)
        {
            for (const kd::BrickPtr& brick : play.Level->GetBricks())
                if (!brick->IsDead() && !brick->ReadFlag(kd::CBrick::FlagNotNeedToWin) &&
                    !brick->ReadFlag(kd::CBrick::FlagImmortal) && !givenUp.count(brick.get()))
                {
                    next = brick.get();
                    break;
                }
            if (!next)
                givenUp.clear();
        }
        if (next != target)
        {
            target = next;
            tries = 0;
        }
        if (target && !play.Level->GetBalls().empty())
        {
            kd::CBall& ball = *play.Level->GetBalls().front();
            if (ball.GetBody().GetVelocity().Y >= 0.0f)
            {
                if (++tries > 20)
                    givenUp.insert(target);
                const Vec at = target->GetPosition();
                ball.SetPos(at.X, at.Y + 30.0f);
                gametest::SetBallVelocity(ball, 0.0f, -400.0f);
            }
        }
        play.Frame();
    }
    return play.Level->GetCurrentStage() > kd::LevelStageGameplay ? frames : -1;
}

// Every level of the stock campaign, in order, played to its end with its
// level script and its bricks' hooks running: the scripts report nothing.
TEST(StockCampaignScripts, EveryLevelPlaysToItsEndWithoutAScriptReport)
{
    std::vector<std::string> ended, faults;
    unsigned levels = 0;
    std::vector<std::string> problems;
    ASSERT_NO_FATAL_FAILURE(gametest::RunRealGame(
        [&]() {
            StockLevel play;
            levels = play.Campaign.EnumLevels();
            problems.clear();
            leveltest::CapturedStderr out;
            for (unsigned index = 0; index < levels; ++index)
            {
                const std::string name = play.Campaign.GetLevel(index)->GetName();
                if (!play.Open(index))
                    continue;
                const int frames = PlayToTheEnd(play, 3000);
                std::printf("level \"%s\": %s after %d frames, %u bricks left\n", name.c_str(),
                            frames >= 0 ? "ended" : "still in play", frames >= 0 ? frames : 3000,
                            play.Level->EnumBricks());
                if (frames >= 0)
                    ended.push_back(name);
            }
            faults = ScriptFaults(problems, out.Take());
        },
        qv::diag::LogError, problems));

    EXPECT_EQ(levels, 7u);
    EXPECT_EQ(ended.size(), levels) << "ended: " << leveltest::Joined(ended);
    EXPECT_TRUE(faults.empty()) << leveltest::Joined(faults);
}

} // namespace
