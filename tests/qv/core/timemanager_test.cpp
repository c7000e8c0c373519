// Timer tree behaviour against a fake clock.
#include "qv/core/TimeManager.h"

#include <gtest/gtest.h>

#include <memory>

using qv::core::CGroupTimer;
using qv::core::CTimeManager;
using qv::core::CTimer;
using qv::core::GroupTimerPtr;
using qv::core::TimerPtr;

namespace {

// Checks a tree of group timers and timers that advances in frame steps, on a hand-driven clock so
// that the expected times are plain arithmetic. A test builds nodes through the manager or a group
// and moves the clock with TickAfter; Tick then carries the step from the root downwards, where
// speed factors and pauses scale or stop it. Tests that want round numbers call SettleFirstTick
// first, because the first step comes out 20 ms short. The later cases turn to structure: names,
// copies, removal, moves between parents, and what a holder still sees once its node has left the
// tree.
class TimeManagerTest : public ::testing::Test
{
protected:
    // The clock goes in before the manager is made, because the manager's times count from the
    // reading at that point: a tick at 5005 is 5 ms in. With a start of 0 the tests could not tell
    // relative times from raw clock readings.
    void SetUp() override
    {
        s_Now = 5000.0;
        CTimeManager::SetClock([] { return s_Now; });
        m_Manager.reset(new CTimeManager());
    }
    void TearDown() override
    {
        m_Manager.reset();
        // The empty function hands time back to the default clock, which the TimeManagerClock test
        // needs, as it runs without this fixture.
        CTimeManager::SetClock(CTimeManager::ClockFunction());
    }

    // Moves the fake clock and runs one frame.
    void TickAfter(double ms)
    {
        // The clock has to move before Tick reads it, so that ms is the step this very frame sees,
        // before the cap, the pauses and the speeds apply.
        s_Now += ms;
        m_Manager->Tick();
    }
    // A first tick that absorbs the initial 20 ms pause offset (step 0).
    void SettleFirstTick() { TickAfter(20.0); }

    // Static so that the clock's lambda, which captures nothing, can read it. The value outlives a
    // single test, hence the reset in SetUp.
    static double s_Now;
    std::unique_ptr<CTimeManager> m_Manager;
};

double TimeManagerTest::s_Now = 0.0;

TEST_F(TimeManagerTest, StartsAtZeroBeforeTheFirstTick)
{
    EXPECT_EQ(0, m_Manager->GetFrameDelta());
    EXPECT_EQ(0.0f, g_CurrentTimeMs);
    EXPECT_EQ(0.0f, m_Manager->GetTime());
    // The root counts as a group, so a new manager reports 1.
    EXPECT_EQ(1u, m_Manager->GetGroupCount());
    TimerPtr timer = m_Manager->AttachTimer();
    EXPECT_EQ(0.0f, timer->GetTime());
    EXPECT_EQ(1.0f, timer->GetK());
    EXPECT_FALSE(timer->IsPaused());
    EXPECT_EQ(m_Manager->GetRoot(), timer->GetGroup());
}

// 5 ms have passed and the offset takes off 20, which leaves a step of -15. The step is not
// clamped at zero, so code that reads the frame delta must cope with a negative one on the first
// frame.
TEST_F(TimeManagerTest, FirstTickWithinThePauseOffsetStepsBackwards)
{
    TimerPtr timer = m_Manager->AttachTimer();
    TickAfter(5.0);
    EXPECT_FLOAT_EQ(-15.0f, timer->GetTime());
    EXPECT_EQ(-15, m_Manager->GetFrameDelta());
    EXPECT_FLOAT_EQ(-15.0f, g_CurrentTimeMs);
}

TEST_F(TimeManagerTest, LongStallIsCappedAtHalfASecond)
{
    TimerPtr timer = m_Manager->AttachTimer();
    SettleFirstTick();
    TickAfter(16.0);
    EXPECT_FLOAT_EQ(16.0f, timer->GetTime());
    // The timers get 500 of these 2000 ms, so 16 + 500 = 516, and GetAppTime adds up the same
    // shortened steps. GetTime goes to 16 + 2000 = 2016, so the two stay 1500 ms apart from here
    // on.
    TickAfter(2000.0);
    EXPECT_FLOAT_EQ(516.0f, timer->GetTime());
    EXPECT_FLOAT_EQ(500.0f, timer->GetFrameDelta());
    EXPECT_EQ(500, m_Manager->GetFrameDelta());
    EXPECT_FLOAT_EQ(516.0f, m_Manager->GetAppTime());
    // The current time itself follows the clock.
    EXPECT_FLOAT_EQ(2016.0f, m_Manager->GetTime());
    EXPECT_FLOAT_EQ(2016.0f, g_CurrentTimeMs);
}

TEST_F(TimeManagerTest, NestedPauseWithTicksGivesZeroDeltas)
{
    TimerPtr timer = m_Manager->AttachTimer();
    SettleFirstTick();
    // Pauses are counted: two of them need two resumes, and the first resume leaves the manager
    // paused, so the tick after it still has a zero step. GetTime moves on meanwhile, because the
    // ticks go on.
    m_Manager->Pause(true);
    m_Manager->Pause(true);
    TickAfter(100.0);
    EXPECT_EQ(0.0f, timer->GetTime());
    EXPECT_EQ(0.0f, timer->GetFrameDelta());
    EXPECT_FLOAT_EQ(100.0f, m_Manager->GetTime());
    m_Manager->Pause(false);
    EXPECT_TRUE(m_Manager->IsPaused());
    TickAfter(100.0);
    EXPECT_EQ(0.0f, timer->GetTime());
    m_Manager->Pause(false);
    EXPECT_FALSE(m_Manager->IsPaused());
    // The 200 ms of the pause are not made up. The ticks made during it have used them, so the
    // first step after the resume is just 30.
    TickAfter(30.0);
    EXPECT_FLOAT_EQ(30.0f, timer->GetTime());
    // A resume without a pause is ignored.
    m_Manager->Pause(false);
    EXPECT_FALSE(m_Manager->IsPaused());
}

TEST_F(TimeManagerTest, ResumeAfterAnIdlePauseDoesNotJump)
{
    TimerPtr timer = m_Manager->AttachTimer();
    SettleFirstTick();
    TickAfter(40.0);
    const float before = m_Manager->GetTime();
    m_Manager->Pause(true);
    s_Now += 10000.0; // inactive application: no ticks
    // No tick has used up the gap here, so the resume itself must take the 10000 ms out. Otherwise
    // the next step would be 10025 ms, capped to 500, instead of 25.
    m_Manager->Pause(false);
    EXPECT_FLOAT_EQ(before, m_Manager->GetTime());
    TickAfter(25.0);
    EXPECT_FLOAT_EQ(25.0f, timer->GetFrameDelta());
    EXPECT_FLOAT_EQ(65.0f, timer->GetTime());
    EXPECT_FLOAT_EQ(before + 25.0f, m_Manager->GetTime());
}

TEST_F(TimeManagerTest, SpeedsMultiplyDownTheChain)
{
    GroupTimerPtr slow = m_Manager->AttachGroupTimer("slow");
    slow->SetK(0.5f);
    TimerPtr fast = slow->AttachTimer();
    fast->SetK(2.0f);
    TimerPtr plain = slow->AttachTimer();
    GroupTimerPtr inner = slow->AttachGroupTimer("inner");
    TimerPtr deep = inner->AttachTimer();
    SettleFirstTick();
    // The step is multiplied by the factors on the way down: fast gets 100 * 0.5 * 2 = 100, plain
    // gets 100 * 0.5 = 50, and deep gets the same 50 because inner has factor 1.
    TickAfter(100.0);
    EXPECT_FLOAT_EQ(50.0f, slow->GetTime());
    EXPECT_FLOAT_EQ(100.0f, fast->GetTime());
    EXPECT_FLOAT_EQ(50.0f, plain->GetTime());
    EXPECT_FLOAT_EQ(50.0f, deep->GetTime());

    // A paused group stops everything below it.
    slow->Pause(true);
    TickAfter(100.0);
    EXPECT_FLOAT_EQ(100.0f, fast->GetTime());
    EXPECT_FLOAT_EQ(50.0f, deep->GetTime());
    EXPECT_EQ(0.0f, deep->GetFrameDelta());
    slow->Pause(false);

    fast->SetK(-1.0f); // runs backwards
    // The step is 100 * 0.5 * -1 = -50, which takes fast from 100 back to 50. The time spent
    // paused adds nothing.
    TickAfter(100.0);
    EXPECT_FLOAT_EQ(50.0f, fast->GetTime());
}

TEST_F(TimeManagerTest, SpeedFactorsAreTruncatedAndClampedToTheField)
{
    struct Case { float k; int16_t speed; };
    const Case cases[] = {
        {1.0f, 1000}, {0.0005f, 0}, {-0.0005f, 0}, {2.5f, 2500}, {-1.25f, -1250},
        {32.7f, 32700}, {32.768f, 32767}, {-32.768f, -32768}, {40.0f, 32767}, {-40.0f, -32768}, {1e30f, 32767}, {-1e30f, -32768},
    };
    TimerPtr timer = m_Manager->AttachTimer();
    for (const Case& c : cases)
    {
        timer->SetK(c.k);
        EXPECT_EQ(c.speed, timer->GetSpeed()) << "k = " << c.k;
    }
    // A speed of 0 and a pause are separate states: the timer stands still yet does not count as
    // paused, so IsPaused alone does not tell whether a timer advances.
    timer->SetK(0.0005f);
    SettleFirstTick();
    TickAfter(100.0);
    EXPECT_EQ(0.0f, timer->GetTime());
    EXPECT_FALSE(timer->IsPaused());
}

TEST_F(TimeManagerTest, PauseCountSaturatesInsteadOfWrapping)
{
    TimerPtr timer = m_Manager->AttachTimer();
    // 70000 is past the 65535 that the count can hold; wrapping would leave 4464. Pauses beyond
    // the cap are lost, so one resume gives 65534, and pauses and resumes no longer pair up after
    // that.
    for (int i = 0; i < 70000; ++i)
        timer->Pause(true);
    EXPECT_EQ(0xFFFF, timer->GetPauseCount());
    EXPECT_TRUE(timer->IsPaused());
    timer->Pause(false);
    EXPECT_EQ(0xFFFE, timer->GetPauseCount());
}

TEST_F(TimeManagerTest, NamesMapKeepsTheLatestGroupAndForgetsOnlyItsOwnNameOnRemoval)
{
    GroupTimerPtr first = m_Manager->AttachGroupTimer("level");
    GroupTimerPtr second = m_Manager->AttachGroupTimer("level");
    EXPECT_EQ(second.get(), m_Manager->GetTimer("level"));
    // An empty id marks an unnamed group, as clones are, so looking one up finds nothing instead
    // of some unnamed group.
    EXPECT_EQ(nullptr, m_Manager->GetTimer(""));
    EXPECT_EQ(nullptr, m_Manager->GetTimer(nullptr));
    // Removing the older group leaves the name with the group it now names.
    first->Destroy();
    // Removal has to compare the group and not just the name: erasing "level" blindly would lose
    // the entry that second has taken over.
    EXPECT_EQ(second.get(), m_Manager->GetTimer("level"));
    EXPECT_TRUE(second->IsAttached());
    EXPECT_EQ(second.get(), m_Manager->GetRoot()->GetChildGroupTimer("level"));
    EXPECT_EQ(nullptr, m_Manager->GetRoot()->GetChildGroupTimer(""));
    second->Destroy();
    EXPECT_EQ(nullptr, m_Manager->GetTimer("level"));
    // The name is free for a new group again.
    GroupTimerPtr third = m_Manager->AttachGroupTimer("level");
    EXPECT_EQ(third.get(), m_Manager->GetTimer("level"));
}

TEST_F(TimeManagerTest, CloneCopiesTheSubtreeUnnamed)
{
    GroupTimerPtr menu = m_Manager->AttachGroupTimer("menu");
    GroupTimerPtr fades = menu->AttachGroupTimer("fades");
    TimerPtr a = menu->AttachTimer();
    TimerPtr b = fades->AttachTimer();
    SettleFirstTick();
    TickAfter(40.0);
    // Set after the tick, so the copy must show the present speed with the time gathered at the
    // old one: 40 ms, not 80.
    menu->SetK(2.0f);
    menu->Pause(true);
    b->SetK(3.0f);
    a->SetTime(7.0f);

    GroupTimerPtr copy = menu->Clone();
    EXPECT_EQ(m_Manager->GetRoot(), copy->GetParent());
    // The copies drop their names. A later group takes over a name already in use, so a named copy
    // would displace menu and fades in the lookup.
    EXPECT_TRUE(copy->GetId().empty());
    EXPECT_EQ(menu.get(), m_Manager->GetTimer("menu"));
    EXPECT_EQ(2000, copy->GetSpeed());
    EXPECT_EQ(1, copy->GetPauseCount());
    EXPECT_FLOAT_EQ(40.0f, copy->GetTime());
    EXPECT_FLOAT_EQ(40.0f, copy->GetFrameDelta());
    ASSERT_EQ(1u, copy->GetTimers().size());
    EXPECT_FLOAT_EQ(7.0f, (*copy->GetTimers().begin())->GetTime());
    ASSERT_EQ(1u, copy->GetChildren().size());
    CGroupTimer* copiedFades = *copy->GetChildren().begin();
    EXPECT_TRUE(copiedFades->GetId().empty());
    EXPECT_EQ(nullptr, copy->GetChildGroupTimer("fades"));
    ASSERT_EQ(1u, copiedFades->GetTimers().size());
    EXPECT_EQ(3000, (*copiedFades->GetTimers().begin())->GetSpeed());
    EXPECT_EQ(fades.get(), m_Manager->GetTimer("fades"));

    TimerPtr timerCopy = b->Clone();
    // Without an argument a timer's clone joins the group of its source; with one it joins the
    // group given.
    EXPECT_EQ(fades.get(), timerCopy->GetGroup());
    EXPECT_EQ(3000, timerCopy->GetSpeed());
    TimerPtr moved = b->Clone(m_Manager->GetRoot());
    EXPECT_EQ(m_Manager->GetRoot(), moved->GetGroup());
}

TEST_F(TimeManagerTest, CloneIntoItsOwnSubtreeTerminates)
{
    GroupTimerPtr top = m_Manager->AttachGroupTimer("top");
    GroupTimerPtr mid = top->AttachGroupTimer("mid");
    mid->AttachTimer();
    const size_t groupsBefore = m_Manager->GetGroupCount();
    // Root, top and mid make three groups, and the copy adds two. While top is copied into mid,
    // mid gains a child that is itself part of the copy; a walk that picked up this new child
    // would go on copying its own output without end.
    GroupTimerPtr copy = top->Clone(mid.get());
    EXPECT_EQ(mid.get(), copy->GetParent());
    EXPECT_EQ(groupsBefore + 2, m_Manager->GetGroupCount());
    EXPECT_EQ(1u, copy->GetChildren().size());
}

TEST_F(TimeManagerTest, RemovingAGroupDetachesItsSubtreeAndHoldersStayValid)
{
    GroupTimerPtr level = m_Manager->AttachGroupTimer("level");
    GroupTimerPtr effects = level->AttachGroupTimer("effects");
    TimerPtr ball = level->AttachTimer();
    TimerPtr glow = effects->AttachTimer();
    TimerPtr menu = m_Manager->AttachTimer();
    EXPECT_EQ(3u, m_Manager->GetGroupCount());
    EXPECT_EQ(3u, m_Manager->GetTimerCount());

    // Takes effects, ball and glow along, and the name "effects" with them. What remains is the
    // root and the menu timer that hangs directly in it.
    level->Destroy();
    EXPECT_EQ(1u, m_Manager->GetGroupCount());
    EXPECT_EQ(1u, m_Manager->GetTimerCount());
    EXPECT_EQ(nullptr, m_Manager->GetTimer("effects"));
    for (const qv::core::CTimerNode* node :
         {static_cast<qv::core::CTimerNode*>(level.get()), static_cast<qv::core::CTimerNode*>(effects.get()),
          static_cast<qv::core::CTimerNode*>(ball.get()), static_cast<qv::core::CTimerNode*>(glow.get())})
    {
        EXPECT_FALSE(node->IsAttached());
        EXPECT_EQ(1u, node->GetRefCount()); // only the holder's reference is left
    }
    // Links between nodes removed together are cleared too, so a holder of glow gets null and not
    // a pointer to a group that may be gone.
    EXPECT_EQ(nullptr, glow->GetGroup());
    EXPECT_EQ(nullptr, effects->GetParent());

    SettleFirstTick();
    TickAfter(50.0);
    EXPECT_EQ(0.0f, glow->GetTime());
    EXPECT_FLOAT_EQ(50.0f, menu->GetTime());

    // Detached nodes are inert: structural calls are refused, removal is a no-op.
    EXPECT_FALSE(glow->SetGroup(m_Manager->GetRoot()));
    EXPECT_FALSE(effects->SetParent(m_Manager->GetRoot()));
    glow->Destroy();
    m_Manager->RemoveGroupTimer(level.get());
    m_Manager->RemoveTimer(ball.get());
    glow->SetK(2.0f);
    EXPECT_FLOAT_EQ(2.0f, glow->GetK());
    // Nothing can be hung under a removed group.
    TimerPtr stray = m_Manager->AttachTimer(level.get());
    // The attach does not fail but falls back to the root, so the caller gets a running timer in
    // another group than the one asked for.
    EXPECT_EQ(m_Manager->GetRoot(), stray->GetGroup());
}

TEST_F(TimeManagerTest, ParentChangeThatMakesACycleIsRefused)
{
    GroupTimerPtr a = m_Manager->AttachGroupTimer("a");
    GroupTimerPtr b = a->AttachGroupTimer("b");
    GroupTimerPtr c = b->AttachGroupTimer("c");
    // The chain is root, a, b, c. Hanging a under c would close a ring cut off from the root, so
    // it is refused, as are a group under itself and the root under another group. A refused call
    // leaves the old parent in place.
    EXPECT_FALSE(a->SetParent(c.get()));
    EXPECT_FALSE(a->SetParent(a.get()));
    EXPECT_FALSE(m_Manager->GetRoot()->SetParent(c.get()));
    EXPECT_EQ(m_Manager->GetRoot(), a->GetParent());

    EXPECT_TRUE(c->SetParent(m_Manager->GetRoot()));
    // The same call is legal once c hangs on the root: the chain is now root, c, a, b.
    EXPECT_TRUE(a->SetParent(c.get()));
    EXPECT_EQ(c.get(), a->GetParent());
    EXPECT_EQ(a.get(), c->GetChildGroupTimer("a"));

    // A parentless group is kept but not advanced.
    TimerPtr t = b->AttachTimer();
    // A null parent is not a removal. The nodes stay attached, but steps come down from the root
    // and no longer reach t, two levels below.
    EXPECT_TRUE(a->SetParent(nullptr));
    SettleFirstTick();
    TickAfter(10.0);
    EXPECT_EQ(0.0f, t->GetTime());
    EXPECT_TRUE(a->IsAttached());

    // The root stays.
    m_Manager->RemoveGroupTimer(m_Manager->GetRoot());
    EXPECT_TRUE(m_Manager->GetRoot()->IsAttached());
}

TEST_F(TimeManagerTest, TimerChangesGroup)
{
    GroupTimerPtr half = m_Manager->AttachGroupTimer("half");
    half->SetK(0.5f);
    TimerPtr timer = m_Manager->AttachTimer();
    EXPECT_TRUE(timer->SetGroup(half.get()));
    EXPECT_EQ(1u, half->GetTimers().count(timer.get()));
    EXPECT_EQ(0u, m_Manager->GetRoot()->GetTimers().count(timer.get()));
    SettleFirstTick();
    TickAfter(100.0);
    EXPECT_FLOAT_EQ(50.0f, timer->GetTime());
    // As with a parentless group, the timer keeps its time and stays attached; it is Destroy that
    // detaches it.
    EXPECT_TRUE(timer->SetGroup(nullptr));
    TickAfter(100.0);
    EXPECT_FLOAT_EQ(50.0f, timer->GetTime());
    EXPECT_TRUE(timer->IsAttached());
    timer->Destroy();
    EXPECT_FALSE(timer->IsAttached());
}

TEST_F(TimeManagerTest, DestroyedManagerLeavesHoldersWithDetachedNodes)
{
    GroupTimerPtr group = m_Manager->AttachGroupTimer("g");
    TimerPtr timer = group->AttachTimer();
    // The manager's references go with it, while the nodes live on through group and timer. A
    // count of 1 shows that the destroyed tree kept no reference to the timer.
    m_Manager.reset();
    EXPECT_FALSE(group->IsAttached());
    EXPECT_FALSE(timer->IsAttached());
    EXPECT_EQ(1u, timer->GetRefCount());
}

// The upper bound of 10 s leaves room for a slow machine, yet a time counted from a much earlier
// zero would exceed it.
TEST(TimeManagerClock, RealTimeUsesTheSteadyClockByDefault)
{
    CTimeManager manager;
    const float t0 = CTimeManager::GetRealTime();
    EXPECT_GE(t0, 0.0f);
    EXPECT_LT(t0, 10000.0f);
    EXPECT_GE(CTimeManager::GetRealTime(), t0);
}

} // namespace
