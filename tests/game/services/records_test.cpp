/*
 * Checks the high score tables kept in saves/records.xml: their size, the order of records, which
 * scores are refused, and how a damaged file is handled. A test writes a file if it needs one,
 * gets a loaded table from the fixture and then adds, updates or clears records by table and
 * difficulty. Positions count from 0 at the highest score, and -1 means none. The fixture also
 * collects the scores that the table reports, so tests can check that refused ones are not sent.
 */
#include "GameTestEnv.h"
#include "game/services/Profiles.h"
#include "game/services/RecordTable.h"
#include "qv/misc/StringUtils.h"

namespace {

using gametest::Golden;
using gametest::ReadFile;

class Records : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Without a size in the constants the tables hold 10 records, which several tests rely on.
        gametest::InstallConstants("");
        // The identifier becomes part of the leaderboard name in the reports,
        // "grp.org.test.kd.MainLB".
        gametest::InstallGroup("game", "<game><settings CFBundleIdentifier=\"org.test.kd\"/></game>");
        std::filesystem::create_directories(tmp / "saves");
        kd::CRecordTable::SetScoreReporter([this](const std::string& id, int score) { reports.emplace_back(id, score); });
    }
    // The reporter is static and captures the fixture, so it must be gone before the fixture is.
    void TearDown() override { kd::CRecordTable::SetScoreReporter(nullptr); }
    std::wstring Folder() const { return qv::misc::ConvertUtf8ToWide(tmp.Path()); }
    std::string File() const { return tmp / "saves/records.xml"; }
    // Loads whatever file the test has put into the folder by then, so that file has to be written
    // first; without one the table starts empty.
    std::unique_ptr<kd::CRecordTable> Loaded()
    {
        std::unique_ptr<kd::CRecordTable> t(new kd::CRecordTable);
        t->SetFolder(Folder());
        t->Load();
        return t;
    }

    qvtest::TempFolder tmp;
    std::vector<std::pair<std::string, int>> reports;
};

TEST_F(Records, FileRoundTripsByteForByte)
{
    tmp.Write("saves/records.xml", Golden("records.xml"));
    auto t = Loaded();
    ASSERT_EQ(t->GetRecords("Local", "Easy")->size(), 2u);
    EXPECT_EQ(t->GetRecords("Local", "Easy")->at(1).Name, L"Zo\u00eb");
    EXPECT_EQ(t->GetLastRecordPos("Local", "Hard"), 0);
    ASSERT_TRUE(t->Save());
    EXPECT_EQ(ReadFile(File()), Golden("records.xml"));
}

TEST_F(Records, TableSizeFromTheConstants)
{
    // The size stays between 10 and 100: 5 gives 10, 250 gives 100 and 42 is taken as it is. A
    // missing or non-numeric size gives 10.
    const std::pair<const char*, int> cases[] = {{"", 10}, {"<records_table size=\"5\"/>", 10},
                                                 {"<records_table size=\"250\"/>", 100},
                                                 {"<records_table size=\"42\"/>", 42},
                                                 {"<records_table size=\"lots\"/>", 10}};
    for (const auto& c : cases)
    {
        gametest::InstallConstants(c.first);
        EXPECT_EQ(kd::CRecordTable().GetTableSize("Local"), c.second) << c.first;
    }
}

TEST_F(Records, OrderingPositionsAndRefusals)
{
    auto t = Loaded();
    kd::CProfile a(L"A"), b(L"B"), c(L"C"), d(L"D");
    EXPECT_EQ(t->AddRecord(a, "Normal", 500, 1, "main"), 0);
    EXPECT_EQ(t->AddRecord(b, "Normal", 300, 1, "main"), 1);
    EXPECT_EQ(t->AddRecord(c, "Normal", 900, 1, "main"), 0) << "the position after sorting";
    EXPECT_EQ(t->GetLastRecordPos("Local", "Normal"), 0);
    // A profile has to beat its own best score: A holds 500, so another 500 and then 400 are
    // refused, while 800 is entered beside the old record.
    EXPECT_EQ(t->AddRecord(a, "Normal", 500, 1, "main"), -1) << "same profile, not higher";
    EXPECT_EQ(t->AddRecord(a, "Normal", 400, 1, "main"), -1);
    EXPECT_EQ(t->AddRecord(a, "Normal", 800, 1, "main"), 1) << "higher: a second record";
    EXPECT_EQ(t->AddRecord(d, "Normal", 100, 1, "main"), 4) << "below every record";
    // The scores are now 900, 800, 500, 300 and 100. The new 300 goes below B's 300, at position
    // 4, and pushes the 100 down to 5.
    EXPECT_EQ(t->AddRecord(d, "Normal", 300, 1, "main"), 4) << "equal scores keep their order";
    // A score of 0 is never entered, and neither is one for an unknown difficulty.
    EXPECT_EQ(t->AddRecord(a, "Normal", 0, 1, "main"), -1);
    EXPECT_EQ(t->AddRecord(a, "Nightmare", 10, 1, "main"), -1);
    const std::vector<kd::RecordInfo>& r = *t->GetRecords("Local", "Normal");
    const int expected[] = {900, 800, 500, 300, 300, 100};
    ASSERT_EQ(r.size(), 6u);
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(r[i].Score, expected[i]);
    EXPECT_EQ(r[3].Name, L"B");
    // Ten calls were made and four of them refused; only the six accepted scores are reported.
    ASSERT_EQ(reports.size(), 6u);
    EXPECT_EQ(reports[0], std::make_pair(std::string("grp.org.test.kd.MainLB"), 500));
}

// A game's record brought up to date stays one record: the record the game
// entered takes the new score and gems and moves to its place (below equal
// scores), the newest position follows it and the score is reported; a
// record the table no longer holds, or another difficulty's, is not found.
TEST_F(Records, UpdateRecordMovesTheGamesOwnRecord)
{
    auto t = Loaded();
    kd::CProfile a(L"A"), b(L"B"), c(L"C");
    t->AddRecord(b, "Normal", 600, 2, "main");
    t->AddRecord(c, "Normal", 400, 1, "main");
    ASSERT_EQ(t->AddRecord(a, "Normal", 300, 4, "main"), 2);
    // A copy and not a reference: the old values are needed again after the update has changed the
    // table.
    kd::RecordInfo entered = t->GetRecords("Local", "Normal")->at(2);
    reports.clear();

    // A goes from 300 to 600, past C's 400 but not past B's equal 600, and so lands at position 1.
    EXPECT_EQ(t->UpdateRecord("Normal", entered, 600, 5), 1) << "below the equal score";
    const std::vector<kd::RecordInfo>& r = *t->GetRecords("Local", "Normal");
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[1].Name, L"A");
    EXPECT_EQ(r[1].Score, 600);
    EXPECT_EQ(r[1].Gems, 5);
    EXPECT_EQ(r[1].CampName, "main");
    EXPECT_EQ(r[2].Name, L"C");
    EXPECT_EQ(t->GetLastRecordPos("Local", "Normal"), 1);
    EXPECT_EQ(reports, (std::vector<std::pair<std::string, int>>{{"grp.org.test.kd.MainLB", 600}}));

    // A record is found by its values. `entered` still says 300 points and 4 gems, while the table
    // now holds 600 and 5.
    EXPECT_EQ(t->UpdateRecord("Normal", entered, 900, 5), -1) << "the old values name no record now";
    EXPECT_EQ(t->UpdateRecord("Hard", r[1], 900, 5), -1) << "another difficulty";
    t->ClearTable("Local", "Normal");
    // Clearing has emptied the list behind `r`, so the values the record last had are set by hand
    // in the copy.
    entered.Score = 600;
    entered.Gems = 5;
    EXPECT_EQ(t->UpdateRecord("Normal", entered, 900, 5), -1) << "cleared away";
    EXPECT_EQ(t->GetRecords("Local", "Normal")->size(), 0u);
}

TEST_F(Records, TableIsCutToItsSize)
{
    auto t = Loaded();
    // The scores run from 1000 down to 890 in steps of 10. Ten fit, so 900 and 890 are refused and
    // 910 is the last one kept.
    for (int i = 0; i < 12; ++i)
        t->AddRecord(kd::CProfile(L"P" + std::to_wstring(i)), "Hard", 1000 - i * 10, 0, "c");
    EXPECT_EQ(t->GetRecords("Local", "Hard")->size(), 10u);
    EXPECT_EQ(t->AddRecord(kd::CProfile(L"low"), "Hard", 5, 0, "c"), -1) << "falls off a full table";
    EXPECT_EQ(t->AddRecord(kd::CProfile(L"top"), "Hard", 2000, 0, "c"), 0);
    // The 2000 at the top pushed out the 910, which leaves 920 as the last.
    EXPECT_EQ(t->GetRecords("Local", "Hard")->back().Score, 920);
    t->ClearTable("Local", "Hard");
    EXPECT_EQ(t->GetRecords("Local", "Hard")->size(), 0u);
    EXPECT_EQ(t->GetLastRecordPos("Local", "Hard"), -1);
    // There is no "Global" table: clearing it does nothing and its records are null, unlike a
    // cleared table, whose list is empty.
    t->ClearTable("Global", "Hard");
    EXPECT_EQ(t->GetRecords("Global", "Hard"), nullptr);
}

TEST_F(Records, DamagedAndHandEditedFiles)
{
    std::string many = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Records><RecordTables><RecordTable id=\"Local\">"
                       "<DifficultyLevels><difficulty_level id=\"Easy\" last_record_num=\"25\"><records_list>";
    // 30 records with falling scores, the second one unreadable, each followed by an element that
    // the load has to pass over.
    for (int i = 0; i < 30; ++i)
        many += "<record name=\"n" + std::to_string(i) + "\" score=\"" + (i == 1 ? std::string("bad") : std::to_string(100 - i)) +
                "\" gems=\"1\" camp_name=\"c\"/><other/>";
    many += "</records_list></difficulty_level></DifficultyLevels></RecordTable></RecordTables></Records>\n";
    tmp.Write("saves/records.xml", many);
    auto t = Loaded();
    const std::vector<kd::RecordInfo>& r = *t->GetRecords("Local", "Easy");
    ASSERT_EQ(r.size(), 10u) << "the first records of the file, up to the size";
    EXPECT_EQ(r[0].Name, L"n0");
    // The 0 stays in second place, above higher scores: loading keeps the order of the file and
    // does not sort.
    EXPECT_EQ(r[1].Score, 0) << "not a number counts as missing";
    EXPECT_EQ(r[9].Name, L"n9");
    // 25 would fit the 30 records of the file, but only 10 of them were kept.
    EXPECT_EQ(t->GetLastRecordPos("Local", "Easy"), -1) << "a position past the table names none";
    EXPECT_EQ(t->GetLastRecordPos("Local", "Expert"), -1);
    // The file does not mention this difficulty, yet it has a list, an empty one.
    ASSERT_NE(t->GetRecords("Local", "Expert"), nullptr);

    const std::string cut = Golden("records.xml").substr(0, 200);
    tmp.Write("saves/records.xml", cut);
    auto damaged = Loaded();
    EXPECT_EQ(damaged->GetRecords("Local", "Easy")->size(), 0u);
    kd::CProfile p(L"p");
    EXPECT_EQ(damaged->AddRecord(p, "Easy", 10, 0, "c"), 0);
    EXPECT_EQ(ReadFile(File() + ".damaged"), cut) << "the damaged file is kept aside";
    EXPECT_TRUE(damaged->Save());
    EXPECT_NE(ReadFile(File()).find("<record name=\"p\"  score=\"10\""), std::string::npos);
    EXPECT_EQ(ReadFile(File() + ".damaged"), cut);
}

TEST_F(Records, SavedDifficultiesAreInByteOrder)
{
    auto t = Loaded();
    // Nothing was added, so the difficulties are written even when they have no records.
    ASSERT_TRUE(t->Save());
    const std::string text = ReadFile(File());
    // The quotes are searched for too, so only a whole id matches.
    const size_t easy = text.find("\"Easy\""), expert = text.find("\"Expert\""), hard = text.find("\"Hard\""),
                 normal = text.find("\"Normal\"");
    EXPECT_LT(easy, expert);
    EXPECT_LT(expert, hard);
    EXPECT_LT(hard, normal);
    // A missing id gives npos, the largest size_t. For the first three that fails one of the
    // comparisons above, but a missing "Normal" would pass them, hence this check.
    EXPECT_NE(normal, std::string::npos);
}

} // namespace
