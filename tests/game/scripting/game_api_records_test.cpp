// High-score tables and play statistics as the scripts use them:
// kd.g_RecordTable with its cursors, kd.g_Statistics with its records, the
// hook game_window.save_statistics and "stat.txt".
#include "GameApiFixture.h"

#include "../GameTestEnv.h"
#include "game/services/Difficulty.h"
#include "game/play/world/PlayerState.h"
#include "game/services/Profiles.h"
#include "game/services/RecordTable.h"
#include "game/play/world/Statistics.h"
#include "game/campaign/Campaign.h"
#include "qv/misc/StringUtils.h"
#include "support/TempFolder.h"

namespace {

/// The main state with the records API, and native objects handed to scripts
/// as globals.
class RecordsApiBase : public gametest::GameApiTest
{
protected:
    /// Sets the global `name` to `object`, a native object the script does
    /// not own. Where this build of the API has no class for T (its bindings
    /// come with another section), a bare one stands in, under `test`.
    template <class T>
    void Publish(const char* name, T* object, const char* standInName)
    {
        // The scope lasts until the method returns, so the class lookup, the declaration and the
        // push all happen with this state's host as the current one.
        qvbind::CurrentHostScope scope(&Lua());
        if (!Lua().FindGenericClass(qvbind::i::ClassIdentity<T>()))
            Declare([standInName](qv::lua::CLua& lua) {
                qvbind::i::Namespace* ns = qvbind::NewNamespace("test");
                qvbind::AddClass(ns, qvbind::Class<T>(standInName));
                lua.Insert(ns);
            });
        // The push leaves one value on the Lua stack and lua_setglobal pops it, so the stack ends
        // level. Only the pointer is passed on, so the object has to stay alive and in place for
        // as long as scripts use the global.
        qvbind::i::PushByPointer<T>(&Lua(), L(), object);
        lua_setglobal(L(), name);
    }
};

// Gives each test a fresh process-wide table and three profiles as the globals profileA, profileB
// and profileC. Tests may leave the table in any state, since the constructor replaces it before
// the next one starts.
class RecordTableApi : public RecordsApiBase
{
protected:
    RecordTableApi()
    {
        gametest::InstallConstants("");
        // A reporter that does nothing is put in before any record is added, so the scores made up
        // here are reported nowhere. The destructor takes it out again.
        kd::CRecordTable::SetScoreReporter([](const std::string&, int) {});
        // The process-wide table starts empty, with the four difficulties of "Local".
        kd::CRecordTable& table = kd::CRecordTable::Instance();
        // Assigning over the singleton drops what an earlier test left while the instance stays at
        // its address. It has to come before SetFolder and Load, because it would wipe out the
        // folder and the loaded entries as well.
        table = kd::CRecordTable();
        m_Folder.Write("saves/.keep", "");
        table.SetFolder(qv::misc::ConvertUtf8ToWide(m_Folder.Path()));
        table.Load();
        // The index becomes a letter: 0, 1 and 2 give profileA, profileB and profileC. The globals
        // point into the vector's storage, so m_Profiles must not grow or shrink after this loop.
        for (size_t i = 0; i < m_Profiles.size(); ++i)
            Publish(("profile" + std::string(1, static_cast<char>('A' + i))).c_str(), &m_Profiles[i], "CProfile");
    }
    ~RecordTableApi() override { kd::CRecordTable::SetScoreReporter(nullptr); }

    qvtest::TempFolder m_Folder;
    // These names are what the listings show, as in "A:500", and what the table compares when it
    // decides whether a score beats the same player's best.
    std::vector<kd::CProfile> m_Profiles{kd::CProfile(L"A"), kd::CProfile(L"B"), kd::CProfile(L"C")};
};

// Lua: the records of one entry as "name:score" texts.
const char* const kListing = R"lua(
    function listing(table_id, difficulty)
      local it, out = kd.g_RecordTable.Instance().GetRecords(table_id, difficulty), {}
      while not it.IsEnd() do
        local r = it.Get()
        out[#out + 1] = r.Name.c_str() .. ":" .. r.Score
        it.Next()
      end
      return table.concat(out, " ")
    end
)lua";

// AddRecord answers the zero-based place of the new record, or -1 when it adds nothing. A name may
// hold several records, but a new one enters only if it beats that name's best: with A at 500,
// both 450 and 500 are turned away.
TEST_F(RecordTableApi, AddRecordKeepsTheBestFirstAndAnswersThePlaceAfterSorting)
{
    ASSERT_TRUE(Run(kListing));
    // Each case holds the profile, the score, the expected place and the whole expected listing.
    // The cases build on one another, so their order matters: B:600 goes in front only after B:400
    // has been kept. The last position is compared only after a successful add.
    ASSERT_TRUE(Run(R"lua(
        local t = kd.g_RecordTable.Instance()
        test.eq(t.AddRecord(profileA, "Normal", 500, 5, "main"), 0)
        test.eq(t.AddRecord(profileB, "Normal", 300, 3, "main"), 1)
        test.eq(t.AddRecord(profileC, "Normal", 100, 1, "main"), 2)
        test.cases({
          {name = "an improvement of the same name is kept", profileB, 400, 1, "A:500 B:400 B:300 C:100"},
          {name = "the new best, at its place after sorting", profileB, 600, 0, "B:600 A:500 B:400 B:300 C:100"},
          {name = "the same name already holds a better score", profileA, 450, -1, "B:600 A:500 B:400 B:300 C:100"},
          {name = "equal to the name's best", profileA, 500, -1, "B:600 A:500 B:400 B:300 C:100"},
          {name = "score 0", profileC, 0, -1, "B:600 A:500 B:400 B:300 C:100"},
          {name = "equal scores keep their order", profileC, 300, 4, "B:600 A:500 B:400 B:300 C:300 C:100"},
        }, function(c)
          test.eq(t.AddRecord(c[1], "Normal", c[2], 0, "main"), c[3], "position")
          test.eq(listing("Local", "Normal"), c[4])
          if c[3] >= 0 then test.eq(t.GetLastRecordPos("Local", "Normal"), c[3], "last position") end
        end)
        test.eq(t.AddRecord(profileA, "Nightmare", 10, 0, "main"), -1, "a difficulty the table lacks")
        local best = t.GetRecords("Local", "Normal").Get()
        test.eq(best.Gems, 0); test.eq(best.CampName.c_str(), "main")
    )lua"));
    // The same entry seen from the native side. Three opening records plus B:400, B:600 and C:300
    // make six; the two scores of A, the zero score and the "Nightmare" record added nothing.
    const std::vector<kd::RecordInfo>& r = *kd::CRecordTable::Instance().GetRecords("Local", "Normal");
    ASSERT_EQ(r.size(), 6u);
    EXPECT_EQ(r[0].Name, L"B");
    EXPECT_EQ(r[0].Score, 600);
}

// Asking for an unknown table or difficulty is no error: the cursor is already at its end, the
// last position is -1 and clearing has no effect. "Expert" exists but is empty, and lists the same
// way as the unknown ones.
TEST_F(RecordTableApi, RecordsAreListedAndClearedPerDifficulty)
{
    ASSERT_TRUE(Run(kListing));
    // A's 100 goes in first and B's 200 then moves ahead of it, giving "B:200 A:100". Clearing
    // "Easy" also forgets its last position, which becomes -1, while "Hard" keeps its record and
    // its last position 0.
    ASSERT_TRUE(Run(R"lua(
        local t = kd.g_RecordTable.Instance()
        t.AddRecord(profileA, "Easy", 100, 0, "main")
        t.AddRecord(profileB, "Easy", 200, 0, "main")
        t.AddRecord(profileC, "Hard", 900, 0, "main")
        test.eq(listing("Local", "Easy"), "B:200 A:100")
        test.eq(listing("Local", "Hard"), "C:900")
        test.eq(listing("Local", "Expert"), "")
        test.eq(listing("Local", "Nightmare"), "", "a difficulty the table lacks")
        test.eq(listing("Global", "Easy"), "", "a table that does not exist")
        test.eq(t.GetRecords("Global", "Easy").IsEnd(), true)
        test.eq(t.GetLastRecordPos("Local", "Nightmare"), -1)
        test.eq(t.GetLastRecordPos("Global", "Easy"), -1)

        t.ClearTable("Global", "Easy")
        t.ClearTable("Local", "Nightmare")
        test.eq(listing("Local", "Easy"), "B:200 A:100", "unknown tables and difficulties clear nothing")
        t.ClearTable("Local", "Easy")
        test.eq(listing("Local", "Easy"), "")
        test.eq(t.GetLastRecordPos("Local", "Easy"), -1)
        test.eq(listing("Local", "Hard"), "C:900", "the other difficulties keep theirs")
        test.eq(t.GetLastRecordPos("Local", "Hard"), 0)
    )lua"));
}

// Separates two lifetimes. A record taken from a cursor keeps the values it had when read, whereas
// the cursor goes back to the table at each call and so sees additions, clearing and replacement.
TEST_F(RecordTableApi, CursorsAndRecordsStayReadableWhileTheTableChanges)
{
    // The scores 100, 200 and 300 put 300 in front, where the cursor stands. The forty records of
    // B run up to 1040, so the same cursor now reads 1040 while the held record still says 300.
    // held_hard is deliberately a global, as a local would be gone when the second chunk runs.
    ASSERT_TRUE(Run(R"lua(
        local t = kd.g_RecordTable.Instance()
        for i = 1, 3 do t.AddRecord(profileA, "Normal", i * 100, 0, "main") end
        local it = t.GetRecords("Local", "Normal")
        local held = it.Get()
        test.eq(held.Score, 300)
        test.expect_report("of a const object", function() held.Score = 5 end)
        test.eq(held.Score, 300, "records reach scripts read-only")
        -- Enough records to move the table's storage.
        for i = 1, 40 do t.AddRecord(profileB, "Normal", 1000 + i, 0, "main") end
        test.eq(held.Score, 300, "a record read before keeps its values")
        test.eq(held.Name.c_str(), "A")
        test.eq(it.IsEnd(), false)
        test.eq(it.Get().Score, 1040, "the cursor reads the table as it is now")
        t.ClearTable("Local", "Normal")
        test.eq(it.IsEnd(), true, "a cleared table ends its cursors")
        test.eq(pcall(it.Get), false, "reading past the end is a script error")
        test.eq(pcall(it.Next), false)
        test.eq(held.Score, 300)
        t.AddRecord(profileA, "Hard", 5, 0, "main")
        held_hard = t.GetRecords("Local", "Hard")
    )lua"));
    // Entries that go (here the whole table is replaced) end their cursors.
    kd::CRecordTable::Instance() = kd::CRecordTable();
    // The cursor pointed at a "Hard" entry with one record, which went with the old table. It must
    // report its end and raise an error on Get. The collection then clears up the first chunk's
    // locals, whose table entry is gone too.
    ASSERT_TRUE(Run(R"lua(
        test.eq(held_hard.IsEnd(), true)
        test.eq(pcall(held_hard.Get), false)
        test.collect()
    )lua"));
}

// Sets up one profile, the hard difficulty and a player in the middle of a campaign, from which
// AddRecord fills the start values of a record. Profiles, difficulty and statistics are
// process-wide, so the destructor puts them back.
class StatisticsApi : public RecordsApiBase
{
protected:
    StatisticsApi()
    {
        kd::CProfileManager::Instance().Clear();
        // The name has a letter outside ASCII, so the test also covers the conversion from the
        // wide profile name to the record's UTF-8 text, where the letter becomes the two bytes 195
        // and 188.
        kd::CProfileManager::Instance().CreateProfile(L"J\u00fcrgen", true);
        // The level has to be read before the next line changes it, or the destructor would
        // restore the wrong one.
        m_OldDifficulty = kd::CDifficulty::Instance().GetDifficultyLevel();
        kd::CDifficulty::Instance().SetDifficultyLevel(kd::CDifficulty::DifficultyHard);
        kd::CStatistics::Instance().Clear();
        m_Campaign.SetId("main");
        m_Player.SetCampaign(&m_Campaign);
        // Level index, lives, score and gems all differ, so a record that mixes up two of its
        // start fields fails the comparison.
        m_Player.SetLevelIndex(2);
        m_Player.SetLives(3);
        m_Player.SetScore(4500);
        m_Player.SetGems(12, false);
        Publish("player", &m_Player, "CPlayer");
    }
    ~StatisticsApi() override
    {
        kd::CStatistics::Instance().Clear();
        kd::CDifficulty::Instance().SetDifficultyLevel(m_OldDifficulty);
        kd::CProfileManager::Instance().Clear();
    }

    // Declared before the player that is given its address, so it is destroyed after the player.
    kd::le::CCampaign m_Campaign;
    kd::CPlayer m_Player{nullptr};
    int m_OldDifficulty = 0;
};

// Follows one record through its life. StopReason decides what the next AddRecord does: while it
// is Unknown the current record is replaced, and once it is set the record stays and a new one
// goes behind it.
TEST_F(StatisticsApi, TheRecordOpensAndClosesAroundALevel)
{
    // The number comes from the native enum and reaches the script as a global, so the script
    // repeats no literal that could drift from it.
    ASSERT_TRUE(Run("hard = " + std::to_string(kd::CDifficulty::DifficultyHard)));
    // Level 3 starts.
    ASSERT_TRUE(Run(R"lua(
        local s = kd.g_Statistics.Instance()
        test.eq(s.GetCurrentRecord(), nil, "no record yet")
        s.AddRecord(player)
        local r = s.GetCurrentRecord()
        test.eq(r.PlayerName.c_str(), "J\195\188rgen")
        test.eq(r.Difficulty, hard)
        test.eq(r.CampaignName.c_str(), "main")
        test.eq(r.LevelNumber, 2); test.eq(r.LivesStart, 3); test.eq(r.ScoresStart, 4500); test.eq(r.GemsStart, 12)
        test.eq(r.StopReason, kd.CStatistics.Unknown, "open")
        test.eq(r.LivesEnd, 0); test.eq(r.Opinion.c_str(), "")
        -- A restart before the level ended: the open record is replaced, not kept.
        s.AddRecord(player)
        local n = 0
        local it = s.GetRecords()
        while not it.IsEnd() do n = n + 1; it.Next() end
        test.eq(n, 1, "two starts without a stop reason leave one record")
    )lua"));
    // The level ends: the script closes the record with the end values.
    m_Player.SetLives(2);
    m_Player.SetScore(9100);
    // Locals end with their chunk, so the singleton and the current record are fetched again. The
    // record is live: each assignment lands in the native object. The text assigned to Rating is
    // reported and the script carries on.
    ASSERT_TRUE(Run(R"lua(
        local s = kd.g_Statistics.Instance()
        local r = s.GetCurrentRecord()
        r.StopReason = kd.CStatistics.LevelComplete
        r.LivesEnd = 2
        r.ScoresEnd = 9100
        r.GemsEnd = 15
        r.LevelTime = 73
        r.Opinion = "fun"
        test.expect_report("can't convert a variable to assign", function() r.Rating = "five" end)
    )lua"));
    // The next level starts: the closed record stays.
    m_Player.SetLevelIndex(3);
    // The first record now has a stop reason, so AddRecord keeps it and appends another. Level
    // number and stop reason give "2/1" for the finished level and "3/0" for the open one. The
    // cursor starts at the oldest record, so the rating goes to level 2, not to the current
    // record.
    ASSERT_TRUE(Run(R"lua(
        local s = kd.g_Statistics.Instance()
        s.AddRecord(player)
        local it, levels = s.GetRecords(), {}
        while not it.IsEnd() do
          levels[#levels + 1] = it.Get().LevelNumber .. "/" .. it.Get().StopReason
          it.Next()
        end
        test.eq(table.concat(levels, " "), "2/1 3/0", "in the order they were added")
        s.GetRecords().Get().Rating = 4
        test.eq(s.GetCurrentRecord().LevelNumber, 3)
    )lua"));
    const kd::CStatistics::Records& records = kd::CStatistics::Instance().GetRecords();
    // An assertion rather than an expectation, because front() below needs a record to be there.
    ASSERT_EQ(records.size(), 2u);
    const kd::CStatistics::Record& closed = records.front();
    EXPECT_EQ(closed.StopReason, kd::CStatistics::LevelComplete);
    EXPECT_EQ(closed.LivesEnd, 2u);
    EXPECT_EQ(closed.ScoresEnd, 9100u);
    EXPECT_EQ(closed.GemsEnd, 15u);
    EXPECT_EQ(closed.LevelTime, 73);
    EXPECT_EQ(closed.Opinion, "fun");
    EXPECT_EQ(closed.Rating, 4u) << "set through the cursor's record";
}

// A nil player neither adds a record nor replaces one. It is tried on an empty list and again
// behind a closed record, where a real player would have appended a second one.
TEST_F(StatisticsApi, ANilPlayerStartsNoRecord)
{
    ASSERT_TRUE(Run(R"lua(
        local s = kd.g_Statistics.Instance()
        s.AddRecord(nil)
        test.eq(s.GetCurrentRecord(), nil)
        s.AddRecord(player)
        s.GetCurrentRecord().StopReason = kd.CStatistics.LostAllLives
        s.AddRecord(nil)
        test.eq(s.GetCurrentRecord().StopReason, kd.CStatistics.LostAllLives, "nothing changed")
    )lua"));
    EXPECT_EQ(kd::CStatistics::Instance().GetRecords().size(), 1u);
}

// Scripts share ownership of the records they hold, so replacing or clearing them in the list does
// not destroy them. A cursor depends on the list itself and ends when that is emptied.
TEST_F(StatisticsApi, RecordsAndCursorsHeldByAScriptOutliveClearAndRestart)
{
    // The variables open and walked hold the same first record, which the second AddRecord takes
    // off the list. The cursor is not at its end then, since the replacement is listed. After
    // Clear it is, yet walked still answers 12 gems.
    ASSERT_TRUE(Run(R"lua(
        local s = kd.g_Statistics.Instance()
        s.AddRecord(player)
        local open = s.GetCurrentRecord()
        local it = s.GetRecords()
        local walked = it.Get()
        s.AddRecord(player) -- replaces the open record
        test.eq(open.LevelNumber, 2, "the replaced record is still readable")
        open.Rating = 3 -- and writable, though no longer listed
        test.eq(it.IsEnd(), false)
        s.Clear()
        test.eq(s.GetCurrentRecord(), nil)
        test.eq(it.IsEnd(), true, "a cleared list ends its cursors")
        test.eq(pcall(it.Get), false)
        test.eq(walked.GemsStart, 12)
        test.collect()
    )lua"));
    EXPECT_TRUE(kd::CStatistics::Instance().GetRecords().empty());
}

TEST_F(StatisticsApi, CountOfUnsentRecordsFromStatTxt)
{
    qvtest::TempFolder dir;
    // The statistics look for "stat.txt" in the working directory. Declared after the folder, this
    // object is destroyed first, so the old directory is back before the folder goes.
    qvtest::ScopedWorkingDirectory cwd(dir.Path());
    const char* const count = "test.eq(kd.g_Statistics.Instance().GetCountNoSendedRecords(), expected)";
    struct Case
    {
        const char* label;
        const char* text; ///< null: no file
        int expected;
    } const cases[] = {
        {"no file", nullptr, 0},
        {"an empty file", "", 0},
        {"the two header lines only", "statistics\ncolumns\n", 0},
        {"five lines", "statistics\ncolumns\na\nb\nc\n", 3},
    };
    // The case without a file has to run first, since each later one leaves its file in the folder
    // for the next to overwrite. The count is the number of lines less the two headers: five lines
    // give 3, and an empty file gives 0 rather than a negative number.
    for (const Case& c : cases)
    {
        if (c.text)
            dir.Write("stat.txt", c.text);
        ASSERT_TRUE(Run("expected = " + std::to_string(c.expected) + "\n" + count)) << c.label;
    }
}

// Save stores nothing itself here but calls the script's hook. A missing game_window and a hook
// that raises an error both end in a report, not in a failed chunk.
TEST_F(StatisticsApi, SaveCallsTheScriptsSaveFunction)
{
    ASSERT_TRUE(Run("game_window = nil"));
    ASSERT_TRUE(Run(R"lua(
        test.expect_report("game_window.save_statistics", function() kd.g_Statistics.Instance().Save() end)
    )lua"));
    // The hook writes its findings to globals, which the checks read after Save returns.
    // select("#", ...) counts nil arguments too, so 0 means that none at all were passed. The last
    // line swaps in a failing hook for the next chunk.
    ASSERT_TRUE(Run(R"lua(
        saved = 0
        game_window = {}
        function game_window.save_statistics(...)
          saved = saved + 1
          arguments = select("#", ...)
          records = kd.g_Statistics.Instance().GetCurrentRecord()
        end
        local s = kd.g_Statistics.Instance()
        s.AddRecord(player)
        s.Save()
        test.eq(saved, 1, "called once")
        test.eq(arguments, 0, "with no arguments")
        test.eq(records.LevelNumber, 2, "the records are there to store")
        function game_window.save_statistics() error("disk full") end
    )lua"));
    ASSERT_TRUE(RunAllowingReports("kd.g_Statistics.Instance().Save()"));
    const std::vector<std::string> reports = TakeReports();
    // Has to stop the test when it fails, because the next line reads the first report.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("disk full"), std::string::npos) << reports[0];
    EXPECT_EQ(kd::CStatistics::Instance().GetRecords().size(), 1u) << "a failed save keeps the records";
}

} // namespace
