/*
 * Keeps a tree of clocks in milliseconds: groups hold timers and further groups, and one Tick on a
 * group carries the elapsed time down through all of them. Each level scales the delta by its own
 * speed, or turns it into 0 while paused, before it moves the clocks below. Ownership runs
 * downwards through counted pointers in the sets, while the links back up are raw. A timer or
 * group therefore stays in the tree, even when its caller lets go of it, until Destroy takes it
 * out.
 */
#pragma once
// stand-in until qv/core/TimeManager.h lands: the subset of the time manager's
// interface the sound code uses, with the same names and semantics (timers and
// groups held by intrusive pointers, nested pauses, group ticks). Delete this
// folder and point qv/sound/SoundTime.h at qv/core/TimeManager.h.
#include <boost/intrusive_ptr.hpp>
#include <cstdint>
#include <set>
#include <string>

namespace qv {
namespace core {

class CTimer;
class CGroupTimer;
typedef boost::intrusive_ptr<CTimer> TimerPtr;
typedef boost::intrusive_ptr<CGroupTimer> GroupTimerPtr;

class CTimerNode
{
public:
    float GetTime() const { return m_Time; }
    void SetTime(float ms) { m_Time = ms; }
    float GetFrameDelta() const { return m_FrameDelta; }
    // Pauses nest: after two Pause(true) calls it takes two Pause(false) calls to run again. A
    // surplus Pause(false) is ignored, so the count cannot wrap below 0.
    void Pause(bool pause)
    {
        if (pause)
            ++m_PauseCount;
        else if (m_PauseCount > 0)
            --m_PauseCount;
    }
    bool IsPaused() const { return m_PauseCount != 0; }
    uint16_t GetPauseCount() const { return m_PauseCount; }
    // Stored in whole thousandths, the rest cut off: 1.5 becomes 1500, and 0.0005 becomes 0, which
    // stops the clock. k must stay within about -32.7 to 32.7 to fit the 16 bits.
    void SetK(float k) { m_Speed = static_cast<int16_t>(k * 1000.0f); }
    float GetK() const { return m_Speed / 1000.0f; }
    bool IsAttached() const { return m_Attached; }
    // Starts at 0: the first intrusive pointer makes it 1. The count is not atomic, so pointers to
    // one object must not be copied or dropped on several threads at once.
    uint32_t m_RefCount = 0;

protected:
    float m_Time = 0.0f;
    float m_FrameDelta = 0.0f;
    uint16_t m_PauseCount = 0;
    int16_t m_Speed = 1000;
    bool m_Attached = true;
};

class CTimer final : public CTimerNode
{
public:
    CGroupTimer* GetGroup() const { return m_Group; }
    void Destroy();
    TimerPtr Clone(CGroupTimer* group = nullptr) const;
    // Not counted: the group's set already holds the timer, and a counted link back would keep
    // both alive for good.
    CGroupTimer* m_Group = nullptr;
};

class CGroupTimer final : public CTimerNode
{
public:
    TimerPtr AttachTimer();
    GroupTimerPtr AttachGroupTimer(const char* id);
    CGroupTimer* GetParent() const { return m_Parent; }
    void Destroy();
    void Tick(float deltaMs);

    std::string m_Id;
    CGroupTimer* m_Parent = nullptr;
    std::set<TimerPtr> m_Timers;
    std::set<GroupTimerPtr> m_Children;
};

inline void intrusive_ptr_add_ref(CTimer* t) { ++t->m_RefCount; }
// Deletes through the concrete type, which matters because CTimerNode has no virtual destructor.
inline void intrusive_ptr_release(CTimer* t)
{
    if (--t->m_RefCount == 0)
        delete t;
}
inline void intrusive_ptr_add_ref(CGroupTimer* g) { ++g->m_RefCount; }
inline void intrusive_ptr_release(CGroupTimer* g)
{
    if (--g->m_RefCount == 0)
        delete g;
}

class CTimeManager
{
public:
    static CTimeManager& Instance();
    TimerPtr AttachTimer(CGroupTimer* group = nullptr) { return (group ? group : GetRoot())->AttachTimer(); }
    GroupTimerPtr AttachGroupTimer(const char* id, CGroupTimer* parent = nullptr)
    {
        return (parent ? parent : GetRoot())->AttachGroupTimer(id);
    }
    CGroupTimer* GetRoot() const { return m_Root.get(); }
    // Stops the whole tree, since a paused root hands a delta of 0 to everything below it.
    void Pause(bool pause) { m_Root->Pause(pause); }

private:
    CTimeManager();
    GroupTimerPtr m_Root;
};

} // namespace core
} // namespace qv
