#pragma once
// The game's background music: tracks of a music "setting" picked at random
// from the constants group "music", started with a fade-in, faded out near
// their end and followed by the next track of the same setting, and lowered
// for a while when a level ends. Volumes 0..100, times in milliseconds of the
// audio manager's group timer.
#include "qv/misc/String.h"

#include <cstdint>
#include <deque>
#include <random>
#include <string>

namespace qv { namespace core { class CSettingsGroup; } }

namespace kd {

class CMusicPlayer
{
public:
    typedef qv::String<char, 88> TrackName;

    /// The player, made on first use (its generator seeded from the system).
    static CMusicPlayer& Instance();
    /// A player whose track choice draws from a generator of its own seeded
    /// with `seed` (the process-wide rand() sequence is left alone).
    explicit CMusicPlayer(uint32_t seed);
    /// Frees what it holds; stops nothing (the audio manager ends the sounds).
    ~CMusicPlayer() = default;
    CMusicPlayer(const CMusicPlayer&) = delete;
    CMusicPlayer& operator=(const CMusicPlayer&) = delete;

    /// Plays the setting's music: keeps the track when the setting's last
    /// started track still plays (only the fade-in slide is issued again),
    /// else stops the current sound and starts a track with the start fade.
    /// A setting without tracks stops the music and keeps the current setting.
    void PlayFromSetting(const std::string& settingId);
    /// Stops the current sound at once; the next Update starts a track of the
    /// same setting again.
    void StopWithoutSlide();
    /// Sets the music to "level_end_volume" at once and back to 100 after
    /// `delayMs`.
    void ApplyLevelEndVolume(float delayMs);
    /// Per frame, after the audio manager's update: restarts the music when
    /// the sound ended; in the last "stop"/"time" ms of a track picks the next
    /// one and starts the fade-out - once per track.
    void Update();

    /// A random track name of the setting, or empty when it has none.
    TrackName PickTrack(const std::string& settingId);
    /// Picks the next track; fades the current one out unless the pick is the
    /// track that plays (that one then plays to its end and starts again).
    void PrepareNextTrack(const std::string& settingId);
    /// Volume to "stop"/"start_volume", slide to "stop"/"end_volume" and stop,
    /// both over "stop"/"time" ms. The sound identifier is kept.
    void FadeOutCurrent();
    /// Appends to the history, which keeps the last three names.
    void RememberTrack(const TrackName& name);

    // Readers (tests, diagnostics).
    const std::deque<TrackName>& GetHistory() const { return m_History; }
    const std::string& GetCurrentSetting() const { return m_CurrentSetting; }
    uint32_t GetCurrentSound() const { return m_CurrentSound; }
    const TrackName& GetNextTrack() const { return m_NextTrack; }

    /// History length kept.
    static constexpr size_t HistorySize = 3;

private:
    std::deque<TrackName> m_History;
    std::string m_CurrentSetting;
    uint32_t m_CurrentSound = 0;
    TrackName m_NextTrack;
    /// The sound whose successor was already prepared (0: none); the fade-out
    /// is issued once, not on every frame of the last moments.
    uint32_t m_PreparedFor = 0;
    std::mt19937 m_Random;
};

/// The tracks group of a setting: below the first "music" group found
/// depth-first under `constants`, the first "setting" (depth-first) whose "id"
/// equals `settingId`; null when none.
const qv::core::CSettingsGroup* FindMusicSetting(const qv::core::CSettingsGroup& constants,
                                                 const std::string& settingId);

} // namespace kd
