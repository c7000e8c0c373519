// make_data <folder>: writes the game's generated binary data into a folder:
// the bitmap font (picture and property file), the branding pictures, the
// stock background pictures, the sound effects (WAV) and the music track (Ogg
// Vorbis), and the stock campaign with the pictures its levels use.
// Everything is drawn or synthesised here from tables and formulas (the
// campaign's levels are written out by hand), so the data set is our own.
#include <png.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "BonusArt.h"
#include "GuiArt.h"
#include "LevelArt.h"
#include "Picture.h"
#include "qv/misc/SimpleArchive.h"
#include "qv/misc/StringUtils.h"
#include "qv/misc/imagelib/ImageLib.h"

namespace {

using namespace makedata;

constexpr double kPi = 3.14159265358979323846;

/// The main font, made with the window fonts (GuiArt.cpp).
bool MakeFont(const fs::path& out) { return makedata::MakeMainFont(out); }

/// Five branding pictures: a brick wall in changing colours with a caption.
bool MakeBranding(const fs::path& out)
{
    const char* captions[5] = {"QUADVECTOR", "PRESENTS", "BRICK BREAKER", "BALLS AND BRICKS", "GET READY!"};
    const int hues[5][3] = {{40, 90, 200}, {200, 60, 60}, {230, 160, 30}, {40, 170, 90}, {150, 70, 200}};
    for (int n = 0; n < 5; ++n)
    {
        Picture p(640, 360, 0xFF000000u);
        const int* h = hues[n];
        for (uint32_t y = 0; y < p.Height; ++y)
            for (uint32_t x = 0; x < p.Width; ++x)
            {
                const double t = double(y) / p.Height;
                p.Pixels[y * p.Width + x] = Argb(255, int(h[0] * 0.25 * (1 - t)), int(h[1] * 0.25 * (1 - t)),
                                                 int(h[2] * 0.25 * (1 - t)) + 10);
            }
        // A wall of bricks across the top and the bottom.
        const int bw = 64, bh = 24;
        for (int row = 0; row < 15; ++row)
        {
            if (row > 3 && row < 11)
                continue;
            for (int col = -1; col < 11; ++col)
            {
                const int x = col * bw + ((row & 1) ? bw / 2 : 0), y = row * bh;
                const double shade = 0.6 + 0.4 * std::sin((row * 3 + col) * 0.9 + n);
                p.Fill(x + 2, y + 2, bw - 4, bh - 4,
                       Argb(255, int(h[0] * shade), int(h[1] * shade), int(h[2] * shade)));
                p.Fill(x + 2, y + 2, bw - 4, 3, Argb(255, 255, 255, 255));
            }
        }
        // The ball and the paddle.
        const int cx = 120 + n * 100, cy = 250;
        for (int y = -10; y <= 10; ++y)
            for (int x = -10; x <= 10; ++x)
                if (x * x + y * y <= 100)
                    p.Put(cx + x, cy + y, Argb(255, 240, 240, 250));
        p.Fill(260, 330, 120, 12, Argb(255, 220, 220, 230));
        const std::string text = captions[n];
        const int scale = text.size() > 11 ? 5 : 6;
        const int x = (int(p.Width) - TextWidth(text, scale)) / 2, y = 180 - 7 * scale / 2;
        DrawText(p, text, x + 3, y + 3, scale, 0xFF000000u);
        DrawText(p, text, x, y, scale, 0xFFFFFFFFu);
        char name[32];
        std::snprintf(name, sizeof name, "branch/logo%d.jpg", n + 1);
        if (!WriteJpeg(out / name, p))
            return false;
    }
    return true;
}

// The stock background "night": a sky with stars, a moon, a cloud that
// drifts along a path and a soft dot for twinkling particles. Every picture
// is drawn from formulas; the stars come from a fixed linear congruential
// sequence, so the pictures are the same on every run.
bool MakeBackgrounds(const fs::path& out)
{
    Picture sky(800, 600);
    for (uint32_t y = 0; y < sky.Height; ++y)
        for (uint32_t x = 0; x < sky.Width; ++x)
        {
            const double t = double(y) / sky.Height;
            sky.Pixels[y * sky.Width + x] = Argb(255, int(6 + 20 * t), int(8 + 26 * t), int(30 + 60 * t));
        }
    uint32_t seed = 12345u;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFFu;
    };
    for (int i = 0; i < 220; ++i)
    {
        const int x = int(next() % sky.Width), y = int(next() % (sky.Height * 3 / 4));
        const int v = 150 + int(next() % 106);
        sky.Put(x, y, Argb(255, v, v, std::min(255, v + 20)));
        if (i % 9 == 0)
        {
            const uint32_t dim = Argb(255, v / 2, v / 2, v / 2 + 10);
            sky.Put(x + 1, y, dim);
            sky.Put(x - 1, y, dim);
            sky.Put(x, y + 1, dim);
            sky.Put(x, y - 1, dim);
        }
    }

    Picture moon(96, 96);
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 96; ++x)
        {
            const double dx = x - 47.5, dy = y - 47.5, d = std::sqrt(dx * dx + dy * dy);
            if (d > 44.0)
                continue;
            const double edge = std::min(1.0, 44.0 - d);
            // Darker craters: three discs of lower brightness.
            double shade = 1.0;
            const double craters[3][3] = {{-14, -10, 9}, {12, 8, 7}, {-4, 20, 5}};
            for (const auto& c : craters)
                if ((dx - c[0]) * (dx - c[0]) + (dy - c[1]) * (dy - c[1]) < c[2] * c[2])
                    shade = 0.82;
            const int v = int(235 * shade);
            moon.Put(x, y, Argb(int(255 * edge), v, v, int(210 * shade)));
        }

    Picture cloud(256, 96);
    const double blobs[4][3] = {{70, 58, 34}, {126, 44, 42}, {184, 58, 32}, {128, 66, 30}};
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 256; ++x)
        {
            double a = 0.0;
            for (const auto& b : blobs)
            {
                const double d = std::sqrt((x - b[0]) * (x - b[0]) + (y - b[1]) * (y - b[1]));
                a = std::max(a, std::min(1.0, std::max(0.0, (b[2] - d) / 12.0)));
            }
            if (a > 0.0)
                cloud.Put(x, y, Argb(int(150 * a), 190, 196, 215));
        }

    Picture dot(16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
        {
            const double dx = x - 7.5, dy = y - 7.5, d = std::sqrt(dx * dx + dy * dy);
            const double a = std::max(0.0, 1.0 - d / 8.0);
            if (a > 0.0)
                dot.Put(x, y, Argb(int(255 * a * a), 255, 255, 255));
        }

    return WritePng(out / "backgrounds/night_sky.png", sky) && WritePng(out / "backgrounds/moon.png", moon) &&
           WritePng(out / "backgrounds/cloud.png", cloud) && WritePng(out / "backgrounds/star.png", dot);
}

// ------------------------------------------------------------------ sounds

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

/// A tone sliding from f0 to f1 Hz over `seconds`, with a quick attack and an
/// exponential decay; `square` mixes in odd harmonics.
std::vector<int16_t> Tone(double f0, double f1, double seconds, double square, uint32_t rate)
{
    const size_t n = size_t(seconds * rate);
    std::vector<int16_t> s(n);
    double phase = 0;
    for (size_t i = 0; i < n; ++i)
    {
        const double t = double(i) / rate;
        const double f = f0 + (f1 - f0) * t / seconds;
        phase += 2 * kPi * f / rate;
        double v = std::sin(phase) + square * (std::sin(3 * phase) / 3 + std::sin(5 * phase) / 5);
        const double env = std::min(1.0, t / 0.005) * std::exp(-4.0 * t / seconds);
        s[i] = int16_t(std::lround(v * env * 0.5 * 32767 / (1 + square * 0.6)));
    }
    return s;
}

bool MakeSounds(const fs::path& out)
{
    const uint32_t rate = 22050;
    return WriteWav(out / "sounds/click.wav", Tone(1200, 900, 0.06, 0.0, rate), rate) &&
           WriteWav(out / "sounds/bounce.wav", Tone(440, 330, 0.15, 0.8, rate), rate) &&
           WriteWav(out / "sounds/ding.wav", Tone(1320, 1320, 0.6, 0.2, rate), rate);
}

/// Twelve seconds of a simple tune (bass and an arpeggio) in Ogg Vorbis.
bool MakeMusic(const fs::path& out)
{
    const int rate = 44100, channels = 2;
    const double seconds = 12.0, beat = 0.25;
    const int melody[16] = {0, 4, 7, 12, 7, 4, 0, 4, 5, 9, 12, 17, 12, 9, 5, 9};
    const int bass[4] = {0, 5, 7, 5};
    const size_t total = size_t(seconds * rate);
    std::vector<float> left(total), right(total);
    for (size_t i = 0; i < total; ++i)
    {
        const double t = double(i) / rate;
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

    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, channels, rate, 0.3f) != 0)
    {
        vorbis_info_clear(&vi);
        return Fail("vorbis encoder refused the settings");
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_comment_add_tag(&vc, "TITLE", "Brick Breaker theme");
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

    const size_t chunk = 4096;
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
    return WriteText(out / "music/theme.ogg", bytes);
}

/// The paddle: a base layer 27 high under a top layer 13 high, for the two
/// rounded sides and the five centre widths, and a small flame.
bool MakePaddlePictures(const fs::path& out)
{
    const fs::path dir = out / "paddle";
    // A metal band, lit from above: brighter rows near the top.
    auto band = [](int w, int h, int r, int g, int b, bool roundLeft, bool roundRight) {
        Picture p{uint32_t(w), uint32_t(h)};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                // Rounded ends: a half ellipse 8 pixels deep.
                double edge = 1e9;
                if (roundLeft)
                    edge = x;
                if (roundRight)
                    edge = std::min(edge, double(w - 1 - x));
                const double cy = (y - (h - 1) / 2.0) / (h / 2.0);
                if (edge < (1.0 - std::sqrt(std::max(0.0, 1.0 - cy * cy))) * 8.0)
                    continue;
                const double light = 1.1 - 0.5 * double(y) / h;
                p.Put(x, y, Argb(255, int(r * light), int(g * light), int(b * light)));
            }
        return p;
    };
    bool ok = WritePng(dir / "left.png", band(16, 27, 90, 100, 120, true, false)) &&
              WritePng(dir / "left_top.png", band(16, 13, 200, 90, 40, true, false)) &&
              WritePng(dir / "right.png", band(16, 27, 90, 100, 120, false, true)) &&
              WritePng(dir / "right_top.png", band(16, 13, 200, 90, 40, false, true));
    const char* const names[5] = {"tiny", "small", "medium", "big", "giant"};
    const int widths[5] = {40, 60, 80, 110, 140};
    for (int i = 0; i < 5 && ok; ++i)
        ok = WritePng(dir / (std::string(names[i]) + ".png"), band(widths[i], 27, 110, 120, 140, false, false)) &&
             WritePng(dir / (std::string(names[i]) + "_top.png"), band(widths[i], 13, 230, 200, 90, false, false));
    Picture flame(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
        {
            const double d = std::sqrt((x - 3.5) * (x - 3.5) + (y - 3.5) * (y - 3.5));
            if (d < 4.0)
                flame.Put(x, y, Argb(int(255 * (1.0 - d / 4.0)), 255, 160, 40));
        }
    return ok && WritePng(dir / "flame.png", flame);
}

/// The lightning bolt, four frames of a ragged white-blue arc 100 x 24 side by
/// side (each a different zig-zag from a fixed sequence, so the frames flicker
/// when pieces show them one after another), and the chain lightning gun: a
/// small coil 24 x 14 that sits in the middle of the paddle.
bool MakeLightningPictures(const fs::path& out)
{
    const int fw = 100, fh = 24, frames = 4;
    Picture bolt(uint32_t(fw * frames), uint32_t(fh));
    uint32_t seed = 12345u;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return double((seed >> 8) & 0xFFFF) / 65535.0;
    };
    for (int f = 0; f < frames; ++f)
    {
        // The arc's height at each column: a random walk pulled back to the
        // middle, so both ends meet the bolt line at the centre.
        std::vector<double> line(fw);
        double y = fh / 2.0;
        for (int x = 0; x < fw; ++x)
        {
            const double pull = (fh / 2.0 - y) * (x < 8 || x > fw - 9 ? 0.6 : 0.15);
            y = std::min(std::max(y + (next() - 0.5) * 5.0 + pull, 3.0), fh - 4.0);
            line[x] = y;
        }
        for (int x = 0; x < fw; ++x)
            for (int py = 0; py < fh; ++py)
            {
                const double d = std::fabs(py + 0.5 - line[x]);
                if (d > 5.0)
                    continue;
                // A white core fading into a blue glow.
                const double core = std::max(0.0, 1.0 - d / 1.6);
                const double glow = 1.0 - d / 5.0;
                bolt.Put(f * fw + x, py,
                         Argb(int(255 * std::min(1.0, glow * glow + core)), int(120 + 135 * core),
                              int(170 + 85 * core), 255));
            }
    }
    Picture gun(24, 14);
    for (int py = 0; py < 14; ++py)
        for (int x = 0; x < 24; ++x)
        {
            const bool body = x >= 4 && x < 20 && py >= 4;
            const bool coil = x >= 8 && x < 16 && py < 6 && ((x + py) % 3 != 0);
            if (body)
                gun.Put(x, py, Argb(255, 70 + 6 * (14 - py), 80 + 6 * (14 - py), 110 + 6 * (14 - py)));
            else if (coil)
                gun.Put(x, py, Argb(255, 150, 200, 255));
        }
    return WritePng(out / "effects/lightning.png", bolt) && WritePng(out / "effects/chain_gun.png", gun);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: make_data <folder>\n");
        return 2;
    }
    const fs::path out = argv[1];
    std::error_code ec;
    fs::create_directories(out, ec);
    if (!(MakeFont(out) && MakeBranding(out) && MakeBackgrounds(out) && MakeSounds(out) && MakeMusic(out) &&
          MakeLevelArt(out) && MakePaddlePictures(out) && MakeLightningPictures(out) &&
          makedata::MakeBonusArt(out)))
        return 1;
    if (!makedata::MakeGuiArt(out))
        return 1;
    std::printf("make_data: generated data written to %s\n", out.string().c_str());
    return 0;
}
