// The pictures and fonts of the game's windows. Every shape is drawn from
// formulas with 4 x 4 samples a pixel for smooth edges; the fonts scale the
// hand-drawn 5 x 7 pixel font (lower-case letters take the capitals'
// shapes: squeezed to fewer rows they would lose their bars) and give the
// title and HUD fonts a dark outline, so their text stays readable over any
// picture.
//
// Boxes that the widgets draw as nine-slice pictures (buttons, panels, the
// edit box) keep their middle thirds plain across the stretched direction:
// the middle third is repeated to fill the widget.
#include "GuiArt.h"


#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Picture.h"
#include "PixelFont.h"
#include "qv/misc/StringUtils.h"

namespace makedata {

namespace {

namespace fs = std::filesystem;

struct Rgba
{
    float R, G, B, A; ///< 0..255
};

Rgba Mix(const Rgba& a, const Rgba& b, float t)
{
    t = std::min(1.0f, std::max(0.0f, t));
    return {a.R + (b.R - a.R) * t, a.G + (b.G - a.G) * t, a.B + (b.B - a.B) * t, a.A + (b.A - a.A) * t};
}

/// A picture with straight (not premultiplied) alpha, drawn by blending.
class Canvas
{
public:
    Canvas(int w, int h) : m_W(w), m_H(h), m_Px(size_t(w) * size_t(h), Rgba{0, 0, 0, 0}) {}

    int Width() const { return m_W; }
    int Height() const { return m_H; }

    /// Draws colour `c` over pixel (x, y) with the extra coverage `k` (0..1).
    void Blend(int x, int y, const Rgba& c, float k = 1.0f)
    {
        if (x < 0 || y < 0 || x >= m_W || y >= m_H)
            return;
        Rgba& d = m_Px[size_t(y) * size_t(m_W) + size_t(x)];
        const float sa = c.A / 255.0f * std::min(1.0f, std::max(0.0f, k));
        const float da = d.A / 255.0f;
        const float oa = sa + da * (1.0f - sa);
        if (oa <= 0.0f)
            return;
        d.R = (c.R * sa + d.R * da * (1.0f - sa)) / oa;
        d.G = (c.G * sa + d.G * da * (1.0f - sa)) / oa;
        d.B = (c.B * sa + d.B * da * (1.0f - sa)) / oa;
        d.A = oa * 255.0f;
    }

    /// Paints every pixel of the rectangle whose sub-samples lie inside the
    /// shape (`inside` answers for a point in picture coordinates) with the
    /// colour `paint` gives for the pixel, weighted by the covered share.
    void Shape(int x0, int y0, int w, int h, const std::function<bool(float, float)>& inside,
               const std::function<Rgba(int, int)>& paint)
    {
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
            {
                int hits = 0;
                for (int sy = 0; sy < 4; ++sy)
                    for (int sx = 0; sx < 4; ++sx)
                        if (inside(float(x) + (float(sx) + 0.5f) / 4.0f, float(y) + (float(sy) + 0.5f) / 4.0f))
                            ++hits;
                if (hits)
                    Blend(x, y, paint(x, y), float(hits) / 16.0f);
            }
    }

    bool WritePng(const fs::path& path) const
    {
        Picture picture{uint32_t(m_W), uint32_t(m_H)};
        auto byte = [](float v) { return int(std::lround(std::min(255.0f, std::max(0.0f, v)))); };
        for (size_t i = 0; i < m_Px.size(); ++i)
            picture.Pixels[i] = Argb(byte(m_Px[i].A), byte(m_Px[i].R), byte(m_Px[i].G), byte(m_Px[i].B));
        return makedata::WritePng(path, picture);
    }

private:
    int m_W, m_H;
    std::vector<Rgba> m_Px;
};

/// Inside a rectangle with rounded corners of radius r.
std::function<bool(float, float)> RoundRect(float x0, float y0, float w, float h, float r)
{
    return [=](float x, float y) {
        if (x < x0 || y < y0 || x > x0 + w || y > y0 + h)
            return false;
        const float cx = std::min(std::max(x, x0 + r), x0 + w - r);
        const float cy = std::min(std::max(y, y0 + r), y0 + h - r);
        return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
    };
}

/// A framed rounded box: the border colour, then the fill `inner` pixels in.
void FramedBox(Canvas& c, int x0, int y0, int w, int h, float r, int border, const Rgba& frame,
               const std::function<Rgba(int, int)>& fill)
{
    c.Shape(x0, y0, w, h, RoundRect(float(x0), float(y0), float(w), float(h), r),
            [&](int, int) { return frame; });
    const float b = float(border);
    c.Shape(x0, y0, w, h,
            RoundRect(float(x0) + b, float(y0) + b, float(w) - 2 * b, float(h) - 2 * b, std::max(1.0f, r - b)),
            fill);
}

// ------------------------------------------------------------------ fonts

struct FontStyle
{
    const char* Name;
    int Scale;   ///< pixels per font pixel
    int Outline; ///< dark border around each glyph, in pixels
    int AtlasW, AtlasH;
};

/// Whether the font pixel (col, row) of a glyph is set.
bool GlyphBit(const PixelGlyph& g, int col, int row) { return (g.Rows[row] & (0x10 >> col)) != 0; }

/// One font: white glyphs with their outline on a transparent atlas, and the
/// property file that places each character in it.
bool MakeFont(const fs::path& out, const FontStyle& style)
{
    const int s = style.Scale, o = style.Outline;
    const int cellW = 6 * s + 2 * o, cellH = 8 * s + 2 * o;
    Canvas atlas(style.AtlasW, style.AtlasH);
    std::vector<std::pair<char, const PixelGlyph*>> glyphs;
    for (const PixelGlyph& g : kPixelFont)
        glyphs.emplace_back(g.Code, &g);
    for (char c = 'a'; c <= 'z'; ++c)
        glyphs.emplace_back(c, FindGlyph(char(c - 32)));

    char head[200];
    std::snprintf(head, sizeof head,
                  "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                  "<Font PixHeight=\"%d\" Baseline=\"%d\" Space=\"%d\" LineGap=\"%d\" SymbolGap=\"0\">\n",
                  cellH, std::max(1, cellH / 8), 4 * s + o, s + 1);
    std::string xml = head;
    const int perRow = style.AtlasW / (cellW + 1);
    int index = 0;
    for (const auto& entry : glyphs)
    {
        const int x = (index % perRow) * (cellW + 1), y = (index / perRow) * (cellH + 1);
        ++index;
        if (y + cellH > style.AtlasH)
        {
            std::fprintf(stderr, "make_data: font \"%s\" does not fit its %dx%d picture\n", style.Name,
                         style.AtlasW, style.AtlasH);
            return false;
        }
        const int rows = 7;
        const int gx = x + o, gy = y + o + s / 2;
        auto on = [&](int px, int py) {
            // Picture pixel -> font pixel of this glyph.
            if (px < gx || py < gy || px >= gx + 5 * s || py >= gy + rows * s)
                return false;
            return GlyphBit(*entry.second, (px - gx) / s, (py - gy) / s);
        };
        if (o > 0)
            for (int py = y; py < y + cellH; ++py)
                for (int px = x; px < x + cellW; ++px)
                {
                    float nearest = 1e9f;
                    for (int dy = -o; dy <= o; ++dy)
                        for (int dx = -o; dx <= o; ++dx)
                            if (on(px + dx, py + dy))
                                nearest = std::min(nearest, std::sqrt(float(dx * dx + dy * dy)));
                    if (nearest <= float(o) + 0.5f)
                        atlas.Blend(px, py, Rgba{10, 12, 24, 230});
                }
        for (int py = gy; py < gy + rows * s; ++py)
            for (int px = gx; px < gx + 5 * s; ++px)
                if (on(px, py))
                    atlas.Blend(px, py, Rgba{255, 255, 255, 255});
        char line[160];
        // Rect is left, top, right, bottom (right exclusive, bottom included).
        std::snprintf(line, sizeof line, "  <Char Code=\"%s\" Width=\"%d\" Rect=\"%d %d %d %d\"/>\n",
                      qv::misc::EscapeXml(std::string(1, entry.first)).c_str(), 6 * s + o, x, y, x + cellW,
                      y + cellH - 1);
        xml += line;
    }
    xml += "</Font>\n";
    const fs::path picture = out / "fonts" / (std::string(style.Name) + ".png");
    const fs::path file = out / "fonts" / (std::string(style.Name) + ".xml");
    if (!atlas.WritePng(picture))
        return false;
    std::ofstream text(file, std::ios::binary);
    text << xml;
    if (!text.good())
    {
        std::fprintf(stderr, "make_data: cannot write %s\n", file.string().c_str());
        return false;
    }
    return true;
}

// ------------------------------------------------------------------ controls

struct ButtonLook
{
    Rgba Top, Bottom, Frame;
};

/// Buttons: four frames side by side (normal, pointer over, pressed,
/// disabled), each a rounded box with a glossy upper half.
Canvas Button(int frameW, int frameH, float radius)
{
    const ButtonLook looks[4] = {
        {{74, 118, 214, 255}, {28, 48, 124, 255}, {150, 196, 255, 255}},
        {{108, 160, 248, 255}, {48, 84, 180, 255}, {230, 244, 255, 255}},
        {{26, 44, 112, 255}, {64, 98, 190, 255}, {120, 160, 230, 255}},
        {{96, 98, 108, 255}, {58, 60, 70, 255}, {128, 130, 140, 255}},
    };
    Canvas c(frameW * 4, frameH);
    for (int state = 0; state < 4; ++state)
    {
        const ButtonLook& look = looks[state];
        const int x0 = state * frameW;
        FramedBox(c, x0 + 1, 1, frameW - 2, frameH - 2, radius, 2, look.Frame, [&](int, int y) {
            const float t = float(y) / float(frameH - 1);
            Rgba fill = Mix(look.Top, look.Bottom, t);
            if (t < 0.45f && state != 3) // gloss
                fill = Mix(fill, Rgba{255, 255, 255, 255}, 0.18f * (1.0f - t / 0.45f) + 0.06f);
            return fill;
        });
    }
    return c;
}

/// A dialog or menu panel: a deep blue, slightly see-through body in a light
/// frame with a thin inner line.
Canvas Panel(int size, float radius, const Rgba& body, const Rgba& frame)
{
    Canvas c(size, size);
    FramedBox(c, 0, 0, size, size, radius, 3, frame, [&](int, int) { return body; });
    const Rgba line{frame.R, frame.G, frame.B, 90};
    c.Shape(0, 0, size, size,
            [&](float x, float y) {
                const bool outer = RoundRect(7, 7, float(size) - 14, float(size) - 14, radius - 6)(x, y);
                const bool inner = RoundRect(8, 8, float(size) - 16, float(size) - 16, radius - 7)(x, y);
                return outer && !inner;
            },
            [&](int, int) { return line; });
    return c;
}

/// The arrow of a help bubble: it points from the picture's top left
/// corner to its bottom right one, where its tip lies (the bubble turns it
/// by quarter turns about its top left corner to point at what it
/// explains). Gold like the bubble's frame, edged in the bubble's dark blue.
Canvas BubbleArrow(int size)
{
    Canvas c(size, size);
    const float length = float(size) * std::sqrt(2.0f);
    // u along the diagonal from the top left corner, v across it.
    auto arrow = [length](float grow) {
        return [length, grow](float x, float y) {
            const float u = (x + y) / std::sqrt(2.0f), v = (x - y) / std::sqrt(2.0f);
            const bool head = u >= length - 17.0f - grow && u <= length && std::fabs(v) <= (length - u) * 0.7f + grow;
            const bool shaft = u >= 3.0f - grow && u <= length - 15.0f && std::fabs(v) <= 3.0f + grow;
            return head || shaft;
        };
    };
    c.Shape(0, 0, size, size, arrow(1.5f), [](int, int) { return Rgba{10, 14, 32, 240}; });
    c.Shape(0, 0, size, size, arrow(0.0f), [](int, int) { return Rgba{240, 200, 90, 255}; });
    return c;
}

/// The background of the title screen: a night-blue gradient, a wall of
/// faint bricks across the top, light rays from the centre and a paddle with
/// its ball near the bottom.
Canvas MenuBackground()
{
    const int w = 1024, h = 768;
    Canvas c(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const float t = float(y) / float(h);
            const float dx = (float(x) - 512.0f) / 512.0f, dy = (float(y) - 300.0f) / 400.0f;
            const float glow = std::max(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy));
            const float angle = std::atan2(float(y) - 300.0f, float(x) - 512.0f);
            const float rays = 0.5f + 0.5f * std::cos(angle * 12.0f);
            const float light = glow * (0.55f + 0.45f * rays);
            c.Blend(x, y, Rgba{8 + 30 * light + 6 * t, 12 + 46 * light + 10 * t, 34 + 90 * light + 30 * t, 255});
        }
    const Rgba hues[4] = {{200, 60, 50, 70}, {60, 100, 220, 70}, {220, 170, 50, 70}, {70, 180, 100, 70}};
    for (int row = 0; row < 4; ++row)
        for (int col = -1; col < 17; ++col)
        {
            const int bx = col * 64 + ((row & 1) ? 32 : 0), by = 12 + row * 30;
            const Rgba& hue = hues[(row + col + 8) % 4];
            FramedBox(c, bx + 3, by, 58, 26, 4.0f, 2, Rgba{hue.R, hue.G, hue.B, 110},
                      [&](int, int) { return hue; });
        }
    // The paddle and the ball.
    const PictureRect& p = kMenuPaddle;
    FramedBox(c, p.X, p.Y, p.Width, p.Height, 9.0f, 2, Rgba{230, 200, 90, 160}, [p](int, int y) {
        return Mix(Rgba{150, 160, 185, 160}, Rgba{70, 78, 100, 160}, float(y - p.Y) / float(p.Height));
    });
    const PictureRect& b = kMenuBall;
    c.Shape(b.X, b.Y, b.Width, b.Height, RoundRect(float(b.X + 2), float(b.Y + 2), float(b.Width - 6), float(b.Height - 6), 12.0f), [b](int x, int y) {
        const float d = std::sqrt(float((x - b.X - 10) * (x - b.X - 10) + (y - b.Y - 10) * (y - b.Y - 10)));
        return Rgba{240 - 4 * d, 240 - 4 * d, 255 - 3 * d, 190};
    });
    return c;
}

/// The HUD's column on the right of the playfield (173 x 768): brushed
/// metal with a lit left edge and sunken boxes behind the counters.
Canvas HudPanel(const std::vector<std::pair<int, int>>& boxes)
{
    const int w = 173, h = 768;
    Canvas c(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const float grain = 6.0f * std::sin(float(y) * 1.7f + std::sin(float(x) * 0.05f) * 3.0f);
            const float v = 46 + grain + 14.0f * float(x) / float(w);
            Rgba px{v * 0.75f, v * 0.85f, v * 1.2f + 10, 255};
            if (x < 4)
                px = Mix(Rgba{150, 190, 255, 255}, px, float(x) / 4.0f);
            c.Blend(x, y, px);
        }
    for (const auto& box : boxes)
        FramedBox(c, 10, box.first, w - 20, box.second, 8.0f, 2, Rgba{110, 140, 200, 255},
                  [](int, int) { return Rgba{10, 14, 30, 235}; });
    return c;
}

/// The fixed slider's three bars (the whole track, the filled part and the
/// preview of a larger value), each w x h.
bool Sliders(const fs::path& dir)
{
    const int w = 300, h = 24;
    Canvas back(w, h), select(w, h), blink(w, h);
    FramedBox(back, 0, 4, w, h - 8, 8.0f, 2, Rgba{110, 140, 200, 255}, [](int, int) { return Rgba{12, 16, 36, 255}; });
    FramedBox(select, 0, 4, w, h - 8, 8.0f, 2, Rgba{170, 210, 255, 255}, [&](int, int y) {
        return Mix(Rgba{120, 200, 255, 255}, Rgba{40, 100, 210, 255}, float(y - 4) / float(h - 8));
    });
    FramedBox(blink, 0, 4, w, h - 8, 8.0f, 2, Rgba{230, 240, 255, 200},
              [](int, int) { return Rgba{200, 230, 255, 150}; });
    return back.WritePng(dir / "slider_back.png") && select.WritePng(dir / "slider_select.png") &&
           blink.WritePng(dir / "slider_blink.png");
}

/// The checkbox: a box and its tick, and both greyed for a disabled box.
bool Checkbox(const fs::path& dir)
{
    const int n = 32;
    auto box = [&](const Rgba& frame, const Rgba& body) {
        Canvas c(n, n);
        FramedBox(c, 2, 2, n - 4, n - 4, 6.0f, 2, frame, [&](int, int) { return body; });
        return c;
    };
    auto tick = [&](const Rgba& colour) {
        Canvas c(n, n);
        // Two strokes: down to the lower middle, then up to the right.
        auto nearSegment = [](float px, float py, float ax, float ay, float bx, float by) {
            const float vx = bx - ax, vy = by - ay;
            const float t = std::min(1.0f, std::max(0.0f, ((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy)));
            const float dx = px - (ax + vx * t), dy = py - (ay + vy * t);
            return dx * dx + dy * dy <= 3.2f * 3.2f;
        };
        c.Shape(0, 0, n, n,
                [&](float x, float y) { return nearSegment(x, y, 8, 16, 14, 23) || nearSegment(x, y, 14, 23, 25, 8); },
                [&](int, int) { return colour; });
        return c;
    };
    return box(Rgba{150, 196, 255, 255}, Rgba{12, 16, 36, 255}).WritePng(dir / "checkbox.png") &&
           tick(Rgba{140, 240, 140, 255}).WritePng(dir / "check.png") &&
           box(Rgba{110, 112, 120, 255}, Rgba{40, 40, 46, 255}).WritePng(dir / "checkbox_gray.png") &&
           tick(Rgba{140, 140, 140, 255}).WritePng(dir / "check_gray.png");
}

} // namespace

bool MakeMainFont(const fs::path& out) { return MakeFont(out, FontStyle{"main", 3, 0, 512, 256}); }

bool MakeGuiArt(const fs::path& out)
{
    const FontStyle fonts[] = {
        {"title", 5, 2, 1024, 256},
        {"small", 2, 0, 512, 64},
        {"hud", 2, 1, 512, 64},
    };
    for (const FontStyle& style : fonts)
        if (!MakeFont(out, style))
            return false;

    const fs::path dir = out / "gui";
    // Counter boxes of the HUD column, top and height, in the order the
    // window template places its labels.
    std::vector<std::pair<int, int>> hudBoxes;
    for (int i = 0; i < 7; ++i)
        hudBoxes.emplace_back(14 + 66 * i, 56);
    Canvas edit(48, 48);
    FramedBox(edit, 0, 0, 48, 48, 6.0f, 2, Rgba{150, 196, 255, 255}, [](int, int) { return Rgba{8, 10, 24, 255}; });
    Canvas caret(2, 24);
    caret.Shape(0, 0, 2, 24, [](float, float) { return true; }, [](int, int) { return Rgba{255, 255, 255, 255}; });
    return Button(66, 54, 14.0f).WritePng(dir / "button.png") &&
           Button(48, 42, 10.0f).WritePng(dir / "button_small.png") &&
           Panel(96, 18.0f, Rgba{16, 26, 64, 232}, Rgba{130, 176, 255, 255}).WritePng(dir / "panel.png") &&
           Panel(48, 12.0f, Rgba{10, 14, 32, 240}, Rgba{240, 200, 90, 255}).WritePng(dir / "bubble.png") &&
           BubbleArrow(32).WritePng(dir / "bubble_arrow.png") &&
           Panel(64, 12.0f, Rgba{30, 48, 104, 236}, Rgba{100, 150, 230, 255}).WritePng(dir / "campaign_card.png") &&
           MenuBackground().WritePng(dir / "menu_background.png") &&
           HudPanel(hudBoxes).WritePng(dir / "hud_panel.png") && edit.WritePng(dir / "edit.png") &&
           caret.WritePng(dir / "caret.png") && Sliders(dir) && Checkbox(dir);
}

} // namespace makedata
