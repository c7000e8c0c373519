// stand-in until the game window, level core and difficulty land; see PlayerStateHooks.h.
#include "game/PlayerStateHooks.h"

#include "game/Difficulty.h"
#include "game/GameHelpers.h"
#include "game/GameWindow.h"
#include "game/Level.h"
#include "qv/misc/HookSlot.h"

namespace kd {

namespace {

qv::misc::CHookSlot<CPlayerStateHooks> g_Hooks;

} // namespace

// Hooks are not owned by the slot, so a dying object takes itself out; otherwise later calls would
// reach a destroyed one.
CPlayerStateHooks::~CPlayerStateHooks() { g_Hooks.Forget(this); }

void CPlayerStateHooks::UpdateInfoPanel(CGameWindow* window)
{
    if (window)
        window->UpdateInfoPanel();
}

void CPlayerStateHooks::StartLifeForGemsEffect(CGameWindow* window, int lives)
{
    if (window)
        window->StartLifeForGemsEffect(lives);
}

void CPlayerStateHooks::ShowInformationText(const std::wstring& textId, const std::wstring& value)
{
    // The kd:: qualifier picks the free function; without it the member would call itself without
    // end.
    kd::ShowInformationText(textId, value);
}

int CPlayerStateHooks::GetDifficultyLevel() { return CDifficulty::Instance().GetDifficultyLevel(); }

CPlayerStateHooks& GetPlayerStateHooks()
{
    static CPlayerStateHooks defaults;
    return g_Hooks.Get(defaults);
}

CPlayerStateHooks* SetPlayerStateHooks(CPlayerStateHooks* hooks) { return g_Hooks.Install(hooks); }

// Going through the hooks lets an installed override also decide which difficulty constants are
// read below.
int GetDifficultyLevel() { return GetPlayerStateHooks().GetDifficultyLevel(); }

std::string GetDifficultyConstantText(const std::string& name)
{
    // The level's name doubles as the attribute name: index 2 reads "hard". An index without a
    // name gives empty text.
    const char* level = CDifficulty::GetLevelName(GetDifficultyLevel());
    if (!level)
        return std::string();
    return GetConstants().GetChild("difficulty_levels").GetChild(name).GetValue(level);
}

int GetDifficultyConstant(const std::string& name)
{
    int value = 0;
    // The result of ParseInt decides, so whatever a failed parse leaves in value is not used.
    return ParseInt(GetDifficultyConstantText(name), value) ? value : 0;
}

} // namespace kd
