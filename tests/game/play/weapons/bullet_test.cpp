// Bullets on a real world in a level: facing, leaving the level, trails
// handed over, and the laser, rocket and cannon ball on real bricks.
#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "BulletFixture.h"
#include "game/play/weapons/Bullet.h"
#include "game/scene/EffectDefinitions.h"
#include "game/play/world/EffectsFactory.h"
#include "game/play/world/ExplosionEffect.h"

using namespace bullettest;

namespace {

float BodyAngle(const kd::CBullet& bullet) { return bullet.GetBody().GetBody()->GetAngle(); }

float Speed(const Vec& v) { return std::sqrt(v.X * v.X + v.Y * v.Y); }

size_t Explosions(kd::CLevel& level)
{
    size_t n = 0;
    for (auto it = level.GetEffects(); !it.AtEnd(); it.Next())
        n += dynamic_cast<kd::CExplosionEffect*>(it.Get()) != nullptr;
    return n;
}

} // namespace

// The angle is the turn away from the direction (-1, 0). For (200, -200) its cosine is -200 / 283
// = -0.707, so the turn is 3 pi / 4; the same slope downward gets a minus sign. Zero velocity is
// expected at pi / 2, the angle whose cosine is 0.
TEST_F(BulletTest, FacesAlongItsVelocityMeasuredFromTheLeft)
{
    const float pi = 3.14159265f;
    struct Case
    {
        Vec V;
        float Angle;
    } cases[] = {
        {Vec(0.0f, -300.0f), pi / 2.0f},  // straight up
        {Vec(-300.0f, 0.0f), 0.0f},       // along the reference: no turn
        {Vec(0.0f, 0.0f), pi / 2.0f},     // no velocity
        {Vec(300.0f, 0.0f), pi},
        {Vec(200.0f, -200.0f), 3.0f * pi / 4.0f},
        {Vec(200.0f, 200.0f), -3.0f * pi / 4.0f},  // downward: the mirrored angle
        {Vec(-1e-3f, 0.0f), 0.0f},
    };
    for (const Case& c : cases)
    {
        boost::intrusive_ptr<kd::CLaserBullet> bullet = Fire(new kd::CLaserBullet(Vec(4.0f, 12.0f)), Vec(500, 400), c.V);
        // Compared as a turn: pi and -pi are the same rotation.
        EXPECT_NEAR(std::cos(BodyAngle(*bullet)), std::cos(c.Angle), 1e-4f) << c.V.X << " " << c.V.Y;
        // Needed beside the cosine, which is -0.707 for both 3 pi / 4 and -3 pi / 4; the sine
        // tells the upward turn from the downward one.
        EXPECT_NEAR(std::sin(BodyAngle(*bullet)), std::sin(c.Angle), 1e-4f) << c.V.X << " " << c.V.Y;
        EXPECT_NEAR(bullet->GetVel().X, c.V.X, std::fabs(c.V.X) * 1e-5f + 1e-3f);
        EXPECT_NEAR(bullet->GetVel().Y, c.V.Y, 1e-3f);
    }
    // SetPos after SetVel stops the bullet.
    boost::intrusive_ptr<kd::CLaserBullet> late(new kd::CLaserBullet(Vec(4.0f, 12.0f)));
    late->SetVel(0.0f, -300.0f);
    late->SetPos(100.0f, 100.0f);
    EXPECT_EQ(Speed(late->GetVel()), 0.0f);
}

// With 1024 by 768 the limits are -20 and 1024 + 20 = 1044 across, -20 and 768 + 20 = 788 down,
// and a bullet at -20 is still inside. The point (20, 20) shows that the origin is ignored:
// counted from 50, the limit would be 30 and the bullet dead.
TEST_F(BulletTest, LeavesTheLevelTwentyPixelsOutsideItsEdges)
{
    // The rectangle's origin is not used: the margins count from 0. (The
    // body keeps metres, so positions a hair inside a limit are used.)
    Level->SetRect(qv::misc::Rect<float>(50.0f, 50.0f, 1024.0f, 768.0f));
    struct Case
    {
        Vec P;
        bool Dead;
    } cases[] = {
        {Vec(-20.0f, 300.0f), false},   {Vec(-20.01f, 300.0f), true}, {Vec(1043.99f, 300.0f), false},
        {Vec(1044.01f, 300.0f), true},  {Vec(300.0f, -19.99f), false}, {Vec(300.0f, -20.01f), true},
        {Vec(300.0f, 787.99f), false},  {Vec(300.0f, 788.01f), true},  {Vec(20.0f, 20.0f), false},
    };
    for (const Case& c : cases)
    {
        boost::intrusive_ptr<kd::CLaserBullet> bullet = Fire(new kd::CLaserBullet(Vec(4.0f, 12.0f)), c.P, Vec(0, 0));
        bullet->Update();
        EXPECT_EQ(bullet->IsDead(), c.Dead) << c.P.X << " " << c.P.Y;
    }
    // Without a level nothing is tested and nothing is handed over.
    boost::intrusive_ptr<kd::CLaserBullet> loose(new kd::CLaserBullet(Vec(4.0f, 12.0f)));
    loose->SetPos(-500.0f, -500.0f);
    loose->Update();
    EXPECT_FALSE(loose->IsDead());
    // The bullet never joined a level, so its removal has nowhere to leave the trail, and this
    // level's count must not change.
    const size_t systems = Level->GetParticleSystems().size();
    loose->OnRemove();
    EXPECT_EQ(Level->GetParticleSystems().size(), systems);
}

TEST_F(BulletTest, DeadBulletHandsItsStoppedTrailToTheLevel)
{
    boost::intrusive_ptr<kd::CLaserBullet> bullet = Fire(new kd::CLaserBullet(Vec(4.0f, 12.0f)), Vec(300, 5), Vec(0, -600));
    Frames(3);
    EXPECT_FALSE(bullet->IsDead()) << "at y = -31 after three steps";
    EXPECT_TRUE(Level->GetParticleSystems().empty());
    // The edge test reads the position left by the last physics step. At 600 pixels a second a 20
    // ms step moves 12 pixels: the third update saw 5 - 24 = -19, still within the margin, and
    // this fourth one sees 5 - 36 = -31.
    Frame();
    EXPECT_TRUE(bullet->IsDead());
    EXPECT_EQ(Level->EnumProjectiles(), 0u);
    ASSERT_EQ(Level->GetParticleSystems().size(), 1u);
    const kd::CCompositeParticleSystem& rest = *Level->GetParticleSystems().front();
    EXPECT_TRUE(rest.IsEmissionStopped());
    EXPECT_EQ(rest.GetDrawOrder(), kd::DrawOrderTrigger);
}

TEST_F(BulletTest, LaserKillsTheFirstMortalBrickItTouchesAndDies)
{
    // A column above the laser: a brick that ignores balls, one that takes
    // the shot, one behind it. A second column ends in an immortal brick.
    auto ignoring = AddBrick(300.0f, 500.0f, 3);
    ignoring->RaiseFlag(kd::CBrick::FlagIgnoreBalls);
    auto first = AddBrick(300.0f, 350.0f, 3);
    auto behind = AddBrick(300.0f, 200.0f, 3);
    auto immortal = AddBrick(600.0f, 350.0f, 3);
    immortal->RaiseFlag(kd::CBrick::FlagImmortal);
    // The live count is static and shared by the whole process, so the test compares against the
    // value found here, not against zero.
    const int before = kd::CLaserBullet::GetLiveCount();
    auto laser = Fire(new kd::CLaserBullet(Vec(4.0f, 12.0f)), Vec(300, 650), Vec(0, -600));
    auto stopped = Fire(new kd::CLaserBullet(Vec(4.0f, 12.0f)), Vec(600, 650), Vec(0, -600));
    EXPECT_EQ(kd::CLaserBullet::GetLiveCount(), before + 2);
    // At 12 pixels a frame, 60 frames cover 720 pixels, more than the whole way up from 650, so
    // the bound matters only if a laser fails to die.
    for (int i = 0; i < 60 && !(laser->IsDead() && stopped->IsDead()); ++i)
        Frame();
    EXPECT_TRUE(laser->IsDead());
    EXPECT_TRUE(stopped->IsDead());
    EXPECT_FALSE(ignoring->IsDead());
    EXPECT_EQ(ignoring->GetHp(), 3);
    EXPECT_TRUE(first->IsDead()) << "all hit points at once";
    EXPECT_EQ(first->GetHp(), 0);
    EXPECT_FALSE(behind->IsDead());
    EXPECT_EQ(behind->GetHp(), 3);
    EXPECT_FALSE(immortal->IsDead());
    EXPECT_EQ(immortal->GetHp(), 3);
    Frame();
    // The count falls when a laser is destroyed, not when it dies, so the test's own references
    // have to go before the last check.
    laser.reset();
    stopped.reset();
    EXPECT_EQ(kd::CLaserBullet::GetLiveCount(), before) << "the count follows construction and destruction";
}

TEST_F(BulletTest, LaserFliesOnThroughADeadBrick)
{
    auto brick = AddBrick(300.0f, 350.0f, 3);
    kd::CLaserBullet laser(Vec(4.0f, 12.0f));
    // The hit points go before the contact, as when an earlier shot has taken them all; the
    // handler is then called by hand, without a physics step.
    brick->SetHp(0);
    laser.OnBrickContact(brick.get());
    EXPECT_FALSE(laser.IsDead());
}

TEST_F(BulletTest, RocketGainsSpeedOnTheBonusTimersAndExplodesOnABrick)
{
    auto brick = AddBrick(300.0f, 100.0f, 5);
    // Without a real handle the last check of this test, that the sound no longer exists, would
    // pass with nothing ever played.
    uint32_t sound = Am().PlayDeclared(qv::StringA88("whoosh"));
    ASSERT_NE(sound, 0u);
    auto rocket = Fire(new kd::CRocket(Vec(6.0f, 14.0f), &kd::FindEffectDefinition("rocket_blast"), sound),
                       Vec(300, 700), Vec(0, -200));
    rocket->SetAcceleration(100.0f);
    Frame();  // the first update sees no time yet
    Frames(10);
    // Ten frames of 20 ms make 0.2 s, so 100 * 0.2 = 20 is added to the 200 at launch.
    EXPECT_NEAR(Speed(rocket->GetVel()), 200.0f + 100.0f * 0.2f, 0.01f);
    EXPECT_NEAR(rocket->GetVel().X, 0.0f, 1e-3f) << "the direction stays";
    EXPECT_NEAR(BodyAngle(*rocket), 3.14159265f / 2.0f, 1e-4f);
    // Paused bonus timers: no gain (after the frame that still sees the last step).
    Timers.Get("bonus_main_timer")->Pause(true);
    Frame();
    const float paused = Speed(rocket->GetVel());
    // One more 20 ms step of gain, 100 * 0.02 = 2 on top of 220, and then the speed holds.
    EXPECT_NEAR(paused, 222.0f, 0.01f);
    Frames(5);
    EXPECT_NEAR(Speed(rocket->GetVel()), paused, 1e-3f);
    Timers.Get("bonus_main_timer")->Pause(false);

    for (int i = 0; i < 200 && !rocket->IsDead(); ++i)
        Frame();
    ASSERT_TRUE(rocket->IsDead());
    EXPECT_TRUE(brick->IsDead()) << "the rocket destroys the brick whatever its hit points";
    EXPECT_EQ(Explosions(*Level), 1u);
    Frame();
    EXPECT_FALSE(Am().IsSound(sound)) << "the launch sound stops with the explosion";
}

// A null effect definition leaves the rocket without a blast. It still dies on the brick, but the
// brick keeps all 5 hit points, so the harm comes from the explosion and not from the contact.
TEST_F(BulletTest, RocketWithoutExplosionHarmsNothingAndLeavingSilencesIt)
{
    auto brick = AddBrick(300.0f, 300.0f, 5);
    uint32_t first = Am().PlayDeclared(qv::StringA88("whoosh"));
    auto dud = Fire(new kd::CRocket(Vec(6.0f, 14.0f), nullptr, first), Vec(300, 500), Vec(0, -400));
    for (int i = 0; i < 100 && !dud->IsDead(); ++i)
        Frame();
    ASSERT_TRUE(dud->IsDead());
    EXPECT_FALSE(brick->IsDead());
    EXPECT_EQ(brick->GetHp(), 5);
    EXPECT_EQ(Explosions(*Level), 0u);

    // One that leaves the level stops its launch sound as it goes.
    uint32_t second = Am().PlayDeclared(qv::StringA88("whoosh"));
    auto away = Fire(new kd::CRocket(Vec(6.0f, 14.0f), nullptr, second), Vec(900, 40), Vec(0, -600));
    Frames(10);
    EXPECT_TRUE(away->IsDead());
    EXPECT_EQ(Level->EnumProjectiles(), 0u);
    Frame();
    EXPECT_FALSE(Am().IsSound(second));
}

// Acceleration acts along the current direction, and a zero velocity has none. The exact
// comparison with 0 would also fail on a not-a-number left by dividing by a zero length.
TEST_F(BulletTest, RocketAtRestStaysAtRest)
{
    auto rocket = Fire(new kd::CRocket(Vec(6.0f, 14.0f), nullptr, 0), Vec(300, 300), Vec(0, 0));
    rocket->SetAcceleration(100.0f);
    Frames(5);
    EXPECT_EQ(Speed(rocket->GetVel()), 0.0f);
    EXPECT_FALSE(rocket->IsDead());
}

// The work is split in two: the contact during the physics step stores the brick, and the next
// update pushes it, takes the hit point, plays the sound and ends the ball.
TEST_F(BulletTest, CannonBallPushesAndHitsOnceInTheNextUpdate)
{
    auto brick = AddBrick(300.0f, 300.0f, 3, "", Vec(50.0f, 26.0f));
    auto ball = Fire(new kd::CCannonBullet(Vec(8.0f, 8.0f), 7), Vec(300, 600), Vec(0, -600));
    EXPECT_EQ(ball->GetHitDamage(), 7);
    int frames = 0;
    while (!ball->GetHitBrick() && frames < 100)
    {
        Frame();
        ++frames;
    }
    ASSERT_EQ(ball->GetHitBrick(), brick.get());
    // The contact only remembers: nothing has happened to the brick yet.
    EXPECT_EQ(brick->GetHp(), 3);
    EXPECT_EQ(brick->GetBody().GetVelocity().Y, 0.0f);
    EXPECT_FALSE(ball->IsDead());
    // Counted between the contact and the update, so the two new systems can come from that update
    // alone.
    const size_t systems = Level->GetParticleSystems().size();

    Level->Update();
    // The ball's hit damage of 7 is not taken from the brick, which loses one point: 3 - 1 = 2.
    EXPECT_EQ(brick->GetHp(), 2) << "one hit";
    EXPECT_LT(brick->GetBody().GetVelocity().Y, 0.0f) << "pushed up";
    EXPECT_NEAR(brick->GetBody().GetVelocity().X, 0.0f, 1e-3f);
    EXPECT_TRUE(ball->IsDead());
    EXPECT_EQ(Level->EnumProjectiles(), 0u);
    EXPECT_EQ(Playing("thud"), 1);
    ASSERT_EQ(Level->GetParticleSystems().size(), systems + 2) << "the burst and the handed-over trail";
    bool burst = false;
    for (const auto& system : Level->GetParticleSystems())
        burst = burst || (system->GetDrawOrder() == 255 && system->IsEmissionStopped());
    EXPECT_TRUE(burst);

    Frames(5);
    EXPECT_EQ(brick->GetHp(), 2) << "never a second hit";
}

TEST_F(BulletTest, CannonBallOnAnImmortalBrickPushesWithoutHarm)
{
    auto brick = AddBrick(300.0f, 300.0f, 3, "", Vec(50.0f, 26.0f));
    brick->RaiseFlag(kd::CBrick::FlagImmortal);
    kd::CCannonBullet ball(Vec(8.0f, 8.0f), 1);
    // Placed 10 pixels below the brick's position; y grows downward, so the push away from the
    // ball has a negative Y.
    ball.SetPos(300.0f, 310.0f);
    ball.OnBrickContact(brick.get());
    ball.Update();
    EXPECT_EQ(brick->GetHp(), 3);
    EXPECT_LT(brick->GetBody().GetVelocity().Y, 0.0f);
    EXPECT_TRUE(ball.IsDead());
}

// One slot holds the touched brick, and a second contact before the update overwrites the first.
// Here b replaces a, so a keeps 3 and b goes to 3 - 1 = 2.
TEST_F(BulletTest, CannonBallTouchingTwoBricksActsOnTheLastOnly)
{
    auto a = AddBrick(300.0f, 300.0f, 3);
    auto b = AddBrick(320.0f, 300.0f, 3);
    kd::CCannonBullet ball(Vec(8.0f, 8.0f), 1);
    ball.OnBrickContact(a.get());
    ball.OnBrickContact(b.get());
    ball.Update();
    EXPECT_EQ(a->GetHp(), 3);
    EXPECT_EQ(b->GetHp(), 2);
}
