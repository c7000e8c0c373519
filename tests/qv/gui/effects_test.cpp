// GUI effects on their own timers, driven by a time manager with a fake clock.
#include <gtest/gtest.h>

#include <memory>

#include "GuiTestSupport.h"
#include "qv/core/TimeManager.h"
#include "support/TestClock.h"
#include "qv/gui/Effects.h"

using namespace qv::gui;
using namespace qv::gui::test;
using qv::core::CTimeManager;
using qv::graphics::Color;
using qv::misc::Vector;

namespace {

// Fixture that puts one probe widget under a root and drives both from a hand-moved clock, so each
// expected offset or colour follows from an exact number of milliseconds. Effects take their time
// from m_Group.
class EffectsTest : public ::testing::Test
{
protected:
    // The clock is replaced before the manager is built, and the group is attached before the
    // first tick. The widget tree comes last, so the start-up tick doesn't reach any effect.
    void SetUp() override
    {
        s_Now = 1000.0;
        // The lambda captures nothing; it can read s_Now because that member is static.
        CTimeManager::SetClock([] { return s_Now; });
        m_Manager.reset(new CTimeManager());
        m_Group = m_Manager->AttachGroupTimer("gui_effects");
        Tick(20); // absorbs the manager's initial pause offset
        m_Root.reset(new CTestRoot());
        m_Widget.reset(new CProbeWidget("w", 1, 0));
        m_Root->AddWidget(m_Widget);
    }
    // Runs from users to providers: the tree and widget let go of their effects while the group
    // and manager still exist, and the real clock returns once no manager is left to read the fake
    // one.
    void TearDown() override
    {
        m_Root.reset();
        m_Widget.reset();
        m_Group.reset();
        m_Manager.reset();
        qvtest::UseSteadyClock();
    }
    // Advances the clock in frames of at most 100 ms, updating the tree each frame.
    void Run(double ms)
    {
        // Run(250) makes frames of 100, 100 and 50 ms. Zero or a negative time runs no frame, so
        // the tree is not updated at all.
        while (ms > 0)
        {
            const double step = ms < 100 ? ms : 100;
            Tick(step);
            m_Root->Update();
            ms -= step;
        }
    }
    // The clock moves before the manager ticks, so the tick sees the whole step as elapsed. The
    // widget tree is left alone; Run updates it afterwards.
    void Tick(double ms)
    {
        s_Now += ms;
        m_Manager->Tick();
    }

    static double s_Now;
    std::unique_ptr<CTimeManager> m_Manager;
    qv::core::GroupTimerPtr m_Group;
    boost::intrusive_ptr<CTestRoot> m_Root;
    boost::intrusive_ptr<CProbeWidget> m_Widget;
};

double EffectsTest::s_Now = 0.0;

} // namespace

TEST_F(EffectsTest, PositionWaitsForItsDelayIsHalfwayAtTheMiddleAndEndsAtTheTarget)
{
    m_Widget->SetOffset(0, 100);
    // The delay comes on top of the duration: 500 ms of waiting, then 1000 ms of movement, so the
    // target is reached at 1500 ms.
    EffectPtr e(new CPositionChangeEffect(Vector<float>(200, 300), 1000, 500, m_Group.get()));
    m_Widget->AddEffect(e);
    Run(500);
    EXPECT_EQ(m_Widget->GetOffset(), Vector<float>(0, 100)) << "still in the delay";
    Run(500);
    // Half of the duration has passed since the delay ended: X is 0 + 200 * 0.5 = 100 and Y is 100
    // + 200 * 0.5 = 200.
    EXPECT_NEAR(m_Widget->GetOffset().X, 100, 1e-3);
    EXPECT_NEAR(m_Widget->GetOffset().Y, 200, 1e-3);
    Run(500);
    EXPECT_EQ(m_Widget->GetOffset(), Vector<float>(200, 300));
    EXPECT_TRUE(e->IsDead());
    // The update that finishes an effect leaves it in the widget's list; it takes one more update
    // to remove it. After that the test's own pointer is the last reference.
    m_Root->Update();
    EXPECT_TRUE(m_Widget->GetEffects().empty()) << "dropped at the next update";
    EXPECT_EQ(e->GetRefCount(), 1u);
}

TEST_F(EffectsTest, ZeroDurationJumpsAtTheFirstUpdate)
{
    EffectPtr e(new CPositionChangeEffect(Vector<float>(7, 8), 0, 0, m_Group.get()));
    m_Widget->AddEffect(e);
    // The clock has not moved since the effect was made, so it must finish with 0 ms elapsed out
    // of a duration of 0.
    m_Root->Update();
    EXPECT_EQ(m_Widget->GetOffset(), Vector<float>(7, 8));
    EXPECT_TRUE(e->IsDead());
}

TEST_F(EffectsTest, ColourFadeHalfwayTruncates)
{
    m_Widget->SetColor(Color(0, 0, 0, 0));
    EffectPtr e(new CColorChangeEffect(Color(255, 255, 255, 255), 1000, 0, m_Group.get()));
    m_Widget->AddEffect(e);
    Run(500);
    // Each channel is at 255 * 0.5 = 127.5, which is cut to 127; rounding would give 128.
    EXPECT_EQ(m_Widget->GetColor(), Color(127, 127, 127, 127));
    Run(500);
    EXPECT_EQ(m_Widget->GetColor(), Color(255, 255, 255, 255));
    EXPECT_TRUE(e->IsDead());
}

TEST_F(EffectsTest, PausingTheGroupFreezesTheMove)
{
    EffectPtr e(new CPositionChangeEffect(Vector<float>(100, 0), 1000, 0, m_Group.get()));
    m_Widget->AddEffect(e);
    Run(300);
    EXPECT_NEAR(m_Widget->GetOffset().X, 30, 1e-3);
    // The 400 ms that pass during the pause don't count. The move resumes from 300 ms, so 200 ms
    // more makes 500 of 1000 and X = 50, without a jump to catch up.
    m_Group->Pause(true);
    Run(400);
    EXPECT_NEAR(m_Widget->GetOffset().X, 30, 1e-3);
    m_Group->Pause(false);
    Run(200);
    EXPECT_NEAR(m_Widget->GetOffset().X, 50, 1e-3);
}

TEST_F(EffectsTest, SetDeadStopsWithoutApplyingTheTarget)
{
    EffectPtr e(new CPositionChangeEffect(Vector<float>(100, 0), 1000, 0, m_Group.get()));
    m_Widget->AddEffect(e);
    Run(200);
    // At 200 of 1000 ms X is 20. The next 1000 ms would have been enough to reach 100, so an
    // unchanged 20 shows that a killed effect neither moves on nor snaps to its target.
    e->SetDead(true);
    Run(1000);
    EXPECT_NEAR(m_Widget->GetOffset().X, 20, 1e-3);
    EXPECT_TRUE(m_Widget->GetEffects().empty());
}

TEST_F(EffectsTest, FlagsEffectShowsAHiddenWidgetAfterItsDelay)
{
    m_Widget->AddFlags(CBaseWidget::FlagHidden);
    // The false clears the flag instead of setting it. The effect has to run on a widget that is
    // still hidden, so updates must reach hidden widgets too.
    m_Widget->AddEffect(EffectPtr(new CFlagsChangeEffect(CBaseWidget::FlagHidden, false, 300, m_Group.get())));
    Run(200);
    EXPECT_TRUE(m_Widget->GetFlags() & CBaseWidget::FlagHidden);
    Run(100);
    EXPECT_FALSE(m_Widget->GetFlags() & CBaseWidget::FlagHidden);
}

TEST_F(EffectsTest, RemovedTimerGroupFinishesTheEffectSafely)
{
    EffectPtr move(new CPositionChangeEffect(Vector<float>(100, 0), 1000, 0, m_Group.get()));
    EffectPtr fade(new CColorChangeEffect(Color(0, 10, 20, 30), 1000, 0, m_Group.get()));
    m_Widget->AddEffect(move);
    m_Widget->AddEffect(fade);
    Run(100);
    // Both effects are a tenth of the way through. With their time source gone they can't
    // progress, so the next update takes them straight to their targets and marks them dead.
    m_Group->Destroy(); // the window that owned the group went away first
    m_Group.reset();
    Run(100);
    EXPECT_EQ(m_Widget->GetOffset(), Vector<float>(100, 0));
    EXPECT_EQ(m_Widget->GetColor(), Color(0, 10, 20, 30));
    EXPECT_TRUE(move->IsDead());
    EXPECT_TRUE(fade->IsDead());
    // Dropping the local pointers leaves the widget as the last owner, so the effects are
    // destroyed inside the update, after their group has gone.
    move.reset();
    fade.reset();
    m_Root->Update(); // the effects and their timers are released here
    EXPECT_TRUE(m_Widget->GetEffects().empty());
}

TEST_F(EffectsTest, EffectTimersLeaveTheManagerWithTheEffect)
{
    const size_t before = m_Manager->GetTimerCount();
    {
        // The effect is never given to a widget, so leaving the scope destroys it and its timer
        // must leave the manager at once.
        EffectPtr e(new CColorChangeEffect(Color(), 100, 0, m_Group.get()));
        EXPECT_EQ(m_Manager->GetTimerCount(), before + 1);
    }
    EXPECT_EQ(m_Manager->GetTimerCount(), before);
}
