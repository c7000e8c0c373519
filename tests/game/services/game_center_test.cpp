// The leaderboard service on a platform without one: answers arrive later on
// the main thread, and achievement progress stays in "gc_base.dat", which is
// written whole and read back as far as it is sound.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "game/services/GameCenter.h"
#include "game/services/SaveFile.h"
#include "qv/diag/Log.h"
#include "scripting/GameApiAppFixture.h"
#include "support/FileSizeLimit.h"

namespace {

std::string U32(uint32_t v)
{
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xff);
    return out;
}

/// One record as the file holds it.
std::string RecordBytes(const std::u32string& id, double progress, bool pending)
{
    std::string bytes(416, '\0');
    for (size_t i = 0; i < id.size() && i < 101; ++i)
        bytes.replace(4 * i, 4, U32(static_cast<uint32_t>(id[i])));
    uint64_t bits;
    std::memcpy(&bits, &progress, sizeof bits);
    for (int i = 0; i < 8; ++i)
        bytes[404 + static_cast<size_t>(i)] = static_cast<char>((bits >> (8 * i)) & 0xff);
    bytes[412] = pending ? 1 : 0;
    return bytes;
}

class GameCenter : public gametest::GameApiAppTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StartApp());
        kd::ResetAchievementCacheState();
        qv::diag::CLog::Instance().SetObserver([this](const char*, int level, const std::string& text) {
            if (level >= qv::diag::LogError)
                Errors.push_back(text);
        });
    }
    void TearDown() override
    {
        qv::diag::CLog::Instance().SetObserver(nullptr);
        kd::CSaveFile::SetBeforeRenameHook(nullptr);
        kd::ResetAchievementCacheState();
        GameApiAppTest::TearDown();
    }

    std::string CacheFile() const { return ReadDataFile("gc_base.dat"); }
    void WriteCacheFile(const std::string& bytes) const
    {
        std::ofstream(DataFolder() + "/gc_base.dat", std::ios::binary).write(bytes.data(),
                                                                            static_cast<std::streamsize>(bytes.size()));
    }
    /// The cache as a fresh run reads it from the file.
    std::vector<kd::AchievementCacheRecord> Reload()
    {
        kd::ResetAchievementCacheState();
        kd::LoadAchievementCache();
        return kd::GetAchievementCache();
    }

    std::vector<std::string> Errors;
};

TEST_F(GameCenter, TheServiceIsNeverAvailableAndAlwaysAnswers)
{
    EXPECT_FALSE(kd::IsGameCenterAvailable());
    static std::vector<std::string> answers;
    answers.clear();
    kd::AuthenticateLocalPlayer([](bool signedIn) { answers.push_back(signedIn ? "in" : "out"); });
    kd::ShowLeaderboardView([] { answers.push_back("leaderboard closed"); });
    kd::ShowAchievementsView(nullptr); // closes without anyone to tell
    kd::ShowGameCenterView([] { answers.push_back("game center closed"); });
    EXPECT_TRUE(answers.empty()) << "answers never arrive inside the request";
    kd::ProcessGameCenterCallbacks();
    EXPECT_EQ(answers, (std::vector<std::string>{"out", "leaderboard closed", "game center closed"}));
    EXPECT_FALSE(kd::IsLocalPlayerAuthenticated());
    kd::ReportScore("board", 100); // nobody to send it to: no trace
    EXPECT_EQ(CacheFile(), "");
}

TEST_F(GameCenter, ProgressIsKeptInTheCacheFileByteForByte)
{
    kd::ReportAchievementProgress(L"ach.one", 50.0);
    kd::CompleteAchievement(L"caf\u00e9\U0001F600");
    const std::string expected = U32(2) + RecordBytes(U"ach.one", 50.0, true) +
                                 RecordBytes(U"caf\u00e9\U0001F600", 100.0, true);
    EXPECT_EQ(CacheFile(), expected);
    const std::vector<kd::AchievementCacheRecord> back = Reload();
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].Identifier, L"ach.one");
    EXPECT_EQ(back[0].Progress, 50.0);
    EXPECT_TRUE(back[0].Pending);
    EXPECT_EQ(back[1].Identifier, L"caf\u00e9\U0001F600");
    EXPECT_EQ(back[1].Progress, 100.0);
    EXPECT_TRUE(Errors.empty());
}

// A higher progress raises the record; a lower one stands beside it.
TEST_F(GameCenter, RaisingAndLoweringProgress)
{
    struct Case
    {
        std::vector<double> Reports;
        std::vector<double> Kept;
    };
    const Case cases[] = {
        {{30.0, 50.0}, {50.0}},
        {{50.0, 30.0}, {50.0, 30.0}},
        {{50.0, 50.0}, {50.0, 50.0}},
        {{10.0, 20.0, 15.0, 100.0}, {100.0, 15.0}},
    };
    for (const Case& c : cases)
    {
        std::filesystem::remove(DataFolder() + "/gc_base.dat");
        kd::ResetAchievementCacheState();
        for (double p : c.Reports)
            kd::ReportAchievementProgress(L"a", p);
        std::vector<double> kept;
        for (const kd::AchievementCacheRecord& r : Reload())
        {
            kept.push_back(r.Progress);
            EXPECT_TRUE(r.Pending);
        }
        EXPECT_EQ(kept, c.Kept) << "first report " << c.Reports[0];
    }
}

// A short or damaged file gives what can be read whole and sound; the rest
// is reported, and the cache goes on working.
TEST_F(GameCenter, ShortAndDamagedFilesAreReadAsFarAsTheyAreSound)
{
    std::u32string unterminated(101, U'x');
    struct Case
    {
        const char* Name;
        std::string Bytes;
        size_t Records;
        size_t Errors;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"count 3, two records", U32(3) + RecordBytes(U"a", 1, true) + RecordBytes(U"b", 2, false) + "\x01\x02", 2, 1},
        {"shorter than the count", "\x01\x00", 0, 1},
        {"empty", "", 0, 1},
        {"no terminator", U32(2) + RecordBytes(unterminated, 5, true) + RecordBytes(U"b", 2, true), 1, 1},
        {"not a character", U32(1) + RecordBytes(U"\x110000", 5, true), 0, 1},
        {"progress not a number", U32(2) + RecordBytes(U"a", nan, true) + RecordBytes(U"b", 2, true), 1, 1},
        {"empty identifier", U32(1) + RecordBytes(U"", 5, true), 0, 1},
        {"count 0 and trailing bytes", U32(0) + RecordBytes(U"a", 1, true), 0, 0},
    };
    for (const Case& c : cases)
    {
        WriteCacheFile(c.Bytes);
        Errors.clear();
        EXPECT_EQ(Reload().size(), c.Records) << c.Name;
        EXPECT_EQ(Errors.size(), c.Errors) << c.Name;
    }
    // After a damaged file, progress is still kept (and the file rewritten whole).
    WriteCacheFile(U32(3) + RecordBytes(U"a", 1, true));
    Reload();
    kd::ReportAchievementProgress(L"a", 40.0);
    EXPECT_EQ(CacheFile(), U32(1) + RecordBytes(U"a", 40.0, true));
}

// Nothing is read from a missing file, and nothing is reported.
TEST_F(GameCenter, AMissingFileIsAnEmptyCache)
{
    EXPECT_TRUE(Reload().empty());
    EXPECT_TRUE(Errors.empty());
}

TEST_F(GameCenter, ASaveIsWholeOrNothing)
{
    kd::ReportAchievementProgress(L"a", 10.0);
    const std::string before = CacheFile();
    kd::CSaveFile::SetBeforeRenameHook([](const std::string&) { return false; });
    EXPECT_FALSE(kd::SetCachedAchievementProgress(L"b", 20.0));
    EXPECT_EQ(CacheFile(), before);
    EXPECT_FALSE(std::filesystem::exists(DataFolder() + "/gc_base.dat.tmp"));
}

// The disk fills up while the cache is written (more of it than a stream
// holds back, so the writes reach the disk before the commit): the failure
// is reported and the cache on disk stays the one before.
TEST_F(GameCenter, AFullDiskIsReportedAndKeepsTheCache)
{
    for (int i = 0; i < 12; ++i)
        kd::ReportAchievementProgress(L"achievement." + std::to_wstring(i), 10.0);
    const std::string before = CacheFile();
    ASSERT_GT(before.size(), 4096u);
    Errors.clear();
    {
        qvtest::FileSizeLimit limit(1024);
        ASSERT_TRUE(limit.IsSet());
        EXPECT_FALSE(kd::SetCachedAchievementProgress(L"b", 20.0));
    }
    EXPECT_EQ(CacheFile(), before);
    EXPECT_FALSE(std::filesystem::exists(DataFolder() + "/gc_base.dat.tmp"));
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_NE(Errors[0].find("gc_base.dat failed (write: " + std::string(std::strerror(EFBIG)) + ")"),
              std::string::npos)
        << Errors[0];
}

TEST_F(GameCenter, IdentifiersAndProgressThatDoNotFitAreRefused)
{
    const std::wstring longest(100, L'i');
    EXPECT_TRUE(kd::SetCachedAchievementProgress(longest, 1.0));
    Errors.clear();
    EXPECT_FALSE(kd::SetCachedAchievementProgress(longest + L"i", 1.0));
    EXPECT_FALSE(kd::SetCachedAchievementProgress(L"", 1.0));
    EXPECT_FALSE(kd::SetCachedAchievementProgress(L"a", std::numeric_limits<double>::infinity()));
    EXPECT_EQ(Errors.size(), 3u);
    const std::vector<kd::AchievementCacheRecord> back = Reload();
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].Identifier, longest);
}

// The service's answers to progress reports.
TEST_F(GameCenter, ConfirmedProgressLeavesTheCache)
{
    kd::ReportAchievementProgress(L"a", 50.0);
    kd::ReportAchievementProgress(L"a", 30.0);
    kd::ReportAchievementProgress(L"b", 10.0);
    kd::OnAchievementReported(L"a", 50.0, false); // only the first record of "a"
    EXPECT_EQ(CacheFile(), U32(2) + RecordBytes(U"a", 30.0, true) + RecordBytes(U"b", 10.0, true));
    kd::OnAchievementReported(L"b", 5.0, false); // raised past the report meanwhile: stays
    kd::OnAchievementReported(L"b", 10.0, true);  // failed: stays pending
    EXPECT_EQ(Reload().size(), 2u);
}

} // namespace
