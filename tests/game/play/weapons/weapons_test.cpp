/*
 * Checks what each weapon does when it fires: the cannon's pair of balls and its recoil, the
 * rockets, the laser's column and beam, and the flame thrower's particles, fuel and sound. Tests
 * of a whole weapon mount it on the paddle, hold the button for the 26 frames that creation takes
 * and inspect the level in the frame of the shot. The recoil and the brick-destroying rules are
 * also called directly, so that their limits can be met exactly. Positions are derived from the
 * paddle's and the bricks' actual values, because the expected results depend on distances between
 * them.
 */
#include "WeaponFixture.h"

#include <cmath>
#include <vector>

#include "game/play/weapons/Bullet.h"
#include "game/play/weapons/Weapons.h"
#include "qv/graphics/ParticleSystem.h"

namespace {

using weapontest::Vec;
using weapontest::WeaponTest;

// ---- cannon ----------------------------------------------------------------

TEST(CannonRecoilTest, GoesDownThenComesBackCarryingTheTimeLeftOver)
{
    // go_down_time 100, go_up_time 300, 16 ms frames: 0.16 a frame down to 1
    // in the seventh frame, then about 0.053 a frame back up.
    kd::CannonRecoil r;
    // State 1 is the way down, 2 the way back up and 0 rest; the value runs from 0 at rest to 1 at
    // the bottom.
    r.State = 1;
    for (int i = 0; i < 6; ++i)
        r.Step(16.0f, 100.0f, 300.0f);
    EXPECT_EQ(r.State, 1);
    EXPECT_NEAR(r.Value, 0.96f, 1e-5f);
    r.Step(16.0f, 100.0f, 300.0f); // 1.12: 12 ms beyond the bottom go up at once
    EXPECT_EQ(r.State, 2);
    // The seventh step would reach 1.12. The excess 0.12 is 12 of the 100 ms, and spent on the way
    // up it takes off 12 / 300 = 0.04, leaving 0.96.
    EXPECT_NEAR(r.Value, 1.0f - 12.0f / 300.0f, 1e-5f);
    int frames = 0;
    // The frame limit keeps a recoil that never comes to rest from hanging the test.
    while (r.State == 2 && frames < 100)
    {
        r.Step(16.0f, 100.0f, 300.0f);
        ++frames;
    }
    EXPECT_EQ(r.State, 0);
    // The motion ends without setting the value to 0: a remainder smaller than one upward step of
    // 16 / 300 stays behind.
    EXPECT_GT(r.Value, 0.0f);
    EXPECT_LT(r.Value, 0.054f);

    // One frame longer than the whole way down.
    kd::CannonRecoil big;
    big.State = 1;
    // 100 ms go into the way down and the other 150 into the way up, which covers 150 / 300 = 0.5
    // of it.
    big.Step(250.0f, 100.0f, 300.0f);
    EXPECT_EQ(big.State, 2);
    EXPECT_NEAR(big.Value, 0.5f, 1e-5f);

    // Phase times of 0 pass at once instead of dividing by zero.
    kd::CannonRecoil zero;
    zero.State = 1;
    zero.Step(16.0f, 0.0f, 0.0f);
    EXPECT_EQ(zero.State, 0);
    EXPECT_TRUE(std::isfinite(zero.Value));
}

TEST_F(WeaponTest, CannonFiresTwoBallsStraightUpFromBothEndsAndRecoils)
{
    auto cannon = Mount<kd::CCannonEffect>("cannon_effect");
    ASSERT_TRUE(cannon);
    Press();
    Frames(26);
    ASSERT_EQ(Projectiles(), 2u);
    const Vec pos = board->GetPosition();
    const float w = board->GetSize().X;
    std::vector<float> xs;
    for (const auto& p : level->GetProjectiles())
    {
        auto* ball = dynamic_cast<kd::CCannonBullet*>(p.get());
        ASSERT_NE(ball, nullptr);
        EXPECT_EQ(ball->GetHitDamage(), 2);
        xs.push_back(ball->GetPosition().X);
        // The position is read in the frame of the shot, before the ball moves; one frame of
        // flight at 500 would already carry it 8 pixels.
        EXPECT_NEAR(ball->GetPosition().Y, pos.Y - 4.0f, 0.01f);
        const Vec v = ball->GetVel();
        // The shot is not perfectly vertical: it has a small sideways part, proportional to the
        // speed.
        EXPECT_NEAR(v.X, 500.0f * kd::kShotUpX, 1e-3f);
        EXPECT_NEAR(v.Y, -500.0f, 1e-2f);
    }
    // The left ball is added first, and each starts 6 pixels in from its end of the paddle.
    EXPECT_NEAR(xs[0], pos.X - w / 2 + 6.0f, 0.01f);
    EXPECT_NEAR(xs[1], pos.X + w / 2 - 6.0f, 0.01f);
    EXPECT_EQ(cannon->GetRecoil().State, 1);
}

TEST_F(WeaponTest, CannonWithoutAUsableSpeedFiresAtTheDefaultSpeed)
{
    auto cannon = Make<kd::CCannonEffect>("cannon_no_speed");
    ASSERT_TRUE(cannon);
    EXPECT_FLOAT_EQ(cannon->GetBulletSpeed(), kd::kDefaultShotSpeed);
}

TEST_F(WeaponTest, CannonWidensTheSideMarginWhileMountedAndPlacesThePaddleWithIt)
{
    board->SetPos(10.0f, board->GetPosition().Y); // against the left wall
    const float b = board->GetSize().X / 2 + 20.0f;
    // The range 0 to 1024 is squeezed linearly into b to 1024 - b, where b is half the paddle plus
    // the margin of 20. For a paddle 100 wide, b would be 70 and 10 would map to 10 / 1024 x 884 +
    // 70, about 78.6.
    const float mapped = 10.0f / 1024.0f * (1024.0f - 2.0f * b) + b;
    auto cannon = Mount<kd::CCannonEffect>("cannon_effect");
    ASSERT_TRUE(cannon);
    EXPECT_FLOAT_EQ(board->GetSideMargin(), 20.0f);
    EXPECT_FLOAT_EQ(board->GetPosition().X, mapped); // moved inward
    // Removal gives back the margin only. The paddle keeps its place until something else moves
    // it.
    board->RemoveEffect(cannon.get());
    EXPECT_FLOAT_EQ(board->GetSideMargin(), 0.0f);
    EXPECT_FLOAT_EQ(board->GetPosition().X, mapped); // not moved back
}

TEST_F(WeaponTest, CannonInTheMiddleOfThePlayfieldStaysWhereItIs)
{
    // The middle is the fixed point of the mapping: half of 1024 - 2b, plus b, is 512 for every b.
    board->SetPos(512.0f, board->GetPosition().Y);
    ASSERT_TRUE(Mount<kd::CCannonEffect>("cannon_effect"));
    EXPECT_NEAR(board->GetPosition().X, 512.0f, 0.5f);
}

// ---- rockets ---------------------------------------------------------------

TEST_F(WeaponTest, RocketsFireOneRocketFromThePaddlesCentrePerShot)
{
    ASSERT_TRUE(Mount("rockets_effect"));
    Press();
    Frames(26);
    ASSERT_EQ(Projectiles(), 1u);
    auto* rocket = dynamic_cast<kd::CRocket*>(level->GetProjectiles().front().get());
    ASSERT_NE(rocket, nullptr);
    EXPECT_NEAR(rocket->GetPosition().X, board->GetPosition().X, 0.01f);
    EXPECT_NEAR(rocket->GetPosition().Y, board->GetPosition().Y, 0.01f);
    EXPECT_FLOAT_EQ(rocket->GetAcceleration(), 600.0f);
    // Still the launch speed: the acceleration has not acted in the frame of the shot.
    EXPECT_NEAR(rocket->GetVel().Y, -200.0f, 1e-2f);
    Frames(19); // 304 ms after the shot
    EXPECT_EQ(Projectiles(), 2u);
}

// ---- laser gun -------------------------------------------------------------

TEST_F(WeaponTest, LaserKillsEveryBrickWhoseCentreIsStrictlyWithinHalfThePaddleWidth)
{
    // Brick positions pass through the physics body: read them back and put
    // the paddle exactly half its width from the edge cases.
    auto edge = AddBrick(300.0f, 100.0f);
    auto inside = AddBrick(260.0f, 600.0f);
    auto below = AddBrick(280.0f, 740.0f);
    auto immortal = AddBrick(270.0f, 300.0f, kd::CBrick::FlagImmortal);
    auto far = AddBrick(600.0f, 300.0f);
    const float half = board->GetSize().X / 2;
    // Puts the edge brick's centre exactly half a width to the right of the paddle, where a strict
    // comparison must spare it.
    const float x = edge->GetPosition().X - half;
    board->SetPos(x, board->GetPosition().Y);
    // Guards the setup: if the paddle's width changed so that this brick left the column, the test
    // would stop here instead of blaming the laser.
    ASSERT_GT(half - std::fabs(inside->GetPosition().X - x), 0.0f);
    // The count covers the bricks actually destroyed, so the immortal one is left out although it
    // stands in the column.
    EXPECT_EQ(kd::DestroyBrickColumn(level->GetBricks(), x, half), 2);
    EXPECT_EQ(edge->GetHp(), 3);      // exactly w/2 away
    EXPECT_EQ(inside->GetHp(), 0);    // any height
    EXPECT_EQ(below->GetHp(), 0);
    EXPECT_EQ(immortal->GetHp(), 3);
    EXPECT_EQ(far->GetHp(), 3);
}

TEST_F(WeaponTest, LaserShotAddsAFadingBeamOverTheColumn)
{
    auto brick = AddBrick(512.0f, 100.0f);
    ASSERT_TRUE(Mount("laser_gun_effect"));
    board->SetPos(512.0f, 700.0f);
    Press();
    // Taken before the shot, so that effects already in the level do not matter.
    const size_t before = level->GetEffectCount();
    Frames(26);
    EXPECT_EQ(brick->GetHp(), 0);
    ASSERT_EQ(level->GetEffectCount(), before + 1);
    kd::CEffect* effect = level->FindEffect("laser_gun_shot_effect");
    auto* beam = dynamic_cast<kd::CLaserGunEffect::CLaserGunShotEffect*>(effect);
    ASSERT_NE(beam, nullptr);
    const Vec size = board->GetSize();
    EXPECT_FLOAT_EQ(beam->GetRect().X, 512.0f - size.X / 2);
    EXPECT_FLOAT_EQ(beam->GetRect().Y, 0.0f);
    EXPECT_FLOAT_EQ(beam->GetRect().Width, size.X);
    // The beam reaches from the top of the level down to the paddle's upper edge.
    EXPECT_FLOAT_EQ(beam->GetRect().Height, 700.0f - size.Y / 2);
    EXPECT_FLOAT_EQ(beam->GetTime(), 500.0f);
    // 31 x 16 = 496 ms leave the beam alive and the next tick makes 512, past its 500. Only the
    // timers and the beam are stepped, so the weapon, whose button is still held, gets no update
    // in which to fire again.
    for (int i = 0; i < 31; ++i)
    {
        timers.Tick(16.0f);
        beam->Update();
    }
    EXPECT_FALSE(beam->IsFinished());
    timers.Tick(16.0f);
    beam->Update();
    EXPECT_TRUE(beam->IsFinished());
}

TEST_F(WeaponTest, LaserFrameOffsetsAreReadInOrderAndMissingFramesGetNone)
{
    auto laser = Make<kd::CLaserGunEffect>("laser_gun_effect");
    ASSERT_TRUE(laser);
    ASSERT_EQ(laser->GetFrameOffsets().size(), 2u);
    struct Case
    {
        int frame;
        Vec offset;
    } cases[] = {{0, Vec(2, 1)}, {1, Vec(4, 3)}, {2, Vec(0, 0)}, {3, Vec(0, 0)}, {-1, Vec(0, 0)}};
    // The definition lists two offsets while the animation has four frames, so indices 2 and 3,
    // like the negative one, must fall back to zero.
    for (const Case& c : cases)
    {
        EXPECT_FLOAT_EQ(laser->GetFrameOffset(c.frame).X, c.offset.X) << c.frame;
        EXPECT_FLOAT_EQ(laser->GetFrameOffset(c.frame).Y, c.offset.Y) << c.frame;
    }
    // Drawn through all four frames of the emitter's animation without reading past the list.
    ASSERT_TRUE(board->AddBoardEffect(laser));
    gametest::RecordingRenderer renderer;
    for (int i = 0; i < 8; ++i)
    {
        Frame(50.0f);
        laser->PostRender(renderer.get());
    }
}

// ---- flame thrower ---------------------------------------------------------

/// Particles at the given points.
std::vector<qv::graphics::Particle> ParticlesAt(std::initializer_list<Vec> points)
{
    std::vector<qv::graphics::Particle> out;
    for (const Vec& p : points)
    {
        qv::graphics::Particle particle = qv::graphics::Particle();
        particle.X = p.X;
        particle.Y = p.Y;
        out.push_back(particle);
    }
    return out;
}

TEST_F(WeaponTest, FlameBurnsBricksCloserThan30PixelsToAParticle)
{
    // The limit is a strict, circular distance: 18 and 24 make exactly 30 and spare the brick,
    // while 17.9 and 24 make about 29.94 and burn it. The flagged bricks are spared even with a
    // particle on their centre.
    struct Case
    {
        float dx, dy;
        uint32_t flags;
        bool burns;
    } cases[] = {
        {29.0f, 0.0f, 0, true},   {30.0f, 0.0f, 0, false},  {0.0f, -29.0f, 0, true},
        {18.0f, 24.0f, 0, false}, {17.9f, 24.0f, 0, true},  {0.0f, 0.0f, kd::CBrick::FlagIgnoreBalls, false},
        {0.0f, 0.0f, kd::CBrick::FlagImmortal, false},
    };
    for (const Case& c : cases)
    {
        kd::CLevel::BrickList bricks{MakeBrick(200.0f, 300.0f, c.flags)};
        const Vec b = bricks.front()->GetPosition();
        // The particles: one at the test's distance, one far away.
        auto particles = ParticlesAt({Vec(900.0f, 900.0f), Vec(b.X - c.dx, b.Y - c.dy)});
        EXPECT_EQ(kd::BurnBricksNearParticles(bricks, particles.data(), particles.size(), Vec(512.0f, 700.0f)),
                  c.burns ? 1 : 0);
        EXPECT_EQ(bricks.front()->GetHp() == 0, c.burns) << c.dx << " " << c.dy << " flags " << c.flags;
    }
}

TEST_F(WeaponTest, FlameReachesOnlyBricksInsideTheWindowAroundThePaddle)
{
    const Vec paddle(512.0f, 700.0f);
    // The window reaches 530 pixels to either side and 430 up or down, tested one pixel inside and
    // outside. The particle sits on the brick itself, so only the window can spare it.
    struct Case
    {
        Vec brick;
        bool burns;
    } cases[] = {{Vec(512.0f - 529.0f, 700.0f), true}, {Vec(512.0f - 531.0f, 700.0f), false},
                 {Vec(512.0f + 531.0f, 700.0f), false}, {Vec(512.0f, 700.0f - 429.0f), true},
                 {Vec(512.0f, 700.0f - 431.0f), false}, {Vec(512.0f, 700.0f + 431.0f), false}};
    for (const Case& c : cases)
    {
        kd::CLevel::BrickList bricks{MakeBrick(c.brick.X, c.brick.Y)};
        auto particles = ParticlesAt({bricks.front()->GetPosition()});
        kd::BurnBricksNearParticles(bricks, particles.data(), particles.size(), paddle);
        EXPECT_EQ(bricks.front()->GetHp() == 0, c.burns) << c.brick.X << " " << c.brick.Y;
    }
}

TEST_F(WeaponTest, FlameThrowerBurnsWhatItsDamageLayerReachesAtTheDamageTick)
{
    board->SetPos(512.0f, 700.0f);
    auto flame = Mount<kd::CFlameThrowerEffect>("flame_thrower_effect");
    ASSERT_TRUE(flame);
    ASSERT_NE(flame->GetDamageLayer(), nullptr);
    Press();
    Frames(26); // created, first shot: the flame emits at the paddle
    EXPECT_TRUE(flame->IsFireSoundPlaying());
    Frames(3);
    ASSERT_GT(flame->GetDamageLayer()->GetLifeParticlesCount(), 0u);
    // A reference into the layer's live particles, so both bricks are placed from it before
    // another frame can move or replace the particle.
    const qv::graphics::Particle& p = flame->GetDamageLayer()->GetParticles()[0];
    auto near = AddBrick(p.X + 10.0f, p.Y);
    auto away = AddBrick(p.X + 100.0f, p.Y);
    Frames(4); // more than one damage tick
    EXPECT_EQ(near->GetHp(), 0);
    EXPECT_EQ(away->GetHp(), 3);
}

TEST_F(WeaponTest, FlameThrowerWithoutADamageLayerBurnsNothing)
{
    board->SetPos(512.0f, 700.0f);
    auto flame = Mount<kd::CFlameThrowerEffect>("flame_no_layer");
    ASSERT_TRUE(flame);
    EXPECT_EQ(flame->GetDamageLayer(), nullptr);
    auto brick = AddBrick(512.0f, 700.0f);
    Press();
    Frames(40);
    // Shows that the flame really is burning over the brick, so the missing layer is what spares
    // it.
    EXPECT_GT(flame->GetFlame().GetLifeParticlesCount(), 0);
    EXPECT_EQ(brick->GetHp(), 3);
}

TEST_F(WeaponTest, FlameLaunchSpeedGrowsWhileFiringAndFallsTwiceAsFastWhenReleased)
{
    auto flame = Mount<kd::CFlameThrowerEffect>("flame_long");
    ASSERT_TRUE(flame);
    Frames(26);
    EXPECT_FLOAT_EQ(flame->GetLaunchSpeed(), 60.0f);
    Press();
    Frames(10); // 150 per second: 2.4 a frame
    EXPECT_NEAR(flame->GetLaunchSpeed(), 84.0f, 1e-3f);
    // The climb from 84 to the cap of 300 takes 90 frames, so the rest of the 200 check that the
    // speed stays there.
    Frames(200);
    EXPECT_FLOAT_EQ(flame->GetLaunchSpeed(), 300.0f);
    Release();
    Frames(10); // 4.8 a frame
    EXPECT_NEAR(flame->GetLaunchSpeed(), 252.0f, 1e-3f);
    // At 4.8 a frame, 252 falls to the floor of 60 in 40 frames, and the remaining ones must not
    // take it lower.
    Frames(100);
    EXPECT_FLOAT_EQ(flame->GetLaunchSpeed(), 60.0f);
}

TEST_F(WeaponTest, FlameFuelLasts34ShotsThen37AndTheFlameBurnsOutBeforeTheWeaponEnds)
{
    auto flame = Mount<kd::CFlameThrowerEffect>("flame_thrower_effect");
    ASSERT_TRUE(flame);
    EXPECT_FLOAT_EQ(flame->GetChargePerShot(), 0.03f);
    // The button stays up until the weapon is created, so that from here each frame is one shot
    // and frames can be counted as shots.
    Frames(26); // created, nothing fired yet
    ASSERT_TRUE(flame->IsCreated());
    Press();
    // 33 shots at 0.03 use 0.99 of the first unit's 1.0, so the 34th is the one that takes a unit
    // of ammunition. The second unit starts at 1.1 and lasts 37.
    Frames(33);
    EXPECT_EQ(flame->GetAmmo(), 2);
    Frame();
    EXPECT_EQ(flame->GetAmmo(), 1);
    Frames(36);
    EXPECT_EQ(flame->GetAmmo(), 1);
    Frame();
    EXPECT_EQ(flame->GetAmmo(), 0);
    // Out of fuel: no more emission, but the weapon stays until its flame is gone.
    Frame();
    EXPECT_TRUE(flame->GetFlame().IsEmissionStopped());
    EXPECT_GT(flame->GetFlame().GetLifeParticlesCount(), 0);
    EXPECT_FALSE(flame->IsFinished());
    int frames = 0;
    // The weapon may finish only when the last particle has died; the limit keeps a flame that
    // never dies from looping forever.
    while (!flame->IsFinished() && frames < 100)
    {
        Frame();
        ++frames;
    }
    EXPECT_TRUE(flame->IsFinished());
    EXPECT_EQ(flame->GetFlame().GetLifeParticlesCount(), 0);
    EXPECT_GT(frames, 5); // particles live 300 ms
}

TEST_F(WeaponTest, FlameThrowerStopsItsFireSoundWhenTheLevelEnds)
{
    auto flame = Mount<kd::CFlameThrowerEffect>("flame_thrower_effect");
    ASSERT_TRUE(flame);
    Press();
    Frames(27);
    EXPECT_TRUE(flame->IsFireSoundPlaying());
    // The button is still held here, so it is the end of the level and not a release that silences
    // the sound.
    board->OnLevelFinished();
    EXPECT_FALSE(flame->IsFireSoundPlaying());
}

TEST_F(WeaponTest, FlameThrowerDoesNotFireWhileFadingIn)
{
    auto flame = Mount<kd::CFlameThrowerEffect>("flame_thrower_effect");
    ASSERT_TRUE(flame);
    Press();
    Frames(25);
    EXPECT_EQ(flame->GetFlame().GetLifeParticlesCount(), 0);
    // The full charge shows that holding the button during the fade costs no fuel either.
    EXPECT_FLOAT_EQ(flame->GetCharge(), 1.0f);
    EXPECT_FALSE(flame->IsFireSoundPlaying());
}

} // namespace
