// Balloons turning the balls' flight upwards and gravitation's periodic
// forces: turn angles per frame, repeats, difficulty scaling and rivals.
#include <gtest/gtest.h>

#include <cmath>

#include "LevelEffectFixture.h"
#include "game/play/weapons/BalloonsEffect.h"

using namespace leveltest;
using kd::CBalloonsEffect;
using kd::CGravitationBallEffect;

namespace {

// Drives balloons and three kinds of gravitation over level balls, with time ticked by hand.
// Balloons and green gravitation last half their defined time and red gravitation twice, by the
// difficulty factors; each update then turns the balls or counts the force periods that are due.
// Adding the same name again lengthens the running effect, while the opposite gravitation ends it.
// The expected numbers follow from these attributes: 3 radians a second over 16 ms is a turn of
// 0.048.
const char* kEffects =
    "<effect id=\"balloons\" type=\"balloons_effect\" name=\"balloons_effect\" time=\"5000\""
    " up_rotation_speed=\"3\" effect_system=\"balloon\" effect_image_offset=\"0 -30\"/>"
    "<effect id=\"balloon\" type=\"particle_effect\"/>"
    "<effect id=\"gravitation\" type=\"gravitation_ball_effect\" name=\"gravitation_ball_effect\" time=\"4000\""
    " bonus_type=\"green\" apply_force_period=\"100\" max_effect_radius=\"200\" min_effect_radius=\"10\""
    " max_radius_force=\"1\" min_radius_force=\"5\"/>"
    "<effect id=\"anti_gravitation\" type=\"gravitation_ball_effect\" name=\"anti_gravitation_ball_effect\""
    " time=\"4000\" bonus_type=\"red\" apply_force_period=\"100\"/>"
    "<effect id=\"plain_gravitation\" type=\"gravitation_ball_effect\" name=\"plain\" time=\"4000\""
    " bonus_type=\"blue\"/>";

class LevelBallEffects : public LevelEffectFixture
{
protected:
    void SetUp() override
    {
        LevelEffectFixture::SetUp();
        // The two factors differ from 1 and from each other, so a resulting time shows which one
        // was applied.
        Install(kEffects, "<green_bonuses_koef normal=\"0.5\"/><red_bonuses_koef normal=\"2\"/>");
    }

    /// The angle of the ball's flight, radians, 0 to the right, -pi/2 up.
    static float Heading(const ProbeBall& ball) { return std::atan2(ball.GetVel().Y, ball.GetVel().X); }
};

// A positive X turns counter-clockwise, anything else clockwise, so X = 0 counts as flying left.
// That is why a ball already going straight up is pushed off the vertical.
TEST(BalloonsTurn, BothSidesTurnTowardsStraightUp)
{
    const float a = 0.048f;
    struct Case
    {
        float X, Y, ExpectX, ExpectY;
    } cases[] = {
        {1.0f, 0.0f, std::cos(a), -std::sin(a)},   // flying right: counter-clockwise
        {-1.0f, 0.0f, -std::cos(a), -std::sin(a)}, // flying left: clockwise
        {0.0f, 1.0f, -std::sin(a), std::cos(a)},   // straight down swings to the left
        {0.0f, -1.0f, std::sin(a), -std::cos(a)},  // straight up swings past the vertical
    };
    for (const Case& c : cases)
    {
        const qv::misc::Vector<float> d = CBalloonsEffect::TurnUp(qv::misc::Vector<float>(c.X, c.Y), a);
        EXPECT_NEAR(c.ExpectX, d.X, 1e-6f) << c.X << "," << c.Y;
        EXPECT_NEAR(c.ExpectY, d.Y, 1e-6f) << c.X << "," << c.Y;
    }
    // Beyond 3.1415 radians in one frame: straight up.
    const qv::misc::Vector<float> up = CBalloonsEffect::TurnUp(qv::misc::Vector<float>(1.0f, 0.0f), 3.2f);
    // Exact values, because the direction is set outright; rotating by 3.2 would carry it past the
    // vertical.
    EXPECT_EQ(0.0f, up.X);
    EXPECT_EQ(-1.0f, up.Y);
}

TEST_F(LevelBallEffects, BalloonsTurnEachBall0048RadiansPerSixteenMillisecondFrame)
{
    auto right = AddBall("right", 100.0f, 300.0f, 300.0f, 0.0f);
    auto left = AddBall("left", 400.0f, 300.0f, -300.0f, 0.0f);
    // A ball at rest has no direction to turn and must not be set moving.
    auto resting = AddBall("resting", 600.0f, 300.0f, 0.0f, 0.0f);
    ASSERT_TRUE(Level->AddEffect(Create("balloons")));
    // The time is scaled by the green factor 0.5.
    EXPECT_FLOAT_EQ(2500.0f, FindEffect<CBalloonsEffect>()->GetTime());
    Frame(16.0f);
    Level->Update();
    EXPECT_NEAR(-0.048f, Heading(*right), 1e-4f);
    // With Y just above the horizontal, leftward flight reads as nearly -pi, and the turn brings
    // it 0.048 closer to -pi/2.
    EXPECT_NEAR(-(3.14159265f - 0.048f), Heading(*left), 1e-4f);
    EXPECT_NEAR(300.0f, std::hypot(right->GetVel().X, right->GetVel().Y), 1e-2f);
    EXPECT_EQ(0.0f, resting->GetVel().X);
    EXPECT_EQ(0.0f, resting->GetVel().Y);
    // A frame longer than about 1047 ms sets every ball straight up at once.
    Timers.Tick(1100.0f);
    // 3 * 1.1 = 3.3 radians is beyond the 3.1415 limit, and the effect's 2500 ms outlast both
    // frames.
    Level->Update();
    EXPECT_NEAR(0.0f, right->GetVel().X, 1e-3f);
    EXPECT_NEAR(-300.0f, right->GetVel().Y, 1e-2f);
}

TEST_F(LevelBallEffects, ASecondBalloonsPickUpLengthensTheFirst)
{
    AddBall("ball", 100.0f, 300.0f, 300.0f, 0.0f);
    ASSERT_TRUE(Level->AddEffect(Create("balloons")));
    Frame(500.0f);
    // Here false means merged into the running effect: 2500 - 500 = 2000 ms are left and 2500 are
    // added.
    EXPECT_FALSE(Level->AddEffect(Create("balloons")));
    EXPECT_EQ(1u, CountEffects<CBalloonsEffect>());
    EXPECT_FLOAT_EQ(2000.0f + 2500.0f, FindEffect<CBalloonsEffect>()->GetTime());
    Level->Update();
    EXPECT_EQ(4, Level->GetBonusIconPanel().GetIcons().front()->GetValue());
}

TEST_F(LevelBallEffects, AMissingDifficultyFactorEndsTheEffectOnItsFirstUpdate)
{
    // Installs the same definitions without factors. The level still accepts the effect; the
    // update ends it, though no time has passed.
    Install(kEffects, "");
    ASSERT_TRUE(Level->AddEffect(Create("balloons")));
    Level->Update();
    EXPECT_TRUE(FindEffect<CBalloonsEffect>()->IsFinished());
}

TEST_F(LevelBallEffects, BothEndWhenAllBallsAreLost)
{
    Level->SetBoard(Make<ProbeBoard>("board"));
    auto ball = AddBall("ball", 100.0f, 300.0f, 300.0f, 0.0f);
    kd::EffectPtr balloons = Create("balloons");
    kd::EffectPtr gravitation = Create("gravitation");
    ASSERT_TRUE(Level->AddEffect(balloons));
    ASSERT_TRUE(Level->AddEffect(gravitation));
    Frame(100.0f);
    EXPECT_FALSE(balloons->IsFinished());
    EXPECT_FALSE(gravitation->IsFinished());
    // The lost ball leaves the level at the end of a frame.
    ball->SetDead(true);
    Level->Update();
    ASSERT_EQ(0u, Level->EnumBalls());
    Timers.Tick(100.0f);
    Level->Update();
    // About 200 ms have gone by out of 2500 and 2000, so running out of time cannot be what ended
    // them.
    EXPECT_TRUE(balloons->IsFinished());
    EXPECT_TRUE(gravitation->IsFinished());
}

TEST_F(LevelBallEffects, GravitationCountsWholePeriodsAndCarriesTheRest)
{
    AddBall("ball", 100.0f, 300.0f, 300.0f, 0.0f);
    ASSERT_TRUE(Level->AddEffect(Create("gravitation")));
    const CGravitationBallEffect* g = FindEffect<CGravitationBallEffect>();
    // 16 ms frames against a 100 ms period: the seventh frame has one.
    std::string due;
    for (int i = 0; i < 7; ++i)
    {
        Timers.Tick(16.0f);
        Level->Update();
        // The count belongs to the latest update and is no running total, so it is collected frame
        // by frame.
        due += std::to_string(g->GetForce().GetPeriodsDue());
    }
    // Six frames make 96 ms, short of a period; the seventh makes 112, one period and 12 ms over.
    EXPECT_EQ("0000001", due);
    EXPECT_NEAR(12.0f, g->GetForce().GetAccumulated(), 1e-3f);
    // 250 ms more: two periods, 62 ms carried.
    Timers.Tick(250.0f);
    Level->Update();
    // The carried rest counts too: 12 + 250 = 262.
    EXPECT_EQ(2, g->GetForce().GetPeriodsDue());
    EXPECT_NEAR(62.0f, g->GetForce().GetAccumulated(), 1e-3f);
}

TEST_F(LevelBallEffects, GravitationScalesRedGreenAndOtherKindsAndEndsItsRival)
{
    struct Case
    {
        const char* Id;
        // All three are defined with 4000 ms: green halves it, red doubles it, blue leaves it.
        float Time;
    } cases[] = {{"gravitation", 2000.0f}, {"anti_gravitation", 8000.0f}, {"plain_gravitation", 4000.0f}};
    for (const Case& c : cases)
    {
        kd::EffectPtr e = Create(c.Id);
        ASSERT_TRUE(Level->AddEffect(e)) << c.Id;
        EXPECT_FLOAT_EQ(c.Time, static_cast<CGravitationBallEffect&>(*e).GetTime()) << c.Id;
        // Left in the level, it would meet the next case as a rival.
        Level->RemoveEffect(e.get());
    }

    kd::EffectPtr pull = Create("gravitation");
    ASSERT_TRUE(Level->AddEffect(pull));
    kd::EffectPtr push = Create("anti_gravitation");
    ASSERT_TRUE(Level->AddEffect(push));
    // The rival ends while the new effect is being added, without waiting for an update.
    EXPECT_TRUE(pull->IsFinished());
    EXPECT_FALSE(push->IsFinished());
    // Its own name is no rival: a repeat lengthens it instead.
    EXPECT_FALSE(Level->AddEffect(Create("anti_gravitation")));
    EXPECT_FALSE(push->IsFinished());
    // No time has passed since the first one, so 8000 + 8000.
    EXPECT_FLOAT_EQ(16000.0f, static_cast<CGravitationBallEffect&>(*push).GetTime());
}

} // namespace
