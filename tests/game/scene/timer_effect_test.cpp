// Countdowns and timer effects on the game's timer tree, ticked by hand.
#include <gtest/gtest.h>

#include "EffectProbe.h"
#include "GameplayFixture.h"
#include "game/scene/TimerEffect.h"

namespace {

using gametest::CProbeOwner;
using gametest::CProlongingEffect;
using gametest::Journal;
using kd::EffectPtr;

// Drives countdowns by hand: effects are built from settings, given to an owner, and moved on by
// timer ticks and owner updates, which are separate steps. Ticks lower the remaining time, and a
// later Update finishes the effect. Members are destroyed in reverse order, so the owner goes
// before the journal it was built with and the timer tree.
struct TimerEffects : ::testing::Test
{
    gametest::GameTimerTree timers;
    Journal j;
    CProbeOwner owner{j};

    // A null time leaves the key out of the settings, while "" adds it with an empty value, so the
    // two cases stay distinct.
    boost::intrusive_ptr<CProlongingEffect> Make(const std::string& name, const char* time)
    {
        boost::intrusive_ptr<CProlongingEffect> e(new CProlongingEffect(name));
        qv::core::CSettingsGroup g;
        if (time)
            g.AddValue("time", time);
        e->Load(g);
        return e;
    }
};

TEST_F(TimerEffects, LoadedTimeIsTruncatedAndRunsOnlyOnceAttached)
{
    struct Case
    {
        const char* time;
        float loaded;
    };
    // Truncation is toward zero, so -2.7 loads as -2, not -3. Empty, absent and non-numeric text
    // all load as 0.
    for (const Case& c : {Case{"1500.9", 1500.0f}, Case{"-2.7", -2.0f}, Case{"", 0.0f}, Case{nullptr, 0.0f},
                          Case{"soon", 0.0f}})
        EXPECT_EQ(Make("t", c.time)->GetTime(), c.loaded) << (c.time ? c.time : "absent");

    auto e = Make("t", "100");
    timers.Run(5, 10.0f);
    EXPECT_EQ(e->GetTime(), 100.0f); // unattached: the countdown waits
    owner.AddEffect(e);
    // Five ticks of 10 take 50 from 100; the five before AddEffect took nothing.
    timers.Run(5, 10.0f);
    EXPECT_FLOAT_EQ(e->GetTime(), 50.0f);
    owner.Update();
    EXPECT_FALSE(e->IsFinished());
    timers.Run(5, 10.0f);
    owner.Update();
    EXPECT_TRUE(e->IsFinished());
    owner.Update();
    EXPECT_EQ(owner.GetEffectCount(), 0u);
}

TEST_F(TimerEffects, AbsentTimeFinishesAtTheFirstUpdate)
{
    auto e = Make("t", nullptr);
    owner.AddEffect(e);
    owner.Update();
    EXPECT_TRUE(e->IsFinished());
    // The effect still gets one update, even with no time to run.
    EXPECT_EQ(e->Updates, 1);
}

TEST_F(TimerEffects, ProlongSameEffectSumsTimesAndRefusesTheNewcomer)
{
    auto running = Make("bigger_ball", "1000");
    owner.AddEffect(running);
    timers.Run(4, 100.0f);
    auto again = Make("bigger_ball", "700.5");
    EXPECT_FALSE(owner.AddEffect(again));
    EXPECT_TRUE(again->IsFinished());
    EXPECT_EQ(owner.GetEffectCount(), 1u);
    // 1000 less 4 ticks of 100 leaves 600, and 700.5 loads as 700, giving 1300.
    EXPECT_FLOAT_EQ(running->GetTime(), 1300.0f);
    owner.Update();
    EXPECT_EQ(again->Updates, 0);

    // Another name, or no name, does not merge.
    EXPECT_TRUE(owner.AddEffect(Make("faster_ball", "10")));
    EXPECT_TRUE(owner.AddEffect(Make("", "10")));
    // Two unnamed effects in a row show that equal empty names do not count as a match.
    EXPECT_TRUE(owner.AddEffect(Make("", "10")));
    EXPECT_EQ(owner.GetEffectCount(), 4u);

    // A running effect of that name that keeps no time takes none: the
    // newcomer runs beside it.
    owner.AddEffect(EffectPtr(new gametest::CProbeEffect(j, "plain")));
    auto beside = Make("plain", "10");
    EXPECT_TRUE(owner.AddEffect(beside));
    EXPECT_FALSE(beside->IsFinished());
    EXPECT_EQ(owner.GetEffectCount(), 6u);
}

TEST_F(TimerEffects, PausedBonusGroupFreezesCountdowns)
{
    auto e = Make("t", "100");
    owner.AddEffect(e);
    gametest::GameTimerTree::Get("bonus_main_timer")->Pause(true);
    // 200 units pass, twice the countdown, so an unpaused effect would have run out.
    timers.Run(20, 10.0f);
    owner.Update();
    EXPECT_EQ(e->GetTime(), 100.0f);
    EXPECT_EQ(owner.GetEffectCount(), 1u);
    // Slowing a group above slows the countdown too.
    gametest::GameTimerTree::Get("bonus_main_timer")->Pause(false);
    gametest::GameTimerTree::Get("gameplay_timer")->SetK(0.5f);
    timers.Run(2, 10.0f);
    // 2 ticks of 10 at factor 0.5 take 10 from 100.
    EXPECT_FLOAT_EQ(e->GetTime(), 90.0f);
}

TEST_F(TimerEffects, DestroyingTheEffectRemovesItsTimer)
{
    const size_t before = qv::core::CTimeManager::Instance().GetTimerCount();
    {
        auto e = Make("t", "100");
        // The timer exists as soon as the effect is made, before any owner has it.
        EXPECT_EQ(qv::core::CTimeManager::Instance().GetTimerCount(), before + 1);
    }
    // No owner was given the effect, so leaving the scope drops its reference.
    EXPECT_EQ(qv::core::CTimeManager::Instance().GetTimerCount(), before);
}

} // namespace
