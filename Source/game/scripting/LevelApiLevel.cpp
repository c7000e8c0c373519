// Level API section: CLevel and its object iterators (being built; for now
// the stage constants and the level's own queries).
#include "game/scripting/LevelApiDeclare.h"

#include "game/Level.h"
#include "qv/lua/qvbind/Bind.h"

namespace kd {
namespace levelapi {

void DeclareLevel(qvbind::i::Namespace* ns)
{
    using namespace qvbind;
    i::CCl<CLevel>* level = Class<CLevel>("CLevel");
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
}

} // namespace levelapi
} // namespace kd
