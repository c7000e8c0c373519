#pragma once
// The game's sounds and music, synthesised: every sound effect as a short
// mono WAV under "sounds/" and the tunes as Ogg Vorbis under "music/".
#include <filesystem>

namespace makedata {

/// Writes every sound effect into `out`; false (reported on the standard
/// error) when a file cannot be written.
bool MakeSounds(const std::filesystem::path& out);
/// Writes every tune into `out`; false (reported) when one cannot be written.
bool MakeMusic(const std::filesystem::path& out);

} // namespace makedata
