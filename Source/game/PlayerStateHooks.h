#pragma once
// stand-in until the game window and HUD (kd::CGameWindow), the level core
// (kd::ShowInformationText, kd::GetDifficultyConstant), the difficulty
// singleton (kd::CDifficulty) and the campaign (kd::le::CCampaign) land: the
// calls the player state and the statistics make into them, as replaceable
// functions. Delete this file when those modules land.
#include <functional>
#include <string>

namespace kd {

namespace le {
/// The campaign being played; only its id is read here.
class CCampaign
{
public:
    explicit CCampaign(const std::string& id) : m_Id(id) {}
    const std::string& GetId() const { return m_Id; }

private:
    std::string m_Id;
};
} // namespace le

class CGameWindow;

struct PlayerStateHooks
{
    /// Redraws the HUD labels of the window.
    std::function<void(CGameWindow* window)> UpdateInfoPanel;
    /// Starts the HUD animation that moves the gem counter into the lives
    /// counter and adds `lives` lives.
    std::function<void(CGameWindow* window, int lives)> StartLifeForGemsEffect;
    /// Shows the string-table text `textId` with its first "%i" replaced by `value`.
    std::function<void(const std::wstring& textId, const std::wstring& value)> ShowInformationText;
    /// The current difficulty level index (0 Easy .. 3 Expert).
    std::function<int()> GetDifficultyLevel;
};

/// The hooks in use (empty functions do nothing; difficulty 0).
PlayerStateHooks& GetPlayerStateHooks();

/// The text of the constants' "difficulty_levels" > `name` under the current
/// difficulty's attribute ("easy", "normal", "hard", "expert"); empty when absent.
std::string GetDifficultyConstantText(const std::string& name);
/// That text as an integer; 0 when absent or not a number.
int GetDifficultyConstant(const std::string& name);
/// The current difficulty level index.
int GetDifficultyLevel();

} // namespace kd
