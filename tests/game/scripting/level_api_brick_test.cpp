// The brick as level scripts use it, in a real level with its own Lua state:
// a static box "a" and a dynamic circle "c" (and more where a case needs
// them), reached by scripts as CBrick objects, with the scripted effects
// timed by "animation_timer" and a real physics world.
#include "GameApiFixture.h"
#include "LevelApiFixture.h"

#include <cmath>
#include <cstring>

#include "../BrickFixture.h"
#include "../LevelBuildFixture.h"
#include "game/play/bricks/BrickEffects.h"
#include "game/play/bricks/BrickScripts.h"
#include "game/play/world/Physics.h"
#include "game/scene/TimerEffect.h"

namespace {

using leveltest::CapturedErrors;
using leveltest::Joined;
typedef qv::misc::Vector<float> Vec;

const float Pi = 3.14159265358979f;

// The physics world is one instance shared by the whole program, so whatever a test leaves in it
// would still be there for the next one.
kd::physics::CPhysicsWorld& World() { return kd::physics::CPhysicsWorld::Instance(); }

// A free function rather than a fixture method because two unrelated fixtures use it: BrickApiTest
// through AddBrick, and BrickApiInBuiltLevel directly with its own level.
kd::BrickPtr MakeBrick(kd::CLevel& level, const std::string& id, const std::string& tmpl, int state, Vec pos)
{
    return bricktest::AddLevelBrick(level, id, tmpl, state, pos);
}

/// Positions go through the physics world's metres and back.
void ExpectAt(const kd::CBrick& brick, float x, float y)
{
    // The brick's id goes into the failure text because a test may check several bricks through
    // this one helper.
    EXPECT_NEAR(brick.GetPosition().X, x, 0.01f) << brick.GetId();
    EXPECT_NEAR(brick.GetPosition().Y, y, 0.01f) << brick.GetId();
}

// Walks the brick's effects and adds 1 for each whose name matches. Tests need the number, not
// just a yes or no, because IsMoving and its kin cannot tell one effect from two stacked ones.
size_t Count(const kd::CBrick& brick, const char* name)
{
    size_t n = 0;
    for (auto it = brick.GetEffects(); !it.AtEnd(); it.Next())
        n += it.Get()->GetName() == name;
    return n;
}

// Keeps a level, a clean physics world and two bricks ready for each case. Scripts act on the
// bricks through Run, Frame moves the timed effects on, and the tests then read the result from A
// and C directly in C++, so a setter and a getter that are wrong in the same way do not hide each
// other.
class BrickApiTest : public leveltest::LevelApiTest
{
protected:
    void SetUp() override
    {
        // The base comes first because AddBrick and Share need the Level and its script state. The
        // world is then reset before any brick is added, so that the reset cannot take away the
        // bodies the test is about to use.
        LevelApiTest::SetUp();
        World().ResetWithWalls();
        A = AddBrick("a", "", kd::CBrick::PhysicalStatic, Vec(200.0f, 150.0f));
        // The template's shape "2" gives the brick that scripts see as ShapeCircle, which is 3:
        // the two numberings differ. An empty template gives a rectangle.
        C = AddBrick("c", "shape=\"2\"", kd::CBrick::PhysicalDynamic, Vec(400.0f, 150.0f));
        Share("a", A.get());
        Share("c", C.get());
    }
    void TearDown() override
    {
        LevelApiTest::TearDown();
        // Leaves a world with nothing but its walls for the next test. A and C still hold their
        // bricks here, since the members are released only with the fixture itself.
        World().ResetWithWalls();
    }

    kd::BrickPtr AddBrick(const std::string& id, const std::string& tmpl, int state, Vec pos)
    {
        return MakeBrick(*Level, id, tmpl, state, pos);
    }
    // T is a template parameter so that a brick can also be published as const, see
    // AConstBrickTakesOnlyTheConstMethods. Scripts get a plain pointer, so the test has to keep a
    // BrickPtr for as long as scripts use the name.
    template <class T>
    void Share(const char* name, T* brick)
    {
        leveltest::PublishToLevelScripts(Level->GetScriptState(), name, brick);
    }

    /// The level's update (with the bricks' effects), then `ms` of game time.
    void Frames(int count, float ms = 20.0f)
    {
        // Each pass updates first and advances the time afterwards, so the last update lags one
        // step behind: Frames(3, 100.0f) updates at 0, 100 and 200 ms, not at 300.
        for (int i = 0; i < count; ++i)
            Frame(ms);
    }

    kd::BrickPtr A;
    kd::BrickPtr C;
};

TEST_F(BrickApiTest, TheClassCarriesItsConstantsAndBricksReportTheirShape)
{
    // Constants are read both from the class and through an instance. The id of "a" is kept across
    // a call for "c" to show that the second call does not overwrite the first string. The
    // restraint direction (0, 3) reads back as (0, 1), so it is kept as a unit vector.
    EXPECT_TRUE(Run("local function near(v, x, y) return math.abs(v.X - x) < 0.01 and math.abs(v.Y - y) < 0.01 end\n"
                    "test_cases = {\n"
                    "  ShapeRectangle = 1, ShapeTriangle = 2, ShapeCircle = 3,\n"
                    "  FlagNotNeedToWin = 1, FlagHaveHardSide = 2, FlagImmortal = 4, FlagNotPhysicalObject = 8,\n"
                    "  FlagIgnoreOtherBricks = 16, FlagIgnoreBalls = 32,\n"
                    "  PhysicalDynamic = 0, PhysicalNoMovement = 1, PhysicalNoRotation = 2,\n"
                    "  PhysicalRestrainMovement = 3, PhysicalStatic = 4 }\n"
                    "for name, value in pairs(test_cases) do\n"
                    "  assert(CBrick[name] == value, name)\n"
                    "  assert(a[name] == value, 'through a brick: ' .. name)\n"
                    "end\n"
                    "assert(CBrick.AnimLoop == 1 and CBrickPtrT.ShapeCircle == nil)\n"
                    "assert(c.GetShape() == CBrick.ShapeCircle and CBrickPtrT(c).GetShape() == 3)\n"
                    "assert(c.GetLevel() ~= nil and not c.IsDead())\n"
                    "assert(a.GetShape() == CBrick.ShapeRectangle)\n"
                    "assert(a.GetId() == 'a' and c.GetId() == 'c')\n"
                    "local id = a.GetId(); c.GetId(); assert(id == 'a')\n"
                    "assert(a.GetPhysicalState() == CBrick.PhysicalStatic and c.GetPhysicalState() == 0)\n"
                    "a.SetHp(5) assert(a.GetHp() == 5)\n"
                    "a.SetScore(70) assert(a.GetScore() == 70)\n"
                    "assert(near(a.GetPos(), 200, 150))\n"
                    "a.SetPos(210, 160) assert(near(a.GetPos(), 210, 160))\n"
                    "a.SetSize(60, 30) assert(near(a.GetSize(), 60, 30))\n"
                    "c.SetMass(2.5) assert(c.GetMass() == 2.5)\n"
                    "c.SetPhysicalState(2) assert(c.GetPhysicalState() == 2)\n"
                    "c.SetPhysicalState(4) assert(c.GetPhysicalState() == 4)\n"
                    "c.SetRestrainDirection(0, 3) assert(near(c.GetRestrainDirection(), 0, 1))\n"))
        << Joined(Errors.Lines);
    // Read from C++ to show that the script changed this very brick and not a copy of it.
    EXPECT_EQ(A->GetHp(), 5);
    // A true result from Run is not enough: a call that matches no bound method is logged while
    // Run still returns true, so the captured errors are checked as well.
    EXPECT_TRUE(Errors.Lines.empty()) << Joined(Errors.Lines);
}

TEST_F(BrickApiTest, AnglesAreDegreesAndColoursTakeAlphaFirst)
{
    ASSERT_TRUE(Run("a.SetAngle(180)"));
    // Whole turns are taken with the true pi: the body's angle is pi as
    // closely as single precision holds it (either sign of a half turn).
    EXPECT_NEAR(std::fabs(A->GetAngle()), Pi, 1e-6f);
    ASSERT_TRUE(Run("a.SetAngle(90)"));
    // The matrix fixes the direction of the turn, which the angle alone would not show if both
    // were mirrored: a positive 90 degrees gives +1 in m01 and -1 in m10.
    const qv::misc::FloatMatrix m = A->GetBody().GetRotation();
    EXPECT_NEAR(m.m00, 0.0f, 1e-6f);
    EXPECT_NEAR(m.m01, 1.0f, 1e-6f);
    EXPECT_NEAR(m.m10, -1.0f, 1e-6f);
    EXPECT_NEAR(m.m11, 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(A->GetAngle(), Pi / 2.0f);

    // Alpha is the first argument but Red the first field checked, so 255, 10, 20, 30 would show
    // any shift in the order. The last line hands the colour object itself to the other brick,
    // which covers the form of SetColor with one argument.
    ASSERT_TRUE(Run("a.SetColor(255, 10, 20, 30)\n"
                    "local k = a.GetColor()\n"
                    "assert(k.Red == 10 and k.Green == 20 and k.Blue == 30 and k.Alpha == 255)\n"
                    "c.SetColor(k)\n"));
    const qv::graphics::Color& k = C->GetColor();
    EXPECT_EQ(k.Red, 10);
    EXPECT_EQ(k.Green, 20);
    EXPECT_EQ(k.Blue, 30);
    EXPECT_EQ(k.Alpha, 255);
    // The colour a script keeps is its own copy, which may outlive the brick.
    EXPECT_TRUE(Run("local kept = c.GetColor() c.SetColor(255, 1, 2, 3) assert(kept.Red == 10)"));
    EXPECT_TRUE(Errors.Lines.empty()) << Joined(Errors.Lines);
}

TEST_F(BrickApiTest, EveryRaisedOrClearedFlagBitActsOnThePhysics)
{
    // 48 is 16 + 32, FlagIgnoreOtherBricks and FlagIgnoreBalls in one call. Each has its own
    // effect: the first changes the body's kind, the second the answer of IsIgnoringBalls.
    ASSERT_TRUE(Run("a.RaiseFlag(48)"));
    EXPECT_EQ(A->GetFlags(), 48u);
    EXPECT_EQ(A->GetBody().GetKind(), kd::physics::KindBrickIgnoringBricks);
    EXPECT_TRUE(A->IsIgnoringBalls());

    // Clearing 16 out of 48 leaves 32, so the body's kind goes back while balls are still ignored.
    ASSERT_TRUE(Run("a.ClearFlag(16)"));
    EXPECT_EQ(A->GetFlags(), 32u);
    EXPECT_EQ(A->GetBody().GetKind(), kd::physics::KindBrick);
    EXPECT_TRUE(A->IsIgnoringBalls());

    // A bit already raised stays as it is; the new one still acts.
    ASSERT_TRUE(Run("a.RaiseFlag(48)"));
    EXPECT_EQ(A->GetFlags(), 48u);
    EXPECT_EQ(A->GetBody().GetKind(), kd::physics::KindBrickIgnoringBricks);
    // 63 is the sum of the six flags, 1 to 32. Only 16 and 32 are raised at this point, so this
    // also shows that clearing a bit that is not set does no harm.
    ASSERT_TRUE(Run("a.ClearFlag(63)"));
    EXPECT_EQ(A->GetFlags(), 0u);
    EXPECT_EQ(A->GetBody().GetKind(), kd::physics::KindBrick);
    EXPECT_FALSE(A->IsIgnoringBalls());

    // ReadFlag is true when at least one bit of the mask is raised. With the flags at 2, mask 3
    // matches through its bit 2, while masks 1 and 12 share no bit with it.
    EXPECT_TRUE(Run("a.RaiseFlag(2)\n"
                    "assert(a.ReadFlag(3) and a.ReadFlag(2) and not a.ReadFlag(1) and not a.ReadFlag(12))\n"
                    "a.RaiseFlag(1) a.ClearFlag(2) assert(a.ReadFlag(3) and not a.ReadFlag(2))\n"));
    EXPECT_TRUE(Errors.Lines.empty()) << Joined(Errors.Lines);
}

TEST_F(BrickApiTest, MovingAndRotatingAreRefusedOnBricksThatAreNotStatic)
{
    struct Case
    {
        const char* call;
        const char* line;
    };
    const Case cases[] = {{"c.MoveTo(10, 10, 100)", "Cannot use \"MoveTo\" on non-static brick!\n"},
                          {"c.MoveByDelta(10, 10, 100)", "Cannot use \"MoveByDelta\" on non-static brick!\n"},
                          {"c.Rotate(0, 0, 90, 100)", "Cannot use \"Rotate\" on non-static brick!\n"},
                          {"c.Rotate(0, 0, 90, 100, false)", "Cannot use \"Rotate\" on non-static brick!\n"}};
    for (const Case& t : cases)
    {
        SCOPED_TRACE(t.call);
        // Run must succeed: a refused call prints a line and returns, without a Lua error that
        // would stop the rest of the script.
        ASSERT_TRUE(Run(std::string(t.call) + "\nassert(not c.IsMoving() and not c.IsRotating())"));
        // Take also empties the output, so each case is compared with its own line alone.
        EXPECT_EQ(Out.Take(), t.line);
        // Long enough for an effect started by mistake to show: its updates would come at 0, 20
        // and 40 ms of a 100 ms move.
        Frames(3);
        ExpectAt(*C, 400.0f, 150.0f);
    }
    EXPECT_EQ(C->GetEffects().AtEnd(), true);
    EXPECT_TRUE(Errors.Lines.empty()) << Joined(Errors.Lines);
}

TEST_F(BrickApiTest, NumbersThatAreNotFiniteStartNoScriptedEffect)
{
    struct Case
    {
        const char* call;
        const char* line;
    };
    // In Lua 0/0 gives NaN and 1/0 and -1/0 the infinities, without an error. The cases put them
    // in coordinates, angles, forces and times, since a single such number is enough for the call
    // to be refused.
    const Case cases[] = {
        {"a.MoveTo(0/0, 10, 100)", "Cannot use \"MoveTo\" with a number that is not finite!\n"},
        {"a.MoveTo(10, 10, 0/0)", "Cannot use \"MoveTo\" with a number that is not finite!\n"},
        {"a.MoveByDelta(1/0, 0, 100)", "Cannot use \"MoveByDelta\" with a number that is not finite!\n"},
        {"a.Rotate(0, 0, 0/0, 100)", "Cannot use \"Rotate\" with a number that is not finite!\n"},
        {"a.Rotate(0, 0, 90, -1/0, false)", "Cannot use \"Rotate\" with a number that is not finite!\n"},
        {"c.ApplyForceOverTime(1/0, 0, 5, 100)", "Cannot use \"ApplyForceOverTime\" with a number that is not finite!\n"},
        {"c.ApplyForceOverTime(1, 0, 5, 0/0)", "Cannot use \"ApplyForceOverTime\" with a number that is not finite!\n"}};
    for (const Case& t : cases)
    {
        SCOPED_TRACE(t.call);
        ASSERT_TRUE(Run(t.call));
        EXPECT_EQ(Out.Take(), t.line);
    }
    EXPECT_TRUE(A->GetEffects().AtEnd());
    EXPECT_TRUE(C->GetEffects().AtEnd());
    // Huge and negative times are pushes that can be counted.
    ASSERT_TRUE(Run("c.ApplyForceOverTime(1, 0, 5, 1e30) c.ApplyForceOverTime(1, 0, 5, -1e30)"));
    Frames(3);
    EXPECT_TRUE(Run("assert(not c.IsApplyingForce())"));
    ExpectAt(*A, 200.0f, 150.0f);
    EXPECT_EQ(Out.Take(), "");
    // Masses and sizes the body cannot take are raised to the least it can, with a log line.
    ASSERT_TRUE(Run("c.SetMass(-1) a.SetSize(0/0, -3) a.SetAngle(0/0)"));
    EXPECT_FLOAT_EQ(C->GetMass(), kd::physics::MinBodyMass);
    EXPECT_TRUE(Errors.Contains("Body mass -1 is not usable")) << Joined(Errors.Lines);
    EXPECT_TRUE(Errors.Contains("is not usable; 1 pixel is used instead")) << Joined(Errors.Lines);
    // An angle that is not a number must not reach the body; it reads back as 0.
    EXPECT_FLOAT_EQ(A->GetAngle(), 0.0f);
}

TEST_F(BrickApiTest, AMoveRunsOnTheAnimationTimerAndEndsTheUpdateAfterArrival)
{
    ASSERT_TRUE(Run("a.MoveTo(300, 250, 500)\nassert(a.IsMoving())"));
    Frame(250); // the effect's first update, at 0 ms
    ExpectAt(*A, 200.0f, 150.0f);
    // A paused "animation_timer" holds the move.
    gametest::GameTimerTree::Get("animation_timer")->Pause(true);
    // These 300 ms must not count. If they did, the next update would see 550 ms of a 500 ms move
    // and find the brick at its goal instead of half way.
    Frames(3, 100.0f);
    gametest::GameTimerTree::Get("animation_timer")->Pause(false);
    Frame(250); // 250 ms: half way
    // 250 of 500 ms is half of the (100, 100) to go, so (200, 150) becomes (250, 200).
    ExpectAt(*A, 250.0f, 200.0f);
    Frame(20); // 500 ms: there, and finished
    ExpectAt(*A, 300.0f, 250.0f);
    EXPECT_TRUE(Run("assert(a.IsMoving())"));
    Frame(20); // the update after arrival takes it off
    EXPECT_TRUE(Run("assert(not a.IsMoving())"));

    // A second move replaces the first and starts from where the brick is.
    ASSERT_TRUE(Run("a.MoveTo(400, 250, 100) a.MoveByDelta(-10, 0, 100) a.MoveByDelta(-10, 0, 100)"));
    EXPECT_EQ(Count(*A, "brick_move_effect_from_script"), 1u);
    // Two updates, at 0 and 100 ms: the second one is the arrival.
    Frames(2, 100.0f);
    ExpectAt(*A, 290.0f, 250.0f);
    // Stopping leaves the brick where it is; it neither jumps to the goal nor goes back.
    ASSERT_TRUE(Run("a.MoveTo(0, 0, 1000) a.StopMoving() assert(not a.IsMoving())"));
    Frames(2, 100.0f);
    ExpectAt(*A, 290.0f, 250.0f);

    // No time at all lands at once.
    ASSERT_TRUE(Run("a.MoveTo(100, 100, 0)"));
    Frame();
    ExpectAt(*A, 100.0f, 100.0f);
    EXPECT_TRUE(Errors.Lines.empty()) << Joined(Errors.Lines);
}

TEST_F(BrickApiTest, ARotationTurnsThePlaceAboutTheCentreAndTheBrickWithIt)
{
    auto b = AddBrick("b", "", kd::CBrick::PhysicalStatic, Vec(600.0f, 150.0f));
    Share("b", b.get());
    // "a" starts 50 to the left of its centre, and a quarter turn takes the offset (-50, 0) to (0,
    // -50), hence (250, 100). "b" makes the same turn about its own centre, but the final false
    // keeps its angle as it was.
    ASSERT_TRUE(Run("a.Rotate(250, 150, 90, 100)\n"
                    "b.Rotate(650, 150, 90, 100, false)\n"
                    "assert(a.IsRotating() and b.IsRotating() and not a.IsMoving())"));
    // Updates at 0, 100 and 200 ms: the turn is complete at the second, and the third takes the
    // finished effect off, which the IsRotating check below relies on.
    Frames(3, 100.0f);
    EXPECT_NEAR(A->GetPosition().X, 250.0f, 0.01f);
    EXPECT_NEAR(A->GetPosition().Y, 100.0f, 0.01f);
    EXPECT_FLOAT_EQ(A->GetAngle(), Pi / 2.0f);
    EXPECT_NEAR(b->GetPosition().X, 650.0f, 0.01f);
    EXPECT_NEAR(b->GetPosition().Y, 100.0f, 0.01f);
    EXPECT_FLOAT_EQ(b->GetAngle(), 0.0f);
    EXPECT_TRUE(Run("assert(not a.IsRotating() and not b.IsRotating())"));
    ASSERT_TRUE(Run("a.Rotate(0, 0, 90, 1000) a.StopRotating() assert(not a.IsRotating())"));
    EXPECT_TRUE(Errors.Lines.empty()) << Joined(Errors.Lines);
}

TEST_F(BrickApiTest, PhasingTwiceLeavesOneEffectAndRemovingItLeavesTheOthers)
{
    // The move is there as a bystander with a different name. Its 1000 ms outlast the 800 ms of
    // frames below, so it must still be running when the phasing is removed.
    ASSERT_TRUE(Run("a.MoveTo(300, 150, 1000)\n"
                    "a.AddPhasing(60, 400, 100, 0)\n"
                    "a.AddPhasing(60, 400, 100, 0)\n"));
    EXPECT_EQ(Count(*A, "brick_phasing_effect_from_script"), 1u);
    // A change time longer than the period is kept within it.
    ASSERT_TRUE(Run("c.AddPhasing(60, 100, 900, 0) c.AddPhasing(60, 0, 50, 0)"));
    EXPECT_EQ(Count(*C, "brick_phasing_effect_from_script"), 1u);
    Frames(40);
    // The second removal finds no phasing left and must do nothing.
    ASSERT_TRUE(Run("a.RemovePhasing() a.RemovePhasing()\nassert(a.IsMoving())"));
    EXPECT_EQ(Count(*A, "brick_phasing_effect_from_script"), 0u);
    EXPECT_EQ(Count(*A, "brick_move_effect_from_script"), 1u);
    EXPECT_TRUE(Errors.Lines.empty()) << Joined(Errors.Lines);
}

TEST_F(BrickApiTest, APhasedBrickFadesAndLetsBallsThroughWhileHidden)
{
    // Half a cycle visible, half hidden: the brick's alpha and its passage for balls follow.
    ASSERT_TRUE(Run("a.AddPhasing(40, 200, 50, 0)"));
    // Both states have to be seen at least once; otherwise the loop would also pass on a brick
    // that never changes.
    bool hidden = false, shown = false;
    // 60 frames of 20 ms cover 1200 ms, several times the period of 200 ms.
    for (int i = 0; i < 60; ++i)
    {
        Frame(20.0f);
        const int16_t alpha = A->GetColor().Alpha;
        // While balls pass, the brick must be at least partly faded, and at some point it must
        // reach the full 40. No alpha is demanded while balls are stopped, because the brick may
        // be in the middle of a fade then.
        if (A->IsIgnoringBalls())
        {
            EXPECT_LT(alpha, 255);
            hidden = hidden || alpha == 40;
        }
        else
            shown = shown || alpha == 255;
    }
    EXPECT_TRUE(hidden);
    EXPECT_TRUE(shown);
}

TEST_F(BrickApiTest, AForceOverTimeCountsWholePeriodsAndZeroMeansFive)
{
    // After 7 ms a period of 5 has one whole period behind it, a period of
    // 10 none, a period of 1 seven: the push grows with what has passed.
    struct Case
    {
        int period;
        const char* id;
        Vec at;
    };
    const Case cases[] = {{0, "p0", Vec(100.0f, 400.0f)},
                          {5, "p5", Vec(300.0f, 400.0f)},
                          {10, "p10", Vec(500.0f, 400.0f)},
                          {1, "p1", Vec(700.0f, 400.0f)}};
    // Holds the bricks for the whole test, since the scripts were given plain pointers to them.
    std::vector<kd::BrickPtr> bricks;
    for (const Case& t : cases)
    {
        bricks.push_back(AddBrick(t.id, "shape=\"2\"", kd::CBrick::PhysicalDynamic, t.at));
        Share(t.id, bricks.back().get());
        ASSERT_TRUE(Run(std::string(t.id) + ".ApplyForceOverTime(1000, 0, " + std::to_string(t.period) + ", 100)"));
    }
    // The update runs before the time advances, so the effects start at 0 ms here and the 7 ms are
    // seen only by the next update. That one adds no time, to keep the count at exactly 7.
    Frame(7.0f); // first update at 0 ms: nothing yet
    Frame(0.0f); // 7 ms
    // The push becomes a velocity only when the world takes a step.
    World().Step(20.0f);
    World().ProcessEvents();
    // A period of 0 is taken as 5, so this brick has one whole period, 5 ms, behind it and serves
    // as the measure for the others.
    const float v0 = bricks[0]->GetBody().GetVelocity().X;
    EXPECT_GT(v0, 0.0f);
    EXPECT_FLOAT_EQ(bricks[1]->GetBody().GetVelocity().X, v0);
    EXPECT_EQ(bricks[2]->GetBody().GetVelocity().X, 0.0f);
    // Seven periods of 1 ms against one of 5 ms give 7/5 of the speed. The push follows the time
    // covered by whole periods, not the number of periods.
    EXPECT_NEAR(bricks[3]->GetBody().GetVelocity().X, v0 * 7.0f / 5.0f, v0 * 0.01f);

    // A second push finishes the first as it starts.
    ASSERT_TRUE(Run("p0.ApplyForceOverTime(0, 1000, 0, 50)\nassert(p0.IsApplyingForce())"));
    // Adding the second push does not remove the first. Both are in the list until the next
    // update, where the new one starts and ends the old one.
    EXPECT_EQ(Count(*bricks[0], "brick_apply_force_effect_from_script"), 2u);
    Frame();
    EXPECT_EQ(Count(*bricks[0], "brick_apply_force_effect_from_script"), 1u);
    Frames(5);
    EXPECT_TRUE(Run("assert(not p0.IsApplyingForce())\n"
                    "p1.StopApplyingForce() assert(not p1.IsApplyingForce())"));
    EXPECT_TRUE(Errors.Lines.empty()) << Joined(Errors.Lines);
}

TEST_F(BrickApiTest, AConstBrickTakesOnlyTheConstMethods)
{
    // The type is spelled out because A.get() would otherwise publish the brick as a non-const
    // one.
    Share<const kd::CBrick>("ca", A.get());
    EXPECT_TRUE(Run("assert(ca.GetHp() == 3 and ca.GetShape() == 1 and ca.ReadFlag(1) == false)\n"
                    "assert(math.abs(ca.GetPos().X - 200) < 0.01 and ca.GetPhysicalState() == 4)"));
    EXPECT_TRUE(Errors.Lines.empty()) << Joined(Errors.Lines);
    // GetId and IsMoving change nothing visible and are refused all the same: what counts is how a
    // method is bound, not what it does.
    for (const char* call : {"ca.GetId()", "ca.IsMoving()", "ca.SetHp(1)", "ca.MoveTo(0, 0, 10)", "ca.RaiseFlag(4)"})
    {
        SCOPED_TRACE(call);
        // Cleared for each case, so that an error left by the call before cannot satisfy the
        // check.
        Errors.Lines.clear();
        EXPECT_TRUE(Run(call));
        EXPECT_TRUE(Errors.Contains("Can't match method")) << Joined(Errors.Lines);
    }
    EXPECT_EQ(A->GetHp(), 3);
    EXPECT_EQ(A->GetFlags(), 0u);
    EXPECT_EQ(Count(*A, "brick_move_effect_from_script"), 0u);
}

// Uses the level-building fixture because the test below initialises the level from an entry
// before it asks for the placeholder brick.
class BrickApiInBuiltLevel : public leveltest::LevelBuildFixture
{
};

TEST_F(BrickApiInBuiltLevel, ConnectJoinsBricksButNeverThePlaceholder)
{
    Level->Init(Entry("<layer/>"));
    kd::CBrick* placeholder = kd::CLevel::GetDummyBrick();
    ASSERT_NE(placeholder, nullptr);
    auto c = MakeBrick(*Level, "c", "shape=\"2\"", kd::CBrick::PhysicalDynamic, Vec(400.0f, 150.0f));
    auto d = MakeBrick(*Level, "d", "", kd::CBrick::PhysicalDynamic, Vec(460.0f, 150.0f));
    leveltest::PublishToLevelScripts(Level->GetScriptState(), "c", c.get());
    leveltest::PublishToLevelScripts(Level->GetScriptState(), "d", d.get());
    leveltest::PublishToLevelScripts(Level->GetScriptState(), "placeholder", placeholder);
    // Starts capturing before the chunk runs, so that errors from the connections are seen.
    CapturedErrors errors;
    // The placeholder is tried both as the argument and as the brick the method is called on. The
    // last call is an ordinary pair: its joint shows that the chunk got past the two refusals.
    const char* chunk = "c.Connect(placeholder) placeholder.ConnectFixed(c) c.ConnectFixed(d)";
    ASSERT_TRUE(Level->GetScriptState()->RunRestricted(chunk, std::strlen(chunk), "=connect"));
    auto joints = [](const kd::CBrick& x, const kd::CBrick& y) { return World().GetJointCount(x.GetBody(), y.GetBody()); };
    EXPECT_EQ(joints(*c, *placeholder), 0u);
    EXPECT_EQ(joints(*c, *d), 1u);
    EXPECT_TRUE(errors.Lines.empty()) << Joined(errors.Lines);
}

TEST_F(BrickApiTest, SetPathBindsOnlyToAPathOfTheLevel)
{
    // An unknown name and nil both give false and no logged error, so a script can test the
    // result.
    EXPECT_TRUE(Run("assert(a.SetPath('no such path') == false)\nassert(a.SetPath(nil) == false)"));
    EXPECT_TRUE(Errors.Lines.empty()) << Joined(Errors.Lines);
}

TEST_F(BrickApiTest, AnEffectForTheDestructionIsNoClassOfTheLevelState)
{
    // A brick is no effect, so no binding fits the argument. The mismatch is logged, Run still
    // returns true, and the brick's destruction effect stays null.
    EXPECT_TRUE(Run("a.SetDestructionEffect(c)"));
    EXPECT_TRUE(Errors.Contains("Can't match method")) << Joined(Errors.Lines);
    EXPECT_EQ(A->GetDestructionEffect(), nullptr);
}

TEST_F(BrickApiTest, AHookRunningInsideTheStepChangesTheWorldOnlyAfterIt)
{
    // A hook started straight from the contact, without the generated
    // hooks' first Wait: everything it changes reaches Box2D after the step.
    ASSERT_TRUE(kd::CLevelScriptContext::Instance().DefineFunction(
        "touch_now", "local self, other = ...\n"
                     "self.SetPhysicalState(4) self.SetPos(700, 500) self.SetSize(30, 30) self.SetAngle(45)\n"
                     "self.SetMass(3) other.ConnectFixed(a) self.MoveByDelta(0, 10, 0) a.SetAngle(30)\n"
                     "Error('hook ran')"));
    // Placed to the right of "c" and sent left into it, so the contact makes "m" the hook's self
    // and "c" its other.
    auto m = AddBrick("m", "", kd::CBrick::PhysicalDynamic, Vec(470.0f, 150.0f));
    m->SetHookName(0, "touch_now");
    m->GetBody().SetVelocity(-600.0f, 0.0f);
    std::string out;
    // Steps until the hook has printed, with a limit so that a missed contact fails the test
    // instead of hanging it. ProcessEvents also runs in the pass that sees the output, so the
    // events of that step are handled before the checks.
    for (int i = 0; i < 20 && out.empty(); ++i)
    {
        World().Step(20.0f);
        out = Out.Take();
        World().ProcessEvents();
    }
    // The print is the last statement of the hook, so this line shows that everything before it
    // ran, and ran once.
    EXPECT_EQ(out, "hook ran\n");
    ExpectAt(*m, 700.0f, 500.0f);
    EXPECT_EQ(m->GetPhysicalState(), kd::CBrick::PhysicalStatic);
    EXPECT_NEAR(m->GetSize().X, 30.0f, 0.01f);
    EXPECT_NEAR(m->GetAngle(), Pi / 4.0f, 1e-5f);
    EXPECT_EQ(World().GetJointCount(C->GetBody(), A->GetBody()), 1u);
    EXPECT_NEAR(A->GetAngle(), Pi / 6.0f, 1e-5f);
    // The move waited for the step too, so it found the brick static.
    Frame();
    // A move without time lands on its first update, so 10 is added to the 500 that SetPos gave.
    // Had the move been judged while "m" was still dynamic, it would have been refused with a
    // printed line, which the empty output below rules out.
    ExpectAt(*m, 700.0f, 510.0f);
    EXPECT_EQ(Out.Take(), "");
    EXPECT_TRUE(Errors.Lines.empty()) << Joined(Errors.Lines);
}

TEST_F(BrickApiTest, ALevelScriptMovesRotatesAndPhasesBricksOverTheAnimationTimer)
{
    auto b = AddBrick("b", "", kd::CBrick::PhysicalStatic, Vec(600.0f, 150.0f));
    Share("b", b.get());
    Level->RunLevelScript("a.MoveTo(300, 150, 400)\n"
                          "b.Rotate(600, 200, 180, 400)\n"
                          "a.AddPhasing(0, 100, 20, 0)\n"
                          "Wait(400)\n"
                          "Error('moved ' .. tostring(a.IsMoving()))\n"
                          "Wait(100)\n"
                          "local p = a.GetPos()\n"
                          "Error(string.format('at %.0f %.0f', p.X, p.Y))\n"
                          "a.MoveByDelta(0, 100, 200)\n"
                          "b.StopRotating()\n");
    // At 180 of 400 ms "a" is 45 percent of the way, near 245. "b" has turned 81 degrees about the
    // point 50 below it and is near 649.
    Frames(10, 20.0f); // 0 to 180 ms
    EXPECT_GT(A->GetPosition().X, 200.0f);
    EXPECT_LT(A->GetPosition().X, 300.0f);
    EXPECT_GT(b->GetPosition().X, 600.0f);
    Frames(12, 20.0f); // to 420 ms: both there
    ExpectAt(*A, 300.0f, 150.0f);
    // Half a turn takes the offset (0, -50) to (0, 50), so "b" ends at (600, 250).
    EXPECT_NEAR(b->GetPosition().X, 600.0f, 0.05f);
    EXPECT_NEAR(b->GetPosition().Y, 250.0f, 0.05f);
    EXPECT_NEAR(std::fabs(b->GetAngle()), Pi, 1e-5f);
    // The script wakes at 400 ms, just as the move arrives. An arrived move is taken off one
    // update later, so IsMoving is still true here.
    EXPECT_EQ(Out.Take(), "moved true\n");
    Frames(20, 20.0f); // to 820 ms: the second move ran from 500 to 700
    EXPECT_EQ(Out.Take(), "at 300 150\n");
    ExpectAt(*A, 300.0f, 250.0f);
    // The phasing has no end of its own here, and neither the second move nor StopRotating touches
    // it.
    EXPECT_EQ(Count(*A, "brick_phasing_effect_from_script"), 1u);
    EXPECT_TRUE(Errors.Lines.empty()) << Joined(Errors.Lines);
}

// Runs scripts in the main state instead of a level's state. There the class is reached through
// the kd table, while level scripts use CBrick as a global name.
class MainStateBrickApi : public gametest::GameApiTest
{
};

TEST_F(MainStateBrickApi, TheBrickClassAndItsConstantsLiveUnderKd)
{
    EXPECT_TRUE(Run("assert(kd.CBrick.ShapeCircle == 3 and kd.CBrick.FlagIgnoreBalls == 32)\n"
                    "assert(kd.CBrick.PhysicalStatic == 4 and CBrick == nil)"));
}

} // namespace
