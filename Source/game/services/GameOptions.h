#pragma once
// Everything the player can set: per-profile options (volumes, HUD
// transparency, hints) keyed by profile GUID, the machine-wide options
// (screen mode, cursor, graphics quality) and three small sections the menu
// scripts use (update checks, uploaded and viewed campaigns). Stored in
// "saves/options.xml" of the user folder. The misspelled names
// ("transparensy_hud", "sended_campaign", ...) are the file format.
#include <cstdint>
#include <ctime>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/services/SaveStore.h"
#include "qv/core/Settings.h"
#include "qv/misc/Vector.h"

namespace qv::core {
class CApplication;
}

namespace kd {

struct ProfileOptions
{
    float transparensy_hud = 0.0f; ///< HUD alpha (the integer part is used)
    float sound_volume = 0.0f;     ///< audio group "sound", 0..100
    float music_volume = 0.0f;     ///< audio group "music", 0..100
    bool show_hint = false;
    bool use_ie_settings = true;
    std::string guid;
    bool dif_dialog_showed = false;
};

struct ScreenModeInfo
{
    int Width = 0;
    int Height = 0;
    bool Bpp = false; ///< true: 32 bits per pixel
    bool FullScreen = false;
};

struct CommonOptions
{
    /// Its size is never stored: set by SetScreenMode and by the application.
    ScreenModeInfo full_screen_mode;
    bool custom_cursor = false;
    int graph_quality = 0;
    // Set by SetGraphQuality only.
    bool light = false;
    int back_type = 0;
    bool show_shadows = false;
    bool disable_mip_maps = false;
    int screen_width_windowed = 1024;
    int screen_height_windowed = 768;
    bool bpp32_windowed = false;
};

enum
{
    GraphQualityTypeLow = 0,
    GraphQualityTypeMedium = 1,
    GraphQualityTypeHigh = 2
};
enum
{
    BackTypeNone = 0,
    BackTypeStill = 1,
    BackTypeAnimated = 2
};

struct GameUpdateOptions
{
    enum { Allowed = 0, Denied = 1, RemindLater = 2 };
    struct NewVersionInfo
    {
        qv::misc::Vector<int> Version{-1, -1}; ///< major (X) and minor (Y)
        bool CriticalChanges = false;
    };

    GameUpdateOptions();

    bool AvailableNewVersion = false;
    NewVersionInfo VersionInfo;
    std::tm LastAttemptTime; ///< fields as the calendar record holds them (years since 1900 ...)
    int LastAttemptResult = Allowed;
};

struct CampaignSendingOptions
{
    /// Checksums of uploaded campaigns, in insertion order, duplicates allowed.
    std::vector<uint32_t> Campaigns;
    bool IsSendedCampaign(uint32_t crc) const;
    void AddSendedCampaign(uint32_t crc);
};

struct CampaignDownloadOptions
{
    struct ViewedCampaign
    {
        ViewedCampaign();
        std::string GUIDStr;
        std::tm ViewTime;
    };
    std::list<ViewedCampaign> Campaigns;
    /// The first entry with this GUID; when there is none, appends one (viewed
    /// now) and answers null, so a caller learns it was not viewed before.
    ViewedCampaign* AddViewedCampaign(const std::string& guid);
};

class CGameOptions
{
public:
    /// The options, made on first use (loading from the working directory).
    static CGameOptions& Instance();
    /// Drops the options: the next Instance() makes them anew from the
    /// constants then in force (tests).
    static void DestroyInstance();
    CGameOptions();

    void SetFolder(const std::wstring& folder);
    const std::wstring& GetFolder() const { return m_Folder; }
    /// Folder + "saves/options.xml".
    std::wstring GetPath() const;
    void Load();
    /// Carries the current profile's options into its stored record
    /// (UpdateLocalSettings), then writes the file (through a temporary file).
    /// Refused, and false, when this file was not loaded in this run or was
    /// found damaged.
    bool Save();
    bool WasLoaded() const { return m_Guard.WasLoaded(); }

    void SelectProfileOptions(const std::string& guid);
    void UpdateLocalSettings();
    void RestoreOptions();
    void RestoreResolution();
    /// Volumes, cursor and screen mode take effect; the stored full-screen
    /// flag and the size of its mode then tell the mode in use (after a
    /// change that failed, the one that still works). True when the screen
    /// mode changed. A mode the options set before and still ask for is not
    /// set again: a window keeps the size the window system gave it since
    /// (maximised, tiled), and the stored size stays the one chosen. A window
    /// of no size is not set (the application would take it for the full
    /// screen): logged, and the options hold the mode in use again.
    bool ApplyOptionsChanges();
    /// ApplyOptionsChanges for the start-up: a stored mode that cannot be
    /// used (a window of no size or larger than the screen, or a mode that
    /// cannot be set) gives way to a window of 1024 x 768 fitted to the
    /// screen, said in one log line that names the window made; the options
    /// then hold that window, and the full screen stays to be chosen. Either
    /// way the mode the start set is the one the options return to when left
    /// without a change. False when not even that window can be set.
    bool ApplyStartOptions();
    void ApplyMusicChanges();

    int GetGraphQuality() const { return m_Common.graph_quality; }
    void SetGraphQuality(int level);
    ScreenModeInfo GetScreenMode() const;
    bool SetScreenMode(const ScreenModeInfo& mode);
    bool GetFullScreenMode() const { return m_Common.full_screen_mode.FullScreen; }
    void SetFullScreenMode(bool full) { m_Common.full_screen_mode.FullScreen = full; }

    bool GetCustomCursors() const { return m_Common.custom_cursor; }
    void SetCustomCursors(bool v) { m_Common.custom_cursor = v; }
    float GetTransparencyHUD() const { return m_Profile.transparensy_hud; }
    void SetTransparencyHUD(float v) { m_Profile.transparensy_hud = v; }
    float GetSoundVolume() const { return m_Profile.sound_volume; }
    void SetSoundVolume(float v) { m_Profile.sound_volume = v; }
    float GetMusicVolume() const { return m_Profile.music_volume; }
    void SetMusicVolume(float v) { m_Profile.music_volume = v; }
    bool GetShowHint() const { return m_Profile.show_hint; }
    void SetShowHint(bool v) { m_Profile.show_hint = v; }
    bool GetUseIESettings() const { return m_Profile.use_ie_settings; }
    void SetUseIESettings(bool v) { m_Profile.use_ie_settings = v; }
    void SetDifDialogShowed(bool v) { m_Profile.dif_dialog_showed = v; }
    bool GetLight() const { return m_Common.light; }
    bool GetShowShadows() const { return m_Common.show_shadows; }
    int GetBackType() const { return m_Common.back_type; }
    bool GetDisableMipMaps() const { return m_Common.disable_mip_maps; }

    GameUpdateOptions& GetUpdateOptions() { return m_Update; }
    CampaignSendingOptions& GetSendingOptions() { return m_Sending; }
    CampaignDownloadOptions& GetDownloadOptions() { return m_Download; }

    const ProfileOptions& GetCurrentProfileOptions() const { return m_Profile; }
    const CommonOptions& GetCommonOptions() const { return m_Common; }
    CommonOptions& GetCommonOptions() { return m_Common; }
    const std::map<std::string, ProfileOptions>& GetProfileOptionsMap() const { return m_ProfileOptions; }

    /// The profile defaults of the constants' "default_options" applied to `o`.
    static void ApplyProfileDefaults(ProfileOptions& o);

private:
    void ApplyCommonDefaults();
    /// The mode the application shows becomes the options' mode.
    void TakeModeInUse(qv::core::CApplication& app);
    /// The start's mode becomes the one RestoreOptions and RestoreResolution
    /// return to.
    void KeepStartModeForRestore();
    void ReadProfileOptions(const qv::core::CSettingsGroup& element, ProfileOptions& o);

    std::map<std::string, ProfileOptions> m_ProfileOptions;
    std::unique_ptr<qv::core::CSettings> m_Tree;
    ProfileOptions m_Profile;
    CommonOptions m_Common;
    GameUpdateOptions m_Update;
    CampaignSendingOptions m_Sending;
    CampaignDownloadOptions m_Download;
    ProfileOptions m_SavedProfile;
    CommonOptions m_SavedCommon;
    /// The mode ApplyOptionsChanges last set and found in use.
    ScreenModeInfo m_AppliedMode;
    bool m_ModeApplied = false;
    std::wstring m_Folder;
    CSaveGuard m_Guard;
};

} // namespace kd
