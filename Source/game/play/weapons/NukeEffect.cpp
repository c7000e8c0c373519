/*
 * Slows the balls to a halt, sets off a blast while they stand still and then brings them back to
 * full speed. One stopwatch serves the three stages and is set back to 0 at each change, so the
 * stage times are separate durations. The blast adds explosions at the balls and a shake effect,
 * which then runs on its own countdown and moves the level's view. The shared state is the balls'
 * speed factor, which is written again on every update and restored on detach.
 */
#include "game/play/weapons/NukeEffect.h"

#include <cmath>

#include "game/play/paddle/Ball.h"
#include "game/services/DataValues.h"
#include "game/scene/EffectDefinitions.h"
#include "game/play/world/EffectsFactory.h"
#include "game/play/world/ExplosionEffect.h"
#include "game/services/GameRandom.h"
#include "game/play/world/Level.h"
#include "game/services/SoundPlayer.h"
#include "game/play/weapons/TimedLevelEffects.h"
#include "qv/core/Settings.h"
#include "qv/core/TimeManager.h"

namespace kd {

namespace {

const int32_t ExplosionDrawOrder = 240;

} // namespace

// ---------------------------------------------------------------- nuke

CNukeEffect::CNukeEffect(const std::string& name) : CTimerEffect(name, FindTimerGroup("bonus_main_timer")) {}

CNukeEffect::~CNukeEffect() = default;

bool CNukeEffect::Load(const qv::core::CSettingsGroup& group)
{
    // The base timer's Load is skipped on purpose: the timer keeps running
    // forwards and serves as the stages' stopwatch.
    m_PreTime = GetDataFloat(group, "pre_time", m_PreTime);
    m_NukeTime = GetDataFloat(group, "nuke_time", m_NukeTime);
    m_AfterTime = GetDataFloat(group, "after_time", m_AfterTime);
    m_ShakePeriod = GetDataFloat(group, "sin_period", m_ShakePeriod);
    m_ShakeRadius = GetDataFloat(group, "sin_radius", m_ShakeRadius);
    m_ShakeTime = GetDataFloat(group, "shake_time", m_ShakeTime);
    m_Jitter = GetDataVector(group, "random_offset_interval", m_Jitter);
    m_ExplosionId = GetDataText(group, "explosion_effect", m_ExplosionId);
    m_ExplosionSound = GetDataText(group, "explosion_sound_name", m_ExplosionSound);
    // Written as a negated comparison so that a time that is not a number is refused along with
    // zero and negative ones.
    if (!(m_PreTime > 0.0f))
        return false;
    return CEffect::Load(group);
}

CLevel* CNukeEffect::GetLevel() const { return LevelOwner(*this); }

bool CNukeEffect::OnAttach()
{
    CLevel* level = RequireLevelOwner(*this);
    if (!level)
        return false;
    // Two effects of this kind would both write the balls' speed factor. While the earlier one is
    // still slowing the balls or blasting, the newcomer is refused; once it is speeding them up,
    // it is finished and this one starts over from the slowdown. The comparison with this covers a
    // lookup that finds the effect itself.
    CNukeEffect* running = dynamic_cast<CNukeEffect*>(level->FindEffect(GetName()));
    if (running && running != this)
    {
        if (running->m_Stage != StageSpeedUp)
        {
            SetFinished();
            return false;
        }
        running->SetFinished();
    }
    SetTime(0.0f);
    GetCountdown().Start();
    return true;
}

// Called from each update, so balls that join either list during a stage get the current factor
// too.
void CNukeEffect::SetBallsFactor(CLevel& level, float factor) const
{
    for (const auto& ball : level.GetBalls())
        ball->SetSpeedFactor(factor);
    for (const auto& ball : level.GetInvisibleBalls())
        ball->SetSpeedFactor(factor);
}

void CNukeEffect::StartBlast(CLevel& level)
{
    // Added before the explosion checks, so the level shakes even when no explosion is named or
    // its definition is not found.
    level.AddEffect(EffectPtr(new CShakeLevelEffect(m_ShakeTime, m_ShakeRadius, m_ShakePeriod, m_Jitter.X,
                                                    m_Jitter.Y, "shake_level_effect")));
    if (m_ExplosionId.empty())
        return;
    const qv::core::CSettingsGroup& definition = FindEffectDefinition(m_ExplosionId);
    // Compared by address: the shared empty group means there is no definition to load.
    if (&definition == &qv::core::CSettingsGroup::Empty())
        return;
    // A copy of the list: the explosions may change the level's lists.
    for (const auto& ball : level.GetBalls().Snapshot())
    {
        boost::intrusive_ptr<CExplosionEffect> explosion(new CExplosionEffect(""));
        explosion->Load(definition);
        const qv::misc::Vector<float> at = ball->GetPosition();
        explosion->SetPosition(at);
        explosion->SetParticleDrawOrder(static_cast<float>(ExplosionDrawOrder));
        level.AddEffect(explosion);
        if (!m_ExplosionSound.empty())
            CSoundPlayer::Instance().PlayAt(m_ExplosionSound, at);
    }
}

void CNukeEffect::Update()
{
    CLevel* level = GetLevel();
    if (!level)
        return;
    const float t = GetTime();
    switch (m_Stage)
    {
    case StageSlowDown:
    {
        // With a pre time of 2000, the factor is 0.75 at 500 and 0 at 2000. An update arriving at
        // 2010 would give -0.005, which the next line raises to 0 so the balls do not get a
        // negative speed factor.
        float factor = m_PreTime > 0.001f ? (m_PreTime - t) / m_PreTime : 0.0f;
        SetBallsFactor(*level, factor < 0.0f ? 0.0f : factor);
        if (t >= m_PreTime)
        {
            // Restarting from 0 drops any overshoot, so a late update does not shorten the next
            // stage.
            SetTime(0.0f);
            m_Stage = StageBlast;
            StartBlast(*level);
        }
        break;
    }
    case StageBlast:
        SetBallsFactor(*level, 0.0f);
        if (t >= m_NukeTime)
        {
            SetTime(0.0f);
            m_Stage = StageSpeedUp;
        }
        break;
    default:
    {
        // With an after time of 1000, the factor is 0.25 at 250. A time of 0.001 or less skips the
        // division and restores full speed at once.
        const float factor = m_AfterTime > 0.001f ? t / m_AfterTime : 1.0f;
        if (t >= m_AfterTime)
        {
            SetBallsFactor(*level, 1.0f);
            SetFinished();
        }
        else
            SetBallsFactor(*level, factor > 1.0f ? 1.0f : factor);
        break;
    }
    }
}

// Covers an effect that ends before its last stage is over, which would otherwise leave the balls
// slowed or standing still.
void CNukeEffect::OnDetach()
{
    CLevel* level = GetLevel();
    // From the stop-balls stage on the level runs the balls' factor itself.
    if (level && level->GetCurrentStage() <= LevelStageGameplay)
        SetBallsFactor(*level, 1.0f);
}

// ---------------------------------------------------------------- shake

CShakeLevelEffect::CShakeLevelEffect(float duration, float radius, float period, float jitterX, float jitterY,
                                     const std::string& name)
    : CEffect(name),
      m_Timer(qv::core::CTimeManager::Instance().AttachTimer(FindTimerGroup("bonus_main_timer"))),
      m_Period(period),
      m_Radius(radius),
      m_Jitter(jitterX, jitterY),
      m_Duration(duration)
{
    m_Timer->Pause(true);
}

CShakeLevelEffect::~CShakeLevelEffect() { m_Timer->Destroy(); }

bool CShakeLevelEffect::OnAttach()
{
    if (!RequireLevelOwner(*this))
        return false;
    // The clock runs backwards from the whole part of the duration, so its reading is the time
    // left and reaching 0 ends the shake.
    m_Timer->SetTime(std::trunc(m_Duration));
    m_Timer->SetK(-1.0f);
    m_Timer->Pause(false);
    return true;
}

qv::misc::Vector<float> CShakeLevelEffect::Offset(float remaining, float period, float radius,
                                                  const qv::misc::Vector<float>& jitter, float u1, float u2)
{
    // A remainder by a zero period is no number; such a shake only jitters
    // around the point at angle 0.
    float angle = 0.0f;
    if (period > 0.0f)
    {
        const double phase = std::fmod(static_cast<double>(remaining), static_cast<double>(period));
        angle = static_cast<float>(phase / period * 6.28);
    }
    return qv::misc::Vector<float>(radius * std::cos(angle) + 0.5f * jitter.X - u1 * jitter.X,
                                   radius * std::sin(angle) + 0.5f * jitter.Y - u2 * jitter.Y);
}

void CShakeLevelEffect::Update()
{
    CLevel* level = LevelOwner(*this);
    const float t = m_Timer->GetTime();
    if (t <= 0.0f)
    {
        // The view keeps the last offset it was given, so it has to be put back before the effect
        // finishes.
        if (level)
            level->SetViewTransform(qv::misc::MatrixIdentity());
        SetFinished();
        return;
    }
    if (!level)
        return;
    const float u1 = GameRandFraction();
    const float u2 = GameRandFraction();
    const qv::misc::Vector<float> offset = Offset(t, m_Period, m_Radius, m_Jitter, u1, u2);
    // Each update sets a transform built from the current offset alone, so the offsets do not add
    // up.
    level->SetViewTransform(qv::misc::MatrixTranslation(offset.X, offset.Y));
}

} // namespace kd
