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

#include "GuiArt.h"
#include "PixelFont.h"
#include "StockCampaign.h"
#include "qv/misc/SimpleArchive.h"
#include "qv/misc/StringUtils.h"
#include "qv/misc/imagelib/ImageLib.h"

namespace {

namespace fs = std::filesystem;

constexpr double kPi = 3.14159265358979323846;

bool Fail(const std::string& what)
{
    std::fprintf(stderr, "make_data: %s\n", what.c_str());
    return false;
}

bool WriteText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << text;
    return out.good() || Fail("cannot write " + path.string());
}

// ------------------------------------------------------------------ pictures

struct Picture
{
    uint32_t Width, Height;
    std::vector<uint32_t> Pixels; ///< 0xAARRGGBB

    Picture(uint32_t w, uint32_t h, uint32_t fill = 0) : Width(w), Height(h), Pixels(size_t(w) * h, fill) {}
    void Put(int x, int y, uint32_t c)
    {
        if (x >= 0 && y >= 0 && uint32_t(x) < Width && uint32_t(y) < Height)
            Pixels[size_t(y) * Width + uint32_t(x)] = c;
    }
    void Fill(int x0, int y0, int w, int h, uint32_t c)
    {
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                Put(x, y, c);
    }
};

uint32_t Argb(int a, int r, int g, int b)
{
    auto c = [](int v) { return uint32_t(v < 0 ? 0 : v > 255 ? 255 : v); };
    return c(a) << 24 | c(r) << 16 | c(g) << 8 | c(b);
}

const makedata::PixelGlyph* FindGlyph(char code)
{
    for (const makedata::PixelGlyph& g : makedata::kPixelFont)
        if (g.Code == code)
            return &g;
    return nullptr;
}

/// Draws one glyph shape: 5 columns by `rows` lines, each cell scale x scale
/// (vertically squeezed from the 7 table rows when rows < 7).
void DrawShape(Picture& p, const makedata::PixelGlyph& g, int x0, int y0, int scale, int rows, uint32_t color)
{
    for (int y = 0; y < rows * scale; ++y)
    {
        const int row = (y / scale) * 7 / rows;
        for (int x = 0; x < 5 * scale; ++x)
            if (g.Rows[row] & (0x10 >> (x / scale)))
                p.Put(x0 + x, y0 + y, color);
    }
}

/// Text in capitals of the pixel font; returns the width drawn.
int DrawText(Picture& p, const std::string& text, int x, int y, int scale, uint32_t color)
{
    int at = x;
    for (char ch : text)
    {
        char up = (ch >= 'a' && ch <= 'z') ? char(ch - 32) : ch;
        if (const makedata::PixelGlyph* g = FindGlyph(up))
            DrawShape(p, *g, at, y, scale, 7, color);
        at += 6 * scale;
    }
    return at - x;
}

int TextWidth(const std::string& text, int scale) { return int(text.size()) * 6 * scale - scale; }

bool WritePng(const fs::path& path, const Picture& p)
{
    fs::create_directories(path.parent_path());
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = p.Width;
    image.height = p.Height;
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(size_t(p.Width) * p.Height * 4);
    for (size_t i = 0; i < p.Pixels.size(); ++i)
    {
        const uint32_t c = p.Pixels[i];
        rgba[i * 4 + 0] = uint8_t(c >> 16);
        rgba[i * 4 + 1] = uint8_t(c >> 8);
        rgba[i * 4 + 2] = uint8_t(c);
        rgba[i * 4 + 3] = uint8_t(c >> 24);
    }
    if (!png_image_write_to_file(&image, path.string().c_str(), 0, rgba.data(), 0, nullptr))
        return Fail("cannot write " + path.string() + ": " + image.message);
    return true;
}

bool WriteJpeg(const fs::path& path, const Picture& p)
{
    fs::create_directories(path.parent_path());
    return qv::misc::imagelib::SaveJPEG(qv::misc::ConvertUtf8ToWide(path.string()), p.Pixels.data(), p.Width,
                                        p.Height, 92) ||
           Fail("cannot write " + path.string());
}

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

// ------------------------------------------------------------------ stock campaign

/// A bevelled block in `base` colour: lighter top and left edges, darker
/// bottom and right, inside the shape that `inside` answers for each pixel.
template <class Inside>
Picture Block(uint32_t w, uint32_t h, int r, int g, int b, Inside inside)
{
    Picture p(w, h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
        {
            const int edge = inside(double(x) + 0.5, double(y) + 0.5);
            if (edge < 0)
                continue;
            // edge: distance in pixels to the outline, capped at 3.
            double k = 1.0;
            if (edge < 3)
                k = (y < h / 2 || x < w / 3) ? 1.35 : 0.6;
            const double gloss = 1.0 + 0.25 * (1.0 - double(y) / h);
            p.Put(int(x), int(y), Argb(255, int(r * k * gloss), int(g * k * gloss), int(b * k * gloss)));
        }
    return p;
}

Picture RectBrick(int r, int g, int b)
{
    const double w = 50, h = 26;
    return Block(50, 26, r, g, b, [&](double x, double y) {
        return int(std::min(std::min(x, w - x), std::min(y, h - y)));
    });
}

/// The stock campaign's pictures: seven bricks, the level sign, the six
/// special objects, the gem and the ball.
bool MakeLevelPictures(const fs::path& out)
{
    const fs::path dir = out / "level";
    Picture hardside = RectBrick(120, 120, 130);
    hardside.Fill(0, 0, 6, 26, Argb(255, 60, 60, 70)); // the hard side, on the left
    Picture crate = RectBrick(150, 100, 50);
    for (int i = 0; i < 50; ++i)
    {
        crate.Put(i, i * 26 / 50, Argb(255, 90, 60, 30));
        crate.Put(i, 25 - i * 26 / 50, Argb(255, 90, 60, 30));
    }
    const Picture triangle = Block(50, 43, 80, 190, 90, [](double x, double y) {
        // Point up: the sides run from (25, 0) to the bottom corners.
        const double half = y * 25.0 / 43.0;
        const double d = std::min(std::min(x - (25.0 - half), (25.0 + half) - x), 43.0 - y);
        return d < 0 ? -1 : int(d * 0.8);
    });
    const Picture circle = Block(30, 30, 200, 90, 200, [](double x, double y) {
        const double d = 15.0 - std::sqrt((x - 15) * (x - 15) + (y - 15) * (y - 15));
        return d < 0 ? -1 : int(d);
    });

    Picture sign(128, 48);
    sign.Fill(0, 0, 128, 48, Argb(255, 70, 50, 30));
    sign.Fill(3, 3, 122, 42, Argb(255, 120, 90, 55));
    DrawText(sign, "DEVICES", (128 - TextWidth("DEVICES", 2)) / 2, 17, 2, Argb(255, 250, 235, 200));

    // Devices: a disc of rings in the device's colour, with a mark of its kind.
    auto device = [](int r, int g, int b, int rings) {
        Picture p(64, 64);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
            {
                const double d = std::sqrt((x - 31.5) * (x - 31.5) + (y - 31.5) * (y - 31.5));
                if (d > 30.0)
                    continue;
                const double ring = 0.6 + 0.4 * std::cos(d / 30.0 * kPi * rings);
                p.Put(x, y, Argb(int(255 * std::min(1.0, 30.0 - d)), int(r * ring), int(g * ring), int(b * ring)));
            }
        return p;
    };
    Picture changer = device(240, 200, 60, 1);
    for (int i = 0; i < 36; ++i) // an arrow to the right
    {
        changer.Fill(14 + i, 30, 1, 4, Argb(255, 60, 40, 10));
        if (i > 24)
            changer.Fill(14 + i, 30 - (36 - i), 1, 2 * (36 - i) + 4, Argb(255, 60, 40, 10));
    }
    Picture gem(24, 24);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x)
            if (std::abs(x - 12) + std::abs(y - 12) < 11)
                gem.Put(x, y, Argb(255, 60, 200 + (x < 12 ? 40 : 0), 90));

    // The ball: four 32 x 32 frames of one turn, a dark band rolling across a light disc.
    Picture ball(128, 32);
    for (int frame = 0; frame < 4; ++frame)
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
            {
                const double d = std::sqrt((x - 15.5) * (x - 15.5) + (y - 15.5) * (y - 15.5));
                if (d > 15.0)
                    continue;
                const int band = (y + frame * 8) % 32 < 6 ? 90 : 0;
                const int shade = int(235 - d * 4) - band;
                ball.Put(frame * 32 + x, y, Argb(int(255 * std::min(1.0, 15.0 - d + 0.5)), shade, shade, shade + 20));
            }

    return WritePng(dir / "brick_red.png", RectBrick(200, 50, 40)) &&
           WritePng(dir / "brick_blue.png", RectBrick(50, 90, 210)) &&
           WritePng(dir / "brick_gold.png", RectBrick(210, 170, 40)) &&
           WritePng(dir / "brick_triangle.png", triangle) && WritePng(dir / "brick_circle.png", circle) &&
           WritePng(dir / "brick_hardside.png", hardside) && WritePng(dir / "brick_crate.png", crate) &&
           WritePng(dir / "sign.png", sign) && WritePng(dir / "entrance_portal.png", device(80, 140, 255, 3)) &&
           WritePng(dir / "exit_portal.png", device(255, 140, 60, 3)) &&
           WritePng(dir / "black_hole.png", device(90, 20, 120, 5)) &&
           WritePng(dir / "generator.png", device(60, 220, 120, 2)) && WritePng(dir / "changer.png", changer) &&
           WritePng(dir / "transformer.png", device(230, 80, 80, 2)) && WritePng(dir / "gem.png", gem) &&
           WritePng(dir / "ball.png", ball);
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

/// "properties/campaigns": the index, the list and the container of the
/// first stock campaign (header and three levels), written by the engine's
/// own container writer.
bool MakeStockCampaign(const fs::path& out)
{
    const fs::path dir = out / "properties" / "campaigns";
    qv::misc::CSimpleArchiveFSWriter writer;
    auto add = [&writer](const wchar_t* name, const char* text) { writer.Add(name, text, std::strlen(text)); };
    add(L"header", makedata::kStockCampaignHeader);
    add(L"1", makedata::kStockLevel1);
    add(L"2", makedata::kStockLevel2);
    add(L"3", makedata::kStockLevel3);
    fs::create_directories(dir);
    if (!writer.Save(qv::misc::ConvertUtf8ToWide((dir / "000001.tpk").string())))
        return Fail("cannot write the stock campaign");
    return WriteText(dir / "misc.xml",
                     "<?xml version=\"1.0\"?>\n<CampaignsInfo ucampaignid=\"2\" uidfilename=\"2\">\n</CampaignsInfo>\n") &&
           WriteText(dir / "list.txt", "000001.tpk\n");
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
          MakeLevelPictures(out) && MakePaddlePictures(out) && MakeLightningPictures(out) &&
          MakeStockCampaign(out)))
        return 1;
    if (!makedata::MakeGuiArt(out))
        return 1;
    std::printf("make_data: generated data written to %s\n", out.string().c_str());
    return 0;
}
