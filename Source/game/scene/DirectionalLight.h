#pragma once
// What every light has (kd::CLight), and the directional light every level and
// every level description holds: its direction, distance and strength set the
// drop shadow that level objects cast. The point lights placed in a level are
// level objects (play/world/Lights.h).
#include <string>

#include "qv/core/Settings.h"
#include "qv/graphics/Color.h"
#include "qv/misc/Matrix.h"
#include "qv/misc/Vector.h"
#include "qv/misc/XmlWriter.h"

namespace qv { namespace graphics { class CImage; class CRenderer; class CTexture; } }

namespace kd {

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

} // namespace kd
