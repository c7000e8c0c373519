// The real ball in a real level: built from its template, accelerated frame
// by frame, lost below the playfield, turned and sped up (also from inside
// the physics step), hitting bricks, raising flags and cloned.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "PlayfieldFixture.h"
#include "game/play/paddle/Ball.h"
#include "game/play/paddle/BallEffect.h"
#include "game/play/world/EffectsFactory.h"
#include "game/play/world/Lights.h"
#include "game/play/world/ParticleEffect.h"
#include "game/services/Difficulty.h"
#include "qv/misc/GamePack.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

namespace {

using playfieldtest::Vec;
using kd::CBall;

float Length(const Vec& v) { return std::sqrt(v.X * v.X + v.Y * v.Y); }

/// A ball effect that writes what it sees of each brick hit.
class HitProbe : public kd::CBallEffect
{
public:
    HitProbe(std::vector<std::string>& log, const std::string& name) : CBallEffect(name), m_Log(log) {}
    // Logs the hit points as they are at the call, so the text shows whether the effect was told
    // before or after the damage.
    void OnBrickHit(kd::CBrick* brick, const Vec&) override
    {
        m_Log.push_back(GetName() + " sees hp " + std::to_string(brick->GetHp()));
    }
    // The copy writes to the same log, and CopyBaseFrom brings over the base state, such as the
    // time left that the clone test compares.
    kd::BallEffectPtr Clone() const override
    {
        boost::intrusive_ptr<HitProbe> copy(new HitProbe(m_Log, GetName()));
        copy->CopyBaseFrom(*this);
        return copy;
    }

private:
    // Not owned: the log has to outlive the probe and its clones, including those that the level
    // still holds through a ball.
    std::vector<std::string>& m_Log;
};

/// A brick that changes the ball's speed from inside the contact report and
/// notes what the body did meanwhile.
class SpeedingBrick : public kd::CBrick
{
public:
    void OnBallCollision(CBall* ball) override
    {
        // Records the first contact alone; later contacts would overwrite the values and change
        // the speed again.
        if (!Seen)
        {
            Seen = true;
            InStep = kd::physics::CPhysicsWorld::Instance().IsInStep();
            // The body's velocity is read on both sides of SetSpeed. Equal values mean that the
            // call left the body alone, while Stored shows what the ball itself remembered.
            Before = ball->GetBody().GetVelocity();
            ball->SetSpeed(450.0f);
            After = ball->GetBody().GetVelocity();
            Stored = ball->GetVel();
        }
        // The normal brick handling still follows, so the hit takes its usual course after the
        // speed change.
        CBrick::OnBallCollision(ball);
    }
    bool Seen = false;
    bool InStep = false;
    Vec Before, After, Stored;
};

class BallTest : public playfieldtest::PlayfieldFixture
{
protected:
    // Counts the particle effects among the level's effects. The cast filters out the other kinds,
    // and each match adds 1 as a bool.
    size_t LevelEffects() const
    {
        size_t n = 0;
        for (auto it = Level->GetEffects(); !it.AtEnd(); it.Next())
            n += dynamic_cast<kd::CParticleEffect*>(it.Get()) != nullptr;
        return n;
    }
    // Counts the info lines that contain the text, so a test can tell one reward from several.
    size_t InfosWith(const std::string& part) const
    {
        size_t n = 0;
        for (const std::string& info : Window.Infos)
            n += info.find(part) != std::string::npos;
        return n;
    }
};

TEST_F(BallTest, TemplateBuildsAMediumBallWithItsVelocityLightAndPicture)
{
    boost::intrusive_ptr<CBall> ball = MakeBall(300.0f, 500.0f);
    const kd::physics::CPhysicsBody& body = ball->GetBody();
    EXPECT_EQ(body.GetKind(), kd::physics::KindBall);
    EXPECT_EQ(body.GetShapeKind(), kd::physics::ShapeCircle);
    EXPECT_TRUE(body.HasFlag(kd::physics::BodyFlagNoDamping));
    EXPECT_EQ(body.GetRestrainMode(), 2);
    EXPECT_FLOAT_EQ(ball->GetDiameter(), 30.0f) << "medium from the \"sizes\" table";
    EXPECT_FLOAT_EQ(ball->GetMass(), 1.0f);
    EXPECT_EQ(ball->GetSize(), kd::SizeMedium);
    EXPECT_EQ(ball->GetDrawOrder(), kd::DrawOrderBall);
    EXPECT_EQ(ball->GetVel(), Vec(0.0f, -300.0f));
    EXPECT_NEAR(ball->GetPosition().X, 300.0f, 0.01f);
    // The stored velocity of -300 and the body's velocity are two values: placing the ball clears
    // the second and keeps the first.
    EXPECT_EQ(body.GetVelocity(), Vec(0.0f, 0.0f)) << "placing the ball stops its body";
    Frame(20.0f);
    // One frame of 20 ms at 100 px/s per second adds 2 to the stored 300, and the sum is what
    // reaches the body.
    EXPECT_NEAR(body.GetVelocity().Y, -302.0f, 0.01f) << "the next update pushes the stored velocity";
    ASSERT_NE(ball->GetTexture(), nullptr);
    EXPECT_NE(ball->GetFlareTexture(), nullptr);

    // Light radii: d/m x circle + d with d = m = 30.
    kd::CPointLight* light = ball->GetLight();
    ASSERT_NE(light, nullptr);
    // With diameter and medium both 30 the ratio is 1: 1 x 0.5 + 30 gives 30.5 for the inner
    // radius, and 1 x 2 + 30 gives 32 for the outer.
    EXPECT_FLOAT_EQ(light->GetInnerRadius(), 30.5f);
    EXPECT_FLOAT_EQ(light->GetOuterRadius(), 32.0f);
    EXPECT_EQ(ball->GetLightColor().Red, 200);
    EXPECT_EQ(ball->GetLightColor().Alpha, 255);
    bool inLevel = false;
    for (const auto& l : Level->GetLights())
        inLevel |= l.get() == light;
    EXPECT_TRUE(inLevel) << "the light joins the level";

    // A colour of four zero channels returns to the template's light colour.
    ball->SetLightColor(qv::graphics::Color(255, 1, 2, 3));
    EXPECT_EQ(ball->GetLightColor().Blue, 3);
    ball->SetLightColor(qv::graphics::Color(0, 0, 0, 0));
    EXPECT_EQ(ball->GetLightColor().Green, 220);

    ball->SetSize(kd::SizeGiant, true);
    EXPECT_FLOAT_EQ(ball->GetDiameter(), 50.0f);
    // The light follows the new size: 50/30 x 0.5 + 50 is about 50.83.
    EXPECT_FLOAT_EQ(light->GetInnerRadius(), 50.0f / 30.0f * 0.5f + 50.0f);
    // A diameter of zero is refused and the ball keeps the size it had.
    ball->SetDiameter(0.0f);
    EXPECT_FLOAT_EQ(ball->GetDiameter(), 50.0f) << "no body without a radius";
}

TEST_F(BallTest, SpeedRisesByDeltaTimesAccelerationUpToTheMaximumWithOneMaxSpeedReward)
{
    boost::intrusive_ptr<CBall> ball = MakeBall(150.0f, 600.0f);
    Launch(*ball, 590.0f, 0.0f);
    // Normal difficulty: 100 px/s per second, frames of 20 ms: +2 px/s a frame up to 600.
    const float expected[] = {592.0f, 594.0f, 596.0f, 598.0f, 600.0f, 600.0f, 600.0f, 600.0f};
    for (size_t i = 0; i < sizeof(expected) / sizeof(expected[0]); ++i)
    {
        Frame(20.0f);
        EXPECT_NEAR(ball->GetSpeed(), expected[i], 1e-3f) << "frame " << i;
        EXPECT_NEAR(Length(ball->GetBody().GetVelocity()), expected[i], 0.01f) << "pushed every frame, " << i;
        // The speed reaches 600 in frame 4, but the reward comes in frame 5, the first one that
        // begins at the maximum.
        EXPECT_EQ(InfosWith("max speed"), i < 5 ? 0u : 1u) << "frame " << i;
    }
    // Frames 6 and 7 are at the maximum as well, yet the score holds a single reward.
    EXPECT_EQ(Player.GetScore(), 250);

    // Below the minimum the ball is raised to it at once.
    Launch(*ball, 50.0f, 0.0f);
    Frame(20.0f);
    // The result is exactly the minimum of 300: the frame's gain of 2 does not come on top of it.
    EXPECT_NEAR(ball->GetSpeed(), 300.0f, 1e-3f);
}

// The pushed velocity is (speed + addition) x factor. For 400, 100 and 0.5 that is 250; applying
// the factor before the addition would give 300. The ball's own speed stays at 400 throughout.
TEST_F(BallTest, SpeedFactorAndAdditionStretchOnlyThePushedVelocity)
{
    boost::intrusive_ptr<CBall> ball = MakeBall(150.0f, 600.0f);
    struct Case
    {
        float factor, addition, pushed;
    } cases[] = {
        {1.0f, 0.0f, 400.0f},   {0.5f, 0.0f, 200.0f}, {1.0f, 100.0f, 500.0f},
        {0.5f, 100.0f, 250.0f}, {1.0f, 0.001f, 400.0f}, {1.0f, -50.0f, 400.0f},
    };
    for (const Case& c : cases)
    {
        ball->SetSpeedFactor(c.factor);
        ball->SetSpeedAddition(c.addition);
        // Launched after both settings are made, because the push to the body is where they take
        // effect.
        Launch(*ball, 0.0f, 400.0f);
        EXPECT_NEAR(ball->GetSpeed(), 400.0f, 1e-3f);
        EXPECT_NEAR(Length(ball->GetBody().GetVelocity()), c.pushed, 0.01f)
            << "factor " << c.factor << " addition " << c.addition;
    }
    // The last case set -50, and the ball kept 0 in its place, which is why that case pushes the
    // plain 400.
    EXPECT_FLOAT_EQ(ball->GetSpeedAddition(), 0.0f) << "never negative";
}

// The ball is lost when its y is strictly greater than the line. The two cases differ by one float
// step of the playfield height, so an "at or below" comparison would fail the first.
TEST_F(BallTest, LostExactlyBelowHalfItsHeightPlusThePlayfieldPlusTwo)
{
    struct Case
    {
        bool below;
        bool lost;
    } cases[] = {{false, false}, {true, true}};
    for (const Case& c : cases)
    {
        boost::intrusive_ptr<CBall> ball = MakeBall(300.0f, 790.0f);
        Launch(*ball, 300.0f, 0.0f); // sideways: the step leaves y as it is
        const float y = ball->GetPosition().Y;
        // A playfield whose loss line lies exactly at the ball's y, or just above it.
        float h = y - 2.0f - 15.0f;
        // The sum has to give y back without rounding, or the first case would not lie exactly on
        // the line.
        ASSERT_EQ(15.0f + h + 2.0f, y);
        if (c.below)
            h = std::nextafter(h, 0.0f);
        Level->SetRect(qv::misc::Rect<float>(0.0f, 0.0f, playfieldtest::kWidth, h));
        // Sounds of the earlier case may still be counted, so the check takes the difference.
        const int before = Playing("ball_lost");
        Frame(20.0f);
        EXPECT_EQ(ball->GetPosition().Y, y);
        EXPECT_EQ(ball->IsDead(), c.lost) << "y " << y << " line " << 15.0f + h + 2.0f;
        EXPECT_EQ(Playing("ball_lost") - before, c.lost ? 1 : 0) << "the lose sound, once";
        bool listed = false;
        for (const auto& b : Level->GetBalls())
            listed |= b == ball;
        EXPECT_EQ(listed, !c.lost) << "the level removes a dead ball after its update";
        Level->SetRect(qv::misc::Rect<float>(0.0f, 0.0f, playfieldtest::kWidth, playfieldtest::kHeight));
        // Also ends the ball that was not lost, and the frame lets the level remove it before the
        // next case places another at the same spot.
        ball->SetDead(true);
        Frame(20.0f);
    }
}

// One ball serves all cases; Launch gives it a new start velocity each time. A refused value has
// to leave both the stored velocity and the body's as they were.
TEST_F(BallTest, SetDirectionAndSetSpeedKeepTheOtherAndRefuseWhatBox2DCannotTake)
{
    boost::intrusive_ptr<CBall> ball = MakeBall(150.0f, 600.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* what;
        Vec start;      // velocity before
        bool direction; // SetDirection(a) or SetSpeed(a.X)
        Vec a;
        Vec expected;
    } cases[] = {
        {"too short a direction", Vec(300, 0), true, Vec(0.05f, 0.05f), Vec(300, 0)},
        {"straight up at the same speed", Vec(300, 0), true, Vec(0, -3), Vec(0, -300)},
        {"a diagonal", Vec(0, 500), true, Vec(3, 4), Vec(300, 400)},
        {"a direction that is not a number", Vec(300, 0), true, Vec(nan, 1), Vec(300, 0)},
        {"an infinite direction", Vec(300, 0), true, Vec(inf, 1), Vec(300, 0)},
        {"a new speed keeps the direction", Vec(0, -300), false, Vec(450, 0), Vec(0, -450)},
        {"a speed of 0 stops the ball", Vec(0, -300), false, Vec(0, 0), Vec(0, 0)},
        {"a speed that is not a number", Vec(0, -300), false, Vec(nan, 0), Vec(0, -300)},
        {"an infinite speed", Vec(0, -300), false, Vec(inf, 0), Vec(0, -300)},
    };
    for (const Case& c : cases)
    {
        Launch(*ball, c.start.X, c.start.Y);
        if (c.direction)
            ball->SetDirection(c.a.X, c.a.Y);
        else
            ball->SetSpeed(c.a.X);
        EXPECT_NEAR(ball->GetVel().X, c.expected.X, 1e-3f) << c.what;
        EXPECT_NEAR(ball->GetVel().Y, c.expected.Y, 1e-3f) << c.what;
        const Vec body = ball->GetBody().GetVelocity();
        // A velocity that is not finite would spread into the body's position at the next step and
        // stay there, so the body is checked as well as the ball.
        EXPECT_TRUE(std::isfinite(body.X) && std::isfinite(body.Y)) << c.what;
        EXPECT_NEAR(body.X, c.expected.X, 0.01f) << c.what;
        EXPECT_NEAR(body.Y, c.expected.Y, 0.01f) << c.what;
    }

    // At rest (speed squared 0.1 or less) a new speed points right; a
    // direction keeps the ball at rest and the picture's last turn.
    ball->SetSpeed(0.0f);
    const qv::misc::FloatMatrix turn = ball->GetOrientation();
    // The ball does not remember a direction given at rest: the speed set below sends it right,
    // not down.
    ball->SetDirection(0.0f, 1.0f);
    EXPECT_EQ(ball->GetVel(), Vec(0.0f, 0.0f));
    EXPECT_EQ(ball->GetDirection(), Vec(0.0f, 0.0f));
    EXPECT_EQ(ball->GetOrientation(), turn);
    ball->SetSpeed(300.0f);
    EXPECT_EQ(ball->GetVel(), Vec(300.0f, 0.0f));
    ball->SetDirection(0.0f, -2.0f);
    // The matrix is a half turn, and the direction's length of 2 does not show in it.
    EXPECT_EQ(ball->GetOrientation(), qv::misc::FloatMatrix(-1, 0, 0, 0, -1, 0, 0, 0, 1)) << "turned to travel up";
    EXPECT_EQ(ball->GetDirection(), Vec(0.0f, -1.0f));
}

TEST_F(BallTest, InsideThePhysicsStepSpeedChangesAreStoredAndPushedByTheNextUpdate)
{
    // Five hit points let the brick outlive the hit, so it can be read afterwards.
    boost::intrusive_ptr<SpeedingBrick> brick = AddBrick<SpeedingBrick>(150.0f, 400.0f, 5);
    boost::intrusive_ptr<CBall> ball = MakeBall(150.0f, 600.0f);
    Launch(*ball, 0.0f, -300.0f);
    // Stops right after the frame with the hit, so exactly one level update follows the speed
    // change and the expected gain is a single 2 px/s.
    for (int i = 0; i < 60 && !brick->Seen; ++i)
        Frame(20.0f);
    ASSERT_TRUE(brick->Seen);
    // Without this the test could pass on a report that came outside the step, where the body may
    // be written at once.
    EXPECT_TRUE(brick->InStep);
    EXPECT_EQ(brick->After, brick->Before) << "the body is not touched inside the step";
    EXPECT_NEAR(Length(brick->Stored), 450.0f, 1e-3f) << "but the speed is stored";
    // The frame that saw the hit updated the level after the step: pushed, plus one frame's gain.
    EXPECT_NEAR(Length(ball->GetBody().GetVelocity()), 452.0f, 0.01f);
    EXPECT_GT(ball->GetVel().Y, 0.0f) << "bounced down";
}

// Harmless takes away the damage but leaves the sound and the spark. Pass-through takes away all
// three, also when both flags are set. The effects are told in every case.
TEST_F(BallTest, BrickHitTellsTheEffectsFirstThenSoundHitAndSparkAsTheFlagsAllow)
{
    struct Case
    {
        uint32_t flags;
        int hpAfter;
        int sounds;
        size_t sparks;
    } cases[] = {
        {0, 1, 1, 1},
        {CBall::StateHarmless, 2, 1, 1},
        {CBall::StatePassThrough, 2, 0, 0},
        {CBall::StateHarmless | CBall::StatePassThrough, 2, 0, 0},
    };
    for (const Case& c : cases)
    {
        std::vector<std::string> log;
        // The brick stands far from the ball, so the direct call below is its one hit.
        boost::intrusive_ptr<kd::CBrick> brick = AddBrick(800.0f, 100.0f, 2);
        boost::intrusive_ptr<CBall> ball = MakeBall(150.0f, 600.0f);
        ASSERT_TRUE(ball->AddBallEffect(new HitProbe(log, "first")));
        ASSERT_TRUE(ball->AddBallEffect(new HitProbe(log, "second")));
        boost::intrusive_ptr<HitProbe> finished(new HitProbe(log, "finished"));
        ASSERT_TRUE(ball->AddBallEffect(finished));
        // Finished after it was added, so it is still in the list when the hit comes; it has to be
        // skipped there and dropped.
        finished->SetFinished();
        ball->RaiseFlag(c.flags);
        const int before = Playing("hit_two");
        const size_t sparks = LevelEffects();

        ball->OnBrickHit(brick.get(), Vec(800.0f, 113.0f), Vec(0.0f, 1.0f));

        // Both see 2 hit points, the value before the damage, and they come in the order they were
        // added.
        EXPECT_EQ(leveltest::Joined(log), "first sees hp 2 second sees hp 2") << "flags " << c.flags;
        EXPECT_EQ(ball->GetBallEffects().size(), 2u) << "the finished effect left the ball's list";
        EXPECT_EQ(brick->GetHp(), c.hpAfter) << "flags " << c.flags;
        EXPECT_EQ(Playing("hit_two") - before, c.sounds) << "flags " << c.flags;
        EXPECT_EQ(LevelEffects() - sparks, c.sparks) << "flags " << c.flags;
        ball->SetDead(true);
        brick->SetDead(true);
        // The level has to let go of the ball before the log leaves its scope, since the probes on
        // the ball refer to that log.
        Frame(20.0f);
    }
}

TEST_F(BallTest, ABrickThatLeftTheLevelIsNoObstacleWhateverItsScriptsStillHoldAndDo)
{
    qvtest::ScopedWorkingDirectory cwd(std::string(qvtest::SourceDir()) + "/data/files");
    qv::misc::CGamePack::Reopen(nullptr);
    Level->CreateScriptState();
    // Each script moves what it kept back into the brick's place once the
    // brick has left, and says what it still sees of it.
    const std::string after = " Wait(1500) kept.SetPos(300, 300) kept.SetColor(255, 1, 2, 3)"
                              " Error('kept ' .. kept.GetId() .. ' ' .. kept.GetColor().Red)";
    struct Case
    {
        const char* how;
        int hp;
        std::string ballHook; ///< the brick's own ball hook
        std::string killer;   ///< a level script run at the start
    } cases[] = {
        {"killed by its hook, kept in a global", 3, "kept = self self.SetDead(true)" + after, ""},
        {"killed by its hook, which waits on", 3, "local kept = self self.SetDead(true)" + after, ""},
        {"killed by hit points, kept in a global", 1, "kept = self" + after, ""},
        {"killed by a level script through a raw handle", 3, "",
         "local kept = g_Level.GetBrickTest('scripted') kept.SetDead(true)" + after},
    };
    // A ball goes up through the place the brick held (no other brick stands
    // in that column): how high it gets.
    auto highestOfABallThrough = [this]() {
        boost::intrusive_ptr<CBall> ball = MakeBall(300.0f, 600.0f);
        Launch(*ball, 0.0f, -400.0f);
        float highest = 600.0f;
        for (int i = 0; i < 100 && ball->GetBody().GetVelocity().Y < 0.0f; ++i)
        {
            Frame();
            highest = std::min(highest, ball->GetPosition().Y);
        }
        ball->SetDead(true);
        Frame();
        return highest;
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.how);
        leveltest::CapturedErrors errors;
        leveltest::CapturedStderr out;
        kd::le::Brick d;
        d.Template = BrickTemplate;
        d.Id = "scripted";
        d.Pos = Vec(300.0f, 300.0f);
        d.Size = Vec(50.0f, 26.0f);
        d.Hp = c.hp;
        // The ball hook is the second of the three scripts; the other two stay empty.
        d.Scripts = {"", c.ballHook, ""};
        boost::intrusive_ptr<kd::CBrick> brick(new kd::CBrick());
        Level->AddBrick(brick);
        ASSERT_TRUE(brick->Init(d));
        // A raw pointer that holds no reference, so the test does not keep the brick alive. It may
        // be read only after IsExists has confirmed the object.
        const kd::CBrick* watched = brick.get();
        brick.reset(); // the level and the scripts hold it from here on

        if (!c.killer.empty())
            Level->RunLevelScript(c.killer);
        boost::intrusive_ptr<CBall> first = MakeBall(300.0f, 600.0f);
        Launch(*first, 0.0f, -400.0f);
        // Hit, killed, and out of the level (after its feedback, if any).
        for (int i = 0; i < 100 && Level->EnumBricks() + Level->EnumDyingBricks() > Bricks.size(); ++i)
            Frame();
        EXPECT_EQ(Level->EnumBricks() + Level->EnumDyingBricks(), Bricks.size());
        ASSERT_TRUE(kd::CBrick::IsExists(watched)) << "its script holds it: it still exists";
        EXPECT_TRUE(watched->HasLeftLevel());
        // The first ball is removed too; otherwise it could cross the path of the test flight.
        first->SetDead(true);
        Frame();

        // A brick at 300 would stop the ball's centre at about 328, which is 300 plus 13 for half
        // the brick and 15 for the ball. Getting above 280 means that nothing was there.
        EXPECT_LT(highestOfABallThrough(), 280.0f) << "the ball met the brick that had left";
        // What the script kept is still the brick: it acts on it, and nothing
        // it does brings the brick back into the world.
        Frames(80);
        // The exact text also shows that the script got to its end once and not twice.
        EXPECT_EQ(out.Take(), "kept scripted 1\n");
        EXPECT_TRUE(errors.Lines.empty()) << leveltest::Joined(errors.Lines);
        EXPECT_LT(highestOfABallThrough(), 280.0f) << "the ball met the brick its script moved";
    }
    qv::misc::CGamePack::Reopen(nullptr);
}

// One ball goes through the whole sequence, and later checks rely on the flags left by earlier
// ones, so the order of the blocks matters.
TEST_F(BallTest, FlagsBringTheirBodies)
{
    boost::intrusive_ptr<CBall> ball = MakeBall(150.0f, 600.0f);
    Launch(*ball, 0.0f, -300.0f);

    ball->RaiseFlag(CBall::StatePassThrough);
    const kd::physics::CPhysicsBody* second = ball->GetSecondBody();
    ASSERT_NE(second, nullptr);
    // Raising a flag that is already set must not build a second copy, or the first would be left
    // behind; the same pointer shows that none was built.
    ball->RaiseFlag(CBall::StatePassThrough);
    EXPECT_EQ(ball->GetSecondBody(), second) << "one sensor copy however often raised";
    EXPECT_TRUE(second->HasFlag(kd::physics::BodyFlagTrigger));
    EXPECT_EQ(second->GetKind(), kd::physics::KindBall);
    EXPECT_NEAR(second->GetVelocity().Y, -300.0f, 0.01f);
    ball->ClearFlag(CBall::StatePassThrough);
    EXPECT_EQ(ball->GetSecondBody(), nullptr);

    // Held: the body stops and turns kinematic; the velocity is kept, and
    // changes while held are stored only.
    ball->RaiseFlag(CBall::StateHeld);
    EXPECT_TRUE(ball->GetBody().HasFlag(kd::physics::BodyFlagKinematic));
    EXPECT_EQ(ball->GetBody().GetVelocity(), Vec(0.0f, 0.0f));
    // Turned while held: the body must stay still, and the new direction shows at the release
    // further down.
    ball->SetDirection(1.0f, 0.0f);
    Frames(5);
    EXPECT_EQ(ball->GetBody().GetVelocity(), Vec(0.0f, 0.0f));
    EXPECT_NEAR(ball->GetSpeed(), 300.0f, 1e-3f) << "no acceleration while held";
    // Raised after the hold, so the new copy has to take over the kinematic state instead of
    // starting as a moving body.
    ball->RaiseFlag(CBall::StatePassThrough);
    ASSERT_NE(ball->GetSecondBody(), nullptr);
    EXPECT_TRUE(ball->GetSecondBody()->HasFlag(kd::physics::BodyFlagKinematic)) << "the copy of a held ball is held";

    // Releasing has to free both bodies; a copy left kinematic would no longer follow the ball.
    ball->ClearFlag(CBall::StateHeld);
    EXPECT_FALSE(ball->GetBody().HasFlag(kd::physics::BodyFlagKinematic));
    EXPECT_FALSE(ball->GetSecondBody()->HasFlag(kd::physics::BodyFlagKinematic));
    EXPECT_NEAR(ball->GetBody().GetVelocity().X, 300.0f, 0.01f) << "resumes in the stored direction and speed";
    EXPECT_NEAR(ball->GetBody().GetVelocity().Y, 0.0f, 0.01f);

    ball->RaiseFlag(CBall::StateMarker);
    // An exact comparison, so it also shows that the held flag is gone and that pass-through
    // outlived the release.
    EXPECT_EQ(ball->GetFlags(), CBall::StatePassThrough | CBall::StateMarker);
}

TEST_F(BallTest, CloneKeepsFlagsButHeldAndContinuesItsEffectsTimers)
{
    boost::intrusive_ptr<CBall> ball = MakeBall(150.0f, 600.0f);
    Launch(*ball, 0.0f, -300.0f);
    std::vector<std::string> log;
    boost::intrusive_ptr<HitProbe> effect(new HitProbe(log, "probe"));
    qv::core::CSettingsGroup settings;
    settings.AddValue("time", "1000");
    effect->Load(settings);
    ASSERT_TRUE(ball->AddBallEffect(effect));
    boost::intrusive_ptr<HitProbe> ended(new HitProbe(log, "ended"));
    ASSERT_TRUE(ball->AddBallEffect(ended));
    // Ended after it was attached, so it can still be in the source's list when the ball is
    // cloned.
    ended->SetFinished();
    Frames(10, 20.0f);
    // Ten frames of 20 ms take 200 from the 1000 that were loaded.
    ASSERT_NEAR(effect->GetTime(), 800.0f, 0.5f);
    ball->SetSpeedFactor(0.5f);
    // Factor and size are changed away from the template's values, so the copy has to get them
    // from the ball and not from the template.
    ball->SetSize(kd::SizeBig, true);
    const uint32_t flags = CBall::StateHeld | CBall::StateHarmless | CBall::StatePassThrough | CBall::StateMarker;
    ball->RaiseFlag(flags);

    boost::intrusive_ptr<CBall> copy = ball->Clone();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetLevel(), Level.get());
    // A held copy would hang in place with nothing set to release it, so that one flag is left
    // out.
    EXPECT_EQ(copy->GetFlags(), flags & ~static_cast<uint32_t>(CBall::StateHeld));
    EXPECT_EQ(ball->GetFlags(), flags) << "the source keeps its own";
    ASSERT_NE(copy->GetSecondBody(), nullptr);
    EXPECT_NE(copy->GetSecondBody(), ball->GetSecondBody()) << "its own sensor copy";
    EXPECT_FALSE(copy->GetBody().HasFlag(kd::physics::BodyFlagKinematic)) << "never held";
    EXPECT_FALSE(copy->GetSecondBody()->HasFlag(kd::physics::BodyFlagKinematic));
    EXPECT_EQ(copy->GetVel(), ball->GetVel());
    // Ten frames have raised the speed from 300 to about 320, so with the factor of 0.5 the copy's
    // body moves at about 160 upward.
    EXPECT_NEAR(copy->GetBody().GetVelocity().Y, 0.5f * ball->GetVel().Y, 0.01f)
        << "stored velocity pushed with the factor";
    EXPECT_FLOAT_EQ(copy->GetSpeedFactor(), 0.5f);
    EXPECT_EQ(copy->GetSize(), kd::SizeBig);
    EXPECT_FLOAT_EQ(copy->GetDiameter(), 40.0f);
    EXPECT_EQ(copy->GetTexture(), ball->GetTexture());
    EXPECT_FLOAT_EQ(copy->GetLight()->GetOuterRadius(), ball->GetLight()->GetOuterRadius());

    ASSERT_EQ(copy->GetBallEffects().size(), 1u) << "an effect that ended is not copied";
    const kd::BallEffectPtr twin = copy->GetBallEffects().front();
    EXPECT_NE(twin.get(), effect.get());
    EXPECT_EQ(twin->GetName(), "probe");
    EXPECT_NEAR(twin->GetTime(), effect->GetTime(), 0.5f);
    // Cloning does not put the copy into the level. Its countdown moves with the level's updates,
    // so it has to be added before the frames below.
    ASSERT_TRUE(Level->AddBall(copy));
    Frames(5, 20.0f);
    // Both started this stretch at 800 and lost 5 x 20 ms. The source is held meanwhile, which
    // does not stop its timer.
    EXPECT_NEAR(twin->GetTime(), 700.0f, 0.5f) << "the copy's countdown runs on";
    EXPECT_NEAR(effect->GetTime(), 700.0f, 0.5f);
}

TEST_F(BallTest, ALostBallHandsItsTrailToTheLevelAndItsLightGoesWithIt)
{
    boost::intrusive_ptr<CBall> ball = MakeBall(150.0f, 600.0f);
    // A reference of its own keeps the light readable after the ball has been destroyed.
    boost::intrusive_ptr<kd::CPointLight> light(ball->GetLight());
    const size_t systems = Level->GetParticleSystems().size();
    ball->SetDead(true);
    Frame(20.0f);
    ASSERT_EQ(Level->GetParticleSystems().size(), systems + 1) << "the trail plays out in the level";
    const auto& handed = Level->GetParticleSystems().back();
    EXPECT_EQ(handed->GetDrawOrder(), kd::DrawOrderBall);
    // With emission stopped the particles already out can fade, and no new ones appear where the
    // ball was.
    EXPECT_TRUE(handed->IsEmissionStopped());
    // The level has dropped the ball, but the test still holds it, so the light lives on until the
    // reset below.
    EXPECT_FALSE(light->IsDead());
    ball.reset();
    EXPECT_TRUE(light->IsDead()) << "the level removes the light of a ball that is gone";
}

TEST_F(BallTest, ShippedDataBuildsTheStandardBallAtEveryDifficulty)
{
    const std::string dir = std::string(qvtest::SourceDir()) + "/data/files/properties/";
    auto install = [&dir](const char* root, const char* file) {
        const std::string xml = gametest::ReadFile(dir + file);
        // Hands on the text after the XML declaration, so the file has to begin with one.
        gametest::InstallGroup(root, xml.substr(xml.find("?>") + 2));
    };
    install("Constants", "constants.xml");
    install("Templates", "templates.xml");
    install("Effects", "effects.xml");
    for (int32_t level = 0; level < 4; ++level)
    {
        // The values below depend on the chosen level, so it has to be set before they are read.
        ASSERT_TRUE(kd::CDifficulty::Instance().SetDifficultyLevel(level));
        EXPECT_GT(kd::CDifficulty::GetValue("ball_acceleration"), 0.0f) << level;
        EXPECT_GT(kd::CDifficulty::GetValue("ball_min_speed"), 0.0f) << level;
        EXPECT_GT(kd::CDifficulty::GetValue("ball_max_speed"), kd::CDifficulty::GetValue("ball_min_speed")) << level;
        EXPECT_GT(kd::CDifficulty::GetValue("green_bonuses_koef"), 0.0f) << level;
        EXPECT_GT(kd::CDifficulty::GetValue("red_bonuses_koef"), 0.0f) << level;
    }
    // Stops before the giant size because each pass compares a size with the next one. Diameter
    // and mass both have to grow strictly.
    for (int32_t size = kd::SizeTiny; size < kd::SizeGiant; ++size)
    {
        EXPECT_GT(CBall::GetDiameterForSize(size), 0.0f) << size;
        EXPECT_LT(CBall::GetDiameterForSize(size), CBall::GetDiameterForSize(size + 1)) << size;
        EXPECT_LT(CBall::GetMassForSize(size), CBall::GetMassForSize(size + 1)) << size;
    }
    boost::intrusive_ptr<CBall> ball(new CBall(Level.get()));
    ASSERT_TRUE(ball->Load(BallTemplate()));
    EXPECT_FLOAT_EQ(ball->GetDiameter(), CBall::GetDiameterForSize(kd::SizeMedium));
    EXPECT_FLOAT_EQ(ball->GetMass(), CBall::GetMassForSize(kd::SizeMedium));
    EXPECT_FALSE(ball->GetTrail().GetSystems().empty()) << "the trail effect is found";
    EXPECT_GT(ball->GetLight()->GetOuterRadius(), ball->GetLight()->GetInnerRadius());
}

// Checks creation by name alone, with an empty second argument and no settings loaded; a name that
// gives a null effect is printed.
TEST_F(BallTest, FactoryMakesTheTwelveBallEffectNames)
{
    const char* names[] = {"ball_change_size_effect", "ball_change_speed_effect", "bonus_drop_ball_effect",
                           "bonus_brick_ball_effect", "crazy_ball_effect", "rail_ball_effect",
                           "explosive_ball_effect", "air_ball_effect", "angry_ball_effect",
                           "plasma_ball_effect", "ball_modify_effect", "detonate_ball_effect"};
    for (const char* name : names)
        EXPECT_TRUE(kd::CEffectsFactory::Instance().CreateEffect(name, std::string())) << name;
}

} // namespace
