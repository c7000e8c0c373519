// The game window's closing show at the end of a level (a background effect,
// a final sound, a dip of the music) and the once-per-profile difficulty
// dialog.
#include "game/screens/GameWindow.h"

#include <vector>

#include "game/screens/BackgroundWidget.h"
#include "game/services/GameHelpers.h"
#include "game/services/GameOptions.h"
#include "game/services/GameRandom.h"
#include "game/services/MusicPlayer.h"
#include "game/services/SoundPlayer.h"
#include "game/scene/TimerEffect.h"
#include "qv/core/Settings.h"
#include "qv/sound/AudioManager.h"

namespace kd {

namespace {

/// A draw in 0..n-1 (n > 0).
int DrawIndex(int n)
{
    const double r = static_cast<double>(GameRand()) / 2147483648.0;
    const int index = static_cast<int>(r * n);
    return index < 0 ? 0 : (index >= n ? n - 1 : index);
}

} // namespace

void CGameWindow::PrepareFinalEffect(const std::string& backgroundId, bool lastLevel)
{
    if (!m_FinalEffectBackground)
        return;
    std::string effectId;
    m_FinalSoundName.clear();

    const qv::core::CSettingsGroup* setting = GetConstants().GetChild(Key("final_effects"))
                                                  .GetChildByAttributeRef(Key("setting"), Key("id"), backgroundId);
    if (setting)
    {
        if (lastLevel)
        {
            qv::gui::GetOptionalStringValue(*setting, "final_effect_id", effectId);
            qv::gui::GetOptionalStringValue(*setting, "campaign_final_sound_name", m_FinalSoundName);
            const double seconds =
                qv::core::CAudioManager::Instance().GetLength(qv::core::CAudioManager::Name(m_FinalSoundName.c_str()));
            m_MusicRestoreDelay = seconds > 0.0 ? static_cast<float>(seconds * 1000.0) : 0.0f;
        }
        if (m_FinalSoundName.empty())
        {
            qv::gui::GetOptionalStringValue(*setting, "level_final_sound_name", m_FinalSoundName);
            m_MusicRestoreDelay = 3000000.0f;
        }
        if (effectId.empty())
        {
            std::vector<std::string> effects;
            for (const qv::core::CSettingsGroup* g = setting->GetFirstChildRef(); g; g = g->GetNextSiblingRef())
                if (g->GetId() == Key("effect"))
                    effects.push_back(g->GetValue(Key("id")));
            const int n = static_cast<int>(effects.size());
            int index = 0;
            if (n >= 2)
            {
                const bool sameBackground = !m_LastBackgroundId.empty() && m_LastBackgroundId == backgroundId;
                index = DrawIndex(n);
                // Redraw on a repeat; a source that keeps answering the same
                // draw must not hang the level start, so after a while the
                // next effect in the list is taken instead.
                for (int attempt = 0; sameBackground && index == m_LastFinalEffectIndex; ++attempt)
                    index = attempt < 64 ? DrawIndex(n) : (m_LastFinalEffectIndex + 1) % n;
            }
            m_LastBackgroundId = backgroundId;
            m_LastFinalEffectIndex = index;
            if (n > 0)
                effectId = effects[static_cast<size_t>(index)];
        }
    }

    m_FinalEffectBackground->SetBackgroundId(effectId);
    m_FinalEffectBackground->SetTimerGroup(FindTimerGroup("game"));
}

void CGameWindow::StopBackground()
{
    if (m_FinalEffectBackground)
        m_FinalEffectBackground->Stop();
}

void CGameWindow::OnLevelFinished()
{
    if (!m_FinalEffectBackground)
        return;
    m_FinalEffectBackground->Stop();
    m_FinalEffectBackground->Reset();
    m_FinalEffectBackground->Play();
    CMusicPlayer::Instance().ApplyLevelEndVolume(m_MusicRestoreDelay);
    CSoundPlayer::Instance().Play(m_FinalSoundName);
}

void CGameWindow::ShowDifficultyDialog()
{
    CGameOptions& options = CGameOptions::Instance();
    if (options.GetCurrentProfileOptions().dif_dialog_showed)
        return;
    PauseGame(true);
    CallHook("game_window.start_dificulty_menu_script");
    options.SetDifDialogShowed(true);
    // The file holds each profile's stored options: the mark goes there too,
    // so that later sessions see it.
    options.UpdateLocalSettings();
    options.Save();
}

} // namespace kd
