#include "game/Lights.h"

#include <cmath>

#include "game/DataValues.h"
#include "qv/gui/TemplateValues.h"
#include "qv/misc/StringUtils.h"

namespace kd {

bool CLight::Load(const qv::core::CSettingsGroup& group)
{
    // A colour that does not read is logged and the light keeps its own.
    if (group.IsValue("color"))
        qv::gui::ReadColorValue(group, "color", m_Color);
    m_Id = GetDataText(group, "id", m_Id);
    return true;
}

bool CDirectionalLight::Load(const qv::core::CSettingsGroup& group)
{
    CLight::Load(group);
    // Both components are read together; absent ones count as 0, so a light
    // with neither keeps its direction.
    SetDirection(qv::misc::Vector<float>(GetDataFloat(group, "dir_x", 0.0f), GetDataFloat(group, "dir_y", 0.0f)));
    m_ShadowDistance = GetDataFloat(group, "shadow_dist", m_ShadowDistance);
    m_ShadowAlpha = GetDataInt(group, "shadow_alpha", m_ShadowAlpha);
    return true;
}

void CDirectionalLight::Save(qv::misc::CXmlElement& parent) const
{
    qv::misc::CXmlElement e(parent, "dir_light");
    e.Attr("id", m_Id);
    e.Attr("color", qv::graphics::ColorToString(m_Color));
    e.Attr("dir_x", qv::misc::FloatToString(m_Direction.X));
    e.Attr("dir_y", qv::misc::FloatToString(m_Direction.Y));
    e.Attr("shadow_dist", qv::misc::FloatToString(m_ShadowDistance));
    e.Attr("shadow_alpha", qv::misc::IntToString(m_ShadowAlpha));
}

void CDirectionalLight::SetDirection(const qv::misc::Vector<float>& direction)
{
    // Written so that NaN components are refused as well.
    if (std::sqrt(direction.X * direction.X + direction.Y * direction.Y) >= 0.001f)
        m_Direction = direction;
}

} // namespace kd
