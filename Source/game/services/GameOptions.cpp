#include "game/services/GameOptions.h"

#include <cstdio>
#include <cstring>

#include "game/services/GameHelpers.h"
#include "game/services/SaveFile.h"
#include "game/services/XmlAttributes.h"
#include "qv/core/Application.h"
#include "qv/core/SystemIntegration.h"
#include "qv/diag/Log.h"
#include "qv/sound/AudioManager.h"
#include "qv/gui/Cursor.h"
#include "qv/misc/FileSystem.h"
#include "qv/misc/StringUtils.h"

namespace kd {

namespace {
typedef qv::core::CSettingsGroup Group;

const Group& Child(const Group& g, const char* id) { return g.GetChild(qv::StringA88(id)); }

const Group& DefaultOptions() { return Child(GetConstants(), "default_options"); }

/// The "option" child whose "id" names the option, or null.
const Group* Option(const Group& g, const char* id)
{
    return g.GetChildByAttributeRef(qv::StringA88("option"), qv::StringA88("id"), id);
}

void OptBool(const Group& g, const char* id, bool& out)
{
    if (const Group* o = Option(g, id))
        ReadBoolValue(*o, "value", out);
}
void OptInt(const Group& g, const char* id, int& out)
{
    if (const Group* o = Option(g, id))
        ReadIntValue(*o, "value", out);
}
void OptFloat(const Group& g, const char* id, float& out)
{
    if (const Group* o = Option(g, id))
        ReadFloatValue(*o, "value", out);
}
/// graph_quality: 0 when the option or its value is missing (or not a number).
int OptGraphQuality(const Group& g)
{
    int level = 0;
    const Group* o = Option(g, "graph_quality");
    if (!o || !ReadIntValue(*o, "value", level))
        level = 0;
    return level;
}

/// The longest option value read. Every value this game writes is a number
/// or a switch, the longest a float at its largest (44 bytes, "-3402...440.000");
/// over twenty times that leaves room for any hand-edited number, and a
/// longer value is no option but bytes of something else.
const size_t MaxOptionValueBytes = 1024;

/// Why the option values of one section cannot be used; empty when they can.
/// A value that is missing, or a text that is no number, reads as the default
/// (hand-edited files); one that is absurdly long marks a damaged file (as
/// one that is not text at all does, for every player file: LoadSaveTree).
std::string UnusableOptionValue(const Group* section)
{
    if (!section)
        return std::string();
    for (const Group* e = section->GetFirstChildRef(); e; e = e->GetNextSiblingRef())
    {
        const qv::StringA88 key("value");
        if (e->GetId().str() != "option" || !e->IsValue(key))
            continue;
        const std::string& value = e->GetValue(key);
        const std::string id = "option \"" + e->GetValue(qv::StringA88("id")).substr(0, 64) + "\"";
        if (value.size() > MaxOptionValueBytes)
            return "the value of " + id + " is " + std::to_string(value.size()) + " bytes long, more than " +
                   std::to_string(MaxOptionValueBytes);
    }
    return std::string();
}

/// The option values of the sections Load reads, checked.
std::string UnusableOptions(const Group& root)
{
    std::string reason = UnusableOptionValue(root.GetChildRef(qv::StringA88("Common_Options")));
    const Group& profiles = Child(root, "Profiles_Options");
    for (const Group* e = profiles.GetFirstChildRef(); e && reason.empty(); e = e->GetNextSiblingRef())
        if (e->GetId().str() == "profile_options")
            reason = UnusableOptionValue(e);
    return reason;
}

std::tm ZeroTime()
{
    std::tm t;
    std::memset(&t, 0, sizeof t);
    return t;
}

// Option lines: "<option" id value "/>\n" (two blanks between the attributes).
void LineBool(FILE* f, const char* id, bool v)
{
    std::fputs("<option", f);
    WriteXmlStringAttribute(f, "id", id);
    WriteXmlBoolAttribute(f, "value", v);
    std::fputs("/>\n", f);
}
void LineInt(FILE* f, const char* id, int v)
{
    std::fputs("<option", f);
    WriteXmlStringAttribute(f, "id", id);
    WriteXmlIntAttribute(f, "value", v);
    std::fputs("/>\n", f);
}
void LineFloat(FILE* f, const char* id, float v)
{
    std::fputs("<option", f);
    WriteXmlStringAttribute(f, "id", id);
    WriteXmlFloatAttribute(f, "value", v);
    std::fputs("/>\n", f);
}
} // namespace

GameUpdateOptions::GameUpdateOptions() : LastAttemptTime(ZeroTime()) {}

bool CampaignSendingOptions::IsSendedCampaign(uint32_t crc) const
{
    for (uint32_t c : Campaigns)
        if (c == crc)
            return true;
    return false;
}

void CampaignSendingOptions::AddSendedCampaign(uint32_t crc) { Campaigns.push_back(crc); }

CampaignDownloadOptions::ViewedCampaign::ViewedCampaign() : ViewTime(ZeroTime()) {}

CampaignDownloadOptions::ViewedCampaign* CampaignDownloadOptions::AddViewedCampaign(const std::string& guid)
{
    for (ViewedCampaign& v : Campaigns)
        if (v.GUIDStr == guid)
            return &v;
    ViewedCampaign v;
    v.GUIDStr = guid;
    v.ViewTime = GetCurrTime();
    Campaigns.push_back(v);
    return nullptr;
}

namespace {
// Made on first use, so that its defaults come from the constants in force
// then; never destroyed at exit.
CGameOptions* g_Options = nullptr;
} // namespace

CGameOptions& CGameOptions::Instance()
{
    if (!g_Options)
        g_Options = new CGameOptions;
    return *g_Options;
}

void CGameOptions::DestroyInstance()
{
    delete g_Options;
    g_Options = nullptr;
}

CGameOptions::CGameOptions() : m_Tree(new qv::core::CSettings)
{
    ApplyProfileDefaults(m_Profile);
    m_SavedProfile = m_Profile;
    ApplyCommonDefaults();
    m_SavedCommon = m_Common;
    Load();
}

void CGameOptions::ApplyProfileDefaults(ProfileOptions& o)
{
    const Group& d = DefaultOptions();
    OptFloat(d, "sound_volume", o.sound_volume);
    OptFloat(d, "music_volume", o.music_volume);
    OptFloat(d, "transparensy_hud", o.transparensy_hud);
    OptBool(d, "show_hint", o.show_hint);
    OptBool(d, "use_ie_settings", o.use_ie_settings);
    OptBool(d, "dif_dialog_showed", o.dif_dialog_showed);
}

void CGameOptions::ApplyCommonDefaults()
{
    const Group& d = DefaultOptions();
    OptBool(d, "custom_cursor", m_Common.custom_cursor);
    OptBool(d, "full_screen", m_Common.full_screen_mode.FullScreen);
    OptBool(d, "bpp32", m_Common.full_screen_mode.Bpp);
    OptInt(d, "screen_width_windowed", m_Common.screen_width_windowed);
    OptInt(d, "screen_height_windowed", m_Common.screen_height_windowed);
    OptBool(d, "bpp32_windowed", m_Common.bpp32_windowed);
    SetGraphQuality(OptGraphQuality(d));
}

void CGameOptions::SetGraphQuality(int level)
{
    const Group* q = DefaultOptions().GetChildByAttributeRef(qv::StringA88("graph_quality"), qv::StringA88("level"),
                                                             std::to_string(level));
    if (!q)
        return;
    m_Common.graph_quality = level;
    ReadBoolValue(*q, "light", m_Common.light);
    ReadBoolValue(*q, "show_shadows", m_Common.show_shadows);
    ReadIntValue(*q, "back_type", m_Common.back_type);
    ReadBoolValue(*q, "disable_mip_maps", m_Common.disable_mip_maps);
}

void CGameOptions::SetFolder(const std::wstring& folder) { m_Folder = folder; }

std::wstring CGameOptions::GetPath() const { return qv::misc::AppendPath(m_Folder, L"saves/options.xml"); }

void CGameOptions::ReadProfileOptions(const Group& e, ProfileOptions& o)
{
    ReadStringValue(e, "guid", o.guid);
    OptFloat(e, "sound_volume", o.sound_volume);
    OptFloat(e, "music_volume", o.music_volume);
    OptFloat(e, "transparensy_hud", o.transparensy_hud);
    OptBool(e, "show_hint", o.show_hint);
    OptBool(e, "use_ie_settings", o.use_ie_settings);
    OptBool(e, "dif_dialog_showed", o.dif_dialog_showed);
}

void CGameOptions::Load()
{
    // A new start sets the mode it loads.
    m_ModeApplied = false;
    const std::wstring path = GetPath();
    const SaveLoadResult result = LoadSaveTree(path, "Options", m_Tree, &UnusableOptions);
    m_Guard.OnLoad(path, result);
    if (result == SaveLoadResult::Damaged)
        return; // keep everything as it is; the file stays for repair

    const Group& root = Child(*m_Tree, "Options");
    m_ProfileOptions.clear();
    const Group& profiles = Child(root, "Profiles_Options");
    for (const Group* e = profiles.GetFirstChildRef(); e; e = e->GetNextSiblingRef())
    {
        if (e->GetId().str() != "profile_options")
            continue;
        const std::string guid = e->GetValue(qv::StringA88("guid"));
        auto it = m_ProfileOptions.find(guid);
        if (it == m_ProfileOptions.end())
        {
            ProfileOptions o;
            ApplyProfileDefaults(o);
            it = m_ProfileOptions.emplace(guid, o).first;
        }
        ReadProfileOptions(*e, it->second);
    }

    if (const Group* c = root.GetChildRef(qv::StringA88("Common_Options")))
    {
        OptBool(*c, "custom_cursor", m_Common.custom_cursor);
        OptBool(*c, "full_screen", m_Common.full_screen_mode.FullScreen);
        OptBool(*c, "bpp32", m_Common.full_screen_mode.Bpp);
        if (Option(*c, "screen_width_windowed") || m_Common.full_screen_mode.FullScreen)
        {
            OptInt(*c, "screen_width_windowed", m_Common.screen_width_windowed);
            OptInt(*c, "screen_height_windowed", m_Common.screen_height_windowed);
            OptBool(*c, "bpp32_windowed", m_Common.bpp32_windowed);
        }
        SetGraphQuality(OptGraphQuality(*c));
    }

    if (const Group* u = root.GetChildRef(qv::StringA88("update_options")))
    {
        ReadBoolValue(*u, "available_new_version", m_Update.AvailableNewVersion);
        const std::string& result = u->GetValue(qv::StringA88("last_attempt_result"));
        m_Update.LastAttemptResult = result == "allowed"  ? GameUpdateOptions::Allowed
                                     : result == "denied" ? GameUpdateOptions::Denied
                                                          : GameUpdateOptions::RemindLater;
        ReadBoolValue(*u, "last_version_critical_changes", m_Update.VersionInfo.CriticalChanges);
        int major = 0, minor = 0;
        std::sscanf(u->GetValue(qv::StringA88("last_version_number")).c_str(), "%d %d", &major, &minor);
        m_Update.VersionInfo.Version = qv::misc::Vector<int>(major, minor);
        std::string time;
        if (ReadStringValue(*u, "last_attempt_time", time))
            m_Update.LastAttemptTime = StringToTime(time);
    }

    if (const Group* s = root.GetChildRef(qv::StringA88("sending_options")))
    {
        m_Sending.Campaigns.clear();
        for (const Group* e = s->GetFirstChildRef(); e; e = e->GetNextSiblingRef())
        {
            unsigned crc = 0;
            // An element without a usable checksum names no campaign: skipped.
            if (e->GetId().str() == "sended_campaign" && ReadUIntValue(*e, "crc", crc))
                m_Sending.Campaigns.push_back(crc);
        }
    }

    if (const Group* d = root.GetChildRef(qv::StringA88("download_options")))
    {
        m_Download.Campaigns.clear();
        for (const Group* e = d->GetFirstChildRef(); e; e = e->GetNextSiblingRef())
        {
            if (e->GetId().str() != "viewed_campaign")
                continue;
            CampaignDownloadOptions::ViewedCampaign v;
            v.GUIDStr = e->GetValue(qv::StringA88("guid"));
            v.ViewTime = StringToTime(e->GetValue(qv::StringA88("view_time")));
            m_Download.Campaigns.push_back(v);
        }
    }

    m_SavedCommon = m_Common;
}

bool CGameOptions::Save()
{
    // Otherwise a script that changed the volumes and saved would write the
    // profile's options as they were before the change.
    UpdateLocalSettings();
    const std::unique_ptr<CSaveFile> file = m_Guard.BeginXmlSave(GetPath());
    if (!file)
        return false;
    FILE* f = file->Get();

    std::fputs("<Options>\n", f);
    std::fputs("<Common_Options>\n", f);
    LineBool(f, "bpp32", m_Common.full_screen_mode.Bpp);
    LineInt(f, "screen_width_windowed", m_Common.screen_width_windowed);
    LineInt(f, "screen_height_windowed", m_Common.screen_height_windowed);
    LineBool(f, "bpp32_windowed", m_Common.bpp32_windowed);
    LineBool(f, "full_screen", m_Common.full_screen_mode.FullScreen);
    LineBool(f, "custom_cursor", m_Common.custom_cursor);
    LineInt(f, "graph_quality", m_Common.graph_quality);
    std::fputs("</Common_Options>\n", f);

    std::fputs("<Profiles_Options>\n", f);
    for (const auto& entry : m_ProfileOptions)
    {
        const ProfileOptions& o = entry.second;
        std::fputs("<profile_options", f);
        WriteXmlStringAttribute(f, "guid", o.guid);
        std::fputs(">\n", f);
        LineFloat(f, "sound_volume", o.sound_volume);
        LineFloat(f, "music_volume", o.music_volume);
        LineFloat(f, "transparensy_hud", o.transparensy_hud);
        LineBool(f, "show_hint", o.show_hint);
        LineBool(f, "use_ie_settings", o.use_ie_settings);
        LineBool(f, "dif_dialog_showed", o.dif_dialog_showed);
        std::fputs("</profile_options>\n", f);
    }
    std::fputs("</Profiles_Options>\n", f);

    std::fputs("<update_options ", f);
    WriteXmlBoolAttribute(f, "available_new_version", m_Update.AvailableNewVersion);
    WriteXmlStringAttribute(f, "last_attempt_result",
                            m_Update.LastAttemptResult == GameUpdateOptions::Allowed  ? "allowed"
                            : m_Update.LastAttemptResult == GameUpdateOptions::Denied ? "denied"
                                                                                      : "remind_later");
    WriteXmlBoolAttribute(f, "last_version_critical_changes", m_Update.VersionInfo.CriticalChanges);
    char version[32];
    std::snprintf(version, sizeof version, "%i %i", m_Update.VersionInfo.Version.X,
                  m_Update.VersionInfo.Version.Y);
    WriteXmlStringAttribute(f, "last_version_number", version);
    WriteXmlStringAttribute(f, "last_attempt_time", TimeToString(m_Update.LastAttemptTime));
    std::fputs("/>\n", f);

    std::fputs("<sending_options>\n", f);
    for (uint32_t crc : m_Sending.Campaigns)
    {
        std::fputs("<sended_campaign ", f);
        WriteXmlUIntAttribute(f, "crc", crc);
        std::fputs("/>\n", f);
    }
    std::fputs("</sending_options>\n", f);

    std::fputs("<download_options>\n", f);
    for (const CampaignDownloadOptions::ViewedCampaign& v : m_Download.Campaigns)
    {
        std::fputs("<viewed_campaign ", f);
        WriteXmlStringAttribute(f, "guid", v.GUIDStr);
        WriteXmlStringAttribute(f, "view_time", TimeToString(v.ViewTime));
        std::fputs("/>\n", f);
    }
    std::fputs("</download_options>\n", f);
    std::fputs("</Options>\n", f);

    if (!file->Commit())
        return false;
    m_SavedProfile = m_Profile;
    m_SavedCommon = m_Common;
    return true;
}

void CGameOptions::SelectProfileOptions(const std::string& guid)
{
    auto it = m_ProfileOptions.find(guid);
    if (it == m_ProfileOptions.end())
    {
        ProfileOptions o;
        ApplyProfileDefaults(o);
        o.guid = guid;
        it = m_ProfileOptions.emplace(guid, o).first;
    }
    m_Profile = it->second;
    m_SavedProfile = m_Profile;
}

void CGameOptions::UpdateLocalSettings()
{
    if (m_Profile.guid.empty())
        return;
    auto it = m_ProfileOptions.find(m_Profile.guid);
    if (it != m_ProfileOptions.end())
        it->second = m_Profile;
}

void CGameOptions::RestoreOptions()
{
    m_Profile = m_SavedProfile;
    m_Common = m_SavedCommon;
    SetGraphQuality(m_Common.graph_quality);
    ApplyOptionsChanges();
}

void CGameOptions::RestoreResolution()
{
    m_Common.full_screen_mode = m_SavedCommon.full_screen_mode;
    ApplyOptionsChanges();
}

void CGameOptions::ApplyMusicChanges()
{
    qv::core::CAudioManager& am = qv::core::CAudioManager::Instance();
    am.SetGroupVolume(qv::StringA88("music"), m_Profile.music_volume);
    am.SetGroupVolume(qv::StringA88("sound"), m_Profile.sound_volume);
}

namespace {

/// Whether the application shows a mode of some size, full screen or not as
/// `fullScreen` says.
bool IsModeInUse(qv::core::CApplication& app, bool fullScreen)
{
    const qv::core::ScreenResolution mode = app.GetHooks().GetCurrentMode();
    return app.GetHooks().IsFullScreen() == fullScreen && mode.Width > 0 && mode.Height > 0;
}

} // namespace

bool CGameOptions::ApplyOptionsChanges()
{
    ApplyMusicChanges();
    qv::gui::CCursor::Instance().EnableCustomCursors(m_Common.custom_cursor);
    qv::core::CApplication* app = qv::core::CApplication::GetCurrent();
    if (!app)
        return false;
    ScreenModeInfo& fs = m_Common.full_screen_mode;
    const ScreenModeInfo wanted = GetScreenMode();
    // The application takes a window of no size for the full screen: a
    // window the player never chose it for is not set, and the options go
    // back to the mode in use.
    if (!wanted.FullScreen && (wanted.Width <= 0 || wanted.Height <= 0))
    {
        qv::diag::CLog::Instance().Write("kd", qv::diag::LogError, "%s",
                                         ("the screen mode asked for (a window of " + std::to_string(wanted.Width) +
                                          "x" + std::to_string(wanted.Height) +
                                          ") cannot be used: it has no size; the mode in use is kept")
                                             .c_str());
        TakeModeInUse(*app);
        return false;
    }
    if (m_ModeApplied && wanted.FullScreen == m_AppliedMode.FullScreen && wanted.Bpp == m_AppliedMode.Bpp &&
        wanted.Width == m_AppliedMode.Width && wanted.Height == m_AppliedMode.Height &&
        IsModeInUse(*app, wanted.FullScreen))
        return false;
    const bool ok = fs.FullScreen
                        ? app->ChangeScreenMode(true, fs.Bpp, static_cast<unsigned>(fs.Width),
                                                static_cast<unsigned>(fs.Height))
                        : app->ChangeScreenMode(false, m_Common.bpp32_windowed,
                                                static_cast<unsigned>(m_Common.screen_width_windowed),
                                                static_cast<unsigned>(m_Common.screen_height_windowed));
    TakeModeInUse(*app);
    return ok;
}

void CGameOptions::TakeModeInUse(qv::core::CApplication& app)
{
    // The options keep the mode in use, whatever was asked: after a change
    // that failed, the mode that still works. Before any mode was set (a
    // start whose stored mode failed) there is no size to keep.
    ScreenModeInfo& fs = m_Common.full_screen_mode;
    const qv::core::ScreenResolution mode = app.GetHooks().GetCurrentMode();
    fs.FullScreen = app.GetHooks().IsFullScreen();
    m_ModeApplied = mode.Width != 0 && mode.Height != 0;
    if (!m_ModeApplied)
        return;
    if (fs.FullScreen)
    {
        fs.Bpp = mode.Bpp32;
        fs.Width = static_cast<int>(mode.Width);
        fs.Height = static_cast<int>(mode.Height);
    }
    else
    {
        m_Common.bpp32_windowed = mode.Bpp32;
        m_Common.screen_width_windowed = static_cast<int>(mode.Width);
        m_Common.screen_height_windowed = static_cast<int>(mode.Height);
    }
    m_AppliedMode = GetScreenMode();
}

void CGameOptions::KeepStartModeForRestore()
{
    // What the player leaves the options to, with Escape or CANCEL, is the
    // mode the game shows, not a saved mode the start could not use.
    m_SavedCommon.full_screen_mode = m_Common.full_screen_mode;
    m_SavedCommon.screen_width_windowed = m_Common.screen_width_windowed;
    m_SavedCommon.screen_height_windowed = m_Common.screen_height_windowed;
    m_SavedCommon.bpp32_windowed = m_Common.bpp32_windowed;
}

bool CGameOptions::ApplyStartOptions()
{
    const ScreenModeInfo stored = GetScreenMode();
    qv::core::CApplication* app = qv::core::CApplication::GetCurrent();
    if (!app)
        return false;
    qv::core::CSystemIntegration* platform = app->GetSystemIntegration();
    int screenWidth = 0, screenHeight = 0;
    const bool screenKnown =
        platform && platform->GetDesktopSize(&screenWidth, &screenHeight) && screenWidth > 0 && screenHeight > 0;
    std::string refused;
    if (!stored.FullScreen && (stored.Width <= 0 || stored.Height <= 0))
        refused = "it has no size";
    else if (!stored.FullScreen && screenKnown && (stored.Width > screenWidth || stored.Height > screenHeight))
        refused = "the screen is " + std::to_string(screenWidth) + "x" + std::to_string(screenHeight);
    else
    {
        ApplyOptionsChanges();
        if (IsModeInUse(*app, stored.FullScreen))
        {
            KeepStartModeForRestore();
            return true;
        }
        refused = "it cannot be set";
    }
    ScreenModeInfo window;
    window.Width = 1024;
    window.Height = 768;
    window.Bpp = m_Common.bpp32_windowed;
    window.FullScreen = false;
    SetScreenMode(window);
    ApplyOptionsChanges();
    KeepStartModeForRestore();
    // The window made is fitted to the work area with its frame and to the
    // largest picture the GL driver draws: the line names that window, which
    // may be smaller than the one asked for.
    const bool made = IsModeInUse(*app, false);
    const ScreenModeInfo inUse = GetScreenMode();
    const std::string was =
        stored.FullScreen ? std::string("full screen")
                          : "a window of " + std::to_string(stored.Width) + "x" + std::to_string(stored.Height);
    const std::string instead =
        made ? "the game starts in a window of " + std::to_string(inUse.Width) + "x" + std::to_string(inUse.Height)
             : "a window of 1024x768 cannot be set either";
    qv::diag::CLog::Instance().Write("kd", qv::diag::LogWarning, "%s",
                                     ("the saved screen mode (" + was + ") cannot be used: " + refused + "; " + instead)
                                         .c_str());
    return made;
}

ScreenModeInfo CGameOptions::GetScreenMode() const
{
    if (m_Common.full_screen_mode.FullScreen)
        return m_Common.full_screen_mode;
    ScreenModeInfo m;
    m.Width = m_Common.screen_width_windowed;
    m.Height = m_Common.screen_height_windowed;
    m.Bpp = m_Common.bpp32_windowed;
    m.FullScreen = false;
    return m;
}

bool CGameOptions::SetScreenMode(const ScreenModeInfo& mode)
{
    if (mode.FullScreen)
    {
        m_Common.full_screen_mode = mode;
        m_Common.full_screen_mode.FullScreen = true;
    }
    else
    {
        m_Common.full_screen_mode.FullScreen = false;
        m_Common.screen_width_windowed = mode.Width;
        m_Common.screen_height_windowed = mode.Height;
        m_Common.bpp32_windowed = mode.Bpp;
    }
    return true;
}

} // namespace kd
