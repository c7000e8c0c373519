/*
 * Applies a distance-dependent force to the bricks around a ball in fixed time periods, so the
 * total does not depend on the frame rate. Update must run before Apply: it stores the number of
 * whole periods due, and Apply multiplies the force by that number. Apply does not clear the
 * number, so it should be called once per Update.
 */
#include "game/play/paddle/RadialForce.h"

#include <cmath>

#include "game/play/bricks/Brick.h"
#include "game/services/DataValues.h"
#include "game/services/GameHelpers.h"
#include "game/play/paddle/Ball.h"
#include "qv/core/Timer.h"

namespace kd {

bool CForceApplier::Load(const qv::core::CSettingsGroup& group)
{
    // Each current value serves as its own default, so a missing key leaves it unchanged.
    m_MaxRadius = GetDataFloat(group, "max_effect_radius", m_MaxRadius);
    m_MinRadius = GetDataFloat(group, "min_effect_radius", m_MinRadius);
    m_MinRadiusForce = GetDataFloat(group, "min_radius_force", m_MinRadiusForce);
    m_MaxRadiusForce = GetDataFloat(group, "max_radius_force", m_MaxRadiusForce);
    m_Period = GetDataFloat(group, "apply_force_period", m_Period);
    m_MassCoefficient = GetDataFloat(group, "mass_coeficient", m_MassCoefficient);
    m_MassWeight = GetDataFloat(group, "max_mass_apply_koef", m_MassWeight);
    // Also catches a negative or non-finite period, which would never let a
    // period complete or would divide by zero.
    if (!(m_Period >= 0.1f) || !std::isfinite(m_Period))
        m_Period = 0.1f;
    return true;
}

bool CForceApplier::Update(const qv::core::CTimer& timer) { return Update(timer.GetFrameDelta()); }

bool CForceApplier::Update(float ms)
{
    // With a period of 10, a carried rest of 4 and a frame of 27 ms, t is 31: three periods are
    // due and 1 ms is carried on. A negative frame time counts by its size.
    const float t = m_Accumulated + std::fabs(ms);
    m_PeriodsDue = static_cast<int32_t>(t / m_Period);
    m_Accumulated = t - static_cast<float>(m_PeriodsDue) * m_Period;
    return m_PeriodsDue != 0;
}

float CForceApplier::MassFactor(float mass, float tiny, float medium, float giant, float weight)
{
    const float d = mass - medium;
    // The scale is measured on the side of medium where the mass lies. For masses 1, 2 and 4 with
    // weight 0.5, a mass of 3 gives 1 + 1 / 2 * 0.5 = 1.25. If both reference masses nearly
    // coincide, the factor stays 1.
    const float e = std::fabs((d < 0.0f ? tiny : giant) - medium);
    return e > 0.001f ? 1.0f + d / e * weight : 1.0f;
}

void CForceApplier::Apply(CBall& ball, const CLevelObjectList<CBrick>& bricks) const
{
    const float m = MassFactor(ball.GetMass(), ball.GetMassForSize(0), ball.GetMassForSize(2),
                               ball.GetMassForSize(4), m_MassWeight);
    Apply(ball.GetPosition(), ball.GetBody().GetWidth() / 2.0f, m, bricks);
}

void CForceApplier::Apply(const qv::misc::Vector<float>& centre, float halfSize, float massFactor,
                          const CLevelObjectList<CBrick>& bricks) const
{
    const float ring = std::fabs(m_MaxRadius - m_MinRadius);
    // A ring without width would divide by zero in the interpolation below.
    if (m_PeriodsDue == 0 || ring < 0.0001f)
        return;
    for (const auto& brick : bricks)
    {
        if (!brick)
            continue;
        const qv::misc::Vector<float> q = brick->GetPosition();
        const float dx = centre.X - q.X, dy = centre.Y - q.Y;
        const float r = std::sqrt(dx * dx + dy * dy);
        // Both edges move outwards by the ball's half size. Bricks closer than 1 are skipped
        // because their direction is found by dividing by r.
        if (r < m_MinRadius + halfSize || r > m_MaxRadius + halfSize || r < 1.0f)
            continue;
        // With radii 20 and 120, half size 10 and forces 5 and 1, a brick at distance 80 lies
        // halfway through the ring and gets 3.
        const float f = m_MinRadiusForce + (m_MaxRadiusForce - m_MinRadiusForce) * (r - m_MinRadius - halfSize) / ring;
        // Dividing by r makes (dx, dy) a unit vector pointing from the brick to the centre, so a
        // positive force pulls.
        const float k = massFactor * f * static_cast<float>(m_PeriodsDue) / r;
        brick->ApplyForce(qv::misc::Vector<float>(dx * k, dy * k));
    }
}

void CForceApplier::DrawDebug(qv::graphics::CRenderer& renderer, const CBall& ball) const
{
    const qv::graphics::Color white(255, 255, 255, 255);
    DrawCircle(renderer, ball.GetPosition(), m_MaxRadius, 100, white);
    DrawCircle(renderer, ball.GetPosition(), m_MinRadius, 100, white);
}

} // namespace kd
