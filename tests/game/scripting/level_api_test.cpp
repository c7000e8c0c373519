// The level API as level scripts see it: its names are globals of the
// level's own state, and the main state reaches them under `kd`.
#include "GameApiFixture.h"
#include "LevelApiFixture.h"

namespace {

using leveltest::LevelApiTest;

TEST_F(LevelApiTest, LevelScriptsSeeTheLevelAndNoGameTable)
{
    EXPECT_TRUE(Run("assert(g_Level.GetCurrentStage() == CLevel.LevelStageStartNewLevel)\n"
                    "assert(kd == nil)\n"
                    "Error('x')"));
    EXPECT_EQ("x\n", Out.Take());
    EXPECT_TRUE(Errors.Lines.empty());
}

class MainStateLevelApi : public gametest::GameApiTest
{
};

TEST_F(MainStateLevelApi, TheLevelClassesLiveUnderKdWithoutALevel)
{
    EXPECT_TRUE(Run("assert(kd.CLevel and kd.GetElapsedTime and kd.g_Level == nil)"));
}

} // namespace
