// The timer tree through the engine's Lua API: scripts in
// tests/qv/core/scripts/timers.lua, one test function each, against a time
// manager on a clock the scripts move.
#include "qv/core/InternString.h"
#include "qv/core/TimeManager.h"
#include "qv/lua/qvbind/Bind.h"
#include "support/BindScripts.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using qv::core::CTimeManager;

class TimerScripts
{
public:
    TimerScripts()
    {
        s_Now = 1000.0;
        CTimeManager::SetClock([] { return s_Now; });
        m_Manager.reset(new CTimeManager());
        s_Current = m_Manager.get();
        TickAfter(20.0); // the first frame absorbs the manager's initial offset
        // The engine's own: a group and a timer no script made.
        m_Game = m_Manager->AttachGroupTimer("game");
        m_EngineTimer = m_Game->AttachTimer();

        m_Scripts.reset(new qvtest::BindScripts());
        lua_State* L = m_Scripts->L();
        {
            qvbind::CurrentHostScope scope(&m_Scripts->Lua());
            qvbind::i::PushByPointer(&m_Scripts->Lua(), L, m_Manager.get());
            lua_setglobal(L, "tm");
            qvbind::i::PushByPointer(&m_Scripts->Lua(), L, m_EngineTimer.get());
            lua_setglobal(L, "engine_timer");
        }
        lua_register(L, "tick", &LuaTick);
        lua_register(L, "counts", &LuaCounts);
        m_Loaded = m_Scripts->Load("tests/qv/core/scripts/timers.lua");
    }
    ~TimerScripts()
    {
        m_Scripts.reset(); // the state goes first: its wrappers remove their timers from the manager
        m_EngineTimer.reset();
        m_Game.reset();
        m_Manager.reset();
        s_Current = nullptr;
        CTimeManager::SetClock(CTimeManager::ClockFunction());
    }

    bool Loaded() const { return m_Loaded; }
    qvtest::BindScripts& Scripts() { return *m_Scripts; }
    CTimeManager& Manager() { return *m_Manager; }
    qv::core::CGroupTimer& Game() { return *m_Game; }

    static void TickAfter(double ms)
    {
        s_Now += ms;
        s_Current->Tick();
    }

private:
    static int LuaTick(lua_State* L)
    {
        TickAfter(luaL_checknumber(L, 1));
        return 0;
    }
    static int LuaCounts(lua_State* L)
    {
        lua_pushnumber(L, static_cast<lua_Number>(s_Current->GetTimerCount()));
        lua_pushnumber(L, static_cast<lua_Number>(s_Current->GetGroupCount()));
        return 2;
    }

    static inline double s_Now = 0.0;
    static inline CTimeManager* s_Current = nullptr;
    std::unique_ptr<CTimeManager> m_Manager;
    qv::core::GroupTimerPtr m_Game;
    qv::core::TimerPtr m_EngineTimer;
    std::unique_ptr<qvtest::BindScripts> m_Scripts;
    bool m_Loaded = false;
};

class TimersScript : public ::testing::TestWithParam<const char*>
{
};

TEST_P(TimersScript, PassesWithoutReports)
{
    TimerScripts timers;
    ASSERT_TRUE(timers.Loaded());
    std::vector<std::string> reports = timers.Scripts().Call(GetParam());
    EXPECT_TRUE(reports.empty()) << qvtest::Joined(reports);
}

INSTANTIATE_TEST_SUITE_P(Lua, TimersScript,
                         ::testing::Values("test_rates", "test_groups_scale_and_freeze_their_timers", "test_pause_counts_nest",
                                           "test_finding_groups", "test_wrappers_own_their_timers",
                                           "test_group_wrappers_own_their_subtree"));

TEST(TimersBinding, WrappersTakeOnlyWhatAScriptMadeAndNoOtherWrapperHolds)
{
    TimerScripts timers;
    ASSERT_TRUE(timers.Loaded());
    std::vector<std::string> reports = timers.Scripts().Call("test_wrapper_refusals");
    ASSERT_EQ(4u, reports.size()) << qvtest::Joined(reports);
    EXPECT_EQ(0u, reports[0].find("CGroupTimerWrapper: only a group a script attached")) << reports[0];
    for (size_t i = 1; i < 4; ++i)
        EXPECT_EQ(0u, reports[i].find("CTimerWrapper: only a timer a script attached")) << reports[i];
    EXPECT_TRUE(timers.Game().IsAttached());
    EXPECT_EQ(timers.Manager().GetTimer("game"), &timers.Game());
}

TEST(TimersBinding, LookingUpANameDoesNotPoolIt)
{
    TimerScripts timers;
    ASSERT_TRUE(timers.Loaded());
    const size_t pooled = qv::core::InternedCount();
    std::vector<std::string> reports = timers.Scripts().Run(
        "assert(tm.GetTimer('a name no group ever had') == nil)"
        "assert(tm.GetTimer('game').GetChildGroupTimer('nor this one') == nil)");
    EXPECT_TRUE(reports.empty()) << qvtest::Joined(reports);
    EXPECT_EQ(pooled, qv::core::InternedCount());
}

TEST(TimersBinding, ReadOnlyValuesReachOnlyConstMethods)
{
    TimerScripts timers;
    ASSERT_TRUE(timers.Loaded());
    // A const Get of a wrapper is read-only: reading works, changing matches nothing.
    std::vector<std::string> reports = timers.Scripts().Run(
        "local w = qv.core.CTimerWrapper(tm.AttachTimer(nil))"
        "local ro = __const(w).Get()"
        "assert(ro.GetK() == 1 and ro.IsPaused() == false)"
        "ro.SetK(2)"
        "assert(ro.GetK() == 1)"
        "tm.RemoveTimer(ro)"
        "assert(w.Get().IsPaused() == false)");
    ASSERT_EQ(1u, reports.size()) << qvtest::Joined(reports);
    EXPECT_NE(std::string::npos, reports[0].find("SetK")) << reports[0];
    EXPECT_EQ(1u, timers.Manager().GetTimerCount()); // the engine's timer alone
}

} // namespace
