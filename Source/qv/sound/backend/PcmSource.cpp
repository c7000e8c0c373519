/*
 * Turns WAV and Ogg Vorbis bytes in memory into interleaved float frames behind one pull
 * interface. OpenPcmSource looks at the first four bytes and hands over to the matching reader,
 * whose Open checks the headers before a source exists, so Read and Seek can rely on sane rates
 * and channel counts. The WAV reader converts samples straight from the caller's bytes, while the
 * Ogg reader decodes blocks into a buffer and resamples and downmixes from there. DecodeWhole
 * drains either kind into one array. Sources keep a read position and a pointer to the caller's
 * data and take no lock, so calls on one source must not overlap.
 */
#include "qv/sound/backend/PcmSource.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>

namespace qv {
namespace sound {
namespace backend {

namespace {

// Assembles little-endian bytes one at a time, so neither the alignment of p nor the byte order of
// the machine matters.
uint16_t ReadU16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t ReadU32(const unsigned char* p)
{
    // Each byte is widened to unsigned before shifting, because a top byte of 128 or more shifted
    // by 24 would not fit a signed int.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// ---------------------------------------------------------------------------
// WAV: reads the sample data in place; nothing is copied up front.
class CWavSource final : public CPcmSource
{
public:
    // Walks the RIFF chunks for the format and the sample data, then checks that Convert can
    // handle the format. The error is preset to Corrupt, so every plain null return after the
    // signature test reports that reason.
    static std::unique_ptr<CPcmSource> Open(const unsigned char* data, size_t size, DecodeError* error)
    {
        *error = DecodeError::Corrupt;
        if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
        {
            *error = DecodeError::UnknownFormat;
            return nullptr;
        }
        const unsigned char* fmt = nullptr;
        size_t fmtSize = 0;
        const unsigned char* pcm = nullptr;
        size_t pcmSize = 0;
        size_t at = 12;
        // A chunk needs its 8-byte header inside the file. This condition also keeps the
        // subtraction for avail from wrapping below zero.
        while (at + 8 <= size)
        {
            size_t chunk = ReadU32(data + at + 4);
            size_t body = at + 8;
            size_t avail = size - body;
            if (std::memcmp(data + at, "fmt ", 4) == 0 && chunk <= avail)
            {
                fmt = data + body;
                fmtSize = chunk;
            }
            else if (std::memcmp(data + at, "data", 4) == 0)
            {
                // A truncated file keeps what it has; writers that leave the
                // size at 0 or ~0 while streaming mean "to the end".
                pcm = data + body;
                pcmSize = std::min(chunk == 0 ? avail : chunk, avail);
            }
            // Stopping here keeps a huge declared size from being added to the position, which
            // must stay near the end of the file at most.
            if (chunk > avail)
                break;
            // RIFF pads chunks to even length and leaves the pad byte out of the size: a 17-byte
            // chunk moves the position by 18 after its header.
            at = body + chunk + (chunk & 1);
        }
        // 16 bytes is the least that covers the bit depth at offset 14. The extensible format
        // below needs 26, since its sub-format starts at offset 24.
        if (!fmt || fmtSize < 16 || !pcm)
            return nullptr;
        unsigned format = ReadU16(fmt);
        int channels = ReadU16(fmt + 2);
        uint32_t rate = ReadU32(fmt + 4);
        int bits = ReadU16(fmt + 14);
        if (format == 0xFFFE && fmtSize >= 26)
            format = ReadU16(fmt + 24); // first two bytes of the sub-format GUID
        bool isFloat = format == 3;
        if (!(format == 1 || (isFloat && bits == 32)))
            return nullptr;
        if (!isFloat && bits != 8 && bits != 16 && bits != 24 && bits != 32)
            return nullptr;
        // Nonzero channels and an accepted bit depth also keep the frame count division below from
        // dividing by zero.
        if (channels < 1 || channels > 8 || rate < 1000 || rate > 384000)
            return nullptr;
        std::unique_ptr<CWavSource> s(new CWavSource);
        s->m_Data = pcm;
        s->m_Channels = channels;
        s->m_Rate = static_cast<int>(rate);
        s->m_BytesPerSample = bits / 8;
        s->m_Float = isFloat;
        // Integer division drops an incomplete last frame: 10 bytes of 16-bit stereo, at 4 bytes a
        // frame, give 2 frames.
        s->m_Frames = static_cast<int64_t>(pcmSize / (s->m_BytesPerSample * channels));
        *error = DecodeError::None;
        return std::unique_ptr<CPcmSource>(s.release());
    }

    int GetChannels() const override { return m_Channels; }
    int GetRate() const override { return m_Rate; }
    int64_t GetLength() const override { return m_Frames; }

    int Read(float* dst, int frames) override
    {
        // Clamping to the frames left keeps the reads inside the sample data. At the end n is 0
        // and dst is left untouched.
        int64_t n = std::min<int64_t>(frames, m_Frames - m_Pos);
        if (n <= 0)
            return 0;
        const size_t count = static_cast<size_t>(n) * m_Channels;
        const unsigned char* p = m_Data + static_cast<size_t>(m_Pos) * m_Channels * m_BytesPerSample;
        for (size_t i = 0; i < count; ++i, p += m_BytesPerSample)
            dst[i] = Convert(p);
        m_Pos += n;
        return static_cast<int>(n);
    }

    bool Seek(int64_t frame) override
    {
        // Seeking to exactly the frame count is allowed; the next Read then returns 0.
        if (frame < 0 || frame > m_Frames)
            return false;
        m_Pos = frame;
        return true;
    }

private:
    float Convert(const unsigned char* p) const
    {
        switch (m_BytesPerSample)
        {
        // 8-bit WAV samples are unsigned with silence at 128, so 0 becomes -1.0 and 255 becomes
        // about 0.992.
        case 1: return (static_cast<int>(p[0]) - 128) / 128.0f;
        case 2: return static_cast<int16_t>(ReadU16(p)) / 32768.0f;
        case 3:
        {
            // The three bytes go into the top of the word so that their sign bit becomes the sign
            // bit of the int32. The bytes 00 00 80 give -1.0 after the division by 2^31, with no
            // separate sign extension.
            int32_t v = static_cast<int32_t>((static_cast<uint32_t>(p[0]) << 8) | (static_cast<uint32_t>(p[1]) << 16) |
                                             (static_cast<uint32_t>(p[2]) << 24));
            return static_cast<float>(v / 2147483648.0);
        }
        default:
        {
            uint32_t u = ReadU32(p);
            if (m_Float)
            {
                float f;
                std::memcpy(&f, &u, 4);
                return f == f ? f : 0.0f; // NaN in data would poison the whole mix
            }
            return static_cast<float>(static_cast<int32_t>(u) / 2147483648.0);
        }
        }
    }

    const unsigned char* m_Data = nullptr;
    int m_Channels = 0;
    int m_Rate = 0;
    int m_BytesPerSample = 2;
    bool m_Float = false;
    int64_t m_Frames = 0;
    int64_t m_Pos = 0;
};

// ---------------------------------------------------------------------------
// Ogg Vorbis over memory through libvorbisfile's callbacks.
struct MemoryFile
{
    const unsigned char* Data;
    size_t Size;
    size_t Pos;
};

// Follows the fread contract: only whole items are copied, and their number is returned, not the
// bytes. Pos never exceeds Size, which MemSeek also keeps, so the subtraction cannot wrap.
size_t MemRead(void* ptr, size_t size, size_t nmemb, void* source)
{
    MemoryFile* f = static_cast<MemoryFile*>(source);
    if (size == 0)
        return 0;
    size_t n = std::min(nmemb, (f->Size - f->Pos) / size);
    std::memcpy(ptr, f->Data + f->Pos, n * size);
    f->Pos += n * size;
    return n;
}

// Follows the fseek contract. A target outside the data fails and leaves the position as it was;
// the end itself is a valid target.
int MemSeek(void* source, ogg_int64_t offset, int whence)
{
    MemoryFile* f = static_cast<MemoryFile*>(source);
    ogg_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<ogg_int64_t>(f->Pos)
                                                                    : static_cast<ogg_int64_t>(f->Size);
    ogg_int64_t to = base + offset;
    if (to < 0 || to > static_cast<ogg_int64_t>(f->Size))
        return -1;
    f->Pos = static_cast<size_t>(to);
    return 0;
}

// libvorbisfile finds the length of the data by seeking to the end and asking for the position.
long MemTell(void* source) { return static_cast<long>(static_cast<MemoryFile*>(source)->Pos); }

// Left and right gains of each channel of a Vorbis section, in the order the
// Vorbis format gives for its channel count (front left, centre, front right,
// surround and rear pairs, then the low-frequency channel, which is left out).
void StereoGains(int channels, std::vector<float>& left, std::vector<float>& right)
{
    // The square root of one half: a centre channel sent to both sides at this gain keeps its
    // power.
    const float h = 0.70710678f;
    struct Gain
    {
        float L, R;
    };
    static const Gain kFL{1, 0}, kFR{0, 1}, kC{h, h}, kSL{h, 0}, kSR{0, h}, kRC{0.5f, 0.5f}, kLFE{0, 0};
    // The format's channel order for one to eight channels; a ninth and later
    // channel is silent.
    static const Gain kOrders[8][8] = {
        {{1, 1}},
        {kFL, kFR},
        {kFL, kC, kFR},
        {kFL, kFR, kSL, kSR},
        {kFL, kC, kFR, kSL, kSR},
        {kFL, kC, kFR, kSL, kSR, kLFE},
        {kFL, kC, kFR, kSL, kSR, kRC, kLFE},
        {kFL, kC, kFR, kSL, kSR, kSL, kSR, kLFE},
    };
    left.clear();
    right.clear();
    if (channels < 1)
        return;
    const Gain* order = kOrders[std::min(channels, 8) - 1];
    // Starting from zero gains is what makes channels past the eighth silent.
    std::vector<Gain> g(static_cast<size_t>(channels), kLFE);
    for (int c = 0; c < channels && c < 8; ++c)
        g[size_t(c)] = order[c];
    // Scaled so that channels at full level together stay within full level.
    float sumL = 0, sumR = 0;
    for (const Gain& x : g)
        sumL += x.L, sumR += x.R;
    // With six channels the left sum is 1 + 0.707 + 0.707 = 2.414, so each gain is scaled by about
    // 0.414. Mono and stereo keep full gain.
    const float scale = channels > 2 ? 1.0f / std::max(sumL, sumR) : 1.0f;
    for (const Gain& x : g)
    {
        left.push_back(x.L * scale);
        right.push_back(x.R * scale);
    }
}

class COggSource final : public CPcmSource
{
public:
    static std::unique_ptr<CPcmSource> Open(const unsigned char* data, size_t size, DecodeError* error)
    {
        if (size < 4 || std::memcmp(data, "OggS", 4) != 0)
        {
            *error = DecodeError::UnknownFormat;
            return nullptr;
        }
        *error = DecodeError::Corrupt;
        std::unique_ptr<COggSource> s(new COggSource);
        // libvorbisfile keeps the address of m_File for its callbacks. It lives in the heap
        // object, so handing the unique_ptr on does not move it.
        s->m_File = MemoryFile{data, size, 0};
        // There is no close callback because the memory belongs to the caller.
        ov_callbacks cb = {MemRead, MemSeek, nullptr, MemTell};
        if (ov_open_callbacks(&s->m_File, &s->m_Vf, nullptr, 0, cb) != 0)
            return nullptr;
        // From here on the destructor must run ov_clear, which also covers the early returns
        // below.
        s->m_Open = true;
        const long links = ov_streams(&s->m_Vf);
        // Each section of a chained file is checked, not just the first, because Decode and
        // InOurRate later use every section's channel count and divide by its rate.
        for (long i = 0; i < std::max(1L, links); ++i)
        {
            vorbis_info* info = ov_info(&s->m_Vf, links > 0 ? static_cast<int>(i) : -1);
            if (!info || info->channels < 1 || info->channels > 8 || info->rate < 1000 || info->rate > 384000)
                return nullptr;
        }
        // The first section sets the layout: several channels play as a
        // stereo mix, and every later section is brought to its rate.
        vorbis_info* info = ov_info(&s->m_Vf, 0);
        s->m_Channels = std::min(info->channels, 2);
        s->m_Rate = static_cast<int>(info->rate);
        s->m_Frames = -1;
        if (ov_seekable(&s->m_Vf))
        {
            // After measuring a chain the reader may be left at the start of
            // a later section: playing starts at the first.
            if (ov_pcm_tell(&s->m_Vf) != 0 && ov_pcm_seek(&s->m_Vf, 0) != 0)
                return nullptr;
            // The length is counted in output frames: after a 44100 Hz first section, a section of
            // 48000 frames at 48000 Hz adds 44100. If a section's length is unknown, the whole
            // length becomes -1.
            int64_t total = 0;
            for (long i = 0; i < links; ++i)
            {
                const ogg_int64_t n = ov_pcm_total(&s->m_Vf, static_cast<int>(i));
                if (n < 0)
                {
                    total = -1;
                    break;
                }
                total += s->InOurRate(n, ov_info(&s->m_Vf, static_cast<int>(i))->rate);
            }
            s->m_Frames = total;
        }
        *error = DecodeError::None;
        return std::unique_ptr<CPcmSource>(s.release());
    }

    ~COggSource() override
    {
        if (m_Open)
            ov_clear(&m_Vf);
    }

    int GetChannels() const override { return m_Channels; }
    int GetRate() const override { return m_Rate; }
    int64_t GetLength() const override { return m_Frames; }

    // Walks m_Pos through the decoded buffer by m_Step and calls Decode whenever the frame after
    // the current one is missing. Fewer frames than asked for means that the stream ended or
    // decoding failed.
    int Read(float* dst, int frames) override
    {
        int done = 0;
        while (done < frames)
        {
            // Frames between two decoded ones are interpolated; the step is
            // 1 for a section of our own rate, which copies them exactly.
            while (done < frames && m_Pos + 1.0 < double(m_Count))
            {
                // At m_Pos 10.25 the output is frame 10 plus a quarter of the way to frame 11,
                // which is why the loop needs m_Pos + 1 inside the buffer.
                const size_t i = static_cast<size_t>(m_Pos);
                const float f = static_cast<float>(m_Pos - double(i));
                const float* a = m_Buffer.data() + i * size_t(m_Channels);
                const float* b = a + m_Channels;
                for (int c = 0; c < m_Channels; ++c)
                    dst[size_t(done) * size_t(m_Channels) + size_t(c)] = a[c] + (b[c] - a[c]) * f;
                ++done;
                m_Pos += m_Step;
            }
            if (done == frames)
                break;
            if (!Decode())
            {
                // The end: the last decoded frame has no successor to blend with.
                while (done < frames && m_Pos < double(m_Count))
                {
                    const float* a = m_Buffer.data() + static_cast<size_t>(m_Pos) * size_t(m_Channels);
                    std::copy(a, a + m_Channels, dst + size_t(done) * size_t(m_Channels));
                    ++done;
                    m_Pos += m_Step;
                }
                break;
            }
        }
        return done;
    }

    bool Seek(int64_t frame) override
    {
        if (frame < 0 || (m_Frames >= 0 && frame > m_Frames))
            return false;
        // Our frame to the file's own sample position, section by section.
        ogg_int64_t native = frame;
        // A single section already has the output rate, so the frame number can be used unchanged.
        const long links = ov_streams(&m_Vf);
        if (links > 1)
        {
            native = 0;
            int64_t left = frame;
            for (long i = 0; i < links; ++i)
            {
                const long rate = ov_info(&m_Vf, static_cast<int>(i))->rate;
                const ogg_int64_t n = ov_pcm_total(&m_Vf, static_cast<int>(i));
                const int64_t ours = InOurRate(n, rate);
                // The last section takes whatever remains, so a target at the very end still finds
                // a place.
                if (left < ours || i + 1 == links)
                {
                    // Converts the rest back to the section's own rate: 22050 frames into a 48000
                    // Hz section at an output rate of 44100 become 24000. The minimum keeps
                    // rounding from passing the section's end.
                    native += std::min<ogg_int64_t>(n, left * rate / m_Rate);
                    break;
                }
                native += n;
                left -= ours;
            }
        }
        if (ov_pcm_seek(&m_Vf, native) != 0)
            return false;
        // Old frames must go, or the next Read would play them and blend them into the new place.
        // m_Step can stay, since Decode sets it before the next frame is made.
        m_Buffer.clear();
        m_Count = 0;
        m_Pos = 0.0;
        return true;
    }

private:
    // Multiplies before dividing to keep precision, and rounds down.
    int64_t InOurRate(int64_t frames, long rate) const { return rate == m_Rate ? frames : frames * m_Rate / rate; }

    // Decodes the next block into the buffer, laid out in our channels; the
    // frame in use and the one after it are kept for interpolation.
    bool Decode()
    {
        for (;;)
        {
            float** planes = nullptr;
            int section = 0;
            // The planes belong to libvorbisfile and are only good until its next call, so the
            // samples are copied out at once.
            const long n = ov_read_float(&m_Vf, &planes, 1024, &section);
            if (n == OV_HOLE)
                continue; // a gap in the stream: decoding goes on after it
            // Zero is the end of the stream. Other negative codes are treated the same way, so
            // Read simply stops.
            if (n <= 0)
                return false;
            // The layout is asked for per block, as a chained file may change channels and rate
            // between sections.
            vorbis_info* info = ov_info(&m_Vf, section);
            const int have = info ? info->channels : m_Channels;
            const long rate = info ? info->rate : m_Rate;
            // Keep what is still needed of the previous block.
            const size_t keep = m_Count > 0 ? m_Count - std::min(m_Count, static_cast<size_t>(m_Pos)) : 0;
            if (keep > 0)
                std::copy(m_Buffer.end() - static_cast<ptrdiff_t>(keep * size_t(m_Channels)), m_Buffer.end(),
                          m_Buffer.begin());
            // Moves the position by the number of dropped frames. With 1024 frames and m_Pos
            // 1023.5, one frame is kept and m_Pos becomes 0.5. With a step above 1, m_Pos may lie
            // past the end, say 1025; then nothing is kept and it becomes 1, skipping into the new
            // block.
            m_Pos -= double(m_Count - keep);
            m_Count = keep;
            m_Buffer.resize((m_Count + size_t(n)) * size_t(m_Channels));
            float* out = m_Buffer.data() + m_Count * size_t(m_Channels);
            if (have == m_Channels && have <= 2)
            {
                for (long i = 0; i < n; ++i)
                    for (int c = 0; c < m_Channels; ++c)
                        out[size_t(i) * size_t(m_Channels) + size_t(c)] = planes[c][i];
            }
            else
            {
                // Reached when the section's layout differs from the output's: more than two
                // channels, or a later section that is mono in a stereo source or the reverse.
                StereoGains(have, m_GainL, m_GainR);
                for (long i = 0; i < n; ++i)
                {
                    float l = 0, r = 0;
                    for (int c = 0; c < have; ++c)
                        l += planes[c][i] * m_GainL[size_t(c)], r += planes[c][i] * m_GainR[size_t(c)];
                    if (have == 1)
                        l = r = planes[0][i];
                    // A mono source averages both sides, so a later stereo section cannot exceed
                    // full level.
                    if (m_Channels == 1)
                        out[i] = (l + r) * 0.5f;
                    else
                        out[2 * i] = l, out[2 * i + 1] = r;
                }
            }
            m_Count += size_t(n);
            // A 22050 Hz section in a 44100 Hz source gives 0.5, so two frames come out for each
            // decoded one.
            m_Step = double(rate) / double(m_Rate);
            return true;
        }
    }

    MemoryFile m_File{};
    OggVorbis_File m_Vf{};
    bool m_Open = false;
    int m_Channels = 0;
    int m_Rate = 0;
    int64_t m_Frames = -1;
    std::vector<float> m_Buffer; ///< decoded frames in our layout
    size_t m_Count = 0;          ///< frames in the buffer
    double m_Pos = 0.0;          ///< position of the next frame out, in buffer frames
    double m_Step = 1.0;         ///< buffer frames per frame out
    std::vector<float> m_GainL, m_GainR;
};

} // namespace

std::unique_ptr<CPcmSource> OpenPcmSource(const void* data, size_t size, DecodeError* error)
{
    // Callers may pass no error pointer; the readers write through it without checking, so it gets
    // a local target.
    DecodeError dummy;
    if (!error)
        error = &dummy;
    *error = DecodeError::UnknownFormat;
    if (!data || size < 12)
        return nullptr;
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    if (std::memcmp(bytes, "RIFF", 4) == 0)
        return CWavSource::Open(bytes, size, error);
    if (std::memcmp(bytes, "OggS", 4) == 0)
        return COggSource::Open(bytes, size, error);
    return nullptr;
}

// Leaves out untouched when opening fails. Once the source is open the result is true, even if
// decoding stops early; out then holds the frames read up to there.
bool DecodeWhole(const void* data, size_t size, PcmData& out, DecodeError* error)
{
    std::unique_ptr<CPcmSource> src = OpenPcmSource(data, size, error);
    if (!src)
        return false;
    out.Channels = src->GetChannels();
    out.Rate = src->GetRate();
    out.Samples.clear();
    // The length only serves to reserve space. The loop runs until Read returns nothing, so an
    // unknown length of -1 works too.
    if (src->GetLength() > 0)
        out.Samples.reserve(static_cast<size_t>(src->GetLength()) * out.Channels);
    const int block = 4096;
    std::vector<float> buf(static_cast<size_t>(block) * out.Channels);
    for (;;)
    {
        int n = src->Read(buf.data(), block);
        if (n <= 0)
            break;
        out.Samples.insert(out.Samples.end(), buf.begin(), buf.begin() + static_cast<ptrdiff_t>(n) * out.Channels);
    }
    return true;
}

} // namespace backend
} // namespace sound
} // namespace qv
