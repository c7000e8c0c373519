#pragma once
// Tiny sound files made in memory for the sound tests.
#include <cstdint>
#include <string>
#include <vector>

namespace soundtest {

/// A 16-bit PCM WAV file of the given interleaved samples (-1..1).
std::vector<unsigned char> MakeWav16(const std::vector<float>& samples, int channels, int rate);
/// A 32-bit float WAV file.
std::vector<unsigned char> MakeWavFloat(const std::vector<float>& samples, int channels, int rate);
/// An Ogg Vorbis file (quality 0.4) of the given interleaved samples; files
/// of other serial numbers can be joined into a chain.
std::vector<unsigned char> MakeOgg(const std::vector<float>& samples, int channels, int rate, int serial = 12345);
/// `frames` frames of a sine of `hz` at amplitude `amp`, all channels alike.
std::vector<float> Sine(int frames, int channels, int rate, double hz, float amp);
/// `frames` frames of the constant value.
std::vector<float> Constant(int frames, int channels, float value);
/// Writes bytes to a file; true on success.
bool WriteFile(const std::string& path, const std::vector<unsigned char>& bytes);

} // namespace soundtest
