#pragma once
// Decoders that turn an encoded sound file held in memory into interleaved
// 32-bit float frames: WAV (PCM 8/16/24/32-bit integer and 32-bit float) by a
// small RIFF reader, Ogg Vorbis through libvorbisfile.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace qv {
namespace sound {
namespace backend {

/// A readable, seekable source of interleaved float frames.
/// @warning The encoded data it was opened on must outlive the source.
class CPcmSource
{
public:
    virtual ~CPcmSource() = default;
    /// Channels per frame (1 or more).
    virtual int GetChannels() const = 0;
    /// Native sample rate in Hz.
    virtual int GetRate() const = 0;
    /// Total frames, or -1 when unknown.
    virtual int64_t GetLength() const = 0;
    /// Reads up to `frames` frames into `dst` (frames x channels floats);
    /// returns the frames read, 0 at the end or on a decoding error.
    virtual int Read(float* dst, int frames) = 0;
    /// Moves to a frame; false when the frame is out of range or the seek fails.
    virtual bool Seek(int64_t frame) = 0;
};

/// Why a source could not be opened.
enum class DecodeError
{
    None,
    UnknownFormat, ///< neither a RIFF/WAVE nor an Ogg Vorbis file
    Corrupt,       ///< recognised but broken or unsupported
};

/// Opens a WAV or Ogg Vorbis file held in memory; null and the reason on failure.
std::unique_ptr<CPcmSource> OpenPcmSource(const void* data, size_t size, DecodeError* error);

/// A whole decoded sound.
struct PcmData
{
    std::vector<float> Samples; ///< interleaved frames
    int Channels = 0;
    int Rate = 0;
    int64_t Frames() const { return Channels ? static_cast<int64_t>(Samples.size()) / Channels : 0; }
};

/// Decodes a whole file held in memory; false and the reason on failure.
bool DecodeWhole(const void* data, size_t size, PcmData& out, DecodeError* error);

} // namespace backend
} // namespace sound
} // namespace qv
