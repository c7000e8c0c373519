// Linked into the game's test programs.
#include <gtest/gtest.h>

#include "support/GameStateReset.h"

namespace {

struct GameEnvironment
{
    // What a game keeps for its process ends with the test that changed it
    // (gtest owns the listener).
    GameEnvironment() { ::testing::UnitTest::GetInstance()->listeners().Append(new qvtest::CGameStateReset()); }
};

const GameEnvironment g_GameEnvironment;

} // namespace
