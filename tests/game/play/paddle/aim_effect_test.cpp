// The aim effect on a real paddle: the aim point, the steering step, the
// duration (scaled by difficulty, lengthened by a second pick-up) and a path
// radius of 0.
#include "PaddleHelperFixture.h"

#include "game/play/paddle/AimEffect.h"
#include "game/services/Difficulty.h"

namespace {

using helpertest::IntVec;
using helpertest::PaddleHelperTest;
using helpertest::Vec;
using kd::CAimBallEffect;

class AimEffectTest : public PaddleHelperTest
{
};

TEST_F(AimEffectTest, TheAimPointStartsAboveThePaddleThenFollowsThePointer)
{
    Board->OnMouseMove(Vec(300.0f, 500.0f));
    auto aim = Attach<CAimBallEffect>("aim");
    ASSERT_TRUE(aim);
    EXPECT_EQ(aim->GetAimPoint().X, static_cast<int>(Board->GetPosition().X));
    EXPECT_EQ(aim->GetAimPoint().Y, 380);
    Frame();
    EXPECT_EQ(aim->GetAimPoint().Y, 380) << "until the pointer moves";
    // Exactly the pointer, also far above or beside the paddle.
    for (const Vec& p : {Vec(900.0f, 20.0f), Vec(-40.0f, 760.0f)})
    {
        Board->OnMouseMove(p);
        EXPECT_EQ(aim->GetAimPoint().X, static_cast<int>(p.X));
        EXPECT_EQ(aim->GetAimPoint().Y, static_cast<int>(p.Y));
    }
}

TEST_F(AimEffectTest, EveryBallTurnsByTheSameStepTowardsTheAimPoint)
{
    auto aim = Attach<CAimBallEffect>("aim");
    ASSERT_TRUE(aim);
    Board->OnMouseMove(Vec(512.0f, 100.0f));
    const IntVec at = aim->GetAimPoint();
    // One flying straight away from the point, one nearly on course, one
    // held on the paddle (turned too), one at rest (never turned).
    auto away = AddBall(at.X, 400.0f, Vec(0.0f, 300.0f));
    auto near = AddBall(at.X + 10.0f, 400.0f, Vec(0.0f, -300.0f));
    auto held = AddBall(200.0f, 600.0f, Vec(300.0f, 0.0f));
    held->RaiseFlag(kd::CBall::StateHeld);
    auto rest = AddBall(300.0f, 300.0f, Vec(0.0f, 0.0f));
    const Vec heldBefore = held->GetDirection();
    Frame();
    // s = 3.14 x 300 x 20 / (6.28 x 100 x 1000) = 0.03 radians.
    EXPECT_NEAR(AngleBetween(away->GetDirection(), Vec(0.0f, 1.0f)), 0.03f, 1e-4f);
    EXPECT_NEAR(AngleBetween(near->GetDirection(), Vec(0.0f, -1.0f)), 0.03f, 1e-4f);
    EXPECT_LT(near->GetDirection().X, 0.0f) << "towards the point on its left";
    EXPECT_NEAR(AngleBetween(held->GetDirection(), heldBefore), 0.03f, 1e-4f);
    EXPECT_EQ(rest->GetDirection().X, 0.0f);
    EXPECT_EQ(rest->GetDirection().Y, 0.0f);
    EXPECT_NEAR(away->GetSpeed(), 300.0f, 1e-2f);

    // The nearly-on-course ball swings across the line to the point and
    // back: it always turns by the whole step.
    const Vec target(at.X - near->GetPosition().X, at.Y - near->GetPosition().Y);
    auto side = [&target](const Vec& d) { return d.X * target.Y - d.Y * target.X < 0.0f; };
    Vec before = near->GetDirection();
    for (int i = 0; i < 3; ++i)
    {
        Frame();
        EXPECT_NEAR(AngleBetween(near->GetDirection(), before), 0.03f, 1e-4f);
        EXPECT_NE(side(near->GetDirection()), side(before)) << "frame " << i;
        before = near->GetDirection();
    }
}

TEST_F(AimEffectTest, TheDurationIsScaledOnAttachAndASecondPickUpAddsItsTime)
{
    ASSERT_TRUE(kd::CDifficulty::Instance().SetDifficultyLevel(0)); // easy: helpful times x 2
    auto aim = Attach<CAimBallEffect>("aim");
    kd::CDifficulty::Instance().SetDifficultyLevel(1);
    ASSERT_TRUE(aim);
    EXPECT_FLOAT_EQ(aim->GetTime(), 10000.0f);
    Frame(1000.0f);
    EXPECT_FLOAT_EQ(aim->GetTime(), 9000.0f);
    EXPECT_FALSE(Attach<CAimBallEffect>("aim"));
    EXPECT_FLOAT_EQ(aim->GetTime(), 14000.0f);

    // With the bonus timers paused the time stands and no ball turns.
    auto ball = AddBall(300.0f, 300.0f, Vec(0.0f, 300.0f));
    gametest::GameTimerTree::Get("bonus_main_timer")->Pause(true);
    Frame(500.0f);
    EXPECT_FLOAT_EQ(aim->GetTime(), 14000.0f);
    EXPECT_EQ(ball->GetDirection().X, 0.0f);
    gametest::GameTimerTree::Get("bonus_main_timer")->Pause(false);

    // Runs out: finished, then detached by the paddle.
    Frame(14000.0f);
    Frame();
    EXPECT_TRUE(aim->IsFinished());
    EXPECT_EQ(aim->GetOwner(), nullptr);
}

TEST_F(AimEffectTest, AMissingTimeEndsAtOnceAndAMissingRadiusAimsStraight)
{
    auto instant = Attach<CAimBallEffect>("aim_instant");
    ASSERT_TRUE(instant);
    Frame();
    EXPECT_TRUE(instant->IsFinished());
    Frame();

    auto straight = Attach<CAimBallEffect>("aim_straight");
    ASSERT_TRUE(straight);
    Board->OnMouseMove(Vec(512.0f, 100.0f));
    auto ball = AddBall(straight->GetAimPoint().X - 300.0f, 500.0f, Vec(0.0f, 300.0f));
    Frame();
    EXPECT_NEAR(ball->GetDirection().X, 0.6f, 1e-4f); // (300, -400) made unit
    EXPECT_NEAR(ball->GetDirection().Y, -0.8f, 1e-4f);
    EXPECT_NEAR(ball->GetSpeed(), 300.0f, 1e-2f);
}

} // namespace
