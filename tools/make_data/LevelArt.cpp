// The level art and the stock campaign (see LevelArt.h). Every picture is
// drawn from formulas: bevelled blocks for bricks, cracks that deepen with
// each lost hit point, discs of rings for the devices, gradients and soft
// shapes for the backgrounds. Irregular details (cracks, stars, bubbles) come
// from fixed linear congruential sequences, so every run draws the same
// pictures.
#include "LevelArt.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Picture.h"
#include "StockCampaign.h"
#include "qv/misc/SimpleArchive.h"

namespace makedata {

namespace {

constexpr double kPi = 3.14159265358979323846;
/// The playfield sheet's size (see MakeBrickPictures).
constexpr uint32_t kSheetWidth = 512;
constexpr uint32_t kSheetHeight = 157;

/// A fixed pseudo-random sequence in [0, 1).
class Sequence
{
public:
    explicit Sequence(uint32_t seed) : m_Seed(seed) {}
    double Next()
    {
        m_Seed = m_Seed * 1103515245u + 12345u;
        return double((m_Seed >> 8) & 0xFFFF) / 65536.0;
    }

private:
    uint32_t m_Seed;
};

/// A bevelled block in `base` colour: lighter top and left edges, darker
/// bottom and right, inside the shape that `inside` answers for each pixel.
template <class Inside>
Picture Block(uint32_t w, uint32_t h, int r, int g, int b, Inside inside, int alpha = 255)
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
            p.Put(int(x), int(y), Argb(alpha, int(r * k * gloss), int(g * k * gloss), int(b * k * gloss)));
        }
    return p;
}

Picture RectBrick(int r, int g, int b, int alpha = 255, uint32_t width = 50)
{
    const double w = width, h = 26;
    return Block(
        width, 26, r, g, b, [&](double x, double y) { return int(std::min(std::min(x, w - x), std::min(y, h - y))); },
        alpha);
}

Picture Disc(uint32_t size, int r, int g, int b)
{
    const double half = size / 2.0;
    return Block(size, size, r, g, b, [half](double x, double y) {
        const double d = half - std::sqrt((x - half) * (x - half) + (y - half) * (y - half));
        return d < 0 ? -1 : int(d);
    });
}

/// Dark cracks over the opaque pixels of `p`: `stage` jagged lines from
/// points along the top edge downwards.
Picture Cracked(Picture p, int stage, uint32_t seed)
{
    Sequence random(seed);
    for (int line = 0; line < stage * 2; ++line)
    {
        double x = p.Width * (0.15 + 0.7 * random.Next()), y = 0;
        while (y < p.Height)
        {
            const uint32_t at = uint32_t(y) * p.Width + uint32_t(std::min<double>(x, p.Width - 1));
            if (p.Pixels[at] >> 24)
                p.Pixels[at] = Argb(255, 30, 25, 20);
            x += (random.Next() - 0.5) * 2.4;
            x = std::max(0.0, std::min<double>(x, p.Width - 1));
            y += 0.7;
        }
    }
    return p;
}

/// A small four-pointed gem of the given colour, lighter on the left.
Picture Gem(int r, int g, int b)
{
    Picture gem(24, 24);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x)
            if (std::abs(x - 12) + std::abs(y - 12) < 11)
            {
                const int lift = x < 12 ? 40 : 0;
                gem.Put(x, y, Argb(255, r + lift, g + lift, b + lift));
            }
    return gem;
}

/// The brick pictures: every colour, the cracked stages of the bricks with
/// several hit points, the shapes, the devices' bricks and the link drawn
/// between connected bricks.
/// The ball: four 32 x 32 frames of one turn side by side, a dark band
/// rolling across a light disc.
Picture BallFrames()
{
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
    return ball;
}

/// A piece of the paddle: a metal band w x h lit from above (brighter rows
/// near the top), its left or right end rounded 8 pixels deep.
Picture PaddleBand(int w, int h, int r, int g, int b, bool roundLeft, bool roundRight)
{
    Picture p{uint32_t(w), uint32_t(h)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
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
}

/// The bricks with their cracked stages, the link between joined bricks, the
/// ball and the paddle (a base layer 27 high under a top layer 13 high, for
/// the two rounded sides and the five centre widths), all on one sheet.
bool MakeBrickPictures(const fs::path& dir)
{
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
    Picture steel = RectBrick(150, 160, 175);
    for (int x : {5, 44})
        for (int y : {5, 20})
            steel.Fill(x, y, 2, 2, Argb(255, 70, 75, 85)); // rivets
    Picture gemBrick = RectBrick(40, 150, 160);
    const Picture inset = Gem(60, 120, 240);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x)
            if (inset.Pixels[size_t(y) * 24 + size_t(x)] >> 24 && y > 3 && y < 21)
                gemBrick.Put(13 + x, 1 + y, inset.Pixels[size_t(y) * 24 + size_t(x)]);
    Picture boulder = Disc(30, 140, 130, 115);
    Sequence spots(77u);
    for (int i = 0; i < 14; ++i)
    {
        const int x = 7 + int(spots.Next() * 16), y = 7 + int(spots.Next() * 16);
        boulder.Fill(x, y, 2, 2, Argb(255, 95, 88, 78));
    }
    // The link between connected bricks: a chain of two rings on its side.
    Picture link(24, 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 24; ++x)
            for (double cx : {7.0, 17.0})
            {
                const double d = std::sqrt((x + 0.5 - cx) * (x + 0.5 - cx) / 1.6 + (y + 0.5 - 5) * (y + 0.5 - 5));
                if (d > 2.2 && d < 4.6)
                    link.Put(x, y, Argb(255, 200, 205, 215));
            }

    const Picture gold = RectBrick(210, 170, 40);
    // The two templates of the game's own set: a plain sandstone brick and a
    // hard slate one, its two grooves showing its layers.
    const Picture plain = RectBrick(205, 190, 150);
    Picture hard = RectBrick(45, 120, 125);
    for (int y : {8, 17})
        hard.Fill(3, y, 44, 1, Argb(255, 25, 70, 75));
    // One sheet for every brick picture, the ball and the paddle, so a
    // level's bricks of every kind and hit-point stage, their shadows, the
    // balls and the paddles draw from one texture (a handful of draws however
    // many bricks there are, and none more for a shadow or a ball between
    // them). Each picture sits in a cell one pixel larger on every side,
    // whose border repeats the picture's edge: filtering at the edge then
    // reads what a picture of its own would give. The ball's four frames keep
    // their places side by side, as in a picture of their own. The places
    // are those resources.xml declares.
    struct Placed
    {
        Picture Art;
        int X, Y; ///< the cell's top left corner
    };
    std::vector<Placed> sheet;
    const Picture small[] = {RectBrick(200, 50, 40),    RectBrick(50, 90, 210),     RectBrick(50, 170, 70),
                             RectBrick(140, 60, 190),   gold,                       Cracked(gold, 1, 11u),
                             Cracked(gold, 2, 11u),     steel,                      Cracked(steel, 1, 23u),
                             Cracked(steel, 2, 23u),    hardside,                   crate,
                             Cracked(crate, 1, 5u),     gemBrick,                   RectBrick(150, 220, 240, 170),
                             plain,                     hard,                       Cracked(hard, 1, 31u)};
    for (size_t i = 0; i < std::size(small); ++i)
        sheet.push_back({small[i], int(i % 6) * 52, int(i / 6) * 28});
    sheet.push_back({RectBrick(200, 50, 40, 255, 100), 0, 84});
    sheet.push_back({RectBrick(50, 90, 210, 255, 100), 102, 84});
    sheet.push_back({Cracked(hard, 2, 31u), 204, 84});
    sheet.push_back({triangle, 0, 112});
    sheet.push_back({Disc(30, 200, 90, 200), 52, 112});
    sheet.push_back({boulder, 84, 112});
    sheet.push_back({link, 116, 112});
    sheet.push_back({BallFrames(), 312, 0});
    const int metal[3] = {90, 100, 120}, copper[3] = {200, 90, 40};
    sheet.push_back({PaddleBand(16, 27, metal[0], metal[1], metal[2], true, false), 442, 0});
    sheet.push_back({PaddleBand(16, 27, metal[0], metal[1], metal[2], false, true), 460, 0});
    sheet.push_back({PaddleBand(16, 13, copper[0], copper[1], copper[2], true, false), 478, 0});
    sheet.push_back({PaddleBand(16, 13, copper[0], copper[1], copper[2], false, true), 478, 15});
    // The centres, tiny to giant: base and top.
    const struct
    {
        int Width, BaseX, BaseY, TopX, TopY;
    } centres[] = {{40, 454, 34, 454, 63},   {60, 312, 122, 424, 78}, {80, 424, 93, 374, 122},
                   {110, 312, 93, 312, 78},  {140, 312, 34, 312, 63}};
    for (const auto& c : centres)
    {
        sheet.push_back({PaddleBand(c.Width, 27, 110, 120, 140, false, false), c.BaseX, c.BaseY});
        sheet.push_back({PaddleBand(c.Width, 13, 230, 200, 90, false, false), c.TopX, c.TopY});
    }
    Picture bricks(kSheetWidth, kSheetHeight);
    for (const Placed& p : sheet)
        for (int y = -1; y <= int(p.Art.Height); ++y)
            for (int x = -1; x <= int(p.Art.Width); ++x)
            {
                const int sx = std::clamp(x, 0, int(p.Art.Width) - 1), sy = std::clamp(y, 0, int(p.Art.Height) - 1);
                bricks.Put(p.X + 1 + x, p.Y + 1 + y, p.Art.Pixels[size_t(sy) * p.Art.Width + size_t(sx)]);
            }
    return WritePng(dir / "playfield.png", bricks);
}

/// The six devices and the gems.
bool MakeDevicePictures(const fs::path& dir)
{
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

    return WritePng(dir / "entrance_portal.png", device(80, 140, 255, 3)) &&
           WritePng(dir / "exit_portal.png", device(255, 140, 60, 3)) &&
           WritePng(dir / "black_hole.png", device(90, 20, 120, 5)) &&
           WritePng(dir / "generator.png", device(60, 220, 120, 2)) && WritePng(dir / "changer.png", changer) &&
           WritePng(dir / "transformer.png", device(230, 80, 80, 2)) &&
           WritePng(dir / "gem.png", Gem(60, 200, 90)) && WritePng(dir / "gem_blue.png", Gem(60, 110, 230)) &&
           WritePng(dir / "gem_red.png", Gem(215, 50, 60));
}

/// A wooden board with a caption.
Picture Sign(const std::string& text, uint32_t w)
{
    Picture sign(w, 48);
    sign.Fill(0, 0, int(w), 48, Argb(255, 70, 50, 30));
    sign.Fill(3, 3, int(w) - 6, 42, Argb(255, 120, 90, 55));
    DrawText(sign, text, (int(w) - TextWidth(text, 2)) / 2, 17, 2, Argb(255, 250, 235, 200));
    return sign;
}

/// Pictures levels place as decoration: signs, an arrow and a gear.
bool MakeLevelImages(const fs::path& dir)
{
    Picture arrow(64, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
        {
            const bool shaft = x < 40 && y >= 11 && y < 21;
            const bool head = x >= 40 && std::abs(y - 16) < (64 - x) * 16 / 24;
            if (shaft || head)
                arrow.Put(x, y, Argb(220, 250, 220, 90 + x));
        }
    Picture gear(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
        {
            const double dx = x - 31.5, dy = y - 31.5, d = std::sqrt(dx * dx + dy * dy);
            const double teeth = 26.0 + 4.0 * (std::cos(std::atan2(dy, dx) * 10.0) > 0 ? 1 : 0);
            if (d < teeth && d > 9.0)
            {
                const int v = int(150 + 60 * (1.0 - d / 30.0));
                gear.Put(x, y, Argb(230, v, v - 10, v - 40));
            }
        }
    return WritePng(dir / "sign.png", Sign("DEVICES", 128)) && WritePng(dir / "sign_clockwork.png", Sign("CLOCKWORK", 160)) &&
           WritePng(dir / "sign_finale.png", Sign("FINALE", 128)) && WritePng(dir / "arrow.png", arrow) &&
           WritePng(dir / "gear.png", gear);
}

/// A vertical gradient from `top` to `bottom` (r, g, b triples).
Picture Gradient(uint32_t w, uint32_t h, const int top[3], const int bottom[3])
{
    Picture p(w, h);
    for (uint32_t y = 0; y < h; ++y)
    {
        const double t = double(y) / (h - 1);
        const uint32_t c = Argb(255, int(top[0] + (bottom[0] - top[0]) * t), int(top[1] + (bottom[1] - top[1]) * t),
                                int(top[2] + (bottom[2] - top[2]) * t));
        std::fill(p.Pixels.begin() + y * w, p.Pixels.begin() + (y + 1) * w, c);
    }
    return p;
}

/// A soft round glow of radius size / 2 in one colour.
Picture Glow(uint32_t size, int r, int g, int b, double power)
{
    Picture p(size, size);
    const double half = size / 2.0;
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x)
        {
            const double d = std::sqrt((x + 0.5 - half) * (x + 0.5 - half) + (y + 0.5 - half) * (y + 0.5 - half));
            const double a = std::max(0.0, 1.0 - d / half);
            if (a > 0.0)
                p.Put(int(x), int(y), Argb(int(255 * std::pow(a, power)), r, g, b));
        }
    return p;
}

/// "sunset": an orange sky, a low sun and two rows of hills; "deep": a sea
/// that darkens downwards with shafts of light, bubbles and a drifting jelly.
bool MakeBackgroundPictures(const fs::path& dir)
{
    const int sunsetTop[3] = {60, 40, 110}, sunsetBottom[3] = {250, 150, 70};
    const Picture sunset = Gradient(512, 384, sunsetTop, sunsetBottom);
    Picture sun = Glow(128, 255, 220, 120, 0.6);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            if ((x - 63.5) * (x - 63.5) + (y - 63.5) * (y - 63.5) < 30 * 30)
                sun.Put(x, y, Argb(255, 255, 235, 160));
    Picture hills(512, 128);
    for (int x = 0; x < 512; ++x)
    {
        const double far = 50 + 18 * std::sin(x * 0.013) + 9 * std::sin(x * 0.041 + 1.0);
        const double near = 85 + 14 * std::sin(x * 0.021 + 2.0) + 6 * std::sin(x * 0.07);
        for (int y = 0; y < 128; ++y)
        {
            if (y > near)
                hills.Put(x, y, Argb(255, 40, 30, 50));
            else if (y > far)
                hills.Put(x, y, Argb(255, 90, 55, 80));
        }
    }

    const int deepTop[3] = {20, 110, 150}, deepBottom[3] = {5, 20, 50};
    Picture deep = Gradient(512, 384, deepTop, deepBottom);
    for (int shaft = 0; shaft < 5; ++shaft)
    {
        const double x0 = 60 + shaft * 95;
        for (int y = 0; y < 384; ++y)
            for (int dx = 0; dx < 24; ++dx)
            {
                const int x = int(x0 + dx + y * 0.35);
                if (x < 0 || x >= 512)
                    continue;
                uint32_t& c = deep.Pixels[size_t(y) * 512 + size_t(x)];
                const int add = int(22 * (1.0 - double(y) / 384) * std::sin(dx / 24.0 * kPi));
                c = Argb(255, int((c >> 16) & 0xFF) + add, int((c >> 8) & 0xFF) + add, int(c & 0xFF) + add);
            }
    }
    Picture bubble(16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
        {
            const double d = std::sqrt((x - 7.5) * (x - 7.5) + (y - 7.5) * (y - 7.5));
            if (d < 7.5)
                bubble.Put(x, y, Argb(d > 5.5 ? 200 : 50, 210, 240, 255));
        }
    bubble.Fill(4, 4, 2, 2, Argb(255, 255, 255, 255));
    Picture jelly(64, 96);
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 64; ++x)
        {
            const double dx = x - 31.5, dy = y - 30.0;
            if (y < 30 ? dx * dx + dy * dy < 900 : (y < 34 && std::abs(dx) < 30))
                jelly.Put(x, y, Argb(150, 230, 130, 220));
            else if (y >= 34 && x % 10 == 5 && std::abs(std::sin(y * 0.2 + x)) < 0.9)
                jelly.Put(x + int(2 * std::sin(y * 0.15)), y, Argb(120, 240, 170, 230));
        }

    return WritePng(dir / "sunset_sky.png", sunset) && WritePng(dir / "sun.png", sun) &&
           WritePng(dir / "hills.png", hills) && WritePng(dir / "deep_sea.png", deep) &&
           WritePng(dir / "bubble.png", bubble) && WritePng(dir / "jelly.png", jelly);
}

/// The value of the attribute `name` in the text of one element ("" when absent).
std::string Attribute(const std::string& element, const char* name)
{
    const std::string key = std::string(" ") + name + "=\"";
    const size_t at = element.find(key);
    if (at == std::string::npos)
        return "";
    const size_t begin = at + key.size();
    return element.substr(begin, element.find('"', begin) - begin);
}

/// Each element of that name in an XML text, as the text of its start tag.
std::vector<std::string> Elements(const std::string& text, const std::string& name)
{
    std::vector<std::string> found;
    const std::string open = "<" + name + " ";
    for (size_t at = text.find(open); at != std::string::npos; at = text.find(open, at + 1))
        found.push_back(text.substr(at, text.find('>', at) - at));
    return found;
}

/// A level's thumbnail, 128 x 128: its background's colours from top to
/// bottom, every brick in its template's colour at its place on the 851 x 768
/// playfield, turned as the brick is, and the paddle.
Picture LevelThumbnail(const std::string& level, const std::string& background)
{
    struct Sky
    {
        const char* Id;
        int Top[3], Bottom[3];
    };
    static const Sky skies[] = {{"night", {6, 8, 30}, {26, 34, 90}},
                                {"sunset", {70, 40, 90}, {235, 140, 70}},
                                {"deep", {10, 50, 100}, {4, 16, 44}}};
    const Sky* sky = &skies[0];
    for (const Sky& s : skies)
        if (background == s.Id)
            sky = &s;
    const int n = 128;
    Picture p(n, n);
    for (int y = 0; y < n; ++y)
    {
        const double t = double(y) / (n - 1);
        p.Fill(0, y, n, 1,
               Argb(255, int(sky->Top[0] + (sky->Bottom[0] - sky->Top[0]) * t),
                    int(sky->Top[1] + (sky->Bottom[1] - sky->Top[1]) * t),
                    int(sky->Top[2] + (sky->Bottom[2] - sky->Top[2]) * t)));
    }
    struct Hue
    {
        const char* Template;
        int R, G, B;
        bool Round;
    };
    static const Hue hues[] = {
        {"red", 210, 60, 50, false},     {"wide_red", 210, 60, 50, false}, {"blue", 70, 110, 230, false},
        {"wide_blue", 70, 110, 230, false}, {"gold", 235, 185, 50, false}, {"steel", 160, 165, 180, false},
        {"green", 70, 190, 90, false},   {"purple", 160, 80, 210, false}, {"crate", 160, 105, 50, false},
        {"glass", 180, 225, 245, false}, {"hardside", 120, 120, 130, false}, {"gem", 80, 230, 130, false},
        {"triangle", 80, 210, 210, false}, {"circle", 230, 130, 60, true}, {"boulder", 120, 105, 90, true},
        {"plain", 215, 200, 160, false}, {"hard", 55, 140, 145, false},
    };
    const double sx = n / 851.0, sy = n / 768.0;
    for (const std::string& brick : Elements(level, "brick"))
    {
        double x = 0, y = 0, w = 50, h = 26;
        std::sscanf(Attribute(brick, "pos").c_str(), "%lf %lf", &x, &y);
        std::sscanf(Attribute(brick, "size").c_str(), "%lf %lf", &w, &h);
        const double angle = std::atof(Attribute(brick, "angle").c_str());
        const std::string id = Attribute(brick, "template");
        Hue hue{"", 200, 200, 200, false};
        for (const Hue& known : hues)
            if (id == known.Template)
                hue = known;
        // The brick's centre and half its size in thumbnail pixels (at least
        // one), how far a turned brick reaches from its centre, and its turn
        // (a quarter turn exact, so that no edge is lost to the rounding).
        const double cx = x * sx, cy = y * sy, hw = std::max(1.0, w * sx / 2), hh = std::max(1.0, h * sy / 2);
        const double reach = std::hypot(hw, hh);
        const double quarters = std::round(angle / (kPi / 2));
        double c = std::cos(angle), s = std::sin(angle);
        if (std::fabs(angle / (kPi / 2) - quarters) < 1e-6)
        {
            const int turn = ((int(quarters) % 4) + 4) % 4;
            c = turn == 0 ? 1.0 : turn == 2 ? -1.0 : 0.0;
            s = turn == 1 ? 1.0 : turn == 3 ? -1.0 : 0.0;
        }
        // A lit upper edge, however the brick is turned: the upper part of
        // its height on the screen.
        const double screenHalfHeight = std::fabs(c) * hh + std::fabs(s) * hw * sy / sx;
        for (int py = int(cy - reach); py <= int(cy + reach); ++py)
            for (int px = int(cx - reach); px <= int(cx + reach); ++px)
            {
                // The pixel's centre in the brick's own frame (turned back in
                // level pixels), over half the brick's size.
                const double tx = px + 0.5 - cx, ty = py + 0.5 - cy;
                const double dx = (c * tx + s * ty * sx / sy) / hw, dy = (c * ty - s * tx * sy / sx) / hh;
                if (hue.Round ? dx * dx + dy * dy > 1.0 : (std::fabs(dx) > 1.0 || std::fabs(dy) > 1.0))
                    continue;
                const double light = ty / screenHalfHeight < -0.3 ? 1.25 : 1.0;
                p.Put(px, py, Argb(255, int(hue.R * light), int(hue.G * light), int(hue.B * light)));
            }
    }
    p.Fill(int(425 * sx) - 8, int(700 * sy), 16, 2, Argb(255, 230, 200, 90));
    return p;
}

/// "properties/campaigns": the index, the list and the container of the
/// first stock campaign (header, levels and each level's thumbnail),
/// written by the engine's own container writer.
bool MakeStockCampaign(const fs::path& out)
{
    const fs::path dir = out / "properties" / "campaigns";
    qv::misc::CSimpleArchiveFSWriter writer;
    auto add = [&writer](const std::wstring& name, const char* text) { writer.Add(name.c_str(), text, std::strlen(text)); };
    add(L"header", kStockCampaignHeader);
    fs::create_directories(dir);
    const std::vector<std::string> levels = Elements(kStockCampaignHeader, "level");
    // The thumbnails go in as the game stores them: JPEG files of their own
    // inside the container, under the level's file name and "_thumbnail".
    const fs::path scratch = dir / "thumbnail.jpg";
    for (size_t i = 0; i < kStockLevelCount; ++i)
    {
        add(std::to_wstring(i + 1), kStockLevels[i]);
        const std::string background = i < levels.size() ? Attribute(levels[i], "background") : "";
        if (!WriteJpeg(scratch, LevelThumbnail(kStockLevels[i], background)))
            return false;
        std::ifstream in(scratch, std::ios::binary);
        const std::vector<char> jpeg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        writer.Add(std::to_wstring(i + 1) + L"_thumbnail", jpeg.data(), jpeg.size());
    }
    std::error_code ec;
    fs::remove(scratch, ec);
    if (!writer.Save(qv::misc::ConvertUtf8ToWide((dir / "000001.tpk").string())))
        return Fail("cannot write the stock campaign");
    return WriteText(dir / "misc.xml",
                     "<?xml version=\"1.0\"?>\n<CampaignsInfo ucampaignid=\"2\" uidfilename=\"2\">\n</CampaignsInfo>\n") &&
           WriteText(dir / "list.txt", "000001.tpk\n");
}

/// The picture a level without a thumbnail of its own shows in menus: a
/// 128 x 128 square from dark grey at the top to black.
bool MakeStockThumbnailPicture(const fs::path& dir)
{
    Picture p(128, 128);
    for (int y = 0; y < 128; ++y)
    {
        const double t = 1.0 - y / 127.0;
        p.Fill(0, y, 128, 1, Argb(255, int(48 * t), int(52 * t), int(64 * t)));
    }
    return WritePng(dir / "static" / "blackgradient.png", p);
}

} // namespace

bool MakeLevelArt(const fs::path& out)
{
    return MakeBrickPictures(out / "level") && MakeDevicePictures(out / "level") && MakeLevelImages(out / "level") &&
           MakeBackgroundPictures(out / "backgrounds") && MakeStockThumbnailPicture(out / "backgrounds") &&
           MakeStockCampaign(out);
}

} // namespace makedata
