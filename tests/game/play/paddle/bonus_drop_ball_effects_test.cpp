// Balls that leave things behind: bonuses at a fixed interval, a fixed
// number of times; bricks of the campaign's bonus template laid behind the
// ball against its direction of flight, added to the level only once built.
#include <gtest/gtest.h>

#include <cmath>

#include "BallBonusFixture.h"
#include "game/play/paddle/BonusDropBallEffects.h"
#include "game/play/bricks/Brick.h"
#include "support/LogCapture.h"

namespace {

using ballfx::BallBonusFixture;
using ballfx::Vec;
using kd::CBonusBrickBallEffect;
using kd::CBonusDropBallEffect;

// Drops are observed from outside: the tests update a ball by hand, advance the shared timers and
// watch the level's bonus list grow.
struct BonusDropBallEffectsTest : BallBonusFixture
{
    /// The times (ms after attaching) at which the level got a new bonus,
    /// over `frames` frames of `ms`.
    std::vector<int> DropTimes(kd::CBall& ball, int frames, float ms)
    {
        // Each frame updates the ball first and ticks the timers last, so pass i sees the clock at
        // i * ms and the very first update happens at time 0. Growth is detected by comparing list
        // sizes, so two bonuses in one frame would give a single entry.
        std::vector<int> times;
        size_t seen = Level->GetBonuses().size();
        for (int i = 0; i < frames; ++i)
        {
            ball.Update();
            if (Level->GetBonuses().size() != seen)
                times.push_back(static_cast<int>(std::lround(i * ms)));
            seen = Level->GetBonuses().size();
            Timers.Tick(ms);
        }
        return times;
    }
};

// Eighty frames of 20 ms put the last update at 1580 ms. A fourth drop would be due at 1500, so
// its absence shows that the count stops the effect, not the end of the loop.
TEST_F(BonusDropBallEffectsTest, ThreeBonusesFallAtTheIntervalAndTheEffectEndsWithTheLast)
{
    auto ball = AddBall(Vec(500.0f, 400.0f), Vec(0.0f, -300.0f));
    auto drop = Effect<CBonusDropBallEffect>("drop3");
    ASSERT_TRUE(ball->AddBallEffect(drop));
    EXPECT_EQ(DropTimes(*ball, 80, 20.0f), (std::vector<int>{0, 500, 1000}));
    EXPECT_EQ(drop->GetMade(), 3);
    EXPECT_TRUE(drop->IsFinished());
    EXPECT_EQ(ball->FindEffect("drop"), nullptr);
}

TEST_F(BonusDropBallEffectsTest, ASecondPickUpAddsItsCountToTheRunningEffect)
{
    auto ball = AddBall(Vec(500.0f, 400.0f), Vec(0.0f, -300.0f));
    auto drop = Effect<CBonusDropBallEffect>("drop3");
    ASSERT_TRUE(ball->AddBallEffect(drop));
    // The 26th update falls exactly on 25 * 20 = 500 ms, so two of the three bonuses are out and
    // the effect is still running when the second one arrives.
    EXPECT_EQ(DropTimes(*ball, 26, 20.0f).size(), 2u);
    // False means that the new effect was not attached; its count was still merged into the
    // running one, 3 + 3 = 6, which leaves four drops to come.
    EXPECT_FALSE(ball->AddBallEffect(Effect<CBonusDropBallEffect>("drop3")));
    EXPECT_EQ(drop->GetCount(), 6);
    EXPECT_EQ(DropTimes(*ball, 200, 20.0f).size(), 4u);
    EXPECT_EQ(Level->GetBonuses().size(), 6u);
    EXPECT_TRUE(drop->IsFinished());
}

TEST_F(BonusDropBallEffectsTest, ACountOfZeroAndAnOwnerThatIsNoBallAreRefused)
{
    qvtest::CLogCapture log;
    auto ball = AddBall(Vec(500.0f, 400.0f), Vec(0.0f, -300.0f));
    EXPECT_FALSE(ball->AddBallEffect(Effect<CBonusDropBallEffect>("drop_none")));
    EXPECT_EQ(log.Count("nothing to drop"), 1);
    EXPECT_EQ(ball->GetEffectCount(), 0u);
    ball->Update();
    EXPECT_EQ(Level->GetBonuses().size(), 0u) << "no bonus every frame for ever";

    // The same definition that a ball accepts is refused here because the level is the owner.
    EXPECT_FALSE(Level->AddEffect(Effect<CBonusDropBallEffect>("drop3")));
}

TEST_F(BonusDropBallEffectsTest, BricksAreLaidBehindTheBallByTheirShape)
{
    // r = 10 (a ball of 20 pixels), a 50 x 26 box, a circle 30 across, a
    // triangle 40 wide.
    struct Case
    {
        int shape;
        float w, h;
        Vec direction;
        Vec expected;
    };
    // The distance is a factor times the brick's extent plus the radius. Flying up, the box uses
    // half its height: 1.8 * (13 + 10) = 41.4, so y is 241.4. Flying sideways it uses half its
    // width: 1.8 * 35 = 63, so x is 237. The triangle takes its full width, 1.5 * (40 + 10) = 75,
    // split by the direction into 45 and 60. The circle takes half its width, 1.5 * (15 + 10) =
    // 37.5. Without a direction the brick lands on the ball's own position.
    const Vec p(300.0f, 200.0f);
    const Case cases[] = {
        {kd::CBrick::ShapeRectangle, 50.0f, 26.0f, Vec(0.0f, -1.0f), Vec(300.0f, 200.0f + 1.8f * (13.0f + 10.0f))},
        {kd::CBrick::ShapeRectangle, 50.0f, 26.0f, Vec(1.0f, 0.0f), Vec(300.0f - 1.8f * (25.0f + 10.0f), 200.0f)},
        {kd::CBrick::ShapeTriangle, 40.0f, 34.6f, Vec(0.6f, 0.8f), Vec(300.0f - 1.5f * 0.6f * 50.0f, 200.0f - 1.5f * 0.8f * 50.0f)},
        {kd::CBrick::ShapeCircle, 30.0f, 30.0f, Vec(0.0f, 1.0f), Vec(300.0f, 200.0f - 1.5f * 25.0f)},
        {kd::CBrick::ShapeCircle, 30.0f, 30.0f, Vec(0.0f, 0.0f), p},
    };
    for (const Case& c : cases)
    {
        const Vec at = CBonusBrickBallEffect::LayingPosition(c.shape, c.w, c.h, p, c.direction, 10.0f);
        EXPECT_NEAR(at.X, c.expected.X, 1e-3f) << c.shape << " " << c.direction.X << "," << c.direction.Y;
        EXPECT_NEAR(at.Y, c.expected.Y, 1e-3f) << c.shape << " " << c.direction.X << "," << c.direction.Y;
    }
}

TEST_F(BonusDropBallEffectsTest, ALaidBrickIsTheCampaignsBonusBrickBehindAMovingBall)
{
    // The template and the random bonuses have to be in place before the update that lays the
    // brick, since the brick takes its id and its bonus chances from them.
    Campaign.SetBonusBrickTemplate("red");
    Level->GetRandomBonuses()["extra_life"] = 5.0f;
    auto ball = AddBall(Vec(500.0f, 400.0f), Vec(0.0f, -300.0f));
    const float r = ball->GetBody().GetWidth() / 2.0f;
    const size_t before = Level->GetBricks().size();
    auto lay = Effect<CBonusBrickBallEffect>("lay");
    ASSERT_TRUE(ball->AddBallEffect(lay));
    // A single update without a timer tick is enough, as the first brick is laid at once; the ball
    // is still at (500, 400), which the expected position relies on.
    ball->Update();
    ASSERT_EQ(Level->GetBricks().size(), before + 1);
    const kd::CBrick& brick = *Level->GetBricks().back();
    EXPECT_EQ(brick.GetTemplate().GetId(), "red");
    EXPECT_EQ(brick.GetBonusChances().count("extra_life"), 1u);
    EXPECT_NEAR(brick.GetPosition().X, 500.0f, 1e-2f);
    EXPECT_NEAR(brick.GetPosition().Y, 400.0f + 1.8f * (13.0f + r), 1e-2f);
    EXPECT_EQ(lay->GetMade(), 1);
}

TEST_F(BonusDropBallEffectsTest, ABrickThatCannotBeBuiltNeverEntersTheLevelButCounts)
{
    qvtest::CLogCapture log;
    Campaign.SetBonusBrickTemplate("no_such_template");
    auto ball = AddBall(Vec(500.0f, 400.0f), Vec(0.0f, -300.0f));
    const size_t before = Level->GetBricks().size();
    auto lay = Effect<CBonusBrickBallEffect>("lay");
    ASSERT_TRUE(ball->AddBallEffect(lay));
    // Updates run from 0 to 220 ms, long enough for both attempts of this effect. A failed attempt
    // uses up one of them, so the effect ends after two log lines instead of retrying without end.
    for (int i = 0; i < 12; ++i)
    {
        ball->Update();
        Timers.Tick(20.0f);
    }
    EXPECT_EQ(Level->GetBricks().size(), before);
    EXPECT_EQ(lay->GetMade(), 2);
    EXPECT_TRUE(lay->IsFinished());
    EXPECT_EQ(log.Count("could not build its brick"), 2);
}

} // namespace
