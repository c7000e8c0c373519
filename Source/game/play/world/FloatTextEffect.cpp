/*
 * Shows a line of text that drifts and fades over the life of a countdown. Load reads the look and
 * timing, attachment starts the countdown, and SetText then places the text using the font and the
 * owning level. From there Update alone moves it and derives its opacity from the time left, and
 * PostRender draws the result.
 */
#include "game/play/world/FloatTextEffect.h"

#include <algorithm>
#include <cmath>

#include "game/services/DataValues.h"
#include "game/scene/EffectDefinitions.h"
#include "game/play/world/EffectsFactory.h"
#include "game/play/world/Level.h"
#include "qv/core/Settings.h"
#include "qv/graphics/Font.h"
#include "qv/graphics/FontManager.h"
#include "qv/graphics/Renderer.h"
#include "qv/misc/StringUtils.h"

namespace kd {

CFloatTextEffect::CFloatTextEffect(const std::string& name)
    : CTimerEffect(name, FindTimerGroup("visual_effects_timer"))
{
}

CFloatTextEffect::~CFloatTextEffect() = default;

bool CFloatTextEffect::Load(const qv::core::CSettingsGroup& group)
{
    if (!CTimerEffect::Load(group))
        return false;
    const std::string font = GetDataText(group, "font", std::string());
    m_Font = qv::core::CFontManager::Instance().GetItem(font.c_str());
    ReadNumberAttribute(group, "speed", m_Speed);
    ReadNumberAttribute(group, "show_time", m_ShowTime);
    ReadNumberAttribute(group, "hide_time", m_HideTime);
    m_Offset = GetDataVector(group, "offset", m_Offset);
    ReadNumberAttribute(group, "end_alpha", m_EndAlpha);
    // Taken before the countdown starts, so it holds the full duration from which Update works out
    // the elapsed time.
    m_TotalTime = GetTime();
    return m_Font != nullptr;
}

bool CFloatTextEffect::OnAttach()
{
    CTimerEffect::OnAttach();
    return GetOwner() && GetOwner()->GetTypeId() == CEffectOwner::GetStaticTypeId() && m_Font;
}

void CFloatTextEffect::SetText(const std::string& text, float x, float y, const qv::graphics::Color& color)
{
    m_Text = qv::misc::AsciiToWide(text);
    m_Color = color;
    m_Color.Alpha = 0;
    const float w = m_Font ? static_cast<float>(m_Font->GetStringWidth(m_Text)) : 0.0f;
    float px = x + m_Offset.X - w / 2.0f;
    const float py = y + m_Offset.Y;
    if (const CLevel* level = dynamic_cast<const CLevel*>(GetOwner()))
    {
        // The largest left edge that keeps the text inside. In a level 800 wide, a text 100 wide
        // has limit 700, so one centred on 780 starts at 700 instead of 730. A text wider than the
        // level gives a negative limit; the bounds are then swapped, because std::clamp needs the
        // lower one first, and the text still spans the whole width.
        const float limit = level->GetRect().Width - w;
        px = limit >= 0.0f ? std::clamp(px, 0.0f, limit) : std::clamp(px, limit, 0.0f);
    }
    m_Position = qv::misc::Vector<float>(px, py);
}

void CFloatTextEffect::Update()
{
    CTimerEffect::Update();
    qv::core::CTimer* timer = GetCountdown().GetTimer();
    // The magnitude is used because a countdown's frame delta may be negative; the direction comes
    // from the sign of the speed alone. A delta of 100 at speed -10 moves the text by -1.
    m_Position.Y += std::fabs(timer->GetFrameDelta()) * m_Speed / 1000.0f;
    const float remaining = timer->GetTime();
    const float elapsed = m_TotalTime - remaining;
    // Full opacity holds between the fades, and the fade-out is tested first, so it wins where
    // they overlap. With total 1000, show 200, hide 300 and end alpha 0, both 100 elapsed and 150
    // remaining give 127.5, stored as 127.
    float alpha = 255.0f;
    // The fade-out is only entered with a positive hide time (remaining time
    // may go below 0 on the last frame), so neither branch divides by zero.
    if (m_HideTime > remaining && m_HideTime > 0.0f)
        alpha = static_cast<float>(m_EndAlpha) + (255.0f - static_cast<float>(m_EndAlpha)) * remaining / m_HideTime;
    else if (m_ShowTime > elapsed && m_ShowTime > 0.0f)
        alpha = elapsed * 255.0f / m_ShowTime;
    else if (m_HideTime > remaining)
        alpha = static_cast<float>(m_EndAlpha);
    // A NaN would pass through the clamp, and converting it to an integer is undefined.
    if (!std::isfinite(alpha))
        alpha = 0.0f;
    m_Color.Alpha = static_cast<int16_t>(std::clamp(std::trunc(alpha), 0.0f, 255.0f));
}

void CFloatTextEffect::PostRender(qv::graphics::CRenderer* renderer)
{
    if (m_Font)
        renderer->RenderString(m_Font, m_Text, m_Position.X, m_Position.Y, -1, -1, 1.0f, m_Color,
                               qv::graphics::Color(0, 0, 0, 0));
}

void ShowFloatText(CEffectOwner& owner, const std::string& text, const qv::misc::Vector<float>& position,
                   const qv::graphics::Color& color)
{
    boost::intrusive_ptr<CFloatTextEffect> effect(new CFloatTextEffect());
    if (!effect->Load(FindEffectDefinition("float_text_effect")))
        return;
    // The text is set only after attachment, since SetText needs the owner to know the level's
    // width.
    if (owner.AddEffect(effect))
        effect->SetText(text, position.X, position.Y, color);
}

} // namespace kd
