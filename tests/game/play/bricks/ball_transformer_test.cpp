// The ball transformer: the "<ball_effect_id>_impl" effect given with the
// transformer's time, one ball per charge, the charge spent on a refusal and
// kept when the effect does not exist, recharging, the particle systems
// following the transformer and switching with its charge.
#include <gtest/gtest.h>

#include "DeviceFixture.h"
#include "game/play/paddle/BallEffect.h"
#include "game/play/bricks/BallTransformer.h"
#include "support/LogCapture.h"

using namespace devicetest;

class BallTransformerTest : public DeviceTest
{
protected:
    boost::intrusive_ptr<kd::CBallTransformer> Transformer(const std::string& id = "transformer")
    {
        return Make<kd::CBallTransformer>(id, 300.0f, 200.0f);
    }
    static kd::CBallEffect* Effect(kd::CBall& ball, const char* name)
    {
        return dynamic_cast<kd::CBallEffect*>(ball.FindEffect(name));
    }
    static void ExpectCharged(const kd::CBallTransformer& t, bool charged)
    {
        EXPECT_EQ(t.IsActive(), charged);
        EXPECT_EQ(t.GetActiveModeSystem().IsEmissionStopped(), !charged);
        EXPECT_EQ(t.GetSleepModeSystem().IsEmissionStopped(), charged);
    }
};

TEST_F(BallTransformerTest, TheFirstBallGetsTheEffectAndTheTransformerRecharges)
{
    auto t = Transformer();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->GetBody().GetKind(), kd::physics::KindBallTransformer);
    EXPECT_FLOAT_EQ(t->GetBody().GetWidth(), 24.0f);
    Frame(*t, 20.0f);
    ExpectCharged(*t, true); // created charged: the active-mode system from the first frame

    auto first = AddBall(300.0f, 200.0f), second = AddBall(300.0f, 200.0f);
    t->OnBallContact(first.get());
    t->OnBallContact(second.get());
    Frame(*t, 20.0f);
    kd::CBallEffect* effect = Effect(*first, "fire_ball");
    ASSERT_TRUE(effect);
    EXPECT_FLOAT_EQ(effect->GetTime(), 7000.0f) << "the transformer's time, not the definition's";
    EXPECT_EQ(first->GetBallEffects().size(), 1u);
    EXPECT_EQ(second->GetEffectCount(), 0u) << "one ball per charge";
    EXPECT_EQ(Playing("click"), 1);
    ExpectCharged(*t, false);
    EXPECT_FLOAT_EQ(t->GetTimer()->GetTime(), 0.0f);

    // Touches while recharging are ignored.
    t->OnBallContact(second.get());
    Frame(*t, 200.0f);
    EXPECT_EQ(second->GetEffectCount(), 0u);
    ExpectCharged(*t, false);
    Frame(*t, 100.0f);
    ExpectCharged(*t, false); // 300 ms is not past reload_time
    Frame(*t, 20.0f);
    ExpectCharged(*t, true);
    EXPECT_EQ(Playing("ding"), 1);
    EXPECT_EQ(second->GetEffectCount(), 0u);

    t->OnBallContact(second.get());
    Frame(*t, 20.0f);
    EXPECT_TRUE(Effect(*second, "fire_ball"));
}

TEST_F(BallTransformerTest, ARefusedEffectStillSpendsTheCharge)
{
    auto t = Transformer();
    auto ball = AddBall(300.0f, 200.0f);
    t->OnBallContact(ball.get());
    Frame(*t, 20.0f);
    kd::CBallEffect* held = Effect(*ball, "fire_ball");
    ASSERT_TRUE(held);
    Frame(*t, 400.0f);
    ASSERT_TRUE(t->IsActive());
    const float before = held->GetTime();

    // The ball already runs "fire_ball": it refuses the new one (its time
    // goes to the running one), and the transformer recharges all the same.
    t->OnBallContact(ball.get());
    Frame(*t, 20.0f);
    EXPECT_EQ(ball->GetEffectCount(), 1u);
    EXPECT_EQ(Effect(*ball, "fire_ball"), held);
    EXPECT_NEAR(held->GetTime(), before - 20.0f + 7000.0f, 1.0f);
    ExpectCharged(*t, false);
}

TEST_F(BallTransformerTest, ReloadTimeZeroRechargesAtTheNextUpdate)
{
    auto t = Transformer("transformer_no_reload");
    auto a = AddBall(300.0f, 200.0f), b = AddBall(300.0f, 200.0f);
    t->OnBallContact(a.get());
    Frame(*t, 20.0f);
    ExpectCharged(*t, false);
    t->OnBallContact(b.get()); // ignored: not charged while the contact comes
    Frame(*t, 20.0f);
    ExpectCharged(*t, true);
    EXPECT_EQ(b->GetEffectCount(), 0u);
    EXPECT_FLOAT_EQ(Effect(*a, "fire_ball")->GetTime(), 10000.0f - 20.0f) << "default time 10000";
}

TEST_F(BallTransformerTest, EffectIdsThatGiveNoBallEffectKeepTheCharge)
{
    const struct { const char* templ; const char* message; } rows[] = {
        {"transformer_unknown", "\"nothing_impl\" names no effect"},
        {"transformer_not_ball", "\"glow_impl\" is not a ball effect"}};
    for (const auto& row : rows)
    {
        qvtest::CLogCapture log;
        auto t = Transformer(row.templ);
        auto ball = AddBall(300.0f, 200.0f);
        t->OnBallContact(ball.get());
        Frame(*t, 20.0f);
        EXPECT_EQ(log.Count(row.message), 1) << row.templ;
        EXPECT_EQ(ball->GetEffectCount(), 0u) << row.templ;
        ExpectCharged(*t, true);
    }
    // An empty ball_effect_id looks up "_impl".
    auto t = Transformer("transformer_empty");
    auto ball = AddBall(300.0f, 200.0f);
    t->OnBallContact(ball.get());
    Frame(*t, 20.0f);
    EXPECT_TRUE(Effect(*ball, "air_ball"));
}

TEST_F(BallTransformerTest, ParticleSystemsFollowThePosition)
{
    auto t = Transformer();
    for (const kd::CCompositeParticleSystem* s :
         {&t->GetActiveModeSystem(), &t->GetSleepModeSystem(), &t->GetRegenerationSystem()})
        EXPECT_EQ(s->GetPosition(), Vec(300.0f, 200.0f));
    t->SetPosition(Vec(120.0f, 80.0f));
    for (const kd::CCompositeParticleSystem* s :
         {&t->GetActiveModeSystem(), &t->GetSleepModeSystem(), &t->GetRegenerationSystem()})
        EXPECT_EQ(s->GetPosition(), Vec(120.0f, 80.0f));
    EXPECT_NEAR(t->GetPosition().X, 120.0f, 1e-3f);
}
