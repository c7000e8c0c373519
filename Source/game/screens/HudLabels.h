#pragma once
// The texts of the heads-up display's labels, kept apart from the window so
// they can be checked on their own.
#include <string>

namespace kd {
namespace hud {

/// "x " and the count; a negative count (the moment of losing) shows 0.
std::wstring LivesText(int lives);
/// "x " and the count.
std::wstring GemsText(unsigned gems);
/// The play time in whole seconds as hours (three digits), minutes and
/// seconds (two digits each): 3725 s is "001:02:05".
std::wstring PlayTimeText(float playTimeMs);
/// The string-table reference "$237".."$240" naming difficulty level 0..3;
/// empty for any other level (the label then keeps its text).
std::wstring DifficultyText(int level);

} // namespace hud
} // namespace kd
