// Linked into the game's test programs whose levels run scripts: every level
// state gets the level API, as the application's start-up gives it.
#include "game/scripting/LevelApi.h"

namespace {

struct LevelApiEnvironment
{
    LevelApiEnvironment() { kd::InstallLevelLuaApi(); }
};

const LevelApiEnvironment g_LevelApiEnvironment;

} // namespace
