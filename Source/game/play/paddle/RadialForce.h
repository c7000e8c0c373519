#pragma once
// The ring of force some ball effects put around their ball: once per
// elapsed period every brick within the ring is pulled toward the ball
// (or pushed away by a negative force), with the force interpolated between
// the ring's inner and outer edge and scaled by the ball's mass.
#include <cstdint>

#include "game/play/world/LevelObjectList.h"
#include "qv/core/Settings.h"
#include "qv/misc/Vector.h"

namespace qv { namespace core { class CTimer; } }
namespace qv { namespace graphics { class CRenderer; } }

namespace kd {

class CBall;
class CBrick;

class CForceApplier
{
public:
    CForceApplier() = default;

    /// Each attribute when present (empty reads 0); the period is kept at
    /// 0.1 ms or more. True.
    bool Load(const qv::core::CSettingsGroup& group);
    /// Adds the timer's frame time and finds the whole periods it completes;
    /// the rest is carried to the next call. Whether any period is due.
    bool Update(const qv::core::CTimer& timer);
    /// The same for a frame of `ms` milliseconds.
    bool Update(float ms);
    /// The forces of the periods found by the last Update on the bricks in the ring.
    void Apply(CBall& ball, const CLevelObjectList<CBrick>& bricks) const;
    /// The same around a ball of that position, half width and mass factor.
    void Apply(const qv::misc::Vector<float>& centre, float halfSize, float massFactor,
               const CLevelObjectList<CBrick>& bricks) const;
    /// The ring's two edges in white around the ball.
    void DrawDebug(qv::graphics::CRenderer& renderer, const CBall& ball) const;

    /// 1 for a medium ball, 1 + weight for a giant, 1 - weight for a tiny one.
    static float MassFactor(float mass, float tiny, float medium, float giant, float weight);

    int32_t GetPeriodsDue() const { return m_PeriodsDue; }
    float GetAccumulated() const { return m_Accumulated; }
    float GetPeriod() const { return m_Period; }
    float GetMassCoefficient() const { return m_MassCoefficient; }

private:
    float m_MaxRadius = 0.0f;
    float m_MinRadius = 0.0f;
    float m_MinRadiusForce = 0.0f;
    float m_MaxRadiusForce = 0.0f;
    float m_Period = 1.0f;
    float m_Accumulated = 0.0f;
    int32_t m_PeriodsDue = 0;
    float m_MassCoefficient = 1.0f;
    float m_MassWeight = 0.0f;
};

} // namespace kd
