// The level-start ball: made from the level's ball template after its delay,
// held on the paddle wherever it goes, launched by the first press once it is
// there, along the paddle's bounce direction at the difficulty's start speed.
#include "PlayfieldFixture.h"

#include <cmath>

#include "game/play/paddle/BallAppearanceEffect.h"
#include "game/play/paddle/Board.h"
#include "game/play/paddle/StartLevelBallEffect.h"

namespace {

using namespace playfieldtest;

// The fixture puts a real paddle into the level. Each test attaches the start effect with Start()
// and then drives it by frames, mouse events or removal from the paddle.
class StartLevelBall : public PlayfieldFixture
{
protected:
    void SetUp() override
    {
        PlayfieldFixture::SetUp();
        Constants("0");
        Board = new kd::CBoard();
        Board->Load(BoardTemplate());
        Level->SetBoard(Board);
        Board->SetPos(512.0f, 700.0f);
    }
    void TearDown() override
    {
        // The fixture's own reference to the paddle goes before the base class tears down the
        // playfield.
        Board.reset();
        PlayfieldFixture::TearDown();
    }
    /// The playfield's constants with the start speed, the ball's creation
    /// times and the paddle's start offset.
    static void Constants(const char* startOffset)
    {
        // The shared text is copied before it is changed. The new element goes in just before the
        // closing tag; if that tag were not found, insert would throw std::out_of_range.
        std::string difficulty = kDifficultyConstants;
        difficulty.insert(difficulty.find("</difficulty_levels>"),
                          "<ball_start_speed easy=\"250\" normal=\"350\" hard=\"400\" expert=\"450\"/>");
        gametest::InstallConstants(
            InsertInto(leveltest::kLevelConstants, "ball",
                       std::string(kBallConstants) + "<creation pre_creation_time=\"100\" creation_time=\"200\"/>") +
            bricktest::kBrickConstants + difficulty + "<board start_ball_offset=\"" + startOffset +
            "\"/><sound><ball_appear sound_name=\"ding\"/></sound>");
    }
    // The paddle owns the effect once it is attached, and the local reference ends on return. The
    // raw pointer is therefore good only while the paddle keeps the effect.
    kd::CStartLevelBoardEffect* Start(bool occurrence, float delay)
    {
        boost::intrusive_ptr<kd::CStartLevelBoardEffect> start(
            new kd::CStartLevelBoardEffect(occurrence, "start_level_board_effect"));
        start->SetBallDelay(delay);
        EXPECT_TRUE(Board->AddBoardEffect(start));
        return start.get();
    }
    /// Where a ball of diameter d sits on the paddle at offset u.
    Vec Resting(float u, float d) const
    {
        // The offset u counts half paddle widths from the centre: on a paddle 100 wide, 0.5 is 25
        // px to the right. The ball's centre sits half of both heights above the paddle's, so 20
        // px for a paddle 20 high and a ball of 20, less any positive surface offset. A negative
        // surface offset is ignored.
        const Vec p = Board->GetPosition(), size = Board->GetSize();
        return Vec(p.X + size.X * 0.5f * u, p.Y - ((size.Y + d) * 0.5f - std::max(0.0f, Board->GetSurfaceOffset(u))));
    }
    static float Speed(const kd::CBall& ball) { return std::hypot(ball.GetVel().X, ball.GetVel().Y); }

    boost::intrusive_ptr<kd::CBoard> Board;
};

TEST_F(StartLevelBall, TheBallComesAfterItsDelayHeldOnThePaddleAndFadingIn)
{
    kd::CStartLevelBoardEffect* start = Start(true, 300.0f);
    EXPECT_EQ(200, start->GetPriority());
    int frames = 0;
    // The limit of 100 frames turns a ball that never comes into a failed check instead of an
    // endless loop.
    while (!start->GetBall() && frames < 100)
    {
        EXPECT_FALSE(Level->IsAllBallsLost()) << "waiting for the ball is no loss";
        Frame();
        ++frames;
    }
    // The count fits frames of 20 ms: fifteen reach exactly 300 ms, which is not yet past the
    // delay, and the sixteenth goes beyond it.
    EXPECT_EQ(16, frames); // the first update with the timer past 300 ms
    kd::CBall* ball = start->GetBall();
    ASSERT_TRUE(ball);
    // The state is 0 while the effect waits for its ball, 1 while it holds the ball and 2 once a
    // press has asked for the launch.
    EXPECT_EQ(1, start->GetState());
    EXPECT_EQ(1u, Level->EnumBalls());
    EXPECT_EQ(ball, Level->GetBalls().front().get());
    EXPECT_TRUE(ball->HasStateFlag(kd::CBall::StateHeld));
    EXPECT_GT(Playing("ding"), 0);
    boost::intrusive_ptr<kd::CBallOccurrenceEffect> appearance(
        dynamic_cast<kd::CBallOccurrenceEffect*>(ball->FindEffect("ball_creation_effect")));
    ASSERT_TRUE(appearance);
    const Vec rest = Resting(0.0f, ball->GetDiameter());
    EXPECT_NEAR(rest.X, ball->GetPosition().X, 0.01f);
    EXPECT_NEAR(rest.Y, ball->GetPosition().Y, 0.01f);

    // It fades in while it waits, and follows the paddle every frame.
    Board->SetPos(300.0f, 700.0f);
    // The paddle has jumped 212 px to the left, and the ten frames end while the fade is still
    // running, so alpha lies strictly between its limits.
    Frames(10);
    EXPECT_GT(appearance->GetAlpha(), 0.0f);
    EXPECT_LT(appearance->GetAlpha(), 255.0f);
    EXPECT_NEAR(300.0f, ball->GetPosition().X, 0.01f);
    EXPECT_NEAR(Resting(0.0f, ball->GetDiameter()).Y, ball->GetPosition().Y, 0.01f);
    EXPECT_TRUE(ball->HasStateFlag(kd::CBall::StateHeld));
}

TEST_F(StartLevelBall, WithNoDelayTheBallComesInTheFirstUpdateNotBefore)
{
    // Attaching alone makes no ball, even with a zero delay; creation is left to the effect's
    // update.
    kd::CStartLevelBoardEffect* start = Start(false, 0.0f);
    EXPECT_EQ(nullptr, start->GetBall());
    EXPECT_EQ(0u, Level->EnumBalls());
    Frame();
    ASSERT_TRUE(start->GetBall());
    EXPECT_EQ(nullptr, start->GetBall()->FindEffect("ball_creation_effect")); // not asked to fade in
}

TEST_F(StartLevelBall, TheStartOffsetPutsTheBallAcrossThePaddle)
{
    for (const char* offset : {"0", "1", "-1", "0.5"})
    {
        SCOPED_TRACE(offset);
        // The paddle is not loaded again, so the new offset must reach the effect through the
        // constants.
        Constants(offset);
        kd::CStartLevelBoardEffect* start = Start(true, 0.0f);
        Frame();
        kd::CBall* ball = start->GetBall();
        ASSERT_TRUE(ball);
        const float u = std::stof(offset);
        const Vec rest = Resting(u, ball->GetDiameter());
        EXPECT_NEAR(rest.X, ball->GetPosition().X, 0.01f);
        EXPECT_NEAR(rest.Y, ball->GetPosition().Y, 0.01f);
        Board->RemoveEffect(start); // launches it
        // The launched ball has to leave before the next pass. The level takes only three balls,
        // so the fourth offset would otherwise be refused one.
        ball->SetDead(true);
        Frame();
        ASSERT_EQ(0u, Level->EnumBalls());
    }
}

TEST_F(StartLevelBall, TheFirstPressOnceTheBallIsThereLaunchesIt)
{
    kd::CStartLevelBoardEffect* start = Start(true, 100.0f);
    Board->OnMouseDown(Vec(512.0f, 700.0f)); // too early: ignored
    // Three frames stay inside the 100 ms delay and six go past it. The early press is not
    // remembered, or the ball would leave without a second one.
    Frames(3);
    EXPECT_EQ(0, start->GetState());
    Frames(3);
    kd::CBall* ball = start->GetBall();
    ASSERT_TRUE(ball);
    // The effect lets go of its ball at launch, so the test holds its own reference for the checks
    // that follow.
    boost::intrusive_ptr<kd::CBall> keep(ball);
    // The pointer moves the paddle and the ball with it at once.
    Board->OnMouseMove(Vec(400.0f, 650.0f));
    // No frame runs between the move and this check, so the ball is carried along by the mouse
    // handler itself.
    EXPECT_NEAR(Board->GetPosition().X, ball->GetPosition().X, 0.01f);
    // The resting place is taken after the move, since it depends on where the paddle is now.
    const Vec rest = Resting(0.0f, ball->GetDiameter());

    Board->OnMouseDown(Vec(400.0f, 650.0f));
    EXPECT_EQ(2, start->GetState());
    EXPECT_TRUE(ball->HasStateFlag(kd::CBall::StateHeld)); // the launch waits for the update
    EXPECT_TRUE(Level->GetParticleSystems().empty());
    // The effect is updated alone, without a whole frame, so the ball has not flown yet and its
    // launch position can be compared exactly.
    start->Update();
    EXPECT_TRUE(start->IsFinished());
    EXPECT_EQ(nullptr, start->GetBall());
    EXPECT_FALSE(ball->HasStateFlag(kd::CBall::StateHeld));
    // Placed, then lifted by a pixel, then sent along the paddle's bounce.
    EXPECT_NEAR(rest.X, ball->GetPosition().X, 0.01f);
    EXPECT_NEAR(rest.Y - 1.0f, ball->GetPosition().Y, 0.01f);
    // The bounce is asked for at the lowest point of the lifted ball: its centre plus half a
    // diameter.
    const Vec bounce =
        Board->GetBounceDirection(Vec(rest.X, rest.Y - 1.0f + ball->GetDiameter() * 0.5f), Board->GetPosition());
    EXPECT_NEAR(bounce.X, ball->GetDirection().X, 1e-4f);
    EXPECT_NEAR(bounce.Y, ball->GetDirection().Y, 1e-4f);
    EXPECT_NEAR(350.0f, Speed(*ball), 0.01f); // the difficulty's start speed, not the template's 300
    // The fade ends and its particles play out in the level.
    EXPECT_TRUE(ball->FindEffect("ball_creation_effect")->IsFinished());
    EXPECT_EQ(2u, Level->GetParticleSystems().size());
    Frame();
    EXPECT_EQ(nullptr, Board->FindEffect("start_level_board_effect"));
    EXPECT_LT(ball->GetPosition().Y, rest.Y - 1.0f); // flying
}

TEST_F(StartLevelBall, ABallWhoseTemplateGivesNoVelocityStillLeavesAlongTheBounce)
{
    // The velocity is cut from a copy of the templates, which is installed before the effect makes
    // its ball. If the text were not found, erase would throw.
    std::string templates = kTemplates;
    const std::string vel = " vel=\"0 -300\"";
    templates.erase(templates.find(vel), vel.size());
    gametest::InstallGroup("Templates", templates);
    kd::CStartLevelBoardEffect* start = Start(false, 0.0f);
    Frame();
    boost::intrusive_ptr<kd::CBall> ball(start->GetBall());
    ASSERT_TRUE(ball);
    // A speed of zero means there is no direction to rescale, so the launch has to set both
    // direction and speed.
    EXPECT_FLOAT_EQ(0.0f, Speed(*ball));
    Board->OnMouseDown(Board->GetPosition());
    Frame();
    // A whole frame has run since the launch, hence a wider tolerance than where only the effect
    // is updated.
    EXPECT_NEAR(350.0f, Speed(*ball), 0.5f);
    EXPECT_LT(ball->GetDirection().Y, -0.9f) << "up, not sideways";
}

TEST_F(StartLevelBall, DetachingLaunchesAHeldBallAndMakesNoneWhileWaiting)
{
    kd::CStartLevelBoardEffect* waiting = Start(true, 1000.0f);
    Frame();
    // Removal during the wait has no ball to launch, and the later frames show that none is made
    // afterwards.
    Board->RemoveEffect(waiting);
    Frames(3);
    EXPECT_EQ(0u, Level->EnumBalls());

    kd::CStartLevelBoardEffect* holding = Start(true, 0.0f);
    Frame();
    boost::intrusive_ptr<kd::CBall> ball(holding->GetBall());
    ASSERT_TRUE(ball);
    // Removal launches the held ball at once; no update runs before the checks.
    Board->RemoveEffect(holding);
    EXPECT_FALSE(ball->HasStateFlag(kd::CBall::StateHeld));
    EXPECT_NEAR(350.0f, Speed(*ball), 0.01f);
}

TEST_F(StartLevelBall, ABallTheLevelRefusesGoesAndTheEffectEnds)
{
    for (int i = 0; i < 3; ++i) // the level's limit
        MakeBall(100.0f + 100.0f * i, 500.0f);
    // Counted once the three balls are in, so any light left over from the refused ball would show
    // as a difference.
    const size_t lights = Level->GetLights().size();
    kd::CStartLevelBoardEffect* start = Start(true, 0.0f);
    Frame();
    // The finished effect stays on the paddle until the next frame, so the raw pointer can still
    // be read here but not after it.
    EXPECT_TRUE(start->IsFinished());
    EXPECT_EQ(nullptr, start->GetBall());
    EXPECT_EQ(3u, Level->EnumBalls());
    Frame();
    EXPECT_EQ(nullptr, Board->FindEffect("start_level_board_effect"));
    EXPECT_EQ(lights, Level->GetLights().size()) << "the refused ball's light went with it";
}

} // namespace
