// The pictures of the bonuses and of what they mount: one capsule per bonus
// kind (coloured by its family, with a glyph), the family glows, the icon
// panel's frame and the glare, and the weapons, projectiles and paddle
// helpers the effects name. Drawn here with soft edges from circles, rounded
// boxes and thick lines, so every picture is our own.
#include "BonusArt.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "PixelFont.h"

namespace makedata {

namespace {

namespace fs = std::filesystem;

/// Side of a bonus picture and of a family's glow behind it.
constexpr int BonusIconSize = 40;
constexpr int BonusBackSize = 44;

struct Rgb
{
    float R, G, B;
};

Rgb Mix(const Rgb& a, const Rgb& b, float t)
{
    return {a.R + (b.R - a.R) * t, a.G + (b.G - a.G) * t, a.B + (b.B - a.B) * t};
}

const Rgb kWhite{255, 255, 255};
const Rgb kBlack{0, 0, 0};

/// A picture in straight (not premultiplied) RGBA floats; shapes are laid
/// over it with a coverage in 0..1 that softens their edges.
class Canvas
{
public:
    Canvas(int w, int h) : m_W(w), m_H(h), m_Pixels(size_t(w) * h * 4, 0.0f) {}

    int Width() const { return m_W; }
    int Height() const { return m_H; }

    /// "Over" compositing of `c` at `alpha` (0..1) onto pixel (x, y).
    void Blend(int x, int y, const Rgb& c, float alpha)
    {
        if (x < 0 || y < 0 || x >= m_W || y >= m_H || alpha <= 0.0f)
            return;
        alpha = std::min(alpha, 1.0f);
        float* p = &m_Pixels[(size_t(y) * m_W + x) * 4];
        const float outA = alpha + p[3] * (1.0f - alpha);
        if (outA <= 0.0f)
            return;
        const float keep = p[3] * (1.0f - alpha);
        p[0] = (c.R * alpha + p[0] * keep) / outA;
        p[1] = (c.G * alpha + p[1] * keep) / outA;
        p[2] = (c.B * alpha + p[2] * keep) / outA;
        p[3] = outA;
    }

    /// Fills every pixel whose centre lies where `distance` (negative inside,
    /// in pixels) is below 0, with a one-pixel soft edge; `shade` gives the
    /// colour at a point.
    template <class Distance, class Shade>
    void Fill(Distance distance, Shade shade, float alpha = 1.0f)
    {
        for (int y = 0; y < m_H; ++y)
            for (int x = 0; x < m_W; ++x)
            {
                const float px = x + 0.5f, py = y + 0.5f;
                const float cover = std::clamp(0.5f - distance(px, py), 0.0f, 1.0f);
                if (cover > 0.0f)
                    Blend(x, y, shade(px, py), cover * alpha);
            }
    }

    bool Save(const fs::path& path) const
    {
        fs::create_directories(path.parent_path());
        std::vector<uint8_t> rgba(m_Pixels.size());
        for (size_t i = 0; i < m_Pixels.size(); ++i)
        {
            const float v = (i % 4 == 3) ? m_Pixels[i] * 255.0f : m_Pixels[i];
            rgba[i] = uint8_t(std::clamp(v + 0.5f, 0.0f, 255.0f));
        }
        png_image image;
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        image.width = uint32_t(m_W);
        image.height = uint32_t(m_H);
        image.format = PNG_FORMAT_RGBA;
        if (png_image_write_to_file(&image, path.string().c_str(), 0, rgba.data(), 0, nullptr))
            return true;
        std::fprintf(stderr, "make_data: cannot write %s: %s\n", path.string().c_str(), image.message);
        return false;
    }

private:
    int m_W, m_H;
    std::vector<float> m_Pixels;
};

// ------------------------------------------------------------------ shapes

auto Solid(const Rgb& c)
{
    return [c](float, float) { return c; };
}

auto CircleDistance(float cx, float cy, float r)
{
    return [=](float x, float y) { return std::hypot(x - cx, y - cy) - r; };
}

/// A box with corners rounded by `r` (a capsule when `r` is half the height).
auto RoundBoxDistance(float x0, float y0, float x1, float y1, float r)
{
    return [=](float x, float y) {
        const float hx = (x1 - x0) / 2 - r, hy = (y1 - y0) / 2 - r;
        const float dx = std::fabs(x - (x0 + x1) / 2) - hx, dy = std::fabs(y - (y0 + y1) / 2) - hy;
        const float outside = std::hypot(std::max(dx, 0.0f), std::max(dy, 0.0f));
        return outside + std::min(std::max(dx, dy), 0.0f) - r;
    };
}

/// A segment from (ax, ay) to (bx, by), `width` thick with round ends.
auto LineDistance(float ax, float ay, float bx, float by, float width)
{
    return [=](float x, float y) {
        const float vx = bx - ax, vy = by - ay;
        const float len2 = vx * vx + vy * vy;
        const float t = len2 > 0 ? std::clamp(((x - ax) * vx + (y - ay) * vy) / len2, 0.0f, 1.0f) : 0.0f;
        return std::hypot(x - (ax + t * vx), y - (ay + t * vy)) - width / 2;
    };
}

/// Light from the top left: `c` brightened above and darkened below.
auto Shaded(const Rgb& c, float cy, float h)
{
    return [=](float, float y) {
        const float t = std::clamp((y - (cy - h / 2)) / h, 0.0f, 1.0f);
        return t < 0.5f ? Mix(Mix(c, kWhite, 0.45f), c, t * 2) : Mix(c, Mix(c, kBlack, 0.45f), (t - 0.5f) * 2);
    };
}

/// A glow: `c` fading from the centre outwards over `r`.
void Glow(Canvas& p, float cx, float cy, float r, const Rgb& c, float strength)
{
    for (int y = 0; y < p.Height(); ++y)
        for (int x = 0; x < p.Width(); ++x)
        {
            const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy) / r;
            if (d < 1.0f)
                p.Blend(x, y, c, strength * (1.0f - d) * (1.0f - d));
        }
}

/// Text of the pixel font, centred on (cx, cy), each font pixel a soft
/// square `scale` wide, with a dark outline so it reads on any colour.
void Glyphs(Canvas& p, const std::string& text, float cx, float cy, float scale, const Rgb& c)
{
    const float width = (text.size() * 6.0f - 1.0f) * scale, height = 7.0f * scale;
    const float x0 = cx - width / 2, y0 = cy - height / 2;
    for (int pass = 0; pass < 2; ++pass)
        for (size_t n = 0; n < text.size(); ++n)
            for (const PixelGlyph& g : kPixelFont)
            {
                if (g.Code != text[n])
                    continue;
                for (int row = 0; row < 7; ++row)
                    for (int col = 0; col < 5; ++col)
                        if (g.Rows[row] & (0x10 >> col))
                        {
                            const float gx = x0 + (n * 6 + col) * scale, gy = y0 + row * scale;
                            const float grow = pass == 0 ? 1.0f : 0.0f;
                            p.Fill(RoundBoxDistance(gx - grow, gy - grow, gx + scale + grow, gy + scale + grow, 0.5f),
                                   Solid(pass == 0 ? Mix(kBlack, c, 0.15f) : c), pass == 0 ? 0.6f : 1.0f);
                        }
            }
}

// ------------------------------------------------------------------ bonuses

struct Family
{
    const char* Name;
    Rgb Color;
};

const Family kFamilies[] = {
    {"ball", {40, 110, 230}},    {"paddle", {40, 170, 70}}, {"weapon", {235, 130, 20}}, {"level", {140, 70, 210}},
    {"life", {230, 185, 30}},    {"bad", {210, 40, 40}},    {"random", {70, 160, 170}},
};

const Rgb& FamilyColor(const std::string& name)
{
    for (const Family& f : kFamilies)
        if (name == f.Name)
            return f.Color;
    return kFamilies[0].Color;
}

/// A capsule of the family's colour with a rim, a shine and the glyph.
Canvas BonusIcon(const Rgb& color, const std::string& glyph)
{
    const int size = BonusIconSize;
    Canvas p(size, size);
    const float c = size / 2.0f, r = size / 2.0f - 2.0f;
    p.Fill(CircleDistance(c, c + 1, r), Solid(kBlack), 0.35f);
    p.Fill(CircleDistance(c, c, r), Solid(Mix(color, kWhite, 0.6f)));
    p.Fill(CircleDistance(c, c, r - 2), Shaded(color, c, 2 * r));
    p.Fill(RoundBoxDistance(c - r * 0.55f, c - r * 0.85f, c + r * 0.55f, c - r * 0.45f, r * 0.2f), Solid(kWhite), 0.35f);
    Glyphs(p, glyph, c, c + 1, glyph.size() > 1 ? 2.0f : 3.0f, kWhite);
    return p;
}

// ------------------------------------------------------------------ weapons

Canvas Barrel(int w, int h, const Rgb& metal, const Rgb& tip)
{
    Canvas p(w, h);
    p.Fill(RoundBoxDistance(1, h * 0.45f, w - 1.0f, h - 1.0f, 3), Shaded(Mix(metal, kBlack, 0.3f), h * 0.7f, h * 0.5f));
    p.Fill(RoundBoxDistance(w * 0.32f, 1, w * 0.68f, h * 0.7f, 2), Shaded(metal, h * 0.35f, h * 0.7f));
    p.Fill(RoundBoxDistance(w * 0.3f, 0.5f, w * 0.7f, 3.5f, 1), Solid(tip));
    return p;
}

Canvas Rocket(int w, int h)
{
    Canvas p(w, h);
    const float c = w / 2.0f;
    p.Fill(LineDistance(c, h * 0.7f, c - w * 0.4f, h - 1.0f, 2), Solid({200, 40, 30}));
    p.Fill(LineDistance(c, h * 0.7f, c + w * 0.4f, h - 1.0f, 2), Solid({200, 40, 30}));
    p.Fill(RoundBoxDistance(c - w * 0.28f, h * 0.25f, c + w * 0.28f, h * 0.92f, 1), Shaded({220, 220, 225}, h / 2.0f, float(h)));
    p.Fill(LineDistance(c, 1.5f, c, h * 0.3f, w * 0.5f), Solid({220, 50, 40}));
    return p;
}

Canvas Ball(int size, const Rgb& color, float glow)
{
    Canvas p(size, size);
    const float c = size / 2.0f;
    Glow(p, c, c, c, color, glow);
    p.Fill(CircleDistance(c, c, size * 0.32f), Shaded(color, c, size * 0.64f));
    p.Fill(CircleDistance(c - size * 0.1f, c - size * 0.1f, size * 0.08f), Solid(kWhite), 0.8f);
    return p;
}

/// A vertical bar bright in the middle: laser bolts and the beam.
Canvas Beam(int w, int h, const Rgb& color)
{
    Canvas p(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const float d = std::fabs(x + 0.5f - w / 2.0f) / (w / 2.0f);
            const float ends = std::min(1.0f, std::min(y + 0.5f, h - y - 0.5f) / 2.0f);
            p.Blend(x, y, Mix(kWhite, color, d), (1.0f - d * d) * ends);
        }
    return p;
}

Canvas Mine(int size)
{
    Canvas p(size, size);
    const float c = size / 2.0f;
    for (int k = 0; k < 8; ++k)
    {
        const float a = k * 0.785398f;
        p.Fill(LineDistance(c, c, c + std::cos(a) * c * 0.95f, c + std::sin(a) * c * 0.95f, 2), Solid({90, 90, 95}));
    }
    p.Fill(CircleDistance(c, c, c * 0.6f), Shaded({70, 70, 80}, c, c * 1.2f));
    p.Fill(CircleDistance(c, c, c * 0.2f), Solid({255, 60, 40}));
    return p;
}

Canvas Balloon(int w, int h)
{
    Canvas p(w, h);
    const float c = w / 2.0f, r = w / 2.0f - 1.0f;
    p.Fill(LineDistance(c, r * 2, c + 2, h - 1.0f, 1), Solid({230, 230, 230}));
    p.Fill(CircleDistance(c, r + 1, r), Shaded({235, 60, 120}, r + 1, 2 * r));
    p.Fill(CircleDistance(c - r * 0.35f, r * 0.6f, r * 0.2f), Solid(kWhite), 0.6f);
    return p;
}

/// A wide soft band: the force field over the paddle, the barrier line.
Canvas Band(int w, int h, const Rgb& color, float strength)
{
    Canvas p(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const float v = std::fabs(y + 0.5f - h / 2.0f) / (h / 2.0f);
            const float edge = std::min(1.0f, std::min(x + 0.5f, w - x - 0.5f) / 6.0f);
            p.Blend(x, y, Mix(kWhite, color, v), strength * (1.0f - v) * edge);
        }
    return p;
}

/// A bar with teeth along its top: the ball catcher's jaws, the magnet's
/// poles.
Canvas Clamp(int w, int h, const Rgb& color, int teeth)
{
    Canvas p(w, h);
    p.Fill(RoundBoxDistance(0.5f, h * 0.45f, w - 0.5f, h - 0.5f, 2), Shaded(color, h * 0.7f, h * 0.55f));
    for (int k = 0; k < teeth; ++k)
    {
        const float x = (k + 0.5f) * w / teeth;
        p.Fill(RoundBoxDistance(x - 2.5f, 0.5f, x + 2.5f, h * 0.6f, 1.5f), Shaded(Mix(color, kWhite, 0.3f), h * 0.3f, h * 0.6f));
    }
    return p;
}

/// A bonus kind's picture: its id (the file "bonuses/<id>.png"), its family
/// (the capsule's colour) and the glyph on it.
struct BonusArt
{
    const char* Id;
    const char* Family;
    const char* Glyph;
};

const BonusArt kBonusArt[] = {
    {"extra_life", "life", "+1"},
    {"life_loss", "bad", "-1"},
    {"warp_level", "level", ">>"},
    {"random_bonus", "random", "?"},
    {"wide_paddle", "paddle", "<>"},
    {"expand_board", "paddle", "+P"},
    {"shrink_board", "bad", "-P"},
    {"aim_ball", "paddle", "AI"},
    {"ball_catcher", "paddle", "CA"},
    {"balls_magnet", "paddle", "BM"},
    {"bonus_magnet", "paddle", "M"},
    {"mine", "paddle", "MI"},
    {"droid", "paddle", "DR"},
    {"force_field", "paddle", "FF"},
    {"barrier", "paddle", "BA"},
    {"balloons", "paddle", "BL"},
    {"cannon", "weapon", "CN"},
    {"rockets", "weapon", "RK"},
    {"laser_gun", "weapon", "LG"},
    {"flame_thrower", "weapon", "FT"},
    {"chain_lighting_gun", "weapon", "CL"},
    {"slow_ball", "ball", "S"},
    {"fast_ball", "bad", "F"},
    {"grow_ball", "ball", "+B"},
    {"shrink_ball", "bad", "-B"},
    {"plasma_ball", "ball", "PL"},
    {"gold_ball", "ball", "G"},
    {"bonus_brick_ball", "ball", "BB"},
    {"crazy_ball", "bad", "CR"},
    {"angry_ball", "bad", "AN"},
    {"rail_ball", "ball", "R"},
    {"fire_ball", "ball", "FI"},
    {"air_ball", "ball", "AR"},
    {"vacuum_ball", "ball", "V"},
    {"detonate_ball", "ball", "D"},
    {"multi_ball", "ball", "MB"},
    {"three_ball_split", "ball", "3"},
    {"eight_ball_split", "ball", "8"},
    {"super_three_ball_split", "ball", "*3"},
    {"nuke", "level", "N"},
    {"laser_shock", "level", "LS"},
    {"horizontal_lighting", "level", "HL"},
    {"vertical_lighting", "level", "VL"},
    {"indestructible_explosion", "level", "HB"},
    {"gravitation_ball", "level", "GR"},
    {"anti_gravitation_ball", "bad", "AG"},
    {"extra_points", "level", "PT"},
};
bool MakeBonusPictures(const fs::path& out)
{
    bool ok = true;
    for (const BonusArt& art : kBonusArt)
        ok = BonusIcon(FamilyColor(art.Family), art.Glyph).Save(out / "bonuses" / (std::string(art.Id) + ".png")) && ok;
    // The glow behind a falling bonus, one per family.
    for (const Family& f : kFamilies)
    {
        Canvas back(BonusBackSize, BonusBackSize);
        Glow(back, BonusBackSize / 2.0f, BonusBackSize / 2.0f, BonusBackSize / 2.0f, f.Color, 0.9f);
        ok = back.Save(out / "bonuses" / (std::string("back_") + f.Name + ".png")) && ok;
    }
    // The shine over every falling bonus (drawn additively) and the frame of
    // a running bonus's icon in the panel.
    Canvas glare(BonusIconSize, BonusIconSize);
    glare.Fill(RoundBoxDistance(12, 6, 28, 13, 3.5f), Solid(kWhite), 0.5f);
    Glow(glare, 14, 10, 8, kWhite, 0.5f);
    ok = glare.Save(out / "bonuses/glare.png") && ok;
    Canvas frame(48, 48);
    frame.Fill(RoundBoxDistance(1, 1, 47, 47, 8), Solid({20, 24, 40}), 0.75f);
    frame.Fill([](float x, float y) { return std::fabs(RoundBoxDistance(1, 1, 47, 47, 8)(x, y) + 1.0f) - 1.0f; },
               Solid({170, 190, 230}));
    ok = frame.Save(out / "bonuses/icon_frame.png") && ok;
    return ok;
}

bool MakeWeaponPictures(const fs::path& out)
{
    const fs::path dir = out / "weapons";
    const Rgb steel{150, 155, 170};
    struct Item
    {
        const char* File;
        Canvas Picture;
    };
    const Item items[] = {
        {"cannon.png", Barrel(20, 18, steel, {60, 60, 60})},
        {"launcher.png", Barrel(24, 16, {110, 130, 90}, {200, 60, 40})},
        {"laser_gun.png", Barrel(16, 18, {120, 140, 200}, {255, 80, 80})},
        {"flame_thrower.png", Barrel(22, 16, {170, 110, 60}, {255, 180, 40})},
        {"rocket.png", Rocket(8, 20)},
        {"cannon_ball.png", Ball(12, {60, 60, 70}, 0.0f)},
        {"plasma_bullet.png", Ball(12, {120, 200, 255}, 0.9f)},
        {"laser_bullet.png", Beam(4, 14, {255, 60, 60})},
        {"laser_beam.png", Beam(8, 64, {255, 60, 60})},
        {"glow.png", Ball(32, {255, 120, 120}, 1.0f)},
        {"transform.png", Band(32, 16, {120, 220, 255}, 1.0f)},
        {"transform_side.png", Band(12, 16, {120, 220, 255}, 1.0f)},
        {"mine.png", Mine(16)},
        {"catcher.png", Clamp(60, 10, {80, 170, 90}, 6)},
        {"magnet.png", Clamp(40, 14, {200, 50, 50}, 2)},
        {"aim.png", Ball(16, {120, 255, 120}, 0.8f)},
        {"force_field.png", Band(128, 40, {90, 170, 255}, 0.6f)},
        {"barrier.png", Band(256, 8, {120, 255, 200}, 0.9f)},
        {"balloon.png", Balloon(24, 32)},
    };
    bool ok = true;
    for (const Item& item : items)
        ok = item.Picture.Save(dir / item.File) && ok;
    return ok;
}

} // namespace

bool MakeBonusArt(const fs::path& out) { return MakeBonusPictures(out) && MakeWeaponPictures(out); }

} // namespace makedata
