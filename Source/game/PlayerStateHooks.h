#pragma once
// stand-in until the game window and HUD (kd::CGameWindow), the level core
// (kd::ShowInformationText, kd::GetDifficultyConstant) land: the calls the
// player state and the statistics make into them, behind one interface.
// Delete this file when those modules land.
#include <string>

namespace kd {

namespace le { class CCampaign; }

class CGameWindow;

/// The calls the player state and the statistics make into the game window,
/// the level and the difficulty. The defaults do nothing and answer the
/// difficulty singleton's level; tests install recording ones.
class CPlayerStateHooks
{
public:
    CPlayerStateHooks() = default;
    virtual ~CPlayerStateHooks();
    CPlayerStateHooks(const CPlayerStateHooks&) = delete;
    CPlayerStateHooks& operator=(const CPlayerStateHooks&) = delete;

    /// Redraws the HUD labels of the window.
    virtual void UpdateInfoPanel(CGameWindow* window);
    /// Starts the HUD animation that moves the gem counter into the lives
    /// counter and adds `lives` lives.
    virtual void StartLifeForGemsEffect(CGameWindow* window, int lives);
    /// Shows the string-table text `textId` with its first "%i" replaced by `value`.
    virtual void ShowInformationText(const std::wstring& textId, const std::wstring& value);
    /// The current difficulty level index (0 Easy .. 3 Expert); by default
    /// the difficulty singleton's.
    virtual int GetDifficultyLevel();
};

/// The hooks in use: the installed ones, else the defaults.
CPlayerStateHooks& GetPlayerStateHooks();
/// Installs `hooks` (not owned; null restores the defaults). Returns the ones
/// installed before (null for the defaults).
CPlayerStateHooks* SetPlayerStateHooks(CPlayerStateHooks* hooks);

/// The text of the constants' "difficulty_levels" > `name` under the current
/// difficulty's attribute ("easy", "normal", "hard", "expert"); empty when absent.
std::string GetDifficultyConstantText(const std::string& name);
/// That text as an integer; 0 when absent or not a number.
int GetDifficultyConstant(const std::string& name);
/// The current difficulty level index.
int GetDifficultyLevel();

} // namespace kd
