// The level-wide ball modifier: every ball in play gets "<B>_impl", one icon
// counts down while some ball still carries B at least as long as the level
// timer, a repeated pick-up adds its time, a rival ends the other family
// member, and data naming no "_impl" effect is logged and changes nothing.
#include <gtest/gtest.h>

#include "BallBonusFixture.h"
#include "game/play/paddle/BallModifyEffect.h"
#include "game/play/paddle/BallStateEffects.h"
#include "game/play/world/BonusIconPanel.h"
#include "support/LogCapture.h"

namespace {

using ballfx::BallBonusFixture;
using ballfx::Vec;
using kd::CBallsModifyLevelEffect;

struct BallModifyEffectTest : BallBonusFixture
{
    // Returns the panel's own list by reference, so each call shows the icons as they are at that
    // moment.
    const std::list<kd::IconObjectPtr>& Icons() { return Level->GetBonusIconPanel().GetIcons(); }
    // Gives -1 when the ball has no such effect or it is not a timer effect, so a missing effect
    // cannot be taken for one that has run down to 0.
    static float TimeOf(kd::CBall& ball, const char* name)
    {
        auto* e = dynamic_cast<kd::CTimerEffect*>(ball.FindEffect(name));
        return e ? e->GetTime() : -1.0f;
    }
    /// Frames of 20 ms through the level: its objects, then its effects.
    void Run(float ms)
    {
        // The duration is rounded up to whole frames: 1000 ms are 50 frames. The timers tick
        // before the level updates, so each update already sees the new time.
        for (float t = 0.0f; t < ms; t += 20.0f)
        {
            Timers.Tick(20.0f);
            Level->Update();
        }
    }
};

TEST_F(BallModifyEffectTest, EveryBallGetsTheEffectAndARepeatedPickUpAddsTimeUnderOneIcon)
{
    auto a = AddBall(Vec(300.0f, 400.0f), Vec(0.0f, -300.0f));
    auto b = AddBall(Vec(600.0f, 400.0f), Vec(0.0f, -300.0f));
    auto hidden = AddBall(Vec(700.0f, 400.0f), Vec(0.0f, -300.0f));
    // A hidden ball still counts as one in play: the loop below expects the full 3000 ms on it
    // too.
    Level->HideBall(hidden);
    auto first = Effect<CBallsModifyLevelEffect>("level_air");
    ASSERT_TRUE(Level->AddEffect(first));
    for (auto* ball : {a.get(), b.get(), hidden.get()})
        EXPECT_FLOAT_EQ(TimeOf(*ball, "air_ball_effect"), 3000.0f);
    ASSERT_EQ(Icons().size(), 1u);
    EXPECT_EQ(Icons().front().get(), first->GetIcon());
    EXPECT_FLOAT_EQ(first->GetTime(), 3000.0f);

    // 2000 of the 3000 ms remain, which the icon shows as 2 seconds. The next pick-up adds 3000 to
    // both the ball's and the level's countdown, giving 5000, with one frame of tolerance.
    Run(1000.0f);
    EXPECT_EQ(first->GetIcon()->GetValue(), 2);
    EXPECT_FALSE(Level->AddEffect(Effect<CBallsModifyLevelEffect>("level_air")));
    EXPECT_NEAR(TimeOf(*a, "air_ball_effect"), 5000.0f, 20.0f);
    EXPECT_NEAR(first->GetTime(), 5000.0f, 20.0f);
    EXPECT_EQ(Icons().size(), 1u);
    EXPECT_EQ(a->GetBallEffects().size(), 1u);
}

TEST_F(BallModifyEffectTest, TheIconLivesWhileSomeBallOutlastsTheLevelTimer)
{
    auto a = AddBall(Vec(300.0f, 400.0f), Vec(0.0f, -300.0f));
    auto b = AddBall(Vec(600.0f, 400.0f), Vec(0.0f, -300.0f));
    auto level = Effect<CBallsModifyLevelEffect>("level_air");
    ASSERT_TRUE(Level->AddEffect(level));
    // Ball a picks the ball effect up once more; ball b loses it to a rival.
    EXPECT_FALSE(a->AddBallEffect(Effect<kd::CAirBallEffect>("air_ball_effect_impl")));
    // Now ball a holds 6000 ms, ball b no longer has a running air effect, and the level timer
    // stands at 3000. Ball a alone must keep the icon alive.
    ASSERT_TRUE(b->AddBallEffect(Effect<kd::CRailBallEffect>("rail_plain")));
    Run(2000.0f);
    EXPECT_FALSE(level->IsFinished());
    EXPECT_FALSE(level->GetIcon()->IsExpired());
    EXPECT_EQ(level->GetIcon()->GetValue(), 1);
    // 3040 ms in all, two frames beyond the level timer's 3000, which leaves room for finishing
    // and detaching. Ball a still has about 2960 left.
    Run(1040.0f);
    EXPECT_EQ(Level->FindEffect("level_air_ball_effect"), nullptr) << "the level timer ran out";
    EXPECT_TRUE(level->GetIcon()->IsExpired());
    EXPECT_GT(TimeOf(*a, "air_ball_effect"), 2000.0f) << "the ball keeps its own time";
}

TEST_F(BallModifyEffectTest, WhenNoBallCarriesTheEffectAnyMoreTheIconGoes)
{
    auto a = AddBall(Vec(300.0f, 400.0f), Vec(0.0f, -300.0f));
    auto level = Effect<CBallsModifyLevelEffect>("level_air");
    ASSERT_TRUE(Level->AddEffect(level));
    Run(100.0f);
    // This only marks the ball. The level drops it in the next update, and because objects go
    // before effects, the modifier finds no carrier in that same frame.
    a->SetDead(true); // the ball is lost
    Run(20.0f);
    EXPECT_TRUE(Level->GetBalls().empty());
    EXPECT_TRUE(level->IsFinished());
    // The icon is checked one frame after the modifier has finished.
    Run(20.0f);
    EXPECT_TRUE(level->GetIcon()->IsExpired());
    EXPECT_GT(level->GetTime(), 2000.0f) << "though its own time still runs";
}

TEST_F(BallModifyEffectTest, ARivalEndsTheOtherLevelEffectAndItsBallsChangeState)
{
    auto a = AddBall(Vec(300.0f, 400.0f), Vec(0.0f, -300.0f));
    auto air = Effect<CBallsModifyLevelEffect>("level_air");
    ASSERT_TRUE(Level->AddEffect(air));
    auto rail = Effect<CBallsModifyLevelEffect>("level_rail");
    ASSERT_TRUE(Level->AddEffect(rail));
    // No frame has run since the second pick-up, so this and the next two checks show that the
    // rival acts during the attach itself, on the level and on the ball.
    EXPECT_TRUE(air->IsFinished());
    EXPECT_TRUE(a->FindEffect("air_ball_effect")->IsFinished());
    EXPECT_FLOAT_EQ(TimeOf(*a, "rail_ball_effect"), 2000.0f);
    Run(40.0f);
    EXPECT_TRUE(air->GetIcon()->IsExpired());
    EXPECT_FALSE(rail->GetIcon()->IsExpired());
    EXPECT_TRUE(a->HasStateFlag(kd::CBall::StatePassThrough));
}

TEST_F(BallModifyEffectTest, NoImplEffectIsLoggedAndRefusedWhileALevelWithoutBallsFinishesAtOnce)
{
    auto a = AddBall(Vec(300.0f, 400.0f), Vec(0.0f, -300.0f));
    {
        qvtest::CLogCapture log;
        // There is a ball in play here, so the refusal comes from the missing effect and not from
        // a lack of balls.
        auto ghost = Effect<CBallsModifyLevelEffect>("level_ghost");
        EXPECT_FALSE(Level->AddEffect(ghost));
        EXPECT_EQ(log.Count("ghost_impl"), 1);
        EXPECT_EQ(Icons().size(), 0u);
        EXPECT_EQ(a->GetEffectCount(), 0u);
    }
    a->SetDead(true);
    Run(20.0f);
    ASSERT_TRUE(Level->GetBalls().empty());
    auto empty = Effect<CBallsModifyLevelEffect>("level_air");
    // Having no ball is no reason to refuse: the modifier attaches and shows its icon, then ends
    // within the two frames below because nothing carries its effect.
    ASSERT_TRUE(Level->AddEffect(empty));
    EXPECT_EQ(Icons().size(), 1u);
    Run(40.0f);
    EXPECT_TRUE(empty->GetIcon()->IsExpired());
    EXPECT_EQ(Level->FindEffect("level_air_ball_effect"), nullptr);
}

} // namespace
