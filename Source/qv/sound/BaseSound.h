#pragma once
// Playback settings shared by declared sound types and playing sounds, with
// their timed changes (slides). Volumes are 0..100, balance -1 (left)..1
// (right), speed 0..10 times the native rate, times in ms of the audio
// manager's group timer. -2 in a value means "keep the current one".
#include "qv/misc/String.h"
#include "qv/sound/SoundSlide.h"

#include <cstdint>
#include <vector>

namespace qv {
namespace sound {

/// The "keep the current value" marker of every setter.
constexpr float kKeep = -2.0f;

class CBaseSound
{
public:
    CBaseSound() = default;
    /// Copies every field; the copied slides get clones of their timers.
    CBaseSound(const CBaseSound&) = default;
    CBaseSound& operator=(const CBaseSound&) = default;
    virtual ~CBaseSound() = default;

    /// time and delay 0: volume += delta at once (0..100); else a volume slide
    /// of delta over `time` ms after `delay` ms is appended.
    virtual void ChangeVolume(float delta, float time, float delay);
    /// Clears the volume slides, then changes towards volume (clamped 0..100).
    virtual void SetVolume(float volume, float time, float delay);
    /// Unless -2: the value, 0 when negative.
    virtual void SetPriority(int priority);
    /// Unless -2: the value, -1 (endless) when negative.
    virtual void SetRepeatCount(int count);
    /// Unless -2: clamped to -1..1, at once (time and delay 0) or as a slide
    /// replacing the current balance slide.
    virtual void SetBalance(float balance, float time, float delay);
    /// Unless -2: clamped to 0..10.
    virtual void SetSpeed(float speed);

    int GetPriority() const { return m_Priority; }
    int GetRepeatCount() const { return m_RepeatCount; }
    float GetVolume() const { return m_Volume; }
    float GetBalance() const { return m_Balance; }
    float GetSpeed() const { return m_Speed; }
    /// The native rate in Hz (of the loaded sample or stream).
    float GetFrequency() const { return m_Frequency; }
    bool IsFinished() const { return m_Finished; }
    const StringA88& GetGroup() const { return m_Group; }
    void SetGroup(const StringA88& group) { m_Group = group; }

protected:
    bool m_Finished = false;
    int m_Priority = 0;
    int m_RepeatCount = 1;
    float m_Volume = 100.0f;
    float m_Balance = 0.0f;
    float m_Speed = 1.0f;
    float m_Frequency = 44100.0f;
    std::vector<SoundSlide> m_VolumeSlides;
    SoundSlide m_BalanceSlide;
    SoundSlide m_StopSlide;
    StringA88 m_Group;
};

} // namespace sound
} // namespace qv
