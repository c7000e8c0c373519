#pragma once
// The difficulty level the player plays at (0 easy, 1 normal, 2 hard,
// 3 expert) and the constants that depend on it. One process-wide instance,
// made on first use with level 1 and kept until exit. Values are read when a
// caller asks: a ball keeps the limits of the level current at its birth.
#include <cstdint>
#include <string>

namespace kd {

class CDifficulty
{
public:
    enum
    {
        DifficultyEasy = 0,
        DifficultyNormal = 1,
        DifficultyHard = 2,
        DifficultyExpert = 3
    };

    /// A level 1 object of its own; the game reads only Instance().
    CDifficulty() = default;
    /// The single instance, made with level 1 on first use.
    static CDifficulty& Instance();

    int32_t GetDifficultyLevel() const { return m_Level; }
    /// Stores `level`; a level outside 0..3 has no name, so it is refused with
    /// a log line and the current one stays.
    bool SetDifficultyLevel(int32_t level);

    /// Constants "difficulty_levels" / `name`, key = the current level's name
    /// ("easy", "normal", "hard", "expert"); 0 when the group, the key or the
    /// value is missing or empty (a non-number is logged and reads 0).
    static float GetValue(const std::string& name);
    /// The key the current level reads its values under.
    static const char* GetLevelName(int32_t level);

    CDifficulty(const CDifficulty&) = delete;
    CDifficulty& operator=(const CDifficulty&) = delete;

private:
    int32_t m_Level = DifficultyNormal;
};

/// The text of Constants "difficulty_levels" / `name` under the current
/// difficulty's key ("easy", "normal", "hard", "expert"); empty when absent.
std::string GetDifficultyConstantText(const std::string& name);
/// That text as an integer; 0 when absent or not a number.
int GetDifficultyConstant(const std::string& name);

} // namespace kd
