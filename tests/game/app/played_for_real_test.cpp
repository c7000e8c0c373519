// The game played for real: the program starts on the offscreen driver, the
// stock campaign's first level opens in a level widget, the opening plays,
// a click launches the ball from the paddle and a few seconds of play break
// bricks and raise the score.
#include <gtest/gtest.h>

#include "RealGameRun.h"

#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "game/play/paddle/Ball.h"
#include "game/play/paddle/Board.h"
#include "game/services/GameHelpers.h"
#include "game/services/GameOptions.h"
#include "game/screens/GameWindow.h"
#include "game/app/KDApp.h"
#include "game/play/world/Level.h"
#include "qv/gui/BaseWidget.h"
#include "game/screens/LevelWidget.h"
#include "game/play/world/Physics.h"
#include "game/play/world/PlayerState.h"
#include "game/play/paddle/StartLevelBallEffect.h"
#include "game/campaign/Campaign.h"
#include "linux/StandaloneApplication.h"
#include "qv/core/PlatformServices.h"
#include "qv/core/TimeManager.h"
#include "qv/diag/Log.h"
#include "qv/misc/GamePack.h"
#include "support/GlContext.h"
#include "support/TempFolder.h"

namespace {

/// What one run of the level showed.
struct Play
{
    // Each field starts at the value that fails its check, so a run that stops part way cannot
    // pass on what it never reached.
    bool Opened = false;
    bool OpeningDone = false;
    bool BallHeldBeforeClick = false;
    bool HeldBallFollowedThePaddle = false;
    bool Launched = false;
    size_t BricksAtStart = 0;
    size_t BricksAtEnd = 0;
    int32_t ScoreAtStart = 0;
    int32_t ScoreAtEnd = 0;
    int32_t LivesAtStart = 0;
};

void Frame(kd::CLevel& level) { gametest::StepLevelFrame(level); }

using gametest::StartEffect;

// Fills `play` as it goes. A failed ASSERT returns from here at once, and what was recorded up to
// then stays with the caller.
void PlayStockLevelOne(Play& play)
{
    gametest::StockLevel one;
    // A fatal failure inside Open() returns only from Open(), so it takes this wrapper to stop
    // here before the level and widget are used.
    ASSERT_NO_FATAL_FAILURE(one.Open());
    ASSERT_EQ(one.Campaign.GetId(), "First steps");
    const boost::intrusive_ptr<kd::CLevel>& level = one.Level;
    const boost::intrusive_ptr<kd::CLevelWidget>& widget = one.Widget;
    kd::CPlayer& player = one.Player;
    play.Opened = true;
    // The baselines are read before the first frame is stepped, so whatever the opening or the
    // play changes counts as a difference.
    play.BricksAtStart = level->GetBricks().size();
    play.ScoreAtStart = player.GetScore();
    play.LivesAtStart = player.GetLives();

    play.OpeningDone = gametest::PlayOpening(*level);
    kd::CStartLevelBoardEffect* start = StartEffect(*level);
    ASSERT_TRUE(start);
    kd::CBall* held = start->GetBall();
    ASSERT_TRUE(held);
    play.BallHeldBeforeClick = !level->IsAllBallsLost();
    // The ball need not sit at the paddle's centre, so its offset is kept and compared after the
    // move.
    const float offsetBefore = held->GetPosition().X - level->GetBoard()->GetPosition().X;
    const float paddleBefore = level->GetBoard()->GetPosition().X;
    widget->OnMouseMove(qv::misc::Vector<int>(265, 650), 0, false);
    Frame(*level);
    // Both must hold: a paddle going from 400 to 265 has moved 135, which passes the 100, and the
    // ball's offset may then differ by less than half a unit.
    play.HeldBallFollowedThePaddle =
        std::abs(level->GetBoard()->GetPosition().X - paddleBefore) > 100.0f &&
        std::abs(held->GetPosition().X - level->GetBoard()->GetPosition().X - offsetBefore) < 0.5f;

    widget->OnMouseDown(qv::misc::Vector<int>(265, 650), qv::gui::CBaseWidget::LeftButton, 0, false);
    widget->OnMouseUp(qv::misc::Vector<int>(265, 650), qv::gui::CBaseWidget::LeftButton, 0, false);
    Frame(*level);
    // The effect may be gone from the board or still be there but finished, and either counts as
    // launched. The null test comes first because the second half dereferences the effect.
    play.Launched = level->GetBoard()->FindEffect("start_level_board_effect") == nullptr ||
                    StartEffect(*level)->IsFinished();

    // A few seconds of play, the paddle following the ball.
    for (int i = 0; i < 60 * 8; ++i)
    {
        // With no ball in the level front() would be invalid, so the paddle then stays where it
        // was last sent.
        if (!level->GetBalls().empty())
        {
            const qv::misc::Vector<float> at = level->GetBalls().front()->GetPosition();
            // Only X follows the ball, cut to a whole number (312.7 gives 312).
            widget->OnMouseMove(qv::misc::Vector<int>(static_cast<int>(at.X), 650), 0, false);
        }
        Frame(*level);
    }
    play.BricksAtEnd = level->GetBricks().size();
    play.ScoreAtEnd = player.GetScore();
}

TEST(PlayedForReal, StockLevelOneOpensLaunchesOnAClickAndBreaksBricks)
{
    Play play;
    std::vector<std::string> problems;
    ASSERT_NO_FATAL_FAILURE(gametest::RunRealGame([&]() { PlayStockLevelOne(play); }, qv::diag::LogError, problems));

    // Fatal, since the counts below would only compare zeros if the level never opened.
    ASSERT_TRUE(play.Opened);
    EXPECT_TRUE(play.OpeningDone);
    EXPECT_TRUE(play.BallHeldBeforeClick);
    EXPECT_TRUE(play.HeldBallFollowedThePaddle);
    EXPECT_TRUE(play.Launched);
    EXPECT_LT(play.BricksAtEnd, play.BricksAtStart);
    EXPECT_GT(play.ScoreAtEnd, play.ScoreAtStart);
}

} // namespace
