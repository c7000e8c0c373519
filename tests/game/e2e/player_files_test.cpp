// The player's files in sessions of the real game with the shipped scripts.
//
// Damaged files: saves.xml, records.xml and options.xml each found unusable
// at the start (cut short, empty, random bytes, a folder, 5 MB of junk, a
// file the game may not read, played by an unprivileged user), or a save
// that did not end left a temporary file beside them (a folder holding a
// file; the player's latest, whole, beside a file that is a folder, or older
// than a file cut short). The game greets a new player (or the player of the
// whole temporary files); a session then (a name, an option changed, a level
// won, the next level left by the menu) is saved as usual: the new files
// hold it, the damaged bytes are kept under the name that says so, and a
// second start reads the new files (no name asked, the option, the progress
// and the record there).
//
// saves.xml a link to the player's file in another folder: the session is
// saved in that file, and the link stays. The player's files links to what
// is no file (a folder, a FIFO, a device node): the links are moved aside,
// what they point to is left alone, and the session is saved in plain files.
//
// A game killed (SIGKILL) between the two files a campaign's win commits, as
// the saving thread is about to rename the second, leaves a consistent pair:
// the record before the progress that says the campaign is finished. A start
// on it takes the whole temporary file in its file's place; a start on it
// with the temporary files cut short removes them and offers the last level
// again, the record kept. Killed between the two at the end of the closing
// show, it keeps the record the points caught in the show raised.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "SessionDriver.h"
#include "SessionSteps.h"
#include "UserCampaignFile.h"
#include "game/campaign/Campaign.h"
#include "game/screens/GameWindow.h"
#include "game/screens/SavedPlayerFiles.h"
#include "game/services/GameOptions.h"
#include "game/services/Profiles.h"
#include "game/services/RecordTable.h"
#include "qv/core/Settings.h"
#include "qv/misc/SaveFile.h"
#include "qv/misc/StringUtils.h"
#include "support/SpecialFiles.h"
#include "support/TempFolder.h"
#include "support/UnprivilegedUser.h"
#include "support/XvfbServer.h"

// A named namespace: the folder's test files are compiled as one unit.
namespace playerfiles {

namespace fs = std::filesystem;
using gametest::kSecond;
using gametest::MainMenuIsUp;
using gametest::SavedProgress;
using gametest::SessionDriver;
using qv::misc::ConvertWideToUtf8;

const char* const kPlayer = "Tester Files";
const char* const kPlayerFolder = "/QuadVector/Brick Breaker/en/";
const char* const kFiles[] = {"saves.xml", "records.xml", "options.xml"};

std::string Read(const std::string& path) { return qvtest::TempFolder::Read(path); }

/// The campaign's levels of one brick each.
gametest::UserCampaignFile Campaign(int levels)
{
    gametest::UserCampaignFile campaign;
    campaign.Id = levels == 1 ? "One to win" : "Two to play";
    campaign.Guid = levels == 1 ? "5b0e2c71-8a4d-4f3e-b6c2-1d9f7a3e5c80" : "9e4d1a62-3c7b-4e5f-8a90-2b6c4d8e1f37";
    campaign.Levels = levels;
    campaign.Bricks = 1;
    return campaign;
}

void ReachMenu(SessionDriver& d, bool newPlayer) { gametest::ReachMenu(d, kPlayer, newPlayer); }

/// PLAY, the campaign (the second card) and "normal": the game window's
/// level index once it has started the campaign.
int OpenCampaign(SessionDriver& d, const gametest::UserCampaignFile& campaign)
{
    d.WaitFor("back on the main menu", 20 * kSecond, [&] { return MainMenuIsUp() && d.Shown("play"); });
    d.Click("play");
    d.WaitFor("\"play\" offers the campaign", 20 * kSecond,
              [&] { return ConvertWideToUtf8(d.TextOf("campaign_name_2")) == campaign.Id; });
    d.Click("campaign_play_2");
    d.Click("normal");
    d.WaitFor("the game window starts the campaign", 20 * kSecond, [&] {
        const kd::CGameWindow* window = d.GameWindow();
        return window && window->GetCampaignGUID() == campaign.Guid;
    });
    return d.GameWindow()->GetLevelIndex();
}

/// The level played with the mouse until it is won (a help bubble answered).
void WinByPlay(SessionDriver& d)
{
    gametest::PlayUntil(
        d, "the level won by play", 180 * kSecond,
        [](kd::CGameWindow& window) { return window.GetLevel().GetCurrentStage() > kd::LevelStageGameplay; },
        [&] {
            if (d.FrontWindow() == d.GameWindow() || !d.Shown("ok"))
                return false;
            d.Click("ok");
            return true;
        });
}

/// The level left by the menu (Escape, MAIN MENU), then the game by EXIT.
void LeaveByTheMenuAndExit(SessionDriver& d)
{
    d.Key(SDLK_ESCAPE);
    d.Click("to_menu");
    d.WaitFor("back on the main menu", 20 * kSecond, [&] { return MainMenuIsUp() && d.Shown("exit"); });
    d.Click("exit");
    d.WaitForExit("EXIT ends the game", 10 * kSecond);
}

/// The campaign's first level won by play, and the next left by the menu
/// once it has started after the show (the game's points make a record),
/// then the game by EXIT: the index of the level that started.
int WinALevelAndLeave(SessionDriver& d, const gametest::UserCampaignFile& campaign)
{
    OpenCampaign(d, campaign);
    WinByPlay(d);
    d.WaitFor("level 2 starts after the show", 30 * kSecond,
              [&] { return d.GameWindow() && d.GameWindow()->GetLevelIndex() == 1; });
    const int level = d.GameWindow()->GetLevelIndex();
    LeaveByTheMenuAndExit(d);
    return level;
}

void WriteCampaign(SessionDriver& d, const gametest::UserCampaignFile& campaign)
{
    if (!campaign.Write(d.HomeFolder() + kPlayerFolder + "properties/campaigns/campaign.tpk"))
        d.Fail("the campaign could not be written");
}

/// The sound volume of the player's options in options.xml ("" when none).
std::string SavedSoundVolume(const std::string& path)
{
    qv::core::CSettings tree;
    if (!tree.LoadXmlFromString(Read(path)))
        return std::string();
    const qv::core::CSettingsGroup& profiles =
        tree.GetChild(qv::StringA88("Options")).GetChild(qv::StringA88("Profiles_Options"));
    for (const qv::core::CSettingsGroup* p = profiles.GetFirstChildRef(); p; p = p->GetNextSiblingRef())
        if (const qv::core::CSettingsGroup* o =
                p->GetChildByAttributeRef(qv::StringA88("option"), qv::StringA88("id"), "sound_volume"))
            return o->GetValue(qv::StringA88("value"));
    return std::string();
}

/// What the player's folder holds in a file's place, or beside it.
enum class Laid
{
    Nothing,
    Bytes,  ///< the file: the form's bytes; "<file>.tmp": the player's latest, whole
    Folder, ///< a folder holding a file
};

/// One way a file is found unusable at the first start.
struct Form
{
    const char* What;
    Laid File;
    /// The file's bytes (Laid::Bytes).
    std::function<std::string(const std::string& file)> Content;
    /// The file at mode 000, the game run by an unprivileged user (who owns
    /// the player's folder).
    bool Unreadable = false;
    /// What a save that did not end left at "<file>.tmp".
    Laid Temporary = Laid::Nothing;
    /// The temporary file is older than the file (200 s to its 100 s), not
    /// newer (10 s).
    bool OlderTemporary = false;
};

/// What the player's folder holds as a save that did not end left it, in a
/// file of each store: the player "Tester Files", a record of 777 points and
/// the sound's volume at 30.
const std::map<std::string, std::string> kLatest = {
    {"saves.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Profiles current_profile_name=\"Tester Files\"  "
                  "current_profile_guid=\"LATEST-1\" >\n<profile name=\"Tester Files\"  guid=\"LATEST-1\" >\n"
                  "</profile>\n</Profiles>\n"},
    {"records.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Records>\n<RecordTables>\n<RecordTable\n"
                    " id=\"Local\" >\n<DifficultyLevels>\n<difficulty_level id=\"Normal\"  last_record_num=\"0\" >\n"
                    "<records_list>\n<record name=\"Tester Files\"  score=\"777\"  gems=\"1\"  camp_name=\"x\" />\n"
                    "</records_list>\n</difficulty_level>\n</DifficultyLevels>\n</RecordTable>\n</RecordTables>\n"
                    "</Records>\n"},
    {"options.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Options>\n<Profiles_Options>\n"
                    "<profile_options guid=\"LATEST-1\" >\n<option id=\"sound_volume\"  value=\"30\" />\n"
                    "</profile_options>\n</Profiles_Options>\n</Options>\n"},
};
const int kLatestRecord = 777;

/// Ends the process of a death test, which reports nothing of its own: the
/// failures of the test met there go to standard error (the death test's
/// failure shows them), and the process ends with 0 when there were none.
[[noreturn]] void EndWithTheFailuresMet()
{
    const ::testing::TestResult* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
    int failed = 0;
    for (int i = 0; i < result->total_part_count(); ++i)
    {
        const ::testing::TestPartResult& part = result->GetTestPartResult(i);
        if (!part.failed())
            continue;
        ++failed;
        std::fprintf(stderr, "%s:%d: %s\n", part.file_name() ? part.file_name() : "", part.line_number(),
                     part.message());
    }
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(failed == 0 ? 0 : 1);
}

/// Lays the form's files in a fresh player's folder, plays a session on them
/// (a name unless the start knows the player, an option changed, a level
/// won, the next level left by the menu) and a second start, and checks what
/// the form asks.
void PlaySessionsOn(const Form& form, const gametest::UserCampaignFile& campaign)
{
    SessionDriver driver(std::string("damaged_files_") + form.What);
    driver.ClickThroughLogos = true;
    // The unprivileged user's own programs find their own files in their
    // home (that user's process only: the variable stays for the process).
    if (form.Unreadable)
        setenv("HOME", driver.HomeFolder().c_str(), 1);
    const std::string saves = driver.HomeFolder() + kPlayerFolder + "saves/";
    const auto now = fs::file_time_type::clock::now();
    std::map<std::string, std::string> damaged;
    fs::create_directories(saves);
    for (const char* file : kFiles)
    {
        const std::string path = saves + file;
        if (form.File == Laid::Bytes)
        {
            damaged[file] = form.Content(file);
            std::ofstream(path, std::ios::binary) << damaged[file];
            if (form.Unreadable)
                fs::permissions(path, fs::perms::none);
        }
        else if (form.File == Laid::Folder)
        {
            fs::create_directories(path);
            std::ofstream(path + "/inside") << "a file in the folder";
        }
        if (form.File != Laid::Nothing)
            fs::last_write_time(path, now - std::chrono::seconds(100));
        if (form.Temporary == Laid::Folder)
        {
            fs::create_directories(path + ".tmp");
            std::ofstream(path + ".tmp/inside") << "a file in the folder";
        }
        else if (form.Temporary == Laid::Bytes)
        {
            std::ofstream(path + ".tmp", std::ios::binary) << kLatest.at(file);
            fs::last_write_time(path + ".tmp", now - std::chrono::seconds(form.OlderTemporary ? 200 : 10));
        }
    }
    // The start knows the player from the whole temporary files.
    const bool returning = form.Temporary == Laid::Bytes;
    const std::string startVolume = returning ? "30" : "80";

    int levelAfterWin = -1;
    float heardAtStart = -1.0f;
    bool latestRecordShown = false;
    const SessionDriver::Outcome first = driver.Run([&](SessionDriver& d) {
        ReachMenu(d, !returning);
        heardAtStart = kd::CGameOptions::Instance().GetSoundVolume();
        if (const auto* records = kd::CRecordTable::Instance().GetRecords("Local", "Normal"))
            for (const kd::RecordInfo& record : *records)
                latestRecordShown |= record.Score == kLatestRecord && ConvertWideToUtf8(record.Name) == kPlayer;
        WriteCampaign(d, campaign);
        // An option changed: the sound's volume, to the slider's middle.
        d.Click("options");
        d.Click("sound_volume_slider");
        d.Click("ok");
        d.WaitFor("OPTIONS closes", 10 * kSecond, [&] { return MainMenuIsUp() && !d.Shown("ok"); });
        levelAfterWin = WinALevelAndLeave(d, campaign);
    });
    ASSERT_EQ(first.Failure, "");
    EXPECT_EQ(first.ExitCode, 0);
    EXPECT_EQ(levelAfterWin, 1);
    EXPECT_EQ(std::to_string(static_cast<int>(heardAtStart)), startVolume) << "the sound's volume at the start";
    EXPECT_EQ(latestRecordShown, returning) << "the record of the temporary file at the start";

    // Each file is reported once, on the log and on standard error, and its
    // bytes are under the new name (an empty file is replaced); a temporary
    // file that cannot be removed is kept aside as well, and a whole one
    // takes the place of the file moved aside.
    for (const char* file : kFiles)
    {
        SCOPED_TRACE(file);
        const std::string path = saves + file;
        std::vector<std::string> said;
        if (form.File == Laid::Folder)
            said.push_back(path + " is damaged (it is a folder, not a file); it is kept as " + path +
                           ".damaged, and a new one is started");
        else if (form.Unreadable)
            said.push_back(path + " is damaged (it cannot be read (" + std::strerror(EACCES) + ")); it is kept as " +
                           path + ".damaged, and a new one is started");
        else if (form.File == Laid::Bytes)
            said.push_back(damaged[file].empty() ? path + " is empty; it is not used, and a new one replaces it"
                                                 : path + " is damaged (");
        if (form.Temporary == Laid::Folder)
            said.push_back(path + ".tmp, left by a save that did not end, is not used (it is not a file) and cannot "
                                  "be removed (" + std::strerror(ENOTEMPTY) + "); it is kept as " + path +
                           ".tmp.damaged");
        for (const std::string& line : said)
        {
            EXPECT_NE(first.StandardError.find(line), std::string::npos) << line << "\n" << first.StandardError;
            EXPECT_NE(Read(first.LogFile).find(line), std::string::npos) << line;
        }
        if (form.Temporary == Laid::Bytes)
        {
            EXPECT_NE(Read(first.LogFile).find(path + ".tmp, left by a save that did not end, reads whole and is the "
                                                      "only one: it takes the place of " + path),
                      std::string::npos);
        }
        if (form.File == Laid::Folder)
            EXPECT_EQ(Read(path + ".damaged/inside"), "a file in the folder");
        else if (form.File == Laid::Nothing || damaged[file].empty())
            EXPECT_FALSE(fs::exists(path + ".damaged"));
        else
        {
            if (form.Unreadable)
            {
                // Kept as it was; its owner reads it once the mode is set back.
                std::error_code ec;
                EXPECT_EQ(fs::status(path + ".damaged", ec).permissions(), fs::perms::none);
                fs::permissions(path + ".damaged", fs::perms::owner_read | fs::perms::owner_write, ec);
            }
            EXPECT_TRUE(Read(path + ".damaged") == damaged[file]) << "the damaged bytes are kept";
        }
        if (form.Temporary == Laid::Folder)
        {
            EXPECT_EQ(Read(path + ".tmp.damaged/inside"), "a file in the folder");
        }
        EXPECT_FALSE(fs::exists(path + ".damaged-2"));
        EXPECT_FALSE(fs::exists(path + ".tmp"));
        EXPECT_TRUE(fs::is_regular_file(path));
    }
    // The session is in the new files, with what the temporary files held.
    const SavedProgress progress = SavedProgress::Read(saves + "saves.xml", kPlayer, campaign.Id, "Normal");
    EXPECT_TRUE(progress.Found && progress.CurrentLevel == 1 && progress.LevelsFinished == 1) << progress.Describe();
    int records = 0, withScore = 0;
    SavedProgress::CountRecords(saves + "records.xml", "Normal", kPlayer, progress.Points, records, withScore);
    EXPECT_EQ(withScore, 1) << "the record of the game left on level 2";
    SavedProgress::CountRecords(saves + "records.xml", "Normal", kPlayer, kLatestRecord, records, withScore);
    EXPECT_EQ(withScore, returning ? 1 : 0) << "the record of the temporary file";
    const std::string volume = SavedSoundVolume(saves + "options.xml");
    EXPECT_FALSE(volume.empty() || volume == startVolume) << "sound_volume \"" << volume << "\"";

    // A second start reads them: no name asked, nothing damaged, the
    // campaign goes on at level 2.
    int offered = -1;
    float heard = -1.0f;
    const SessionDriver::Outcome second = driver.Run([&](SessionDriver& d) {
        ReachMenu(d, false);
        heard = kd::CGameOptions::Instance().GetSoundVolume();
        offered = OpenCampaign(d, campaign);
        LeaveByTheMenuAndExit(d);
    });
    kd::le::CCampaigns::Instance().RemoveCampaign(campaign.Guid);
    EXPECT_EQ(second.Failure, "");
    EXPECT_EQ(second.ExitCode, 0);
    EXPECT_TRUE(second.Errors.empty()) << ::testing::PrintToString(second.Errors);
    EXPECT_EQ(offered, 1) << "the second start offers level 2";
    EXPECT_EQ(std::to_string(static_cast<int>(heard)), volume.substr(0, volume.find('.')));
    for (const char* file : kFiles)
        EXPECT_FALSE(fs::exists(saves + file + ".damaged-2")) << file;
}

/// PlaySessionsOn as the unprivileged user, in the process of a death test,
/// on a real X server: the player's folder and the server are that user's
/// own.
[[noreturn]] void PlaySessionsAsUnprivilegedUser(const Form& form, const gametest::UserCampaignFile& campaign)
{
    if (!qvtest::ActAsUnprivilegedUser())
        ADD_FAILURE() << "the process cannot act as the unprivileged user: " << std::strerror(errno);
    else
    {
        // Stopped before the process ends.
        qvtest::CXvfbServer server;
        if (!server.Start())
            ADD_FAILURE() << server.Why();
        else
        {
            setenv("DISPLAY", server.Display().c_str(), 1);
            setenv("SDL_VIDEODRIVER", "x11", 1);
            PlaySessionsOn(form, campaign);
        }
    }
    EndWithTheFailuresMet();
}

TEST(DamagedPlayerFiles, ASessionAfterThemIsKeptAndTheirBytesStayAside)
{
    std::mt19937 draw(143u);
    auto noise = [&](size_t n) {
        std::string bytes(n, '\0');
        for (char& c : bytes)
            c = static_cast<char>(draw());
        return bytes;
    };
    // What a game of the stock files writes, cut where a full disk would.
    const std::map<std::string, std::string> whole = {
        {"saves.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Profiles current_profile_name=\"Old\" "
                      "current_profile_guid=\"G\" >\n<profile name=\"Old\"  guid=\"G\" >\n</profile>\n</Profiles>\n"},
        {"records.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Records>\n<RecordTables>\n<RecordTable\n"
                        " id=\"Local\" >\n</RecordTable>\n</RecordTables>\n</Records>\n"},
        {"options.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Options>\n<Common_Options>\n"
                        "</Common_Options>\n</Options>\n"},
    };
    const Form forms[] = {
        {"cut short", Laid::Bytes,
         [&](const std::string& f) { return whole.at(f).substr(0, whole.at(f).size() - 25); }},
        {"empty", Laid::Bytes, [](const std::string&) { return std::string(); }},
        {"random bytes", Laid::Bytes, [&](const std::string&) { return noise(3000); }},
        {"a folder", Laid::Folder, nullptr},
        {"5 MB of junk", Laid::Bytes, [&](const std::string&) { return noise(5u << 20); }},
        {"not to be read (mode 000)", Laid::Bytes, [&](const std::string& f) { return whole.at(f); }, true},
        {"a temporary folder holding a file", Laid::Nothing, nullptr, false, Laid::Folder},
        {"a whole, newer temporary file beside a folder", Laid::Folder, nullptr, false, Laid::Bytes},
        {"a whole, older temporary file beside a file cut short", Laid::Bytes,
         [&](const std::string& f) { return whole.at(f).substr(0, whole.at(f).size() - 25); }, false, Laid::Bytes,
         true},
    };
    const gametest::UserCampaignFile campaign = Campaign(2);
    // The forms the unprivileged user plays come first, each in a process of
    // its own started afresh, which runs this test anew up to its form (a
    // process forked from this one would hold no saving thread that an
    // earlier game here started).
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Form& form : forms)
        if (form.Unreadable)
        {
            if (!qvtest::CXvfbServer::IsInstalled())
            {
                std::printf("%s: not played, Xvfb is not installed (tools/setup-deps.sh installs it)\n", form.What);
                continue;
            }
            EXPECT_EXIT(PlaySessionsAsUnprivilegedUser(form, campaign), ::testing::ExitedWithCode(0), "") << form.What;
        }
    for (const Form& form : forms)
        if (!form.Unreadable)
        {
            SCOPED_TRACE(form.What);
            PlaySessionsOn(form, campaign);
        }
}

/// A session on the player's files: the menu reached (a name given when the
/// player is new), the campaign written, its first level won and the next
/// left by the menu, then the game by EXIT.
SessionDriver::Outcome PlayASession(SessionDriver& driver, const gametest::UserCampaignFile& campaign, bool newPlayer)
{
    int levelAfterWin = -1;
    const SessionDriver::Outcome outcome = driver.Run([&](SessionDriver& d) {
        ReachMenu(d, newPlayer);
        WriteCampaign(d, campaign);
        levelAfterWin = WinALevelAndLeave(d, campaign);
    });
    if (outcome.Failure.empty())
    {
        EXPECT_EQ(outcome.ExitCode, 0);
        EXPECT_EQ(levelAfterWin, 1);
    }
    return outcome;
}

/// A second start on what PlayASession saved: it knows the player, finds
/// nothing amiss and offers the campaign's level 2, left by the menu.
void StartAgainOnLevel2(SessionDriver& driver, const gametest::UserCampaignFile& campaign)
{
    int offered = -1;
    const SessionDriver::Outcome second = driver.Run([&](SessionDriver& d) {
        ReachMenu(d, false);
        offered = OpenCampaign(d, campaign);
        LeaveByTheMenuAndExit(d);
    });
    kd::le::CCampaigns::Instance().RemoveCampaign(campaign.Guid);
    EXPECT_EQ(second.Failure, "");
    EXPECT_TRUE(second.Errors.empty()) << ::testing::PrintToString(second.Errors);
    EXPECT_EQ(offered, 1) << "the second start offers level 2";
}

// saves.xml is a link to the player's file in another folder: the start
// reads the player there, the session is saved there and the link stays, and
// a second start reads the session through it.
TEST(PlayerFileThatIsALink, TheSessionIsSavedWhereItPointsAndTheLinkStays)
{
    const gametest::UserCampaignFile campaign = Campaign(2);
    SessionDriver driver("linked_saves");
    driver.ClickThroughLogos = true;
    const std::string saves = driver.HomeFolder() + kPlayerFolder + "saves/";
    const std::string elsewhere = driver.HomeFolder() + "/elsewhere/saves.xml";
    fs::create_directories(saves);
    fs::create_directories(fs::path(elsewhere).parent_path());
    std::ofstream(elsewhere, std::ios::binary) << kLatest.at("saves.xml");
    fs::create_symlink(elsewhere, saves + "saves.xml");
    auto linkStays = [&] {
        std::error_code ec;
        EXPECT_TRUE(fs::is_symlink(saves + "saves.xml", ec) && fs::read_symlink(saves + "saves.xml", ec) == elsewhere)
            << "saves.xml is still the link";
        EXPECT_FALSE(fs::exists(saves + "saves.xml.tmp") || fs::exists(elsewhere + ".tmp"));
        EXPECT_FALSE(fs::exists(saves + "saves.xml.damaged") || fs::exists(elsewhere + ".damaged"));
    };

    const SessionDriver::Outcome first = PlayASession(driver, campaign, false);
    ASSERT_EQ(first.Failure, "");
    linkStays();
    const SavedProgress progress = SavedProgress::Read(elsewhere, kPlayer, campaign.Id, "Normal");
    EXPECT_TRUE(progress.Found && progress.CurrentLevel == 1 && progress.LevelsFinished == 1)
        << "the file the link points to holds the session: " << progress.Describe();

    StartAgainOnLevel2(driver, campaign);
    linkStays();
}

// saves.xml is a link to the player's own folder holding a letter,
// records.xml a link to a FIFO and, where the test runs as the
// administrator, options.xml a link to a device node of the null device's
// kind: the start moves each link aside, saying what it points to, and the
// session is saved in plain files in their place, which a second start
// reads. What the links point to is never opened, read, written nor renamed:
// each stays where it was, of its kind, and nothing beside it changes.
TEST(PlayerFileThatIsALink, ToWhatIsNoFileTheLinkIsMovedAsideAndWhatItPointsToStays)
{
    using qvtest::SpecialFile;
    const gametest::UserCampaignFile campaign = Campaign(2);
    SessionDriver driver("linked_to_no_file");
    driver.ClickThroughLogos = true;
    const std::string saves = driver.HomeFolder() + kPlayerFolder + "saves/";
    const std::string elsewhere = driver.HomeFolder() + "/elsewhere/";
    fs::create_directories(saves);
    fs::create_directories(elsewhere);
    struct Linked
    {
        const char* File;
        SpecialFile Kind;
        std::string End; ///< what the link points to
    };
    std::vector<Linked> linked;
    for (const Linked& l : {Linked{"saves.xml", SpecialFile::Folder, elsewhere + "Documents"},
                            Linked{"records.xml", SpecialFile::Fifo, elsewhere + "pipe"},
                            Linked{"options.xml", SpecialFile::Device, elsewhere + "null"}})
    {
        if (!qvtest::LaySpecialFile(l.Kind, l.End))
        {
            ASSERT_EQ(l.Kind, SpecialFile::Device) << l.End << ": " << std::strerror(errno);
            std::printf("%s: no link to a device node, only the administrator makes one\n", l.File);
            continue;
        }
        fs::create_symlink(l.End, saves + l.File);
        linked.push_back(l);
    }
    // An open of the FIFO finds a writer: the test fails where the game
    // opens it, rather than waiting for ever.
    const int writer = ::open(linked[1].End.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    std::vector<qvtest::FileIdentity> laid;
    std::vector<std::unique_ptr<qvtest::FileWatch>> watches;
    for (const Linked& l : linked)
    {
        laid.push_back(qvtest::FileIdentity::Of(l.End));
        watches.push_back(std::make_unique<qvtest::FileWatch>(l.End));
        ASSERT_TRUE(watches.back()->IsSet()) << l.End;
    }
    std::set<std::string> beside;
    for (const auto& entry : fs::directory_iterator(elsewhere))
        beside.insert(entry.path().filename().string());
    auto leftAlone = [&] {
        for (size_t i = 0; i < linked.size(); ++i)
        {
            SCOPED_TRACE(linked[i].End);
            const uint32_t seen = watches[i]->Seen();
            EXPECT_EQ(seen, 0u) << "events 0x" << std::hex << seen;
            EXPECT_EQ(qvtest::FileIdentity::Of(linked[i].End), laid[i]) << "it stays where it was, of its kind";
        }
        std::set<std::string> now;
        for (const auto& entry : fs::directory_iterator(elsewhere))
            now.insert(entry.path().filename().string());
        EXPECT_EQ(now, beside);
    };

    const SessionDriver::Outcome first = PlayASession(driver, campaign, true);
    ASSERT_EQ(first.Failure, "");
    leftAlone();
    for (const Linked& l : linked)
    {
        SCOPED_TRACE(l.File);
        const std::string path = saves + l.File;
        const std::string line = path + " is damaged (it is a link to the " + qvtest::NameOf(l.Kind) + " " + l.End +
                                 ", not to a file); it is kept as " + path + ".damaged, and a new one is started";
        EXPECT_NE(first.StandardError.find(line), std::string::npos) << line << "\n" << first.StandardError;
        EXPECT_NE(Read(first.LogFile).find(line), std::string::npos) << line;
        std::error_code ec;
        EXPECT_EQ(fs::read_symlink(path + ".damaged", ec), l.End) << "the link is kept aside";
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path))) << "the session's file is a plain one";
        EXPECT_FALSE(fs::exists(fs::symlink_status(path + ".tmp")));
    }
    const SavedProgress progress = SavedProgress::Read(saves + "saves.xml", kPlayer, campaign.Id, "Normal");
    EXPECT_TRUE(progress.Found && progress.CurrentLevel == 1 && progress.LevelsFinished == 1) << progress.Describe();
    int records = 0, withScore = 0;
    SavedProgress::CountRecords(saves + "records.xml", "Normal", kPlayer, progress.Points, records, withScore);
    EXPECT_EQ(withScore, 1) << "the record of the game left on level 2";

    StartAgainOnLevel2(driver, campaign);
    leftAlone();
    // Read once the watches have had their say.
    ::close(writer);
    EXPECT_EQ(Read(linked[0].End + "/inside"), "kept");
}

/// The player's folder's saves as they stood at one moment: each file's
/// bytes and time.
struct SavesOnDisk
{
    struct File
    {
        std::string Bytes;
        fs::file_time_type Time;
    };
    std::map<std::string, File> Files;

    static SavesOnDisk Take(const std::string& folder)
    {
        SavesOnDisk taken;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(folder, ec))
            if (entry.is_regular_file(ec))
                taken.Files[entry.path().filename().string()] = {Read(entry.path().string()),
                                                                 fs::last_write_time(entry.path(), ec)};
        return taken;
    }

    /// Puts them in `folder` in place of what it holds.
    void Lay(const std::string& folder) const
    {
        fs::remove_all(folder);
        fs::create_directories(folder);
        for (const auto& f : Files)
        {
            std::ofstream(folder + "/" + f.first, std::ios::binary) << f.second.Bytes;
            fs::last_write_time(folder + "/" + f.first, f.second.Time);
        }
    }
};

/// The player's home folder of a test whose game is played in the process
/// of a death test: that process runs the test anew from its start, and
/// takes the folder this test's process made (and removes) from the
/// environment it inherits.
class SharedHome
{
public:
    SharedHome()
    {
        if (const char* made = std::getenv(kVariable))
        {
            m_Path = made;
            return;
        }
        m_Own = std::make_unique<qvtest::TempFolder>();
        m_Path = m_Own->Path();
        setenv(kVariable, m_Path.c_str(), 1);
    }
    ~SharedHome()
    {
        if (m_Own)
            unsetenv(kVariable);
    }
    SharedHome(const SharedHome&) = delete;
    SharedHome& operator=(const SharedHome&) = delete;
    const std::string& Path() const { return m_Path; }

private:
    static constexpr const char* kVariable = "QV_TEST_SHARED_PLAYER_HOME";
    std::unique_ptr<qvtest::TempFolder> m_Own;
    std::string m_Path;
};

/// A scenario played until a kill: it arms the kill when its moment comes.
typedef std::function<void(SessionDriver& d, std::atomic<bool>& armed)> KilledScenario;

/// Plays `scenario` in the process of a death test until a save, on the
/// saving thread or the game's, is about to rename `file` once the kill is
/// armed: the process is then killed by SIGKILL (as a crash or a power cut
/// ends the game), after whatever was renamed before. A game not killed
/// ends the process with 1.
[[noreturn]] void PlayUntilKilledAtRename(SessionDriver& driver, const char* file, const KilledScenario& scenario)
{
    std::atomic<bool> armed(false);
    qv::misc::CSaveFile::SetBeforeRenameHook([&](const std::string& path) {
        if (armed.load() && fs::path(path).filename() == file)
            kill(getpid(), SIGKILL);
        return true;
    });
    const SessionDriver::Outcome run = driver.Run([&](SessionDriver& d) {
        scenario(d, armed);
        d.WaitFor("the kill", 60 * kSecond, [] { return false; });
    });
    std::fprintf(stderr, "the game was not killed as it was about to rename %s: %s\n", file, run.Failure.c_str());
    std::fflush(stderr);
    _exit(1);
}

/// PlayUntilKilledAtRename in a process of its own, started afresh (a
/// process forked from this one would hold no saving thread that an earlier
/// game here started, and would wait for ever for what it hands over to it).
void KillAtRename(SessionDriver& driver, const char* file, const KilledScenario& scenario)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_EXIT(PlayUntilKilledAtRename(driver, file, scenario), ::testing::KilledBySignal(SIGKILL), "");
}

// The campaign's win commits records.xml and saves.xml on the saving thread.
// A game killed (SIGKILL) between the two renames leaves a consistent pair;
// the next start takes the whole temporary file of the second, or removes it
// cut short.
TEST(GameEndedAtTheCampaignsWin, LeavesAConsistentPairAndTheNextStartTakesTheWholeTemporaryFile)
{
    const gametest::UserCampaignFile campaign = Campaign(1);
    const SharedHome home;
    SessionDriver driver("killed_at_win", home.Path());
    driver.ClickThroughLogos = true;
    const std::string player = driver.HomeFolder() + kPlayerFolder;
    const std::string saves = player + "saves";

    // The game is killed on the saving thread as it is about to rename
    // saves.xml in the frame of the win, after whatever it renamed before.
    KillAtRename(driver, "saves.xml", [&](SessionDriver& d, std::atomic<bool>& armed) {
        ReachMenu(d, true);
        WriteCampaign(d, campaign);
        OpenCampaign(d, campaign);
        d.WaitFor("the level in play", 20 * kSecond,
                  [&] { return gametest::BallWaitsOnPaddle(d.GameWindow()->GetLevel()); });
        qv::misc::CSaveFile::FinishBackgroundCommits();
        armed = true;
        WinByPlay(d);
    });
    if (::testing::Test::HasFatalFailure())
        return;

    // The pair the kill left: the record, and the last level still to play.
    int records = 0, withScore = 0;
    SavedProgress::CountRecords(saves + "/records.xml", "Normal", kPlayer, 0, records, withScore);
    EXPECT_EQ(records, 1) << "records.xml holds the campaign's record";
    const SavedProgress committed = SavedProgress::Read(saves + "/saves.xml", kPlayer, campaign.Id, "Normal");
    EXPECT_EQ(committed.LastCampaign, campaign.Id) << "saves.xml still says the campaign goes on: " << committed.Describe();
    EXPECT_EQ(committed.CurrentLevel, 0) << committed.Describe();
    const SavesOnDisk killed = SavesOnDisk::Take(saves);
    ASSERT_EQ(killed.Files.count("saves.xml.tmp"), 1u);
    EXPECT_EQ(killed.Files.count("records.xml.tmp"), 0u) << "records.xml was renamed before saves.xml";

    // A start on that disk takes the whole temporary file: the campaign is
    // finished and its record kept.
    SavedProgress atStart;
    auto startOn = [&](SessionDriver& d) {
        ReachMenu(d, false);
        atStart = SavedProgress::Read(saves + "/saves.xml", kPlayer, campaign.Id, "Normal");
        OpenCampaign(d, campaign);
        d.CloseWindow();
        d.WaitForExit("the window's close ends the game", 20 * kSecond);
    };
    const SessionDriver::Outcome taken = driver.Run(startOn);
    EXPECT_EQ(taken.Failure, "");
    EXPECT_NE(Read(taken.LogFile).find(saves + "/saves.xml.tmp, left by a save that did not end, reads whole and is "
                                               "newer than the file: it takes the place of " + saves + "/saves.xml"),
              std::string::npos);
    EXPECT_TRUE(atStart.LastCampaign.empty() && atStart.LevelsFinished == 1) << atStart.Describe();
    SavedProgress::CountRecords(saves + "/records.xml", "Normal", kPlayer, 0, records, withScore);
    EXPECT_EQ(records, 1);

    // A start on that disk with the temporary files cut short (the end came
    // as they were written) removes them, and offers the last level again.
    SavesOnDisk cut = killed;
    std::string& left = cut.Files["saves.xml.tmp"].Bytes;
    left.resize(left.size() / 2);
    cut.Files["records.xml.tmp"] = {cut.Files["records.xml"].Bytes.substr(0, 60),
                                    cut.Files["saves.xml.tmp"].Time};
    cut.Lay(saves);
    const SessionDriver::Outcome removed = driver.Run(startOn);
    kd::le::CCampaigns::Instance().RemoveCampaign(campaign.Guid);
    EXPECT_EQ(removed.Failure, "");
    for (const char* file : {"saves.xml", "records.xml"})
    {
        EXPECT_NE(Read(removed.LogFile).find(saves + "/" + file + ".tmp, left by a save that did not end, is removed: "
                                             "it does not read whole"),
                  std::string::npos)
            << file;
        EXPECT_FALSE(fs::exists(saves + "/" + file + ".tmp")) << file;
    }
    EXPECT_TRUE(atStart.LastCampaign == campaign.Id && atStart.CurrentLevel == 0) << atStart.Describe();
    SavedProgress::CountRecords(saves + "/records.xml", "Normal", kPlayer, 0, records, withScore);
    EXPECT_EQ(records, 1) << "the record stays";
}

// At the end of the closing show of a campaign's last level the game commits
// records.xml, with the record raised by the points caught in the show (a
// gem thrown out by the last brick), before saves.xml that says the campaign
// is finished with those points. A game killed (SIGKILL) between the two
// commits keeps the raised record: records.xml holds the points of the
// whole temporary file saves.xml was to be.
TEST(GameEndedAtTheClosingShowsEnd, KeepsTheRecordThePointsOfTheShowRaised)
{
    gametest::UserCampaignFile campaign = Campaign(1);
    campaign.Id = "A gem to catch";
    campaign.Guid = "3f8a2d5c-7e41-4b9a-8c06-d2e5f1a7b394";
    campaign.BrickContent = "<predefined_effect id=\"gem_blue\"/>";
    const SharedHome home;
    SessionDriver driver("killed_at_shows_end", home.Path());
    driver.ClickThroughLogos = true;
    const std::string saves = driver.HomeFolder() + kPlayerFolder + "saves/";

    // The game is killed as it is about to rename saves.xml at the show's
    // end, armed once the gem was caught in the show and the win's saves
    // were ended.
    KillAtRename(driver, "saves.xml", [&](SessionDriver& d, std::atomic<bool>& armed) {
        ReachMenu(d, true);
        WriteCampaign(d, campaign);
        OpenCampaign(d, campaign);
        WinByPlay(d);
        const unsigned gems = d.GameWindow()->GetPlayer().GetGems();
        d.WaitFor("the gem caught during the closing show", 20 * kSecond, [&] {
            kd::CGameWindow* window = d.GameWindow();
            if (!window || window->GetLevelIndex() != 0)
                d.Fail("the show ended before the gem was caught: " + d.DescribeScreen());
            if (d.FrontWindow() != window && d.Shown("ok"))
            {
                d.Click("ok");
                return false;
            }
            gametest::ChaseGem(d, window->GetLevel());
            return window->GetPlayer().GetGems() > gems;
        });
        qv::misc::CSaveFile::FinishBackgroundCommits();
        armed = true;
    });
    if (::testing::Test::HasFatalFailure())
        return;

    // What the kill left: saves.xml of the win, the whole temporary file of
    // the show's end beside it, and records.xml renamed before it.
    const SavedProgress won = SavedProgress::Read(saves + "saves.xml", kPlayer, campaign.Id, "Normal");
    const SavedProgress ended = SavedProgress::Read(saves + "saves.xml.tmp", kPlayer, campaign.Id, "Normal");
    ASSERT_TRUE(won.Found && ended.Found) << won.Describe() << "; " << ended.Describe();
    EXPECT_TRUE(won.LastCampaign.empty() && won.LevelsFinished == 1) << "the campaign won: " << won.Describe();
    EXPECT_EQ(ended.Gems, won.Gems + 1) << ended.Describe();
    EXPECT_GT(ended.Points, won.Points) << "the gem caught in the show scores";
    EXPECT_FALSE(fs::exists(saves + "records.xml.tmp"));
    int records = 0, withScore = 0;
    SavedProgress::CountRecords(saves + "records.xml", "Normal", kPlayer, ended.Points, records, withScore);
    EXPECT_EQ(records, 1) << "the game's one record";
    EXPECT_EQ(withScore, 1) << "records.xml holds the record the show raised to " << ended.Points << " points";
}

} // namespace playerfiles
