/*
 * Checks how player options are read from and written to saves/options.xml, with each test working
 * in a temporary folder of its own. The fixture installs a known set of constants first, because
 * an options object takes its defaults from the constants in force when it is made. Most tests
 * then make a local object, point it at the folder, load, look at or change values, and save,
 * comparing the written text with what is expected. One test uses the process-wide instance
 * instead and has to drop it before and after.
 */
#include <filesystem>

#include "GameTestEnv.h"
#include "game/services/GameOptions.h"
#include "game/services/SaveFile.h"
#include "qv/sound/AudioManager.h"
#include "qv/misc/StringUtils.h"
#include "support/LogCapture.h"

namespace {

using gametest::Golden;
using gametest::ReadFile;

class Options : public ::testing::Test
{
protected:
    // Runs before the test body, so an options object made in a test finds these constants;
    // expected defaults such as width 800 and sound volume 80 come from them.
    void SetUp() override { gametest::InstallConstants(gametest::kDefaultOptions); }
    std::wstring Folder() const { return qv::misc::ConvertUtf8ToWide(tmp.Path()); }
    // The options are given only the root folder and add saves/options.xml themselves, so this
    // path has to stay in step with theirs.
    std::string File() const { return tmp / "saves/options.xml"; }

    qvtest::TempFolder tmp;
};

TEST_F(Options, FileRoundTripsByteForByte)
{
    tmp.Write("saves/options.xml", Golden("options.xml"));
    kd::CGameOptions o;
    o.SetFolder(Folder());
    o.Load();
    EXPECT_EQ(o.GetProfileOptionsMap().size(), 2u);
    EXPECT_EQ(o.GetSendingOptions().Campaigns.front(), 4294967295u) << "the negative text reads back as unsigned";
    EXPECT_EQ(o.GetUpdateOptions().LastAttemptResult, kd::GameUpdateOptions::Denied);
    // This is the decoded text. In XML the ampersand has to be escaped, so the save must escape it
    // again for the bytes to match.
    EXPECT_EQ(o.GetDownloadOptions().Campaigns.back().GUIDStr, "a&b");
    EXPECT_EQ(o.GetGraphQuality(), 1);
    EXPECT_TRUE(o.GetShowShadows());
    // The golden file is already on disk, so a save that wrote nothing would still pass the
    // comparison below; the asserted result is what shows that a write took place.
    ASSERT_TRUE(o.Save());
    EXPECT_EQ(ReadFile(File()), Golden("options.xml"));
}

TEST_F(Options, DefaultsComeFromTheConstants)
{
    kd::CGameOptions o;
    o.SetFolder(Folder());
    o.Load(); // no file yet
    std::filesystem::create_directories(tmp / "saves");
    const kd::CommonOptions& c = o.GetCommonOptions();
    EXPECT_TRUE(c.custom_cursor);
    EXPECT_TRUE(c.full_screen_mode.Bpp);
    EXPECT_EQ(c.screen_width_windowed, 800);
    EXPECT_EQ(c.graph_quality, 2);
    EXPECT_TRUE(c.light);
    EXPECT_EQ(c.back_type, 2);
    // No file named this profile, so its volumes and transparency start from the constants.
    o.SelectProfileOptions("NEW");
    EXPECT_EQ(o.GetSoundVolume(), 80.0f);
    EXPECT_EQ(o.GetMusicVolume(), 60.5f);
    EXPECT_EQ(o.GetTransparencyHUD(), 255.0f);
    EXPECT_FALSE(o.GetUseIESettings());
    ASSERT_EQ(o.GetProfileOptionsMap().count("NEW"), 1u) << "a selected unknown profile gets an entry";
    ASSERT_TRUE(o.Save());
    // The spacing is part of the saved format: two spaces before value and one before the closing
    // bracket. The float 80.0 is written as plain 80.
    EXPECT_NE(ReadFile(File()).find("<profile_options guid=\"NEW\" >\n<option id=\"sound_volume\"  value=\"80\" />"),
              std::string::npos);
}

TEST_F(Options, TheProcessOptionsKeepTheirDefaultsUntilDroppedThenTakeTheConstantsInForce)
{
    // The options of the process load from the working directory when made.
    qvtest::ScopedWorkingDirectory cwd(tmp.Path());
    // Drops an instance that an earlier test may have made from other constants or another folder;
    // the next Instance() call then builds one under the conditions set up here.
    kd::CGameOptions::DestroyInstance();
    kd::CGameOptions& first = kd::CGameOptions::Instance();
    EXPECT_EQ(first.GetCommonOptions().screen_width_windowed, 800);
    EXPECT_TRUE(first.GetCustomCursors());

    // The constants are edited as text. The quotes belong to the searched text, so value="80"
    // cannot match inside value="800", nor inside the value="1280" that the first change puts in.
    std::string wide = gametest::kDefaultOptions;
    for (const auto& change : {std::make_pair(std::string("value=\"800\""), std::string("value=\"1280\"")),
                               std::make_pair(std::string("value=\"80\""), std::string("value=\"35\""))})
    {
        const size_t at = wide.find(change.first);
        ASSERT_NE(at, std::string::npos) << change.first;
        wide.replace(at, change.first.size(), change.second);
    }
    gametest::InstallConstants(wide);
    // Compares addresses: installing new constants must not replace the existing object.
    EXPECT_EQ(&kd::CGameOptions::Instance(), &first) << "one set of options for the whole run";
    EXPECT_EQ(kd::CGameOptions::Instance().GetCommonOptions().screen_width_windowed, 800)
        << "made options keep the defaults they were made with";

    // From here on `first` must not be used, because the object it refers to has been dropped.
    kd::CGameOptions::DestroyInstance();
    kd::CGameOptions& next = kd::CGameOptions::Instance();
    EXPECT_EQ(next.GetCommonOptions().screen_width_windowed, 1280) << "made anew from the constants now in force";
    next.SelectProfileOptions("NEW");
    EXPECT_EQ(next.GetSoundVolume(), 35.0f);
    EXPECT_EQ(next.GetMusicVolume(), 60.5f);
    // Leaves no instance behind that carries the altered constants, so a later test gets one made
    // from its own.
    kd::CGameOptions::DestroyInstance();
}

TEST_F(Options, HandEditedFileKeepsWhatItCan)
{
    // Well-formed XML with doubtful content, so the file is read and each value is judged by
    // itself. The height 999 comes without a width and with full screen off, and 7 is no known
    // quality level.
    tmp.Write("saves/options.xml",
              "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Options>\n<Common_Options>\n"
              "<option id=\"full_screen\" value=\"false\"/><option id=\"screen_height_windowed\" value=\"999\"/>"
              "<option id=\"custom_cursor\" value=\"false\"/><option id=\"graph_quality\" value=\"7\"/>"
              "</Common_Options>\n<Profiles_Options>\n<profile_options guid=\"P\">"
              "<option id=\"sound_volume\" value=\"loud\"/><option id=\"music_volume\" value=\"\"/>"
              "</profile_options>\n<junk/></Profiles_Options>\n"
              "<update_options last_version_number=\"3\"/>\n"
              "<sending_options><sended_campaign crc=\"x\"/><sended_campaign crc=\"5\"/><sended_campaign/>"
              "</sending_options>\n</Options>\n");
    kd::CGameOptions o;
    o.SetFolder(Folder());
    o.Load();
    const kd::CommonOptions& c = o.GetCommonOptions();
    EXPECT_FALSE(c.custom_cursor);
    EXPECT_EQ(c.screen_height_windowed, 600) << "windowed values need screen_width_windowed or full screen";
    EXPECT_EQ(c.graph_quality, 2) << "a level without a preset is not taken";
    o.SelectProfileOptions("P");
    EXPECT_EQ(o.GetSoundVolume(), 80.0f) << "not a number: the default stays";
    EXPECT_EQ(o.GetMusicVolume(), 0.0f) << "empty text is 0";
    // The element gives no result of the last attempt, and that reads as RemindLater.
    EXPECT_EQ(o.GetUpdateOptions().LastAttemptResult, kd::GameUpdateOptions::RemindLater);
    EXPECT_EQ(o.GetUpdateOptions().VersionInfo.Version, qv::misc::Vector<int>(3, 0));
    // Of the three elements, the one with "x" and the one without a crc are dropped; neither
    // leaves a 0 entry behind.
    ASSERT_EQ(o.GetSendingOptions().Campaigns.size(), 1u);
    EXPECT_EQ(o.GetSendingOptions().Campaigns[0], 5u);
}

TEST_F(Options, DamagedFileIsNotUsedAndKeptAsideWhileTheOptionsAreSaved)
{
    const std::string golden = Golden("options.xml");
    // Half of the document leaves its root element open, so it is no longer well-formed XML.
    const std::string cut = golden.substr(0, golden.size() / 2);
    tmp.Write("saves/options.xml", cut);
    kd::CGameOptions o;
    o.SetFolder(Folder());
    o.Load();
    // Starting from a rejected file still counts as loaded. The save below depends on that, since
    // Save refuses an object that was never loaded.
    EXPECT_TRUE(o.WasLoaded());
    EXPECT_EQ(o.GetCommonOptions().screen_width_windowed, 800) << "defaults kept";
    EXPECT_EQ(ReadFile(File() + ".damaged"), cut) << "the damaged file stays for repair";
    o.SetCustomCursors(false);
    EXPECT_TRUE(o.Save());
    EXPECT_NE(ReadFile(File()).find("<option id=\"custom_cursor\"  value=\"false\" />"), std::string::npos);
    // The second look shows that the save left the copy kept aside alone.
    EXPECT_EQ(ReadFile(File() + ".damaged"), cut);
}

// An option value that is there but cannot be one (bytes that are not text, a
// value of megabytes) means the file was overwritten with something else: it
// is kept aside and reported as a damaged file is, instead of being read as
// the defaults and saved back over. A value that is missing or no number is a
// hand-edited file's and reads as the default without a word.
TEST_F(Options, UnusableOptionValuesKeepTheFileAndSayWhy)
{
    // 5 << 20 is 5 * 1048576 = 5242880, the length quoted in the expected log line.
    const std::string huge(5u << 20, '7');
    // The limit itself is still allowed: 1024 characters are accepted as a value, then fail as a
    // number and give the default.
    const std::string atLimit(1024, 'x');
    // In the first case the escape \x80 ends at the "t" of "true". A letter from a to f in that
    // place would be taken as a further hex digit and change the bytes.
    struct Case
    {
        const char* What;
        std::string Bpp32;  ///< the "bpp32" option of Common_Options; null: none
        std::string Volume; ///< the "sound_volume" option of the profile "P"
        const char* Damage; ///< what the log line says; null: the file is read
    } cases[] = {
        {"invalid UTF-8", "\xff\xfe\xc0\x80true", "40", "line 4 is not UTF-8 text"},
        {"a reference to a byte that is no text", "&#xFF;true", "40",
         "the attribute \"value\" of <option id=\"bpp32\"> is not UTF-8 text"},
        {"5 MB", "false", huge, "the value of option \"sound_volume\" is 5242880 bytes long, more than 1024"},
        {"not a number", "false", "loud", nullptr},
        {"at the limit", "false", atLimit, nullptr},
    };
    for (const Case& c : cases)
    {
        const std::string file = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Options>\n<Common_Options>\n"
                                 "<option id=\"bpp32\" value=\"" + c.Bpp32 + "\"/>\n"
                                 "</Common_Options>\n<Profiles_Options>\n<profile_options guid=\"P\">\n"
                                 "<option id=\"sound_volume\" value=\"" + c.Volume + "\"/>\n"
                                 "</profile_options>\n</Profiles_Options>\n</Options>\n";
        tmp.Write("saves/options.xml", file);
        // Made inside the loop and before the load, so the counts below cover the messages of this
        // case alone.
        qvtest::CLogCapture log;
        kd::CGameOptions o;
        o.SetFolder(Folder());
        o.Load();
        o.SelectProfileOptions("P");
        if (c.Damage)
        {
            EXPECT_TRUE(o.WasLoaded()) << c.What << ": the store starts afresh";
            // In the 5 MB case bpp32 is a readable "false", yet the default true must remain: one
            // unusable value rejects the whole file, not just that option.
            EXPECT_TRUE(o.GetCommonOptions().full_screen_mode.Bpp) << c.What << ": the default stays";
            EXPECT_EQ(o.GetSoundVolume(), 80.0f) << c.What;
            EXPECT_TRUE(o.Save()) << c.What;
            // Compared with == inside EXPECT_TRUE because EXPECT_EQ would print both texts on
            // failure, and one of them is over 5 MB long.
            EXPECT_TRUE(ReadFile(File() + ".damaged") == file) << c.What << ": the file is kept as it was";
            EXPECT_NE(ReadFile(File()).find("<option id=\"sound_volume\"  value=\"80"), std::string::npos)
                << c.What << ": the option's default is saved";
            EXPECT_EQ(log.Count(File() + " is damaged (" + c.Damage + "); it is kept as " + File() +
                                ".damaged, and a new one is started"),
                      1)
                << c.What;
            // Removed so that the next case cannot pass on the copy left by this one.
            std::filesystem::remove(File() + ".damaged");
        }
        else
        {
            EXPECT_TRUE(o.WasLoaded()) << c.What;
            // False differs from the default true, so this value can only have come from the file.
            EXPECT_FALSE(o.GetCommonOptions().full_screen_mode.Bpp) << c.What;
            EXPECT_EQ(o.GetSoundVolume(), 80.0f) << c.What << ": no number, the default";
            EXPECT_EQ(log.Count("damaged"), 0) << c.What;
            EXPECT_TRUE(o.Save()) << c.What;
        }
    }
}

TEST_F(Options, StoreIsSavedOnlyWhenLoadedFromItsFolder)
{
    kd::CGameOptions o;
    o.SetFolder(Folder());
    // Setting the folder is not enough. Without a load, a save would replace the player's file
    // with values that were never read from it.
    EXPECT_FALSE(o.Save());
    EXPECT_FALSE(std::ifstream(File()).good());
}

TEST_F(Options, InterruptedSaveLeavesThePreviousFile)
{
    tmp.Write("saves/options.xml", Golden("options.xml"));
    kd::CGameOptions o;
    o.SetFolder(Folder());
    o.Load();
    // Makes the content in memory differ from the file; without this change an overwritten file
    // would look untouched.
    o.GetSendingOptions().AddSendedCampaign(77);
    // Returning false from the hook makes the save give up before the temporary file takes the
    // place of the real one.
    kd::CSaveFile::SetBeforeRenameHook([](const std::string&) { return false; });
    EXPECT_FALSE(o.Save());
    // The hook is static and would go on failing later saves, in this test and in others.
    kd::CSaveFile::SetBeforeRenameHook(nullptr);
    EXPECT_EQ(ReadFile(File()), Golden("options.xml"));
    EXPECT_FALSE(std::ifstream(File() + ".tmp").good());
    // The same object is saved again: the failed attempt must not have lost the added campaign.
    ASSERT_TRUE(o.Save());
    EXPECT_NE(ReadFile(File()).find("<sended_campaign  crc=\"77\" />"), std::string::npos);
}

TEST_F(Options, RestoreAndSections)
{
    kd::CGameOptions o;
    o.SetFolder(Folder());
    o.Load();
    o.SelectProfileOptions("G");
    o.SetSoundVolume(5);
    o.RestoreOptions();
    EXPECT_EQ(o.GetSoundVolume(), 80.0f) << "changes since the selection are undone";
    // The audio manager is process-wide: leave its groups as other tests expect them.
    qv::core::CAudioManager::DestroyInstance();
    o.SetSoundVolume(5);
    o.UpdateLocalSettings();
    // The changed volume has to reach the map entry of the selected profile, not just the current
    // options.
    EXPECT_EQ(o.GetProfileOptionsMap().at("G").sound_volume, 5.0f);

    kd::ScreenModeInfo m;
    m.Width = 1600;
    m.Height = 1200;
    m.Bpp = true;
    m.FullScreen = true;
    EXPECT_TRUE(o.SetScreenMode(m));
    EXPECT_EQ(o.GetScreenMode().Width, 1600);
    // `m` keeps its other fields, so the second call asks for a window of 640 by 1200.
    m.FullScreen = false;
    m.Width = 640;
    o.SetScreenMode(m);
    EXPECT_EQ(o.GetScreenMode().Width, 640);
    EXPECT_FALSE(o.GetFullScreenMode());

    // Null means that the campaign was not listed and has just been added; the second call finds
    // that entry and returns it.
    EXPECT_EQ(o.GetDownloadOptions().AddViewedCampaign("X"), nullptr);
    kd::CampaignDownloadOptions::ViewedCampaign* v = o.GetDownloadOptions().AddViewedCampaign("X");
    ASSERT_NE(v, nullptr);
    // tm_year counts from 1900, so a value above 100 means 2001 or later: the entry got a real
    // date and not a zeroed one.
    EXPECT_GT(v->ViewTime.tm_year, 100);
    o.GetSendingOptions().AddSendedCampaign(3);
    o.GetSendingOptions().AddSendedCampaign(3);
    EXPECT_TRUE(o.GetSendingOptions().IsSendedCampaign(3));
    // Adding the same number twice keeps both entries; the list does not filter duplicates.
    EXPECT_EQ(o.GetSendingOptions().Campaigns.size(), 2u);
}

} // namespace
