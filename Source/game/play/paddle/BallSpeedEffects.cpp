/*
 * Changes a ball's speed, size or speed addition a little each frame. The speed and size changes
 * store a start and a target on attach and place the ball between them by the fraction of the
 * countdown still left, so a skipped frame leaves no error behind. The ramp works the other way:
 * its timer counts up, and each Update adds only that frame's share. It therefore keeps a running
 * sum of what the ball accepted, which is taken back at the end or on an early detach.
 */
#include "game/play/paddle/BallSpeedEffects.h"

#include <algorithm>
#include <cmath>

#include "game/play/paddle/Ball.h"
#include "game/services/DataValues.h"
#include "game/services/Difficulty.h"
#include "game/scene/EffectDefinitions.h"
#include "game/play/world/EffectsFactory.h"
#include "game/services/GameHelpers.h"
#include "game/play/world/Level.h"
#include "qv/core/Settings.h"
#include "qv/core/TimeManager.h"
#include "qv/diag/Log.h"
#include "qv/graphics/Renderer.h"

namespace kd {

namespace {

/// How much of the change is still ahead: 1 at the start, 0 at the end, and
/// 0 for a change without time, which therefore lands on its target at once.
float RemainingFraction(float remaining, float total)
{
    if (total <= 0.0f)
        return 0.0f;
    // 750 of 1000 ms left gives 0.75. The limits hold the result at 0 when the countdown has run
    // below zero and at 1 when more than the total is left, so callers never shoot past either
    // end.
    return std::min(1.0f, std::max(0.0f, remaining / total));
}

// Serves the two effects here that do not derive from CBallEffect. The type id is compared before
// the static cast, which checks nothing itself.
CBall* OwnerBall(const CEffect& effect)
{
    CEffectOwner* owner = effect.GetOwner();
    if (!owner || owner->GetTypeId() != CBall::GetStaticTypeId())
        return nullptr;
    return static_cast<CBall*>(owner);
}

} // namespace

// Speed change ------------------------------------------------------------------

CBallChangeSpeedEffect::CBallChangeSpeedEffect(const std::string& name)
    : CBallEffect(name),
      m_MinSpeed(CDifficulty::GetValue("ball_min_speed")),
      m_MaxSpeed(CDifficulty::GetValue("ball_max_speed"))
{
}

bool CBallChangeSpeedEffect::Load(const qv::core::CSettingsGroup& group)
{
    CBallEffect::Load(group);
    m_DeltaSpeed = GetDataFloat(group, "delta_speed", m_DeltaSpeed);
    // The base Load has to come first, since it sets the time read here. The total stays fixed
    // afterwards while GetTime runs down.
    m_TotalTime = GetTime();
    return m_TotalTime > 0.0f;
}

float CBallChangeSpeedEffect::Clamp(float speed) const
{
    if (speed < m_MinSpeed)
        return m_MinSpeed;
    if (speed > m_MaxSpeed)
        return m_MaxSpeed;
    return speed;
}

bool CBallChangeSpeedEffect::OnAttach()
{
    if (!CBallEffect::OnAttach())
        return false;
    CBall& ball = *GetBall();
    const float s = ball.GetSpeed();
    if (auto* older = dynamic_cast<CBallChangeSpeedEffect*>(ball.FindEffect(GetName())))
    {
        // The delta goes on top of the older target, not the current speed, so two pick-ups add up
        // in full. A ball on its way from 300 to 400 that gets another 100 while at 350 now runs
        // from 350 to 500, if the limits allow it.
        const float target = older->Clamp(older->m_TargetSpeed + m_DeltaSpeed);
        // At a speed limit the clamped target does not move. The running change then keeps its own
        // time instead of starting over for nothing.
        if (std::fabs(target - older->m_TargetSpeed) > 0.01f)
        {
            older->m_TargetSpeed = target;
            older->m_TotalTime = m_TotalTime;
            older->m_StartSpeed = s;
            older->SetTime(m_TotalTime);
        }
        SetFinished();
        return false;
    }
    m_TargetSpeed = Clamp(s + m_DeltaSpeed);
    m_StartSpeed = s;
    if (m_TotalTime <= 0.0f)
    {
        // No time to spread the change over: the target applies at once.
        ApplySpeed(ball);
        SetFinished();
    }
    return true;
}

void CBallChangeSpeedEffect::Update()
{
    CBallEffect::Update();
    // Applied even when the base update has just finished the effect; that last call, with nothing
    // left on the countdown, puts the ball exactly on its target.
    if (CBall* ball = GetBall())
        ApplySpeed(*ball);
}

void CBallChangeSpeedEffect::ApplySpeed(CBall& ball)
{
    const float f = RemainingFraction(GetTime(), m_TotalTime);
    // From 300 to 400 with a quarter of the time left: (300 - 400) * 0.25 + 400 = 375.
    const float speed = Clamp((m_StartSpeed - m_TargetSpeed) * f + m_TargetSpeed);
    ball.SetSpeed(speed);
    // The level is told on each call that sets a speed within 0.1 of the maximum, not just on the
    // first, so OnMaxBallSpeed has to cope with repeats.
    if (speed > m_MaxSpeed - 0.1f)
        if (CLevel* level = ball.GetLevel())
            level->OnMaxBallSpeed();
}

BallEffectPtr CBallChangeSpeedEffect::Clone() const
{
    // The speed limits are not copied: the constructor reads them from the difficulty values
    // again.
    boost::intrusive_ptr<CBallChangeSpeedEffect> copy(new CBallChangeSpeedEffect(GetName()));
    copy->CopyBaseFrom(*this);
    copy->m_StartSpeed = m_StartSpeed;
    copy->m_TargetSpeed = m_TargetSpeed;
    copy->m_TotalTime = m_TotalTime;
    copy->m_DeltaSpeed = m_DeltaSpeed;
    return copy;
}

// Size change -------------------------------------------------------------------

CBallChangeSizeEffect::CBallChangeSizeEffect(const std::string& name)
    : CTimerEffect(name, FindTimerGroup("bonus_main_timer"))
{
}

bool CBallChangeSizeEffect::Load(const qv::core::CSettingsGroup& group)
{
    CTimerEffect::Load(group);
    if (group.IsValue(qv::StringA88("grow")))
        m_Grow = group.GetValue(qv::StringA88("grow")) == "true";
    m_TotalTime = GetTime();
    return m_TotalTime > 0.0f;
}

bool CBallChangeSizeEffect::OnAttach()
{
    CBall* ball = OwnerBall(*this);
    if (!ball)
    {
        qv::diag::LogA("effects", qv::diag::LogError,
                       ("size change \"" + GetName() + "\" refused: its owner is not a ball").c_str());
        return false;
    }
    const int size = ball->GetSize();
    // Tested before the step, so the class asked for below stays between SizeTiny and SizeGiant.
    if ((m_Grow && size >= SizeGiant) || (!m_Grow && size <= SizeTiny))
        return false;
    const int next = m_Grow ? size + 1 : size - 1;
    // The class steps at once, while width and mass are read afterwards as start values. This
    // relies on SetSize with false leaving both alone. A ball still changing from an earlier
    // pick-up starts from its present width, so it does not jump.
    ball->SetSize(next, false);
    m_StartDiameter = ball->GetBody().GetWidth();
    m_TargetDiameter = CBall::GetDiameterForSize(next);
    m_StartMass = ball->GetMass();
    m_TargetMass = CBall::GetMassForSize(next);
    CTimerEffect::OnAttach();
    if (m_TotalTime <= 0.0f)
    {
        ApplySize(*ball);
        SetFinished();
    }
    return true;
}

void CBallChangeSizeEffect::Update()
{
    CTimerEffect::Update();
    if (CBall* ball = OwnerBall(*this))
        ApplySize(*ball);
}

void CBallChangeSizeEffect::ApplySize(CBall& ball)
{
    const float f = RemainingFraction(GetTime(), m_TotalTime);
    const float diameter = (m_StartDiameter - m_TargetDiameter) * f + m_TargetDiameter;
    ball.SetDiameter(diameter);
    ball.SetMass((m_StartMass - m_TargetMass) * f + m_TargetMass);
    // The trail scales against the medium ball: a diameter of 30 with a medium of 20 gives 1.5.
    // The check keeps a missing medium diameter from causing a division by zero.
    const float medium = CBall::GetDiameterForSize(SizeMedium);
    if (medium > 0.0f)
        ball.SetParticleScale(diameter / medium);
}

// Speed ramp --------------------------------------------------------------------

CIncressBallSpeedEffect::CIncressBallSpeedEffect(float totalTime, float speedDelta, float rampUpTime,
                                                 float rampDownTime, const CBallDirectionChanger* directionChanger,
                                                 const std::string& name)
    : CEffect(name),
      m_Timer(GetTimeManager().AttachTimer(FindTimerGroup("bonus_main_timer"))),
      m_TotalTime(totalTime),
      m_SpeedDelta(speedDelta),
      m_RampUpTime(rampUpTime),
      m_RampDownTime(rampDownTime),
      m_Trail(new CCompositeParticleSystem()),
      m_DirectionChanger(directionChanger)
{
    // Ramps of 600 and 600 ms would overlap within a total of 1000, so both go; 500 and 500 just
    // fit and stay.
    if (m_TotalTime < m_RampUpTime + m_RampDownTime)
        m_RampUpTime = m_RampDownTime = 0.0f;
    m_Timer->SetTime(0.0f);
    m_Timer->Pause(true);
    m_Trail->Load(FindEffectDefinition("DirectionChangerBallTrail"));
    m_Trail->SetTimerGroup(FindTimerGroup("bonus_main_timer"));
}

CIncressBallSpeedEffect::~CIncressBallSpeedEffect() { GetTimeManager().RemoveTimer(m_Timer.get()); }

CBall* CIncressBallSpeedEffect::GetBall() const { return OwnerBall(*this); }

bool CIncressBallSpeedEffect::OnAttach()
{
    m_Timer->Pause(false);
    return true;
}

// Adds up the slope over the frame from t - d to t, counting only the parts that lie inside a
// ramp. Take delta 100, total 1000 and both ramps 200, so 0.5 per ms. A 20 ms frame ending at 100
// gives 10, one ending at 210 gives 5 for its 10 ms before 200, and one ending at 810 gives -5 for
// its 10 ms after 800. A long frame can touch both ramps and gets both parts.
float CIncressBallSpeedEffect::RampStep(float t, float d, float total, float delta, float rampUp, float rampDown)
{
    if (t < rampUp)
        return d * (delta / rampUp);
    float step = 0.0f;
    const float before = t - d;
    if (before < rampUp)
        step += (rampUp - before) * (delta / rampUp);
    // With t no later than total, this can't hold for a ramp-down of 0, so the divisions below
    // never see one. Update keeps to that by returning first once t is past the total.
    if (total - t < rampDown)
    {
        if (total - t + d > rampDown)
            step -= (t - (total - rampDown)) * (delta / rampDown);
        else
            step -= d * (delta / rampDown);
    }
    return step;
}

void CIncressBallSpeedEffect::Update()
{
    CBall* ball = GetBall();
    if (ball)
    {
        m_Trail->SetPosition(ball->GetPosition());
        m_Trail->Update();
    }
    const float t = m_Timer->GetTime();
    if (t > m_TotalTime)
    {
        // Whatever this ramp still holds goes, so no rounding of the frames
        // leaves a trace in the ball's speed.
        if (ball)
            ball->SetSpeedAddition(ball->GetSpeedAddition() - m_Contribution);
        // Cleared so that OnDetach does not take the same amount off a second time.
        m_Contribution = 0.0f;
        SetFinished();
        return;
    }
    const float step =
        RampStep(t, m_Timer->GetFrameDelta(), m_TotalTime, m_SpeedDelta, m_RampUpTime, m_RampDownTime);
    if (step == 0.0f || !ball)
        return;
    // Only what the ball took counts, so the end hands back no more than that.
    const float before = ball->GetSpeedAddition();
    ball->SetSpeedAddition(before + step);
    m_Contribution += ball->GetSpeedAddition() - before;
}

void CIncressBallSpeedEffect::OnDetach()
{
    CBall* ball = GetBall();
    CLevel* level = ball ? ball->GetLevel() : nullptr;
    // A ramp taken off early leaves nothing of itself in the ball's speed either.
    if (ball && m_Contribution != 0.0f)
        ball->SetSpeedAddition(ball->GetSpeedAddition() - m_Contribution);
    m_Contribution = 0.0f;
    if (!level)
        return;
    // No new particles appear, but those already in the air live on under the level.
    m_Trail->SetEmissionStopped(true);
    m_Trail->SetStaticHidden(true);
    m_Trail->SetDrawOrder(200);
    level->AddParticleSystem(m_Trail);
    // The level now holds the old trail, so this effect must let go of it. An empty one takes its
    // place because Update and PreRender use m_Trail without a null check.
    m_Trail = new CCompositeParticleSystem();
}

void CIncressBallSpeedEffect::PreRender(qv::graphics::CRenderer* renderer)
{
    if (!renderer)
        return;
    // Keeps state changes made by the trail from reaching whatever is drawn next.
    renderer->PushState();
    m_Trail->Draw(renderer);
    renderer->PopState();
}

} // namespace kd
