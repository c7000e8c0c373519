#pragma once
// A timed change of one value (volume, balance, or the countdown to a stop),
// measured on its own timer in the audio manager's group.
#include "qv/core/TimeManager.h"

namespace qv {
namespace sound {

struct SoundSlide
{
    /// The empty slide (no timer; start = end = -1000).
    SoundSlide() = default;
    /// A slide of `value` over `duration` ms after `delay` ms, with a new timer
    /// in the audio manager's group.
    static SoundSlide Make(float value, float duration, float delay);

    /// Copies clone the timer; the slide destroys its timer.
    SoundSlide(const SoundSlide& other);
    SoundSlide& operator=(const SoundSlide& other);
    SoundSlide(SoundSlide&& other) noexcept;
    SoundSlide& operator=(SoundSlide&& other) noexcept;
    ~SoundSlide();

    /// The part of the value due since the previous step; the steps of a slide
    /// add up to its value once it ran out. A zero-length slide yields its whole
    /// value at the first step at or after its start.
    float Step();
    /// end <= time (the last step's time when time is -1).
    bool IsFinished(float time = -1.0f) const;
    /// time >= start (the last step's time when time is -1).
    bool IsStarted(float time = -1.0f) const;
    /// Pauses or resumes the slide's timer (nested).
    void Pause(bool pause);
    /// The reset value: no change is pending. (A zero-length slide with a delay
    /// is not empty: it still has its change to make.)
    bool IsEmpty() const { return !Timer; }

    core::TimerPtr Timer;
    float Start = -1000.0f;
    float End = -1000.0f;
    float Last = -1000.0f;
    float Value = 0.0f;
    float Given = 0.0f;   ///< the sum of the steps so far
    bool Applied = false; ///< zero-length slides: the value was handed out

private:
    void Release();
};

} // namespace sound
} // namespace qv
