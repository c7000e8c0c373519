#pragma once
// The software mixer: samples, channels and streams addressed by handles, mixed
// into interleaved stereo float frames at the output rate.
//
// Handles are non-zero 32-bit values whose top four bits tell the kind
// (sample, sample channel, file stream, push stream). A channel taken over by
// SampleGetChannel when its sample has no free playback left gets a new handle,
// so the former holder's handle goes stale instead of steering someone else's
// sound. "Bytes" are float bytes: frames x channels x 4.
//
// Every public call is safe between the main thread and the output's thread:
// one lock guards all state, held for the duration of each call and each mix.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace qv {
namespace sound {
namespace backend {

class CPcmSource;
struct PcmData;

/// Error codes of the last failed call (per thread).
enum ErrorCode
{
    ErrorOk = 0,
    ErrorMem = 1,
    ErrorHandle = 5,
    ErrorInit = 8,
    ErrorAlready = 14,
    ErrorNoChannel = 18,
    ErrorIllegalParam = 20,
    ErrorNotAvailable = 37,
    ErrorFileFormat = 41,
    ErrorCodec = 44,
    ErrorEnded = 45,
};

/// Channel attributes.
enum Attribute
{
    AttribFrequency = 1, ///< playback rate in Hz; 0 = the native rate
    AttribVolume = 2,    ///< 0..1
    AttribPan = 3,       ///< -1 (left) .. 1 (right)
};

/// Channel flags.
enum : uint32_t
{
    FlagLoop = 4,
};

/// Channel activity.
enum Activity
{
    ActiveStopped = 0, ///< never started, stopped or played to its end
    ActivePlaying = 1,
    ActiveStalled = 2, ///< a push stream that ran out of queued data
    ActivePaused = 3,
};

/// What ChannelGetInfo / SampleGetInfo report. The rate comes first.
struct ChannelInfo
{
    uint32_t Frequency;
    uint32_t Channels;
};

/// 64-bit error result of the byte and length queries.
constexpr uint64_t kBadBytes = ~0ull;

class CMixer
{
public:
    /// @param outputRate frames per second of the mixed output.
    explicit CMixer(int outputRate = 44100);
    ~CMixer();
    CMixer(const CMixer&) = delete;
    CMixer& operator=(const CMixer&) = delete;

    int GetOutputRate() const { return m_OutputRate; }

    /// Adds `frames` stereo frames (2 x frames floats) of every playing channel
    /// to `out`, which is cleared first. Called by the output.
    void Mix(float* out, int frames);

    /// Decodes a whole WAV or Ogg Vorbis file from memory. The data may be
    /// released right after. At most `maxPlaybacks` channels (at least 1).
    uint32_t SampleLoad(const void* data, size_t size, int maxPlaybacks);
    bool SampleFree(uint32_t sample);
    /// A new channel of the sample (native rate, volume 1, centred, no loop,
    /// stopped). When all playbacks exist, the least recently started one that
    /// is not playing, else the least recently started, is taken over under a
    /// new handle.
    uint32_t SampleGetChannel(uint32_t sample);
    bool SampleGetInfo(uint32_t sample, ChannelInfo* info);

    /// A stream decoded progressively from caller-owned memory.
    /// @warning the data must stay valid until the stream is freed.
    uint32_t StreamCreateFile(const void* data, size_t size);
    /// A push stream of interleaved 32-bit float frames.
    uint32_t StreamCreatePush(int frequency, int channels);
    /// Queues float data on a push stream; the bytes now queued, or -1.
    int64_t StreamPutData(uint32_t stream, const void* buffer, uint32_t bytes);
    bool StreamFree(uint32_t stream);

    bool ChannelGetInfo(uint32_t handle, ChannelInfo* info);
    /// Length in bytes (samples, sample channels and file streams).
    uint64_t ChannelGetLength(uint32_t handle);
    double ChannelBytes2Seconds(uint32_t handle, uint64_t bytes);
    uint64_t ChannelSeconds2Bytes(uint32_t handle, double seconds);
    /// restart: from the beginning (a push stream drops its queue); otherwise
    /// resumes where it is (a channel that played to its end starts over).
    bool ChannelPlay(uint32_t handle, bool restart);
    bool ChannelPause(uint32_t handle);
    bool ChannelStop(uint32_t handle);
    int ChannelIsActive(uint32_t handle);
    bool ChannelGetAttribute(uint32_t handle, int attribute, float* value);
    bool ChannelSetAttribute(uint32_t handle, int attribute, float value);
    uint64_t ChannelGetPosition(uint32_t handle);
    bool ChannelSetPosition(uint32_t handle, uint64_t bytes);
    /// Sets the flags selected by `mask` to those of `flags`; returns the new
    /// flags, or ~0u on error.
    uint32_t ChannelFlags(uint32_t handle, uint32_t flags, uint32_t mask);

    /// Frees every sample, channel and stream.
    void FreeAll();
    /// Stops every channel (they stay usable).
    void StopAll();

    /// The error code of this thread's last call (ErrorOk after a success).
    static int GetLastError();

private:
    struct Sample;
    struct Voice;

    Voice* FindVoice(uint32_t handle);
    Sample* FindSample(uint32_t handle);
    uint32_t NewHandle(uint32_t kind);
    void MixVoice(Voice& v, float* out, int frames);
    void MixSampleVoice(Voice& v, float* out, int frames, double step, float gl, float gr);
    void MixFileStream(Voice& v, float* out, int frames, double step, float gl, float gr);
    void MixPushStream(Voice& v, float* out, int frames, double step, float gl, float gr);
    void FillStage(Voice& v, int64_t wanted);
    void ResetVoice(Voice& v);
    void RemoveChannelOf(Sample& s, uint32_t handle);

    const int m_OutputRate;
    std::mutex m_Lock;
    std::unordered_map<uint32_t, std::unique_ptr<Sample>> m_Samples;
    std::unordered_map<uint32_t, std::unique_ptr<Voice>> m_Voices;
    uint32_t m_NextId = 1;
    uint64_t m_StartSerial = 0;
};

} // namespace backend
} // namespace sound
} // namespace qv
