// The droid: its blinking at the end of its time; on a real paddle, how it
// follows the lowest ball, bounces the balls that fall into it, sinks, reaches
// the paddle only through the level, and ends.
#include "PaddleHelperFixture.h"

#include "game/play/paddle/DroidEffect.h"

namespace {

TEST(DroidBlinkAlpha, BlinksInTheLastSecondsCountingFromTheEnd)
{
    // Blink time 4000, 200 ms shown and 200 ms invisible, alphas 220 and 70.
    struct Case
    {
        float Remaining;
        float Alpha;
    };
    const Case cases[] = {
        {10000.0f, 220.0f}, {4000.0f, 220.0f}, {3999.0f, 220.0f}, {3800.0f, 220.0f}, {3799.0f, 70.0f},
        {3600.0f, 70.0f},   {3599.0f, 220.0f}, {399.0f, 220.0f},  {199.0f, 70.0f},   {0.0f, 70.0f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kd::DroidBlinkAlpha(c.Remaining, 4000.0f, 200.0f, 200.0f, 220.0f, 70.0f), c.Alpha) << c.Remaining;
}

TEST(DroidBlinkAlpha, APeriodBelowOneMillisecondNeverBlinks)
{
    for (float remaining : {3000.0f, 100.0f, 0.0f, -5.0f})
    {
        EXPECT_EQ(kd::DroidBlinkAlpha(remaining, 4000.0f, 0.0f, 0.0f, 220.0f, 70.0f), 220.0f);
        EXPECT_EQ(kd::DroidBlinkAlpha(remaining, 4000.0f, 0.4f, 0.5f, 220.0f, 70.0f), 220.0f);
    }
    // A period of exactly one millisecond blinks every millisecond.
    EXPECT_EQ(kd::DroidBlinkAlpha(3000.0f, 4000.0f, 0.5f, 0.5f, 220.0f, 70.0f), 70.0f);
}

// --- the droid on a real paddle ----------------------------------------------

using helpertest::PaddleHelperTest;
using helpertest::Vec;
using kd::CDroid;
using kd::CDroidEffect;

constexpr int kHalf = 1 << 30; // a draw of exactly 0.5: offset 0

class DroidTest : public PaddleHelperTest
{
protected:
    void SetUp() override
    {
        PaddleHelperTest::SetUp();
        Random.Script({kHalf, kHalf, kHalf, kHalf, kHalf, kHalf, kHalf, kHalf});
    }
    gametest::ScriptedRandom Random;
};

TEST_F(DroidTest, ItFollowsTheLowestFreeBallAboveThePaddleAtItsTopSpeed)
{
    auto droid = Attach<CDroidEffect>("droid");
    ASSERT_TRUE(droid);
    CDroid* body = droid->GetDroid();
    ASSERT_TRUE(body);
    ASSERT_EQ(Level->GetProjectiles().size(), 1u);
    EXPECT_EQ(Level->GetProjectiles().front().get(), body);
    EXPECT_EQ(body->GetBody().GetKind(), kd::physics::KindDroid);
    EXPECT_FLOAT_EQ(body->GetPosition().X, 512.0f);

    // Nothing above the paddle (or only held balls and balls below the line):
    // the droid stays where it is, on its line below the paddle.
    auto held = AddBall(100.0f, 500.0f);
    held->RaiseFlag(kd::CBall::StateHeld);
    AddBall(900.0f, 690.0f);
    Frame();
    EXPECT_FLOAT_EQ(body->GetPosition().X, 512.0f);
    EXPECT_FLOAT_EQ(body->GetPosition().Y, 3.0f + 701.0f);
    EXPECT_EQ(droid->GetFollowedBall(), nullptr);

    // The lowest free ball above the paddle: 20 pixels a frame at 1000 px/s.
    AddBall(200.0f, 300.0f);
    auto lowest = AddBall(800.0f, 500.0f);
    Frame();
    EXPECT_EQ(droid->GetFollowedBall(), lowest.get());
    EXPECT_NEAR(body->GetPosition().X, 532.0f, 1e-3f);
    for (int i = 0; i < 20; ++i)
        Frame();
    EXPECT_NEAR(body->GetPosition().X, 800.0f, 1e-3f);

    // Never out of the level: at the left wall its centre stays at w/2.
    lowest->SetPos(5.0f, 500.0f);
    for (int i = 0; i < 60; ++i)
        Frame();
    EXPECT_NEAR(body->GetPosition().X, 50.0f, 1e-3f);

    // The paddle grows: the droid's body follows in the next update.
    Board->SetSizeState(kd::SizeGiant, true);
    Frame();
    EXPECT_NEAR(body->GetBody().GetWidth(), Board->GetSize().X, 1e-3f);
}

TEST_F(DroidTest, ABallFallingIntoItLeavesByThePaddlesBounceRule)
{
    auto droid = Attach<CDroidEffect>("droid");
    ASSERT_TRUE(droid);
    CDroid* body = droid->GetDroid();
    Frame();
    const float x = body->GetPosition().X;
    auto a = AddBall(x + 25.0f, 690.0f, Vec(0.0f, 300.0f));
    auto b = AddBall(x - 40.0f, 690.0f, Vec(30.0f, 300.0f));
    auto up = AddBall(x, 690.0f, Vec(0.0f, -300.0f));
    auto held = AddBall(x, 690.0f, Vec(0.0f, 300.0f));
    held->RaiseFlag(kd::CBall::StateHeld);
    for (const auto& ball : {a, b, up, held})
        body->OnBallContact(ball.get());
    EXPECT_EQ(body->GetPendingCount(), 2u) << "one moving up and one held are ignored";
    EXPECT_EQ(Playing("hit"), 2);

    Frame();
    EXPECT_EQ(body->GetPendingCount(), 0u);
    EXPECT_EQ(body->GetSinkState(), CDroid::SinkDown);
    const Vec at = body->GetPosition();
    for (const auto& ball : {a, b})
    {
        // Moved up to the paddle's line, sent off as the paddle would at that
        // point of the droid.
        EXPECT_NEAR(ball->GetPosition().Y, Board->GetPosition().Y - 30.0f, 1e-3f);
        const Vec expected = Board->GetBounceDirection(ball->GetPosition(), Vec(x, at.Y));
        EXPECT_NEAR(ball->GetDirection().X, expected.X, 1e-4f);
        EXPECT_NEAR(ball->GetDirection().Y, expected.Y, 1e-4f);
    }
    EXPECT_GT(a->GetDirection().X, 0.0f);
    EXPECT_LT(b->GetDirection().X, 0.0f);
    EXPECT_EQ(held->GetDirection().Y, 1.0f);

    // It sinks and comes back up like the paddle: 20 deep after 400 ms.
    for (int i = 0; i < 19; ++i)
        Frame();
    EXPECT_NEAR(body->GetDepth(), 20.0f, 1e-3f);
    EXPECT_NEAR(body->GetPosition().Y, 3.0f + 701.0f + 20.0f, 1e-3f);
    for (int i = 0; i < 40; ++i)
        Frame();
    EXPECT_EQ(body->GetSinkState(), CDroid::SinkRest);
    EXPECT_FLOAT_EQ(body->GetDepth(), 0.0f);
}

TEST_F(DroidTest, ContactsReachItThroughThePhysicsWorld)
{
    auto droid = Attach<CDroidEffect>("droid");
    ASSERT_TRUE(droid);
    CDroid* body = droid->GetDroid();
    Board->OnMouseMove(Vec(100.0f, 300.0f)); // the paddle out of the way
    Frame();
    AddBall(body->GetPosition().X, body->GetPosition().Y - 25.0f, Vec(0.0f, 300.0f));
    kd::physics::CPhysicsWorld::Instance().Step(20.0f);
    EXPECT_EQ(body->GetPendingCount(), 1u);
}

TEST_F(DroidTest, ItUsesTheLevelsLivePaddleOnly)
{
    auto droid = Attach<CDroidEffect>("droid");
    ASSERT_TRUE(droid);
    CDroid* body = droid->GetDroid();
    auto ball = AddBall(body->GetPosition().X, 690.0f, Vec(0.0f, 300.0f));
    body->OnBallContact(ball.get());
    ASSERT_EQ(body->GetPendingCount(), 1u);
    // The paddle dies before the droid's update: the ball is let go untouched.
    Board->SetDead(true);
    body->Update();
    EXPECT_EQ(body->GetPendingCount(), 0u);
    EXPECT_FLOAT_EQ(ball->GetPosition().Y, 690.0f);
    EXPECT_FLOAT_EQ(ball->GetDirection().Y, 1.0f);
    body->OnBallContact(ball.get());
    EXPECT_EQ(body->GetPendingCount(), 0u);
}

TEST_F(DroidTest, ItBlinksInItsLastFourSecondsAndDiesWithTheEffect)
{
    auto droid = Attach<CDroidEffect>("droid");
    ASSERT_TRUE(droid);
    EXPECT_FLOAT_EQ(droid->GetDuration(), 10000.0f);
    // A second pick-up lengthens the running droid instead of adding one.
    EXPECT_FALSE(Attach<CDroidEffect>("droid"));
    EXPECT_FLOAT_EQ(droid->GetDuration(), 20000.0f);
    EXPECT_EQ(Level->GetProjectiles().size(), 1u);

    struct Row
    {
        float Elapsed;
        float Alpha;
    };
    // Remaining time 20000 - elapsed: invisible for the first 200 ms of every
    // 400 counted from the end, during the last 4000.
    const Row rows[] = {{15000.0f, 220.0f}, {16100.0f, 220.0f}, {16300.0f, 70.0f},
                        {16400.0f, 70.0f},  {16450.0f, 220.0f}, {19900.0f, 70.0f}};
    float elapsed = 0.0f;
    for (const Row& r : rows)
    {
        Frame(r.Elapsed - elapsed);
        elapsed = r.Elapsed;
        EXPECT_FLOAT_EQ(droid->GetElapsed(), r.Elapsed);
        EXPECT_EQ(droid->GetAlpha(), r.Alpha) << r.Elapsed;
    }
    kd::CDroid* body = droid->GetDroid();
    Frame(200.0f);
    EXPECT_TRUE(droid->IsFinished());
    EXPECT_TRUE(body->IsDead());
}

TEST_F(DroidTest, ItIsDrawnAsACopyOfThePaddleWithItsAlpha)
{
    auto droid = Attach<CDroidEffect>("droid");
    ASSERT_TRUE(droid);
    Frame(7000.0f); // 3000 ms left: 3000 % 400 = 200, shown
    gametest::RecordingRenderer shown;
    droid->PreRender(shown.get());
    std::vector<std::vector<qv::graphics::RenderVertex>> draws = shown.Device->Draws();
    ASSERT_FALSE(draws.empty());
    for (const auto& quad : draws)
    {
        ASSERT_FALSE(quad.empty());
        EXPECT_EQ(quad[0].Diffuse >> 24, 220u);
    }

    Frame(150.0f); // 2850 left: 50 into a blink, invisible
    gametest::RecordingRenderer hidden;
    droid->PreRender(hidden.get());
    draws = hidden.Device->Draws();
    ASSERT_FALSE(draws.empty());
    for (const auto& quad : draws)
        EXPECT_EQ(quad[0].Diffuse >> 24, 70u);
}

} // namespace
