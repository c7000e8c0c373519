// Explosions, the brick destruction wrappers and the level particle burst,
// on real bricks in a real physics world inside a level.
#include <gtest/gtest.h>

#include <cmath>

#include "BrickFixture.h"
#include "game/scene/EffectDefinitions.h"
#include "game/play/world/EffectsFactory.h"
#include "game/play/world/ExplosionEffect.h"
#include "game/screens/GameWindow.h"
#include "game/play/world/Level.h"
#include "game/play/world/PlayerState.h"

using namespace bricktest;
using kd::CExplosionEffect;

namespace {

// "boom" kills within 40 and pushes out to 100, with impulses from 20 down to 5. "later" has equal
// minimum and maximum, so its push is 9 anywhere in reach and its test can look at timing alone.
const char* kExplosionEffects =
    "<Effects>"
    "<effect id=\"RectangleBonusParticle\" type=\"particle_effect\"/>"
    "<effect id=\"boom\" type=\"brick_explosion_effect\" time=\"0\" explosion_radius=\"40\" affect_radius=\"100\""
    " min_affect_impulse=\"5\" max_affect_impulse=\"20\"/>"
    "<effect id=\"puff\" type=\"brick_particle_effect\" sound=\"\"/>"
    "<effect id=\"later\" type=\"brick_explosion_effect\" time=\"300\" affect_radius=\"100\" min_affect_impulse=\"9\""
    " max_affect_impulse=\"9\"/>"
    "</Effects>";

class ExplosionTest : public BrickTest
{
protected:
    void SetUp() override
    {
        BrickTest::SetUp();
        gametest::InstallGroup("Effects", kExplosionEffects);
    }
    void TearDown() override
    {
        level->Clear();
        BrickTest::TearDown();
    }

    /// A free brick of the level at (x, 300), 10 x 10, so that its outline
    /// reaches 5 pixels towards the centre.
    boost::intrusive_ptr<kd::CBrick> Place(float x, const std::string& tmpl = "", uint32_t flags = 0)
    {
        // The lambda edits the brick's description, so place, size and flags are set before the
        // brick joins the level.
        auto brick = Build(tmpl, [x, flags](kd::le::Brick& d) {
            d.Pos = Vec(x, 300.0f);
            d.Size = Vec(10.0f, 10.0f);
            d.Flags = flags;
        });
        level->AddBrick(brick);
        return brick;
    }

    /// The impulse a brick received, read back from its velocity (px/s x mass).
    static Vec Impulse(kd::CBrick& brick)
    {
        // Mass times velocity equals the impulse for a body that was at rest and has not been
        // stepped since, so the tests read it right after the effect's Update.
        const Vec v = brick.GetBody().GetVelocity();
        const float m = brick.GetBody().GetMass();
        return Vec(v.X * m, v.Y * m);
    }

    // The position is set before the caller adds the effect to the level, because with "time" 0 it
    // bursts as soon as it is attached.
    boost::intrusive_ptr<CExplosionEffect> Explosion(float x, float y)
    {
        boost::intrusive_ptr<CExplosionEffect> e(new CExplosionEffect(""));
        e->Load(kd::FindEffectDefinition("boom"));
        e->SetPosition(Vec(x, y));
        return e;
    }

    // Members are built top down and destroyed bottom up. The player takes the window's address
    // and the level takes both, so this order keeps the pointers valid.
    kd::CGameWindow window;
    kd::CPlayer player{&window};
    boost::intrusive_ptr<kd::CLevel> level{new kd::CLevel(&window, &player)};
};

TEST_F(ExplosionTest, ImpulseFallsFromMaximumToMinimumAcrossTheRing)
{
    CExplosionEffect e("");
    e.Load(kd::FindEffectDefinition("boom"));
    // Full 20 up to 40, then a straight line to 5 at 100: at 70, halfway, 20 - 15 * 30 / 60 =
    // 12.5. Past 100 the function still answers 5; bricks out of reach are left out by the blast,
    // not here.
    const struct { float d, impulse; } table[] = {{0, 20}, {30, 20}, {40, 20}, {70, 12.5f}, {100, 5}, {150, 5}};
    for (const auto& row : table)
        EXPECT_FLOAT_EQ(e.ImpulseAt(row.d), row.impulse) << "at " << row.d;
}

TEST_F(ExplosionTest, BlastKillsInsideAndPushesAcrossTheRingOnce)
{
    // With the centre at x 300 the bricks stand 30 right, 70 left, 100 right, 101 left and 15
    // left, so a push to the left reads as a negative X. A distance of exactly 100 is still in
    // reach.
    auto at30 = Place(330.0f);
    auto at70 = Place(230.0f);
    auto at100 = Place(400.0f);
    auto at101 = Place(199.0f); // its outline is within 100, its position is not
    auto immortal = Place(285.0f, "", kd::CBrick::FlagImmortal);
    auto e = Explosion(300.0f, 300.0f);
    ASSERT_TRUE(level->AddEffect(e));
    e->Update(); // "time" 0: bursts at attachment, blasts on the first update
    EXPECT_TRUE(e->IsFinished());

    EXPECT_EQ(at30->GetHp(), 0);
    EXPECT_NEAR(Impulse(*at30).X, 20.0f, 0.05f);
    EXPECT_NEAR(Impulse(*at30).Y, 0.0f, 0.05f);
    EXPECT_EQ(at70->GetHp(), 3);
    EXPECT_NEAR(Impulse(*at70).X, -12.5f, 0.05f);
    EXPECT_EQ(at100->GetHp(), 3);
    EXPECT_NEAR(Impulse(*at100).X, 5.0f, 0.05f);
    EXPECT_EQ(at101->GetHp(), 3);
    EXPECT_FLOAT_EQ(Impulse(*at101).X, 0.0f);
    EXPECT_EQ(immortal->GetHp(), 3) << "immortal bricks are pushed, not killed";
    EXPECT_NEAR(Impulse(*immortal).X, -20.0f, 0.05f);

    const Vec before = Impulse(*at70);
    e->Update();
    EXPECT_FLOAT_EQ(Impulse(*at70).X, before.X) << "pushed once only";
}

TEST_F(ExplosionTest, ABrickRightAtTheCentreIsThrownUpNotGivenANanDirection)
{
    // Brick and blast share one point, so the offset has length 0 and dividing by it would give
    // NaN. The expected push is the full 20 upwards, which is negative Y.
    auto centre = Place(300.0f);
    auto e = Explosion(300.0f, 300.0f);
    level->AddEffect(e);
    e->Update();
    const Vec impulse = Impulse(*centre);
    EXPECT_TRUE(std::isfinite(impulse.X) && std::isfinite(impulse.Y));
    EXPECT_NEAR(impulse.X, 0.0f, 0.05f);
    EXPECT_NEAR(impulse.Y, -20.0f, 0.05f);
    EXPECT_EQ(centre->GetHp(), 0);
}

TEST_F(ExplosionTest, TheBlastWaitsForTheCountdown)
{
    auto brick = Place(350.0f);
    boost::intrusive_ptr<CExplosionEffect> e(new CExplosionEffect(""));
    e->Load(kd::FindEffectDefinition("later"));
    e->SetPosition(Vec(300.0f, 300.0f));
    level->AddEffect(e);
    // 200 of the 300 ms have passed, so Update must neither push nor finish; the next 100 ms
    // complete the countdown.
    timers.Tick(200.0f);
    e->Update();
    EXPECT_FALSE(e->IsFinished());
    EXPECT_FLOAT_EQ(Impulse(*brick).X, 0.0f);
    timers.Tick(100.0f);
    e->Update();
    EXPECT_TRUE(e->IsFinished());
    EXPECT_NEAR(Impulse(*brick).X, 9.0f, 0.05f);
}

TEST_F(ExplosionTest, BurstDrawOrderFollowsTheRadiiUnlessGiven)
{
    // An order of -1 stands for "not given": the result is then 160 when both radii are 0 and 170
    // when either is above 0. The last row gives 300, which wins over the radii.
    const struct { float explosion, affect, order; int32_t expected; } table[] = {
        {0, 0, -1, 160}, {0, 1, -1, 170}, {5, 0, -1, 170}, {5, 50, 300, 300}};
    for (const auto& row : table)
    {
        // Drops the particle system of the previous row, so that the count of 1 and front() below
        // refer to this row's burst.
        level->Clear();
        boost::intrusive_ptr<CExplosionEffect> e(new CExplosionEffect(""));
        e->Load(kd::FindEffectDefinition("none"));
        e->SetRadii(row.explosion, row.affect);
        e->SetParticleDrawOrder(row.order);
        ASSERT_TRUE(level->AddEffect(e));
        ASSERT_EQ(level->GetParticleSystems().size(), 1u);
        EXPECT_EQ(level->GetParticleSystems().front()->GetDrawOrder(), row.expected)
            << row.explosion << " " << row.affect << " " << row.order;
    }
}

TEST_F(ExplosionTest, DestructionWrapperFiresOnceAtTheBrickAndNeedsALevel)
{
    auto brick = Place(330.0f, "destruction_effect=\"boom\"");
    auto* wrapper = dynamic_cast<kd::CBrickDestructionEffect<CExplosionEffect>*>(brick->GetDestructionEffect());
    ASSERT_NE(wrapper, nullptr);
    const size_t effects = level->GetEffectCount();
    // The notice is sent directly, without killing the brick, so that it can be repeated and the
    // effect count compared.
    brick->NotifyOwnerDestroyed();
    brick->NotifyOwnerDestroyed();
    EXPECT_TRUE(wrapper->IsFinished());
    EXPECT_EQ(level->GetEffectCount(), effects + 1) << "the second notice fires nothing";
    EXPECT_EQ(wrapper->GetInner()->GetOwner(), level.get());
    EXPECT_FLOAT_EQ(wrapper->GetInner()->GetPosition().X, 330.0f);
    EXPECT_FLOAT_EQ(wrapper->GetInner()->GetPosition().Y, 300.0f);

    // Not placed in a level yet: nothing is fired.
    auto loose = Build("destruction_effect=\"boom\"");
    loose->NotifyOwnerDestroyed();
    auto* inner = dynamic_cast<kd::CBrickDestructionEffect<CExplosionEffect>*>(loose->GetDestructionEffect())->GetInner();
    EXPECT_EQ(inner->GetOwner(), nullptr);
}

TEST_F(ExplosionTest, BrickParticleEffectCopiesItsBurstIntoTheLevel)
{
    auto brick = Place(330.0f, "destruction_effect=\"puff\"");
    auto* puff = dynamic_cast<kd::CBrickParticleEffect*>(brick->GetDestructionEffect());
    ASSERT_NE(puff, nullptr);
    brick->NotifyOwnerDestroyed();
    ASSERT_EQ(level->GetParticleSystems().size(), 1u);
    // The same order that an explosion with both radii at 0 gets.
    EXPECT_EQ(level->GetParticleSystems().front()->GetDrawOrder(), 160);
    EXPECT_FLOAT_EQ(level->GetParticleSystems().front()->GetPosition().X, 330.0f);
}

} // namespace

namespace {

// The burst of a breaking brick plays in the level's own list of particle
// systems; the effect that handed it over has nothing left to run and
// leaves, so a level whose bricks break one by one does not gather an
// effect per brick until it ends.
TEST_F(ExplosionTest, ABreakingBricksBurstLeavesNoEffectBehindInTheLevel)
{
    std::vector<boost::intrusive_ptr<kd::CBrick>> bricks;
    for (int i = 0; i < 3; ++i)
        bricks.push_back(Place(300.0f + 40.0f * static_cast<float>(i), "destruction_effect=\"puff\""));
    const size_t effects = level->GetEffectCount();
    for (const auto& brick : bricks)
        brick->SetHp(0);
    // Frames until the bricks have played their last hit and left.
    size_t most = 0;
    // 120 frames of 16 ms are 1920 ms. The peak is recorded because bursts may have ended before
    // the loop does.
    for (int i = 0; i < 120; ++i)
    {
        timers.Tick(16.0f);
        level->Update();
        most = std::max(most, level->GetParticleSystems().size());
    }
    // This has to stop the test: while a brick remained, an unchanged effect count would prove
    // nothing.
    ASSERT_TRUE(level->GetBricks().empty());
    EXPECT_EQ(most, bricks.size()) << "each brick handed its burst to the level";
    EXPECT_EQ(level->GetEffectCount(), effects);
}

} // namespace
