// Linked into the game's test programs whose levels run scripts: every level
// state gets the level API, as the application's start-up gives it. A level's
// scripts may take as long a time a frame as they like here: in the sanitizer
// build, on a machine shared with other work, the clock would stop them at
// places that change from run to run, so where a script stops is decided by
// its instruction count alone (the time limit has tests of its own).
#include <chrono>

#include "game/play/world/LevelScript.h"
#include "game/scripting/LevelApi.h"

namespace {

struct LevelApiEnvironment
{
    LevelApiEnvironment()
    {
        kd::InstallLevelLuaApi();
        kd::CLevelScriptContext::Instance().SetFrameTime(std::chrono::hours(1));
    }
};

const LevelApiEnvironment g_LevelApiEnvironment;

} // namespace
