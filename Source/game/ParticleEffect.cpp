/*
 * Plays a particle composite as an effect: loading fills the composite, attaching ties it to the
 * game's timer group, and updating ends the effect once the composite reports that it is done.
 */
#include "game/ParticleEffect.h"

#include "game/TimerEffect.h"
#include "qv/graphics/Renderer.h"

namespace kd {

CParticleEffect::CParticleEffect(const std::string& name) : CEffect(name) {}

CParticleEffect::~CParticleEffect() = default;

bool CParticleEffect::Load(const qv::core::CSettingsGroup& group)
{
    m_Particles.Load(group);
    ReadBoolAttribute(group, "pre_draw", m_PreDraw);
    ReadBoolAttribute(group, "relative", m_Relative);
    return CEffect::Load(group);
}

bool CParticleEffect::OnAttach()
{
    m_Particles.SetTimerGroup(FindTimerGroup("game"));
    return true;
}

void CParticleEffect::Update()
{
    if (m_Particles.Update())
        SetFinished();
}

void CParticleEffect::PreRender(qv::graphics::CRenderer* renderer)
{
    // PreRender and PostRender test the same flag in opposite ways, so the particles are drawn
    // once per frame, not twice.
    if (m_PreDraw)
        DrawParticles(renderer);
}

void CParticleEffect::PostRender(qv::graphics::CRenderer* renderer)
{
    if (!m_PreDraw)
        DrawParticles(renderer);
}

void CParticleEffect::DrawParticles(qv::graphics::CRenderer* renderer)
{
    CScopedRendererState state(renderer);
    const qv::misc::Vector<float>& p = m_Particles.GetPosition();
    // Turn about the composite's position: there to the origin, the turn, back.
    renderer->ApplyMatrix(qv::misc::MatrixTranslation(p.X, p.Y));
    renderer->ApplyMatrix(m_Rotation);
    // The matrix applied last acts first on a point. With the composite at (100, 50) and a half
    // turn, (110, 50) becomes (10, 0), then (-10, 0), and ends at (90, 50).
    renderer->ApplyMatrix(qv::misc::MatrixTranslation(-p.X, -p.Y));
    m_Particles.Draw(renderer);
}

} // namespace kd
