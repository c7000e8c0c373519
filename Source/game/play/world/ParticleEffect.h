#pragma once
// An effect that plays a composite particle system over (or, with
// "pre_draw", under) its owner and finishes once the particles are gone. Its
// particles run on the timer group "game". On a brick the particles fade with
// the brick's alpha, and a "relative" effect is drawn in the brick's own frame:
// particles made for a 50 x 26 brick around its centre are scaled to the
// brick's size, turned with it and moved to where it is.
#include "game/scene/CompositeParticleSystem.h"
#include "game/scene/Effect.h"
#include "qv/misc/Matrix.h"

namespace kd {

class CParticleEffect : public CEffect
{
public:
    explicit CParticleEffect(const std::string& name);
    ~CParticleEffect() override;

    /// The "particle" children, "pre_draw", "relative", then the name; true.
    bool Load(const qv::core::CSettingsGroup& group) override;
    void PreRender(qv::graphics::CRenderer* renderer) override;
    void PostRender(qv::graphics::CRenderer* renderer) override;
    /// Finished once every sub-system is dead.
    void Update() override;
    /// The particles' timers join the group "game"; false when the level's
    /// particle limits refuse them (CParticleBudget).
    bool OnAttach() override;

    void SetPosition(const qv::misc::Vector<float>& p) { m_Particles.SetPosition(p); }
    /// Turns the particles about the composite's position.
    void SetRotation(const qv::misc::FloatMatrix& rotation) { m_Rotation = rotation; }
    CCompositeParticleSystem& GetParticles() { return m_Particles; }
    /// Applies the particle transform and, on a brick, the brick's fade to the
    /// renderer's current state; the drawing hooks call it inside the state
    /// they push.
    void ApplyDrawState(qv::graphics::CRenderer* renderer) const;
    bool IsPreDraw() const { return m_PreDraw; }
    bool IsRelative() const { return m_Relative; }

private:
    void DrawParticles(qv::graphics::CRenderer* renderer);

    CCompositeParticleSystem m_Particles;
    bool m_PreDraw = false;
    bool m_Relative = false;
    qv::misc::FloatMatrix m_Rotation = qv::misc::MatrixIdentity();
};

} // namespace kd
