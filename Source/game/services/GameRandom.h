#pragma once
// The game's random draws. Gameplay code draws through GameRand, which is the
// platform's rand() unless a source is installed (tests install seeded or
// scripted sources so that draws are known).
#include <functional>

namespace kd {

/// The next draw, 0..RAND_MAX.
int GameRand();
/// The next draw as a fraction, 0 <= f < 1 (the draw over 2^31).
inline float GameRandFraction() { return static_cast<float>(GameRand()) / 2147483648.0f; }
/// Replaces the source; an empty function restores rand().
void SetGameRandSource(std::function<int()> source);

} // namespace kd
