// Ball states: the rail ball passes through the bricks it destroys, the
// explosive ball kills them with an explosion, the air ball flies and pushes
// the bricks around it once per period; a new state ends its rivals, and an
// effect that runs out gives the ball its own state back.
#include <gtest/gtest.h>

#include "BallBonusFixture.h"
#include "game/play/paddle/BallStateEffects.h"
#include "game/play/bricks/Brick.h"

namespace {

using ballfx::BallBonusFixture;
using ballfx::Vec;
using kd::CBall;

// Adds nothing to the fixture; the name of its own groups these tests as one suite.
struct BallStateEffectsTest : BallBonusFixture
{
};

// The hit is reported by a direct OnBrickHit call, without a physics step, so the outcome depends
// on the ball and its effect alone and not on where the bodies are.
TEST_F(BallStateEffectsTest, TheRailBallDestroysWhatItTouchesAndLeavesImmortalAndDeadBricksAlone)
{
    struct Case
    {
        const char* what;
        uint32_t flags;
        // A brick that is dead before the hit is still dead after it, so for that row the burst
        // count is what shows that the effect left it alone.
        bool deadBefore;
        bool dies;
        size_t bursts;
    };
    const Case cases[] = {
        {"mortal brick", 0, false, true, 1},
        {"immortal brick", kd::CBrick::FlagImmortal, false, false, 0},
        {"brick already dead this frame", 0, true, true, 0},
    };
    for (const Case& c : cases)
    {
        auto ball = AddBall(Vec(500.0f, 500.0f), Vec(0.0f, -300.0f));
        auto brick = AddBrick(500.0f, 400.0f);
        if (c.flags)
            brick->RaiseFlag(c.flags);
        brick->SetDead(c.deadBefore);
        auto rail = Effect<kd::CRailBallEffect>("rail");
        ASSERT_TRUE(ball->AddBallEffect(rail)) << c.what;
        EXPECT_TRUE(ball->HasStateFlag(CBall::StatePassThrough)) << c.what;
        // Counted after the effect is attached, so particle systems that attaching may bring are
        // not taken for bursts of the hit.
        const size_t before = Level->GetParticleSystems().size();

        // The contact lies 13 below the brick's centre (400 + 13) and the normal points down,
        // toward the ball; y grows downward.
        ball->OnBrickHit(brick.get(), Vec(500.0f, 413.0f), Vec(0.0f, 1.0f));
        EXPECT_EQ(brick->IsDead(), c.dies) << c.what;
        EXPECT_EQ(Level->GetParticleSystems().size() - before, c.bursts) << c.what;
        if (c.flags)
        {
            EXPECT_GT(brick->GetHp(), 0) << c.what;
        }
        // The next case puts its ball and brick in the same places, so the level has to be empty
        // by then.
        ClearLevel();
    }
}

// Unlike the direct call above, this runs whole frames, so the hit comes from a real contact and
// shows that the physics step does not turn the ball back.
TEST_F(BallStateEffectsTest, ARailBallFliesThroughTheBrickRowItDestroys)
{
    auto ball = AddBall(Vec(500.0f, 500.0f), Vec(0.0f, -400.0f));
    auto brick = AddBrick(500.0f, 300.0f);
    ASSERT_TRUE(ball->AddBallEffect(Effect<kd::CRailBallEffect>("rail")));
    // Stops once the ball is well above the brick's row at 300; the limit of 40 frames turns a
    // ball that bounced or stuck into a failed check instead of an endless loop.
    for (int i = 0; i < 40 && ball->GetPosition().Y > 200.0f; ++i)
        Frame();
    EXPECT_LT(ball->GetPosition().Y, 250.0f) << "the ball kept its course through the brick";
    EXPECT_LT(ball->GetVel().Y, 0.0f);
    // By now the brick may still be listed as dead or already be out of the level; both count as
    // destroyed.
    EXPECT_TRUE(brick->IsDead() || !InLevel(brick.get()));
}

TEST_F(BallStateEffectsTest, TheExplosiveBallKillsMortalBricksWithTheirExplosion)
{
    struct Case
    {
        const char* id;
        uint32_t flags;
        bool dies;
        // Killing the brick and giving it an explosion are separate results: the unknown id still
        // kills but leaves the brick without a destruction effect.
        bool withEffect;
    };
    const Case cases[] = {
        {"explosive", 0, true, true},
        {"explosive", kd::CBrick::FlagImmortal, false, false},
        {"explosive_unknown", 0, true, false},
    };
    for (const Case& c : cases)
    {
        auto ball = AddBall(Vec(500.0f, 500.0f), Vec(0.0f, -300.0f));
        auto brick = AddBrick(500.0f, 400.0f);
        if (c.flags)
            brick->RaiseFlag(c.flags);
        ASSERT_TRUE(ball->AddBallEffect(Effect<kd::CExplosiveBallEffect>(c.id)));
        // This is what sets it apart from the rail ball: it kills without flying through.
        EXPECT_FALSE(ball->HasStateFlag(CBall::StatePassThrough));
        ball->OnBrickHit(brick.get(), Vec(500.0f, 413.0f), Vec(0.0f, 1.0f));
        EXPECT_EQ(brick->IsDead(), c.dies) << c.id << " " << c.flags;
        EXPECT_EQ(brick->GetDestructionEffect() != nullptr, c.withEffect) << c.id << " " << c.flags;
        if (c.withEffect)
        {
            EXPECT_EQ(brick->GetDestructionEffect()->GetName(), "boom");
        }
        ClearLevel();
    }
}

TEST_F(BallStateEffectsTest, TheAirBallLiftsItselfAndPushesNearBricksOncePerPeriod)
{
    auto ball = AddBall(Vec(500.0f, 500.0f), Vec(0.0f, -300.0f));
    // The near brick is 100 to the right of the ball and the far one 400, so the two lie on either
    // side of the ring's outer limit.
    auto nearBrick = AddBrick(600.0f, 500.0f);
    auto farBrick = AddBrick(900.0f, 500.0f);
    auto air = Effect<kd::CAirBallEffect>("air");
    ASSERT_TRUE(ball->AddBallEffect(air));
    EXPECT_TRUE(ball->HasStateFlag(CBall::StateMarker));
    EXPECT_FALSE(ball->IsInAir()) << "lifted only when the first period has passed";

    // Frames of 40 ms against a period of 100 ms: periods end in the frames
    // that reach 120, 200, 320 and 400 ms.
    std::vector<int> pushes;
    for (int frame = 1; frame <= 10; ++frame)
    {
        // The timers go first because the update works with the time they measured. No physics
        // step runs in this loop, so the ball stays at its place while the periods are counted.
        Timers.Tick(40.0f);
        ball->Update();
        if (air->GetForceApplier().GetPeriodsDue() > 0)
            pushes.push_back(frame * 40);
    }
    // The remainder carries over: 120 leaves 20, and 20 + 40 + 40 ends the next period at 200.
    // Starting again from zero would give 120, 240 and 360.
    EXPECT_EQ(pushes, (std::vector<int>{120, 200, 320, 400}));
    EXPECT_TRUE(ball->IsInAir());
    // A force changes a body's velocity when the world steps, so one step has to run before the
    // velocities are read.
    World().Step(20.0f);
    // The brick is to the right of the ball, so a negative X is movement toward it.
    EXPECT_LT(nearBrick->GetBody().GetVelocity().X, -1.0f) << "pulled toward the ball";
    EXPECT_FLOAT_EQ(farBrick->GetBody().GetVelocity().X, 0.0f) << "outside the ring";
}

TEST_F(BallStateEffectsTest, ALiftedAirBallFliesOverTheBricksUnharmed)
{
    // The ball starts 250 below the brick. At 400 px/s it covers about 40 in the first period of
    // 100 ms, so it is lifted long before it gets there.
    auto ball = AddBall(Vec(700.0f, 650.0f), Vec(0.0f, -400.0f));
    auto brick = AddBrick(700.0f, 400.0f);
    ASSERT_TRUE(ball->AddBallEffect(Effect<kd::CAirBallEffect>("air")));
    for (int i = 0; i < 60 && ball->GetPosition().Y > 300.0f; ++i)
        Frame();
    EXPECT_TRUE(ball->IsInAir());
    EXPECT_LT(ball->GetPosition().Y, 320.0f) << "the ball went on over the brick";
    EXPECT_EQ(brick->GetHp(), 2);
    EXPECT_FALSE(brick->IsDead());
}

TEST_F(BallStateEffectsTest, ANewStateEndsItsRivalAndTheLastOneGivesTheBallsOwnStateBack)
{
    auto ball = AddBall(Vec(500.0f, 500.0f), Vec(0.0f, -300.0f));
    // Read before any effect is attached, as the value the ball has to return to at the end.
    const qv::graphics::Color own = ball->GetLightColor();
    auto rail = Effect<kd::CRailBallEffect>("rail");
    ASSERT_TRUE(ball->AddBallEffect(rail));
    EXPECT_EQ(ball->GetLightColor().Blue, 30);
    EXPECT_TRUE(ball->HasStateFlag(CBall::StatePassThrough));

    auto air = Effect<kd::CAirBallEffect>("air");
    ASSERT_TRUE(ball->AddBallEffect(air));
    // Checked before any update runs: attaching the new effect is enough to finish the old one.
    EXPECT_TRUE(rail->IsFinished()) << "the rival ends at once";
    EXPECT_FALSE(ball->HasStateFlag(CBall::StatePassThrough));
    EXPECT_TRUE(ball->HasStateFlag(CBall::StateMarker));
    EXPECT_EQ(ball->GetLightColor().Red, 0);

    // The rail effect goes without giving its state back; the air effect
    // lifts the ball, and when it runs out the ball is its own again.
    RunBall(*ball, 200, 20.0f);
    EXPECT_TRUE(ball->IsInAir());
    EXPECT_EQ(ball->FindEffect("rail_ball_effect"), nullptr);
    // With the 200 ms above this makes 1200 ms, more than the air effect's 1000, so it has run out
    // and left the list.
    RunBall(*ball, 1000, 20.0f);
    EXPECT_EQ(ball->FindEffect("air_ball_effect"), nullptr);
    EXPECT_FALSE(ball->HasStateFlag(CBall::StatePassThrough));
    EXPECT_FALSE(ball->HasStateFlag(CBall::StateMarker));
    EXPECT_FALSE(ball->IsInAir()) << "the lift is undone while the ball exists";
    EXPECT_EQ(ball->GetLightColor().Red, own.Red);
    EXPECT_EQ(ball->GetLightColor().Green, own.Green);
    EXPECT_EQ(ball->GetLightColor().Blue, own.Blue);
}

TEST_F(BallStateEffectsTest, ASecondPickUpOfTheSameStateOnlyAddsItsTime)
{
    auto ball = AddBall(Vec(500.0f, 500.0f), Vec(0.0f, -300.0f));
    auto first = Effect<kd::CRailBallEffect>("rail");
    ASSERT_TRUE(ball->AddBallEffect(first));
    RunBall(*ball, 200, 20.0f);
    // False means that the new object was not taken into the list; its time went to the effect
    // already there.
    EXPECT_FALSE(ball->AddBallEffect(Effect<kd::CRailBallEffect>("rail_plain")));
    EXPECT_FALSE(first->IsFinished());
    // The first effect had 1000 ms and ran for 200, which leaves 800; the second one brings 400.
    EXPECT_FLOAT_EQ(first->GetTime(), 800.0f + 400.0f);
    EXPECT_EQ(ball->GetBallEffects().size(), 1u);
}

TEST_F(BallStateEffectsTest, AStateOutsideTheRivalListIsNotEndedAndTheFirstToExpireGivesTheStateBack)
{
    // Acceptable as the game has it: two states that are no rivals both set
    // the ball's state, and the first one to run out takes it back.
    auto ball = AddBall(Vec(500.0f, 500.0f), Vec(0.0f, -300.0f));
    auto glow = Effect<kd::CRailBallEffect>("marker_state");
    ASSERT_TRUE(ball->AddBallEffect(glow));
    auto rail = Effect<kd::CRailBallEffect>("rail");
    ASSERT_TRUE(ball->AddBallEffect(rail));
    EXPECT_FALSE(glow->IsFinished());
    EXPECT_TRUE(ball->HasStateFlag(CBall::StatePassThrough));
    EXPECT_FALSE(ball->HasStateFlag(CBall::StateMarker));
    // 320 ms outlasts the glow but not the rail effect, which has 1000 ms.
    RunBall(*ball, 320, 20.0f);
    EXPECT_FALSE(rail->IsFinished());
    EXPECT_FALSE(ball->HasStateFlag(CBall::StatePassThrough)) << "the glow ran out first and cleared both flags";
}

TEST_F(BallStateEffectsTest, AClonedBallCarriesACopyOfTheStateWithoutTheLift)
{
    auto ball = AddBall(Vec(500.0f, 500.0f), Vec(0.0f, -300.0f));
    auto air = Effect<kd::CAirBallEffect>("air");
    ASSERT_TRUE(ball->AddBallEffect(air));
    RunBall(*ball, 200, 20.0f);
    ASSERT_TRUE(air->HasLiftedBall());
    kd::BallEffectPtr copy = air->Clone();
    auto* airCopy = dynamic_cast<kd::CAirBallEffect*>(copy.get());
    ASSERT_NE(airCopy, nullptr);
    // The lift belongs to one ball. A copy that claimed it would undo, at its end, a lift it had
    // not made on its own ball.
    EXPECT_FALSE(airCopy->HasLiftedBall());
    EXPECT_FLOAT_EQ(airCopy->GetTime(), air->GetTime());
    EXPECT_TRUE(airCopy->IsIgnoringBricks());
    EXPECT_FLOAT_EQ(airCopy->GetForceApplier().GetPeriod(), 100.0f);
}

TEST_F(BallStateEffectsTest, AnAirEffectThatOutlivesItsBallTouchesNothingOfIt)
{
    // The effect is still held when the ball goes away with the level's
    // objects: the lift was the ball's own and goes with it.
    auto ball = AddBall(Vec(500.0f, 600.0f), Vec(0.0f, -300.0f));
    auto air = Effect<kd::CAirBallEffect>("air");
    ASSERT_TRUE(ball->AddBallEffect(air));
    RunBall(*ball, 200, 20.0f);
    ASSERT_TRUE(ball->IsInAir());
    ClearLevel();
    // Clearing the level drops the level's hold and this line the test's own, so the ball is
    // destroyed while the effect is still held.
    ball.reset();
    EXPECT_FALSE(air->HasLiftedBall());
    EXPECT_EQ(air->GetOwner(), nullptr);
    // The effect goes last, so its destructor also runs without a ball to reach for.
    air.reset();
}

TEST_F(BallStateEffectsTest, LoadingReadsTheStateAndScalesHelpfulKindsByDifficulty)
{
    InstallDifficulty("2", "1");
    auto rail = Effect<kd::CRailBallEffect>("rail");
    // The settings give 1000 ms, and the first factor of 2 doubles it.
    EXPECT_FLOAT_EQ(rail->GetTime(), 2000.0f);
    EXPECT_TRUE(rail->IsRailBehavior());
    EXPECT_FALSE(rail->IsIgnoringBricks());
    EXPECT_EQ(rail->GetLightColor().Alpha, 255);
    EXPECT_EQ(rail->GetLightColor().Red, 10);
    EXPECT_EQ(rail->GetBallTexture(), "no_such_texture");
    ASSERT_NE(rail->GetTrailSettings(), nullptr);
    EXPECT_NE(rail->GetTrailSettings()->GetChildRef(qv::StringA88("particle")), nullptr);

    auto air = Effect<kd::CAirBallEffect>("air");
    EXPECT_FLOAT_EQ(air->GetTime(), 1000.0f) << "the air ball is not scaled";
    // No "trail_effect": an empty trail, not the ball's own.
    ASSERT_NE(air->GetTrailSettings(), nullptr);
    // The settings group exists but has no children, which is how an empty trail differs from a
    // missing one.
    EXPECT_EQ(air->GetTrailSettings()->GetFirstChildRef(), nullptr);
}

} // namespace
