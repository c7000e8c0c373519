// Balls that wander: the crazy ball's zigzag reverses at a rate set by the
// speed, the angry ball turns at random only while it is low in the
// playfield; neither touches the speed, and a ball at rest stays at rest.
#include <gtest/gtest.h>

#include <cmath>

#include "BallBonusFixture.h"
#include "game/play/paddle/WanderingBallEffects.h"

namespace {

using ballfx::BallBonusFixture;
using ballfx::Vec;
using kd::CAngryBallEffect;
using kd::CCrazyBallEffect;

float Heading(const kd::CBall& ball) { return std::atan2(ball.GetVel().Y, ball.GetVel().X); }
float Speed(const kd::CBall& ball) { return std::hypot(ball.GetVel().X, ball.GetVel().Y); }

struct WanderingBallEffectsTest : BallBonusFixture
{
};

TEST_F(WanderingBallEffectsTest, TheCrazyBallStartsAtOneEdgeAndReversesAbout105MsApartAt600)
{
    EXPECT_NEAR(CCrazyBallEffect::TurnRate(1.57075f, 20.0f, 600.0f), 0.015f, 1e-6f);
    auto ball = AddBall(Vec(500.0f, 400.0f), Vec(600.0f, 0.0f));
    auto crazy = Effect<CCrazyBallEffect>("crazy");
    ASSERT_TRUE(ball->AddBallEffect(crazy));
    EXPECT_NEAR(Heading(*ball), -1.57075f / 2.0f, 1e-5f) << "half a swing back";

    std::vector<int> reversals;
    float swing = crazy->GetSwing();
    float lowest = Heading(*ball), highest = Heading(*ball);
    for (int ms = 5; ms <= 330; ms += 5)
    {
        Timers.Tick(5.0f);
        ball->Update();
        if (crazy->GetSwing() != swing)
            reversals.push_back(ms);
        swing = crazy->GetSwing();
        lowest = std::min(lowest, Heading(*ball));
        highest = std::max(highest, Heading(*ball));
        EXPECT_NEAR(Speed(*ball), 600.0f, 0.01f) << ms;
    }
    EXPECT_EQ(reversals, (std::vector<int>{105, 210, 315}));
    // The zigzag spans a quarter turn around the heading it started from.
    EXPECT_NEAR(highest - lowest, 1.57075f, 0.02f);
}

TEST_F(WanderingBallEffectsTest, ABallAtRestIsLeftAloneByBothKinds)
{
    for (const char* id : {"crazy", "angry"})
    {
        // Held, so that the ball's own minimum speed does not start it.
        auto ball = AddBall(Vec(500.0f, 700.0f), Vec(0.0f, 0.0f));
        ball->RaiseFlag(kd::CBall::StateHeld);
        ball->SetSpeed(0.0f);
        ASSERT_TRUE(ball->AddBallEffect(Effect<kd::CBallEffect>(id))) << id;
        RunBall(*ball, 200, 20.0f);
        EXPECT_EQ(ball->GetVel().X, 0.0f) << id;
        EXPECT_EQ(ball->GetVel().Y, 0.0f) << id;
        ClearLevel();
    }
}

TEST_F(WanderingBallEffectsTest, TheAngryBallTurnsOnlyBelowTheActiveLine)
{
    // Playfield bottom 768, active height 100: active below y = 668.
    auto ball = AddBall(Vec(500.0f, 600.0f), Vec(0.0f, 400.0f));
    auto angry = Effect<CAngryBallEffect>("angry");
    ASSERT_TRUE(ball->AddBallEffect(angry));
    Random.Script({0, 0, 0, 0, 0, 0});
    RunBall(*ball, 400, 20.0f);
    EXPECT_NEAR(Heading(*ball), 1.57075f, 1e-3f) << "no turn above the line";
    EXPECT_FLOAT_EQ(angry->GetTimeToNextTurn(), 0.0f) << "the count waits above the line";

    // Below it: a draw of 0 turns by -spread / 2 at once, then every 300 ms
    // plus up to one frame.
    ball->SetPos(500.0f, 700.0f);
    std::vector<int> turns;
    float heading = Heading(*ball);
    for (int ms = 20; ms <= 700; ms += 20)
    {
        Timers.Tick(20.0f);
        ball->Update();
        if (std::fabs(Heading(*ball) - heading) > 1e-4f)
            turns.push_back(ms);
        heading = Heading(*ball);
        ball->SetPos(500.0f, 700.0f);
    }
    EXPECT_EQ(turns, (std::vector<int>{20, 340, 660}));
    EXPECT_NEAR(Speed(*ball), 400.0f, 0.01f);
}

TEST_F(WanderingBallEffectsTest, TheAngryTurnIsUniformInTheSpreadAndZeroSpreadOnlyTimesItsTurns)
{
    const struct
    {
        const char* id;
        int draw;
        float turn;
    } cases[] = {
        {"angry", 0, -0.5f},
        {"angry", 1 << 30, 0.0f},
        {"angry_no_spread", 0, 0.0f},
    };
    for (const auto& c : cases)
    {
        auto ball = AddBall(Vec(500.0f, 700.0f), Vec(400.0f, 0.0f));
        auto angry = Effect<CAngryBallEffect>(c.id);
        ASSERT_TRUE(ball->AddBallEffect(angry));
        Random.Script({c.draw, 0});
        Timers.Tick(20.0f);
        ball->Update();
        EXPECT_NEAR(Heading(*ball), c.turn, 1e-4f) << c.id << " " << c.draw;
        EXPECT_FLOAT_EQ(angry->GetTimeToNextTurn(), 300.0f) << c.id;
        ClearLevel();
    }
}

TEST_F(WanderingBallEffectsTest, HarmfulKindsScaleByTheRedKoefAndEndAtOnceWithZero)
{
    InstallDifficulty("1", "0");
    auto ball = AddBall(Vec(500.0f, 400.0f), Vec(600.0f, 0.0f));
    auto crazy = Effect<CCrazyBallEffect>("crazy");
    EXPECT_FLOAT_EQ(crazy->GetTime(), 0.0f);
    ASSERT_TRUE(ball->AddBallEffect(crazy));
    EXPECT_NEAR(Heading(*ball), -1.57075f / 2.0f, 1e-5f) << "the first turn is still made";
    Timers.Tick(20.0f);
    ball->Update();
    EXPECT_TRUE(crazy->IsFinished());
    EXPECT_NEAR(Heading(*ball), -1.57075f / 2.0f, 1e-5f);
}

} // namespace
