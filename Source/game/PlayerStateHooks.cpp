// stand-in until the game window, level core and difficulty land; see PlayerStateHooks.h.
#include "game/PlayerStateHooks.h"

#include "game/GameHelpers.h"

namespace kd {

PlayerStateHooks& GetPlayerStateHooks()
{
    static PlayerStateHooks hooks;
    return hooks;
}

int GetDifficultyLevel()
{
    const PlayerStateHooks& hooks = GetPlayerStateHooks();
    return hooks.GetDifficultyLevel ? hooks.GetDifficultyLevel() : 0;
}

std::string GetDifficultyConstantText(const std::string& name)
{
    static const char* const names[] = {"easy", "normal", "hard", "expert"};
    const int level = GetDifficultyLevel();
    if (level < 0 || level > 3)
        return std::string();
    return GetConstants().GetChild("difficulty_levels").GetChild(name).GetValue(names[level]);
}

int GetDifficultyConstant(const std::string& name)
{
    int value = 0;
    return ParseInt(GetDifficultyConstantText(name), value) ? value : 0;
}

} // namespace kd
