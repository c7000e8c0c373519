// make_data <folder>: writes the game's generated binary data into a folder:
// the bitmap font (picture and property file), the branding pictures, the
// stock background pictures, the sound effects (WAV) and the music track (Ogg
// Vorbis), and the stock campaign with the pictures its levels use.
// Everything is drawn or synthesised here from tables and formulas (the
// campaign's levels are written out by hand), so the data set is our own.
#include <png.h>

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
#include "PixelFont.h"
#include "Sounds.h"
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

using makedata::MakeMusic;
using makedata::MakeSounds;

/// The paddle's flame (its pieces are on the playfield sheet, see LevelArt).
bool MakePaddlePictures(const fs::path& out)
{
    const fs::path dir = out / "paddle";
    Picture flame(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
        {
            const double d = std::sqrt((x - 3.5) * (x - 3.5) + (y - 3.5) * (y - 3.5));
            if (d < 4.0)
                flame.Put(x, y, Argb(int(255 * (1.0 - d / 4.0)), 255, 160, 40));
        }
    return WritePng(dir / "flame.png", flame);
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
          MakeLevelArt(out) && MakePaddlePictures(out) && MakeLightningPictures(out)))
        return 1;
    if (!makedata::MakeGuiArt(out) || !makedata::MakeBonusArt(out))
        return 1;
    std::printf("make_data: generated data written to %s\n", out.string().c_str());
    return 0;
}
