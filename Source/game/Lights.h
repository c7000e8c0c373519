#pragma once
// The level's lights. Every level and every level description holds one
// directional light; its direction, distance and strength set the drop shadow
// that level objects cast. The rest of the light (drawing, shadows and point
// lights) arrives with the level's lighting.
#include <string>

#include "qv/core/Settings.h"
#include "qv/graphics/Color.h"
#include "qv/misc/Vector.h"
#include "qv/misc/XmlWriter.h"

namespace kd {

/// What every light has: a colour and the name it has in the level.
class CLight
{
public:
    virtual ~CLight() = default;

    /// "color" and "id", each only when present. Always true.
    virtual bool Load(const qv::core::CSettingsGroup& group);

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
