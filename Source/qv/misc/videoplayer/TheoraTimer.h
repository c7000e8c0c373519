#pragma once
// The clock of a clip, in seconds. The default one is advanced by the frame
// time; a clip with sound keeps time with its sound output instead.
// The time and the paused flag are read by the decoding worker too.
#include <atomic>

class TheoraTimer
{
public:
    TheoraTimer() = default;
    virtual ~TheoraTimer() = default;

    virtual float ReadTime() { return m_Time.load(); }
    /// time += delta (also while paused; the clip does not call it then).
    virtual void AdvanceTime(float delta) { m_Time = m_Time.load() + delta; }
    virtual void Freeze() { m_Paused = true; }
    virtual void Unfreeze() { m_Paused = false; }
    virtual bool IsFrozen() { return m_Paused.load(); }
    virtual void StopClock() {}
    virtual void JumpTo(float seconds) { m_Time = seconds; }

protected:
    std::atomic<float> m_Time{0.0f};
    std::atomic<bool> m_Paused{false};
};
