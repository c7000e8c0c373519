/*
 * Generates interleaved float samples, encodes them as WAV or Ogg Vorbis bytes and writes such
 * bytes to disk. The generators' output feeds the encoders directly, provided both are given the
 * same channel count. Both WAV encoders share one header writer and append their samples behind
 * it, while the Ogg encoder runs libvorbis packets through a libogg stream into pages.
 */
#include "support/sound/SoundFixtures.h"

#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace soundtest {

namespace {
void Put32(std::vector<unsigned char>& v, uint32_t x)
{
    // Shifting puts the lowest byte first whatever the host's byte order, as RIFF requires.
    for (int i = 0; i < 4; ++i)
        v.push_back(static_cast<unsigned char>(x >> (8 * i)));
}
void Put16(std::vector<unsigned char>& v, uint16_t x)
{
    v.push_back(static_cast<unsigned char>(x));
    v.push_back(static_cast<unsigned char>(x >> 8));
}
void PutTag(std::vector<unsigned char>& v, const char* tag) { v.insert(v.end(), tag, tag + 4); }

// Writes the 44 bytes before the samples; the caller must then append exactly `dataBytes` bytes.
std::vector<unsigned char> WavHeader(uint16_t format, int channels, int rate, int bits, uint32_t dataBytes)
{
    std::vector<unsigned char> v;
    PutTag(v, "RIFF");
    // The RIFF size leaves out its own tag and size field: 44 header bytes less 8 is 36.
    Put32(v, 36 + dataBytes);
    PutTag(v, "WAVE");
    PutTag(v, "fmt ");
    Put32(v, 16);
    Put16(v, format);
    Put16(v, static_cast<uint16_t>(channels));
    Put32(v, static_cast<uint32_t>(rate));
    // Bytes per second, then bytes per frame below: 16-bit stereo at 44100 Hz gives 176400 and 4.
    Put32(v, static_cast<uint32_t>(rate * channels * bits / 8));
    Put16(v, static_cast<uint16_t>(channels * bits / 8));
    Put16(v, static_cast<uint16_t>(bits));
    PutTag(v, "data");
    Put32(v, dataBytes);
    return v;
}
} // namespace

std::vector<unsigned char> MakeWav16(const std::vector<float>& samples, int channels, int rate)
{
    std::vector<unsigned char> v = WavHeader(1, channels, rate, 16, static_cast<uint32_t>(samples.size() * 2));
    for (float s : samples)
    {
        // Scaling by 32767 maps 1 to 32767 and -1 to -32767. Louder input is clamped, so 2.0 gives
        // 32767 instead of wrapping round in the 16-bit cast.
        long q = std::lround(s * 32767.0f);
        Put16(v, static_cast<uint16_t>(static_cast<int16_t>(q < -32768 ? -32768 : q > 32767 ? 32767 : q)));
    }
    return v;
}

std::vector<unsigned char> MakeWavFloat(const std::vector<float>& samples, int channels, int rate)
{
    // Format 3 is IEEE float; samples are stored bit for bit, with no clamping.
    std::vector<unsigned char> v = WavHeader(3, channels, rate, 32, static_cast<uint32_t>(samples.size() * 4));
    for (float s : samples)
    {
        uint32_t u;
        std::memcpy(&u, &s, 4);
        Put32(v, u);
    }
    return v;
}

std::vector<unsigned char> MakeOgg(const std::vector<float>& samples, int channels, int rate, int serial)
{
    std::vector<unsigned char> out;
    vorbis_info vi;
    vorbis_info_init(&vi);
    // Settings the encoder refuses end the process, so callers get no error to check.
    if (vorbis_encode_init_vbr(&vi, channels, rate, 0.4f) != 0)
        std::abort();
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, serial);
    ogg_packet h0, h1, h2;
    vorbis_analysis_headerout(&vd, &vc, &h0, &h1, &h2);
    ogg_stream_packetin(&os, &h0);
    ogg_stream_packetin(&os, &h1);
    ogg_stream_packetin(&os, &h2);
    ogg_page og;
    // A page only points into the stream's own buffers, so its bytes are copied out before the
    // next libogg call.
    auto emit = [&](const ogg_page& p) {
        out.insert(out.end(), p.header, p.header + p.header_len);
        out.insert(out.end(), p.body, p.body + p.body_len);
    };
    // Flushing here ends the header pages, because Vorbis audio must begin on a fresh page.
    while (ogg_stream_flush(&os, &og))
        emit(og);
    const int frames = static_cast<int>(samples.size() / channels);
    const int block = 1024;
    for (int at = 0;; at += block)
    {
        // The last block may be short, and one further pass with nothing left ends the stream. For
        // 22050 frames that is 21 full blocks, one of 546, then n = -478, which is passed on as 0.
        int n = frames - at < block ? frames - at : block;
        if (n > 0)
        {
            float** buf = vorbis_analysis_buffer(&vd, n);
            for (int i = 0; i < n; ++i)
                for (int c = 0; c < channels; ++c)
                    buf[c][i] = samples[static_cast<size_t>(at + i) * channels + c];
        }
        vorbis_analysis_wrote(&vd, n > 0 ? n : 0); // 0 marks the end of the stream
        // One write may complete no block or several, so blocks, packets and pages are each
        // drained before more samples go in.
        while (vorbis_analysis_blockout(&vd, &vb) == 1)
        {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet op;
            while (vorbis_bitrate_flushpacket(&vd, &op))
            {
                ogg_stream_packetin(&os, &op);
                while (ogg_stream_pageout(&os, &og))
                    emit(og);
            }
        }
        if (n <= 0)
            break;
    }
    // Pages come out above only once libogg deems them ready; this writes whatever is still held
    // back.
    while (ogg_stream_flush(&os, &og))
        emit(og);
    // The block and the analysis state rely on `vi`, so it is cleared last.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

std::vector<float> Sine(int frames, int channels, int rate, double hz, float amp)
{
    std::vector<float> v(static_cast<size_t>(frames) * channels);
    // `hz` makes the whole product a double, so dividing by the integer `rate` loses no fraction.
    // The phase is 0 at frame 0.
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            v[static_cast<size_t>(i) * channels + c] = amp * static_cast<float>(std::sin(2 * M_PI * hz * i / rate));
    return v;
}

std::vector<float> Constant(int frames, int channels, float value)
{
    return std::vector<float>(static_cast<size_t>(frames) * channels, value);
}

bool WriteFile(const std::string& path, const std::vector<unsigned char>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first so that the file is closed even after a short write; it also reports
    // buffered data that could not be written.
    return std::fclose(f) == 0 && ok;
}

} // namespace soundtest
