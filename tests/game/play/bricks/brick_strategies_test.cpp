// The hard-side hit-point rule and the three feedback strategies, on real
// bricks with their time on the "brick_feedback_timer" group.
#include <gtest/gtest.h>

#include <cmath>

#include "BrickFixture.h"
#include "game/play/bricks/BrickStrategies.h"
#include "qv/graphics/Renderer.h"

using namespace bricktest;

namespace {

// Below the middle line of an unrotated brick at (200, 150) is its hard side.
const Vec kLowerHalf(200.0f, 160.0f);
const Vec kUpperHalf(200.0f, 140.0f);

} // namespace

TEST_F(BrickTest, TheNthHardSideHitDestroysTheBrickWhateverItsHitPoints)
{
    struct Case { int hits; int survivingHits; } cases[] = {{1, 0}, {3, 2}};
    for (const Case& c : cases)
    {
        auto brick = Build("flag=\"2\" hp_from_hard_side=\"" + std::to_string(c.hits) + "\"",
                           [](kd::le::Brick& d) { d.Hp = 5; });
        ASSERT_TRUE(brick->GetHpStrategy());
        for (int i = 0; i < c.survivingHits; ++i)
        {
            brick->OnHit(kLowerHalf);
            EXPECT_EQ(brick->GetHp(), 5) << "hits " << c.hits << ", hit " << i + 1;
            EXPECT_FALSE(brick->IsDead());
        }
        // The surviving hard hits start the feedback without costing hit points.
        if (c.survivingHits > 0)
        {
            EXPECT_TRUE(brick->GetFeedbackStrategy()->IsActive());
        }
        brick->OnHit(kLowerHalf);
        EXPECT_EQ(brick->GetHp(), 0) << "hits " << c.hits;
        EXPECT_TRUE(brick->IsDead());
    }
}

TEST_F(BrickTest, HitsAwayFromTheHardSideCountNormallyAndLeaveTheHardCountAlone)
{
    auto brick = Build("flag=\"2\" hp_from_hard_side=\"2\"", [](kd::le::Brick& d) { d.Hp = 3; });
    brick->OnHit(kUpperHalf);
    brick->OnHit(kUpperHalf);
    EXPECT_EQ(brick->GetHp(), 1);
    brick->OnHit(kLowerHalf); // first of two hard hits
    EXPECT_EQ(brick->GetHp(), 1);
    EXPECT_FALSE(brick->IsDead());

    // A template without the hard-side flag takes one point per hit anywhere.
    auto plain = Build("hp_from_hard_side=\"1\"");
    EXPECT_FALSE(plain->GetHpStrategy());
    plain->OnHit(kLowerHalf);
    EXPECT_EQ(plain->GetHp(), 2);
    EXPECT_FALSE(plain->IsHardSideHit(kLowerHalf));
}

TEST_F(BrickTest, HardSideLiesOnOrBelowTheMiddleLineOfTheBricksOwnFrame)
{
    auto box = Build("flag=\"2\" hp_from_hard_side=\"5\"");
    // (x, y) relative to the centre (200, 150).
    struct Case { float dx, dy; bool hard; } boxCases[] = {
        {0.0f, 0.0f, true}, {0.0f, 0.01f, true}, {0.0f, -0.01f, false}, {20.0f, 12.0f, true}, {-20.0f, -12.0f, false}};
    for (const Case& c : boxCases)
        EXPECT_EQ(box->IsHardSideHit(Vec(200.0f + c.dx, 150.0f + c.dy)), c.hard) << c.dx << ", " << c.dy;

    // Turned upside down, the hard side is the brick's own lower half: the screen's upper half.
    box->SetRotationAngle(3.14159265f);
    EXPECT_FALSE(box->IsHardSideHit(kLowerHalf));
    EXPECT_TRUE(box->IsHardSideHit(kUpperHalf));

    // A triangle's line lies at height / 6 below its centre.
    auto triangle = Build("flag=\"2\" shape=\"1\" hp_from_hard_side=\"5\"", [](kd::le::Brick& d) {
        d.Size = Vec(60.0f, 60.0f);
    });
    const float sixth = triangle->GetBody().GetHeight() / 6.0f;
    EXPECT_TRUE(triangle->IsHardSideHit(Vec(200.0f, 150.0f + sixth + 0.01f)));
    EXPECT_FALSE(triangle->IsHardSideHit(Vec(200.0f, 150.0f + sixth - 0.01f)));

    // The dead are never hit on their hard side.
    box->SetDead(true);
    EXPECT_FALSE(box->IsHardSideHit(kUpperHalf));
}

TEST_F(BrickTest, DeadTimeFeedbackKeepsADeadBrickForItsDelayOnTheFeedbackClock)
{
    auto brick = Build("", [](kd::le::Brick& d) { d.Hp = 1; });
    ASSERT_TRUE(brick->HasDeadTimeFeedback());
    ASSERT_TRUE(dynamic_cast<kd::CDeadTimeFeedback*>(brick->GetFeedbackStrategy()));
    brick->OnHit(kUpperHalf);
    EXPECT_TRUE(brick->IsDead());
    EXPECT_FALSE(brick->IsReadyToRemove());

    // A paused feedback group holds the brick however long the game runs.
    gametest::GameTimerTree::Get("brick_feedback_timer")->Pause(true);
    for (int i = 0; i < 40; ++i)
        Frame(*brick, 20.0f);
    EXPECT_FALSE(brick->IsReadyToRemove());
    gametest::GameTimerTree::Get("brick_feedback_timer")->Pause(false);

    for (int i = 0; i < 25; ++i) // 500 ms: elapsed <= delay still waits
        Frame(*brick, 20.0f);
    EXPECT_FALSE(brick->IsReadyToRemove());
    Frame(*brick, 20.0f);
    EXPECT_TRUE(brick->IsReadyToRemove());
}

TEST_F(BrickTest, DeadTimeFeedbackShowsTheNewPictureOneUpdateAfterAHitThatDoesNotKill)
{
    auto brick = Build("", [](kd::le::Brick& d) { d.Hp = 3; });
    brick->OnHit(kUpperHalf);
    EXPECT_TRUE(brick->GetFeedbackStrategy()->IsActive());
    Frame(*brick, 16.0f);
    EXPECT_FALSE(brick->GetFeedbackStrategy()->IsActive());
}

TEST_F(BrickTest, StaticBricksAndMissingTemplatesOrClocksGetNoFeedback)
{
    auto still = Build("", [](kd::le::Brick& d) { d.PhysicalState = kd::CBrick::PhysicalStatic; d.Hp = 1; });
    EXPECT_FALSE(still->GetFeedbackStrategy());
    EXPECT_FALSE(still->HasDeadTimeFeedback());
    still->OnHit(kUpperHalf);
    EXPECT_TRUE(still->IsReadyToRemove());

    EXPECT_FALSE(Build("feed_back=\"no_such_template\"")->GetFeedbackStrategy());
    EXPECT_FALSE(Build("feed_back=\"spin\"")->GetFeedbackStrategy());
    EXPECT_TRUE(dynamic_cast<kd::CSizeFeedback*>(Build("feed_back=\"swell\"")->GetFeedbackStrategy()));
    EXPECT_TRUE(dynamic_cast<kd::CPosFeedback*>(Build("feed_back=\"shake\"")->GetFeedbackStrategy()));

    // Without the feedback clock no brick gets a strategy.
    qv::core::CTimeManager& tm = qv::core::CTimeManager::Instance();
    qv::core::CGroupTimer* clock = tm.GetTimer("brick_feedback_timer");
    qv::core::GroupTimerPtr keep(clock);
    tm.RemoveGroupTimer(clock);
    EXPECT_FALSE(Build("")->GetFeedbackStrategy());
    EXPECT_FALSE(Build("feed_back=\"swell\"")->GetFeedbackStrategy());
    tm.AttachGroupTimer("brick_feedback_timer", tm.GetTimer("feedback_timer"));
}

TEST_F(BrickTest, SizeFeedbackSwellsShrinksAndResumesFromItsCurrentSize)
{
    auto brick = Build("feed_back=\"swell\"");
    auto* swell = dynamic_cast<kd::CSizeFeedback*>(brick->GetFeedbackStrategy());
    ASSERT_TRUE(swell);
    brick->OnHit(kUpperHalf);
    EXPECT_EQ(swell->GetState(), 1);
    Frame(*brick, 50.0f); // half the 100 ms awaking time
    EXPECT_NEAR(swell->GetGrowth().X, 0.1f, 1e-5f);
    EXPECT_NEAR(swell->GetGrowth().Y, 0.05f, 1e-5f);
    Frame(*brick, 60.0f); // past the awaking time: shrinking begins
    EXPECT_EQ(swell->GetState(), 2);
    Frame(*brick, 80.0f); // 40 % of the 200 ms sleeping time
    EXPECT_NEAR(swell->GetGrowth().X, 0.2f * 0.6f, 1e-5f);

    // Hit again while shrinking at 40 %: growing resumes at 60 % of the awaking time.
    brick->OnHit(kUpperHalf);
    EXPECT_EQ(swell->GetState(), 1);
    EXPECT_NEAR(swell->GetElapsed(), 60.0f, 1e-3f);

    Frame(*brick, 50.0f);  // 110 ms: shrinking
    Frame(*brick, 201.0f); // past the sleeping time: done
    EXPECT_FALSE(swell->IsActive());
}

TEST_F(BrickTest, SizeFeedbackWithoutTimesEndsWithoutDividingByZero)
{
    auto brick = Build("feed_back=\"swell_no_time\"");
    auto* swell = dynamic_cast<kd::CSizeFeedback*>(brick->GetFeedbackStrategy());
    ASSERT_TRUE(swell);
    brick->OnHit(kUpperHalf);
    for (int i = 0; i < 3 && swell->IsActive(); ++i)
    {
        Frame(*brick, 16.0f);
        EXPECT_TRUE(std::isfinite(swell->GetGrowth().X));
        EXPECT_TRUE(std::isfinite(swell->GetGrowth().Y));
    }
    EXPECT_FALSE(swell->IsActive());
}

TEST_F(BrickTest, SizeFeedbackSwellsTheDrawnBrickAboutItsCentreWhateverItsSize)
{
    struct Case { int shape; Vec size; } cases[] = {{0, {50, 26}}, {0, {100, 26}}, {0, {40, 60}}, {2, {40, 40}}};
    for (const Case& c : cases)
    {
        auto brick = Build("feed_back=\"swell\" shape=\"" + std::to_string(c.shape) + "\"",
                           [&c](kd::le::Brick& d) { d.Size = c.size; });
        gametest::RecordingRenderer r;
        r->ApplyMatrix(brick->GetDrawMatrix());
        const qv::misc::FloatMatrix drawn = r->GetMatrix();
        brick->GetFeedbackStrategy()->ApplyDrawTransform(r.get()); // idle: nothing applied
        EXPECT_EQ(r->GetMatrix().Transform(Vec(7.0f, 5.0f)).X, drawn.Transform(Vec(7.0f, 5.0f)).X);

        brick->OnHit(kUpperHalf);
        Frame(*brick, 100.0f); // fully grown: 1.2 x 1.1
        brick->GetFeedbackStrategy()->ApplyDrawTransform(r.get());
        // The art's top-left corner moves out from the body's centre (200, 150) by the growth.
        const Vec corner = r->GetMatrix().Transform(Vec(0.0f, 0.0f));
        const float h = brick->GetBody().GetHeight();
        EXPECT_NEAR(corner.X, 200.0f - c.size.X / 2 * 1.2f, 1e-3f) << c.size.X << " x " << c.size.Y;
        EXPECT_NEAR(corner.Y, 150.0f - h / 2 * 1.1f, 1e-3f) << c.size.X << " x " << c.size.Y;
    }
}

TEST_F(BrickTest, ShakeFeedbackDrawsOffsetsBetweenItsLimitsAndStopsAfterTheShakeTime)
{
    auto brick = Build("feed_back=\"shake\"");
    auto* shake = dynamic_cast<kd::CPosFeedback*>(brick->GetFeedbackStrategy());
    ASSERT_TRUE(shake);
    brick->OnHit(kUpperHalf);
    // e = 0.5 - draw / 2^31: the draws 0 and 2^31 - 1 give the extremes +0.5 and -0.5.
    random.Script({0, 2147483647});
    Frame(*brick, 60.0f);
    // x: (10 - 2) * 0.5 + 2 = 6; y: (6 - 1) * -0.5 - 1 = -3.5
    EXPECT_NEAR(shake->GetOffset().X, 6.0f, 1e-3f);
    EXPECT_NEAR(shake->GetOffset().Y, -3.5f, 1e-3f);

    gametest::RecordingRenderer r;
    shake->ApplyDrawTransform(r.get());
    EXPECT_NEAR(r->GetMatrix().Transform(Vec(0.0f, 0.0f)).X, 6.0f, 1e-3f);

    Frame(*brick, 30.0f); // no new offset before 50 ms have passed
    EXPECT_NEAR(shake->GetOffset().X, 6.0f, 1e-3f);
    // A hit while shaking starts the shake time over.
    brick->OnHit(kUpperHalf);
    for (int i = 0; i < 15; ++i)
        Frame(*brick, 20.0f);
    EXPECT_TRUE(shake->IsActive());
    Frame(*brick, 20.0f);
    EXPECT_FALSE(shake->IsActive());
}
