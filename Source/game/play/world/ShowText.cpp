/*
 * Drives a label's alpha through wait, fade in, stay, fade out and hide, timed by one timer that
 * restarts at each phase change. Show, ShowImmediately and Hide pick the phase to start from;
 * Update must then be called regularly to compute the alpha, start the sound and move on. m_Phase
 * doubles as the index into m_Durations, so the order of the enum and of the keys in Load must
 * match.
 */
#include "game/play/world/ShowText.h"

#include <algorithm>

#include "game/services/DataValues.h"
#include "game/services/GameHelpers.h"
#include "game/services/SoundPlayer.h"
#include "game/scene/TimerEffect.h"
#include "qv/core/Settings.h"
#include "qv/core/TimeManager.h"
#include "qv/gui/LabelWidget.h"

namespace kd {

namespace {

/// A length used as a divisor: 0 counts as 1.
float Divisor(float length) { return length != 0.0f ? length : 1.0f; }

} // namespace

CShowText::CShowText(qv::gui::CLabelWidget* label)
    : m_Label(label), m_Timer(GetTimeManager().AttachTimer(FindTimerGroup("game")))
{
    // Kept as the base colour: Update rewrites the label's whole colour from it, so a colour set
    // on the label later is lost.
    if (m_Label)
        m_Color = m_Label->GetColor();
}

CShowText::~CShowText()
{
    if (m_Timer)
        m_Timer->Destroy();
}

void CShowText::SetText(const std::wstring& text)
{
    m_Text = text;
    if (m_Label)
        m_Label->SetText(text);
}

void CShowText::Load(const qv::core::CSettingsGroup& group)
{
    static const char* const keys[] = {"before_show_text", "go_to_visible", "show_time", "go_to_hide"};
    for (int i = 0; i < 4; ++i)
        m_Durations[i + 1] = GetDataFloat(group, keys[i], m_Durations[i + 1]);
}

void CShowText::SetLabelHidden(bool hidden)
{
    if (!m_Label)
        return;
    if (hidden)
        m_Label->AddFlags(qv::gui::CBaseWidget::FlagHidden);
    else
        m_Label->RemFlags(qv::gui::CBaseWidget::FlagHidden);
}

void CShowText::Show()
{
    m_Phase = PhaseWaiting;
    SetLabelHidden(false);
    if (m_Label)
    {
        qv::graphics::Color transparent = m_Color;
        transparent.Alpha = 0;
        m_Label->SetColor(transparent);
    }
    m_Timer->SetTime(0.0f);
}

void CShowText::ShowImmediately()
{
    m_Phase = PhaseShown;
    SetLabelHidden(false);
    m_Timer->SetTime(0.0f);
}

void CShowText::Hide()
{
    m_Phase = PhaseHidden;
    SetLabelHidden(true);
    m_Timer->SetTime(0.0f);
}

void CShowText::Update()
{
    const float t = m_Timer->GetTime();
    float alpha = 0.0f;
    switch (m_Phase)
    {
    case PhaseFadingOut:
        // For a length of 400 ms and t at 100 this is 0.75 * 255, about 191.
        alpha = (1.0f - std::min(std::max(t / Divisor(m_Durations[PhaseFadingOut]), 0.0f), 1.0f)) * 255.0f;
        break;
    case PhaseShown:
        alpha = 255.0f;
        m_SoundId = 0;
        break;
    case PhaseFadingIn:
    {
        const float ratio = t / Divisor(m_Durations[PhaseFadingIn]);
        alpha = ratio < 0.0f ? 0.0f : std::min(ratio, 1.0f) * 255.0f;
        // The sound is started only while the id is 0; PhaseShown clears the id for the next
        // cycle.
        if (m_SoundId == 0)
        {
            const qv::core::CSettingsGroup* sound =
                GetConstants().GetChildRef(qv::StringA88("text_appear"), true);
            const std::string name = sound ? sound->GetValue(qv::StringA88("text_appear")) : std::string();
            CSoundPlayer::Instance().Start(name, m_SoundId);
        }
        break;
    }
    default:
        break;
    }

    // Advances one phase per call at most, and time past the end is dropped. The alpha above still
    // belongs to the phase just left.
    if (m_Phase != PhaseHidden && t > m_Durations[m_Phase])
    {
        if (m_Phase == PhaseFadingOut)
        {
            m_Phase = PhaseHidden;
            SetLabelHidden(true);
        }
        else
        {
            ++m_Phase;
        }
        m_Timer->SetTime(0.0f);
    }

    if (m_Label)
    {
        qv::graphics::Color color = m_Color;
        color.Alpha = static_cast<int16_t>(alpha);
        m_Label->SetColor(color);
    }
}

} // namespace kd
