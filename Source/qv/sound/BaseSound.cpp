/*
 * Applies playback settings at once or turns them into slides that are stepped later. Setters
 * filter the keep marker and clamp first, so the stored values stay in range.
 */
#include "qv/sound/BaseSound.h"

#include <algorithm>

namespace qv {
namespace sound {

namespace {
float Clamp(float v, float lo, float hi) { return std::min(hi, std::max(lo, v)); }
} // namespace

void CBaseSound::ChangeVolume(float delta, float time, float delay)
{
    if (time == 0.0f && delay == 0.0f)
        m_Volume = Clamp(m_Volume + delta, 0.0f, 100.0f);
    else
        m_VolumeSlides.push_back(SoundSlide::Make(delta, time, delay));
}

void CBaseSound::SetVolume(float volume, float time, float delay)
{
    m_VolumeSlides.clear();
    // Slides carry differences: from volume 80, a target of 30 queues -50. Older slides are
    // dropped first, or their remaining steps would push the volume past the target.
    ChangeVolume(Clamp(volume, 0.0f, 100.0f) - m_Volume, time, delay);
}

void CBaseSound::SetPriority(int priority)
{
    if (priority != -2)
        m_Priority = priority < 0 ? 0 : priority;
}

void CBaseSound::SetRepeatCount(int count)
{
    if (count != -2)
        m_RepeatCount = count < 0 ? -1 : count;
}

void CBaseSound::SetBalance(float balance, float time, float delay)
{
    if (balance == kKeep)
        return;
    balance = Clamp(balance, -1.0f, 1.0f);
    if (time == 0.0f && delay == 0.0f)
        m_Balance = balance;
    else
        m_BalanceSlide = SoundSlide::Make(balance - m_Balance, time, delay);
}

void CBaseSound::SetSpeed(float speed)
{
    if (speed != kKeep)
        m_Speed = Clamp(speed, 0.0f, 10.0f);
}

} // namespace sound
} // namespace qv
