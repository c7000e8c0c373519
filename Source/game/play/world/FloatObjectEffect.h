#pragma once
// An effect that makes its owner float around a small circle, endlessly: one
// turn per period, starting at a random phase. Runs on the timer group
// "bonus_main_timer"; its timer only counts upward.
#include "game/scene/TimerEffect.h"
#include "qv/misc/Vector.h"

namespace kd {

class CFloatObjectEffect : public CTimerEffect
{
public:
    explicit CFloatObjectEffect(const std::string& name);
    ~CFloatObjectEffect() override;

    /// "period", "amplitude", "clockwise", then the name ("time" is not
    /// read). False when the period is below 1.
    bool Load(const qv::core::CSettingsGroup& group) override;
    /// Moves the owner's drawing along the circle.
    void PreRender(qv::graphics::CRenderer* renderer) override;
    void PreRenderShadow(qv::graphics::CRenderer* renderer) override;
    /// A random phase, then the timer runs. Refused while the period is below
    /// 1: there is no circle to go round.
    bool OnAttach() override;
    /// Never finishes by itself: the timer only sets the phase, so a start at
    /// phase 0 is no end of the countdown.
    void Update() override;

    /// The offset the drawing is moved by at the timer's present time.
    qv::misc::Vector<float> GetOffset() const;

    int32_t GetPeriod() const { return m_Period; }
    float GetAmplitude() const { return m_Amplitude; }
    bool IsClockwise() const { return m_Clockwise; }

private:
    int32_t m_Period = 0;
    float m_Amplitude = 0.0f;
    bool m_Clockwise = true;
};

} // namespace kd
