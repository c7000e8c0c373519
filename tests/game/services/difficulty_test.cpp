// The difficulty level and the constants read under its name.
#include <gtest/gtest.h>

#include <cstdint>

#include "GameTestEnv.h"
#include "game/services/Difficulty.h"
#include "support/LogCapture.h"

namespace {

using kd::CDifficulty;

const char* const kDifficultyConstants =
    "<difficulty_levels>"
    "<ball_max_speed easy=\"400\" normal=\"500.5\" hard=\"600\" expert=\"700\"/>"
    "<ball_min_speed easy=\"200\" normal=\"\" expert=\"fast\"/>"
    "</difficulty_levels>";

// The instance lives for the whole process: every test leaves it at the
// level it found.
struct DifficultyTest : ::testing::Test
{
    // Read when the fixture is constructed, which gtest does anew for each test before SetUp, so
    // it holds the level from before the test body changes it.
    int32_t saved = CDifficulty::Instance().GetDifficultyLevel();

    void SetUp() override { gametest::InstallConstants(kDifficultyConstants); }
    // Runs even when an ASSERT ends the test body early, so a failed test does not pass its level
    // or its constants on to the next.
    void TearDown() override
    {
        CDifficulty::Instance().SetDifficultyLevel(saved);
        gametest::InstallConstants("");
    }
};

TEST_F(DifficultyTest, StartsAtNormalAndReadsTheNormalColumn)
{
    // No test in this program changes the level without restoring it.
    EXPECT_EQ(CDifficulty::Instance().GetDifficultyLevel(), CDifficulty::DifficultyNormal);
    // Both calls must give the same object, or a level set through one would not be seen through
    // another.
    EXPECT_EQ(&CDifficulty::Instance(), &CDifficulty::Instance());
    EXPECT_FLOAT_EQ(CDifficulty::GetValue("ball_max_speed"), 500.5f);
}

TEST_F(DifficultyTest, ValuesFollowTheCurrentLevel)
{
    struct Case
    {
        int32_t level;
        const char* name;
        float maxSpeed;
        float minSpeed;
    };
    // Missing key (hard), empty value (normal) and a non-number (expert) read 0.
    for (const Case& c : {Case{0, "easy", 400.0f, 200.0f}, Case{1, "normal", 500.5f, 0.0f},
                          Case{2, "hard", 600.0f, 0.0f}, Case{3, "expert", 700.0f, 0.0f}})
    {
        // An ASSERT, because after a refused change the reads below would be compared with the
        // wrong column.
        ASSERT_TRUE(CDifficulty::Instance().SetDifficultyLevel(c.level));
        EXPECT_EQ(CDifficulty::Instance().GetDifficultyLevel(), c.level);
        EXPECT_STREQ(CDifficulty::GetLevelName(c.level), c.name);
        EXPECT_FLOAT_EQ(CDifficulty::GetValue("ball_max_speed"), c.maxSpeed) << c.name;
        EXPECT_FLOAT_EQ(CDifficulty::GetValue("ball_min_speed"), c.minSpeed) << c.name;
        EXPECT_EQ(CDifficulty::GetValue("no_such_parameter"), 0.0f);
    }
}

TEST_F(DifficultyTest, ANonNumberIsLoggedAndReadsZero)
{
    // Set before the capture starts, so that only the read's own output is counted.
    CDifficulty::Instance().SetDifficultyLevel(CDifficulty::DifficultyExpert);
    qvtest::CLogCapture log;
    EXPECT_EQ(CDifficulty::GetValue("ball_min_speed"), 0.0f);
    EXPECT_EQ(log.Count("fast"), 1);
}

TEST_F(DifficultyTest, MissingConstantsReadZero)
{
    // Replaces what SetUp installed, so the 0 below comes from the absent constant and not from an
    // empty column.
    gametest::InstallConstants("");
    EXPECT_EQ(CDifficulty::GetValue("ball_max_speed"), 0.0f);
}

TEST_F(DifficultyTest, LevelsOutsideTheFourAreRefusedWithALogLine)
{
    // Starts from a level other than the initial normal, so a refusal that reset the level would
    // show as well as one that changed it.
    CDifficulty::Instance().SetDifficultyLevel(CDifficulty::DifficultyHard);
    // -1 and 4 lie just outside the accepted 0 to 3; the extremes cover the ends of the type.
    for (int32_t bad : {-1, 4, 1000, INT32_MIN, INT32_MAX})
    {
        // A new capture for each value, so the count of one below is not mixed with earlier
        // refusals.
        qvtest::CLogCapture log;
        EXPECT_FALSE(CDifficulty::Instance().SetDifficultyLevel(bad));
        EXPECT_EQ(log.Count("difficulty level " + std::to_string(bad)), 1) << bad;
        EXPECT_EQ(CDifficulty::Instance().GetDifficultyLevel(), CDifficulty::DifficultyHard);
        EXPECT_EQ(CDifficulty::GetLevelName(bad), nullptr);
    }
    // 600 is the hard column: after five refusals the constants are still read at the level set
    // first.
    EXPECT_FLOAT_EQ(CDifficulty::GetValue("ball_max_speed"), 600.0f);
}

TEST_F(DifficultyTest, ThePlayerStateReadsTheSameLevel)
{
    gametest::InstallConstants("<difficulty_levels><gems_for_getting_life easy=\"100\" normal=\"50\" hard=\"25\"/>"
                               "</difficulty_levels>");
    // Indexed by level; the last entry is 0 because the constant has no expert attribute.
    const int gems[] = {100, 50, 25, 0};
    for (int32_t level : {0, 1, 2, 3})
    {
        CDifficulty::Instance().SetDifficultyLevel(level);
        EXPECT_EQ(kd::GetDifficultyConstant("gems_for_getting_life"), gems[level]);
    }
}

} // namespace
