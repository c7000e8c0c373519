/*
 * Shows a column of bonus icons that slide in, fade out when expired and let the icons above them
 * sink into the gap. An icon has a single time stamp, set by AddIcon and set again by ExpireIcon,
 * so its age means time since appearing or time since expiring. Update uses that age to remove
 * icons or shrink their slots, and Draw uses it for the slide and the fade. The list runs from the
 * bottom of the column to the top, and an icon's height in the column is the sum of the steps up
 * to it.
 */
#include "game/play/world/BonusIconPanel.h"

#include <algorithm>
#include <cwchar>
#include <string>

#include "game/play/bricks/Bonus.h"
#include "game/services/DataValues.h"
#include "game/services/GameHelpers.h"
#include "game/services/GameOptions.h"
#include "game/scene/TimerEffect.h"
#include "qv/core/Settings.h"
#include "qv/core/TimeManager.h"
#include "qv/graphics/Font.h"
#include "qv/graphics/FontManager.h"
#include "qv/graphics/Renderer.h"
#include "qv/misc/Poly.h"

namespace kd {

namespace {

typedef qv::misc::Vector<float> Vec;

const qv::core::CSettingsGroup& IconConstants(const char* child)
{
    return GetConstants().GetChild(Key("icons")).GetChild(Key(child));
}

/// An alpha from data, cut to an integer inside 0..255.
int AlphaByte(float alpha)
{
    // The negated test sends NaN to 0 along with zero and negative values, so the cast below gets
    // only numbers it can hold.
    if (!(alpha > 0.0f))
        return 0;
    return alpha >= 255.0f ? 255 : static_cast<int>(alpha);
}

} // namespace

// ---------------------------------------------------------------- icon

bool CIconObject::Load(const qv::core::CSettingsGroup& group)
{
    std::string fontName;
    std::string bonusPicture;
    std::string backPicture;
    // A failed lookup is recognised by address, as a reference to the shared empty group. Load
    // still returns true then, with the constants' font in place of the template's.
    const qv::core::CSettingsGroup& definition = FindBonusDefinition(GetDataText(group, "bonus_id", std::string()));
    const qv::core::CSettingsGroup& icon = FindBonusIconTemplate(definition);
    if (&definition != &qv::core::CSettingsGroup::Empty())
        bonusPicture = GetDataText(definition, "image", std::string());
    if (&definition != &qv::core::CSettingsGroup::Empty() && &icon != &qv::core::CSettingsGroup::Empty())
    {
        backPicture = GetDataText(icon, "back_image", std::string());
        fontName = GetDataText(icon, "text_font", std::string());
        // The current offsets serve as defaults, so a template may give just one coordinate and
        // leave the other unchanged.
        m_TextOffset = Vec(GetDataFloat(icon, "text_offset_x", m_TextOffset.X),
                           GetDataFloat(icon, "text_offset_y", m_TextOffset.Y));
        m_BonusImageOffset = Vec(GetDataFloat(icon, "bonus_image_offset_x", m_BonusImageOffset.X),
                                 GetDataFloat(icon, "bonus_image_offset_y", m_BonusImageOffset.Y));
        if (icon.IsValue(Key("text_color")))
            m_TextColor = StringToColor(GetDataText(icon, "text_color", std::string()));
    }
    else
        fontName = GetDataText(IconConstants("fonts"), "icon_value_font", std::string());
    // The constants' font is used only without a template. A template that names no font leaves
    // this null, and Draw then shows the pictures but no value.
    m_Font = fontName.empty() ? nullptr : qv::core::CFontManager::Instance().GetItem(fontName.c_str());

    m_BonusImage.SetTexture(qv::StringA88(bonusPicture.c_str()), true);
    m_BackImage.SetTexture(qv::StringA88(backPicture.c_str()), true);
    // An animated back picture runs with the bonus effects' clock.
    if (qv::core::CTimer* clock = m_BackImage.GetTimer())
        if (qv::core::CGroupTimer* group = FindTimerGroup("bonus_main_timer"))
            clock->SetGroup(group);
    unsigned width = 0, height = 0;
    m_BackImage.GetTextureSize(width, height);
    // Without a texture height, the width, height and step keep their earlier values.
    if (height > 0)
    {
        m_Width = static_cast<float>(width);
        // The step is the room the icon takes in the column. It starts at the full height, and the
        // panel shrinks it to close the slot while the height stays.
        m_Height = m_Step = static_cast<float>(height);
    }

    const std::string kind = GetDataText(group, "icon_pararm_type", std::string());
    // Any other text, or none, means the icon shows no value.
    m_ValueKind = kind == "time" ? ValueTime : kind == "count" ? ValueCount : ValueNone;
    return true;
}

void CIconObject::Draw(qv::graphics::CRenderer* renderer) const
{
    m_BackImage.Draw(renderer);
    unsigned width = 0, height = 0;
    m_BonusImage.GetTextureSize(width, height);
    m_BonusImage.Draw(renderer, qv::misc::Rect<float>(m_BonusImageOffset.X, m_BonusImageOffset.Y,
                                                     static_cast<float>(width), static_cast<float>(height)));
    if (IsDebugRenderEnabled())
    {
        const qv::graphics::Color white(255, 255, 255, 255);
        renderer->RenderLine(Vec(0.0f, 0.0f), Vec(m_Width, 0.0f), white);
        renderer->RenderLine(Vec(m_Width, 0.0f), Vec(m_Width, m_Height), white);
        renderer->RenderLine(Vec(m_Width, m_Height), Vec(0.0f, m_Height), white);
    }
    if (m_ValueKind == ValueNone || !m_Font)
        return;
    renderer->RenderString(m_Font, GetValueText(), m_TextOffset.X, m_TextOffset.Y, -1, -1, 1.0f, m_TextColor,
                           qv::graphics::Color(0, 0, 0, 0));
}

std::wstring CIconObject::GetValueText() const
{
    if (m_ValueKind == ValueNone)
        return std::wstring();
    wchar_t text[256];
    // The value 3 reads "x 3" as a count and ": 3" as a time. An int needs at most 11 characters,
    // so the buffer has ample room.
    std::swprintf(text, 256, m_ValueKind == ValueCount ? L"x %i" : L": %i", m_Value);
    return text;
}

// ---------------------------------------------------------------- panel

CBonusIconPanel::CBonusIconPanel() : m_Timer(GetTimeManager().AttachTimer(FindTimerGroup("game")))
{
    m_Timer->SetTime(0.0f);
    m_Timer->SetK(1.0f);
    m_HideDelay = GetDataFloat(IconConstants("delays"), "hide_delay", 0.0f);
    m_ShowDelay = GetDataFloat(IconConstants("delays"), "show_delay", 0.0f);
    m_MoveDownSpeed = GetDataFloat(IconConstants("speeds"), "move_down_speed", 0.0f);
}

CBonusIconPanel::~CBonusIconPanel() { m_Timer->Destroy(); }

void CBonusIconPanel::AddIcon(const IconObjectPtr& icon)
{
    if (!icon)
        return;
    // Starts the slide-in that Draw derives from the icon's age.
    icon->m_Stamp = m_Timer->GetTime();
    m_Icons.push_back(icon);
}

void CBonusIconPanel::ExpireIcon(const IconObjectPtr& icon)
{
    if (!icon || !m_Timer)
        return;
    icon->m_Flags |= CIconObject::FlagExpired;
    // The same stamp now measures the fade. Expiring an icon a second time starts its fade again.
    icon->m_Stamp = m_Timer->GetTime();
}

bool CBonusIconPanel::IsFaded(const CIconObject& icon, float now) const
{
    // The comparison is strict: with a delay of 500, an icon of age 500 is drawn with alpha 0 and
    // counts as faded only after that.
    return icon.IsExpired() && now - icon.m_Stamp > m_HideDelay;
}

void CBonusIconPanel::Update()
{
    const float now = m_Timer->GetTime();
    // Faded icons at the top of the column go at once ...
    for (auto it = m_Icons.rbegin(); it != m_Icons.rend() && IsFaded(**it, now); ++it)
        (*it)->m_Flags |= CIconObject::FlagRemove;
    // ... while the lowest faded one below live icons closes its slot.
    for (const IconObjectPtr& icon : m_Icons)
    {
        if (!IsFaded(*icon, now))
            continue;
        // The speed is per 1000 units of timer time: a frame of 16 at speed 200 takes 3.2 off the
        // step.
        const float step = icon->m_Step - m_Timer->GetFrameDelta() * m_MoveDownSpeed / 1000.0f;
        if (step < 0.0f)
            icon->m_Flags |= CIconObject::FlagRemove;
        else
            icon->m_Step = step;
        // Only one slot closes at a time; faded icons higher up wait their turn, so the column
        // sinks at an even speed.
        break;
    }
    // Icons are only flagged during the loops and removed here, so no iterator is invalidated on
    // the way.
    m_Icons.remove_if([](const IconObjectPtr& icon) { return (icon->m_Flags & CIconObject::FlagRemove) != 0; });
}

void CBonusIconPanel::Draw(qv::graphics::CRenderer* renderer, float x, float y)
{
    const float hud = CGameOptions::Instance().GetTransparencyHUD();
    const float now = m_Timer->GetTime();
    renderer->PushState();
    renderer->SetColor(qv::graphics::Color(static_cast<int16_t>(AlphaByte(hud)), 254, 254, 254));
    float sum = 0.0f;
    for (const IconObjectPtr& icon : m_Icons)
    {
        renderer->PushState();
        const float age = now - icon->m_Stamp;
        float slide = 0.0f;
        if (!icon->IsExpired())
        {
            // With a delay of 400 and a width of 64, an icon of age 100 is shifted left by 48. The
            // second test prevents a division by zero.
            if (age < m_ShowDelay && m_ShowDelay > 0.0f)
                slide = (1.0f - age / m_ShowDelay) * icon->m_Width;
        }
        else
        {
            // The fade scales the HUD's own alpha: at age 125 of 500 with a HUD value of 200, the
            // alpha is 150. The pushed state keeps it from the next icon.
            const float alpha = age < m_HideDelay && m_HideDelay > 0.0f ? (1.0f - age / m_HideDelay) * hud : 0.0f;
            renderer->SetColor(qv::graphics::Color(static_cast<int16_t>(AlphaByte(alpha)), 255, 255, 255));
        }
        // Added before drawing, so y is the bottom edge of the column. Steps of 64, 20 and 64 put
        // the icon tops at y - 64, y - 84 and y - 148, so a shrinking step lowers its own icon and
        // those above.
        sum += icon->m_Step;
        renderer->ApplyMatrix(qv::misc::MatrixTranslation(x - slide, y - sum));
        // The clip is moved right by the same slide, which cancels the shift and keeps the window
        // at x on the screen. At a slide of 48, only the right 16 of 64 units show, so the icon
        // seems to come out from the left edge.
        renderer->SetClipPoly(qv::misc::Poly<4>(Vec(slide, 0.0f), Vec(slide + icon->m_Width, 0.0f),
                                                Vec(slide + icon->m_Width, icon->m_Height),
                                                Vec(slide, icon->m_Height)));
        icon->Draw(renderer);
        renderer->PopState();
    }
    renderer->PopState();
}

// Drops the icons at once, without a fade.
void CBonusIconPanel::Clear() { m_Icons.clear(); }

} // namespace kd
