// The instant level effects made through the factory and attached to a
// level with real bricks and balls: bricks explosion, extra points and the
// laser ring with its live-laser limit.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "BulletFixture.h"
#include "game/play/weapons/Bullet.h"
#include "game/play/world/EffectsFactory.h"
#include "game/play/weapons/InstantLevelEffects.h"

using namespace bullettest;

namespace {

// A googletest ASSERT cannot be used in a function that returns a value, so a failed creation is
// reported with EXPECT and the null pointer still goes back to the caller.
kd::EffectPtr Made(const char* id)
{
    kd::EffectPtr effect = kd::CEffectsFactory::Instance().CreateAndLoadEffect(id);
    EXPECT_TRUE(effect) << id;
    return effect;
}

// The maximum hit points decide, not the current ones, which are 1 for every brick here. With the
// limit 3 a maximum of 2 survives and 3 dies; with the limit 0 both die. Immortal and
// movement-restrained bricks survive either way, while a static brick is no exception.
TEST_F(BulletTest, BricksExplosionKillsByMaximumHitPointsSkippingSlidingAndImmortalBricks)
{
    struct Case
    {
        int MaxHp;
        bool Immortal;
        int PhysicalState;
        bool DiesAtLimit3;
        bool DiesAtLimit0;
    } cases[] = {
        {2, false, kd::CBrick::PhysicalDynamic, false, true},
        {3, false, kd::CBrick::PhysicalDynamic, true, true},
        {5, false, kd::CBrick::PhysicalStatic, true, true},
        {5, true, kd::CBrick::PhysicalDynamic, false, false},
        {5, false, kd::CBrick::PhysicalRestrainMovement, false, false},
        {1, false, kd::CBrick::PhysicalNoRotation, false, true},
    };
    for (const char* id : {"bricks_explosion", "bricks_explosion_all"})
    {
        const bool all = std::string(id) == "bricks_explosion_all";
        // These references keep the dead bricks readable after the level has let them go.
        std::vector<boost::intrusive_ptr<kd::CBrick>> bricks;
        float x = 100.0f;
        for (const Case& c : cases)
        {
            auto brick = AddBrick(x += 60.0f, 200.0f, 1, "max_hp=\"" + std::to_string(c.MaxHp) + "\"");
            if (c.Immortal)
                brick->RaiseFlag(kd::CBrick::FlagImmortal);
            brick->SetPhysicalState(c.PhysicalState);
            bricks.push_back(brick);
        }
        kd::EffectPtr effect = Made(id);
        ASSERT_TRUE(Level->AddEffect(effect));
        EXPECT_FALSE(effect->IsFinished()) << "the work waits for the level's update";
        Level->Update();
        EXPECT_TRUE(effect->IsFinished());
        for (size_t i = 0; i < bricks.size(); ++i)
            EXPECT_EQ(bricks[i]->IsDead(), all ? cases[i].DiesAtLimit0 : cases[i].DiesAtLimit3) << id << " " << i;
        Level->Update();
        EXPECT_EQ(Level->GetEffectCount(), 0u) << "dropped once finished";
        Level->Clear();
        Level->SetRect(qv::misc::Rect<float>(0.0f, 0.0f, 1024.0f, 768.0f));
    }
}

// The refusal is the false from AddEffect. The update afterwards makes sure that nothing was left
// waiting: no brick dies, no points come and no laser flies.
TEST_F(BulletTest, LevelEffectsRefuseEveryOtherOwner)
{
    auto brick = AddBrick(300.0f, 300.0f, 1);
    auto ball = AddBall(500.0f, 500.0f);
    for (const char* id : {"bricks_explosion_all", "extra_500", "laser_ring"})
    {
        EXPECT_FALSE(brick->AddEffect(Made(id))) << id;
        EXPECT_FALSE(ball->AddEffect(Made(id))) << id;
    }
    Level->Update();
    EXPECT_FALSE(brick->IsDead());
    EXPECT_EQ(Player.GetScore(), 0);
    EXPECT_EQ(Level->EnumProjectiles(), 0u);
}

TEST_F(BulletTest, ExtraPointsAddToTheScoreAtOnce)
{
    Player.SetScore(1200);
    kd::EffectPtr extra = Made("extra_500");
    // Unlike the bricks explosion, this effect does its work while it is being attached, so it is
    // finished and the score is 1200 + 500 = 1700 before an update runs.
    ASSERT_TRUE(Level->AddEffect(extra));
    EXPECT_TRUE(extra->IsFinished());
    EXPECT_EQ(Player.GetScore(), 1700);
    ASSERT_TRUE(Level->AddEffect(Made("extra_none")));
    EXPECT_EQ(Player.GetScore(), 1700);
    Level->Update();
    EXPECT_EQ(Level->GetEffectCount(), 0u);
}

TEST_F(BulletTest, LaserRingFromEveryBallFortyFiveDegreesApart)
{
    AddBall(300.0f, 400.0f);
    AddBall(700.0f, 400.0f);
    Random.Script({0, 1073741824});  // the first ring starts at 0, the second at half a turn (3.14)
    const int live = kd::CLaserBullet::GetLiveCount();
    kd::EffectPtr ring = Made("laser_ring");
    ASSERT_TRUE(Level->AddEffect(ring));
    EXPECT_TRUE(ring->IsFinished());
    ASSERT_EQ(Level->EnumProjectiles(), 16u);
    EXPECT_EQ(kd::CLaserBullet::GetLiveCount(), live + 16);
    int i = 0;
    for (const auto& p : Level->GetProjectiles())
    {
        auto* laser = dynamic_cast<kd::CLaserBullet*>(p.get());
        ASSERT_NE(laser, nullptr);
        // The lasers stand in the list in the order they were made, so indexes 0 to 7 belong to
        // the first ball. One step is 6.28 / 8 = 0.785: laser 2 has the angle 1.57 and flies
        // almost straight up, with Y near -300 because y grows downward.
        const float angle = (i < 8 ? 0.0f : 3.14f) + (i % 8) * 6.28f / 8.0f;
        const Vec v = laser->GetVel();
        EXPECT_NEAR(v.X, std::cos(angle) * 300.0f, 1e-2f) << i;
        EXPECT_NEAR(v.Y, -std::sin(angle) * 300.0f, 1e-2f) << i;
        EXPECT_NEAR(laser->GetPosition().X, i < 8 ? 300.0f : 700.0f, 1e-3f);
        EXPECT_NEAR(laser->GetBody().GetWidth(), 4.0f, 1e-4f);
        EXPECT_NEAR(laser->GetBody().GetHeight(), 12.0f, 1e-4f);
        ++i;
    }
}

TEST_F(BulletTest, LaserRingStopsAtTwoHundredFortyLiveLasers)
{
    AddBall(300.0f, 400.0f);
    AddBall(700.0f, 400.0f);
    std::vector<boost::intrusive_ptr<kd::CLaserBullet>> flying;
    // The limit counts live laser objects, whether or not a level holds them, so these unattached
    // ones use up room: 240 - 235 leaves 5 for the ring.
    while (kd::CLaserBullet::GetLiveCount() < 235)
        flying.emplace_back(new kd::CLaserBullet(Vec(4.0f, 12.0f)));
    ASSERT_EQ(kd::CLaserBullet::GetLiveCount(), 235);

    ASSERT_TRUE(Level->AddEffect(Made("laser_ring")));
    EXPECT_EQ(Level->EnumProjectiles(), 5u) << "the first ring is cut at the limit, the second makes none";
    EXPECT_EQ(kd::CLaserBullet::GetLiveCount(), 240);
    // At the limit the effect is still accepted; it just makes no laser.
    ASSERT_TRUE(Level->AddEffect(Made("laser_ring")));
    EXPECT_EQ(Level->EnumProjectiles(), 5u);

    // Popping drops the last reference and destroys the laser, which leaves 239 alive.
    flying.pop_back();  // one goes: room for exactly one more
    ASSERT_TRUE(Level->AddEffect(Made("laser_ring")));
    EXPECT_EQ(Level->EnumProjectiles(), 6u);
    EXPECT_EQ(kd::CLaserBullet::GetLiveCount(), 240);
}

} // namespace
