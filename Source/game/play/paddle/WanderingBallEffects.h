#pragma once
// Harmful ball effects that make the ball hard to follow by turning it while
// it flies: the crazy ball swings left and right in a zigzag whose rate grows
// with the speed; the angry ball turns by a random angle at random intervals,
// but only while it is low in the playfield. Neither touches the speed, and
// the ball keeps whatever direction it has when they end.
#include <string>
#include <vector>

#include "game/play/paddle/BallEffect.h"
#include "qv/misc/Vector.h"

namespace kd {

class CCrazyBallEffect : public CBallEffect
{
public:
    explicit CCrazyBallEffect(const std::string& name);

    /// "time", "name", then the time scaled by "red_bonuses_koef". True.
    bool Load(const qv::core::CSettingsGroup& group) override;
    /// Merges into a running effect of this name; otherwise turns the ball
    /// by half a swing back, to one edge of its zigzag.
    bool OnAttach() override;
    void Update() override;
    /// The recorded track while debug drawing is on.
    void PostRender(qv::graphics::CRenderer* renderer) override;
    BallEffectPtr Clone() const override;

    float GetSwing() const { return m_Swing; }
    float GetSweptAngle() const { return m_SweptAngle; }

    /// The turning rate in radians per ms at `speed` pixels per second.
    static float TurnRate(float swing, float waveLength, float speed);

private:
    float m_WaveLength = 20.0f;
    float m_Swing = 1.57075f;
    float m_SweptAngle = 0.0f;
    std::vector<qv::misc::Vector<float>> m_Track;
};

class CAngryBallEffect : public CBallEffect
{
public:
    explicit CAngryBallEffect(const std::string& name);

    /// "min_change_direction_time", "max_change_direction_time",
    /// "change_direction_spread", "effect_active_height" (each 0 when missing),
    /// then "time", "name" and the time scaled by "red_bonuses_koef". True.
    bool Load(const qv::core::CSettingsGroup& group) override;
    bool OnAttach() override;
    void Update() override;
    /// The track and the activation line while debug drawing is on.
    void PostRender(qv::graphics::CRenderer* renderer) override;
    BallEffectPtr Clone() const override;

    float GetMinTime() const { return m_MinTime; }
    float GetMaxTime() const { return m_MaxTime; }
    float GetSpread() const { return m_Spread; }
    float GetActiveHeight() const { return m_ActiveHeight; }
    float GetTimeToNextTurn() const { return m_TimeToNextTurn; }

private:
    float m_MinTime = 200.0f;
    float m_MaxTime = 200.0f;
    float m_Spread = 2.5f;
    float m_ActiveHeight = 100.0f;
    float m_TimeToNextTurn = 0.0f;
    std::vector<qv::misc::Vector<float>> m_Track;
};

} // namespace kd
