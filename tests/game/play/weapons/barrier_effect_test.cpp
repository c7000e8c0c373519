// Barriers near the bottom of the level: their lines, one charge per bounce
// on the topmost active one, merged pick-ups and the end of the effect.
#include <gtest/gtest.h>

#include "LevelEffectFixture.h"
#include "game/play/weapons/BarrierEffect.h"

using namespace leveltest;
using kd::CBarrierEffect;

namespace {

const char* kBarrierEffects =
    "<effect id=\"barrier\" type=\"barrier_effect\" name=\"barrier_effect\" particle_system=\"glow\""
    " ball_hit_particle_system=\"sparks\" sound=\"\"/>"
    "<effect id=\"glow\" type=\"particle_effect\"/>"
    "<effect id=\"sparks\" type=\"particle_effect\"/>";

class BarrierEffect : public LevelEffectFixture
{
protected:
    void SetUp() override
    {
        LevelEffectFixture::SetUp();
        Install(kBarrierEffects);
        Level->SetRect(qv::misc::Rect<float>(0.0f, 0.0f, 1024.0f, 768.0f));
    }

    /// A ball of diameter 20 at (x, y) flying with (vx, vy).
    boost::intrusive_ptr<ProbeBall> Ball(const std::string& name, float x, float y, float vx, float vy)
    {
        auto ball = AddBall(name, x, y, vx, vy);
        ball->SetDiameter(20.0f);
        return ball;
    }

    /// A barrier attached with `charges` pick-ups; the first one stays.
    CBarrierEffect* Barrier(int charges)
    {
        EXPECT_TRUE(Level->AddEffect(Create("barrier")));
        for (int i = 1; i < charges; ++i)
            EXPECT_FALSE(Level->AddEffect(Create("barrier")));
        EXPECT_EQ(1u, CountEffects<CBarrierEffect>());
        return FindEffect<CBarrierEffect>();
    }
};

TEST_F(BarrierEffect, ThreeChargesStandAt668598And528AndBounceOnTheTopmost)
{
    CBarrierEffect* barrier = Barrier(3);
    EXPECT_EQ(3, barrier->GetCharges());
    EXPECT_FLOAT_EQ(668.0f, barrier->BarrierLine(0, 768.0f));
    EXPECT_FLOAT_EQ(598.0f, barrier->BarrierLine(1, 768.0f));
    EXPECT_FLOAT_EQ(528.0f, barrier->BarrierLine(2, 768.0f));
    EXPECT_FLOAT_EQ(528.0f, barrier->BounceLine(768.0f));
    // Each barrier's particles lie along its line, across the whole level.
    ASSERT_EQ(3u, barrier->GetParticleSystems().size());
    EXPECT_FLOAT_EQ(512.0f, barrier->GetParticleSystems()[2]->GetPosition().X);
    EXPECT_FLOAT_EQ(528.0f, barrier->GetParticleSystems()[2]->GetPosition().Y);

    // Above the topmost line less its radius: nothing.
    auto ball = Ball("ball", 300.0f, 517.0f, 30.0f, 200.0f);
    Level->Update();
    EXPECT_EQ(3, barrier->GetCharges());
    EXPECT_FLOAT_EQ(200.0f, ball->GetVel().Y);
    // Past 528 - 10: the ball goes back up at its speed, one charge gone.
    ball->SetPos(300.0f, 519.0f);
    Level->Update();
    EXPECT_EQ(2, barrier->GetCharges());
    EXPECT_NEAR(-200.0f, ball->GetVel().Y, 1e-3f);
    EXPECT_NEAR(30.0f, ball->GetVel().X, 1e-3f);
    // The next bounce is at 598; a ball moving up below it is left alone.
    EXPECT_FLOAT_EQ(598.0f, barrier->BounceLine(768.0f));
    ball->SetPos(300.0f, 700.0f);
    SetVelocity(*ball, 30.0f, -200.0f);
    Level->Update();
    EXPECT_EQ(2, barrier->GetCharges());
    EXPECT_FLOAT_EQ(-200.0f, ball->GetVel().Y);
    SetVelocity(*ball, 30.0f, 200.0f);
    ball->SetPos(300.0f, 580.0f);
    Level->Update();
    EXPECT_EQ(2, barrier->GetCharges());
    ball->SetPos(300.0f, 589.0f);
    Level->Update();
    EXPECT_EQ(1, barrier->GetCharges());
}

TEST_F(BarrierEffect, OneChargeBouncesTheFirstBallOnlyAndTheBarrierFadesOut)
{
    CBarrierEffect* barrier = Barrier(1);
    EXPECT_FLOAT_EQ(668.0f, barrier->BounceLine(768.0f));
    auto first = Ball("first", 100.0f, 659.0f, 0.0f, 100.0f);
    auto second = Ball("second", 200.0f, 659.0f, 0.0f, 100.0f);
    const size_t before = Level->GetParticleSystems().size();
    Level->Update();
    EXPECT_EQ(0, barrier->GetCharges());
    EXPECT_LT(first->GetVel().Y, 0.0f);
    EXPECT_GT(second->GetVel().Y, 0.0f);
    // The hit particles at the bounce, on the barrier line.
    ASSERT_EQ(before + 1, Level->GetParticleSystems().size());
    EXPECT_EQ(210, Level->GetParticleSystems().back()->GetDrawOrder());
    EXPECT_FLOAT_EQ(668.0f, Level->GetParticleSystems().back()->GetPosition().Y);

    // No charge left: finished on the next update, the first barrier's
    // particles handed to the level to fade out.
    Level->Update();
    EXPECT_TRUE(barrier->IsFinished());
    EXPECT_EQ(50, Level->GetParticleSystems().back()->GetDrawOrder());
    EXPECT_TRUE(Level->GetParticleSystems().back()->IsEmissionStopped());
    Level->Update();
    EXPECT_EQ(0u, CountEffects<CBarrierEffect>());
}

TEST_F(BarrierEffect, ChargesBeyondTheShownBarriersCountButTheTopmostStays)
{
    CBarrierEffect* barrier = Barrier(5);
    EXPECT_EQ(5, barrier->GetCharges());
    EXPECT_EQ(3, barrier->ActiveBarriers());
    Level->Update();
    EXPECT_EQ(5, Level->GetBonusIconPanel().GetIcons().back()->GetValue());
    auto ball = Ball("ball", 100.0f, 600.0f, 0.0f, 100.0f);
    for (int charges = 5; charges > 2; --charges)
    {
        EXPECT_FLOAT_EQ(528.0f, barrier->BounceLine(768.0f)) << charges;
        SetVelocity(*ball, 0.0f, 100.0f);
        Level->Update();
        EXPECT_EQ(charges - 1, barrier->GetCharges());
    }
    EXPECT_FLOAT_EQ(598.0f, barrier->BounceLine(768.0f));
    // Only the active barriers emit.
    EXPECT_FALSE(barrier->GetParticleSystems()[1]->IsEmissionStopped());
    EXPECT_TRUE(barrier->GetParticleSystems()[2]->IsEmissionStopped());
}

TEST_F(BarrierEffect, TheIconComesAndGoesWithTheBarrierAndOtherOwnersAreRefused)
{
    const size_t icons = Level->GetBonusIconPanel().GetIcons().size();
    CBarrierEffect* barrier = Barrier(2);
    EXPECT_EQ(icons + 1, Level->GetBonusIconPanel().GetIcons().size());
    Level->RemoveEffect(barrier);
    EXPECT_TRUE(Level->GetBonusIconPanel().GetIcons().back()->IsExpired());

    CapturedErrors errors;
    auto ball = Ball("ball", 100.0f, 100.0f, 0.0f, 100.0f);
    EXPECT_FALSE(ball->AddEffect(Create("barrier")));
    EXPECT_TRUE(errors.Contains("not the level"));
}

} // namespace
