// The time manager: clock, frame step, pause offset and the ownership lists.
#include "qv/core/TimeManager.h"

#include "qv/diag/Log.h"

#include <chrono>
#include <climits>
#include <cmath>

float g_CurrentTimeMs = 0.0f;

namespace qv {
namespace core {

namespace {

CTimeManager::ClockFunction& ClockSource()
{
    static CTimeManager::ClockFunction clock;
    return clock;
}

// Milliseconds of the current clock source, any fixed origin.
double ClockReadingMs()
{
    const CTimeManager::ClockFunction& clock = ClockSource();
    if (clock)
        return clock();
    typedef std::chrono::duration<double, std::milli> Ms;
    return std::chrono::duration_cast<Ms>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double s_ClockBaseMs = 0.0;

} // namespace

CTimeManager& CTimeManager::Instance()
{
    // Never destroyed: timers and groups may be held until the process ends.
    static CTimeManager* const manager = new CTimeManager();
    return *manager;
}

void CTimeManager::SetClock(ClockFunction clock)
{
    ClockSource() = std::move(clock);
}

float CTimeManager::GetRealTime()
{
    return static_cast<float>(ClockReadingMs() - s_ClockBaseMs);
}

CTimeManager::CTimeManager()
{
    s_ClockBaseMs = ClockReadingMs();
    qv::diag::CLog::Instance().Write("core", qv::diag::LogInfo, "Time system uses steady_clock");
    m_Root = GroupTimerPtr(NewGroup("", nullptr));
    m_CurrentTime = GetRealTime();
    m_PauseOffset = 20.0f;
    m_FrameDelta = 0;
    g_CurrentTimeMs = 0.0f;
}

CTimeManager::~CTimeManager()
{
    // Holders keep their nodes; they only become detached.
    while (!m_Groups.empty())
        DetachGroup(*m_Groups.begin());
    while (!m_Timers.empty())
        DetachTimer(*m_Timers.begin());
    m_Root.reset();
}

bool CTimeManager::Holds(const CGroupTimer* group) const
{
    return group && m_Groups.count(const_cast<CGroupTimer*>(group)) != 0;
}

bool CTimeManager::Holds(const CTimer* timer) const
{
    return timer && m_Timers.count(const_cast<CTimer*>(timer)) != 0;
}

TimerPtr CTimeManager::AttachTimer(CGroupTimer* group)
{
    if (group && !Holds(group))
    {
        qv::diag::CLog::Instance().Write("core", qv::diag::LogWarning, "AttachTimer to a removed or foreign group: the timer goes to the root");
        group = nullptr;
    }
    if (!group)
        group = m_Root.get();
    CTimer* timer = new CTimer();
    timer->m_Manager = this;
    timer->m_Group = group;
    timer->m_InGroup = group->m_Timers.insert(timer).first;
    timer->m_InManager = m_Timers.insert(timer).first;
    intrusive_ptr_add_ref(timer); // the manager's own reference
    return TimerPtr(timer);
}

CGroupTimer* CTimeManager::NewGroup(const char* id, CGroupTimer* parent)
{
    CGroupTimer* group = new CGroupTimer();
    group->m_Id = id ? id : "";
    group->m_Manager = this;
    group->m_Parent = parent;
    if (parent)
        parent->m_Children.insert(group);
    m_Groups.insert(group);
    intrusive_ptr_add_ref(group); // the manager's own reference
    if (!group->m_Id.empty())
        m_Names[InternString(group->m_Id)] = group;
    return group;
}

GroupTimerPtr CTimeManager::AttachGroupTimer(const char* id, CGroupTimer* parent)
{
    if (parent && !Holds(parent))
    {
        qv::diag::CLog::Instance().Write("core", qv::diag::LogWarning, "AttachGroupTimer under a removed or foreign group: \"%s\" goes to the root",
                             id ? id : "");
        parent = nullptr;
    }
    return GroupTimerPtr(NewGroup(id, parent ? parent : m_Root.get()));
}

CGroupTimer* CTimeManager::GetTimer(const char* id) const
{
    if (!id || !*id)
        return nullptr;
    // Cut to the id capacity, as the stored names are.
    const TimerGroupId wanted(id);
    auto it = m_Names.find(wanted.c_str());
    return it == m_Names.end() ? nullptr : it->second;
}

void CTimeManager::RemoveTimer(CTimer* timer)
{
    if (Holds(timer))
        DetachTimer(timer);
}

void CTimeManager::RemoveGroupTimer(CGroupTimer* group)
{
    if (!Holds(group))
        return;
    if (group == m_Root.get())
    {
        qv::diag::CLog::Instance().Write("core", qv::diag::LogWarning, "the root timer group cannot be removed");
        return;
    }
    DetachGroup(group);
}

void CTimeManager::DetachTimer(CTimer* timer)
{
    if (timer->m_Group)
        timer->m_Group->m_Timers.erase(timer->m_InGroup);
    timer->m_Group = nullptr;
    timer->m_Manager = nullptr;
    m_Timers.erase(timer->m_InManager);
    intrusive_ptr_release(timer);
}

void CTimeManager::DetachGroup(CGroupTimer* group)
{
    if (!group->m_Id.empty())
    {
        // Only its own entry: a later group of the same name stays findable.
        auto it = m_Names.find(group->m_Id.c_str());
        if (it != m_Names.end() && it->second == group)
            m_Names.erase(it);
    }
    if (group->m_Parent)
        group->m_Parent->m_Children.erase(group);
    group->m_Parent = nullptr;
    while (!group->m_Timers.empty())
        DetachTimer(*group->m_Timers.begin());
    while (!group->m_Children.empty())
        DetachGroup(*group->m_Children.begin());
    group->m_Manager = nullptr;
    m_Groups.erase(group);
    intrusive_ptr_release(group);
}

GroupTimerPtr CTimeManager::CloneGroup(const CGroupTimer& source, CGroupTimer* parent)
{
    if (parent && !Holds(parent))
        parent = nullptr;
    if (!parent)
        parent = m_Root.get();
    // The copy is built detached and hung under its parent last, so cloning a
    // group into its own subtree never walks into the copy being made.
    GroupTimerPtr copy(NewGroup("", nullptr));
    struct Copier
    {
        CTimeManager& manager;
        void Fill(const CGroupTimer& from, CGroupTimer* to)
        {
            for (const CTimer* timer : from.m_Timers)
                manager.AttachTimer(to)->CopyStateFrom(*timer);
            for (const CGroupTimer* child : from.m_Children)
                Fill(*child, manager.NewGroup("", to));
            to->CopyStateFrom(from);
        }
    };
    Copier{*this}.Fill(source, copy.get());
    copy->m_Parent = parent;
    parent->m_Children.insert(copy.get());
    return copy;
}

void CTimeManager::Pause(bool pause)
{
    CGroupTimer* root = m_Root.get();
    if (root->m_PauseCount == 0 && !pause)
        return; // a resume without a pause
    const bool wasPaused = root->m_PauseCount != 0;
    root->Pause(pause);
    if (wasPaused && root->m_PauseCount == 0)
    {
        // Last resume: the time spent paused is taken out of the clock, so the
        // current time continues where it stood.
        m_PauseOffset = GetRealTime() - m_CurrentTime;
        m_CurrentTime = GetRealTime() - m_PauseOffset;
    }
}

void CTimeManager::Tick()
{
    const float now = GetRealTime() - m_PauseOffset;
    float step = now - m_CurrentTime;
    m_CurrentTime = now;
    g_CurrentTimeMs = now;
    // After a stall of any length timed objects move by at most half a second.
    // A negative step (the first tick within the initial 20 ms offset) is kept.
    if (step > MaxFrameStepMs)
        step = MaxFrameStepMs;
    m_Root->Tick(step);
    const float delta = m_Root->GetFrameDelta();
    if (std::isnan(delta))
        m_FrameDelta = 0;
    else if (delta >= static_cast<float>(INT_MAX))
        m_FrameDelta = INT_MAX;
    else if (delta <= static_cast<float>(INT_MIN))
        m_FrameDelta = INT_MIN;
    else
        m_FrameDelta = static_cast<int32_t>(delta);
}

} // namespace core
} // namespace qv
