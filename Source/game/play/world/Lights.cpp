/*
 * Sets up a point light from its level description, advances its animation and draws its debug
 * cross. Load copies the placement and binds the animation and its path; from then on
 * AnimateAndUpdate runs the animation before the light's own update. ApplyState ignores the key
 * states handed to it, so the position changes only through Load and SetPosition.
 */
#include "game/play/world/Lights.h"

#include <cmath>

#include <algorithm>

#include "game/services/DataValues.h"
#include "game/play/bricks/Brick.h"
#include "game/services/GameHelpers.h"
#include "game/play/world/Level.h"
#include "game/campaign/ObjectDescriptions.h"
#include "qv/graphics/Image.h"
#include "qv/core/TimeManager.h"
#include "qv/graphics/Renderer.h"
#include "qv/gui/TemplateValues.h"
#include "qv/misc/StringUtils.h"

namespace kd {

// ---------------------------------------------------------------- point light

CPointLight::CPointLight() : CAnimatedObject(GetTimeManager().GetTimer("animation_timer"))
{
    SetDrawOrder(DrawOrderPointLight);
}

bool CPointLight::Load(const le::PointLight& d)
{
    m_Color = d.Color;
    m_Position = d.Pos;
    m_Id = d.Id;
    SetRadius(d.InnerCircle, d.OuterCircle);
    ApplyAnimation(d.Anim, this, &GetAnimation());
    // The path is looked up in the level the light has at this moment, so a level assigned after
    // Load has no part in it.
    SetPath(FindLevelPath(GetLevel(), d.Anim.Path));
    return true;
}

void CPointLight::Render(qv::graphics::CRenderer* renderer) { DrawDebug(renderer); }

void CPointLight::DrawDebug(qv::graphics::CRenderer* renderer)
{
    if (!renderer || !IsDebugRenderEnabled())
        return;
    const float x = m_Position.X, y = m_Position.Y;
    renderer->RenderLine(qv::misc::Vector<float>(x - 5.0f, y), qv::misc::Vector<float>(x + 5.0f, y), m_Color);
    renderer->RenderLine(qv::misc::Vector<float>(x, y - 5.0f), qv::misc::Vector<float>(x, y + 5.0f), m_Color);
}

void CPointLight::AnimateAndUpdate()
{
    UpdateAnimation();
    Update();
}

bool CPointLight::ApplyState(const CAnimatedObjectState*, const CAnimatedObjectState*, float) { return true; }

void CPointLight::SetRadius(float inner, float outer)
{
    m_InnerRadius = inner;
    // An inner radius of 30 with an outer of 20 is stored as 30 and 30.
    m_OuterRadius = std::max(inner, outer);
}

} // namespace kd
