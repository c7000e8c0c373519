// Timers and groups: per-node state, the group tick and the structural calls,
// which all go through the owning manager.
#include "qv/core/Timer.h"

#include "qv/core/TimeManager.h"
#include "qv/diag/Log.h"

#include <cmath>

namespace qv {
namespace core {

// The product is formed in double and truncated toward zero, so SetK(0.7f) stores 699: the nearest
// float lies just below 0.7 and gives 699.99999. Infinities end at the clamp limits.
void CTimerNode::SetK(float k)
{
    // Must come before the range checks: NaN compares false with both limits and would reach the
    // integer cast, which is undefined for it.
    if (std::isnan(k))
    {
        qv::diag::CLog::Instance().Write("core", qv::diag::LogWarning, "timer speed factor is not a number; speed left at %i", m_Speed);
        return;
    }
    // The per-mille speed lives in 16 bits: clamp instead of wrapping around.
    const double perMille = std::trunc(static_cast<double>(k) * 1000.0);
    if (perMille > 32767.0)
        m_Speed = 32767;
    else if (perMille < -32768.0)
        m_Speed = -32768;
    else
        m_Speed = static_cast<int16_t>(perMille);
}

void CTimerNode::Pause(bool pause)
{
    if (pause)
    {
        // Saturate: wrapping to 0 would silently resume.
        if (m_PauseCount < 0xFFFF)
            ++m_PauseCount;
    }
    else if (m_PauseCount > 0)
    {
        // Guarded by the test above, because an unsigned count going below 0 would wrap to 65535
        // and leave the node paused.
        --m_PauseCount;
    }
}

// The reference count and the manager link stay out of the copy, since they describe who holds
// this object, not how its time runs.
void CTimerNode::CopyStateFrom(const CTimerNode& other)
{
    m_Time = other.m_Time;
    m_FrameDelta = other.m_FrameDelta;
    m_PauseCount = other.m_PauseCount;
    m_Speed = other.m_Speed;
}

// ---- CTimer ---------------------------------------------------------------

void CTimer::Destroy()
{
    // Attached to a manager means held by it: no search needed.
    if (m_Manager)
        m_Manager->DetachTimer(this);
}

TimerPtr CTimer::Clone(CGroupTimer* group) const
{
    // A removed timer no longer knows a manager; its copy goes to the game's.
    CTimeManager& manager = m_Manager ? *m_Manager : CTimeManager::Instance();
    // Removal clears m_Group, so the clone of a removed timer made without a group lands in the
    // root.
    TimerPtr copy = manager.AttachTimer(group ? group : m_Group);
    copy->CopyStateFrom(*this);
    return copy;
}

bool CTimer::SetGroup(CGroupTimer* group)
{
    if (!m_Manager)
    {
        qv::diag::CLog::Instance().Write("core", qv::diag::LogWarning, "SetGroup on a removed timer refused");
        return false;
    }
    if (group && !m_Manager->Holds(group))
    {
        qv::diag::CLog::Instance().Write("core", qv::diag::LogWarning, "SetGroup to a removed or foreign group refused");
        return false;
    }
    // Erase while m_Group still names the old group, since m_InGroup is an iterator into that
    // group's set.
    if (m_Group)
        m_Group->m_Timers.erase(m_InGroup);
    m_Group = group;
    // Without a group the timer stays attached, but no group's Tick reaches it and its time stands
    // still.
    if (m_Group)
        m_InGroup = m_Group->m_Timers.insert(this).first;
    return true;
}

// ---- CGroupTimer ----------------------------------------------------------

TimerPtr CGroupTimer::AttachTimer()
{
    CTimeManager& manager = m_Manager ? *m_Manager : CTimeManager::Instance();
    return manager.AttachTimer(this);
}

GroupTimerPtr CGroupTimer::AttachGroupTimer(const char* id)
{
    CTimeManager& manager = m_Manager ? *m_Manager : CTimeManager::Instance();
    return manager.AttachGroupTimer(id, this);
}

CGroupTimer* CGroupTimer::GetChildGroupTimer(const char* id) const
{
    if (!id || !*id)
        return nullptr;
    TimerGroupId wanted(id);
    // The set is ordered by address, so among children sharing an id the one at the lowest address
    // wins.
    for (CGroupTimer* child : m_Children)
    {
        if (child->m_Id == wanted)
            return child;
    }
    return nullptr;
}

void CGroupTimer::Destroy()
{
    // This may drop the last reference and delete the object, so nothing may touch members
    // afterwards.
    if (m_Manager)
        m_Manager->RemoveGroupTimer(this);
}

GroupTimerPtr CGroupTimer::Clone(CGroupTimer* parent) const
{
    CTimeManager& manager = m_Manager ? *m_Manager : CTimeManager::Instance();
    return manager.CloneGroup(*this, parent ? parent : m_Parent);
}

bool CGroupTimer::SetParent(CGroupTimer* parent)
{
    if (!m_Manager)
    {
        qv::diag::CLog::Instance().Write("core", qv::diag::LogWarning, "SetParent on a removed timer group refused");
        return false;
    }
    if (this == m_Manager->GetRoot())
    {
        qv::diag::CLog::Instance().Write("core", qv::diag::LogWarning, "SetParent on the root timer group refused");
        return false;
    }
    if (parent && !m_Manager->Holds(parent))
    {
        qv::diag::CLog::Instance().Write("core", qv::diag::LogWarning, "SetParent to a removed or foreign timer group refused");
        return false;
    }
    // Walks from the new parent up to the top. With A above B above C, A.SetParent(C) visits C, B,
    // then A and is refused; a group given itself as parent fails on the first step.
    for (const CGroupTimer* p = parent; p; p = p->m_Parent)
    {
        if (p == this)
        {
            qv::diag::CLog::Instance().Write("core", qv::diag::LogWarning, "SetParent of timer group \"%s\" refused: it would make a cycle",
                                 m_Id.c_str());
            return false;
        }
    }
    // All refusals lie above, so a refused call leaves the tree unchanged.
    if (m_Parent)
        m_Parent->m_Children.erase(this);
    m_Parent = parent;
    if (m_Parent)
        m_Parent->m_Children.insert(this);
    return true;
}

void CGroupTimer::Tick(float deltaMs)
{
    if (m_PauseCount != 0)
    {
        // The zero is still handed down, so timers and groups below also report a delta of 0 while
        // keeping their own pause counts.
        m_FrameDelta = 0.0f;
    }
    else
    {
        // A 20 ms step at speed 500 gives 10 ms; a timer here at speed 2000 then advances 20 ms,
        // and child groups receive 10.
        m_FrameDelta = (m_Speed / 1000.0f) * deltaMs;
        m_Time += m_FrameDelta;
    }
    for (CTimer* timer : m_Timers)
    {
        if (timer->m_PauseCount != 0)
        {
            timer->m_FrameDelta = 0.0f;
            continue;
        }
        float d = m_FrameDelta;
        if (timer->m_Speed != 1000)
            d *= timer->m_Speed / 1000.0f;
        timer->m_FrameDelta = d;
        timer->m_Time += d;
    }
    for (CGroupTimer* child : m_Children)
        child->Tick(m_FrameDelta);
}

// ---- counting ---------------------------------------------------------------

void intrusive_ptr_add_ref(CTimer* t) { ++t->m_RefCount; }

// The count is a plain integer without atomics, so pointers to one node must not be copied or
// dropped on several threads at once.
void intrusive_ptr_release(CTimer* t)
{
    if (--t->m_RefCount == 0)
        delete t;
}

void intrusive_ptr_add_ref(CGroupTimer* g) { ++g->m_RefCount; }

void intrusive_ptr_release(CGroupTimer* g)
{
    if (--g->m_RefCount == 0)
        delete g;
}

} // namespace core
} // namespace qv
