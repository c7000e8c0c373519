#pragma once
// The level's lights. Every level and every level description holds one
// directional light (scene/DirectionalLight.h); its direction, distance and
// strength set the drop shadow that level objects cast. Point lights come from
// the level description and from bonuses, gems and balls, which carry one
// each. No caller hands a light a light texture, and a light without one draws
// nothing: what the player sees of the lights is the drop shadow, and of a
// point light only its debug cross.
#include <string>

#include "game/scene/Animation.h"
#include "game/scene/DirectionalLight.h"
#include "game/play/world/LevelObject.h"
#include "qv/core/Settings.h"
#include "qv/graphics/Color.h"
#include "qv/misc/Vector.h"

namespace qv { namespace graphics { class CImage; class CRenderer; class CTexture; } }

namespace kd {

namespace le { struct PointLight; }

/// A light placed in the level or carried by a bonus, gem or ball. It lights
/// nothing visibly (see the file comment) and is seen only as a small cross in
/// its colour while "debug_render" is on. Its animation runs but never moves
/// it: a carried light is moved by its carrier.
class CPointLight : public CLevelObject, public CAnimatedObject, public CLight
{
public:
    CPointLight();

    /// Colour, position, id and radii of a placed light (the outer radius never
    /// below the inner one); its animation and the level path it names.
    bool Load(const le::PointLight& description);
    using CLight::Load;

    /// The debug cross; the light's effects are not run around it.
    void Render(qv::graphics::CRenderer* renderer) override;
    void DrawDebug(qv::graphics::CRenderer* renderer) override;
    /// The animation's clock, then the light's own update with its effects.
    virtual void AnimateAndUpdate();
    bool ApplyState(const CAnimatedObjectState* state, const CAnimatedObjectState* next, float fraction) override;

    /// The outer radius is kept at least the inner one.
    void SetRadius(float inner, float outer);
    float GetInnerRadius() const { return m_InnerRadius; }
    float GetOuterRadius() const { return m_OuterRadius; }
    void SetPosition(const qv::misc::Vector<float>& position) { m_Position = position; }
    qv::misc::Vector<float> GetPosition() const override { return m_Position; }

private:
    float m_InnerRadius = 0.0f;
    float m_OuterRadius = 0.0f;
    qv::misc::Vector<float> m_Position{0.0f, 0.0f};
};

} // namespace kd
