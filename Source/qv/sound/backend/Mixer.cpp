/*
 * Turns loaded samples, decoded file streams and pushed data into one stereo float block per Mix
 * call. Callers hold only integer handles, which are looked up in two maps under m_Lock; Mix takes
 * the same lock, so a control call takes effect between blocks and not inside one. A sample must
 * be loaded before SampleGetChannel can give a playback of it, while a stream is its own channel.
 * ChannelPlay marks a voice as playing, and the mixing code advances its position and stops it at
 * the end.
 */
#include "qv/sound/backend/Mixer.h"

#include "qv/sound/backend/PcmSource.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Design: each channel ("voice") reads float frames from a contiguous span and
// resamples them by linear interpolation at step = rate / output rate.
// - sample channels read the shared decoded sample directly;
// - file streams decode into a staging span that is topped up before each mix
//   (looping reads the source again from its start, so the seam is seamless);
// - push streams use their queue as the span; running short is "stalled".
// Interpolation needs the frame after the current one; at the very end of a
// sound the last frame is held (or frame 0 is used when looping).

namespace qv {
namespace sound {
namespace backend {

namespace {

// Kept per thread, so a failure on one thread does not overwrite the code another thread is about
// to read with GetLastError.
thread_local int t_LastError = ErrorOk;

// The kind sits in the top four bits of a handle and the running id in the lower 28, so a sample
// and a channel can never share a handle value. ChannelGetLength relies on this when it tries the
// sample map before the voice map.
enum : uint32_t
{
    KindSample = 1u << 28,
    KindChannel = 2u << 28,
    KindFileStream = 3u << 28,
    KindPushStream = 4u << 28,
    KindMask = 0xFu << 28,
};

// Records the code and passes the result through, so a caller can fail in a single return
// statement with whatever value means failure there: 0, false, -1 or kBadBytes.
template <typename T>
T Fail(int code, T result)
{
    t_LastError = code;
    return result;
}

bool Ok()
{
    t_LastError = ErrorOk;
    return true;
}

// Adds frames of `src` (ch channels, `avail` frames) starting at `pos` to the
// stereo `out` until n frames are done or the next frame would be needed past
// the span. Returns the frames produced.
int MixSpan(const float* src, int ch, int64_t avail, double& pos, double step, float gl, float gr,
            float* out, int n)
{
    // The output is added to, not overwritten, so voices can be summed. pos is never negative
    // here, so the cast to an integer rounds down. With frames 0.2 and 0.6 and a fraction of 0.25,
    // the result is 0.2 + 0.4 * 0.25 = 0.3.
    int i = 0;
    if (ch == 1)
    {
        for (; i < n; ++i)
        {
            int64_t ip = static_cast<int64_t>(pos);
            // Stops one frame short of the end because the next frame is read too. With avail 4,
            // position 2.5 still mixes frames 2 and 3, while position 3.0 leaves the loop and the
            // caller decides what follows frame 3.
            if (ip + 1 >= avail)
                break;
            float f = static_cast<float>(pos - static_cast<double>(ip));
            float a = src[ip];
            float s = a + (src[ip + 1] - a) * f;
            out[2 * i] += s * gl;
            out[2 * i + 1] += s * gr;
            pos += step;
        }
    }
    else
    {
        // The stride is ch, but just the first two channels of each frame are heard; sources with
        // more channels have the rest skipped.
        for (; i < n; ++i)
        {
            int64_t ip = static_cast<int64_t>(pos);
            if (ip + 1 >= avail)
                break;
            float f = static_cast<float>(pos - static_cast<double>(ip));
            const float* a = src + ip * ch;
            const float* b = a + ch;
            out[2 * i] += (a[0] + (b[0] - a[0]) * f) * gl;
            out[2 * i + 1] += (a[1] + (b[1] - a[1]) * f) * gr;
            pos += step;
        }
    }
    return i;
}

// One frame interpolated between frame a and frame b (either may be the same).
void MixOne(const float* a, const float* b, int ch, float f, float gl, float gr, float* out)
{
    float l = a[0] + (b[0] - a[0]) * f;
    float r = ch == 1 ? l : a[1] + (b[1] - a[1]) * f;
    out[0] += l * gl;
    out[1] += r * gr;
}

} // namespace

// Channels lists the handles of the playbacks made from this sample. It must match the voices in
// the map, since its size is what SampleGetChannel compares with MaxPlaybacks.
struct CMixer::Sample
{
    std::shared_ptr<PcmData> Pcm;
    int MaxPlaybacks = 1;
    std::vector<uint32_t> Channels;
};

// One playing or playable sound of any kind. Stage holds StageFrames * Channels floats between
// calls, and Pos counts frames from Stage[0], or from the start of Pcm for a sample channel.
// Whoever removes frames from the front of Stage must lower Pos and raise StageBase by the same
// number.
struct CMixer::Voice
{
    uint32_t Handle = 0;
    uint32_t Kind = 0;
    uint32_t SampleHandle = 0;
    std::shared_ptr<PcmData> Pcm;         // sample channels
    std::unique_ptr<CPcmSource> Source;   // file streams
    std::vector<float> Stage;             // file streams: decoded span; push streams: the queue
    int64_t StageFrames = 0;
    int64_t StageBase = 0;                // file streams: source frame of Stage[0] (loops included)
    bool SourceEnded = false;
    int Channels = 1;
    int NativeRate = 44100;
    int64_t Length = -1;                  // frames; -1 unknown / push
    float Rate = 0.0f;                    // attribute; 0 = native
    float Volume = 1.0f;
    float Pan = 0.0f;
    uint32_t Flags = 0;
    int State = ActiveStopped;
    // Set when the mixer reaches the end, not by ChannelStop. It makes the next ChannelPlay start
    // over, whereas a sample channel or file stream stopped midway goes on from where it was.
    bool Ended = false;
    double Pos = 0.0;                     // within the span
    // Order of starts, used to find the oldest playback when one has to be taken over.
    uint64_t StartSerial = 0;
};

// A rate of zero or less becomes 44100, which also keeps the division in MixVoice valid.
CMixer::CMixer(int outputRate) : m_OutputRate(outputRate > 0 ? outputRate : 44100) {}

// Defined here because the maps own Sample and Voice objects, whose full types are known in this
// file.
CMixer::~CMixer() = default;

int CMixer::GetLastError() { return t_LastError; }

// Called with m_Lock held, as are FindVoice and FindSample. When the low 28 bits wrap round to
// zero, that id is skipped and the next one taken.
uint32_t CMixer::NewHandle(uint32_t kind)
{
    uint32_t id = m_NextId++ & ~KindMask;
    if (id == 0)
        id = m_NextId++ & ~KindMask;
    return kind | id;
}

CMixer::Voice* CMixer::FindVoice(uint32_t handle)
{
    auto it = m_Voices.find(handle);
    return it == m_Voices.end() ? nullptr : it->second.get();
}

CMixer::Sample* CMixer::FindSample(uint32_t handle)
{
    auto it = m_Samples.find(handle);
    return it == m_Samples.end() ? nullptr : it->second.get();
}

// ---------------------------------------------------------------------------
// Samples

uint32_t CMixer::SampleLoad(const void* data, size_t size, int maxPlaybacks)
{
    // Decoding happens before the lock is taken, so a long file does not hold up Mix.
    auto pcm = std::make_shared<PcmData>();
    DecodeError err = DecodeError::None;
    if (!DecodeWhole(data, size, *pcm, &err))
        return Fail<uint32_t>(err == DecodeError::UnknownFormat ? ErrorFileFormat : ErrorCodec, 0);
    std::unique_ptr<Sample> s(new Sample);
    s->Pcm = std::move(pcm);
    // At least one playback is allowed; with zero, SampleGetChannel would find neither room for a
    // new channel nor an old one to take over.
    s->MaxPlaybacks = std::max(1, maxPlaybacks);
    std::lock_guard<std::mutex> lock(m_Lock);
    uint32_t h = NewHandle(KindSample);
    m_Samples[h] = std::move(s);
    Ok();
    return h;
}

bool CMixer::SampleFree(uint32_t sample)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    auto it = m_Samples.find(sample);
    if (it == m_Samples.end())
        return Fail(ErrorHandle, false);
    // The playbacks go with their sample, even while playing, and their handles are unknown from
    // then on.
    for (uint32_t ch : it->second->Channels)
        m_Voices.erase(ch);
    m_Samples.erase(it);
    return Ok();
}

void CMixer::RemoveChannelOf(Sample& s, uint32_t handle)
{
    s.Channels.erase(std::remove(s.Channels.begin(), s.Channels.end(), handle), s.Channels.end());
}

uint32_t CMixer::SampleGetChannel(uint32_t sample)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    Sample* s = FindSample(sample);
    if (!s)
        return Fail<uint32_t>(ErrorHandle, 0);
    std::unique_ptr<Voice> v;
    if (static_cast<int>(s->Channels.size()) >= s->MaxPlaybacks)
    {
        // Take over a playback: an idle one first, then the oldest start.
        Voice* best = nullptr;
        for (uint32_t h : s->Channels)
        {
            Voice* c = FindVoice(h);
            if (!c)
                continue;
            // Only a stopped channel counts as idle; a paused one competes with the playing ones.
            // With channel A started 5th and B started 3rd, both playing, B is taken; if A has
            // stopped, A is taken although it started later.
            bool idle = c->State == ActiveStopped;
            bool bestIdle = best && best->State == ActiveStopped;
            if (!best || (idle && !bestIdle) || (idle == bestIdle && c->StartSerial < best->StartSerial))
                best = c;
        }
        if (!best)
            return Fail<uint32_t>(ErrorNoChannel, 0);
        // The voice object is reused but leaves the map under its old handle and returns under a
        // new one. Whoever still holds the old handle gets ErrorHandle instead of controlling the
        // new playback.
        auto it = m_Voices.find(best->Handle);
        v = std::move(it->second);
        m_Voices.erase(it);
        RemoveChannelOf(*s, v->Handle);
    }
    else
    {
        v.reset(new Voice);
        v->Kind = KindChannel;
        v->SampleHandle = sample;
        v->Pcm = s->Pcm;
        v->Channels = s->Pcm->Channels;
        v->NativeRate = s->Pcm->Rate;
        v->Length = s->Pcm->Frames();
    }
    // Runs for new and reused voices alike, so no volume, pan, loop flag or position carries over
    // from the previous playback.
    v->Rate = 0.0f;
    v->Volume = 1.0f;
    v->Pan = 0.0f;
    v->Flags = 0;
    v->State = ActiveStopped;
    v->Ended = false;
    v->Pos = 0.0;
    v->StartSerial = 0;
    v->Handle = NewHandle(KindChannel);
    uint32_t h = v->Handle;
    s->Channels.push_back(h);
    m_Voices[h] = std::move(v);
    Ok();
    return h;
}

bool CMixer::SampleGetInfo(uint32_t sample, ChannelInfo* info)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    Sample* s = FindSample(sample);
    if (!s || !info)
        return Fail(s ? ErrorIllegalParam : ErrorHandle, false);
    info->Frequency = static_cast<uint32_t>(s->Pcm->Rate);
    info->Channels = static_cast<uint32_t>(s->Pcm->Channels);
    return Ok();
}

// ---------------------------------------------------------------------------
// Streams

uint32_t CMixer::StreamCreateFile(const void* data, size_t size)
{
    // Only the source is opened here, and that outside the lock. Frames are decoded later in
    // FillStage, during Mix.
    DecodeError err = DecodeError::None;
    std::unique_ptr<CPcmSource> src = OpenPcmSource(data, size, &err);
    if (!src)
        return Fail<uint32_t>(err == DecodeError::UnknownFormat ? ErrorFileFormat : ErrorCodec, 0);
    std::unique_ptr<Voice> v(new Voice);
    v->Kind = KindFileStream;
    v->Channels = src->GetChannels();
    v->NativeRate = src->GetRate();
    v->Length = src->GetLength();
    v->Source = std::move(src);
    std::lock_guard<std::mutex> lock(m_Lock);
    v->Handle = NewHandle(KindFileStream);
    uint32_t h = v->Handle;
    m_Voices[h] = std::move(v);
    Ok();
    return h;
}

// Push data is 32-bit float, interleaved by channel. Length keeps its default of -1, so
// ChannelGetLength reports ErrorNotAvailable for these streams.
uint32_t CMixer::StreamCreatePush(int frequency, int channels)
{
    if (frequency < 1000 || frequency > 384000 || channels < 1 || channels > 8)
        return Fail<uint32_t>(ErrorIllegalParam, 0);
    std::unique_ptr<Voice> v(new Voice);
    v->Kind = KindPushStream;
    v->Channels = channels;
    v->NativeRate = frequency;
    std::lock_guard<std::mutex> lock(m_Lock);
    v->Handle = NewHandle(KindPushStream);
    uint32_t h = v->Handle;
    m_Voices[h] = std::move(v);
    Ok();
    return h;
}

int64_t CMixer::StreamPutData(uint32_t stream, const void* buffer, uint32_t bytes)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    Voice* v = FindVoice(stream);
    if (!v || v->Kind != KindPushStream)
        return Fail<int64_t>(ErrorHandle, -1);
    const size_t frameBytes = sizeof(float) * v->Channels;
    // Only whole frames are accepted: for stereo a frame is 8 bytes, so 12 bytes are refused. Zero
    // bytes with a null buffer is valid and just returns the amount still queued.
    if (bytes % frameBytes != 0 || (bytes && !buffer))
        return Fail<int64_t>(ErrorIllegalParam, -1);
    // Drop what has been played, keeping the current frame for interpolation.
    int64_t played = static_cast<int64_t>(v->Pos);
    // At a step above 1 the position can jump past the end of the queue. Nothing is dropped then,
    // and the position carries over into the data appended below.
    if (played > 0 && played <= v->StageFrames)
    {
        v->Stage.erase(v->Stage.begin(), v->Stage.begin() + static_cast<ptrdiff_t>(played * v->Channels));
        v->StageFrames -= played;
        v->StageBase += played;
        v->Pos -= static_cast<double>(played);
    }
    const float* f = static_cast<const float*>(buffer);
    v->Stage.insert(v->Stage.end(), f, f + bytes / sizeof(float));
    v->StageFrames += bytes / frameBytes;
    Ok();
    // Counts from the current frame on. For stereo with 10 frames queued and Pos 4.5, four are
    // dropped and Pos becomes 0.5; adding 5 frames makes 11, so 88 bytes are returned. The clamp
    // covers a position still beyond the queue.
    int64_t queued = v->StageFrames - static_cast<int64_t>(v->Pos);
    return std::max<int64_t>(0, queued) * static_cast<int64_t>(frameBytes);
}

bool CMixer::StreamFree(uint32_t stream)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    auto it = m_Voices.find(stream);
    // Sample channels are refused, because erasing one here would leave its handle in the Channels
    // list of its sample.
    if (it == m_Voices.end() || (it->second->Kind != KindFileStream && it->second->Kind != KindPushStream))
        return Fail(ErrorHandle, false);
    m_Voices.erase(it);
    return Ok();
}

// ---------------------------------------------------------------------------
// Channels

bool CMixer::ChannelGetInfo(uint32_t handle, ChannelInfo* info)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    Voice* v = FindVoice(handle);
    if (!v)
        return Fail(ErrorHandle, false);
    if (!info)
        return Fail(ErrorIllegalParam, false);
    info->Frequency = static_cast<uint32_t>(v->NativeRate);
    info->Channels = static_cast<uint32_t>(v->Channels);
    return Ok();
}

// Takes sample handles as well as channels. Lengths and positions are in bytes of decoded float
// data, whatever the file's own format: one second of 44100 Hz stereo is 44100 * 2 * 4 = 352800.
uint64_t CMixer::ChannelGetLength(uint32_t handle)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    if (Sample* s = FindSample(handle))
    {
        Ok();
        return static_cast<uint64_t>(s->Pcm->Samples.size()) * sizeof(float);
    }
    Voice* v = FindVoice(handle);
    if (!v)
        return Fail(ErrorHandle, kBadBytes);
    if (v->Length < 0)
        return Fail(ErrorNotAvailable, kBadBytes);
    Ok();
    return static_cast<uint64_t>(v->Length) * v->Channels * sizeof(float);
}

double CMixer::ChannelBytes2Seconds(uint32_t handle, uint64_t bytes)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    int rate, channels;
    if (Sample* s = FindSample(handle))
    {
        rate = s->Pcm->Rate;
        channels = s->Pcm->Channels;
    }
    else if (Voice* v = FindVoice(handle))
    {
        rate = v->NativeRate;
        channels = v->Channels;
    }
    else
        return Fail(ErrorHandle, -1.0);
    if (bytes == kBadBytes)
        return Fail(ErrorIllegalParam, -1.0);
    Ok();
    return static_cast<double>(bytes) / (sizeof(float) * channels) / rate;
}

uint64_t CMixer::ChannelSeconds2Bytes(uint32_t handle, double seconds)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    int rate, channels;
    if (Sample* s = FindSample(handle))
    {
        rate = s->Pcm->Rate;
        channels = s->Pcm->Channels;
    }
    else if (Voice* v = FindVoice(handle))
    {
        rate = v->NativeRate;
        channels = v->Channels;
    }
    else
        return Fail(ErrorHandle, kBadBytes);
    // Written as a negated comparison so that NaN is refused too. The upper bound keeps the frame
    // count well inside the integer range.
    if (!(seconds >= 0.0) || seconds > 1e7)
        return Fail(ErrorIllegalParam, kBadBytes);
    Ok();
    // Rounded to the nearest frame, so Bytes2Seconds(Seconds2Bytes(x)) == x at frame precision.
    uint64_t frames = static_cast<uint64_t>(std::llround(seconds * rate));
    return frames * channels * sizeof(float);
}

// Brings a voice back to its beginning. A file stream must seek its source and empty the stage
// together, or old decoded frames would be heard first. For a push stream, this discards all
// queued data.
void CMixer::ResetVoice(Voice& v)
{
    v.Pos = 0.0;
    v.Ended = false;
    if (v.Kind == KindFileStream)
    {
        v.Source->Seek(0);
        v.Stage.clear();
        v.StageFrames = 0;
        v.StageBase = 0;
        v.SourceEnded = false;
    }
    else if (v.Kind == KindPushStream)
    {
        v.Stage.clear();
        v.StageFrames = 0;
        v.StageBase = 0;
    }
}

bool CMixer::ChannelPlay(uint32_t handle, bool restart)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    Voice* v = FindVoice(handle);
    if (!v)
        return Fail(ErrorHandle, false);
    // A paused or stopped voice that has not ended keeps its position, so this call also serves as
    // resume.
    if (restart || v->Ended)
        ResetVoice(*v);
    // Resuming counts as a new start and makes the channel the youngest for takeover; calling play
    // on a channel already playing, without restart, does not change its place.
    if (restart || v->State != ActivePlaying)
        v->StartSerial = ++m_StartSerial;
    v->State = ActivePlaying;
    return Ok();
}

bool CMixer::ChannelPause(uint32_t handle)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    Voice* v = FindVoice(handle);
    if (!v)
        return Fail(ErrorHandle, false);
    if (v->State != ActivePlaying)
        return Fail(v->State == ActivePaused ? ErrorAlready : ErrorNotAvailable, false);
    v->State = ActivePaused;
    return Ok();
}

bool CMixer::ChannelStop(uint32_t handle)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    Voice* v = FindVoice(handle);
    if (!v)
        return Fail(ErrorHandle, false);
    v->State = ActiveStopped;
    if (v->Kind == KindPushStream)
        ResetVoice(*v);
    return Ok();
}

int CMixer::ChannelIsActive(uint32_t handle)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    Voice* v = FindVoice(handle);
    if (!v)
    {
        t_LastError = ErrorHandle;
        return ActiveStopped;
    }
    t_LastError = ErrorOk;
    // The same test that ends MixSpan: with a single frame queued there is nothing to interpolate
    // towards, so the stream is stalled. This is worked out on request and never stored in State.
    if (v->State == ActivePlaying && v->Kind == KindPushStream && static_cast<int64_t>(v->Pos) + 1 >= v->StageFrames)
        return ActiveStalled;
    return v->State;
}

bool CMixer::ChannelGetAttribute(uint32_t handle, int attribute, float* value)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    Voice* v = FindVoice(handle);
    if (!v)
        return Fail(ErrorHandle, false);
    if (!value)
        return Fail(ErrorIllegalParam, false);
    switch (attribute)
    {
    case AttribFrequency: *value = v->Rate == 0.0f ? static_cast<float>(v->NativeRate) : v->Rate; break;
    case AttribVolume: *value = v->Volume; break;
    case AttribPan: *value = v->Pan; break;
    default: return Fail(ErrorIllegalParam, false);
    }
    return Ok();
}

bool CMixer::ChannelSetAttribute(uint32_t handle, int attribute, float value)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    Voice* v = FindVoice(handle);
    if (!v)
        return Fail(ErrorHandle, false);
    if (!std::isfinite(value))
        return Fail(ErrorIllegalParam, false);
    switch (attribute)
    {
    case AttribFrequency:
        // 0 means the native rate; others are kept to a range the resampler handles.
        v->Rate = value <= 0.0f ? 0.0f : std::min(std::max(value, 100.0f), 1000000.0f);
        break;
    case AttribVolume: v->Volume = std::min(std::max(value, 0.0f), 1.0f); break;
    case AttribPan: v->Pan = std::min(std::max(value, -1.0f), 1.0f); break;
    default: return Fail(ErrorIllegalParam, false);
    }
    return Ok();
}

uint64_t CMixer::ChannelGetPosition(uint32_t handle)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    Voice* v = FindVoice(handle);
    if (!v)
        return Fail(ErrorHandle, kBadBytes);
    int64_t frame = static_cast<int64_t>(v->Pos);
    // Pos is relative to the stage, so streams add the frames already dropped from it. A looping
    // file keeps counting across its loops: with length 100, StageBase 240 and Pos 10, frame 250
    // is reported as 50.
    if (v->Kind != KindChannel)
        frame += v->StageBase;
    if (v->Length > 0)
        frame = (v->Kind != KindChannel && (v->Flags & FlagLoop)) ? frame % v->Length : std::min(frame, v->Length);
    Ok();
    return static_cast<uint64_t>(std::max<int64_t>(0, frame)) * v->Channels * sizeof(float);
}

bool CMixer::ChannelSetPosition(uint32_t handle, uint64_t bytes)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    Voice* v = FindVoice(handle);
    if (!v)
        return Fail(ErrorHandle, false);
    if (v->Kind == KindPushStream)
        return Fail(ErrorNotAvailable, false);
    // Rounds down to a whole frame. The length itself is an accepted position, and the check is
    // skipped when the length is unknown.
    uint64_t frame = bytes / (sizeof(float) * v->Channels);
    if (v->Length >= 0 && frame > static_cast<uint64_t>(v->Length))
        return Fail(ErrorIllegalParam, false);
    // Without this, playing after a seek on a finished channel would start from the beginning
    // instead of the chosen position.
    v->Ended = false;
    if (v->Kind == KindChannel)
    {
        v->Pos = static_cast<double>(frame);
        return Ok();
    }
    if (!v->Source->Seek(static_cast<int64_t>(frame)))
        return Fail(ErrorIllegalParam, false);
    v->Stage.clear();
    v->StageFrames = 0;
    v->StageBase = static_cast<int64_t>(frame);
    v->SourceEnded = false;
    v->Pos = 0.0;
    return Ok();
}

// Only bits set in mask change, so a mask of 0 reads the current flags.
uint32_t CMixer::ChannelFlags(uint32_t handle, uint32_t flags, uint32_t mask)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    Voice* v = FindVoice(handle);
    if (!v)
        return Fail(ErrorHandle, ~0u);
    // Only the loop flag means something here; other bits are not kept.
    v->Flags = ((v->Flags & ~mask) | (flags & mask)) & FlagLoop;
    Ok();
    return v->Flags;
}

void CMixer::FreeAll()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Voices.clear();
    m_Samples.clear();
}

// Changes the state alone; unlike ChannelStop, it leaves the queue of a push stream in place.
void CMixer::StopAll()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    for (auto& kv : m_Voices)
        kv.second->State = ActiveStopped;
}

// ---------------------------------------------------------------------------
// Mixing

void CMixer::Mix(float* out, int frames)
{
    std::memset(out, 0, sizeof(float) * 2 * static_cast<size_t>(frames));
    std::lock_guard<std::mutex> lock(m_Lock);
    for (auto& kv : m_Voices)
        if (kv.second->State == ActivePlaying)
            MixVoice(*kv.second, out, frames);
    // Clamped once after all voices are added, so two voices at 0.8 and 0.7 give 1.5 and come out
    // as 1.0.
    for (int i = 0; i < 2 * frames; ++i)
        out[i] = std::min(1.0f, std::max(-1.0f, out[i]));
}

void CMixer::MixVoice(Voice& v, float* out, int frames)
{
    double rate = v.Rate == 0.0f ? v.NativeRate : v.Rate;
    // Source frames advanced per output frame: 22050 Hz played at 44100 Hz gives 0.5, so each
    // source frame spans two output frames.
    double step = rate / m_OutputRate;
    // Pan lowers the far side and never raises the near one. Pan 0 leaves both at full volume,
    // while 0.5 gives left 0.5 and right 1.0.
    float gl = v.Volume * std::min(1.0f, 1.0f - v.Pan);
    float gr = v.Volume * std::min(1.0f, 1.0f + v.Pan);
    switch (v.Kind)
    {
    case KindChannel: MixSampleVoice(v, out, frames, step, gl, gr); break;
    case KindFileStream: MixFileStream(v, out, frames, step, gl, gr); break;
    case KindPushStream: MixPushStream(v, out, frames, step, gl, gr); break;
    default: break;
    }
}

// Alternates between MixSpan for the bulk and MixOne for the last frame, which has no successor in
// the span. With length 4 and position 3.5, a looping channel blends frame 3 and frame 0 half and
// half; otherwise frame 3 is held.
void CMixer::MixSampleVoice(Voice& v, float* out, int frames, double step, float gl, float gr)
{
    const float* src = v.Pcm->Samples.data();
    const int ch = v.Channels;
    const int64_t len = v.Length;
    const bool loop = (v.Flags & FlagLoop) != 0;
    int done = 0;
    while (done < frames)
    {
        if (len <= 0)
            break;
        done += MixSpan(src, ch, len, v.Pos, step, gl, gr, out + 2 * done, frames - done);
        if (done == frames)
            break;
        int64_t ip = static_cast<int64_t>(v.Pos);
        if (ip < len)
        {
            // The last frame: towards frame 0 when looping, else held.
            const float* a = src + ip * ch;
            MixOne(a, loop ? src : a, ch, static_cast<float>(v.Pos - static_cast<double>(ip)), gl, gr, out + 2 * done);
            v.Pos += step;
            ++done;
            continue;
        }
        if (!loop)
            break;
        // The remainder is used because a large step can pass a short sample more than once:
        // length 3 and position 10.5 give 1.5. Keeping the fraction avoids a jump in timing at the
        // seam.
        v.Pos = std::fmod(v.Pos, static_cast<double>(len));
    }
    // Also handles a block that is filled exactly as the sound ends, so the channel reads as
    // stopped straight away and not one block later. A looping position is wrapped here, since
    // ChannelGetPosition does not wrap sample channels.
    if (done < frames || v.Pos >= static_cast<double>(len))
    {
        if (!loop || len <= 0)
        {
            v.State = ActiveStopped;
            v.Ended = true;
            v.Pos = static_cast<double>(std::max<int64_t>(0, len));
        }
        else
            v.Pos = std::fmod(v.Pos, static_cast<double>(len));
    }
}

// Makes the stage hold at least wanted frames, counted from Stage[0], unless the source ends. With
// 10 frames, Pos 8.5 and wanted 20, eight are dropped, leaving 2 frames, Pos 0.5 and wanted 12, so
// 10 more are read.
void CMixer::FillStage(Voice& v, int64_t wanted)
{
    if (v.StageFrames >= wanted || v.SourceEnded)
        return;
    const int ch = v.Channels;
    // Drop frames already passed, keeping the current one.
    int64_t drop = std::min<int64_t>(static_cast<int64_t>(v.Pos), v.StageFrames);
    if (drop > 0)
    {
        v.Stage.erase(v.Stage.begin(), v.Stage.begin() + static_cast<ptrdiff_t>(drop * ch));
        v.StageFrames -= drop;
        v.StageBase += drop;
        v.Pos -= static_cast<double>(drop);
        wanted -= drop;
    }
    // Sized in advance so that Read can write straight behind the frames kept; the unfilled tail
    // is cut off again after the loop.
    v.Stage.resize(static_cast<size_t>(std::max(wanted, v.StageFrames)) * ch);
    bool rewound = false;
    while (v.StageFrames < wanted)
    {
        int n = v.Source->Read(v.Stage.data() + v.StageFrames * ch, static_cast<int>(wanted - v.StageFrames));
        if (n > 0)
        {
            v.StageFrames += n;
            rewound = false;
            continue;
        }
        // End of the source: loop by reading it again from the start (once
        // per empty read, so an empty or broken file cannot spin forever).
        if ((v.Flags & FlagLoop) && !rewound && v.Source->Seek(0))
        {
            rewound = true;
            continue;
        }
        // Stays set until ResetVoice or ChannelSetPosition clears it, so an ended source is not
        // read again in every block.
        v.SourceEnded = true;
        break;
    }
    v.Stage.resize(static_cast<size_t>(v.StageFrames) * ch);
}

void CMixer::MixFileStream(Voice& v, float* out, int frames, double step, float gl, float gr)
{
    const int ch = v.Channels;
    int done = 0;
    while (done < frames)
    {
        // The extra 2 covers the fraction cut off by the cast and the frame after the last
        // position. With Pos 0.5, 4 frames and step 1.5, wanted is 6 + 2 = 8; the last output sits
        // at 5.0 and reads frames 5 and 6.
        int64_t wanted = static_cast<int64_t>(v.Pos + (frames - done) * step) + 2;
        FillStage(v, wanted);
        int k = MixSpan(v.Stage.data(), ch, v.StageFrames, v.Pos, step, gl, gr, out + 2 * done, frames - done);
        done += k;
        if (done == frames)
            break;
        if (!v.SourceEnded)
        {
            if (k == 0 && v.StageFrames >= wanted)
                break; // cannot happen; guards against a stuck loop
            continue;
        }
        int64_t ip = static_cast<int64_t>(v.Pos);
        if (ip < v.StageFrames)
        {
            const float* a = v.Stage.data() + ip * ch;
            // Holds the last decoded frame until the position leaves it. With 10 frames and step
            // 0.5, positions 9.0 and 9.5 both output frame 9, and at 10.0 the voice ends.
            MixOne(a, a, ch, 0.0f, gl, gr, out + 2 * done);
            v.Pos += step;
            ++done;
            continue;
        }
        v.State = ActiveStopped;
        v.Ended = true;
        break;
    }
}

// The count from MixSpan is not needed: the rest of the block is already silent because Mix
// cleared it. The state stays playing and the last frame stays queued, so the next data is
// interpolated on from it.
void CMixer::MixPushStream(Voice& v, float* out, int frames, double step, float gl, float gr)
{
    // Runs dry quietly ("stalled") and goes on when more data is queued.
    MixSpan(v.Stage.data(), v.Channels, v.StageFrames, v.Pos, step, gl, gr, out, frames);
}

} // namespace backend
} // namespace sound
} // namespace qv
