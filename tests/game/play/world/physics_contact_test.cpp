// The contact filter and report on a real world: bounces, hits, catches and
// trigger calls as the game sees them.
#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "PhysicsDoubles.h"
#include "game/play/world/PhysicsDebugDraw.h"
#include "game/play/world/PhysicsFilter.h"

using namespace kd::physics;
using namespace kdtest;

// The normal (1, 0) points out of the surface. A velocity with a positive part along it is already
// leaving, so Reflect returns false and changes nothing. For (-300, 100) the part along the normal
// is -300; it is flipped and the part along the surface is kept, giving (300, 100).
TEST_F(PhysicsWorldTest, ReflectMirrorsAndTurnsTowardTheSurface)
{
    CPhysicsReport& report = World().GetReport();
    // Already moving away from the surface: untouched.
    Vec away(100.0f, 50.0f);
    EXPECT_FALSE(report.Reflect(Vec(1.0f, 0.0f), away));
    EXPECT_FLOAT_EQ(away.X, 100.0f);

    Vec v(-300.0f, 100.0f);
    ASSERT_TRUE(report.Reflect(Vec(1.0f, 0.0f), v));
    EXPECT_FLOAT_EQ(v.X, 300.0f);
    EXPECT_FLOAT_EQ(v.Y, 100.0f);

    // With a random turn the result stays within the angle and leans toward the wall.
    report.SetBounceAngle(10.0f);
    // A fixed seed makes the random turns the same on every run.
    std::srand(7);
    for (int i = 0; i < 20; ++i)
    {
        Vec w(-300.0f, 100.0f);
        ASSERT_TRUE(report.Reflect(Vec(1.0f, 0.0f), w));
        // The pure mirror image heads 18.4 degrees off the normal. With a 10 degree limit the
        // result may lie between 18.4 and 28.4 degrees, because turning the other way would raise
        // X above 300.
        const float turn = std::atan2(100.0f, 300.0f) - std::atan2(w.Y, w.X);
        EXPECT_LE(std::fabs(turn), 10.0f * 3.1416f / 180.0f + 1e-5f);
        EXPECT_LE(w.X, 300.0f + 1e-3f);  // never steeper away from the wall
        // The turn changes the heading only: the speed stays at about 316.2 px/s.
        EXPECT_NEAR(std::hypot(w.X, w.Y), std::hypot(300.0f, 100.0f), 1e-2f);
    }
}

TEST_F(PhysicsWorldTest, BallOffAWallIsMirroredWithSparkAndSound)
{
    RecordingBall ball(log, 40.0f, 400.0f);
    gametest::SetBallVelocity(ball, -300.0f, 100.0f);
    // Stops at the first step after the bounce. The limit of 20 turns a missing bounce into a
    // failed check and not an endless loop.
    for (int i = 0; i < 20 && ball.GetVel().X < 0.0f; ++i)
        Step();
    EXPECT_NEAR(ball.GetVel().X, 300.0f, 1e-2f);
    EXPECT_NEAR(ball.GetVel().Y, 100.0f, 1e-2f);
    EXPECT_EQ(log.Count("ball:spark"), 1);
    EXPECT_EQ(SoundCount("collision_ball_side"), 1);
    EXPECT_NEAR(ball.LastSpark.X, 0.0f, 3.0f);  // the contact point lies at the wall's face
    Step(3);  // moving away: no further turn, spark or sound
    EXPECT_EQ(log.Count("ball:spark"), 1);
    EXPECT_EQ(SoundCount("collision_ball_side"), 1);
}

TEST_F(PhysicsWorldTest, BallBrickContactCallsBallThenBrickAtEveryStep)
{
    RecordingBrick brick(log, 300.0f, 300.0f);
    RecordingBall ball(log, 260.0f, 300.0f);
    // With this flag the contact is still reported to both objects, but the ball keeps its
    // velocity.
    ball.RaiseFlag(kd::CBall::StatePassThrough);
    gametest::SetBallVelocity(ball, 120.0f, 0.0f);
    int touchingSteps = 0;
    for (int i = 0; i < 60; ++i)
    {
        // Comparing the log size around a single step shows which calls that step made, so their
        // order and number can be checked step by step.
        const size_t before = log.calls.size();
        Step();
        if (log.calls.size() > before)
        {
            ++touchingSteps;
            // Fatal, because the two lookups below need both entries to exist.
            ASSERT_EQ(log.calls.size(), before + 2);
            EXPECT_EQ(log.calls[before], "ball:brick_hit");
            EXPECT_EQ(log.calls[before + 1], "brick:ball_collision");
        }
    }
    EXPECT_GT(touchingSteps, 10);       // every step of the overlap
    EXPECT_NEAR(ball.GetVel().X, 120.0f, 1e-3f);  // passed through without bouncing
    // The ball started at 260, left of the brick's centre at 300, and has come out on the far
    // side.
    EXPECT_GT(ball.GetPosition().X, 340.0f);

    // A normal ball bounces back from the brick with the same calls.
    log.calls.clear();
    // This pair sits at y = 400, clear of the first brick at y = 300, so the cleared log receives
    // only its calls.
    RecordingBall second(log, 200.0f, 400.0f);
    RecordingBrick wall(log, 240.0f, 400.0f);
    gametest::SetBallVelocity(second, 200.0f, 0.0f);
    for (int i = 0; i < 20 && second.GetVel().X > 0.0f; ++i)
        Step();
    EXPECT_NEAR(second.GetVel().X, -200.0f, 1e-2f);
    // How many steps the two touch for is not fixed, so the test asks for at least one call and
    // for equal numbers on both sides.
    EXPECT_GE(log.Count("ball:brick_hit"), 1);
    EXPECT_EQ(log.Count("ball:brick_hit"), log.Count("brick:ball_collision"));
}

TEST_F(PhysicsWorldTest, TriggerObjectsHearTheirPartnerOnce)
{
    struct Case { int kind; const char* partner; const char* expected; } cases[] = {
        {KindBlackHole, "ball", "trigger:ball"},
        {KindCannonBullet, "brick", "trigger:brick"},
        {KindDroid, "ball", "trigger:ball"},
    };
    for (const Case& c : cases)
    {
        World().ResetWithWalls();
        // Declared before the objects that write to it, so it is destroyed after them. They are
        // gone at the end of each round, before the next one resets the world.
        CallLog calls;
        RecordingTrigger trigger(calls, c.kind, 400.0f, 400.0f);
        std::unique_ptr<kd::CLevelObject> partner;
        if (std::string(c.partner) == "ball")
        {
            RecordingBall* ball = new RecordingBall(calls, 360.0f, 400.0f);
            gametest::SetBallVelocity(*ball, 200.0f, 0.0f);
            partner.reset(ball);
        }
        else
        {
            RecordingBrick* brick = new RecordingBrick(calls, 350.0f, 400.0f);
            brick->GetBody().SetVelocity(200.0f, 0.0f);
            partner.reset(brick);
        }
        Step(20);
        // Twenty steps at 200 px/s leave time for the bodies to stay in contact over several
        // steps, yet the trigger may be told only once.
        EXPECT_EQ(calls.Count(c.expected), 1) << c.kind;
        EXPECT_EQ(calls.calls.size(), 1u) << c.kind;  // no brick or ball hooks: the trigger is primary
    }
}

// Y grows downwards, so both falling objects move towards a paddle below them. Each has its own:
// the bonus falls on `board` at x = 500, the brick on `other` at x = 300, and neither disturbs the
// other.
TEST_F(PhysicsWorldTest, PaddleCatchesBonusOnceAndKillsBricks)
{
    RecordingBoard board(log, 500.0f, 700.0f);
    RecordingBonus bonus(log, 500.0f, 660.0f);
    bonus.GetBody().SetVelocity(0.0f, 200.0f);
    RecordingBrick brick(log, 300.0f, 660.0f);
    RecordingBoard other(log, 300.0f, 700.0f);
    brick.GetBody().SetVelocity(0.0f, 200.0f);
    Step(20);
    EXPECT_EQ(log.Count("bonus:caught"), 1);
    EXPECT_TRUE(bonus.IsCaught());
    EXPECT_TRUE(brick.IsDead());
    EXPECT_EQ(World().GetReport().GetLastPaddle() != nullptr, true);
}

TEST_F(PhysicsWorldTest, PaddleBouncesBallsFromAboveOnly)
{
    // The paddle's centre is at 700 and its top at 690, so it is 20 px high. The limit lies 15 %
    // of that, 3 px, above the centre: 700 - 3 = 697. A ball centre at 699 is past it and falls
    // through, although it is moving down.
    struct Case { float ballY; float vy; bool bounced; } cases[] = {
        {660.0f, 300.0f, true},    // from above, moving down
        {705.0f, -100.0f, false},  // from below: already moving up
        {699.0f, 300.0f, false},   // centre below the 15 % line (697 px)
    };
    for (const Case& c : cases)
    {
        World().ResetWithWalls();
        CallLog calls;
        RecordingBoard board(calls, 500.0f, 700.0f);
        RecordingBall ball(calls, 500.0f, c.ballY);
        gametest::SetBallVelocity(ball, 0.0f, c.vy);
        Step(8);
        EXPECT_EQ(calls.Count("board:ball_hit"), c.bounced ? 1 : 0) << c.ballY;
        EXPECT_EQ(calls.Count("ball:spark"), c.bounced ? 1 : 0) << c.ballY;
        // Without a bounce there is no spark, so its position is looked at only in the bouncing
        // case.
        if (c.bounced)
        {
            EXPECT_NEAR(ball.GetVel().Y, -300.0f, 1e-2f);
            // The spark sits on the paddle's top edge, not at the ball's centre.
            EXPECT_NEAR(ball.LastSpark.Y, 690.0f, 1e-3f);
        }
    }
}

TEST_F(PhysicsWorldTest, PaddleLinkGoesWithThePaddle)
{
    // Held by pointer so that the paddle can be destroyed in the middle of the test.
    std::unique_ptr<RecordingBoard> board(new RecordingBoard(log, 500.0f, 700.0f));
    // The falling bonus is there only to touch the paddle, which makes the report remember it as
    // the last one.
    RecordingBonus bonus(log, 500.0f, 670.0f);
    bonus.GetBody().SetVelocity(0.0f, 200.0f);
    Step(10);
    ASSERT_EQ(World().GetReport().GetLastPaddle(), board.get());
    // The report holds a plain pointer, so the paddle's destruction has to clear it; otherwise it
    // would point at freed memory.
    board.reset();
    EXPECT_EQ(World().GetReport().GetLastPaddle(), nullptr);
    // A later wall bounce reads no freed paddle.
    RecordingBall ball(log, 40.0f, 690.0f);
    // The ball meets the left wall at about the height of the vanished paddle, where a wall bounce
    // takes the last paddle into account.
    gametest::SetBallVelocity(ball, -300.0f, 50.0f);
    Step(10);
    EXPECT_GT(ball.GetVel().X, 0.0f);
}

TEST_F(PhysicsWorldTest, BallOffAWallBesideThePaddleGoesBackUp)
{
    // The paddle's left end is 25 px from the left wall: a ball coming down
    // the wall beside that end would fall into the gap; it is sent up instead.
    RecordingBoard board(log, 75.0f, 700.0f);
    // The rule for balls beside the paddle depends on the report knowing the paddle, so a bonus
    // has to touch it before the ball is created.
    RecordingBonus bonus(log, 75.0f, 670.0f);
    bonus.GetBody().SetVelocity(0.0f, 200.0f);
    Step(5);
    ASSERT_EQ(World().GetReport().GetLastPaddle(), &board);
    RecordingBall ball(log, 12.0f, 690.0f);
    gametest::SetBallVelocity(ball, -200.0f, 100.0f);
    for (int i = 0; i < 10 && ball.GetVel().X < 0.0f; ++i)
        Step();
    EXPECT_GT(ball.GetVel().X, 0.0f);
    // A plain mirror would flip X only and leave Y at +100, still falling. The negative Y shows
    // that the ball was sent up.
    EXPECT_LT(ball.GetVel().Y, 0.0f);
}

TEST_F(PhysicsWorldTest, BrickSoundsAboveTheirSpeeds)
{
    // The second speed is 181 * 1.05 = 190.05 px/s. The limit for the sound lies between that and
    // the silent 150.
    struct Case { float speed; int brickSounds; } cases[] = {{150.0f, 0}, {181.0f * 1.05f, 1}};
    for (const Case& c : cases)
    {
        World().ResetWithWalls();
        // The sound list belongs to the fixture and lasts through all rounds, unlike the call log,
        // which is new in each.
        sounds.clear();
        CallLog calls;
        RecordingBrick a(calls, 300.0f, 300.0f);
        RecordingBrick b(calls, 360.0f, 300.0f);
        // Without damping the brick still has the speed set here when it reaches the other one, so
        // the case's speed is the impact speed.
        a.GetBody().RaiseFlag(BodyFlagNoDamping);
        a.GetBody().SetVelocity(c.speed, 0.0f);
        Step(20);
        EXPECT_GE(calls.Count("brick:brick_collision"), 2);
        // Each contact calls both bricks, so the calls come in pairs.
        EXPECT_EQ(calls.Count("brick:brick_collision") % 2, 0);
        // Reduced to 0 or 1, since the case says only whether the sound is heard, not how often.
        EXPECT_EQ(SoundCount("collision_brick_brick") > 0 ? 1 : 0, c.brickSounds) << c.speed;
    }
    // Brick against a wall: the side sound above 80 px/s.
    World().ResetWithWalls();
    sounds.clear();
    CallLog calls;
    RecordingBrick fast(calls, 40.0f, 300.0f);
    fast.GetBody().RaiseFlag(BodyFlagNoDamping);
    fast.GetBody().SetVelocity(-200.0f, 0.0f);
    Step(10);
    EXPECT_GE(calls.Count("brick:side_collision"), 1);
    EXPECT_GE(SoundCount("collision_brick_side"), 1);
}

TEST(ContactFilter, KindPairs)
{
    // This test has no fixture, so it prepares the shared world itself and resets it again at the
    // end.
    kd::physics::CPhysicsWorld::Instance().ResetWithWalls();
    CallLog calls;
    RecordingBall ball(calls, 100.0f, 100.0f);
    RecordingBrick brick(calls, 200.0f, 100.0f);
    RecordingBrick ignoring(calls, 300.0f, 100.0f);
    ignoring.GetBody().SetKind(KindBrickIgnoringBricks);
    RecordingBoard board(calls, 400.0f, 700.0f);
    // Makes a body with no owning object, so that nothing but its kind can decide the answer.
    auto plain = [](int kind) {
        std::unique_ptr<CPhysicsBody> body(new CPhysicsBody(nullptr));
        body->SetKind(kind);
        return body;
    };
    auto bonus = plain(KindBonus), gem = plain(KindGem), dead = plain(KindDeadBrick), bullet = plain(KindLaserBullet),
         hole = plain(KindBlackHole), portal = plain(KindEntrancePortal), none = plain(KindNone),
         nothing = plain(KindNothing), brick2 = plain(KindBrick), droid = plain(KindDroid);

    // Holds plain pointers; the owners above live until the end of the test. The real ball, bricks
    // and paddle are used where their state matters further down.
    struct Case { const CPhysicsBody* a; const CPhysicsBody* b; bool collide; const char* what; } cases[] = {
        {&brick.GetBody(), brick2.get(), true, "brick-brick"},
        {&brick.GetBody(), &ball.GetBody(), true, "brick-ball"},
        {&brick.GetBody(), &board.GetBody(), true, "brick-paddle"},
        {&brick.GetBody(), &ignoring.GetBody(), true, "brick-ignoring brick without flag 16"},
        {&brick.GetBody(), bullet.get(), true, "brick-bullet"},
        {&ignoring.GetBody(), &ball.GetBody(), true, "kind 7-ball"},
        {&ball.GetBody(), &board.GetBody(), true, "ball-paddle"},
        {bonus.get(), &board.GetBody(), true, "bonus-paddle"},
        {gem.get(), &board.GetBody(), true, "gem-paddle"},
        {&ball.GetBody(), hole.get(), true, "ball-black hole"},
        {&ball.GetBody(), portal.get(), true, "ball-portal"},
        {&ball.GetBody(), droid.get(), true, "ball-droid"},
        {&ball.GetBody(), &ball.GetBody(), false, "ball-ball"},
        {&ball.GetBody(), bonus.get(), false, "ball-bonus"},
        {&ball.GetBody(), bullet.get(), false, "ball-bullet"},
        {&ball.GetBody(), dead.get(), false, "ball-dead brick"},
        {&brick.GetBody(), dead.get(), false, "brick-dead brick"},
        {&brick.GetBody(), hole.get(), false, "brick-black hole"},
        {&ignoring.GetBody(), &ignoring.GetBody(), false, "7-7"},
        {&brick.GetBody(), none.get(), false, "kind 0"},
        {&ball.GetBody(), nothing.get(), false, "kind 9"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(kd::CContactFilter::KindsCollide(*c.a, *c.b), c.collide) << c.what;
        // The answer must not depend on the order of the two bodies, as Box2D may hand over a pair
        // either way round.
        EXPECT_EQ(kd::CContactFilter::KindsCollide(*c.b, *c.a), c.collide) << c.what << " (swapped)";
    }

    // Object states close pairs the kinds would open.
    ball.InAir = true;
    EXPECT_FALSE(kd::CContactFilter::KindsCollide(brick.GetBody(), ball.GetBody()));
    ball.InAir = false;
    brick.RaiseFlag(kd::CBrick::FlagIgnoreBalls);
    EXPECT_FALSE(kd::CContactFilter::KindsCollide(brick.GetBody(), ball.GetBody()));
    // The flag that makes a brick ignore balls also closes it to laser bullets, a pair the table
    // found open.
    EXPECT_FALSE(kd::CContactFilter::KindsCollide(brick.GetBody(), *bullet));
    ignoring.RaiseFlag(kd::CBrick::FlagIgnoreOtherBricks);
    // `brick2` has no owner and so no flags, which means the refusal comes from the other brick.
    // The same two kinds collided in the table before the flag was raised.
    EXPECT_FALSE(kd::CContactFilter::KindsCollide(*brick2, ignoring.GetBody()));
    // While the life is being lost the paddle takes neither balls nor bonuses, though both pairs
    // were open above.
    board.LifeLoss = true;
    EXPECT_FALSE(kd::CContactFilter::KindsCollide(ball.GetBody(), board.GetBody()));
    EXPECT_FALSE(kd::CContactFilter::KindsCollide(*bonus, board.GetBody()));

    // Walls: the bottom one only holds bricks; the others also balls.
    CPhysicsWorld& world = CPhysicsWorld::Instance();
    // ShouldCollide is the entry Box2D calls with fixtures. It covers the walls, which
    // KindsCollide is not asked about here.
    kd::CContactFilter& filter = world.GetFilter();
    // Index 3 is the bottom wall and index 0 the left one.
    b2Fixture* bottom = world.GetWall(3)->GetFixtureList();
    b2Fixture* left = world.GetWall(0)->GetFixtureList();
    b2Fixture* ballFixture = ball.GetBody().GetBody()->GetFixtureList();
    b2Fixture* brickFixture = brick.GetBody().GetBody()->GetFixtureList();
    // The ball is no longer in the air, so the wall is the reason for this refusal. It lets balls
    // drop out at the bottom.
    EXPECT_FALSE(filter.ShouldCollide(bottom, ballFixture));
    EXPECT_TRUE(filter.ShouldCollide(bottom, brickFixture));
    EXPECT_TRUE(filter.ShouldCollide(ballFixture, left));
    // Two walls never need a contact with each other.
    EXPECT_FALSE(filter.ShouldCollide(bottom, left));
    EXPECT_FALSE(filter.ShouldCollide(board.GetBody().GetBody()->GetFixtureList(), left));
    world.ResetWithWalls();
}

TEST(PhysicsDebugDraw, LinesInPixels)
{
    struct Line { Vec a, b; qv::graphics::Color color; };
    std::vector<Line> lines;
    // The renderer passes each finished line to this callback, so the test can collect the lines
    // without drawing. They pile up, hence the clear before each new shape.
    CDebugRenderer draw([&](const Vec& a, const Vec& b, const qv::graphics::Color& c) { lines.push_back({a, b, c}); });
    EXPECT_EQ(draw.GetFlags(), b2Draw::e_shapeBit | b2Draw::e_jointBit | b2Draw::e_centerOfMassBit);

    // Box2D lengths become pixels at 0.09 per pixel: the centre 9.0 lands at 100 and the radius
    // 0.9 at 10. The circle is drawn as eight straight segments.
    draw.DrawSolidCircle(b2Vec2(9.0f, 9.0f), 0.9f, b2Vec2(1.0f, 0.0f), b2Color(1.0f, 0.5f, 0.0f));
    ASSERT_EQ(lines.size(), 8u);
    for (const Line& l : lines)
    {
        EXPECT_NEAR(std::hypot(l.a.X - 100.0f, l.a.Y - 100.0f), 10.0f, 1e-3f);
        EXPECT_EQ(l.color.Red, 255);
        // 0.5 * 255 = 127.5, cut down to 127 and not rounded up.
        EXPECT_EQ(l.color.Green, 127);
        EXPECT_EQ(l.color.Alpha, 255);
    }
    EXPECT_NEAR(lines[0].a.X, 110.0f, 1e-3f);
    // The last segment ends where the first began, at (110, 100), so the ring is closed.
    EXPECT_NEAR(lines[7].b.X, 110.0f, 1e-3f);

    lines.clear();
    const b2Vec2 square[4] = {{0, 0}, {0.9f, 0}, {0.9f, 0.9f}, {0, 0.9f}};
    draw.DrawSolidPolygon(square, 4, b2Color(1, 1, 1));
    ASSERT_EQ(lines.size(), 4u);
    // The fourth line is the closing edge, from (0, 10) back to the first corner at (0, 0).
    EXPECT_NEAR(lines[3].a.Y, 10.0f, 1e-4f);
    EXPECT_NEAR(lines[3].b.X, 0.0f, 1e-4f);

    lines.clear();
    draw.DrawTransform(b2Transform(b2Vec2(0.9f, 0.9f), b2Rot(0.0f)));
    ASSERT_EQ(lines.size(), 2u);
    // The origin is at 10 px and the axis ends at 30, so each axis is drawn 20 px long: X in red,
    // Y in green.
    EXPECT_NEAR(lines[0].b.X, 30.0f, 1e-4f);
    EXPECT_EQ(lines[0].color.Red, 255);
    EXPECT_NEAR(lines[1].b.Y, 30.0f, 1e-4f);
    EXPECT_EQ(lines[1].color.Green, 255);
}
