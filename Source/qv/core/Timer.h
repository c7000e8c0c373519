#pragma once
// Timers and timer groups: the nodes of the time manager's tree.
//
// Lifetime scheme (the one used by everything that keeps a timer):
//   Timers and groups are intrusively reference counted. Hold them ONLY through
//   `TimerPtr` / `GroupTimerPtr` (boost::intrusive_ptr). The time manager keeps
//   one reference to every timer and group it runs. Removing a timer or a group
//   (directly, or by removing a group above it) detaches it: it leaves the tree,
//   is no longer advanced, its group/parent link is cleared and `IsAttached()`
//   answers false - but the object itself lives on until its last holder lets
//   go, so no holder is ever left with a dangling pointer. Operations on a
//   detached node stay safe: reads answer the last values, speed/time/pause still
//   change its own fields, and structural calls (SetGroup, SetParent, Attach...,
//   Destroy) are refused or go to the root as documented below.
//   Raw `CTimer*` / `CGroupTimer*` parameters and lookup results are borrowed
//   for the moment only; to keep one, wrap it: `GroupTimerPtr(raw)` takes a
//   reference of its own (the count lives in the object).
//
// Units: all times are milliseconds in single-precision floats; speeds are per
// mille (1000 = normal) in a signed 16-bit field.
#include "qv/misc/String.h"

#include <boost/intrusive_ptr.hpp>
#include <cstdint>
#include <functional>
#include <set>

namespace qv {
namespace core {

class CTimer;
class CGroupTimer;
class CTimeManager;

typedef boost::intrusive_ptr<CTimer> TimerPtr;
typedef boost::intrusive_ptr<CGroupTimer> GroupTimerPtr;

/// Orders nodes by address, as the tree's sets are kept.
template <typename T>
struct NodeAddressLess
{
    bool operator()(const T* a, const T* b) const { return std::less<const T*>()(a, b); }
};

/// Timers ordered by address: a group's timers and the manager's ownership list.
typedef std::set<CTimer*, NodeAddressLess<CTimer>> TimerSet;

/// Group names: narrow fixed strings of capacity 24.
typedef qv::String<char, 24> TimerGroupId;

/// Fields and operations shared by timers and groups.
class CTimerNode
{
public:
    /// Speed := k x 1000 truncated, clamped to -32768..32767 (NaN is ignored).
    void SetK(float k);
    /// Speed / 1000.
    float GetK() const { return m_Speed / 1000.0f; }
    /// Per-mille speed as stored.
    int16_t GetSpeed() const { return m_Speed; }
    float GetTime() const { return m_Time; }
    void SetTime(float ms) { m_Time = ms; }
    /// What the last tick added (0 while paused).
    float GetFrameDelta() const { return m_FrameDelta; }
    /// true: pause count + 1 (saturating at 65535); false: - 1 when above 0.
    void Pause(bool pause);
    bool IsPaused() const { return m_PauseCount != 0; }
    uint16_t GetPauseCount() const { return m_PauseCount; }
    /// false once the manager removed this node (or was destroyed itself).
    bool IsAttached() const { return m_Manager != nullptr; }

    /// Reference count (for diagnostics and tests).
    uint32_t GetRefCount() const { return m_RefCount; }

protected:
    CTimerNode() = default;
    ~CTimerNode() = default;
    CTimerNode(const CTimerNode&) = delete;
    CTimerNode& operator=(const CTimerNode&) = delete;

    void CopyStateFrom(const CTimerNode& other);

    float m_Time = 0.0f;
    float m_FrameDelta = 0.0f;
    uint16_t m_PauseCount = 0;
    int16_t m_Speed = 1000;
    uint32_t m_RefCount = 0;
    CTimeManager* m_Manager = nullptr; ///< null once detached

    friend class CTimeManager;
    friend class CGroupTimer;
};

/// A timer: advances by the frame step times the speeds of its group chain and
/// its own speed. Made only by the time manager.
class CTimer final : public CTimerNode
{
public:
    /// The group it belongs to (null when it has none or was removed).
    CGroupTimer* GetGroup() const { return m_Group; }
    /// Removes this timer from the manager (nothing when already removed).
    void Destroy();
    /// A new timer in `group` (this timer's own group when null; the root when
    /// that is null too) with this timer's time, frame delta, pause count and speed.
    TimerPtr Clone(CGroupTimer* group = nullptr) const;
    /// Leaves its group and joins `group` (none when null). Refused (logged) for a
    /// removed timer or a group that is not attached to the same manager.
    bool SetGroup(CGroupTimer* group);

private:
    CTimer() = default;
    ~CTimer() = default;

    CGroupTimer* m_Group = nullptr; ///< valid while attached: the manager removes timers before their group
    // Where this timer stands in its group's set and in the manager's: a
    // timer leaves both without a search (a level's objects may give back a
    // hundred thousand timers in one frame). Valid while m_Group, resp.
    // m_Manager, is set.
    TimerSet::iterator m_InGroup;
    TimerSet::iterator m_InManager;

    friend class CTimeManager;
    friend class CGroupTimer;
    friend void intrusive_ptr_add_ref(CTimer* t);
    friend void intrusive_ptr_release(CTimer* t);
};

/// A group of timers and child groups; pausing or slowing it affects all below.
/// Made only by the time manager.
class CGroupTimer final : public CTimerNode
{
public:
    typedef qv::core::TimerSet TimerSet;
    typedef std::set<CGroupTimer*, NodeAddressLess<CGroupTimer>> GroupSet;

    const TimerGroupId& GetId() const { return m_Id; }
    /// The manager's AttachTimer(this).
    TimerPtr AttachTimer();
    /// The manager's AttachGroupTimer(id, this).
    GroupTimerPtr AttachGroupTimer(const char* id);
    /// The direct child whose id equals `id`; null when none or `id` is empty.
    CGroupTimer* GetChildGroupTimer(const char* id) const;
    /// Removes this group and its whole subtree from the manager.
    void Destroy();
    /// A copy of this group's subtree (timers and child groups, all unnamed)
    /// under `parent`, or under this group's parent when null (the root when
    /// that is null too). Pause count, time, frame delta and speed are copied.
    GroupTimerPtr Clone(CGroupTimer* parent = nullptr) const;
    /// Leaves its parent and joins `parent` (none when null). Refused (logged,
    /// false) when it would make a cycle, for the root, for a removed group, or
    /// for a parent not attached to the same manager.
    bool SetParent(CGroupTimer* parent);
    CGroupTimer* GetParent() const { return m_Parent; }
    /// Advances this group by speed x `deltaMs` (nothing while paused), then its
    /// timers and child groups by the group's own frame delta.
    void Tick(float deltaMs);

    const TimerSet& GetTimers() const { return m_Timers; }
    const GroupSet& GetChildren() const { return m_Children; }

private:
    CGroupTimer() = default;
    ~CGroupTimer() = default;

    TimerGroupId m_Id;
    GroupSet m_Children;
    TimerSet m_Timers;
    CGroupTimer* m_Parent = nullptr; ///< valid while attached: removing a group removes its subtree

    friend class CTimeManager;
    friend class CTimer;
    friend void intrusive_ptr_add_ref(CGroupTimer* g);
    friend void intrusive_ptr_release(CGroupTimer* g);
};

void intrusive_ptr_add_ref(CTimer* t);
void intrusive_ptr_release(CTimer* t);
void intrusive_ptr_add_ref(CGroupTimer* g);
void intrusive_ptr_release(CGroupTimer* g);

} // namespace core
} // namespace qv
