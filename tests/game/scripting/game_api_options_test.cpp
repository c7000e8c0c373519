// The options as the options screens' scripts use them: kd.g_GameOptions,
// kd.ScreenModeInfo and the inner sections, round-tripped through
// "saves/options.xml" of a temporary folder.
#include "GameApiFixture.h"

#include "../GameTestEnv.h"
#include "game/services/GameOptions.h"
#include "qv/sound/AudioManager.h"
#include "qv/misc/StringUtils.h"
#include "support/TempFolder.h"

namespace {

// Scripts change the process-wide options, and the tests then look at what the script reads back,
// at the audio groups, or at a second options object loaded from the same folder. Setters change
// only the object in memory: Save is what brings values to the file, and ApplyMusicChanges is what
// brings volumes to the audio groups. Each test starts with fresh options in a temporary folder of
// its own, with a profile selected before any script runs.
class OptionsApi : public gametest::GameApiTest
{
protected:
    OptionsApi()
    {
        gametest::InstallConstants(gametest::kDefaultOptions);
        // The empty file is there for the sake of its folder, where the options file is to be
        // saved.
        m_Folder.Write("saves/.keep", "");
        // The process-wide options start afresh in the temporary folder,
        // current profile "G".
        kd::CGameOptions& o = kd::CGameOptions::Instance();
        o = kd::CGameOptions();
        // The folder is set after the assignment, which replaces the whole object, and before
        // Load, which reads from it.
        o.SetFolder(Folder());
        o.Load();
        o.SelectProfileOptions("G");
    }
    ~OptionsApi() override
    {
        // The audio manager is process-wide: leave its groups as other tests expect them.
        qv::core::CAudioManager::DestroyInstance();
    }
    std::wstring Folder() const { return qv::misc::ConvertUtf8ToWide(m_Folder.Path()); }
    /// The options as the next run reads them from the folder.
    std::unique_ptr<kd::CGameOptions> Reloaded() const
    {
        // A separate object, not the process-wide one, so that a value which never reached the
        // file cannot pass by still being in memory. It needs the same order of calls as the
        // constructor: folder, load, profile.
        auto o = std::make_unique<kd::CGameOptions>();
        o->SetFolder(Folder());
        o->Load();
        o->SelectProfileOptions("G");
        return o;
    }

    qvtest::TempFolder m_Folder;
};

TEST_F(OptionsApi, ScriptRoundTripsVolumesQualityAndScreenModeThroughTheFile)
{
    // The volume of 150 is above what an audio group takes and must still be stored unchanged.
    // Quality 9 has no preset, so all four values stay those of the medium one. AddViewedCampaign
    // gives nil the first time and the existing record the second, while AddSendedCampaign is
    // called twice with the largest 32-bit unsigned number, which must pass through Lua's numbers
    // whole.
    ASSERT_TRUE(Run(R"lua(
        local o = kd.g_GameOptions.Instance()
        test.eq(o.SetScreenMode(kd.ScreenModeInfo(false, true, 800, 600)), true)
        o.SetSoundVolume(150)
        o.SetMusicVolume(35.5)
        o.SetTransparencyHUD(128)
        o.SetShowHint(false)
        o.SetDifDialogShowed(true)
        test.eq(o.GetSoundVolume(), 150, "stored as given")
        o.SetGraphQuality(kd.CGameOptions.GraphQualityTypeMedium)
        local function quality() return {o.GetGraphQuality(), o.GetLight(), o.GetShowShadows(), o.GetBackType()} end
        local before = quality()
        test.eq(table.concat({tostring(before[1]), tostring(before[2]), tostring(before[3]), tostring(before[4])}, " "),
                "1 false true 1", "the medium preset")
        o.SetGraphQuality(9)
        local after = quality()
        for i = 1, 4 do test.eq(after[i], before[i], "a level without a preset changes nothing, item " .. i) end
        test.eq(o.GetDownloadOptions().AddViewedCampaign("{c-1}"), nil, "not viewed before")
        local viewed = o.GetDownloadOptions().AddViewedCampaign("{c-1}")
        test.eq(viewed.GUIDStr.c_str(), "{c-1}")
        o.GetSendingOptions().AddSendedCampaign(4294967295)
        test.eq(o.GetSendingOptions().IsSendedCampaign(4294967295), true)
        o.GetSendingOptions().AddSendedCampaign(4294967295)
        -- Saved without UpdateLocalSettings: the profile's record is carried along.
        o.Save()
    )lua"));

    const auto o = Reloaded();
    // Exact comparison suits these values: 150, 35.5 and 128 all have an exact float form, so the
    // trip through text may not change them.
    EXPECT_EQ(o->GetSoundVolume(), 150.0f);
    EXPECT_EQ(o->GetMusicVolume(), 35.5f);
    EXPECT_EQ(o->GetTransparencyHUD(), 128.0f);
    EXPECT_FALSE(o->GetShowHint());
    // This flag belongs to the profile rather than to the options as a whole; at() throws if the
    // file has no record for "G".
    EXPECT_TRUE(o->GetProfileOptionsMap().at("G").dif_dialog_showed);
    EXPECT_EQ(o->GetGraphQuality(), 1);
    EXPECT_TRUE(o->GetShowShadows());
    const kd::ScreenModeInfo mode = o->GetScreenMode();
    EXPECT_FALSE(mode.FullScreen);
    EXPECT_EQ(mode.Width, 800);
    EXPECT_EQ(mode.Height, 600);
    EXPECT_TRUE(mode.Bpp);
    // Two calls with the same GUID leave one record. The size is asserted first because front() on
    // an empty list would be undefined.
    ASSERT_EQ(o->GetDownloadOptions().Campaigns.size(), 1u);
    EXPECT_EQ(o->GetDownloadOptions().Campaigns.front().GUIDStr, "{c-1}");
    EXPECT_NE(o->GetDownloadOptions().Campaigns.front().ViewTime.tm_year, 0) << "viewed now, not a blank date";
    // Unlike the viewed campaigns, the sent ones are not checked for duplicates, so both entries
    // come back.
    EXPECT_EQ(o->GetSendingOptions().Campaigns, (std::vector<uint32_t>{4294967295u, 4294967295u}));
}

TEST_F(OptionsApi, VolumesReachTheAudioGroupsOnlyWhenApplied)
{
    qv::core::CAudioManager& audio = qv::core::CAudioManager::Instance();
    // A known starting volume that differs from both the option's 150 and the clamped 100, so a
    // setter that reached the group too early would show.
    audio.SetGroupVolume(qv::StringA88("sound"), 50);
    ASSERT_TRUE(Run(R"lua(
        local o = kd.g_GameOptions.Instance()
        o.SetSoundVolume(150)
        o.SetMusicVolume(-3)
        test.eq(o.GetSoundVolume(), 150)
    )lua"));
    EXPECT_EQ(audio.GetGroupVolume(qv::StringA88("sound")), 50.0f) << "a setter only stores";
    ASSERT_TRUE(Run("kd.g_GameOptions.Instance().ApplyMusicChanges()"));
    // Clamping is done on the group's side: 150 becomes 100 and -3 becomes 0, while the options
    // keep the numbers they were given.
    EXPECT_EQ(audio.GetGroupVolume(qv::StringA88("sound")), 100.0f) << "the group clamps into 0..100";
    EXPECT_EQ(audio.GetGroupVolume(qv::StringA88("music")), 0.0f);
    ASSERT_TRUE(Run("test.eq(kd.g_GameOptions.Instance().GetSoundVolume(), 150, 'the option keeps what was set')"));
}

TEST_F(OptionsApi, ScreenModesAndRestore)
{
    // The full-screen and windowed modes are kept side by side and the flag picks one, so
    // switching back and forth brings back 1600x1200 and 640x480, each with its own Bpp. The
    // constructor takes FullScreen, Bpp, Width, Height, hence (1, 0, true, 7.9) becomes true,
    // false, 1, 7. After the save, the volume goes from 20 to 70 and the mode to full screen;
    // RestoreResolution undoes only the mode, and RestoreOptions then brings the 20 back.
    ASSERT_TRUE(Run(R"lua(
        local o = kd.g_GameOptions.Instance()
        local function mode()
          local m = o.GetScreenMode()
          return string.format("%s %dx%d %s", tostring(m.FullScreen), m.Width, m.Height, tostring(m.Bpp))
        end
        test.eq(o.SetScreenMode(kd.ScreenModeInfo(true, false, 1600, 1200)), true)
        test.eq(mode(), "true 1600x1200 false")
        test.eq(o.SetScreenMode(kd.ScreenModeInfo(false, true, 640, 480)), true)
        test.eq(mode(), "false 640x480 true", "a windowed mode clears the full-screen flag")
        o.SetFullScreenMode(true)
        test.eq(mode(), "true 1600x1200 false", "the full-screen size stayed")
        o.SetFullScreenMode(false)
        test.eq(o.GetFullScreenMode(), false)
        test.eq(mode(), "false 640x480 true")

        -- Numbers for flags and flags for numbers, as the conventions allow.
        local m = kd.ScreenModeInfo(1, 0, true, 7.9)
        test.eq(m.FullScreen, true); test.eq(m.Bpp, false); test.eq(m.Width, 1); test.eq(m.Height, 7)
        m.Width = 1024
        test.eq(m.Width, 1024)
        test.expect_report("can't convert a variable to assign", function() m.Width = "wide" end)
        test.eq(m.Width, 1024, "left unchanged")

        o.SetSoundVolume(20)
        o.Save()
        o.SetSoundVolume(70)
        o.SetScreenMode(kd.ScreenModeInfo(true, true, 800, 600))
        o.RestoreResolution()
        test.eq(o.GetFullScreenMode(), false, "back to the saved resolution")
        test.eq(o.GetSoundVolume(), 70, "RestoreResolution keeps the volumes")
        o.RestoreOptions()
        test.eq(o.GetSoundVolume(), 20, "the volume of the last save")
    )lua"));
}

TEST_F(OptionsApi, InnerSectionsAreTheOptionsOwn)
{
    // Version is written both by member and as a whole vector. Reading Y through a new
    // GetUpdateOptions call, not through u, shows that the writes went to the options' own record
    // and not to a copy.
    ASSERT_TRUE(Run(R"lua(
        local o = kd.g_GameOptions.Instance()
        test.eq(kd.CGameOptions.BackTypeAnimated, 2)
        test.eq(kd.CGameOptions.GraphQualityTypeHigh, 2)
        test.eq(kd.CGameOptions.UpdateOptions.RemindLater, 2)
        local u = o.GetUpdateOptions()
        test.eq(u.VersionInfo.Version.X, -1); test.eq(u.VersionInfo.Version.Y, -1)
        u.AvailableNewVersion = true
        u.LastAttemptResult = kd.CGameOptions.UpdateOptions.Denied
        u.VersionInfo.Version.X = 3
        u.VersionInfo.CriticalChanges = true
        u.VersionInfo.Version = qv.misc.IntVector(3, 7)
        test.eq(o.GetUpdateOptions().VersionInfo.Version.Y, 7, "a reference to the options' own record")
        o.Save()
    )lua"));
    const auto o = Reloaded();
    // A reference into the reloaded object, valid only as long as `o` lives.
    const kd::GameUpdateOptions& u = o->GetUpdateOptions();
    EXPECT_TRUE(u.AvailableNewVersion);
    EXPECT_EQ(u.LastAttemptResult, kd::GameUpdateOptions::Denied);
    EXPECT_EQ(u.VersionInfo.Version, qv::misc::Vector<int>(3, 7));
    EXPECT_TRUE(u.VersionInfo.CriticalChanges);
}

} // namespace
