/*
 * Tests the records kept for each attempt at a level: starting one from the player, the current
 * profile and the difficulty, loading more from an XML file, and saving through a Lua function.
 * The fixture sets up one profile and a player on hard, and gathers log lines so that a refusal
 * can be checked by its message as well as its return value. Profiles, difficulty, the log
 * observer and the alert hook belong to the whole process, so they are set before each test and
 * put back after it. The file tests first move into a temporary folder, because the paths used are
 * relative.
 */
#include "game/play/world/PlayerState.h"
#include "game/services/Difficulty.h"
#include "game/services/Profiles.h"
#include "game/play/world/Statistics.h"
#include "game/campaign/Campaign.h"
#include "qv/diag/Log.h"
#include "qv/diag/Message.h"
#include "qv/lua/Lua.h"
#include "qv/lua/bind_qv.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Returning the campaign by value lets the fixture give its member an id right in the declaration.
kd::le::CCampaign MakeCampaign(const std::string& id)
{
    kd::le::CCampaign campaign;
    campaign.SetId(id);
    return campaign;
}

class StatisticsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Old profiles go first, so the one created next is the only source for the name and GUID
        // that a record takes.
        kd::CProfileManager::Instance().Clear();
        m_Guid = kd::CProfileManager::Instance().CreateProfile(L"J\u00fcrgen", true)->GetGUID();
        // Plays on the hard difficulty.
        m_OldDifficulty = kd::CDifficulty::Instance().GetDifficultyLevel();
        kd::CDifficulty::Instance().SetDifficultyLevel(kd::CDifficulty::DifficultyHard);
        // The numbers all differ, so a record that mixed up two fields would fail. Passing false
        // to SetGems rules out an extra life, which keeps the lives at 3.
        m_Player.SetCampaign(&m_Campaign);
        m_Player.SetLevelIndex(6);
        m_Player.SetLives(3);
        m_Player.SetScore(4500);
        m_Player.SetGems(12, false);
        // Each line is stored as channel:level:text, for example "game:2:statistics: ...". The
        // lambda captures this, so the observer has to be removed before the fixture is destroyed.
        qv::diag::CLog::Instance().SetObserver([this](const char* channel, int level, const std::string& text) {
            m_Log.push_back(std::string(channel) + ":" + std::to_string(level) + ":" + text);
        });
        // Alerts go to a hook that does nothing, so the failing calls are judged by their results
        // and log lines alone.
        qv::diag::message::SetAlertHook([](const std::string&, const std::string&) {});
    }
    void TearDown() override
    {
        // The observer comes off first, so nothing logged by the later steps is added to m_Log.
        qv::diag::CLog::Instance().SetObserver(qv::diag::CLog::Observer());
        qv::diag::message::SetAlertHook(qv::diag::message::AlertHook());
        kd::CDifficulty::Instance().SetDifficultyLevel(m_OldDifficulty);
        kd::CProfileManager::Instance().Clear();
    }
    // Matches a part of any line gathered since SetUp or the last clear of m_Log, so the text
    // passed in should be one that no earlier step of the test logs.
    bool Logged(const std::string& part) const
    {
        for (const std::string& line : m_Log)
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }

    int32_t m_OldDifficulty = 1;
    // The player is given this campaign's address. Being declared before m_Player, the campaign is
    // also destroyed after it.
    kd::le::CCampaign m_Campaign = MakeCampaign("main_campaign");
    kd::CPlayer m_Player{nullptr};
    kd::CStatistics m_Stats;
    std::vector<std::string> m_Log;
    std::string m_Guid;
};

} // namespace

TEST_F(StatisticsTest, AddRecordTakesTheStartValues)
{
    EXPECT_EQ(m_Stats.GetCurrentRecord(), nullptr);
    ASSERT_TRUE(m_Stats.AddRecord(&m_Player));
    const kd::CStatistics::Record* r = m_Stats.GetCurrentRecord();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->PlayerName, L"J\u00fcrgen");
    EXPECT_FALSE(m_Guid.empty());
    EXPECT_EQ(r->PlayerGUID, m_Guid);
    EXPECT_EQ(r->Difficulty, 2);
    EXPECT_EQ(r->CampaignName, "main_campaign");
    EXPECT_EQ(r->LevelNumber, 6u);
    EXPECT_EQ(r->LivesStart, 3u);
    EXPECT_EQ(r->ScoresStart, 4500u);
    EXPECT_EQ(r->GemsStart, 12u);
    // The end values stay 0 and the reason stays Unknown until the attempt ends; that reason is
    // what marks a record as unfinished.
    EXPECT_EQ(r->LivesEnd, 0u);
    EXPECT_EQ(r->StopReason, kd::CStatistics::Unknown);
    EXPECT_TRUE(r->Opinion.empty());
}

TEST_F(StatisticsTest, AnUnfinishedAttemptIsReplacedAFinishedOneKept)
{
    ASSERT_TRUE(m_Stats.AddRecord(&m_Player));
    // The first record still has the reason Unknown, so the second call replaces it: the list
    // stays at one entry, now for level 7.
    m_Player.SetLevelIndex(7);
    ASSERT_TRUE(m_Stats.AddRecord(&m_Player));
    ASSERT_EQ(m_Stats.GetRecords().size(), 1u);
    EXPECT_EQ(m_Stats.GetCurrentRecord()->LevelNumber, 7u);

    // With a stop reason set the record counts as finished, so the next call appends. The current
    // record is the last of the list: 7 stays in front and 8 becomes current.
    m_Stats.GetCurrentRecord()->StopReason = kd::CStatistics::LevelComplete;
    m_Player.SetLevelIndex(8);
    ASSERT_TRUE(m_Stats.AddRecord(&m_Player));
    ASSERT_EQ(m_Stats.GetRecords().size(), 2u);
    EXPECT_EQ(m_Stats.GetRecords().front().LevelNumber, 7u);
    EXPECT_EQ(m_Stats.GetCurrentRecord()->LevelNumber, 8u);
    m_Stats.Clear();
    EXPECT_EQ(m_Stats.GetCurrentRecord(), nullptr);
}

TEST_F(StatisticsTest, RefusedWithoutProfileOrCampaign)
{
    ASSERT_TRUE(m_Stats.AddRecord(&m_Player));
    // A refusal has to come before the unfinished record is dropped; the size and level checks at
    // the end would catch the opposite order.
    kd::CProfileManager::Instance().Clear();
    EXPECT_FALSE(m_Stats.AddRecord(&m_Player));
    EXPECT_TRUE(Logged("game:2:statistics: no record without a current profile"));
    kd::CProfileManager::Instance().CreateProfile(L"Ann", true);
    kd::CPlayer noCampaign(nullptr);
    EXPECT_FALSE(m_Stats.AddRecord(&noCampaign));
    EXPECT_TRUE(Logged("statistics: no record without a campaign"));
    EXPECT_FALSE(m_Stats.AddRecord(nullptr));
    ASSERT_EQ(m_Stats.GetRecords().size(), 1u) << "a refused call keeps the unfinished record";
    EXPECT_EQ(m_Stats.GetCurrentRecord()->LevelNumber, 6u);
}

TEST_F(StatisticsTest, CountsUnsentLinesOfStatTxt)
{
    qvtest::TempFolder dir;
    // Declared after dir and so destroyed before it: the old working directory is back before the
    // folder's own destructor runs.
    qvtest::ScopedWorkingDirectory cwd(dir.Path());
    EXPECT_EQ(m_Stats.GetCountNoSendedRecords(), 0) << "no file";
    // The expected count is the number of lines less the two header lines, and not below 0. Three
    // data lines make 5 - 2 = 3, and a last line without a break still counts. The long lines
    // check that length does not split a line: header, columns, 2100 characters and "next" give 4
    // - 2 = 2.
    struct Case
    {
        std::string text;
        int count;
    } const cases[] = {
        {"", 0}, // never a negative count
        {"header\n", 0},
        {"header\ncolumns\n", 0},
        {"header\ncolumns\na\nb\nc\n", 3},
        {"header\ncolumns\nlast line without break", 1},
        {"header\ncolumns\n" + std::string(1022, 'x') + "\n", 1}, // a long line is one line
        {"header\ncolumns\n" + std::string(2100, 'x') + "\nnext\n", 2},
        {"header\r\ncolumns\r\na\r\n", 1},
    };
    for (const Case& c : cases)
    {
        dir.Write("stat.txt", c.text);
        EXPECT_EQ(m_Stats.GetCountNoSendedRecords(), c.count) << c.text.size();
    }
}

TEST_F(StatisticsTest, LoadsTheRecordsOfAStatisticsFile)
{
    qvtest::TempFolder dir;
    qvtest::ScopedWorkingDirectory cwd(dir.Path());
    dir.Write("properties/statistics.xml",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<Statistics>\n"
              "  <record player_name=\"J\xC3\xBCrgen\" player_guid=\"{1234}\" difficulty=\"3\" "
              "campaign_name=\"main\" level_number=\"4\" level_time=\"-5\" lives_start=\"3\" lives_end=\"1\" "
              "scores_start=\"100\" scores_end=\"900\" gems_start=\"2\" gems_end=\"14\" stop_reason=\"5\" "
              "rating=\"4294967295\" opinion=\"fun &amp; hard\"/>\n"
              "  <note text=\"not a record\"/>\n"
              "  <record level_number=\"seven\" lives_end=\"\" difficulty=\"-1\"/>\n"
              "</Statistics>\n");
    // One record is held before loading, so the total of 3 is this one plus the two <record>
    // elements; <note> is passed over.
    ASSERT_TRUE(m_Stats.AddRecord(&m_Player));
    m_Stats.Load();
    ASSERT_EQ(m_Stats.GetRecords().size(), 3u) << "appended to the records already held";
    auto it = std::next(m_Stats.GetRecords().begin());
    const kd::CStatistics::Record& a = *it++;
    EXPECT_EQ(a.PlayerName, L"J\u00fcrgen");
    EXPECT_EQ(a.PlayerGUID, "{1234}");
    EXPECT_EQ(a.Difficulty, 3);
    EXPECT_EQ(a.CampaignName, "main");
    EXPECT_EQ(a.LevelNumber, 4u);
    // The time is signed, while the rating below needs the full unsigned 32-bit range: 4294967295
    // is its largest value.
    EXPECT_EQ(a.LevelTime, -5);
    EXPECT_EQ(a.LivesStart, 3u);
    EXPECT_EQ(a.LivesEnd, 1u);
    EXPECT_EQ(a.ScoresStart, 100u);
    EXPECT_EQ(a.ScoresEnd, 900u);
    EXPECT_EQ(a.GemsStart, 2u);
    EXPECT_EQ(a.GemsEnd, 14u);
    EXPECT_EQ(a.StopReason, kd::CStatistics::LostAllLives);
    EXPECT_EQ(a.Rating, 4294967295u);
    EXPECT_EQ(a.Opinion, "fun & hard");
    const kd::CStatistics::Record& b = *it;
    // A bad number costs only its own field: "seven" gives 0 and a log line, and the record is
    // still added.
    EXPECT_EQ(b.LevelNumber, 0u) << "not a number counts as missing";
    EXPECT_TRUE(Logged("\"level_number\" is not a number"));
    EXPECT_EQ(b.Difficulty, -1);
    EXPECT_TRUE(b.PlayerName.empty());

    // The XML breaks off inside a tag. A new object starts with no records, so an empty list shows
    // that the load added none.
    kd::CStatistics empty;
    dir.Write("properties/statistics.xml", "<Statistics><record level_number=\"1\"");
    empty.Load();
    EXPECT_TRUE(empty.GetRecords().empty()) << "a broken file adds nothing";
}

// A statistics file is read as the player's other files are: text that is not
// UTF-8 (here a player's name) marks it damaged, and nothing of it is taken.
TEST_F(StatisticsTest, AFileWithTextThatIsNotUtf8AddsNothingAndSaysWhere)
{
    qvtest::TempFolder dir;
    qvtest::ScopedWorkingDirectory cwd(dir.Path());
    // The first literal is split before "bad" because b, a and d are hex digits and would
    // otherwise extend the escape before them. The campaign_name value is plain ASCII in the file,
    // so its refusal shows that the check sees the text after character references are resolved.
    const struct
    {
        const char* Attribute;
        std::string Bytes;
    } cases[] = {{"player_name", "\xff\xfe\xc0\x80" "bad"}, {"campaign_name", "Zo&#xEB;"}, {"opinion", "\xed\xa0\x80"}};
    for (const auto& c : cases)
    {
        // A good record stands before the damaged one, so the empty list proves that the whole
        // file is dropped and not just the bad element.
        dir.Write("properties/statistics.xml",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Statistics>\n"
                  "  <record player_name=\"J\xC3\xBCrgen\" level_number=\"4\"/>\n"
                  "  <record " + std::string(c.Attribute) + "=\"" + c.Bytes + "\" level_number=\"5\"/>\n"
                  "</Statistics>\n");
        kd::CStatistics statistics;
        // Without this clear, a later pass could search among the reports of earlier ones.
        m_Log.clear();
        testing::internal::CaptureStderr();
        statistics.Load();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(statistics.GetRecords().empty()) << c.Attribute;
        const std::string report = std::string("properties/statistics.xml is damaged (the attribute \"") +
                                   c.Attribute + "\" of <record> is not UTF-8 text); it is not used and will not be "
                                                 "overwritten in this run";
        EXPECT_TRUE(Logged("game:3:" + report)) << c.Attribute;
        // An exact comparison: the report goes to stderr once, with nothing before or after it.
        EXPECT_EQ(err, report + "\n") << c.Attribute;
    }
}

TEST_F(StatisticsTest, SaveHandsTheRecordsToTheScript)
{
    qvtest::TempFolder dir;
    qvtest::ScopedWorkingDirectory cwd(dir.Path());
    // This has to run before the state below is created, since Save finds its state by the name
    // "main".
    EXPECT_FALSE(m_Stats.Save()) << "no Lua state \"main\"";
    EXPECT_TRUE(Logged("no Lua state \"main\""));

    qv::lua::CLua lua("main", false);
    ASSERT_TRUE(m_Stats.AddRecord(&m_Player));
    EXPECT_FALSE(m_Stats.Save());
    EXPECT_TRUE(Logged("CallLuaFunction: error - can't find function game_window.save_statistics."));
    EXPECT_EQ(m_Stats.GetRecords().size(), 1u) << "the records stay";

    // The game's script writes "stat.txt": two header lines, one line per record.
    ASSERT_TRUE(lua.Run("game_window = {}\n"
                        "function game_window.save_statistics()\n"
                        "  local f = io.open('stat.txt', 'w')\n"
                        "  f:write('statistics\\n', 'player;campaign;level\\n', 'x;main;6\\n', 'y;main;7\\n')\n"
                        "  f:close()\n"
                        "end\n"));
    // The script writes fixed lines and ignores the single record held here, so the count of 2
    // comes from the file's four lines less two headers.
    EXPECT_TRUE(m_Stats.Save());
    EXPECT_EQ(qvtest::TempFolder::Read(dir / "stat.txt"),
              "statistics\nplayer;campaign;level\nx;main;6\ny;main;7\n");
    EXPECT_EQ(m_Stats.GetCountNoSendedRecords(), 2);

    // Defining the function again replaces it. Its Lua error comes back as false and a log line.
    ASSERT_TRUE(lua.Run("function game_window.save_statistics() error('disk full') end"));
    EXPECT_FALSE(m_Stats.Save());
    EXPECT_TRUE(Logged("disk full"));

    // The script reaches bound code: the call runs with the state as the
    // current host, as every call into Lua from the host does.
    qv::lua::BindQV(lua);
    ASSERT_TRUE(lua.Run("function game_window.save_statistics()\n"
                        "  local s = std.string('abc')\n"
                        "  s.append('d')\n"
                        "  saved = s.c_str()\n"
                        "end\n"));
    EXPECT_TRUE(m_Stats.Save());
    // The script left its result in a global. The string is compared before the pop because the
    // pointer from lua_tostring is only guaranteed while the value is on the stack.
    lua_getglobal(lua.GetLuaState(), "saved");
    EXPECT_STREQ(lua_tostring(lua.GetLuaState(), -1), "abcd");
    lua_pop(lua.GetLuaState(), 1);
}
