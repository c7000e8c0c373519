/*
 * Spreads a change of a value over time, handing out at each step the part due since the step
 * before. Every non-empty slide made here owns a timer attached to the audio manager's group,
 * which copies clone, moves hand over and destruction removes. Callers step first and ask whether
 * it has finished afterwards.
 */
#include "qv/sound/SoundSlide.h"

#include "qv/sound/AudioManager.h"

#include <utility>

namespace qv {
namespace sound {

SoundSlide SoundSlide::Make(float value, float duration, float delay)
{
    SoundSlide s;
    s.Timer = core::CAudioManager::Instance().GetGroupTimer()->AttachTimer();
    s.Start = delay;
    s.End = delay + duration;
    // A zero-length slide thus counts as finished before its first Step.
    s.Last = s.Start;
    s.Value = value;
    return s;
}

SoundSlide::SoundSlide(const SoundSlide& o)
    : Timer(o.Timer ? o.Timer->Clone() : core::TimerPtr()), Start(o.Start), End(o.End), Last(o.Last),
      Value(o.Value), Given(o.Given), Applied(o.Applied)
{
}

SoundSlide& SoundSlide::operator=(const SoundSlide& o)
{
    if (this != &o)
    {
        // The copy clones the timer before the move destroys the old one.
        SoundSlide copy(o);
        *this = std::move(copy);
    }
    return *this;
}

SoundSlide::SoundSlide(SoundSlide&& o) noexcept
    : Timer(std::move(o.Timer)), Start(o.Start), End(o.End), Last(o.Last), Value(o.Value), Given(o.Given), Applied(o.Applied)
{
    o.Timer.reset();
}

SoundSlide& SoundSlide::operator=(SoundSlide&& o) noexcept
{
    if (this != &o)
    {
        Release();
        Timer = std::move(o.Timer);
        o.Timer.reset();
        Start = o.Start;
        End = o.End;
        Last = o.Last;
        Value = o.Value;
        Given = o.Given;
        Applied = o.Applied;
    }
    return *this;
}

SoundSlide::~SoundSlide() { Release(); }

void SoundSlide::Release()
{
    if (Timer)
        Timer->Destroy();
    Timer.reset();
}

float SoundSlide::Step()
{
    float now = Timer ? Timer->GetTime() : 0.0f;
    if (now < Start)
    {
        // Last moves back before Start here, so a delayed zero-length slide no longer reports
        // itself finished.
        Last = now;
        return 0.0f;
    }
    float result;
    if (End <= Start)
    {
        result = Applied ? 0.0f : Value;
        Applied = true;
    }
    else
    {
        // Value -50, delay 100 and duration 200 give Start 100 and End 300. Steps at 150, 250 and
        // 320 yield -12.5, -25 and the remaining -12.5.
        float upper = now < End ? now : End;
        float lower = Last >= Start ? Last : Start;
        result = upper > lower ? (upper - lower) * Value / (End - Start) : 0.0f;
        // The step that reaches the end hands out exactly what is left, so the
        // parts add up to the value whatever the frame rate.
        if (now >= End)
            result = Last >= End ? 0.0f : Value - Given;
    }
    Given += result;
    Last = now;
    return result;
}

bool SoundSlide::IsFinished(float time) const { return End <= (time == -1.0f ? Last : time); }

bool SoundSlide::IsStarted(float time) const { return (time == -1.0f ? Last : time) >= Start; }

void SoundSlide::Pause(bool pause)
{
    if (Timer)
        Timer->Pause(pause);
}

} // namespace sound
} // namespace qv
