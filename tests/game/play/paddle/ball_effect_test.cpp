// The ball effect base: a countdown on "bonus_main_timer" that only a ball
// may carry, merged with an older effect of its name, scaled by difficulty
// and copied for a cloned ball.
#include <gtest/gtest.h>

#include "EffectProbe.h"
#include "GameTestEnv.h"
#include "GameplayFixture.h"
#include "game/play/paddle/BallEffect.h"
#include "game/services/Difficulty.h"
#include "game/play/world/EffectsFactory.h"
#include "game/play/paddle/Board.h"
#include "game/play/paddle/Ball.h"
#include "support/LogCapture.h"

namespace {

using kd::BallEffectPtr;
using kd::CBall;
using kd::CDifficulty;

// A kind with a working value of its own, scaled like the helpful kinds.
class CTestBallEffect : public kd::CBallEffect
{
public:
    // The coefficient pointer is kept as it is, not copied, so the text must outlive the effect.
    // The tests pass null or one of the kd:: constants.
    explicit CTestBallEffect(const std::string& name, const char* koef = nullptr)
        : CBallEffect(name), m_Koef(koef)
    {
    }
    // The base has to load first, because the scaling works on the time it has just read. A null
    // coefficient leaves that time unscaled.
    bool Load(const qv::core::CSettingsGroup& group) override
    {
        CBallEffect::Load(group);
        if (m_Koef)
            ScaleTimeByDifficulty(m_Koef);
        return true;
    }
    // AttachOrProlong makes the whole decision. False means the ball does not take this effect, as
    // when an older one of the same name has received its time instead.
    bool OnAttach() override { return AttachOrProlong(); }
    // The copy is built without a name; CopyBaseFrom brings over the name and the state of the
    // countdown. The base knows nothing of Hits, so each value a derived kind adds must be copied
    // here by hand.
    BallEffectPtr Clone() const override
    {
        boost::intrusive_ptr<CTestBallEffect> copy(new CTestBallEffect("", m_Koef));
        copy->CopyBaseFrom(*this);
        copy->Hits = Hits;
        return copy;
    }

    // Lets the clone test compare group, speed and pause count of the two countdowns and see that
    // they are separate timers.
    const qv::core::CTimer* GetCountdownTimer() const { return GetCountdown().GetTimer(); }

    std::vector<qv::misc::Vector<float>> Hits; ///< a working value the copy must keep

private:
    const char* m_Koef;
};

struct BallEffectTest : ::testing::Test
{
    // Declared before the ball, so it is built first and destroyed last: the effects a ball
    // carries count on a group of this tree.
    gametest::GameTimerTree timers;
    // The difficulty is a singleton shared by all tests in the process, so the level found here is
    // put back in TearDown.
    int32_t savedLevel = CDifficulty::Instance().GetDifficultyLevel();
    boost::intrusive_ptr<CBall> ball{new CBall()};

    void SetUp() override
    {
        // The four attributes answer to levels 0 to 3. The red line leaves "hard" empty and
        // "expert" out, which gives the duration test both ways of having no value.
        gametest::InstallConstants("<difficulty_levels>"
                                   "<green_bonuses_koef easy=\"2\" normal=\"1.5\" hard=\"1\" expert=\"0.333\"/>"
                                   "<red_bonuses_koef easy=\"0.5\" normal=\"1\" hard=\"\"/>"
                                   "</difficulty_levels>");
    }
    void TearDown() override
    {
        CDifficulty::Instance().SetDifficultyLevel(savedLevel);
        gametest::InstallConstants("");
    }

    // Name and time go in through a settings group, as text, so a time such as "700.9" passes
    // through the loading code. A null time leaves the value out of the group.
    static boost::intrusive_ptr<CTestBallEffect> Make(const std::string& name, const char* time,
                                                      const char* koef = nullptr)
    {
        boost::intrusive_ptr<CTestBallEffect> e(new CTestBallEffect("", koef));
        qv::core::CSettingsGroup g;
        g.AddValue("name", name.c_str());
        if (time)
            g.AddValue("time", time);
        e->Load(g);
        return e;
    }
};

TEST_F(BallEffectTest, RunsOnTheBonusTimerOnceABallTakesIt)
{
    auto e = Make("fire", "500");
    EXPECT_EQ(e->GetBall(), nullptr);
    timers.Run(3, 50.0f);
    EXPECT_EQ(e->GetTime(), 500.0f); // paused until attached
    ASSERT_TRUE(ball->AddBallEffect(e));
    EXPECT_EQ(e->GetBall(), ball.get());
    ASSERT_EQ(ball->GetBallEffects().size(), 1u);
    EXPECT_EQ(ball->GetBallEffects().front(), e);

    // Four ticks of 50 ms take 200 from the full 500. The 150 ms that passed before the attach are
    // not charged.
    timers.Run(4, 50.0f);
    EXPECT_FLOAT_EQ(e->GetTime(), 300.0f);
    // Pausing the bonus group holds every ball effect.
    gametest::GameTimerTree::Get("bonus_main_timer")->Pause(true);
    timers.Run(4, 50.0f);
    EXPECT_FLOAT_EQ(e->GetTime(), 300.0f);
    gametest::GameTimerTree::Get("bonus_main_timer")->Pause(false);
    // Six ticks of 50 ms use up exactly the 300 ms that were left.
    timers.Run(6, 50.0f);
    ball->Update();
    EXPECT_TRUE(e->IsFinished());
    // Finishing and detaching are checked one update apart: the effect is marked finished after
    // the first, and must be gone from the ball, with no owner, after this one.
    ball->Update();
    EXPECT_EQ(ball->GetEffectCount(), 0u);
    EXPECT_EQ(e->GetOwner(), nullptr);
}

TEST_F(BallEffectTest, OwnersThatAreNotBallsAreRefused)
{
    gametest::Journal j;
    gametest::CProbeOwner level(j);
    boost::intrusive_ptr<kd::CBoard> paddle(new kd::CBoard());
    // The casts give both elements the same type, without which the type of the braced list could
    // not be deduced.
    for (kd::CEffectOwner* owner : {static_cast<kd::CEffectOwner*>(&level), static_cast<kd::CEffectOwner*>(paddle.get())})
    {
        auto e = Make("fire", "500");
        // A fresh capture for each owner, so the count of 1 stands for this refusal alone.
        qvtest::CLogCapture log;
        EXPECT_FALSE(owner->AddEffect(e));
        EXPECT_EQ(log.Count("ball effect \"fire\" refused"), 1);
        EXPECT_EQ(owner->GetEffectCount(), 0u);
        EXPECT_EQ(e->GetBall(), nullptr);
        timers.Run(3, 50.0f);
        EXPECT_EQ(e->GetTime(), 500.0f) << "a refused effect never starts its countdown";
    }
}

TEST_F(BallEffectTest, APickUpOfTheSameNameAddsItsTimeAndIsRefused)
{
    auto first = Make("fire", "1000");
    ASSERT_TRUE(ball->AddBallEffect(first));
    // 400 ms pass, leaving 600. The second effect's 700.9 counts as 700, so the first ends up with
    // 1300.
    timers.Run(4, 100.0f);
    auto again = Make("fire", "700.9");
    EXPECT_FALSE(ball->AddBallEffect(again));
    EXPECT_TRUE(again->IsFinished());
    EXPECT_FLOAT_EQ(first->GetTime(), 1300.0f);
    EXPECT_EQ(ball->GetBallEffects().size(), 1u);
    EXPECT_EQ(ball->GetEffectCount(), 1u);

    // Another name, or none, runs beside it.
    EXPECT_TRUE(ball->AddBallEffect(Make("ice", "100")));
    // An empty name matches nothing, not even another empty name. The ball ends with fire, ice and
    // two unnamed effects, four in all, and fire's time is untouched.
    EXPECT_TRUE(ball->AddBallEffect(Make("", "100")));
    EXPECT_TRUE(ball->AddBallEffect(Make("", "100")));
    EXPECT_EQ(ball->GetBallEffects().size(), 4u);
    EXPECT_FLOAT_EQ(first->GetTime(), 1300.0f);
}

TEST_F(BallEffectTest, DurationsScaleByTheDifficultyValueAndTruncate)
{
    struct Case
    {
        int32_t level;
        const char* koef;
        // The whole 1000 times the coefficient. For green on normal that is 1000 x 1.5 = 1500;
        // scaling 1000.9 first would give 1501 after truncation.
        float time;
    };
    // "hard" has an empty red value and "expert" none: both read 0.
    for (const Case& c : {Case{0, kd::kGreenBonusesKoef, 2000.0f}, Case{1, kd::kGreenBonusesKoef, 1500.0f},
                          Case{2, kd::kGreenBonusesKoef, 1000.0f}, Case{3, kd::kGreenBonusesKoef, 333.0f},
                          Case{0, kd::kRedBonusesKoef, 500.0f}, Case{1, kd::kRedBonusesKoef, 1000.0f},
                          Case{2, kd::kRedBonusesKoef, 0.0f}, Case{3, kd::kRedBonusesKoef, 0.0f}})
    {
        // The level must be set before Make, since the time is scaled while the effect loads.
        ASSERT_TRUE(CDifficulty::Instance().SetDifficultyLevel(c.level));
        // The loaded time is whole before it is scaled: 1000.9 counts as 1000.
        EXPECT_EQ(Make("f", "1000.9", c.koef)->GetTime(), c.time) << c.level << " " << c.koef;
    }
}

TEST_F(BallEffectTest, ACloneContinuesTheCountdownOnAnotherBall)
{
    auto e = Make("fire", "1000");
    ASSERT_TRUE(ball->AddBallEffect(e));
    // Leaves 700 of the 1000 ms, so a copy that restarted its countdown would show up as 1000.
    timers.Run(3, 100.0f);
    e->Hits.push_back(qv::misc::Vector<float>(1.0f, 2.0f));

    BallEffectPtr copy = e->Clone();
    auto* c = dynamic_cast<CTestBallEffect*>(copy.get());
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c, e.get());
    EXPECT_EQ(c->GetName(), "fire");
    EXPECT_EQ(c->GetOwner(), nullptr);
    EXPECT_FALSE(c->IsFinished());
    EXPECT_EQ(c->Hits.size(), 1u);
    // The copy needs a timer of its own in the same group. Equal speed and pause count make it run
    // on exactly as the source does.
    const qv::core::CTimer* src = e->GetCountdownTimer();
    const qv::core::CTimer* dst = c->GetCountdownTimer();
    EXPECT_NE(src, dst);
    EXPECT_EQ(dst->GetGroup(), gametest::GameTimerTree::Get("bonus_main_timer"));
    EXPECT_FLOAT_EQ(dst->GetTime(), 700.0f);
    EXPECT_FLOAT_EQ(dst->GetFrameDelta(), src->GetFrameDelta());
    EXPECT_EQ(dst->GetSpeed(), src->GetSpeed());
    EXPECT_EQ(dst->GetPauseCount(), src->GetPauseCount());

    // The copy of a running countdown runs too; the new ball's attach keeps it
    // running rather than stopping it.
    boost::intrusive_ptr<CBall> other(new CBall());
    ASSERT_TRUE(other->AddBallEffect(copy));
    // Both had 700 left at the moment of cloning and both lose 200, each on its own timer.
    timers.Run(2, 100.0f);
    EXPECT_FLOAT_EQ(c->GetTime(), 500.0f);
    EXPECT_FLOAT_EQ(e->GetTime(), 500.0f);

    // A finished effect's copy is finished; an unattached one's stays paused.
    e->SetFinished();
    // The source still has 500 ms left here, so the copy takes over the finished mark itself and
    // does not derive it from the time.
    EXPECT_TRUE(e->Clone()->IsFinished());
    auto waiting = Make("ice", "400");
    BallEffectPtr waitingCopy = waiting->Clone();
    timers.Run(2, 100.0f);
    EXPECT_FLOAT_EQ(waitingCopy->GetTime(), 400.0f);
}

TEST_F(BallEffectTest, TheBallEffectFactoryNamesMakeBallEffects)
{
    for (const char* type : {"ball_change_speed_effect", "bonus_drop_ball_effect", "bonus_brick_ball_effect",
                             "crazy_ball_effect", "rail_ball_effect", "explosive_ball_effect", "air_ball_effect",
                             "angry_ball_effect", "plasma_ball_effect"})
    {
        kd::EffectPtr made = kd::CEffectsFactory::Instance().CreateEffect(type, "");
        // A raw pointer into the object that made owns, valid only until the end of this pass of
        // the loop.
        auto* e = dynamic_cast<kd::CBallEffect*>(made.get());
        ASSERT_NE(e, nullptr) << type;
        EXPECT_EQ(e->GetName(), "");
        EXPECT_NE(dynamic_cast<kd::CBallEffect*>(e->Clone().get()), nullptr) << type;
    }
}

} // namespace
