// The game's sounds from formulas. An effect is a handful of voices - tones
// with a pitch glide, an envelope and optional frequency modulation, vibrato
// and tremolo, or filtered noise - summed and scaled to a fixed peak below
// full scale, so no file clips. A tune is a chord progression played by a
// bass, a pad and a melody built from per-bar patterns (the game tune adds
// drums), encoded as Ogg Vorbis. Noise comes from a fixed sequence: the files
// are the same on every run.
#include "Sounds.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace makedata {

namespace {

namespace fs = std::filesystem;

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;
constexpr uint32_t kEffectRate = 22050;
constexpr int kThemeRate = 44100;
// The tunes' rate: half the encoding time of 44100 Hz, and nothing they play
// reaches above its 11 kHz.
constexpr int kMusicRate = 22050;

bool Fail(const std::string& what)
{
    std::fprintf(stderr, "make_data: %s\n", what.c_str());
    return false;
}

/// A fixed pseudo-random sequence (xorshift), the same on every platform.
class NoiseSource
{
public:
    explicit NoiseSource(uint32_t seed) : m_State(seed ? seed : 1u) {}
    /// The next value in -1..1.
    double Next()
    {
        m_State ^= m_State << 13;
        m_State ^= m_State >> 17;
        m_State ^= m_State << 5;
        return double(m_State) / 2147483647.5 - 1.0;
    }

private:
    uint32_t m_State;
};

enum class Wave
{
    Sine,
    Square, ///< odd harmonics up to the seventh
    Saw,    ///< the first six harmonics
    Noise,  ///< white noise through a low-pass at the voice's pitch
    Hiss,   ///< white noise less that low-pass (a high-pass)
};

/// One sounding part: it starts at `At`, lasts `Length` seconds and glides
/// exponentially from `From` to `To` Hz (the cut-off for noise).
struct Voice
{
    double At = 0.0;
    double Length = 0.1;
    double From = 440.0;
    double To = 440.0;
    double Amp = 1.0;
    Wave Shape = Wave::Sine;
    double Decay = 4.0;  ///< exponential decay rate over the length (0: held)
    double Attack = 0.004;
    double FmRatio = 0.0; ///< modulator frequency / carrier frequency
    double FmIndex = 0.0; ///< modulation depth, falling with the decay
    double VibratoRate = 0.0, VibratoDepth = 0.0; ///< Hz, semitones
    double TremoloRate = 0.0, TremoloDepth = 0.0; ///< Hz, 0..1
    double Crackle = 0.0; ///< noise: share of 3 ms slices that sound (0: every one)

    Voice Fm(double ratio, double index) const
    {
        Voice v = *this;
        v.FmRatio = ratio;
        v.FmIndex = index;
        return v;
    }
    Voice Vibrato(double rate, double depth) const
    {
        Voice v = *this;
        v.VibratoRate = rate;
        v.VibratoDepth = depth;
        return v;
    }
    Voice Tremolo(double rate, double depth) const
    {
        Voice v = *this;
        v.TremoloRate = rate;
        v.TremoloDepth = depth;
        return v;
    }
    Voice SlowAttack(double seconds) const
    {
        Voice v = *this;
        v.Attack = seconds;
        return v;
    }
    Voice Crackling(double share) const
    {
        Voice v = *this;
        v.Crackle = share;
        return v;
    }
};

Voice Tone(double at, double length, double from, double to, double amp, Wave shape = Wave::Sine,
           double decay = 4.0)
{
    Voice v;
    v.At = at;
    v.Length = length;
    v.From = from;
    v.To = to;
    v.Amp = amp;
    v.Shape = shape;
    v.Decay = decay;
    return v;
}

Voice Noise(double at, double length, double fromCutoff, double toCutoff, double amp, double decay = 4.0)
{
    return Tone(at, length, fromCutoff, toCutoff, amp, Wave::Noise, decay);
}

/// The frequency of a MIDI note number (69 = A4 = 440 Hz).
double Hz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

/// Adds the voice into `buffer` (grown as needed) at `rate` samples per second.
void Render(std::vector<float>& buffer, uint32_t rate, const Voice& v, NoiseSource& noise)
{
    const size_t first = size_t(v.At * rate), n = size_t(v.Length * rate);
    if (buffer.size() < first + n)
        buffer.resize(first + n, 0.0f);
    const double nyquist = rate / 2.0;
    const bool noisy = v.Shape == Wave::Noise || v.Shape == Wave::Hiss;
    // Low-passed noise is quieter the lower its cut-off; this evens it out.
    double phase = 0.0, modPhase = 0.0, low1 = 0.0, low2 = 0.0;
    size_t sliceLeft = 0;
    bool sounding = true;
    // The glide and the decay advance by a constant factor per sample.
    const double glideStep = std::pow(v.To / v.From, 1.0 / std::max<double>(1.0, v.Length * rate));
    const double fallStep = std::exp(-v.Decay / std::max<double>(1.0, v.Length * rate));
    double glide = v.From, fall = 1.0;
    for (size_t i = 0; i < n; ++i, glide *= glideStep, fall *= fallStep)
    {
        const double t = double(i) / rate;
        double f = glide;
        if (v.VibratoDepth > 0.0)
            f *= std::pow(2.0, v.VibratoDepth / 12.0 * std::sin(kTwoPi * v.VibratoRate * t));
        double env = (v.Attack > 0.0 ? std::min(1.0, t / v.Attack) : 1.0) * fall;
        env *= std::min(1.0, (v.Length - t) / 0.005); // a 5 ms tail: no click at the end
        if (v.TremoloDepth > 0.0)
            env *= 1.0 - v.TremoloDepth * 0.5 * (1.0 + std::sin(kTwoPi * v.TremoloRate * t));
        double s = 0.0;
        if (noisy)
        {
            const double white = noise.Next();
            const double a = 1.0 - std::exp(-kTwoPi * std::min(f, nyquist * 0.9) / rate);
            low1 += a * (white - low1);
            low2 += a * (low1 - low2);
            s = v.Shape == Wave::Noise ? low2 * std::min(6.0, std::sqrt(nyquist / std::max(f, 1.0))) : white - low2;
            if (v.Crackle > 0.0)
            {
                if (sliceLeft == 0)
                {
                    sounding = (noise.Next() + 1.0) * 0.5 < v.Crackle;
                    sliceLeft = rate * 3 / 1000;
                }
                --sliceLeft;
                if (!sounding)
                    s = 0.0;
            }
        }
        else
        {
            double pm = 0.0;
            if (v.FmIndex > 0.0)
            {
                modPhase = std::fmod(modPhase + kTwoPi * f * v.FmRatio / rate, kTwoPi);
                pm = v.FmIndex * fall * std::sin(modPhase);
            }
            phase = std::fmod(phase + kTwoPi * f / rate, kTwoPi);
            const double p = phase + pm;
            if (v.Shape == Wave::Sine)
                s = std::sin(p);
            else
            {
                // Harmonics by the recurrence sin(kp) = 2 cos(p) sin((k-1)p) - sin((k-2)p).
                const bool odd = v.Shape == Wave::Square;
                const double c2 = 2.0 * std::cos(p);
                double before = 0.0, now = std::sin(p);
                for (int k = 1; k <= (odd ? 7 : 6) && k * f < nyquist; ++k)
                {
                    if (!odd || k % 2 == 1)
                        s += now / k;
                    const double next = c2 * now - before;
                    before = now;
                    now = next;
                }
                s *= odd ? 0.9 : 0.6;
            }
        }
        buffer[first + i] += float(s * env * v.Amp);
    }
}

/// The mix scaled so that its loudest sample is `peak` (of full scale).
std::vector<int16_t> ToPcm(const std::vector<float>& mix, double peak)
{
    float top = 0.0f;
    for (float s : mix)
        top = std::max(top, std::fabs(s));
    const double scale = top > 0.0f ? peak * 32767.0 / top : 0.0;
    std::vector<int16_t> pcm(mix.size());
    for (size_t i = 0; i < mix.size(); ++i)
        pcm[i] = int16_t(std::lround(mix[i] * scale));
    return pcm;
}

bool WriteWav(const fs::path& path, const std::vector<int16_t>& samples, uint32_t rate)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t bytes = uint32_t(samples.size() * 2);
    out.write("RIFF", 4);
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1); // PCM
    u16(1); // mono
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(bytes);
    out.write(reinterpret_cast<const char*>(samples.data()), std::streamsize(bytes));
    return out.good() || Fail("cannot write " + path.string());
}

// ------------------------------------------------------------------ effects

struct Effect
{
    const char* File; ///< below "sounds/"
    double Peak;      ///< loudest sample, of full scale
    std::vector<Voice> Voices;
};

/// A note of `length` seconds at `at` on the given MIDI note.
Voice Note(double at, double length, int note, double amp, Wave shape = Wave::Sine, double decay = 3.0)
{
    return Tone(at, length, Hz(note), Hz(note), amp, shape, decay);
}

std::vector<Effect> Effects()
{
    const Wave Sq = Wave::Square, Saw = Wave::Saw;
    std::vector<Effect> e;
    // Interface.
    e.push_back({"click.wav", 0.5, {Tone(0, 0.06, 1200, 900, 1)}});
    e.push_back({"button_over.wav", 0.35, {Tone(0, 0.05, 1500, 1800, 1, Wave::Sine, 3), Tone(0, 0.05, 3000, 3600, 0.2)}});
    e.push_back({"button_press.wav", 0.5,
                 {Tone(0, 0.05, 700, 700, 1, Wave::Sine, 5).Fm(1, 1), Tone(0.045, 0.08, 1050, 1050, 1, Wave::Sine, 5).Fm(1, 1)}});
    e.push_back({"panel_move.wav", 0.35, {Noise(0, 0.4, 300, 2400, 1, 1).SlowAttack(0.15)}});
    // Ball contacts.
    e.push_back({"bounce.wav", 0.6, {Tone(0, 0.15, 440, 330, 1, Sq)}});
    e.push_back({"paddle_hit.wav", 0.65,
                 {Tone(0, 0.14, 260, 180, 1, Wave::Sine, 6).Fm(2, 2), Noise(0, 0.03, 3000, 3000, 0.3, 8)}});
    e.push_back({"wall_hit.wav", 0.45, {Tone(0, 0.06, 900, 820, 1, Sq, 7), Noise(0, 0.02, 4000, 4000, 0.4)}});
    e.push_back({"brick_hit.wav", 0.6,
                 {Tone(0, 0.1, 520, 500, 1, Wave::Sine, 7).Fm(1.41, 3), Tone(0, 0.1, 1040, 1000, 0.3, Wave::Sine, 9)}});
    e.push_back({"brick_break.wav", 0.7,
                 {Noise(0, 0.35, 6000, 600, 1, 5), Tone(0, 0.25, 700, 250, 0.6, Sq, 5),
                  Tone(0.02, 0.2, 1400, 500, 0.3, Wave::Sine, 6)}});
    // Rewards and losses.
    e.push_back({"ding.wav", 0.6, {Tone(0, 0.6, 1320, 1320, 1).Fm(3, 0.8), Tone(0, 0.6, 2640, 2640, 0.2)}});
    e.push_back({"bonus_drop.wav", 0.5, {Tone(0, 0.45, 1300, 520, 1, Wave::Sine, 1.5).Vibrato(9, 0.4)}});
    {
        Effect catchIt{"bonus_catch.wav", 0.6, {}};
        const int notes[4] = {84, 88, 91, 96};
        for (int i = 0; i < 4; ++i)
            catchIt.Voices.push_back(Note(i * 0.055, 0.25, notes[i], 1.0 - 0.1 * i, Wave::Sine, 4).Fm(3, 1.2));
        e.push_back(catchIt);
    }
    e.push_back({"life_lost.wav", 0.7,
                 {Note(0, 0.3, 67, 0.7, Sq, 2), Note(0.18, 0.3, 63, 0.7, Sq, 2), Note(0.36, 0.3, 60, 0.7, Sq, 2),
                  Tone(0.54, 0.5, Hz(55), Hz(43), 1, Saw, 2.5).Vibrato(6, 0.3)}});
    {
        Effect gained{"life_gained.wav", 0.65, {}};
        const int notes[5] = {72, 76, 79, 84, 88};
        for (int i = 0; i < 5; ++i)
            gained.Voices.push_back(Note(i * 0.08, 0.35, notes[i], 1.0).Fm(2, 1.2));
        gained.Voices.push_back(Note(0.4, 0.5, 96, 0.3, Wave::Sine, 4));
        e.push_back(gained);
    }
    e.push_back({"gem.wav", 0.55, {Note(0, 0.6, 93, 1, Wave::Sine, 4).Fm(3.5, 1.5), Note(0.07, 0.5, 100, 0.6, Wave::Sine, 4).Fm(3.5, 1)}});
    // Level and game.
    e.push_back({"level_start.wav", 0.75,
                 {Note(0, 0.15, 60, 0.8, Saw, 1.5), Note(0.15, 0.15, 67, 0.8, Saw, 1.5), Note(0.3, 0.6, 72, 0.8, Saw, 1.5),
                  Note(0.3, 0.6, 64, 0.4, Saw, 1.5), Note(0.3, 0.6, 67, 0.4, Saw, 1.5), Note(0.3, 0.6, 48, 0.6, Wave::Sine, 1.5)}});
    {
        Effect complete{"level_complete.wav", 0.75, {}};
        const int lead[4] = {72, 76, 79, 84};
        for (int i = 0; i < 4; ++i)
            complete.Voices.push_back(Note(i * 0.12, i == 3 ? 0.9 : 0.12, lead[i], 0.7, Sq, 1.5).Vibrato(5, 0.15));
        for (int note : {67, 72, 76})
            complete.Voices.push_back(Note(0.36, 0.9, note, 0.35, Saw, 1.5));
        complete.Voices.push_back(Note(0.36, 0.9, 48, 0.6, Wave::Sine, 1.5));
        for (int i = 0; i < 3; ++i)
            complete.Voices.push_back(Note(0.5 + i * 0.06, 0.4, 96 + i * 4 - (i == 2 ? 1 : 0), 0.25, Wave::Sine, 4).Fm(3, 1));
        e.push_back(complete);
    }
    e.push_back({"game_over.wav", 0.7,
                 {Note(0, 0.45, 67, 0.8, Saw, 0.8).Vibrato(5, 0.2), Note(0.4, 0.45, 66, 0.8, Saw, 0.8).Vibrato(5, 0.2),
                  Note(0.8, 0.45, 65, 0.8, Saw, 0.8).Vibrato(5, 0.2), Note(1.2, 1.2, 64, 0.8, Saw, 1.5).Vibrato(5, 0.5),
                  Note(1.2, 1.2, 40, 0.7, Wave::Sine, 1.5)}});
    // Weapons and blasts.
    e.push_back({"explosion.wav", 0.85,
                 {Noise(0, 1.1, 2500, 120, 1, 3.5), Tone(0, 0.9, 80, 30, 1, Wave::Sine, 3), Noise(0, 0.15, 8000, 2000, 0.5, 6)}});
    e.push_back({"laser.wav", 0.5, {Tone(0, 0.22, 2200, 350, 1, Sq, 3).Fm(0.5, 2)}});
    e.push_back({"rocket.wav", 0.6, {Noise(0, 0.7, 300, 2500, 1, 0.5).SlowAttack(0.08), Tone(0, 0.7, 90, 160, 0.4, Saw, 1)}});
    e.push_back({"cannon.wav", 0.8, {Tone(0, 0.45, 120, 38, 1, Wave::Sine, 4), Noise(0, 0.3, 2000, 150, 1, 4)}});
    e.push_back({"flame.wav", 0.55,
                 {Noise(0, 0.8, 900, 1400, 1, 0.8).SlowAttack(0.1).Tremolo(13, 0.5),
                  Noise(0, 0.8, 250, 250, 0.6, 0.8).SlowAttack(0.1).Tremolo(7, 0.4)}});
    e.push_back({"lightning.wav", 0.7,
                 {Noise(0, 0.6, 7000, 3000, 1, 2).Crackling(0.35), Tone(0, 0.3, 1800, 600, 0.5, Saw, 3).Fm(0.25, 4),
                  Noise(0, 0.5, 500, 150, 0.5, 3)}});
    e.push_back({"plasma.wav", 0.6,
                 {Tone(0, 0.5, 220, 440, 1, Wave::Sine, 1.5).Fm(1.5, 4).Tremolo(18, 0.4), Tone(0, 0.5, 440, 880, 0.3, Wave::Sine, 2)}});
    // Devices and helpers.
    e.push_back({"portal.wav", 0.5,
                 {Tone(0, 0.8, 300, 900, 1, Wave::Sine, 1).Vibrato(7, 0.8).SlowAttack(0.1),
                  Tone(0, 0.8, 450, 1350, 0.5, Wave::Sine, 1).Vibrato(7, 0.8).SlowAttack(0.1)}});
    e.push_back({"magnet.wav", 0.5,
                 {Tone(0, 0.6, 110, 110, 1, Saw, 0.5).Tremolo(12, 0.6).SlowAttack(0.05), Tone(0, 0.6, 220, 230, 0.4, Wave::Sine, 0.5)}});
    e.push_back({"shield.wav", 0.5,
                 {Tone(0, 0.7, 880, 880, 1, Wave::Sine, 1.5).SlowAttack(0.08).Vibrato(6, 0.2),
                  Tone(0, 0.7, 1320, 1320, 0.7, Wave::Sine, 1.5).SlowAttack(0.08).Vibrato(6, 0.2),
                  Tone(0, 0.7, 1760, 1760, 0.5, Wave::Sine, 1.5).SlowAttack(0.08), Noise(0, 0.3, 6000, 6000, 0.15, 4)}});
    {
        Effect teleport{"teleport.wav", 0.55, {}};
        for (int k = 0; k < 3; ++k)
            teleport.Voices.push_back(Tone(k * 0.15, 0.15, 400 * (1 + k * 0.5), 2000 * (1 + k * 0.5), 1, Wave::Sine, 1).Fm(2, 1));
        e.push_back(teleport);
    }
    return e;
}

bool MakeEffects(const fs::path& out)
{
    NoiseSource noise(0x51F0u);
    for (const Effect& effect : Effects())
    {
        std::vector<float> mix;
        for (const Voice& v : effect.Voices)
            Render(mix, kEffectRate, v, noise);
        if (!WriteWav(out / "sounds" / effect.File, ToPcm(mix, effect.Peak), kEffectRate))
            return false;
    }
    return true;
}

// ------------------------------------------------------------------ music

/// Encodes a stereo track (samples in -1..1) as Ogg Vorbis.
bool WriteOgg(const fs::path& path, const std::vector<float>& left, const std::vector<float>& right, int rate,
              const char* title)
{
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, 2, rate, 0.3f) != 0)
    {
        vorbis_info_clear(&vi);
        return Fail("vorbis encoder refused the settings");
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_comment_add_tag(&vc, "TITLE", title);
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 0x4B44);

    std::string bytes;
    auto flush = [&](bool force) {
        ogg_page og;
        while (force ? ogg_stream_flush(&os, &og) : ogg_stream_pageout(&os, &og))
        {
            bytes.append(reinterpret_cast<const char*>(og.header), size_t(og.header_len));
            bytes.append(reinterpret_cast<const char*>(og.body), size_t(og.body_len));
        }
    };
    ogg_packet h0, h1, h2;
    vorbis_analysis_headerout(&vd, &vc, &h0, &h1, &h2);
    ogg_stream_packetin(&os, &h0);
    ogg_stream_packetin(&os, &h1);
    ogg_stream_packetin(&os, &h2);
    flush(true);

    const size_t total = left.size(), chunk = 4096;
    for (size_t at = 0; at <= total; at += chunk)
    {
        const size_t n = std::min(chunk, total - at);
        if (n > 0)
        {
            float** buffer = vorbis_analysis_buffer(&vd, int(n));
            std::memcpy(buffer[0], left.data() + at, n * sizeof(float));
            std::memcpy(buffer[1], right.data() + at, n * sizeof(float));
        }
        vorbis_analysis_wrote(&vd, int(n)); // 0 marks the end of the stream
        while (vorbis_analysis_blockout(&vd, &vb) == 1)
        {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet op;
            while (vorbis_bitrate_flushpacket(&vd, &op))
            {
                ogg_stream_packetin(&os, &op);
                flush(false);
            }
        }
        if (n == 0)
            break;
    }
    flush(true);
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);

    fs::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary);
    file << bytes;
    return file.good() || Fail("cannot write " + path.string());
}

/// Twelve seconds of bass and arpeggio, the first tune of the game.
bool MakeTheme(const fs::path& out)
{
    const double seconds = 12.0, beat = 0.25;
    const int melody[16] = {0, 4, 7, 12, 7, 4, 0, 4, 5, 9, 12, 17, 12, 9, 5, 9};
    const int bass[4] = {0, 5, 7, 5};
    const size_t total = size_t(seconds * kThemeRate);
    std::vector<float> left(total), right(total);
    for (size_t i = 0; i < total; ++i)
    {
        const double t = double(i) / kThemeRate;
        const int step = int(t / beat);
        const double inBeat = t - step * beat;
        const double note = 220.0 * std::pow(2.0, (melody[step % 16] + 12 * ((step / 16) % 2)) / 12.0);
        const double bassNote = 55.0 * std::pow(2.0, bass[(step / 8) % 4] / 12.0);
        const double lead = std::sin(2 * kPi * note * t) * std::exp(-6 * inBeat) * 0.25;
        const double low = std::sin(2 * kPi * bassNote * t) * 0.2 + std::sin(4 * kPi * bassNote * t) * 0.05;
        // Fade at both ends so the loop point is quiet.
        const double edge = std::min(1.0, std::min(t, seconds - t) / 0.3);
        left[i] = float((lead * 0.8 + low) * edge);
        right[i] = float((lead + low * 0.8) * edge);
    }
    return WriteOgg(out / "music/theme.ogg", left, right, kThemeRate, "Brick Breaker theme");
}

struct Chord
{
    int Root;   ///< MIDI note of the root, octave 4 (60..71)
    bool Minor;
    /// The chord's note `index` counted up from the root: root, third, fifth,
    /// then the same an octave higher and so on.
    int Tone(int index) const
    {
        const int steps[3] = {0, Minor ? 3 : 4, 7};
        return Root + steps[index % 3] + 12 * (index / 3);
    }
};

/// One melody note of a bar pattern: a chord tone index (-1 rests) and its
/// length in beats.
struct Step
{
    int Index;
    double Beats;
};
typedef std::vector<Step> Pattern;

struct Tune
{
    const char* File;
    const char* Title;
    double Bpm;
    std::vector<Chord> Bars;
    std::vector<Pattern> Patterns;
    std::vector<int> Sequence; ///< the pattern of each bar
    bool Drums;
    bool BassEighths; ///< a driving bass on every eighth, else on beats 1 and 3
    Wave Lead;
    int LeadOctave;   ///< added to the chord tones, in semitones
};

/// The tune, written bar by bar: pad, bass, melody (with an echo) and drums,
/// mixed in stereo and scaled to a fixed peak.
bool MakeTune(const fs::path& out, const Tune& tune)
{
    const double beat = 60.0 / tune.Bpm, bar = 4.0 * beat;
    const double seconds = bar * double(tune.Bars.size());
    const uint32_t rate = uint32_t(kMusicRate);
    NoiseSource noise(0x7A11u);
    std::vector<float> pad, bass, lead, drums;
    for (size_t b = 0; b < tune.Bars.size(); ++b)
    {
        const Chord& chord = tune.Bars[b];
        const double start = b * bar;
        for (int i = 0; i < 3; ++i)
            Render(pad, rate, Note(start, bar, chord.Tone(i) - 12, 0.12, Wave::Saw, 0.4).SlowAttack(0.3), noise);
        const int root = chord.Root - 24;
        if (tune.BassEighths)
            for (int k = 0; k < 8; ++k)
                Render(bass, rate, Note(start + k * beat / 2, beat / 2 * 0.9, root + (k % 2) * 12, 0.5, Wave::Sine, 2).Fm(1, 0.7), noise);
        else
            for (int k = 0; k < 2; ++k)
                Render(bass, rate, Note(start + k * 2 * beat, 1.8 * beat, root, 0.55, Wave::Sine, 1.5).Fm(1, 0.8), noise);

        double at = start;
        for (const Step& s : tune.Patterns[size_t(tune.Sequence[b % tune.Sequence.size()])])
        {
            if (s.Index >= 0)
            {
                Voice v = Note(at, s.Beats * beat * 0.95, chord.Tone(s.Index) + tune.LeadOctave, 0.35, tune.Lead, 2.5);
                v = tune.Lead == Wave::Sine ? v.Fm(1, 1.2) : v.Vibrato(5, 0.1);
                Render(lead, rate, v.SlowAttack(0.01), noise);
            }
            at += s.Beats * beat;
        }
        if (tune.Drums)
            for (int k = 0; k < 8; ++k)
            {
                const double t = start + k * beat / 2;
                if (k % 4 == 0)
                    Render(drums, rate, Tone(t, 0.18, 150, 45, 1.0, Wave::Sine, 5), noise);
                if (k % 4 == 2)
                {
                    Render(drums, rate, Noise(t, 0.14, 4000, 3000, 0.5, 6), noise);
                    Render(drums, rate, Tone(t, 0.1, 210, 180, 0.3, Wave::Sine, 6), noise);
                }
                Render(drums, rate, Tone(t + beat / 4, 0.035, 8000, 8000, 0.25, Wave::Hiss, 8), noise);
            }
    }

    const size_t total = size_t(seconds * rate);
    for (std::vector<float>* part : {&pad, &bass, &lead, &drums})
        part->resize(total, 0.0f);
    // Echoes of the melody, later on the right than on the left.
    std::vector<float> echoLeft(lead), echoRight(lead);
    const size_t dl = size_t(0.31 * rate), dr = size_t(0.37 * rate);
    for (size_t i = dl; i < total; ++i)
        echoLeft[i] += 0.3f * echoLeft[i - dl];
    for (size_t i = dr; i < total; ++i)
        echoRight[i] += 0.3f * echoRight[i - dr];

    std::vector<float> left(total), right(total);
    float top = 0.0f;
    for (size_t i = 0; i < total; ++i)
    {
        left[i] = pad[i] + bass[i] + drums[i] + 0.6f * lead[i] + 0.4f * (echoLeft[i] - lead[i]);
        right[i] = pad[i] + bass[i] + 0.9f * drums[i] + 0.4f * lead[i] + 0.4f * (echoRight[i] - lead[i]);
        top = std::max(top, std::max(std::fabs(left[i]), std::fabs(right[i])));
    }
    // A fixed peak, and 20 ms fades at both ends so the loop point does not click.
    const float scale = top > 0.0f ? 0.8f / top : 0.0f;
    for (size_t i = 0; i < total; ++i)
    {
        const double t = double(i) / rate;
        const float edge = float(std::min(1.0, std::min(t, seconds - t) / 0.02));
        left[i] *= scale * edge;
        right[i] *= scale * edge;
    }
    return WriteOgg(out / "music" / tune.File, left, right, kMusicRate, tune.Title);
}

/// The menu tune: C major at 96 beats a minute, sixteen bars (40 s) of an
/// electric-piano melody over a soft pad.
Tune MenuTune()
{
    const Chord C{60, false}, Am{69, true}, F{65, false}, G{67, false}, Dm{62, true}, Em{64, true};
    Tune t{"menu.ogg", "Brick Breaker menu", 96.0,
           {C, Am, F, G, C, Am, Dm, G, F, G, Em, Am, Dm, G, C, C},
           {{{3, 1}, {2, 0.5}, {1, 0.5}, {2, 1}, {4, 1}},
            {{4, 1.5}, {3, 0.5}, {2, 1}, {-1, 1}},
            {{2, 0.5}, {3, 0.5}, {4, 0.5}, {5, 0.5}, {4, 1}, {3, 1}},
            {{3, 3}, {-1, 1}}},
           {0, 1, 2, 1, 0, 1, 2, 3, 2, 0, 1, 2, 0, 2, 1, 3},
           false, false, Wave::Sine, 0};
    return t;
}

/// The game tune: A minor at 128 beats a minute, twenty bars (37.5 s) of a
/// square-wave lead over a driving bass and drums; the last chord (E) leads
/// back to the first.
Tune GameTune()
{
    const Chord Am{57, true}, F{53, false}, C{60, false}, G{55, false}, Dm{62, true}, Em{64, true}, E{64, false};
    Tune t{"game.ogg", "Brick Breaker game", 128.0,
           {Am, F, C, G, Am, F, G, G, F, G, Am, Am, Dm, Em, F, G, F, G, E, E},
           {{{0, 0.5}, {2, 0.5}, {3, 0.5}, {2, 0.5}, {4, 1}, {3, 1}},
            {{3, 0.5}, {4, 0.5}, {5, 1}, {4, 0.5}, {3, 0.5}, {2, 1}},
            {{2, 0.25}, {3, 0.25}, {4, 0.5}, {3, 0.5}, {2, 0.5}, {1, 1}, {-1, 1}},
            {{3, 1.5}, {4, 0.5}, {2, 2}}},
           {0, 1, 0, 2, 0, 1, 3, 2, 1, 1, 0, 3, 2, 2, 1, 0, 1, 3, 2, 3},
           true, true, Wave::Square, 12};
    return t;
}

} // namespace

bool MakeSounds(const fs::path& out) { return MakeEffects(out); }

bool MakeMusic(const fs::path& out)
{
    return MakeTheme(out) && MakeTune(out, MenuTune()) && MakeTune(out, GameTune());
}

} // namespace makedata
