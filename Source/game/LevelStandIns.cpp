// Stand-ins for the level's later neighbours; see LevelStandIns.h.
#include "game/LevelStandIns.h"

#include "game/Brick.h"
#include "game/GameHelpers.h"
#include "game/Level.h"
#include "game/LevelScript.h"
#include "qv/core/TimeManager.h"
#include "qv/lua/qvbind/Bind.h"

namespace kd {

namespace standin {

namespace {

// The level API's free functions.
void LevelError(const char* text) { CLevelScriptContext::Instance().Error(text ? text : ""); }

float GetElapsedTime()
{
    // The timer is looked up by name on each call, so no pointer is kept that could outlive it.
    // Scripts read 0 while there is no such timer.
    qv::core::CGroupTimer* timer = GetTimeManager().GetTimer("script_timer");
    return timer ? timer->GetTime() : 0.0f;
}

} // namespace

// Keep this list in step with the class and the functions registered below: a name added only
// there would be missing from those the level gives its scripts. The closing null is the only mark
// of the end.
const char* const LevelLuaNames[] = {"CLevel", "Error", "GetElapsedTime", nullptr};

qvbind::i::Namespace* CreateLevelLuaNamespace()
{
    using namespace qvbind;
    i::Namespace* ns = NewNamespace("");
    i::CCl<CLevel>* level = Class<CLevel>("CLevel");
    // These strings are what scripts use, so renaming one breaks scripts although the C++ still
    // builds. The stages are cast because Lua receives them as numbers.
    level->Method("GetCurrentStage", &CLevel::GetCurrentStage)
        .Method("IsComplete", &CLevel::IsComplete)
        .Method("SetComplete", &CLevel::SetComplete)
        .Method("EnumBricks", &CLevel::EnumBricks)
        .Method("EnumBalls", &CLevel::EnumBalls)
        .Method("EnumBonuses", &CLevel::EnumBonuses)
        .Method("GetMinBricksForWarp", &CLevel::GetMinBricksForWarp)
        .Constant("LevelStageStartNewLevel", static_cast<double>(LevelStageStartNewLevel))
        .Constant("LevelStagePreCreation", static_cast<double>(LevelStagePreCreation))
        .Constant("LevelStageGameplay", static_cast<double>(LevelStageGameplay))
        .Constant("LevelStageStopBalls", static_cast<double>(LevelStageStopBalls))
        .Constant("LevelStageLevelFinished", static_cast<double>(LevelStageLevelFinished));
    AddClass(ns, level);
    AddFunction(ns, Function("Error", &LevelError));
    AddFunction(ns, Function("GetElapsedTime", &GetElapsedTime));
    return ns;
}

} // namespace standin

} // namespace kd
