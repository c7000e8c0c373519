// Speed and size of a ball over time: the speed change to a clamped target,
// the size class stepped at once with diameter and mass following, and the
// direction changers' ramp of the speed addition that leaves nothing behind.
#include <gtest/gtest.h>

#include <cmath>

#include "BallBonusFixture.h"
#include "game/play/paddle/BallSpeedEffects.h"

namespace {

using ballfx::BallBonusFixture;
using ballfx::Vec;
using kd::CBallChangeSizeEffect;
using kd::CBallChangeSpeedEffect;
using kd::CIncressBallSpeedEffect;

// Measured from the velocity itself, so the tests check how the ball really moves.
float Speed(const kd::CBall& ball) { return std::hypot(ball.GetVel().X, ball.GetVel().Y); }

struct BallSpeedEffectsTest : BallBonusFixture
{
};

TEST_F(BallSpeedEffectsTest, TheSpeedMovesOnALineToTheTargetAndStaysThere)
{
    // Limits 250...600, no acceleration of the ball's own.
    auto ball = AddBall(Vec(500.0f, 400.0f), Vec(0.0f, -300.0f));
    auto faster = Effect<CBallChangeSpeedEffect>("faster");
    EXPECT_FLOAT_EQ(faster->GetMinSpeed(), 250.0f);
    EXPECT_FLOAT_EQ(faster->GetMaxSpeed(), 600.0f);
    ASSERT_TRUE(ball->AddBallEffect(faster));
    // The target is fixed at the attach: 300 plus a step of 200, which lies inside the limits.
    EXPECT_FLOAT_EQ(faster->GetTargetSpeed(), 500.0f);
    const struct
    {
        float after;
        float speed;
    } line[] = {{0.0f, 300.0f}, {250.0f, 350.0f}, {500.0f, 400.0f}, {750.0f, 450.0f}, {1000.0f, 500.0f}};
    float elapsed = 0.0f;
    for (const auto& point : line)
    {
        // Only the timers run here; the ball is updated once per point, after ten ticks. The speed
        // therefore has to follow from the elapsed time and not from the number of updates.
        while (elapsed < point.after)
        {
            Timers.Tick(25.0f);
            elapsed += 25.0f;
        }
        ball->Update();
        EXPECT_NEAR(Speed(*ball), point.speed, 0.01f) << point.after;
    }
    EXPECT_TRUE(faster->IsFinished());
    EXPECT_NEAR(ball->GetDirection().Y, -1.0f, 1e-5f) << "the direction is kept";
}

TEST_F(BallSpeedEffectsTest, ASecondPickUpRetargetsTheRunningChangeFromTheCurrentSpeed)
{
    auto ball = AddBall(Vec(500.0f, 400.0f), Vec(0.0f, -300.0f));
    auto faster = Effect<CBallChangeSpeedEffect>("faster");
    ASSERT_TRUE(ball->AddBallEffect(faster));
    RunBall(*ball, 500, 25.0f);
    const float halfway = Speed(*ball);
    EXPECT_NEAR(halfway, 400.0f, 0.5f);
    EXPECT_FALSE(ball->AddBallEffect(Effect<CBallChangeSpeedEffect>("faster")));
    // The step is added to the old target, 500 + 200, and not to the current speed.
    EXPECT_FLOAT_EQ(faster->GetTargetSpeed(), 600.0f) << "700 clamped to the maximum";
    // Starting again from the speed reached so far keeps the ball from jumping when the target
    // changes.
    EXPECT_FLOAT_EQ(faster->GetStartSpeed(), halfway);
    EXPECT_FLOAT_EQ(faster->GetTime(), 1000.0f);
    EXPECT_EQ(Window.Infos.size(), 0u);
    // One frame more than the full 1000 ms, so the change surely reaches its end.
    RunBall(*ball, 1025, 25.0f);
    EXPECT_FLOAT_EQ(Speed(*ball), 600.0f);
    ASSERT_EQ(Window.Infos.size(), 1u) << "the fastest-ball reward, once";

    // At the maximum a third pick-up changes nothing.
    auto running = Effect<CBallChangeSpeedEffect>("faster");
    // The first change has finished and left the ball, so this one attaches as a new effect even
    // though the ball is already at the maximum.
    ASSERT_TRUE(ball->AddBallEffect(running));
    EXPECT_FLOAT_EQ(running->GetTargetSpeed(), 600.0f);
    auto again = Effect<CBallChangeSpeedEffect>("faster");
    EXPECT_FALSE(ball->AddBallEffect(again));
    EXPECT_FLOAT_EQ(running->GetTime(), 1000.0f) << "not restarted";
    EXPECT_TRUE(again->IsFinished());
}

TEST_F(BallSpeedEffectsTest, ChangesStopAtTheLimitsAndATimeOfZeroAppliesAtOnce)
{
    const struct
    {
        const char* id;
        float from;
        // The speed after clamping: "slower" stops at the minimum of 250, and "faster" would reach
        // 550 + 200 = 750 but stops at 600.
        float target;
    } cases[] = {{"slower", 300.0f, 250.0f}, {"faster", 550.0f, 600.0f}, {"instant", 300.0f, 400.0f}};
    for (const auto& c : cases)
    {
        auto ball = AddBall(Vec(500.0f, 400.0f), Vec(0.0f, -c.from));
        auto change = Effect<CBallChangeSpeedEffect>(c.id);
        ASSERT_TRUE(ball->AddBallEffect(change)) << c.id;
        EXPECT_FLOAT_EQ(change->GetTargetSpeed(), c.target) << c.id;
        // With no duration the target must already be reached inside the attach, before a tick or
        // an update.
        if (change->GetTotalTime() == 0.0f)
        {
            EXPECT_FLOAT_EQ(Speed(*ball), c.target) << "at once";
            EXPECT_TRUE(change->IsFinished());
        }
        RunBall(*ball, 1100, 25.0f);
        EXPECT_NEAR(Speed(*ball), c.target, 0.01f) << c.id;
        // Empties the level so that the next case starts without this ball.
        ClearLevel();
    }
}

TEST_F(BallSpeedEffectsTest, TheSizeClassStepsAtOnceAndDiameterAndMassFollow)
{
    // Sizes: tiny 20, small 25, medium 30, big 40, giant 50; masses 0.5 ... 2.
    auto ball = AddBall(Vec(500.0f, 400.0f), Vec(0.0f, -300.0f));
    // Classes count from 0 for tiny to 4 for giant, so 3 is big, with a width of 40.
    ball->SetSize(3, true);
    ball->SetMass(1.5f);
    auto grow = Effect<CBallChangeSizeEffect>("grow");
    ASSERT_TRUE(ball->AddEffect(grow));
    EXPECT_EQ(ball->GetSize(), 4);
    EXPECT_FLOAT_EQ(ball->GetBody().GetWidth(), 40.0f) << "the body follows over the time";
    // Half of the 500 ms change: the width is 40 + 10 / 2 = 45 and the mass 1.5 + 0.5 / 2 = 1.75.
    RunBall(*ball, 250, 25.0f);
    EXPECT_NEAR(ball->GetBody().GetWidth(), 45.0f, 0.01f);
    EXPECT_NEAR(ball->GetMass(), 1.75f, 0.01f);
    // 525 ms in all, one frame past the end, so the exact final values are in place and the effect
    // is gone.
    RunBall(*ball, 275, 25.0f);
    EXPECT_FLOAT_EQ(ball->GetBody().GetWidth(), 50.0f);
    EXPECT_FLOAT_EQ(ball->GetMass(), 2.0f);
    EXPECT_EQ(ball->GetEffectCount(), 0u) << "finished and detached";

    // A giant does not grow and a tiny ball does not shrink.
    auto again = Effect<CBallChangeSizeEffect>("grow");
    EXPECT_FALSE(ball->AddEffect(again));
    EXPECT_EQ(ball->GetSize(), 4);
    ball->SetSize(0, true);
    EXPECT_FALSE(ball->AddEffect(Effect<CBallChangeSizeEffect>("shrink")));
    EXPECT_EQ(ball->GetSize(), 0);
    EXPECT_FLOAT_EQ(ball->GetBody().GetWidth(), 20.0f);

    // Only a ball takes a size change.
    EXPECT_FALSE(Level->AddEffect(Effect<CBallChangeSizeEffect>("grow")));
}

TEST_F(BallSpeedEffectsTest, TheRampRisesHoldsFallsAndLeavesNoResidue)
{
    // T 1000, U 200, D 300, V 100, in frames of 16 ms that never land on the
    // ramp's corners.
    auto ball = AddBall(Vec(500.0f, 400.0f), Vec(0.0f, -300.0f));
    ball->SetSpeedAddition(7.0f); // what another ramp holds stays
    // The arguments are the total time, the added speed, the rise and the fall, in that order.
    auto ramp = boost::intrusive_ptr<CIncressBallSpeedEffect>(
        new CIncressBallSpeedEffect(1000.0f, 100.0f, 200.0f, 300.0f, nullptr, "ball_incres_speed_effect"));
    ASSERT_TRUE(ball->AddEffect(ramp));
    // The rise gives 100 x 96 / 200 = 48. The fall starts at 1000 - 300 = 700, so 4 ms into it a
    // third of 4 is gone, and at 992 only the share of the last 8 ms is left.
    const struct
    {
        float at;
        float addition;
    } profile[] = {{96.0f, 48.0f}, {208.0f, 100.0f}, {496.0f, 100.0f}, {704.0f, 100.0f - 4.0f / 3.0f},
                   {800.0f, 100.0f - 100.0f / 3.0f}, {992.0f, 100.0f / 300.0f * 8.0f}};
    float t = 0.0f;
    for (const auto& p : profile)
    {
        while (t < p.at)
        {
            Timers.Tick(16.0f);
            t += 16.0f;
            // The ramp adds a step per frame to a value it shares with others, so the ball is
            // updated on every tick here.
            ball->Update();
        }
        EXPECT_NEAR(ball->GetSpeedAddition() - 7.0f, p.addition, 0.05f) << p.at;
    }
    // Three frames lead from 992 to 1040, across the end of the ramp. What remains must be the 7
    // set beforehand, neither 0 nor a leftover of the fall.
    RunBall(*ball, 48, 16.0f);
    EXPECT_TRUE(ramp->IsFinished() || ball->FindEffect("ball_incres_speed_effect") == nullptr);
    EXPECT_NEAR(ball->GetSpeedAddition(), 7.0f, 1e-4f) << "the whole contribution is gone";
}

TEST_F(BallSpeedEffectsTest, RampStepsOfAnOddFrameSumToNothingAndRampsThatDoNotFitAreDropped)
{
    // The frames that end at 990 and 1006: the last step of the fall would
    // leave a third of a pixel per second behind if only the overshoot were
    // taken back.
    float sum = 0.0f;
    // Each step takes the time at the end of its frame and the frame's length. Added up to 990
    // they give the ramp's height there, 10 ms before its end: 100 x 10 / 300, about 3.33.
    for (float t = 10.0f; t <= 990.0f; t += 10.0f)
        sum += CIncressBallSpeedEffect::RampStep(t, 10.0f, 1000.0f, 100.0f, 200.0f, 300.0f);
    EXPECT_NEAR(sum, 100.0f / 300.0f * 10.0f, 1e-2f);

    // Rise and fall need 200 + 300 = 500 ms but the effect lasts 400, so both are set to 0.
    CIncressBallSpeedEffect tooShort(400.0f, 100.0f, 200.0f, 300.0f, nullptr, "ramp");
    EXPECT_FLOAT_EQ(tooShort.GetRampUpTime(), 0.0f);
    EXPECT_FLOAT_EQ(tooShort.GetRampDownTime(), 0.0f);
    auto ball = AddBall(Vec(500.0f, 400.0f), Vec(0.0f, -300.0f));
    auto flat = boost::intrusive_ptr<CIncressBallSpeedEffect>(
        new CIncressBallSpeedEffect(400.0f, 100.0f, 200.0f, 300.0f, nullptr, "ball_incres_speed_effect"));
    ASSERT_TRUE(ball->AddEffect(flat));
    // 600 ms cover the whole 400 and the detaching. Without its ramps the effect adds nothing at
    // any time; it does not jump to the full 100.
    for (int i = 0; i < 30; ++i)
    {
        Timers.Tick(20.0f);
        ball->Update();
        EXPECT_FLOAT_EQ(ball->GetSpeedAddition(), 0.0f) << i;
    }
    EXPECT_EQ(ball->FindEffect("ball_incres_speed_effect"), nullptr);
}

} // namespace
