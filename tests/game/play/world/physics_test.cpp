// The physics world and its body wrapper, stepped for real.
#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "PhysicsDoubles.h"
#include "game/play/world/LevelLimits.h"
#include "game/play/world/PhysicsFilter.h"
#include "support/LogCapture.h"

using namespace kd::physics;
using namespace kdtest;

namespace {

// The wall box's faces in pixels (its corners, without Box2D's skin).
b2AABB WallBox(int index)
{
    b2Body* wall = CPhysicsWorld::Instance().GetWall(index);
    const b2PolygonShape* box = static_cast<const b2PolygonShape*>(wall->GetFixtureList()->GetShape());
    b2AABB faces;
    faces.lowerBound = faces.upperBound = b2Mul(wall->GetTransform(), box->m_vertices[0]);
    for (int i = 1; i < box->m_count; ++i)
    {
        const b2Vec2 v = b2Mul(wall->GetTransform(), box->m_vertices[i]);
        faces.lowerBound = b2Min(faces.lowerBound, v);
        faces.upperBound = b2Max(faces.upperBound, v);
    }
    faces.lowerBound *= 1.0f / MetresPerPixel;
    faces.upperBound *= 1.0f / MetresPerPixel;
    return faces;
}

} // namespace

TEST_F(PhysicsWorldTest, PixelsAndMetresRoundTrip)
{
    for (float px : {0.0f, 1.0f, 512.0f, 1024.0f, -111.11f})
        EXPECT_NEAR(ToPixels(ToMetres(px)), px, 1e-3f);
    EXPECT_FLOAT_EQ(ToMetres(100.0f), 9.0f);
}

TEST_F(PhysicsWorldTest, WallsFaceThePlayfieldAndFollowTheLevelSize)
{
    EXPECT_NEAR(WallBox(0).upperBound.x, 0.0f, 0.01f);       // left
    EXPECT_NEAR(WallBox(1).upperBound.y, -11.11f, 0.01f);    // top
    EXPECT_NEAR(WallBox(2).lowerBound.x, 1024.0f, 0.01f);    // right
    EXPECT_NEAR(WallBox(3).lowerBound.y, 779.11f, 0.01f);    // bottom

    struct Case { float w, h; } cases[] = {{1024, 768}, {800, 600}};
    for (const Case& c : cases)
    {
        World().ResizeWalls(qv::misc::Rect<float>(0, 0, c.w, c.h));
        EXPECT_NEAR(WallBox(2).lowerBound.x, c.w, 0.01f);
        EXPECT_NEAR(WallBox(3).lowerBound.y, c.h, 0.01f);
        EXPECT_NEAR(WallBox(0).upperBound.x, 0.0f, 0.01f);
        EXPECT_NEAR(WallBox(1).upperBound.y, -11.11f, 0.01f);
    }
    // A ball still bounces off the moved wall: the filter knows the new fixture.
    CallLog calls;
    RecordingBall ball(calls, 780.0f, 300.0f);
    gametest::SetBallVelocity(ball, 400.0f, 0.0f);
    Step(10);
    EXPECT_LT(ball.GetVel().X, 0.0f);
    EXPECT_LE(ball.GetPosition().X, 800.0f);
}

TEST_F(PhysicsWorldTest, SizesAndMassesFromDataAreClampedWithALogLine)
{
    qvtest::CLogCapture logLines;
    CallLog calls;
    RecordingBrick brick(calls, 300.0f, 300.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(brick.GetBody().GetWidth(), MinBodySize);
    EXPECT_FLOAT_EQ(brick.GetBody().GetHeight(), MinBodySize);
    EXPECT_EQ(logLines.Count("Body size"), 2);

    brick.GetBody().SetCircleShape(std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(brick.GetBody().GetWidth(), MinBodySize);
    brick.GetBody().SetTriangleShape(-5.0f);
    EXPECT_FLOAT_EQ(brick.GetBody().GetWidth(), MinBodySize);

    brick.GetBody().SetMass(-1.0f);
    EXPECT_FLOAT_EQ(brick.GetBody().GetMass(), MinBodyMass);
    EXPECT_EQ(logLines.Count("Body mass"), 1);
    // No mass is kept as it is: Box2D moves a body without mass as one of mass 1.
    brick.GetBody().SetMass(0.0f);
    EXPECT_FLOAT_EQ(brick.GetBody().GetMass(), 0.0f);
    ASSERT_EQ(brick.GetBody().GetBody()->GetType(), b2_dynamicBody);
    EXPECT_FLOAT_EQ(brick.GetBody().GetBody()->GetMass(), 1.0f);
    EXPECT_EQ(logLines.Count("Body mass"), 1);
    brick.GetBody().SetMass(12.0f);
    EXPECT_FLOAT_EQ(brick.GetBody().GetMass(), 7.0f);
    EXPECT_NEAR(brick.GetBody().GetBody()->GetMass(), 7.0f, 1e-3f);
    brick.GetBody().SetMass(7.0005f);  // within 0.001: unchanged
    EXPECT_FLOAT_EQ(brick.GetBody().GetMass(), 7.0f);
    Step(3);  // the world steps the clamped body without aborting
}

TEST_F(PhysicsWorldTest, MassSurvivesShapeAndSizeChanges)
{
    kd::CBrick brick;
    brick.GetBody().SetMass(3.0f);
    brick.GetBody().SetBoxShape(50.0f, 26.0f);
    EXPECT_NEAR(brick.GetBody().GetBody()->GetMass(), 3.0f, 1e-4f);
    brick.GetBody().SetSize(100.0f, 40.0f);
    EXPECT_NEAR(brick.GetBody().GetBody()->GetMass(), 3.0f, 1e-4f);
    brick.GetBody().SetTriangleShape(60.0f);
    EXPECT_NEAR(brick.GetBody().GetHeight(), 51.96f, 0.01f);
    EXPECT_NEAR(brick.GetBody().GetDrawOffset().X, 30.0f, 0.01f);
    EXPECT_NEAR(brick.GetBody().GetDrawOffset().Y, 34.64f, 0.01f);
    EXPECT_NEAR(brick.GetBody().GetBody()->GetMass(), 3.0f, 1e-4f);
}

TEST_F(PhysicsWorldTest, SetPositionStopsBallsAndBricksButNotBonuses)
{
    CallLog calls;
    RecordingBall ball(calls, 100.0f, 100.0f);
    RecordingBonus bonus(calls, 200.0f, 100.0f);
    gametest::SetBallVelocity(ball, 50.0f, 50.0f);
    bonus.GetBody().SetVelocity(50.0f, 50.0f);
    ball.GetBody().SetPosition(300.0f, 300.0f);
    bonus.GetBody().SetPosition(400.0f, 300.0f);
    EXPECT_FLOAT_EQ(ball.GetBody().GetVelocity().X, 0.0f);
    EXPECT_NEAR(bonus.GetBody().GetVelocity().X, 50.0f, 1e-3f);
    EXPECT_NEAR(ball.GetPosition().X, 300.0f, 1e-3f);
    EXPECT_NEAR(ball.GetBody().GetStoredPosition().Y, 300.0f, 1e-3f);
}

TEST_F(PhysicsWorldTest, RestraintModes)
{
    kd::CBrick brick;
    brick.GetBody().SetBoxShape(50.0f, 26.0f);
    brick.GetBody().SetPosition(500.0f, 300.0f);
    brick.GetBody().SetRestrainDirection(Vec(0.0f, 0.0f));
    EXPECT_FLOAT_EQ(brick.GetBody().GetRestrainDirection().X, 1.0f);

    // Pinned: pushed, it stays where it is but turns.
    brick.GetBody().SetRestrainMode(RestrainPinned);
    brick.GetBody().ApplyImpulse(Vec(0.0f, 50.0f));
    brick.GetBody().SetAngularVelocity(2.0f);
    Step(10);
    EXPECT_NEAR(brick.GetPosition().X, 500.0f, 0.5f);
    EXPECT_NEAR(brick.GetPosition().Y, 300.0f, 0.5f);
    EXPECT_GT(std::fabs(brick.GetBody().GetBody()->GetAngle()), 0.01f);

    // Sliding along x: moves forward only, never sideways, never back.
    brick.GetBody().SetRotation(qv::misc::MatrixIdentity());
    brick.GetBody().SetRestrainMode(RestrainSlide);
    brick.GetBody().SetVelocity(200.0f, 200.0f);
    Step(10);
    EXPECT_GT(brick.GetPosition().X, 510.0f);
    EXPECT_NEAR(brick.GetPosition().Y, 300.0f, 0.5f);
    const float x = brick.GetPosition().X;
    brick.GetBody().SetRestrainMode(RestrainFree);
    brick.GetBody().SetRestrainMode(RestrainSlide);  // the restraint starts where the brick stands
    brick.GetBody().SetVelocity(-200.0f, 0.0f);
    Step(10);
    EXPECT_NEAR(brick.GetPosition().X, x, 0.5f);

    // No rotation: a spinning brick stops turning and still moves.
    brick.GetBody().SetRestrainMode(RestrainFree);
    brick.GetBody().SetAngularVelocity(3.0f);
    brick.GetBody().SetVelocity(0.0f, 100.0f);
    brick.GetBody().SetRestrainMode(RestrainNoRotation);
    const float angle = brick.GetBody().GetBody()->GetAngle();
    Step(5);
    EXPECT_FLOAT_EQ(brick.GetBody().GetBody()->GetAngle(), angle);
    EXPECT_GT(brick.GetPosition().Y, 305.0f);
}

TEST_F(PhysicsWorldTest, TestPointMeasuresFromTheOutline)
{
    kd::CBrick box;
    box.GetBody().SetBoxShape(100.0f, 40.0f);
    box.GetBody().SetPosition(300.0f, 300.0f);
    kd::CBrick circle;
    circle.GetBody().SetCircleShape(40.0f);
    circle.GetBody().SetPosition(600.0f, 300.0f);
    struct Case { kd::CBrick* body; Vec point; float margin; bool within; } cases[] = {
        {&box, {300.0f, 300.0f}, 0.0f, true},    // deep inside counts as within
        {&box, {355.0f, 300.0f}, 6.0f, true},    // 5 px right of the right edge
        {&box, {355.0f, 300.0f}, 4.0f, false},
        {&box, {353.0f, 323.0f}, 4.0f, false},   // beyond the corner: corner distance 4.24
        {&box, {353.0f, 323.0f}, 4.5f, true},
        {&circle, {625.0f, 300.0f}, 6.0f, true},
        {&circle, {630.0f, 300.0f}, 6.0f, false},  // the radius, not the diameter, is the outline
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.body->GetBody().TestPoint(c.point, c.margin), c.within) << c.point.X << "," << c.point.Y;
}

// A trigger that destroys another object and moves a third from inside the
// contact callback.
class DestroyingTrigger : public RecordingTrigger
{
public:
    using RecordingTrigger::RecordingTrigger;
    void OnBallContact(kd::CLevelObject* ball) override
    {
        RecordingTrigger::OnBallContact(ball);
        BodyDuringCallback = Victim->GetBody().GetBody();
        Victim.reset();
        StillThere = CPhysicsWorld::Instance().HasBody(BodyDuringCallback);
        Moved->GetBody().SetPosition(700.0f, 100.0f);
        Moved->GetBody().RaiseFlag(BodyFlagKinematic);
        MovedBeforeStepEnd = Moved->GetPosition().X;
    }
    std::unique_ptr<kd::CBrick> Victim;
    kd::CBrick* Moved = nullptr;
    b2Body* BodyDuringCallback = nullptr;
    bool StillThere = false;
    float MovedBeforeStepEnd = 0.0f;
};

TEST_F(PhysicsWorldTest, ChangesInsideACallbackWaitForTheEndOfTheStep)
{
    CallLog calls;
    kd::CBrick moved;
    moved.GetBody().SetBoxShape(50.0f, 26.0f);
    moved.GetBody().SetPosition(100.0f, 100.0f);
    DestroyingTrigger trigger(calls, KindBlackHole, 500.0f, 400.0f);
    trigger.Victim.reset(new kd::CBrick());
    trigger.Victim->GetBody().SetPosition(800.0f, 600.0f);
    trigger.Moved = &moved;
    RecordingBall ball(calls, 470.0f, 400.0f);
    gametest::SetBallVelocity(ball, 300.0f, 0.0f);
    Step(5);

    ASSERT_EQ(calls.Count("trigger:ball"), 1);
    EXPECT_TRUE(trigger.StillThere);
    EXPECT_FALSE(World().HasBody(trigger.BodyDuringCallback));
    EXPECT_NEAR(trigger.MovedBeforeStepEnd, 100.0f, 1e-3f);
    EXPECT_NEAR(moved.GetPosition().X, 700.0f, 1e-3f);
    EXPECT_EQ(moved.GetBody().GetBody()->GetType(), b2_kinematicBody);
    // Each queued change ran once: the kinematic brick was not stopped again by
    // a second SetPosition, and the world holds only the walls and live bodies.
    int bodies = 0;
    for (b2Body* b = World().GetWorld().GetBodyList(); b; b = b->GetNext())
        ++bodies;
    EXPECT_EQ(bodies, 4 + 3);
}

// Many bodies changed between two steps and then removed or given a new
// shape in the same frame, past the few removals that may search the broad
// phase's buffer of moved bodies as it stands. What went leaves nothing a
// ball could meet, the bodies that stay meet what they were moved onto, and
// reshaped bodies keep meeting their neighbours. What stays ends where it
// ends when one body is removed, to the last bit.
TEST_F(PhysicsWorldTest, ManyBodiesMovedThenRemovedOrReshapedInOneFrameLoseNoContactAndLeaveNoGhost)
{
    struct Case
    {
        int bodies;
        bool reshape; ///< given a circle instead of removed
    } cases[] = {{1, false}, {16, false}, {17, false}, {300, false}, {1, true}, {17, true}, {120, true}};
    std::vector<Vec> afterOneRemoval; // the ball, the still brick and the mover
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.bodies << (c.reshape ? " reshaped" : " removed"));
        World().ResetWithWalls();
        CallLog survivors, ballCalls;
        RecordingBrick still(survivors, 200.0f, 650.0f);
        RecordingBrick mover(survivors, 800.0f, 650.0f);
        RecordingBall ball(ballCalls, 240.0f, 400.0f);
        // Rows of overlapping bricks, 20 to a row, which push each other apart.
        std::vector<CallLog> logs(static_cast<size_t>(c.bodies));
        std::vector<std::unique_ptr<RecordingBrick>> bricks;
        for (int i = 0; i < c.bodies; ++i)
            bricks.emplace_back(new RecordingBrick(logs[static_cast<size_t>(i)], 300.0f + 30.0f * static_cast<float>(i % 20),
                                                   100.0f + 12.0f * static_cast<float>(i / 20)));
        Step(2);
        if (c.bodies > 1)
        {
            ASSERT_GT(World().GetWorld().GetContactCount(), 0) << "the bricks meet before they change";
        }

        // One frame: the mover onto the still brick, every brick moved, then
        // every brick removed or reshaped.
        mover.GetBody().SetPosition(235.0f, 650.0f);
        for (auto& brick : bricks)
        {
            const Vec at = brick->GetPosition();
            brick->GetBody().SetPosition(at.X, c.reshape ? at.Y : 400.0f); // removed ones line the ball's way
        }
        if (c.reshape)
            for (auto& brick : bricks)
                brick->GetBody().SetCircleShape(40.0f);
        else
            bricks.clear();
        EXPECT_EQ(World().GetWorld().GetBodyCount(), 4 + 3 + (c.reshape ? c.bodies : 0));

        gametest::SetBallVelocity(ball, 800.0f, 0.0f);
        for (CallLog& log : logs)
            log.calls.clear();
        Step(40);
        EXPECT_GE(survivors.Count("brick:brick_collision"), 2) << "the mover met the still brick";
        if (c.reshape)
        {
            // Each circle overlaps a neighbour (40 across, 30 or 12 apart).
            for (size_t i = 0; i < logs.size() && c.bodies > 1; ++i)
                EXPECT_GE(logs[i].Count("brick:brick_collision"), 1) << "brick " << i;
            continue;
        }
        EXPECT_EQ(ballCalls.Count("ball:brick_hit"), 0) << "a removed brick stopped the ball";
        EXPECT_GT(ball.GetPosition().X, 700.0f) << "the ball went through where the bricks were";
        EXPECT_GT(ball.GetVel().X, 0.0f);
        const std::vector<Vec> end = {ball.GetPosition(), still.GetPosition(), mover.GetPosition()};
        if (afterOneRemoval.empty())
            afterOneRemoval = end;
        for (size_t i = 0; i < end.size(); ++i)
        {
            EXPECT_EQ(end[i].X, afterOneRemoval[i].X) << "body " << i;
            EXPECT_EQ(end[i].Y, afterOneRemoval[i].Y) << "body " << i;
        }
    }
}

// Two piles of bricks at two places, each brick touching every other of its
// pile and pinned there (so that they stay piled), hold more contacts than a
// level may. Past the limit two bricks that
// meet make no contact: they lie through each other without a collision or a
// push, with one log line for the level; a ball still hits a brick and
// bounces off it. Another level starts below the limit.
TEST_F(PhysicsWorldTest, PastTheContactLimitBricksPassThroughEachOtherWhileABallStillHitsThem)
{
    const int limit = kd::limits::MaxContactsForBricks;
    qvtest::CLogCapture logLines;
    CallLog piled;
    std::vector<std::unique_ptr<RecordingBrick>> bricks;
    // 160 a pile: 12,720 pairs each, 25,440 in all.
    for (int i = 0; i < 320; ++i)
    {
        bricks.emplace_back(new RecordingBrick(piled, i < 160 ? 200.0f : 800.0f, 200.0f));
        bricks.back()->GetBody().SetRestrainMode(RestrainPinned);
    }
    auto brickContacts = [this] {
        auto brick = [](const b2Fixture* f) {
            const CPhysicsBody* wrapper = WrapperOf(f);
            return wrapper && wrapper->GetKind() == KindBrick;
        };
        int n = 0;
        for (b2Contact* c = World().GetWorld().GetContactList(); c; c = c->GetNext())
            n += brick(c->GetFixtureA()) && brick(c->GetFixtureB());
        return n;
    };
    Step();
    EXPECT_EQ(brickContacts(), limit) << "pairs of bricks allowed";
    EXPECT_GT(World().GetFilter().GetBrickPairsRefused(), 0u);

    // Two bricks that overlap, far from the piles, and a ball on its way to one of them.
    CallLog pair, ballCalls;
    RecordingBrick still(pair, 500.0f, 600.0f);
    RecordingBrick through(pair, 520.0f, 600.0f);
    RecordingBall ball(ballCalls, 480.0f, 550.0f); // over the still brick only
    gametest::SetBallVelocity(ball, 0.0f, 600.0f);
    Step(6);
    EXPECT_GE(brickContacts(), limit) << "the piles came apart";
    EXPECT_GE(ballCalls.Count("ball:brick_hit"), 1);
    EXPECT_GE(pair.Count("brick:ball_collision"), 1);
    EXPECT_LT(ball.GetVel().Y, 0.0f) << "the ball bounced";
    EXPECT_EQ(pair.Count("brick:brick_collision"), 0) << "the two bricks met";
    EXPECT_NEAR(through.GetPosition().X, 520.0f, 0.01f) << "pushed by the brick it lies through";
    EXPECT_NEAR(through.GetPosition().Y, 600.0f, 0.01f) << "pushed by the brick it lies through";
    EXPECT_EQ(logLines.Count("contacts, the most it may"), 1);

    // The next level starts below the limit: bricks meet again, and a new
    // refusal is logged again.
    bricks.clear();
    World().ResetWithWalls();
    EXPECT_EQ(World().GetFilter().GetBrickPairsRefused(), 0u);
    CallLog again;
    RecordingBrick a(again, 500.0f, 600.0f);
    RecordingBrick b(again, 520.0f, 600.0f);
    Step(2);
    EXPECT_GE(again.Count("brick:brick_collision"), 2);
}

TEST_F(PhysicsWorldTest, ConnectedBodiesShareAJointUntilOneGoes)
{
    kd::CBrick a;
    a.GetBody().SetBoxShape(50.0f, 26.0f);
    a.GetBody().SetPosition(300.0f, 300.0f);
    std::unique_ptr<kd::CBrick> b(new kd::CBrick());
    b->GetBody().SetBoxShape(50.0f, 26.0f);
    b->GetBody().SetPosition(350.0f, 300.0f);
    World().ConnectBodies(a.GetBody(), b->GetBody(), Vec(325.0f, 300.0f));
    EXPECT_EQ(World().GetJointCount(a.GetBody(), b->GetBody()), 1u);
    EXPECT_EQ(World().GetWorld().GetJointCount(), 1);
    b.reset();
    EXPECT_EQ(World().GetWorld().GetJointCount(), 0);
    Step(2);
}

TEST_F(PhysicsWorldTest, ClearLeavesWrappersWithoutBodies)
{
    kd::CBrick brick;
    brick.GetBody().SetBoxShape(50.0f, 26.0f);
    brick.GetBody().SetRestrainMode(RestrainPinned);
    World().Clear();
    EXPECT_EQ(brick.GetBody().GetBody(), nullptr);
    brick.GetBody().SetPosition(10.0f, 10.0f);  // ignored, no crash
    EXPECT_FLOAT_EQ(brick.GetPosition().X, 0.0f);
    EXPECT_EQ(World().GetWorld().GetBodyCount(), 0);
}

TEST_F(PhysicsWorldTest, FlagsChangeTheBodyOnlyWhenTheirStateChanges)
{
    kd::CBrick brick;
    brick.GetBody().SetBoxShape(50.0f, 26.0f);
    b2Body* body = brick.GetBody().GetBody();
    auto sensor = [&] { return body->GetFixtureList()->IsSensor(); };

    brick.GetBody().RaiseFlag(BodyFlagNoDamping);
    EXPECT_FLOAT_EQ(body->GetLinearDamping(), 0.0f);
    brick.GetBody().ClearFlag(BodyFlagNoDamping);
    EXPECT_FLOAT_EQ(body->GetAngularDamping(), 0.7f);

    brick.GetBody().RaiseFlag(BodyFlagKinematic);
    EXPECT_EQ(body->GetType(), b2_kinematicBody);
    brick.GetBody().SetVelocity(100.0f, 0.0f);  // ignored for kinematic bodies
    EXPECT_FLOAT_EQ(brick.GetBody().GetVelocity().X, 0.0f);
    brick.GetBody().ClearFlag(BodyFlagKinematic);
    EXPECT_EQ(body->GetType(), b2_dynamicBody);

    // Sensor and trigger each keep the fixture a sensor while the other is raised.
    brick.GetBody().RaiseFlag(BodyFlagSensor);
    brick.GetBody().RaiseFlag(BodyFlagTrigger);
    EXPECT_TRUE(brick.GetBody().IsTrigger());
    brick.GetBody().ClearFlag(BodyFlagSensor);
    EXPECT_TRUE(sensor());
    brick.GetBody().ClearFlag(BodyFlagTrigger);
    EXPECT_FALSE(sensor());
    EXPECT_FALSE(brick.GetBody().IsTrigger());

    brick.GetBody().RaiseFlag(BodyFlagRefiltered);
    EXPECT_EQ(body->GetFixtureList()->GetFilterData().maskBits, 0);
    brick.GetBody().SetBoxShape(60.0f, 30.0f);  // a new fixture keeps the flags
    EXPECT_EQ(body->GetFixtureList()->GetFilterData().groupIndex, 1);
    brick.GetBody().ClearFlag(BodyFlagRefiltered);
    EXPECT_EQ(body->GetFixtureList()->GetFilterData().maskBits, 0xFFFF);
}

TEST_F(PhysicsWorldTest, CopyFromMakesATwinOfTheOtherBody)
{
    CallLog calls;
    RecordingBall ball(calls, 200.0f, 300.0f, 24.0f);
    ball.GetBody().SetMass(2.5f);
    gametest::SetBallVelocity(ball, 120.0f, -80.0f);
    ball.GetBody().RaiseFlag(BodyFlagSensor);
    kd::CBall clone;
    clone.GetBody().CopyFrom(&clone, ball.GetBody());
    const CPhysicsBody& c = clone.GetBody();
    EXPECT_EQ(c.GetShapeKind(), ShapeCircle);
    EXPECT_FLOAT_EQ(c.GetWidth(), 24.0f);
    EXPECT_NEAR(c.GetBody()->GetMass(), 2.5f, 1e-4f);
    EXPECT_EQ(c.GetKind(), KindBall);
    EXPECT_EQ(c.GetFlags(), ball.GetBody().GetFlags());
    EXPECT_NEAR(c.GetPosition().X, 200.0f, 1e-3f);
    EXPECT_NEAR(c.GetPosition().Y, 300.0f, 1e-3f);
    EXPECT_NEAR(c.GetVelocity().X, 120.0f, 1e-3f);
    EXPECT_NEAR(c.GetVelocity().Y, -80.0f, 1e-3f);
    EXPECT_EQ(c.GetOwner(), &clone);
}
