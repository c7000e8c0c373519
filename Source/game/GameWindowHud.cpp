// The game window's heads-up display: its Load, the labels, the sliding
// panels and the gem and life animations.
// provisional: the HUD lands with its own work; until then Load reads the
// window template and finds the widgets the level and the level-end show
// need, and the other members do nothing.
#include "game/GameWindow.h"

#include "game/BackgroundWidget.h"
#include "game/LevelWidget.h"
#include "game/TimerEffect.h"
#include "qv/gui/LabelWidget.h"

namespace kd {

namespace {

template <class T>
T* FindChild(const CGameWindow& window, const char* id)
{
    return dynamic_cast<T*>(window.GetWidget(qv::StringA88(id), false).get());
}

} // namespace

void CGameWindow::Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates)
{
    qv::gui::CWindow::Load(element, templates);
    m_FinalEffectBackground = FindChild<CBackgroundWidget>(*this, "final_effect_background");
    if (m_FinalEffectBackground)
        m_FinalEffectBackground->SetTimerGroup(FindTimerGroup("game"));
    m_Level.CreateShowTexts(FindChild<qv::gui::CLabelWidget>(*this, "start_level_label_num"),
                            FindChild<qv::gui::CLabelWidget>(*this, "finish_level_label"),
                            FindChild<qv::gui::CLabelWidget>(*this, "finish_campaign_label"));
    m_LevelWidget = FindChild<CLevelWidget>(*this, "kd_level_widget");
    if (m_LevelWidget)
    {
        m_LevelWidget->SetLevel(&m_Level);
        m_LevelWidget->SetOffset(m_LevelWidget->GetOffset().X, m_LevelWidget->GetOffset().Y);
    }
    m_PanelState = 0;
    if (m_PanelTimer)
        m_PanelTimer->SetTime(0.0f);
}

void CGameWindow::UpdateInfoPanel() {}

void CGameWindow::PlayAddGemEffect() {}

void CGameWindow::AddLivesToPlayer(int n) { m_Player.SetLives(m_Player.GetLives() + n); }

void CGameWindow::StartLifeForGemsEffect(int /*lives*/) {}

void CGameWindow::ShowInformationValue(const std::wstring& /*text*/, const qv::graphics::Color& /*color*/,
                                       float /*showAlphaTime*/, float /*showTime*/, float /*hideAlphaTime*/)
{
}

void CGameWindow::UpdateInfoPanelSlide() {}

void CGameWindow::UpdateLifeForGemsAnimation() {}

void CGameWindow::UpdateGemToLifeHint() {}

} // namespace kd
