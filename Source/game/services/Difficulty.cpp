/*
 * Keeps the current difficulty level and uses its name as the key for looking up constants, so
 * changing the level changes what later lookups return.
 */
#include "game/services/Difficulty.h"

#include "game/services/DataValues.h"
#include "game/services/GameHelpers.h"
#include "qv/core/Settings.h"
#include "qv/diag/Log.h"

namespace kd {

namespace {

// Indexed by level, so the order must follow the Difficulty enum values.
const char* const kLevelNames[] = {"easy", "normal", "hard", "expert"};

} // namespace

CDifficulty& CDifficulty::Instance()
{
    static CDifficulty instance;
    return instance;
}

bool CDifficulty::SetDifficultyLevel(int32_t level)
{
    // This check keeps m_Level within 0..3, which lets the lookups index kLevelNames without
    // testing it again.
    if (!GetLevelName(level))
    {
        qv::diag::LogA("difficulty", qv::diag::LogError,
                       ("difficulty level " + std::to_string(level) + " is not one of 0..3; the level stays " +
                        kLevelNames[m_Level])
                           .c_str());
        return false;
    }
    m_Level = level;
    return true;
}

const char* CDifficulty::GetLevelName(int32_t level)
{
    return level >= DifficultyEasy && level <= DifficultyExpert ? kLevelNames[level] : nullptr;
}

float CDifficulty::GetValue(const std::string& name)
{
    const qv::core::CSettingsGroup& values = GetConstants().GetChild("difficulty_levels").GetChild(name);
    return GetDataFloat(values, kLevelNames[Instance().m_Level], 0.0f);
}

std::string GetDifficultyConstantText(const std::string& name)
{
    return GetConstants().GetChild("difficulty_levels").GetChild(name).GetValue(
        kLevelNames[CDifficulty::Instance().GetDifficultyLevel()]);
}

int GetDifficultyConstant(const std::string& name)
{
    int value = 0;
    // Parsed directly and not through DataToInt, so a bad number gives 0 with no log line from
    // here, unlike in GetValue.
    return ParseInt(GetDifficultyConstantText(name), value) ? value : 0;
}

} // namespace kd
