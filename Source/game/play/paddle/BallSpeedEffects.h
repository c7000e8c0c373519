#pragma once
// Effects that change how fast or how big a ball is, smoothly over a time:
// the speed change moves the ball's speed to a clamped target and leaves it
// there; the size change steps the size class at once and lets diameter and
// mass follow; the direction changers' speed ramp lifts the ball's speed
// addition, holds it and takes it back, with a trail of its own.
#include <boost/intrusive_ptr.hpp>
#include <string>

#include "game/play/paddle/BallEffect.h"
#include "game/scene/CompositeParticleSystem.h"
#include "game/scene/TimerEffect.h"
#include "qv/core/Timer.h"

namespace kd {

class CBallDirectionChanger;

class CBallChangeSpeedEffect : public CBallEffect
{
public:
    /// The limits are the difficulty values "ball_min_speed" and "ball_max_speed".
    explicit CBallChangeSpeedEffect(const std::string& name);

    /// "time", "name", "delta_speed"; whether the time is above 0 (a time of
    /// 0 is still applied: the target is set at once).
    bool Load(const qv::core::CSettingsGroup& group) override;
    /// Retargets a running change of this name (from the ball's current
    /// speed, over this effect's time) and refuses; otherwise aims at the
    /// ball's speed plus the delta, clamped to the limits.
    bool OnAttach() override;
    /// The speed on the line from the start to the target, after the ball's
    /// own acceleration; the last update sets the target.
    void Update() override;
    BallEffectPtr Clone() const override;

    float GetStartSpeed() const { return m_StartSpeed; }
    float GetTargetSpeed() const { return m_TargetSpeed; }
    float GetTotalTime() const { return m_TotalTime; }
    float GetDeltaSpeed() const { return m_DeltaSpeed; }
    float GetMinSpeed() const { return m_MinSpeed; }
    float GetMaxSpeed() const { return m_MaxSpeed; }

private:
    float Clamp(float speed) const;
    /// Sets the speed for the remaining fraction of the time.
    void ApplySpeed(CBall& ball);

    float m_StartSpeed = 0.0f;
    float m_TargetSpeed = 0.0f;
    float m_TotalTime = 0.0f;
    float m_DeltaSpeed = 0.0f;
    float m_MinSpeed;
    float m_MaxSpeed;
};

/// Not a ball effect: it sees no brick hits and is not copied to clones.
class CBallChangeSizeEffect : public CTimerEffect
{
public:
    explicit CBallChangeSizeEffect(const std::string& name);

    /// "time", "name", "grow" ("true" grows, any other value shrinks);
    /// whether the time is above 0 (a time of 0 resizes at once).
    bool Load(const qv::core::CSettingsGroup& group) override;
    /// Refuses an owner that is not a ball, a giant ball growing and a tiny
    /// one shrinking; otherwise steps the size class and starts the change.
    bool OnAttach() override;
    /// Diameter, mass and trail scale on the way to the new class's values.
    void Update() override;

    bool IsGrowing() const { return m_Grow; }
    float GetTargetDiameter() const { return m_TargetDiameter; }
    float GetTargetMass() const { return m_TargetMass; }

private:
    void ApplySize(CBall& ball);

    bool m_Grow = true;
    float m_StartDiameter = 0.0f;
    float m_TargetDiameter = 0.0f;
    float m_TotalTime = 0.0f;
    float m_StartMass = 0.0f;
    float m_TargetMass = 0.0f;
};

/// The speed ramp a direction changer gives a ball: the speed addition rises
/// by the delta over the ramp-up time, holds, and falls over the ramp-down
/// time, ending exactly where it started.
class CIncressBallSpeedEffect : public CEffect
{
public:
    /// Times in ms, the delta in pixels per second. Ramps that do not fit
    /// into the total time are both dropped. The changer is only compared.
    CIncressBallSpeedEffect(float totalTime, float speedDelta, float rampUpTime, float rampDownTime,
                            const CBallDirectionChanger* directionChanger, const std::string& name);
    ~CIncressBallSpeedEffect() override;

    /// Starts the stopwatch; true.
    bool OnAttach() override;
    /// The trail follows the ball; the ramp's step of the speed addition.
    void Update() override;
    /// Hands the trail to the ball's level to play out.
    void OnDetach() override;
    /// The trail, below the ball.
    void PreRender(qv::graphics::CRenderer* renderer) override;

    const CBallDirectionChanger* GetDirectionChanger() const { return m_DirectionChanger; }
    void SetDirectionChanger(const CBallDirectionChanger* changer) { m_DirectionChanger = changer; }
    float GetTotalTime() const { return m_TotalTime; }
    float GetSpeedDelta() const { return m_SpeedDelta; }
    float GetRampUpTime() const { return m_RampUpTime; }
    float GetRampDownTime() const { return m_RampDownTime; }
    /// What this ramp has added to the ball's speed addition so far.
    float GetContribution() const { return m_Contribution; }

    /// The step of the addition for a frame that ended at `t` after `d` ms,
    /// for a ramp that has not yet reached its total time.
    static float RampStep(float t, float d, float total, float delta, float rampUp, float rampDown);

private:
    CBall* GetBall() const;

    qv::core::TimerPtr m_Timer;
    float m_TotalTime;
    float m_SpeedDelta;
    float m_RampUpTime;
    float m_RampDownTime;
    float m_Contribution = 0.0f;
    CompositeParticleSystemPtr m_Trail;
    const CBallDirectionChanger* m_DirectionChanger; ///< compared only, never dereferenced
};

} // namespace kd
