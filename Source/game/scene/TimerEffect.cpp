/*
 * Runs effects that end when a backwards-running timer reaches zero. Load puts the configured time
 * on a paused timer, attachment lifts the pause, and each update compares what is left with zero.
 * An effect can also pass its remaining time to a running one of the same name and finish itself.
 */
#include "game/scene/TimerEffect.h"

#include <cmath>

#include "qv/core/Settings.h"
#include "qv/core/TimeManager.h"

namespace kd {

CCountdownTimer::CCountdownTimer(qv::core::CGroupTimer* group)
    : m_Timer(qv::core::CTimeManager::Instance().AttachTimer(group))
{
    m_Timer->Pause(true);
}

CCountdownTimer::~CCountdownTimer() { m_Timer->Destroy(); }

void CCountdownTimer::Load(const qv::core::CSettingsGroup& group)
{
    float time = 0.0f;
    ReadNumberAttribute(group, "time", time);
    // A "time" of 1500.9 becomes 1500, and 0.5 becomes 0, which finishes the effect on its first
    // update.
    m_Timer->SetTime(std::trunc(time));
    m_Timer->SetK(-1.0f);
}

bool CCountdownTimer::Update(CEffect& effect)
{
    if (m_Timer->GetTime() > 0.0f)
        return false;
    effect.SetFinished();
    return true;
}

void CCountdownTimer::Start() { m_Timer->Pause(false); }

void CCountdownTimer::CopyFrom(const CCountdownTimer& other)
{
    if (&other == this)
        return;
    // The timer object itself is replaced, so a pointer taken from GetTimer before this call no
    // longer belongs to the countdown.
    qv::core::TimerPtr copy = other.m_Timer->Clone();
    m_Timer->Destroy();
    m_Timer = copy;
}

CTimerEffect::CTimerEffect(const std::string& name, qv::core::CGroupTimer* group) : CEffect(name), m_Countdown(group) {}

CTimerEffect::~CTimerEffect() = default;

bool CTimerEffect::Load(const qv::core::CSettingsGroup& group)
{
    m_Countdown.Load(group);
    return CEffect::Load(group);
}

void CTimerEffect::Update()
{
    // Checked before the base update, which therefore already runs on an effect marked as
    // finished.
    m_Countdown.Update(*this);
    CEffect::Update();
}

bool CTimerEffect::OnAttach()
{
    m_Countdown.Start();
    return true;
}

float CTimerEffect::GetTime() const { return m_Countdown.GetTimer()->GetTime(); }

void CTimerEffect::SetTime(float ms) { m_Countdown.GetTimer()->SetTime(std::trunc(ms)); }

CEffect* CTimerEffect::ProlongSameEffect()
{
    CEffectOwner* owner = GetOwner();
    if (!owner)
        return nullptr;
    CEffect* running = owner->FindEffect(GetName());
    if (!running || running == this)
        return nullptr;
    // Effects of one name are of one timer class; anything else cannot take
    // the time and is left alone.
    CTimerEffect* timed = dynamic_cast<CTimerEffect*>(running);
    if (!timed)
        return nullptr;
    // With 3000 left on the running effect and 5000 here, the running one continues with 8000.
    timed->m_Countdown.GetTimer()->SetTime(timed->GetTime() + GetTime());
    SetFinished();
    return running;
}

qv::core::CGroupTimer* FindTimerGroup(const char* name) { return qv::core::CTimeManager::Instance().GetTimer(name); }

} // namespace kd
