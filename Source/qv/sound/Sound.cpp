#include "qv/sound/Sound.h"

#include "qv/sound/AudioManager.h"
#include "qv/sound/SoundType.h"
#include "qv/sound/backend/AudioDevice.h"
#include "qv/sound/backend/Mixer.h"

#include <algorithm>

namespace qv {
namespace sound {

using backend::CMixer;
using backend::GetMixer;

CSound::CSound(CSoundType& type) : CBaseSound(type), m_Type(&type) {}

CSound::~CSound()
{
    if (m_Channel && GetMixer())
        GetMixer()->ChannelStop(m_Channel);
}

void CSound::ChangeVolume(float delta, float time, float delay)
{
    CBaseSound::ChangeVolume(delta, time, delay);
    ApplyChannelSettings();
}

void CSound::SetPriority(int priority)
{
    CBaseSound::SetPriority(priority);
    ApplyChannelSettings();
}

void CSound::SetBalance(float balance, float time, float delay)
{
    CBaseSound::SetBalance(balance, time, delay);
    ApplyChannelSettings();
}

void CSound::SetSpeed(float speed)
{
    CBaseSound::SetSpeed(speed);
    ApplyChannelSettings();
}

bool CSound::Start(float balance, float volume, int priority, int repeat, float speed)
{
    CMixer* mixer = GetMixer();
    // A playback of a sample can be taken over by a later sound once all its
    // playbacks are in use; its old handle then no longer answers.
    if (m_Channel && mixer)
    {
        mixer->ChannelIsActive(m_Channel);
        if (CMixer::GetLastError() == backend::ErrorHandle)
            m_Channel = 0;
    }
    if (!m_Channel)
        m_Channel = m_Type->GetChannel();
    if (!m_Channel || !mixer)
        return false;
    m_PauseCount = 1;
    // The native rate of the type: reading the channel's rate back would
    // compound the speed with every repetition.
    m_Frequency = m_Type->GetFrequency();
    CBaseSound::SetBalance(balance, 0.0f, 0.0f);
    if (volume != kKeep)
        m_Volume = std::min(100.0f, std::max(0.0f, volume));
    CBaseSound::SetPriority(priority);
    CBaseSound::SetRepeatCount(repeat);
    CBaseSound::SetSpeed(speed);
    m_Type->OnSoundStarted();
    SendSettings();
    // Endless repetition loops in the mixer; anything else must end so that
    // the repeat count can run down (a reused channel may still loop).
    mixer->ChannelFlags(m_Channel, m_RepeatCount == -1 ? backend::FlagLoop : 0u, backend::FlagLoop);
    mixer->ChannelPlay(m_Channel, true);
    m_PauseCount = 0;
    return true;
}

void CSound::SendSettings()
{
    CMixer* mixer = GetMixer();
    if (!m_Channel || !mixer)
        return;
    // Rate 0 plays at the native rate (a speed of 0 from a declaration).
    mixer->ChannelSetAttribute(m_Channel, backend::AttribFrequency, m_Speed * m_Frequency);
    mixer->ChannelSetAttribute(m_Channel, backend::AttribVolume, GetEffectiveVolume() / 100.0f);
    mixer->ChannelSetAttribute(m_Channel, backend::AttribPan, m_Balance);
}

void CSound::ApplyChannelSettings()
{
    SendSettings();
    CheckChannel();
}

void CSound::CheckChannel()
{
    if (m_PauseCount > 0)
        return;
    if (m_Channel && GetMixer() && GetMixer()->ChannelIsActive(m_Channel) == backend::ActivePlaying)
        return;
    OnChannelEnded();
}

void CSound::OnChannelEnded()
{
    if (m_Finished)
    {
        Stop(0.0f);
        return;
    }
    if (m_RepeatCount != -1)
    {
        --m_RepeatCount;
        if (m_RepeatCount <= 0)
        {
            Stop(0.0f);
            return;
        }
    }
    m_Type->OnSoundStopped();
    Start(kKeep, kKeep, -2, -2, kKeep);
}

void CSound::Stop(float fade)
{
    if (fade != 0.0f)
    {
        m_StopSlide = SoundSlide::Make(0.0f, fade, 0.0f);
        return;
    }
    StopChannel();
    if (!m_Finished && m_PauseCount == 0)
        m_Type->OnSoundStopped();
    m_Finished = true;
    SetRepeatCount(0);
}

void CSound::StopChannel()
{
    if (m_Channel && GetMixer())
        GetMixer()->ChannelStop(m_Channel);
    m_Channel = 0;
}

void CSound::Pause()
{
    if (!m_Channel)
        return;
    if (m_PauseCount == 0)
        m_Type->OnSoundStopped();
    for (SoundSlide& s : m_VolumeSlides)
        s.Pause(true);
    m_BalanceSlide.Pause(true);
    ++m_PauseCount;
    if (GetMixer())
        GetMixer()->ChannelPause(m_Channel);
}

void CSound::Resume()
{
    // A paused sound was already admitted when it started: resuming does not
    // ask its type's start gate again, or every pause shorter than the type's
    // start interval (or one during which another instance took the slot)
    // would kill it.
    if (!m_Channel || m_PauseCount == 0)
        return;
    for (SoundSlide& s : m_VolumeSlides)
        s.Pause(false);
    m_BalanceSlide.Pause(false);
    if (--m_PauseCount > 0)
        return;
    m_Type->OnSoundStarted();
    if (GetMixer())
        GetMixer()->ChannelPlay(m_Channel, false);
}

void CSound::UpdateSlides()
{
    bool changed = false;
    for (size_t i = 0; i < m_VolumeSlides.size();)
    {
        float step = m_VolumeSlides[i].Step();
        if (m_VolumeSlides[i].IsFinished())
            m_VolumeSlides.erase(m_VolumeSlides.begin() + static_cast<ptrdiff_t>(i));
        else
            ++i;
        CBaseSound::ChangeVolume(step, 0.0f, 0.0f);
        changed = true;
    }
    if (!m_BalanceSlide.IsEmpty())
    {
        CBaseSound::SetBalance(m_Balance + m_BalanceSlide.Step(), 0.0f, 0.0f);
        if (m_BalanceSlide.IsFinished())
            m_BalanceSlide = SoundSlide();
        changed = true;
    }
    if (!m_StopSlide.IsEmpty())
    {
        m_StopSlide.Step();
        if (m_StopSlide.IsFinished())
        {
            Stop(0.0f);
            return;
        }
    }
    if (changed)
        ApplyChannelSettings();
}

int CSound::GetEffectiveVolume() const
{
    core::CAudioManager& am = core::CAudioManager::Instance();
    float v = m_Volume;
    float d = am.GetDuckingSum(m_Priority);
    float g = am.GetGroupVolume(m_Group);
    float m = am.GetGlobalVolume();
    float r = m / 100.0f * (g / 100.0f * (v * d / 100.0f + v));
    if (!(r > 0.0f))
        return 0;
    if (r > 100.0f)
        return 100;
    return static_cast<int>(r);
}

double CSound::GetPosition() const
{
    CMixer* mixer = GetMixer();
    if (!m_Channel || !mixer)
        return 0.0;
    uint64_t bytes = mixer->ChannelGetPosition(m_Channel);
    return bytes == backend::kBadBytes ? 0.0 : mixer->ChannelBytes2Seconds(m_Channel, bytes) * 1000.0;
}

void CSound::SetPosition(float seconds)
{
    CMixer* mixer = GetMixer();
    if (m_Channel && mixer)
        mixer->ChannelSetPosition(m_Channel, mixer->ChannelSeconds2Bytes(m_Channel, seconds));
}

double CSound::GetLength() const { return m_Type->GetLength(); }

} // namespace sound
} // namespace qv
