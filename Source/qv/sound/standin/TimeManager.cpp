// stand-in until qv/core/TimeManager.h lands (see the header).
#include "qv/sound/standin/TimeManager.h"

namespace qv {
namespace core {

void CTimer::Destroy()
{
    if (!m_Group)
        return;
    CGroupTimer* g = m_Group;
    // Cleared before the erase, so a second Destroy returns at the test above.
    m_Group = nullptr;
    m_Attached = false;
    g->m_Timers.erase(TimerPtr(this)); // the caller still holds a reference
}

TimerPtr CTimer::Clone(CGroupTimer* group) const
{
    // With no group given the clone joins this timer's own group, or the root once this timer has
    // been destroyed.
    CGroupTimer* g = group ? group : m_Group;
    TimerPtr t = g ? g->AttachTimer() : CTimeManager::Instance().AttachTimer();
    t->SetTime(m_Time);
    t->m_FrameDelta = m_FrameDelta;
    // Nested pauses come along: the clone of a timer paused twice needs two Pause(false) calls to
    // run.
    t->m_PauseCount = m_PauseCount;
    t->m_Speed = m_Speed;
    return t;
}

TimerPtr CGroupTimer::AttachTimer()
{
    TimerPtr t(new CTimer);
    t->m_Group = this;
    m_Timers.insert(t);
    return t;
}

GroupTimerPtr CGroupTimer::AttachGroupTimer(const char* id)
{
    GroupTimerPtr g(new CGroupTimer);
    g->m_Id = id ? id : "";
    g->m_Parent = this;
    m_Children.insert(g);
    return g;
}

void CGroupTimer::Destroy()
{
    // Erasing from the parent's set may drop the last other reference; this one keeps the object
    // alive for the writes after it.
    GroupTimerPtr keep(this);
    // Walks a copy, since each Destroy erases its timer from m_Timers and would invalidate the
    // loop's iterator.
    for (auto t : std::set<TimerPtr>(m_Timers))
        t->Destroy();
    for (auto c : std::set<GroupTimerPtr>(m_Children))
        c->Destroy();
    if (m_Parent)
        m_Parent->m_Children.erase(keep);
    m_Parent = nullptr;
    m_Attached = false;
}

void CGroupTimer::Tick(float x)
{
    // At speed 500 a tick of 16 ms advances the group by 8. A paused group still goes on with 0,
    // which holds everything below it.
    m_FrameDelta = m_PauseCount ? 0.0f : m_Speed / 1000.0f * x;
    m_Time += m_FrameDelta;
    for (const TimerPtr& t : m_Timers)
    {
        CTimer& r = *t;
        float d = r.IsPaused() ? 0.0f : m_FrameDelta * (r.GetK());
        r.SetTime(r.GetTime() + d);
    }
    // Children get the scaled delta, so speeds multiply down the tree: 16 ms through two groups at
    // half speed arrives as 4.
    for (const GroupTimerPtr& c : m_Children)
        c->Tick(m_FrameDelta);
}

CTimeManager::CTimeManager() : m_Root(new CGroupTimer) {}

CTimeManager& CTimeManager::Instance()
{
    static CTimeManager* s = new CTimeManager;
    return *s;
}

} // namespace core
} // namespace qv
