/*
 * Keeps one background track going at a time, driven by a call to Update each frame. While a sound
 * lives, Update watches its remaining time; near the end it draws the successor and starts the
 * fade-out, and once the sound is gone PlayFromSetting starts what was drawn. m_NextTrack carries
 * the pick between those two moments, and m_CurrentSound is the identifier that each volume change
 * and stop goes to.
 */
#include "game/services/MusicPlayer.h"

#include "game/services/GameHelpers.h"
#include "qv/sound/AudioManager.h"
#include "qv/core/Settings.h"

#include <cmath>

namespace kd {

namespace {

qv::core::CAudioManager& Am() { return qv::core::CAudioManager::Instance(); }

// A number of the music constants: decimal text; empty, absent or not a
// number counts as 0 (a volume of 0 keeps a new track silent).
float Number(const qv::core::CSettingsGroup& group, const char* key)
{
    float value = 0.0f;
    // Infinity and NaN count as 0 too: a NaN "stop"/"time" would make the comparison in Update
    // false for good, so no successor would be prepared.
    if (!ParseFloat(group.GetValue(key), value) || !std::isfinite(value))
        return 0.0f;
    return value;
}

// "start", "stop" and "level_end_volume" live in the direct child "music".
const qv::core::CSettingsGroup& Music() { return GetConstants().GetChild("music"); }
float StartValue(const char* key) { return Number(Music().GetChild("start"), key); }
float StopValue(const char* key) { return Number(Music().GetChild("stop"), key); }

} // namespace

const qv::core::CSettingsGroup* FindMusicSetting(const qv::core::CSettingsGroup& constants,
                                                 const std::string& settingId)
{
    const qv::core::CSettingsGroup* music = constants.GetChildRef("music", true);
    return music ? music->GetChildByAttributeRef("setting", "id", settingId, true) : nullptr;
}

CMusicPlayer& CMusicPlayer::Instance()
{
    static CMusicPlayer* player = new CMusicPlayer(std::random_device()());
    return *player;
}

CMusicPlayer::CMusicPlayer(uint32_t seed) : m_Random(seed) {}

CMusicPlayer::TrackName CMusicPlayer::PickTrack(const std::string& settingId)
{
    std::vector<TrackName> names;
    if (const qv::core::CSettingsGroup* setting = FindMusicSetting(GetConstants(), settingId))
        for (const qv::core::CSettingsGroup* track = setting->GetFirstChildRef(); track;
             track = track->GetNextSiblingRef())
            names.emplace_back(track->GetValue("id"));
    if (names.empty())
        return TrackName();
    // Both bounds are inclusive, so three tracks give 0 to 2. The empty case has to return
    // earlier, as size() - 1 would wrap around to a huge index.
    std::uniform_int_distribution<size_t> index(0, names.size() - 1);
    return names[index(m_Random)];
}

void CMusicPlayer::PlayFromSetting(const std::string& settingId)
{
    // A pick made by PrepareNextTrack is used only for the setting now playing; a change of
    // setting draws a new one.
    if (m_NextTrack.empty() || settingId != m_CurrentSetting)
        m_NextTrack = PickTrack(settingId);

    if (m_NextTrack.empty())
    {
        Am().Stop(m_CurrentSound, 0.0f);
        m_CurrentSound = 0;
    }
    else
    {
        // The history grows only on a successful start, so its last name belongs to the last sound
        // started.
        const bool goesOn = !m_History.empty() && m_History.back() == m_NextTrack && Am().IsSound(m_CurrentSound);
        if (!goesOn)
        {
            Am().Stop(m_CurrentSound, 0.0f);
            m_CurrentSound = Am().Play(m_NextTrack, -2.0f, StartValue("start_volume"), -2, 1, -2.0f);
            if (m_CurrentSound != 0)
            {
                // A failed start leaves setting and history untouched, so Update goes on with the
                // setting that last played.
                m_CurrentSetting = settingId;
                RememberTrack(m_NextTrack);
            }
        }
        // The fade-in slide; ignored by the audio manager when the start failed.
        Am().SetVolume(m_CurrentSound, StartValue("end_volume"), StartValue("time"), 0.0f);
    }
    // The pick is used up; left in place, it would be played again by the next call for the same
    // setting.
    m_NextTrack = TrackName();
}

void CMusicPlayer::StopWithoutSlide()
{
    Am().Stop(m_CurrentSound, 0.0f);
    m_CurrentSound = 0;
}

void CMusicPlayer::ApplyLevelEndVolume(float delayMs)
{
    Am().SetVolume(m_CurrentSound, Number(Music(), "level_end_volume"), 0.0f, 0.0f);
    // The volume returns to a fixed 100, not to the level before the call.
    Am().SetVolume(m_CurrentSound, 100.0f, 0.0f, delayMs);
}

void CMusicPlayer::Update()
{
    if (!Am().IsSound(m_CurrentSound))
    {
        PlayFromSetting(m_CurrentSetting);
        return;
    }
    // With a "stop"/"time" of 3000 and a track of 180000 ms, the successor is drawn from position
    // 177000 on.
    const double remaining = Am().GetLength(m_CurrentSound) - Am().GetPosition(m_CurrentSound);
    if (StopValue("time") >= remaining && m_PreparedFor != m_CurrentSound)
    {
        // Once per track: picking again on every frame of the last moments
        // would restart the fade-out each frame.
        m_PreparedFor = m_CurrentSound;
        PrepareNextTrack(m_CurrentSetting);
    }
}

void CMusicPlayer::PrepareNextTrack(const std::string& settingId)
{
    m_NextTrack = PickTrack(settingId);
    // No fade here: m_NextTrack stays set, and Update starts the same track again after its
    // natural end. A setting with a single track goes this way.
    if (!m_History.empty() && m_History.back() == m_NextTrack)
        return;
    FadeOutCurrent();
}

void CMusicPlayer::FadeOutCurrent()
{
    const float time = StopValue("time");
    // The jump to the start volume comes first, so that the slide begins from there.
    Am().SetVolume(m_CurrentSound, StopValue("start_volume"), 0.0f, 0.0f);
    Am().SetVolume(m_CurrentSound, StopValue("end_volume"), time, 0.0f);
    Am().Stop(m_CurrentSound, time);
}

void CMusicPlayer::RememberTrack(const TrackName& name)
{
    m_History.push_back(name);
    while (m_History.size() > HistorySize)
        m_History.pop_front();
}

} // namespace kd
