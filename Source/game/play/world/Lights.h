#pragma once
// The level's lights. Every level and every level description holds one
// directional light; its direction, distance and strength set the drop shadow
// that level objects cast. Point lights come from the level description and
// from bonuses, gems and balls, which carry one each. No caller hands a light
// a light texture, and a light without one draws nothing: what the player
// sees of the lights is the drop shadow, and of a point light only its debug
// cross.
#include <string>

#include "game/scene/Animation.h"
#include "game/play/world/LevelObject.h"
#include "qv/core/Settings.h"
#include "qv/graphics/Color.h"
#include "qv/misc/Vector.h"
#include "qv/misc/XmlWriter.h"

namespace qv { namespace graphics { class CImage; class CRenderer; class CTexture; } }

namespace kd {

namespace le { struct PointLight; }

/// What every light has: a colour and the name it has in the level.
class CLight
{
public:
    virtual ~CLight() = default;

    /// "color" and "id", each only when present. Always true.
    virtual bool Load(const qv::core::CSettingsGroup& group);
    /// Lights `image` drawn with `transform` into `budget`. Only a light
    /// texture gives a light something to draw; without one nothing happens.
    virtual void ApplyLight(qv::graphics::CRenderer* renderer, const qv::graphics::CImage* image,
                            const qv::misc::FloatMatrix* transform, float intensity,
                            const qv::graphics::CTexture* lightTexture, qv::graphics::Color& budget);
    /// The image's drop shadow; only the directional light casts one.
    virtual void CastShadow(qv::graphics::CRenderer* /*renderer*/, const qv::graphics::CImage* /*image*/,
                            const qv::misc::FloatMatrix* /*transform*/)
    {
    }
    virtual void DrawDebug(qv::graphics::CRenderer* /*renderer*/) {}

    void SetColor(const qv::graphics::Color& color) { m_Color = color; }
    const qv::graphics::Color& GetColor() const { return m_Color; }
    const std::string& GetId() const { return m_Id; }

protected:
    qv::graphics::Color m_Color{0, 0, 0, 0};
    std::string m_Id;
};

class CDirectionalLight : public CLight
{
public:
    /// Reads the element "dir_light": the light's own part, then the direction
    /// (only when at least 0.001 long), "shadow_dist" and "shadow_alpha" when
    /// present. Always true.
    bool Load(const qv::core::CSettingsGroup& group) override;
    /// Writes the child "dir_light" of `parent`.
    void Save(qv::misc::CXmlElement& parent) const;
    /// Draws `image` once more in black, shifted by the shadow distance along
    /// the light's direction as seen in the image's own frame (`transform` is
    /// the inverse of the object's drawing transform, so a turned or scaled
    /// object still drops its shadow the same way on screen). The shadow's
    /// opacity is the current colour's alpha times the shadow alpha / 255.
    void CastShadow(qv::graphics::CRenderer* renderer, const qv::graphics::CImage* image,
                    const qv::misc::FloatMatrix* transform) override;

    /// Ignored for a vector shorter than 0.001: such a light has no direction.
    void SetDirection(const qv::misc::Vector<float>& direction);
    const qv::misc::Vector<float>& GetDirection() const { return m_Direction; }
    float GetShadowDistance() const { return m_ShadowDistance; }
    int GetShadowAlpha() const { return m_ShadowAlpha; }

private:
    qv::misc::Vector<float> m_Direction{1.0f, 0.0f};
    float m_ShadowDistance = 5.0f;
    int m_ShadowAlpha = 255;
};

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
