#pragma once
// Effects that last a set time. `CCountdownTimer` keeps the remaining time on
// an engine timer that runs backwards at the pace of its timer group (a paused
// or slowed group pauses or slows every countdown in it); `CTimerEffect` is the
// effect base built on it. A countdown is paused from construction until its
// effect is attached.
#include "game/scene/Effect.h"
#include "qv/core/Timer.h"

namespace kd {

class CCountdownTimer
{
public:
    /// A new timer in `group` (the root group when null), paused once.
    explicit CCountdownTimer(qv::core::CGroupTimer* group);
    /// Removes the timer from the time manager.
    ~CCountdownTimer();
    CCountdownTimer(const CCountdownTimer&) = delete;
    CCountdownTimer& operator=(const CCountdownTimer&) = delete;

    /// Time := "time" truncated toward zero (0 when absent or empty); then
    /// the timer runs backwards.
    void Load(const qv::core::CSettingsGroup& group);
    /// False while time is left; otherwise finishes the effect and answers true.
    bool Update(CEffect& effect);
    /// Removes one pause, so the countdown runs.
    void Start();
    /// Replaces this countdown by a copy of `other`'s timer in `other`'s group
    /// (time, frame delta, pause count and speed), for effects that copy themselves.
    void CopyFrom(const CCountdownTimer& other);

    qv::core::CTimer* GetTimer() const { return m_Timer.get(); }

private:
    qv::core::TimerPtr m_Timer;
};

class CTimerEffect : public CEffect
{
public:
    /// The countdown's timer joins `group` (bonus-driven effects pass the
    /// group "bonus_main_timer").
    CTimerEffect(const std::string& name, qv::core::CGroupTimer* group);
    ~CTimerEffect() override;

    /// The countdown's "time", then the name; true.
    bool Load(const qv::core::CSettingsGroup& group) override;
    /// Finished once the remaining time is at or below 0.
    void Update() override;
    /// Starts the countdown; true.
    bool OnAttach() override;

    /// Remaining milliseconds (negative once past zero).
    float GetTime() const;
    /// Remaining time := ms truncated toward zero; the speed is not touched.
    void SetTime(float ms);

    /// When the owner already runs an effect of this effect's name: hands
    /// this effect's remaining time to it, finishes this one and returns the
    /// running one; otherwise null. Call from OnAttach and refuse the
    /// attachment when it returns an effect.
    CEffect* ProlongSameEffect();

protected:
    CCountdownTimer& GetCountdown() { return m_Countdown; }
    const CCountdownTimer& GetCountdown() const { return m_Countdown; }

private:
    CCountdownTimer m_Countdown;
};

/// The game's timer group of that name (null when the tree has none).
qv::core::CGroupTimer* FindTimerGroup(const char* name);

} // namespace kd
