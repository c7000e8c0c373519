#pragma once
// The nuke bonus and the level shake it starts.
//
// The nuke runs in three stages on a stopwatch (its countdown timer keeps the
// normal forward speed): every ball slows to a standstill, then explosions go
// off at every visible ball while the level shakes, then the balls speed up
// to their normal speed again. The shake moves the level's view on a circle
// with random jitter until its time is up and then leaves the identity view.
#include <string>

#include "game/scene/TimerEffect.h"
#include "qv/misc/Vector.h"

namespace kd {

class CLevel;

class CNukeEffect : public CTimerEffect
{
public:
    enum Stage
    {
        StageSlowDown = 0,
        StageBlast = 1,
        StageSpeedUp = 2
    };

    explicit CNukeEffect(const std::string& name);
    ~CNukeEffect() override;

    /// The stage times, the shake settings, the explosion and its sound.
    /// False, without reading the name, when the slow-down time is not above 0.
    bool Load(const qv::core::CSettingsGroup& group) override;
    void Update() override;
    /// Refused while a nuke of this name is before its speed-up stage; one in
    /// its speed-up stage is ended. Starts the stopwatch at 0.
    bool OnAttach() override;
    /// Balls are never left slowed: a nuke that goes before its end gives
    /// every ball its normal speed back (unless the level is already stopping
    /// the balls itself at its end).
    void OnDetach() override;

    int32_t GetStage() const { return m_Stage; }

private:
    CLevel* GetLevel() const;
    void SetBallsFactor(CLevel& level, float factor) const;
    void StartBlast(CLevel& level);

    float m_PreTime = 0.0f;
    float m_NukeTime = 0.0f;
    float m_AfterTime = 0.0f;
    float m_ShakePeriod = 0.0f;
    float m_ShakeRadius = 0.0f;
    float m_ShakeTime = 0.0f;
    qv::misc::Vector<float> m_Jitter{0.0f, 0.0f};
    std::string m_ExplosionId;
    std::string m_ExplosionSound;
    int32_t m_Stage = StageSlowDown;
};

class CShakeLevelEffect : public CEffect
{
public:
    /// Times in ms. The timer lies in "bonus_main_timer", so a paused game
    /// does not shake.
    CShakeLevelEffect(float duration, float radius, float period, float jitterX, float jitterY,
                      const std::string& name);
    ~CShakeLevelEffect() override;

    void Update() override;
    /// Counts the duration (whole ms) down from now.
    bool OnAttach() override;

    /// The view offset for `remaining` ms left and the two uniform draws; a
    /// period that is not above 0 gives the angle 0.
    static qv::misc::Vector<float> Offset(float remaining, float period, float radius,
                                          const qv::misc::Vector<float>& jitter, float u1, float u2);

private:
    qv::core::TimerPtr m_Timer;
    float m_Period;
    float m_Radius;
    qv::misc::Vector<float> m_Jitter;
    float m_Duration;
};

} // namespace kd
