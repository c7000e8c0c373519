#pragma once
// The time manager: the game's one time base. It measures real time with a
// monotonic clock (std::chrono::steady_clock, replaceable in tests), caps every
// frame step at 500 ms, and advances the tree of timer groups once per frame.
//
// Ownership: see qv/core/Timer.h. The manager holds one counted reference to
// each timer and group it runs; everything else holds TimerPtr / GroupTimerPtr.
// Removing a group detaches its whole subtree; holders keep valid, inert objects.
//
// The names map is keyed by interned group ids (qv/core/InternString.h),
// ordered by their text.
#include "qv/core/InternString.h"
#include "qv/core/Timer.h"

#include <cstdint>
#include <functional>
#include <map>

/// The current time of the last tick in ms (0 before the first tick); read by
/// the surface pool's use stamps and the Lua collection pacing.
extern float g_CurrentTimeMs;

namespace qv {
namespace core {

class CTimeManager
{
public:
    /// A clock reading in milliseconds (any fixed origin), as a double.
    typedef std::function<double()> ClockFunction;

    /// The process-wide manager, made on first use and never destroyed.
    static CTimeManager& Instance();

    /// Replaces the clock (tests); an empty function restores steady_clock.
    /// Managers constructed afterwards take their clock base from it.
    static void SetClock(ClockFunction clock);
    /// Clock time in ms since the clock base (set by the last construction),
    /// unaffected by pausing.
    static float GetRealTime();

    /// Sets the clock base, makes the root group, current time := clock time,
    /// pause offset := 20 ms. Public so that tests can run their own managers;
    /// the game uses Instance().
    CTimeManager();
    /// Detaches (and releases) every timer and group still attached.
    ~CTimeManager();
    CTimeManager(const CTimeManager&) = delete;
    CTimeManager& operator=(const CTimeManager&) = delete;

    /// A new timer in `group` (the root when null or not attached here).
    TimerPtr AttachTimer(CGroupTimer* group = nullptr);
    /// A new group with a copy of `id` under `parent` (the root when null or not
    /// attached here). A non-empty id enters the names map, replacing an earlier
    /// group of the same name there.
    GroupTimerPtr AttachGroupTimer(const char* id, CGroupTimer* parent = nullptr);
    /// The group registered under `id`; null when absent or `id` is empty.
    CGroupTimer* GetTimer(const char* id) const;
    /// Detaches a timer; nothing when it is not attached to this manager.
    void RemoveTimer(CTimer* timer);
    /// Detaches a group with its subtree and erases its name from the names map
    /// when the name still maps to it (a later group of the same name stays
    /// findable); nothing when it is not attached to this manager. The root
    /// cannot be removed.
    void RemoveGroupTimer(CGroupTimer* group);

    /// Current time in ms: clock time minus the pause offset, as of the last
    /// tick or resume.
    float GetTime() const { return m_CurrentTime; }
    /// The root group's accumulated time.
    float GetAppTime() const { return m_Root->GetTime(); }
    /// The root group's frame delta of the last tick, truncated (0 before the first).
    int32_t GetFrameDelta() const { return m_FrameDelta; }
    CGroupTimer* GetRoot() const { return m_Root.get(); }

    /// Nested pause of the root group. The last resume moves the pause offset so
    /// that the current time continues where it stood: the next step covers only
    /// the time since the resume.
    void Pause(bool pause);
    bool IsPaused() const { return m_Root->IsPaused(); }

    /// Once per frame: step := now - current time, capped at 500 ms (a negative
    /// step is passed on), then the root group's Tick(step).
    void Tick();

    /// Counts of attached nodes (the root included).
    size_t GetTimerCount() const { return m_Timers.size(); }
    size_t GetGroupCount() const { return m_Groups.size(); }

    /// The largest frame step, in ms.
    static constexpr float MaxFrameStepMs = 500.0f;

private:
    /// Orders interned ids by text; also compares with plain text for lookups
    /// (so that looking up a name never adds it to the pool).
    struct InternedIdLess
    {
        typedef void is_transparent;
        bool operator()(const StringA88* a, const StringA88* b) const { return a->Compare(*b) < 0; }
        bool operator()(const StringA88* a, const char* b) const { return a->Compare(b) < 0; }
        bool operator()(const char* a, const StringA88* b) const { return b->Compare(a) > 0; }
    };

    CGroupTimer* NewGroup(const char* id, CGroupTimer* parent);
    bool Holds(const CGroupTimer* group) const;
    bool Holds(const CTimer* timer) const;
    GroupTimerPtr CloneGroup(const CGroupTimer& source, CGroupTimer* parent);
    void DetachTimer(CTimer* timer);
    void DetachGroup(CGroupTimer* group);

    CGroupTimer::TimerSet m_Timers;
    CGroupTimer::GroupSet m_Groups;
    std::map<const StringA88*, CGroupTimer*, InternedIdLess> m_Names;
    GroupTimerPtr m_Root;
    float m_CurrentTime = 0.0f;
    float m_PauseOffset = 20.0f;
    int32_t m_FrameDelta = 0;

    friend class CTimer;
    friend class CGroupTimer;
};

} // namespace core
} // namespace qv
