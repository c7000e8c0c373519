// The ball catcher and the balls magnet on a real paddle: catching at the
// spot of the hit, slots, the release bounce, the revive rule, the magnet's
// charge spent only while the button is held, its pull, and the two ending
// each other.
#include <algorithm>

#include "PaddleHelperFixture.h"

#include "game/play/paddle/BallCatcherEffects.h"

namespace {

using helpertest::PaddleHelperTest;
using helpertest::Vec;
using kd::CBallCatcherEffect;
using kd::CBallsMagnetEffect;

class BallCatcherTest : public PaddleHelperTest
{
};

TEST_F(BallCatcherTest, AHitBallStaysWhereItHitMovesWithThePaddleAndLeavesFromThatSpot)
{
    auto catcher = Attach<CBallCatcherEffect>("catcher");
    ASSERT_TRUE(catcher);
    EXPECT_EQ(catcher->GetPriority(), 200);
    EXPECT_TRUE(Board->IsCatcherActive());

    // The paddle is 100 wide at (512, 700): 20 pixels right of its centre is u = 0.4.
    auto ball = AddBall(532.0f, 675.0f, Vec(0.0f, 300.0f));
    Board->OnBallHit(ball.get());
    ASSERT_EQ(catcher->GetCaughtBalls().size(), 1u);
    EXPECT_FLOAT_EQ(catcher->GetCaughtBalls().front().U, 0.4f);
    EXPECT_FLOAT_EQ(ball->GetDirection().Y, 1.0f);
    EXPECT_EQ(Playing("catch"), 0) << "the sound waits for the next update";
    EXPECT_FALSE(ball->HasStateFlag(kd::CBall::StateHeld));

    Frame();
    EXPECT_TRUE(ball->HasStateFlag(kd::CBall::StateHeld));
    EXPECT_EQ(Playing("catch"), 1);
    // On the surface: (x + w/2 u, y - (h + D)/2); the hit has started the paddle's sink.
    EXPECT_NEAR(ball->GetPosition().X, 532.0f, 1e-3f);
    EXPECT_NEAR(ball->GetPosition().Y, Board->GetPosition().Y - 30.0f, 1e-3f);
    EXPECT_GT(Board->GetPosition().Y, 700.0f);

    // The paddle moves; the ball keeps its spot on it.
    Board->OnMouseMove(Vec(700.0f, 300.0f));
    const float x = Board->GetPosition().X;
    ASSERT_GT(x, 600.0f);
    EXPECT_NEAR(ball->GetPosition().X, x + 20.0f, 1e-3f);
    Frame();
    EXPECT_NEAR(ball->GetPosition().X, x + 20.0f, 1e-3f);
    EXPECT_TRUE(ball->HasStateFlag(kd::CBall::StateHeld));

    // The button releases it in the next update, one pixel up, in the
    // direction the paddle gives a bounce at that spot.
    Board->OnMouseDown(Vec(700.0f, 300.0f));
    Frame();
    EXPECT_TRUE(catcher->GetCaughtBalls().empty());
    EXPECT_FALSE(ball->HasStateFlag(kd::CBall::StateHeld));
    EXPECT_NEAR(ball->GetPosition().Y, Board->GetPosition().Y - 31.0f, 1e-3f);
    const Vec expected = Board->GetBounceDirection(Vec(x + 20.0f, 0.0f), Board->GetPosition());
    EXPECT_NEAR(ball->GetDirection().X, expected.X, 1e-4f);
    EXPECT_NEAR(ball->GetDirection().Y, expected.Y, 1e-4f);
    EXPECT_LT(expected.Y, -0.5f);
    EXPECT_GT(expected.X, 0.1f);
    EXPECT_NEAR(ball->GetSpeed(), 300.0f, 1e-2f);

    // While the button stays down nothing is caught; after it is let go, it is again.
    Board->OnBallHit(ball.get());
    EXPECT_TRUE(catcher->GetCaughtBalls().empty());
    Board->OnMouseUp(1);
    Board->OnBallHit(ball.get());
    EXPECT_EQ(catcher->GetCaughtBalls().size(), 1u);
}

TEST_F(BallCatcherTest, SlotsLimitTheCaughtBallsAndTheEndsCatchAtMinusOneAndOne)
{
    auto catcher = Attach<CBallCatcherEffect>("catcher_one");
    ASSERT_TRUE(catcher);
    EXPECT_EQ(catcher->GetSlots(), 1);
    auto first = AddBall(600.0f, 675.0f, Vec(0.0f, 300.0f)); // beyond the right end
    auto second = AddBall(420.0f, 675.0f, Vec(0.0f, 300.0f));
    Board->OnBallHit(first.get());
    Board->OnBallHit(first.get()); // one ball is caught once
    Board->OnBallHit(second.get());
    ASSERT_EQ(catcher->GetCaughtBalls().size(), 1u);
    EXPECT_EQ(catcher->GetCaughtBalls().front().Ball, first);
    EXPECT_FLOAT_EQ(catcher->GetCaughtBalls().front().U, 1.0f);
    Frame();
    EXPECT_FALSE(second->HasStateFlag(kd::CBall::StateHeld)) << "no slot left: it bounces normally";

    // The left end; a ball the level does not hold is never caught.
    auto wide = Attach<CBallCatcherEffect>("catcher"); // adds two slots
    EXPECT_FALSE(wide);
    EXPECT_EQ(catcher->GetSlots(), 3);
    Board->OnBallHit(second.get());
    EXPECT_FLOAT_EQ(catcher->GetCaughtBalls().back().U, -1.0f);
    boost::intrusive_ptr<kd::CBall> stray(new kd::CBall(Level.get()));
    stray->SetPos(512.0f, 675.0f);
    Board->OnBallHit(stray.get());
    EXPECT_EQ(catcher->GetCaughtBalls().size(), 2u);

    // A count of 0 or below gives one slot.
    Board->RemoveEffect(catcher.get());
    auto none = Attach<CBallCatcherEffect>("catcher_none");
    ASSERT_TRUE(none);
    EXPECT_EQ(none->GetSlots(), 1);
}

TEST_F(BallCatcherTest, EndedFromOutsideItReleasesEveryBallAndAPickUpRevivesItWithTheNewSlots)
{
    auto catcher = Attach<CBallCatcherEffect>("catcher");
    ASSERT_TRUE(catcher);
    auto a = AddBall(500.0f, 675.0f, Vec(0.0f, 300.0f));
    auto b = AddBall(540.0f, 675.0f, Vec(0.0f, 300.0f));
    Board->OnBallHit(a.get());
    Board->OnBallHit(b.get());
    Frame();
    ASSERT_TRUE(a->HasStateFlag(kd::CBall::StateHeld));

    // A magnet ends the catcher; a catcher picked up before it is detached
    // revives it with its own slots and ends the magnet again.
    auto magnet = Attach<CBallsMagnetEffect>("magnet");
    ASSERT_TRUE(magnet);
    EXPECT_TRUE(catcher->IsFinished());
    // A pointer event while it is finished but still attached does not cut
    // it off from the paddle's hooks for good.
    Board->OnMouseMove(Vec(512.0f, 700.0f));
    EXPECT_FALSE(Attach<CBallCatcherEffect>("catcher_one"));
    EXPECT_FALSE(catcher->IsFinished());
    EXPECT_EQ(catcher->GetSlots(), 1);
    EXPECT_TRUE(magnet->IsFinished());
    Frame();
    EXPECT_EQ(catcher->GetOwner(), Board.get());
    EXPECT_EQ(magnet->GetOwner(), nullptr);
    EXPECT_TRUE(a->HasStateFlag(kd::CBall::StateHeld));
    EXPECT_NE(std::find(Board->GetBoardEffects().begin(), Board->GetBoardEffects().end(), catcher),
              Board->GetBoardEffects().end());

    // Ended for good: detaching releases every ball and lowers the flag.
    auto second = Attach<CBallsMagnetEffect>("magnet");
    ASSERT_TRUE(second);
    Frame();
    EXPECT_EQ(catcher->GetOwner(), nullptr);
    EXPECT_FALSE(Board->IsCatcherActive());
    EXPECT_TRUE(catcher->GetCaughtBalls().empty());
    for (const auto& ball : {a, b})
    {
        EXPECT_FALSE(ball->HasStateFlag(kd::CBall::StateHeld));
        EXPECT_LT(ball->GetDirection().Y, 0.0f);
    }
}

class BallsMagnetTest : public PaddleHelperTest
{
};

TEST_F(BallsMagnetTest, TheChargeDrainsOnlyWhileTheButtonIsHeld)
{
    auto magnet = Attach<CBallsMagnetEffect>("magnet");
    ASSERT_TRUE(magnet);
    EXPECT_EQ(magnet->GetTarget().X, 512);
    EXPECT_EQ(magnet->GetTarget().Y, 700);
    for (int i = 0; i < 100; ++i)
        Frame();
    EXPECT_FLOAT_EQ(magnet->GetCharge(), 20.0f) << "never pressed: never runs out";
    EXPECT_EQ(Playing("magnet_hum"), 0);

    Board->OnMouseDown(Vec(512.0f, 300.0f));
    EXPECT_TRUE(magnet->IsActive());
    EXPECT_EQ(Playing("magnet_hum"), 1);
    for (int i = 0; i < 25; ++i)
        Frame(); // 500 ms at 10 per second
    EXPECT_NEAR(magnet->GetCharge(), 15.0f, 1e-3f);
    Board->OnMouseUp(1);
    EXPECT_EQ(Playing("magnet_hum"), 0);
    for (int i = 0; i < 25; ++i)
        Frame();
    EXPECT_NEAR(magnet->GetCharge(), 15.0f, 1e-3f);

    // A second magnet adds its charge.
    EXPECT_FALSE(Attach<CBallsMagnetEffect>("magnet"));
    EXPECT_NEAR(magnet->GetCharge(), 35.0f, 1e-3f);

    // Spent: finished below 1, its sound stopped.
    Board->OnMouseDown(Vec(512.0f, 300.0f));
    for (int i = 0; i < 175 && !magnet->IsFinished(); ++i)
        Frame();
    EXPECT_TRUE(magnet->IsFinished());
    EXPECT_LT(magnet->GetCharge(), 1.0f);
    EXPECT_FALSE(magnet->IsSoundPlaying());

    // Picked up again before it is detached: revived with the new charge only.
    EXPECT_FALSE(Attach<CBallsMagnetEffect>("magnet"));
    EXPECT_FALSE(magnet->IsFinished());
    EXPECT_FLOAT_EQ(magnet->GetCharge(), 20.0f);
}

TEST_F(BallsMagnetTest, WhileHeldItTurnsTheBallsAboveTheLimitTowardsThePaddle)
{
    auto magnet = Attach<CBallsMagnetEffect>("magnet");
    ASSERT_TRUE(magnet);
    auto high = AddBall(300.0f, 300.0f, Vec(0.0f, -300.0f));
    auto low = AddBall(300.0f, 650.0f, Vec(0.0f, -300.0f)); // below 768 - 150
    Frame();
    EXPECT_FLOAT_EQ(high->GetDirection().X, 0.0f) << "not pulled before the button";

    Board->OnMouseDown(Vec(512.0f, 300.0f));
    Frame();
    // s = 3.14 x 300 x 20 / (6.28 x 100 x 1000) = 0.03, towards the paddle (to the right).
    EXPECT_NEAR(AngleBetween(high->GetDirection(), Vec(0.0f, -1.0f)), 0.03f, 1e-4f);
    EXPECT_GT(high->GetDirection().X, 0.0f);
    EXPECT_FLOAT_EQ(low->GetDirection().X, 0.0f);
    EXPECT_NEAR(high->GetSpeed(), 300.0f, 1e-2f);

    // The target follows the paddle.
    Board->OnMouseMove(Vec(100.0f, 300.0f));
    EXPECT_EQ(magnet->GetTarget().X, static_cast<int>(Board->GetPosition().X));

    // With the bonus timers paused nothing turns and nothing is spent.
    const Vec before = high->GetDirection();
    const float charge = magnet->GetCharge();
    gametest::GameTimerTree::Get("bonus_main_timer")->Pause(true);
    Frame();
    EXPECT_FLOAT_EQ(high->GetDirection().X, before.X);
    EXPECT_FLOAT_EQ(magnet->GetCharge(), charge);
    gametest::GameTimerTree::Get("bonus_main_timer")->Pause(false);
}

TEST_F(BallsMagnetTest, APathRadiusOfZeroTurnsTheBallStraightAtThePaddle)
{
    auto magnet = Attach<CBallsMagnetEffect>("magnet_small");
    ASSERT_TRUE(magnet);
    auto ball = AddBall(312.0f, 300.0f, Vec(0.0f, -300.0f));
    Board->OnMouseDown(Vec(512.0f, 300.0f));
    Frame();
    // (512 - 312, 700 - 300) made unit.
    EXPECT_NEAR(ball->GetDirection().X, 200.0f / std::sqrt(200.0f * 200.0f + 400.0f * 400.0f), 1e-4f);
    EXPECT_NEAR(ball->GetDirection().Y, 400.0f / std::sqrt(200.0f * 200.0f + 400.0f * 400.0f), 1e-4f);
    EXPECT_TRUE(std::isfinite(ball->GetVel().X));
}

TEST_F(BallsMagnetTest, TheCatcherEndsARunningMagnetAndItsSoundStopsWithIt)
{
    auto magnet = Attach<CBallsMagnetEffect>("magnet");
    ASSERT_TRUE(magnet);
    Board->OnMouseDown(Vec(512.0f, 300.0f));
    EXPECT_EQ(Playing("magnet_hum"), 1);
    auto catcher = Attach<CBallCatcherEffect>("catcher");
    ASSERT_TRUE(catcher);
    EXPECT_TRUE(magnet->IsFinished());
    EXPECT_EQ(Playing("magnet_hum"), 1) << "it runs until the magnet leaves the paddle";
    // Detached: its hum stops at once, not only when the paddle's hook list
    // lets go of it at the next pointer event.
    Frame();
    EXPECT_EQ(magnet->GetOwner(), nullptr);
    EXPECT_EQ(Playing("magnet_hum"), 0);
    EXPECT_FALSE(magnet->IsSoundPlaying());
}

} // namespace
