#include "game/play/world/ParticleEffect.h"

#include <algorithm>
#include <cmath>

#include "game/play/bricks/Brick.h"
#include "game/scene/TimerEffect.h"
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
    // Past the level's limits the effect is refused as it comes.
    return m_Particles.Admit();
}

void CParticleEffect::Update()
{
    if (m_Particles.Update())
        SetFinished();
}

void CParticleEffect::PreRender(qv::graphics::CRenderer* renderer)
{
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
    ApplyDrawState(renderer);
    m_Particles.Draw(renderer);
}

void CParticleEffect::ApplyDrawState(qv::graphics::CRenderer* renderer) const
{
    if (!renderer)
        return;
    // Points pass through the factors from left to right: first the turn about
    // the composite's position (there to the origin, the turn, back) ...
    const qv::misc::Vector<float>& p = m_Particles.GetPosition();
    qv::misc::FloatMatrix m = qv::misc::MatrixTranslation(-p.X, -p.Y) * m_Rotation * qv::misc::MatrixTranslation(p.X, p.Y);

    const CEffectOwner* owner = GetOwner();
    const CBrick* brick =
        owner && owner->GetTypeId() == CBrick::GetStaticTypeId() ? static_cast<const CBrick*>(owner) : nullptr;
    if (brick && m_Relative)
    {
        // ... then into the brick's frame: scaled from a 50 x 26 brick, moved
        // from the brick's centre into its drawing box, which the body's
        // transform turns with the brick and puts back on its centre.
        const physics::CPhysicsBody& body = brick->GetBody();
        const qv::misc::Vector<float> scale = body.GetScale();
        const qv::misc::Vector<float> offset = body.GetDrawOffset();
        m = m * qv::misc::MatrixScale(scale.X, scale.Y) * qv::misc::MatrixTranslation(offset.X, offset.Y) *
            body.GetTransform();
    }
    renderer->ApplyMatrix(m);

    if (brick)
    {
        qv::graphics::Color color = renderer->GetColor();
        const float alpha = std::trunc(color.Alpha * brick->GetColor().Alpha / 255.0f);
        color.Alpha = static_cast<int16_t>(std::max(0.0f, std::min(255.0f, alpha)));
        renderer->SetColor(color);
    }
}

} // namespace kd
