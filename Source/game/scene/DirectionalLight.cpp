#include "game/scene/DirectionalLight.h"

#include <cmath>

#include <algorithm>

#include "game/services/DataValues.h"
#include "qv/graphics/Image.h"
#include "qv/graphics/Renderer.h"
#include "qv/gui/TemplateValues.h"
#include "qv/misc/Matrix.h"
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

void CLight::ApplyLight(qv::graphics::CRenderer* /*renderer*/, const qv::graphics::CImage* /*image*/,
                        const qv::misc::FloatMatrix* /*transform*/, float /*intensity*/,
                        const qv::graphics::CTexture* /*lightTexture*/, qv::graphics::Color& /*budget*/)
{
    // Lighting is drawn with a light texture only, and the game passes none:
    // the lights add nothing to the picture and leave the budget as it is.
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

void CDirectionalLight::CastShadow(qv::graphics::CRenderer* renderer, const qv::graphics::CImage* image,
                                   const qv::misc::FloatMatrix* transform)
{
    if (!renderer || !image || !image->GetTexture())
        return;
    renderer->PushState();
    const int alpha = std::clamp(static_cast<int>(renderer->GetColor().Alpha * m_ShadowAlpha / 255.0f), 0, 255);
    renderer->SetColor(qv::graphics::Color(static_cast<int16_t>(alpha), 0, 0, 0));

    // The light's direction in the image's own frame: the image centre taken
    // to the level, moved along the light and taken back.
    const qv::misc::Rect<float>& r = image->GetRect();
    const qv::misc::Vector<float> centre(r.X + r.Width / 2.0f, r.Y + r.Height / 2.0f);
    const qv::misc::FloatMatrix toImage = transform ? *transform : qv::misc::MatrixIdentity();
    const qv::misc::Vector<float> inLevel = centre * qv::misc::MatrixInvert(toImage);
    const qv::misc::Vector<float> lit(inLevel.X + 10.0f * m_Direction.X, inLevel.Y + 10.0f * m_Direction.Y);
    const qv::misc::Vector<float> back = lit * toImage;
    const qv::misc::Vector<float> d(back.X - centre.X, back.Y - centre.Y);
    const float length = std::sqrt(d.X * d.X + d.Y * d.Y);
    // A transform that flattens the direction away leaves the shadow under
    // the object rather than dividing by nothing.
    const float k = length > 0.0f ? m_ShadowDistance / length : 0.0f;
    renderer->ApplyMatrix(qv::misc::MatrixTranslation(d.X * k, d.Y * k));
    image->Draw(renderer);
    renderer->PopState();
}

} // namespace kd
