// The timer tree through the engine's Lua API: scripts in
// tests/qv/core/scripts/timers.lua, one test function each, against a time
// manager on a clock the scripts move.
#include "qv/core/InternString.h"
#include "qv/core/TimeManager.h"
#include "support/TestClock.h"
#include "qv/lua/BindingFixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using qv::core::CTimeManager;

// The current time and manager are static because Lua calls plain functions that have no fixture
// pointer. SetUp fills them in and TearDown clears the manager.
class TimerScripts : public qvtest::BindingTest
{
protected:
    void SetUp() override
    {
        // Time starts again at 1000 ms for each test, and from then on it moves only through
        // TickAfter.
        s_Now = 1000.0;
        CTimeManager::SetClock([] { return s_Now; });
        m_Manager.reset(new CTimeManager());
        // Must be set before the first TickAfter, which ticks through this pointer.
        s_Current = m_Manager.get();
        TickAfter(20.0); // the first frame absorbs the manager's initial offset
        // The engine's own: a group and a timer no script made.
        m_Game = m_Manager->AttachGroupTimer("game");
        m_EngineTimer = m_Game->AttachTimer();
        {
            qvbind::CurrentHostScope scope(&Lua());
            qvbind::i::PushByPointer(&Lua(), L(), m_Manager.get());
            lua_setglobal(L(), "tm");
            qvbind::i::PushByPointer(&Lua(), L(), m_EngineTimer.get());
            lua_setglobal(L(), "engine_timer");
        }
        // Both helpers are registered before the script file runs, so its code can use them from
        // the start.
        lua_register(L(), "tick", &LuaTick);
        lua_register(L(), "counts", &LuaCounts);
        ASSERT_TRUE(RunScript("tests/qv/core/scripts/timers.lua"));
    }
    // The base class outlives this class's members, so wrappers left to it would be finalised
    // after m_Manager had gone. Collecting here keeps the order right.
    void TearDown() override
    {
        // The wrappers left remove their timers now, while the manager is there.
        Collect();
        s_Current = nullptr;
        qvtest::UseSteadyClock();
    }

    static void TickAfter(double ms)
    {
        s_Now += ms;
        s_Current->Tick();
    }

    // Declared before the group and timer pointers, so those are released first and the manager
    // last.
    std::unique_ptr<CTimeManager> m_Manager;
    qv::core::GroupTimerPtr m_Game;
    qv::core::TimerPtr m_EngineTimer;

private:
    static int LuaTick(lua_State* L)
    {
        // A missing or non-numeric argument raises a Lua error before the clock is moved.
        TickAfter(luaL_checknumber(L, 1));
        return 0;
    }
    static int LuaCounts(lua_State* L)
    {
        // Scripts receive two results in this order: timers, then groups.
        lua_pushnumber(L, static_cast<lua_Number>(s_Current->GetTimerCount()));
        lua_pushnumber(L, static_cast<lua_Number>(s_Current->GetGroupCount()));
        return 2;
    }

    static inline double s_Now = 0.0;
    static inline CTimeManager* s_Current = nullptr;
};

// The parameter is added in a derived class so that the plain tests below can use TimerScripts
// without one.
class TimersScript : public TimerScripts, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(TimersScript, Passes)
{
    EXPECT_TRUE(Run(std::string(GetParam()) + "() test.collect()"));
}

INSTANTIATE_TEST_SUITE_P(Lua, TimersScript,
                         ::testing::Values("test_rates", "test_groups_scale_and_freeze_their_timers", "test_pause_counts_nest",
                                           "test_finding_groups", "test_wrappers_own_their_timers",
                                           "test_group_wrappers_own_their_subtree", "test_wrapper_refusals",
                                           "test_read_only_values", "test_ids_keep_their_group"));

TEST_F(TimerScripts, TheEnginesGroupOutlivesARefusedWrapper)
{
    // After the script has tried to wrap the engine's group and its garbage is collected, the
    // group must still be attached and be found under its name as the same object.
    EXPECT_TRUE(Run("test_wrapper_refusals() test.collect()"));
    EXPECT_TRUE(m_Game->IsAttached());
    EXPECT_EQ(m_Manager->GetTimer("game"), m_Game.get());
    EXPECT_TRUE(m_EngineTimer->IsAttached());
}

TEST_F(TimerScripts, LookingUpANameDoesNotPoolIt)
{
    // The count is taken before the lookups, one in the manager and one in a child group. A lookup
    // that interned its argument would make the pool grow with each unknown name.
    const size_t pooled = qv::core::InternedCount();
    EXPECT_TRUE(Run("assert(tm.GetTimer('a name no group ever had') == nil)"
                    "assert(tm.GetTimer('game').GetChildGroupTimer('nor this one') == nil)"));
    EXPECT_EQ(pooled, qv::core::InternedCount());
}

} // namespace
