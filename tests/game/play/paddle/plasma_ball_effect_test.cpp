// The plasma ball effect on a ball of a level with real bricks: which hit
// fires, where the first plasma bullet goes, and what a copy keeps.
#include <gtest/gtest.h>

#include <cmath>

#include "BulletFixture.h"
#include "game/play/paddle/Ball.h"
#include "game/play/world/EffectsFactory.h"
#include "game/play/paddle/PlasmaBallEffect.h"
#include "game/play/weapons/PlasmaBullet.h"

using namespace bullettest;

namespace {

// Every test starts with one ball that carries the effect loaded from "plasma_ball". A test
// reports a hit, either through the ball or straight to the effect, and then calls
// Level->Update(), because the bullet is made only in the effect's own update.
class PlasmaBallTest : public BulletTest
{
protected:
    void SetUp() override
    {
        BulletTest::SetUp();
        Ball = AddBall(500.0f, 600.0f);
        kd::EffectPtr made = kd::CEffectsFactory::Instance().CreateAndLoadEffect("plasma_ball");
        // The factory hands back a base pointer, so the cast gives null for an effect of another
        // class and the assertion below stops the test. The reference count lives in the object,
        // so a second owner can be built from the raw pointer.
        Effect = boost::intrusive_ptr<kd::CPlasmaBallEffect>(dynamic_cast<kd::CPlasmaBallEffect*>(made.get()));
        ASSERT_TRUE(Effect);
        ASSERT_TRUE(Ball->AddBallEffect(Effect));
    }

    /// The plasma bullets in flight.
    std::vector<kd::CPlasmaBullet*> Bullets() const
    {
        std::vector<kd::CPlasmaBullet*> out;
        // Other kinds of projectile fail the cast and are skipped. The pointers returned are
        // borrowed from the level, so fetch them again after an update.
        for (const auto& p : Level->GetProjectiles())
            if (auto* b = dynamic_cast<kd::CPlasmaBullet*>(p.get()))
                out.push_back(b);
        return out;
    }

    static Vec Direction(const kd::CBullet& b)
    {
        // Dividing by the length leaves only the direction: (0, -300) becomes (0, -1). The bullet
        // must be moving, or this divides by zero.
        const Vec v = b.GetVel();
        const float s = std::sqrt(v.X * v.X + v.Y * v.Y);
        return Vec(v.X / s, v.Y / s);
    }

    boost::intrusive_ptr<kd::CBall> Ball;
    boost::intrusive_ptr<kd::CPlasmaBallEffect> Effect;
};

TEST_F(PlasmaBallTest, LoadsItsKeys)
{
    EXPECT_EQ(Effect->GetName(), "plasma_ball");
    EXPECT_FLOAT_EQ(Effect->GetBulletsSpeed(), 300.0f);
    EXPECT_EQ(Effect->GetChildBulletsCount(), 2);
    EXPECT_FLOAT_EQ(Effect->GetBulletSize().X, 5.0f);
    EXPECT_EQ(Effect->GetPlasmaTreeDepth(), 3);
    EXPECT_FLOAT_EQ(Effect->GetTreeLifeTime(), 1000.0f);
    EXPECT_FLOAT_EQ(Effect->GetTime(), 10000.0f) << "scaled by green_bonuses_koef 1";
}

TEST_F(PlasmaBallTest, TheLastHitOfAFrameFiresOneBulletTowardTheNearestBrickInTheNextUpdate)
{
    // From the last hit at (600, 300) the other bricks are 90, 100 and 300 away, so the choice of
    // target depends on which hit is used and on the distance.
    auto first = AddBrick(300.0f, 300.0f);
    auto last = AddBrick(600.0f, 300.0f);
    auto nearLast = AddBrick(600.0f, 210.0f);  // 90 above the last hit
    AddBrick(700.0f, 300.0f);                  // 100 to its right
    // The ball tells its effects of each hit (and hits the bricks itself).
    Ball->OnBrickHit(first.get(), first->GetPosition(), Vec(0, 1));
    // This second hit replaces the first one, so a single bullet is due and not two.
    Ball->OnBrickHit(last.get(), last->GetPosition(), Vec(0, 1));
    EXPECT_TRUE(Effect->IsHitPending());
    EXPECT_TRUE(Bullets().empty()) << "nothing is made during the contact";
    Level->Update();
    std::vector<kd::CPlasmaBullet*> bullets = Bullets();
    ASSERT_EQ(bullets.size(), 1u);
    const kd::CPlasmaBullet& b = *bullets[0];
    EXPECT_EQ(b.GetSource(), last.get());
    EXPECT_EQ(b.GetTarget(), nullptr);
    // The first bullet starts with the full tree depth of 3 that the effect loaded.
    EXPECT_EQ(b.GetGenerations(), 3);
    EXPECT_NEAR(b.GetPosition().X, last->GetPosition().X, 1e-3f);
    EXPECT_NEAR(b.GetPosition().Y, last->GetPosition().Y, 1e-3f);
    EXPECT_NEAR(Direction(b).X, 0.0f, 1e-4f) << "toward the nearest brick";
    EXPECT_NEAR(Direction(b).Y, -1.0f, 1e-4f);
    // Y grows downwards, so the whole speed of 300 shows as -300 for a bullet flying up.
    EXPECT_NEAR(b.GetVel().Y, -300.0f, 1e-2f);
    EXPECT_EQ(Playing("zap"), 1);
    // The reaction waits, paused, on the bonus timers for its first brick.
    kd::CPlasmaReaction& reaction = *b.GetReaction();
    EXPECT_TRUE(reaction.GetTimer().IsPaused());
    EXPECT_EQ(reaction.GetTimer().GetGroup(), Timers.Get("bonus_main_timer"));
    EXPECT_FLOAT_EQ(reaction.GetTimer().GetTime(), 1000.0f);
    EXPECT_EQ(reaction.GetBranchCount(), 2);
    EXPECT_EQ(reaction.GetDestructionEffect(), "plasma_blast");
    EXPECT_FALSE(Effect->IsHitPending());
    Level->Update();
    EXPECT_EQ(Bullets().size(), 1u) << "one bullet per hit";
}

TEST_F(PlasmaBallTest, ATargetOnTheHitBrickSendsTheBulletStraightUp)
{
    // Two bricks share one position, so the nearest target is at distance zero and gives no
    // direction; the bullet must then fall back to straight up.
    auto hit = AddBrick(300.0f, 300.0f);
    AddBrick(300.0f, 300.0f);
    Effect->OnBrickHit(hit.get(), hit->GetPosition());
    Level->Update();
    ASSERT_EQ(Bullets().size(), 1u);
    EXPECT_NEAR(Direction(*Bullets()[0]).X, 0.0f, 1e-5f);
    EXPECT_NEAR(Direction(*Bullets()[0]).Y, -1.0f, 1e-5f);
}

TEST_F(PlasmaBallTest, NothingFiresWithoutATargetOrForABrickOutsideTheLevel)
{
    auto only = AddBrick(300.0f, 300.0f);
    Effect->OnBrickHit(only.get(), only->GetPosition());
    Level->Update();
    EXPECT_TRUE(Bullets().empty()) << "a single brick has no target";

    // A brick that is no brick of the level drops the pending hit.
    AddBrick(400.0f, 300.0f);
    // This brick is never added to the level. By now the level holds a possible target at 400, so
    // only the dropped hit can explain why no bullet appears.
    boost::intrusive_ptr<kd::CBrick> stranger(new kd::CBrick());
    Effect->OnBrickHit(only.get(), only->GetPosition());
    Effect->OnBrickHit(stranger.get(), Vec(0, 0));
    EXPECT_FALSE(Effect->IsHitPending());
    Level->Update();
    EXPECT_TRUE(Bullets().empty());

    // A hit brick that leaves the level before the effect's next update (its
    // ball hidden meanwhile) fires nothing; the hit stays pending.
    auto doomed = AddBrick(500.0f, 300.0f, 1);
    Effect->OnBrickHit(doomed.get(), doomed->GetPosition());
    doomed->SetHp(0);
    // Hiding the ball stops its effects from updating, so the brick is removed while the hit still
    // waits. With the ball visible, the effect could have fired in that same update.
    Level->HideBall(Ball);
    Level->Update();  // the level removes the brick; hidden balls are not updated
    Level->ShowBall(Ball);
    Level->Update();
    EXPECT_TRUE(Bullets().empty());
    EXPECT_TRUE(Effect->IsHitPending());
}

TEST_F(PlasmaBallTest, ACopyKeepsSettingsAndCountdownButNoPendingHit)
{
    auto hit = AddBrick(300.0f, 300.0f);
    Effect->OnBrickHit(hit.get(), hit->GetPosition());
    // Some time must pass before the copy is made; otherwise a copy that restarted its countdown
    // would have the same time as the original.
    Timers.Tick(250.0f);
    kd::BallEffectPtr copy = Effect->Clone();
    auto* plasma = dynamic_cast<kd::CPlasmaBallEffect*>(copy.get());
    ASSERT_NE(plasma, nullptr);
    EXPECT_EQ(plasma->GetName(), "plasma_ball");
    EXPECT_FLOAT_EQ(plasma->GetTime(), Effect->GetTime());
    EXPECT_FALSE(plasma->IsHitPending());
    EXPECT_FLOAT_EQ(plasma->GetBulletsSpeed(), 300.0f);
    EXPECT_EQ(plasma->GetPlasmaTreeDepth(), 3);
    EXPECT_FLOAT_EQ(plasma->GetBulletSize().Y, 5.0f);
}

TEST_F(PlasmaBallTest, AnExpiredEffectFiresNoPendingHit)
{
    auto hit = AddBrick(300.0f, 300.0f);
    AddBrick(400.0f, 300.0f);
    // One millisecond past the 10000 ms lifetime. The hit comes afterwards, with a target in place
    // at 400, so expiry alone holds the bullet back.
    Timers.Tick(10001.0f);
    Effect->OnBrickHit(hit.get(), hit->GetPosition());
    Level->Update();
    // Both outcomes count as ended: the effect is still on the ball but finished, or the update
    // has already taken it off.
    EXPECT_TRUE(Effect->IsFinished() || Ball->GetEffectCount() == 0);
    EXPECT_TRUE(Bullets().empty());
}

} // namespace
