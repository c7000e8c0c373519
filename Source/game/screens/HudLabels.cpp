/*
 * Turns plain numbers (lives, gems, play time, difficulty level) into the wide strings the HUD
 * labels show; the functions keep no state and work from their arguments alone.
 */
#include "game/screens/HudLabels.h"

#include <cmath>
#include <cstdio>

namespace kd {
namespace hud {

std::wstring LivesText(int lives) { return L"x " + std::to_wstring(lives < 0 ? 0 : lives); }

std::wstring GemsText(unsigned gems) { return L"x " + std::to_wstring(gems); }

std::wstring PlayTimeText(float playTimeMs)
{
    // A clock that data or a paused timer left non-finite or negative shows 0.
    const double ms = std::isfinite(playTimeMs) && playTimeMs > 0.0f ? playTimeMs : 0.0;
    const long long s = static_cast<long long>(ms / 1000.0);
    const long long hours = s / 3600;
    // Total minutes less those already counted as hours: 3725 s gives 62 - 60 = 2.
    const long long minutes = s / 60 - hours * 60;
    const long long seconds = s % 60;
    wchar_t text[64];
    std::swprintf(text, sizeof text / sizeof text[0], L"%03lld:%02lld:%02lld", hours, minutes, seconds);
    return text;
}

std::wstring DifficultyText(int level)
{
    if (level < 0 || level > 3)
        return std::wstring();
    return L"$" + std::to_wstring(237 + level);
}

} // namespace hud
} // namespace kd
