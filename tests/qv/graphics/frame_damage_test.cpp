// The damage between two recorded frames keeps its promise: outside the
// damage, every pixel is touched by the same pieces in the same order in both
// frames. Frames of overlapping sprites are made from a seeded random
// sequence (moved, added, removed, recoloured, reordered, repeated) and the
// promise is checked pixel by pixel on a small window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "qv/graphics/opengl/FrameDamage.h"

using qv::graphics::ScreenRect;
using namespace qv::graphics::opengl;

namespace {

constexpr int32_t kWidth = 96;
constexpr int32_t kHeight = 64;

struct Sprite
{
    uint32_t Texture;
    float X, Y, W, H;
    uint32_t Argb;
};

/// A frame as the recorder keeps it: a clear, then one piece per sprite.
struct RecordedFrame
{
    std::vector<unsigned char> Vertices;
    std::vector<FramePiece> Pieces;
};

RecordedFrame Record(const std::vector<Sprite>& sprites, int32_t width = kWidth, int32_t height = kHeight)
{
    RecordedFrame f;
    PieceKey clear{};
    clear.Code = 1;
    f.Pieces.push_back(MakeFramePiece(clear, HashPieceKey(clear), 0, nullptr, 0, 0, width, height));
    uint32_t op = 1;
    for (const Sprite& s : sprites)
    {
        const float corners[6][2] = {{s.X, s.Y},         {s.X + s.W, s.Y},         {s.X + s.W, s.Y + s.H},
                                     {s.X, s.Y},         {s.X + s.W, s.Y + s.H},   {s.X, s.Y + s.H}};
        const uint32_t first = static_cast<uint32_t>(f.Vertices.size() / kFrameVertexBytes);
        for (const auto& c : corners)
        {
            unsigned char v[kFrameVertexBytes] = {};
            std::memcpy(v, c, sizeof c);
            std::memcpy(v + 16, &s.Argb, 4);
            f.Vertices.insert(f.Vertices.end(), v, v + kFrameVertexBytes);
        }
        PieceKey key{};
        key.Code = 8;
        key.Mode = 4;
        key.Texture[0] = s.Texture;
        f.Pieces.push_back(MakeFramePiece(key, HashPieceKey(key), op++, f.Vertices.data(), first, 6, width, height));
    }
    return f;
}

bool Holds(const ScreenRect& outer, const ScreenRect& inner)
{
    return inner.X >= outer.X && inner.Y >= outer.Y && inner.X + inner.Width <= outer.X + outer.Width &&
           inner.Y + inner.Height <= outer.Y + outer.Height;
}

/// Every rectangle of the damage lies inside a box, and the boxes are few.
void ExpectBoxesHoldTheDamage(const CFrameDamage& damage)
{
    EXPECT_LE(damage.Boxes().size(), CFrameDamage::kMostBoxes);
    EXPECT_EQ(damage.Rects().empty(), damage.Boxes().empty());
    for (size_t r = 0; r < damage.Rects().size(); ++r)
        EXPECT_TRUE(std::any_of(damage.Boxes().begin(), damage.Boxes().end(),
                                [&](const ScreenRect& box) { return Holds(box, damage.Rects()[r]); }))
            << "rectangle " << r;
}

bool Touches(const FramePiece& p, int32_t x, int32_t y) { return x >= p.X0 && x < p.X1 && y >= p.Y0 && y < p.Y1; }

bool SamePiece(const RecordedFrame& a, const FramePiece& p, const RecordedFrame& b, const FramePiece& q)
{
    return p.Count == q.Count && std::memcmp(&p.Key, &q.Key, sizeof p.Key) == 0 &&
           (p.Count == 0 || std::memcmp(a.Vertices.data() + p.First * kFrameVertexBytes,
                                        b.Vertices.data() + q.First * kFrameVertexBytes,
                                        p.Count * kFrameVertexBytes) == 0);
}

/// The pixels outside the damage whose pieces differ between the frames.
int BrokenPromises(const RecordedFrame& now, const RecordedFrame& was, const std::vector<ScreenRect>& damage)
{
    int broken = 0;
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
        {
            bool inside = false;
            for (const ScreenRect& r : damage)
                inside = inside || (x >= r.X && x < r.X + r.Width && y >= r.Y && y < r.Y + r.Height);
            if (inside)
                continue;
            std::vector<const FramePiece*> a, b;
            for (const FramePiece& p : now.Pieces)
                if (Touches(p, x, y))
                    a.push_back(&p);
            for (const FramePiece& p : was.Pieces)
                if (Touches(p, x, y))
                    b.push_back(&p);
            bool same = a.size() == b.size();
            for (size_t k = 0; same && k < a.size(); ++k)
                same = SamePiece(now, *a[k], was, *b[k]);
            broken += same ? 0 : 1;
        }
    return broken;
}

} // namespace

TEST(FrameDamage, OutsideTheDamageEveryPixelHasTheSamePiecesInTheSameOrder)
{
    std::mt19937 random(20261214u);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
    const auto sprite = [&]() {
        return Sprite{static_cast<uint32_t>(1 + pick(3)), float(pick(kWidth - 8)), float(pick(kHeight - 8)),
                      float(3 + pick(12)), float(3 + pick(10)), pick(2) ? 0xFFFFFFFFu : 0x80FF8040u};
    };
    std::vector<Sprite> sprites;
    for (int i = 0; i < 12; ++i)
        sprites.push_back(sprite());
    // Two equal sprites in one place: which of them moves must not matter.
    sprites.push_back(sprites.front());
    CFrameDamage damage;
    int found = 0, partial = 0;
    for (int step = 0; step < 150; ++step)
    {
        SCOPED_TRACE(step);
        std::vector<Sprite> next = sprites;
        for (int changes = pick(3); changes-- > 0 && !next.empty();)
        {
            const size_t at = static_cast<size_t>(pick(static_cast<int>(next.size())));
            switch (pick(6))
            {
            case 0: next[at].X += float(pick(5) - 2); break;
            case 1: next[at].Argb ^= 0x00FF0000u; break;
            case 2: next.erase(next.begin() + static_cast<long>(at)); break;
            case 3: next.insert(next.begin() + static_cast<long>(at), sprite()); break;
            case 4: std::swap(next[at], next[static_cast<size_t>(pick(static_cast<int>(next.size())))]); break;
            default: next[at].Texture = 1 + (next[at].Texture % 3); break;
            }
        }
        const RecordedFrame was = Record(sprites), now = Record(next);
        if (damage.Find(now.Pieces, now.Vertices.data(), was.Pieces, was.Vertices.data(), kWidth, kHeight))
        {
            ++found;
            long area = 0;
            for (const ScreenRect& r : damage.Rects())
            {
                ASSERT_TRUE(r.X >= 0 && r.Y >= 0 && r.Width > 0 && r.Height > 0 && r.X + r.Width <= kWidth &&
                            r.Y + r.Height <= kHeight);
                area += long(r.Width) * r.Height;
            }
            partial += area < long(kWidth) * kHeight ? 1 : 0;
            EXPECT_EQ(BrokenPromises(now, was, damage.Rects()), 0);
            ExpectBoxesHoldTheDamage(damage);
            if (sprites.size() == next.size() &&
                std::memcmp(sprites.data(), next.data(), sprites.size() * sizeof(Sprite)) == 0)
            {
                EXPECT_TRUE(damage.Rects().empty()) << "an unchanged frame has no damage";
            }
        }
        sprites = next;
        if (sprites.size() < 4)
            for (int i = 0; i < 6; ++i)
                sprites.push_back(sprite());
    }
    // The frames were mostly comparable, and the damage mostly a part.
    EXPECT_GT(found, 110);
    EXPECT_GT(partial, 90);
}

// Changes that cover most of the window are not worth drawing in parts,
// whether one change covers it or many small ones do together; half the
// window still is. The share is that of the pixels the changes cover
// together: neither of one piece, nor of the rectangle around them all, and
// a square counted once however many pieces cover it. Exactly the share is
// drawn in parts; a square more is refused.
TEST(FrameDamage, TooMuchDamageIsRefused)
{
    // Small sprites in a grid over the window, each recoloured: every one
    // alone marks a small part of the window.
    const auto grid = [](int columns, uint32_t argb) {
        std::vector<Sprite> sprites;
        for (int y = 0; y < kHeight / 8; ++y)
            for (int x = 0; x < columns; ++x)
                sprites.push_back({1, 8.0f * float(x) + 2.0f, 8.0f * float(y) + 2.0f, 4, 4, argb});
        return sprites;
    };
    // A sprite whose piece marks exactly the squares (8 x 8 pixels) from
    // `column`, `row`: `columns` x `rows` of them.
    const auto squares = [](int column, int row, int columns, int rows, uint32_t texture = 1) {
        return Sprite{texture, 8.0f * float(column) + 2.0f, 8.0f * float(row) + 2.0f, 8.0f * float(columns) - 4.0f,
                      8.0f * float(rows) - 4.0f, 0xFFFFFFFFu};
    };
    // Whole columns of squares, one sprite per run of neighbouring columns.
    const auto strips = [&](std::vector<int> columns, int rows = 8) {
        std::vector<Sprite> sprites;
        for (size_t i = 0; i < columns.size();)
        {
            size_t end = i + 1;
            while (end < columns.size() && columns[end] == columns[end - 1] + 1)
                ++end;
            sprites.push_back(squares(columns[i], 0, int(end - i), rows));
            i = end;
        }
        return sprites;
    };
    const auto with = [](std::vector<Sprite> sprites, const std::vector<Sprite>& more) {
        sprites.insert(sprites.end(), more.begin(), more.end());
        return sprites;
    };
    const auto recoloured = [](std::vector<Sprite> sprites) {
        for (Sprite& s : sprites)
            s.Argb ^= 0x00FF8000u;
        return sprites;
    };
    // 80 x 64: ten by eight squares, the share exactly 48 of them.
    constexpr int32_t w = 80, h = 64, square = 64;
    const std::vector<Sprite> threeFifths = strips({0, 1, 3, 4, 6, 7});
    const struct
    {
        const char* What;
        std::vector<Sprite> Was, Now;
        long Damage; ///< pixels; 0: refused
        int32_t Width, Height;
    } cases[] = {
        {"one sprite over most of the window", {{1, 0, 0, 90, 60, 0xFFFFFFFFu}}, {{1, 1, 0, 90, 60, 0xFFFFFFFFu}}, 0,
         kWidth, kHeight},
        {"small sprites all over the window", grid(kWidth / 8, 0xFFFFFFFFu), grid(kWidth / 8, 0xFF808080u), 0, kWidth,
         kHeight},
        {"small sprites over half the window", grid(kWidth / 16, 0xFFFFFFFFu), grid(kWidth / 16, 0xFF808080u),
         kWidth * kHeight / 2, kWidth, kHeight},
        {"strips apart over 56 squares, none over 16", strips({0, 1, 3, 4, 6, 7, 9}),
         recoloured(strips({0, 1, 3, 4, 6, 7, 9})), 0, w, h},
        {"a strip at each edge: 16 squares, the whole window around them", strips({0, 9}),
         recoloured(strips({0, 9})), 16 * square, w, h},
        {"strips apart over exactly the share", threeFifths, recoloured(threeFifths), 48 * square, w, h},
        {"strips apart over exactly the share and a square apart from them", with(threeFifths, {squares(9, 0, 1, 1)}),
         recoloured(with(threeFifths, {squares(9, 0, 1, 1)})), 0, w, h},
        {"one sprite over exactly the share", {squares(0, 0, 6, 8)}, recoloured({squares(0, 0, 6, 8)}),
         48 * square, w, h},
        {"two sprites over the same 32 squares", {squares(0, 0, 4, 8), squares(0, 0, 4, 8, 2)},
         recoloured({squares(0, 0, 4, 8), squares(0, 0, 4, 8, 2)}), 32 * square, w, h},
        {"a sprite moved across: 32 squares where it was, 32 where it is", {squares(0, 0, 4, 8)},
         {squares(6, 0, 4, 8)}, 0, w, h},
        // 84 pixels wide: the last column of squares holds 4 pixels. 43 whole
        // squares and that column, 2,752 + 256 pixels, pass the 3,225.6 of
        // the share only when the cut squares count whole (3,264).
        {"cut squares at the window's edge count their pixels", with(strips({0, 1, 2, 3, 4}), {squares(10, 0, 1, 8),
         squares(7, 0, 1, 1), squares(7, 2, 1, 1), squares(7, 4, 1, 1)}),
         recoloured(with(strips({0, 1, 2, 3, 4}), {squares(10, 0, 1, 8), squares(7, 0, 1, 1), squares(7, 2, 1, 1),
                                                    squares(7, 4, 1, 1)})),
         43 * square + 8 * 4 * 8, 84, h},
    };
    CFrameDamage damage;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.What);
        const RecordedFrame was = Record(c.Was, c.Width, c.Height), now = Record(c.Now, c.Width, c.Height);
        const double share = CFrameDamage::kMostShare * c.Width * c.Height;
        if (c.Now.size() > 1)
        {
            for (const FramePiece& p : now.Pieces)
            {
                if (p.Count > 0)
                {
                    ASSERT_LE(double(std::min(p.X1, c.Width) - std::max(p.X0, 0)) *
                                  double(std::min(p.Y1, c.Height) - std::max(p.Y0, 0)),
                              share)
                        << "each piece of many alone is within the share";
                }
            }
        }
        EXPECT_EQ(damage.Find(now.Pieces, now.Vertices.data(), was.Pieces, was.Vertices.data(), c.Width, c.Height),
                  c.Damage > 0);
        EXPECT_EQ(damage.Rects().empty(), c.Damage == 0);
        long area = 0;
        for (const ScreenRect& r : damage.Rects())
            area += long(r.Width) * r.Height;
        EXPECT_EQ(area, c.Damage);
        EXPECT_LE(double(area), share);
    }
}

// The damage of a game-sized window is gathered in a few boxes: what changed
// far apart stays in boxes apart (neither drawn nor shown is the field
// between a ball and the paddle), what changed close together shares one,
// and however scattered the changes, the boxes stay few.
TEST(FrameDamage, DamageIsGatheredInFewBoxesThatKeepApartWhatLiesFarApart)
{
    constexpr int32_t w = 1024, h = 768;
    const Sprite ball{1, 500, 100, 10, 10, 0xFFFFFFFFu}, paddle{2, 450, 720, 100, 16, 0xFFFFFFFFu};
    const Sprite across{3, 100, 300, 600, 6, 0x80FF8040u}, down{3, 400, 100, 6, 500, 0x80FF8040u};
    std::vector<Sprite> scattered, hit;
    for (int row = 0; row < 5; ++row)
        for (int column = 0; column < 5; ++column)
        {
            scattered.push_back({1, 40.0f + 190.0f * float(column) + 95.0f * float(row % 2), 30.0f + 140.0f * float(row),
                                 16, 16, 0xFFFFFFFFu});
            hit.push_back(scattered.back());
            hit.back().Argb = 0xFF808080u;
        }
    const auto moved = [](Sprite s, float dx, float dy) {
        s.X += dx;
        s.Y += dy;
        return s;
    };
    const auto recoloured = [](Sprite s) {
        s.Argb ^= 0x0000FF00u;
        return s;
    };
    const struct
    {
        const char* What;
        std::vector<Sprite> Was, Now;
        size_t LeastBoxes, MostBoxes;
        bool BoxesOverlap;
    } cases[] = {
        {"a ball at the top, the paddle at the bottom", {ball, paddle}, {moved(ball, 3, 3), moved(paddle, 10, 0)}, 2, 2,
         false},
        {"a ball beside the paddle", {moved(ball, -20, 590), paddle}, {moved(ball, -17, 593), moved(paddle, 10, 0)}, 1, 1,
         false},
        {"two long bars crossing", {across, down}, {moved(across, 0, 1), recoloured(down)}, 2, 2, true},
        {"twenty-five bricks hit all over the field", scattered, hit, 2, CFrameDamage::kMostBoxes, false},
    };
    CFrameDamage damage;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.What);
        const RecordedFrame was = Record(c.Was, w, h), now = Record(c.Now, w, h);
        ASSERT_TRUE(damage.Find(now.Pieces, now.Vertices.data(), was.Pieces, was.Vertices.data(), w, h));
        ExpectBoxesHoldTheDamage(damage);
        EXPECT_GE(damage.Boxes().size(), c.LeastBoxes);
        EXPECT_LE(damage.Boxes().size(), c.MostBoxes);
        bool overlap = false;
        int64_t boxArea = 0, damageArea = 0;
        for (size_t a = 0; a < damage.Boxes().size(); ++a)
        {
            const ScreenRect& x = damage.Boxes()[a];
            boxArea += int64_t(x.Width) * x.Height;
            for (size_t b = a + 1; b < damage.Boxes().size(); ++b)
            {
                const ScreenRect& y = damage.Boxes()[b];
                overlap = overlap || (x.X < y.X + y.Width && y.X < x.X + x.Width && x.Y < y.Y + y.Height &&
                                      y.Y < x.Y + x.Height);
            }
        }
        for (const ScreenRect& r : damage.Rects())
            damageArea += int64_t(r.Width) * r.Height;
        EXPECT_EQ(overlap, c.BoxesOverlap);
        // Apart from the scattered bricks (more of them than boxes), what the
        // boxes hold beyond the damage is at most a box's cost.
        if (c.MostBoxes < CFrameDamage::kMostBoxes)
        {
            EXPECT_LE(boxArea, damageArea + CFrameDamage::kBoxCost);
        }
    }
}

// A sprite touches the pixels whose centres it holds, so its damage is the
// squares of those pixels: a sprite moving inside one square of 8 x 8 pixels
// damages that square alone, one whose edges lie on a square's edges too,
// and one reaching half a pixel past a square's edge takes the pixel there,
// and its square, as well.
TEST(FrameDamage, ASpriteDamagesTheSquaresOfThePixelsItsCentresHold)
{
    constexpr int32_t w = 64, h = 48;
    const struct
    {
        const char* What;
        Sprite Was, Now;
        long Damage;
    } cases[] = {
        {"inside a square", {1, 8.25f, 8.25f, 7.5f, 7.5f, 0xFFFFFFFFu}, {1, 8.3f, 8.3f, 7.5f, 7.5f, 0xFFFFFFFFu}, 64},
        {"on a square's edges", {1, 8, 8, 8, 8, 0xFFFFFFFFu}, {1, 8, 8, 8, 8, 0xFF808080u}, 64},
        {"half a pixel past the right edge", {1, 8, 8, 8.5f, 8, 0xFFFFFFFFu}, {1, 8, 8, 8.5f, 8, 0xFF808080u}, 128},
        {"short of the next pixel's centre", {1, 8, 8, 8.4f, 8, 0xFFFFFFFFu}, {1, 8, 8, 8.4f, 8, 0xFF808080u}, 64},
    };
    CFrameDamage damage;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.What);
        const RecordedFrame was = Record({c.Was}, w, h), now = Record({c.Now}, w, h);
        ASSERT_TRUE(damage.Find(now.Pieces, now.Vertices.data(), was.Pieces, was.Vertices.data(), w, h));
        long area = 0;
        for (const ScreenRect& r : damage.Rects())
            area += long(r.Width) * r.Height;
        EXPECT_EQ(area, c.Damage);
        // The damage holds the sprite, and its squares are those of Rects().
        EXPECT_TRUE(damage.Holds(now.Pieces[1]));
        EXPECT_TRUE(damage.Touches(now.Pieces[1]));
        long squares = 0;
        for (unsigned char s : damage.Squares())
            squares += s;
        EXPECT_EQ(squares * CFrameDamage::kSquare * CFrameDamage::kSquare, c.Damage);
    }
}

// ------------------------------------------------------------- the region drawn

namespace {

/// The pixels of a window, each set or not.
struct Pixels
{
    int32_t Width, Height;
    std::vector<unsigned char> Set;
    Pixels(int32_t w, int32_t h) : Width(w), Height(h), Set(size_t(w) * size_t(h), 0) {}
    void Fill(const ScreenRect& r)
    {
        for (int32_t y = std::max(r.Y, 0); y < std::min(r.Y + r.Height, Height); ++y)
            for (int32_t x = std::max(r.X, 0); x < std::min(r.X + r.Width, Width); ++x)
                Set[size_t(y) * size_t(Width) + size_t(x)] = 1;
    }
    int64_t In(const ScreenRect& r) const
    {
        int64_t n = 0;
        for (int32_t y = std::max(r.Y, 0); y < std::min(r.Y + r.Height, Height); ++y)
            for (int32_t x = std::max(r.X, 0); x < std::min(r.X + r.Width, Width); ++x)
                n += Set[size_t(y) * size_t(Width) + size_t(x)];
        return n;
    }
};

FramePiece PieceOver(const ScreenRect& r)
{
    FramePiece p{};
    p.X0 = r.X;
    p.Y0 = r.Y;
    p.X1 = r.X + r.Width;
    p.Y1 = r.Y + r.Height;
    return p;
}

bool Meet(const ScreenRect& a, const ScreenRect& b)
{
    return a.X < b.X + b.Width && b.X < a.X + a.Width && a.Y < b.Y + b.Height && b.Y < a.Y + a.Height;
}

/// The region's rectangles are apart, lie in the window and cover exactly
/// the pixels set; what it answers of a rectangle is what those pixels say.
void ExpectRegionIs(const CDrawRegion& region, const Pixels& pixels, std::mt19937& random)
{
    Pixels covered(pixels.Width, pixels.Height);
    int64_t area = 0;
    for (size_t i = 0; i < region.Rects().size(); ++i)
    {
        const ScreenRect& r = region.Rects()[i];
        ASSERT_GT(r.Width, 0);
        ASSERT_GT(r.Height, 0);
        ASSERT_TRUE(r.X >= 0 && r.Y >= 0 && r.X + r.Width <= pixels.Width && r.Y + r.Height <= pixels.Height);
        ASSERT_EQ(covered.In(r), 0) << "rectangle " << i << " overlaps another";
        covered.Fill(r);
        area += int64_t(r.Width) * r.Height;
    }
    ASSERT_EQ(covered.Set, pixels.Set);
    EXPECT_EQ(region.Area(), area);
    const auto pick = [&](int32_t n) { return static_cast<int32_t>(random() % uint32_t(n)); };
    for (int q = 0; q < 200; ++q)
    {
        const ScreenRect r{pick(pixels.Width + 20) - 10, pick(pixels.Height + 20) - 10, 1 + pick(30), 1 + pick(30)};
        const FramePiece p = PieceOver(r);
        ASSERT_EQ(region.Covered(r), pixels.In(r));
        EXPECT_EQ(region.Touches(p), pixels.In(r) > 0);
        const ScreenRect inside{std::max(r.X, 0), std::max(r.Y, 0),
                                std::min(r.X + r.Width, pixels.Width) - std::max(r.X, 0),
                                std::min(r.Y + r.Height, pixels.Height) - std::max(r.Y, 0)};
        const int64_t inWindow = inside.Width > 0 && inside.Height > 0 ? int64_t(inside.Width) * inside.Height : 0;
        EXPECT_EQ(region.Holds(p), pixels.In(r) == inWindow);
        std::vector<uint32_t> touched;
        region.RectsTouched(p, touched);
        std::vector<uint32_t> expected;
        for (size_t i = 0; i < region.Rects().size(); ++i)
            if (Meet(region.Rects()[i], r))
                expected.push_back(static_cast<uint32_t>(i));
        std::sort(touched.begin(), touched.end());
        EXPECT_EQ(touched, expected);
    }
}

} // namespace

// Rectangles laid over each other at random, added in turns, make a region
// of rectangles apart that covers the same pixels, and answers for any
// rectangle (reaching out of the window or not) the pixels of it covered,
// whether it touches or holds it, and which of its rectangles it meets, the
// same when indexed by squares.
// Filling its parts to their boxes covers each part's box where that adds
// at most the pixels allowed, and nothing else.
TEST(DrawRegion, CoversTheUnionOfItsRectanglesInRectanglesApart)
{
    std::mt19937 random(20261216u);
    const auto pick = [&](int32_t n) { return static_cast<int32_t>(random() % uint32_t(n)); };
    for (int round = 0; round < 40; ++round)
    {
        SCOPED_TRACE(round);
        Pixels pixels(kWidth, kHeight);
        CDrawRegion region;
        std::vector<ScreenRect> rects;
        for (int i = 0; i < 1 + pick(12); ++i)
        {
            rects.push_back(ScreenRect{pick(kWidth + 16) - 8, pick(kHeight + 16) - 8, 1 + pick(24), 1 + pick(20)});
            pixels.Fill(rects.back());
        }
        region.Set(rects, kWidth, kHeight);
        ASSERT_NO_FATAL_FAILURE(ExpectRegionIs(region, pixels, random));
        // Indexed by squares, it answers the same.
        region.Index();
        ASSERT_NO_FATAL_FAILURE(ExpectRegionIs(region, pixels, random));
        rects.clear();
        for (int i = 0; i < pick(6); ++i)
        {
            rects.push_back(ScreenRect{pick(kWidth), pick(kHeight), 1 + pick(16), 1 + pick(16)});
            pixels.Fill(rects.back());
        }
        region.Add(rects);
        ASSERT_NO_FATAL_FAILURE(ExpectRegionIs(region, pixels, random));
        region.Index();
        ASSERT_NO_FATAL_FAILURE(ExpectRegionIs(region, pixels, random));

        // Each part (pixels joined through their sides) whose box adds at
        // most `most` pixels becomes its box.
        const int64_t most = pick(2) ? 40 : 400;
        std::vector<int32_t> part(pixels.Set.size(), -1);
        Pixels filled = pixels;
        for (size_t start = 0; start < part.size(); ++start)
        {
            if (!pixels.Set[start] || part[start] >= 0)
                continue;
            std::vector<size_t> todo{start};
            part[start] = static_cast<int32_t>(start);
            int32_t x0 = kWidth, y0 = kHeight, x1 = 0, y1 = 0;
            int64_t count = 0;
            while (!todo.empty())
            {
                const size_t at = todo.back();
                todo.pop_back();
                ++count;
                const int32_t x = int32_t(at % size_t(kWidth)), y = int32_t(at / size_t(kWidth));
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x + 1);
                y1 = std::max(y1, y + 1);
                const int32_t near[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
                for (const auto& n : near)
                {
                    if (n[0] < 0 || n[1] < 0 || n[0] >= kWidth || n[1] >= kHeight)
                        continue;
                    const size_t next = size_t(n[1]) * size_t(kWidth) + size_t(n[0]);
                    if (pixels.Set[next] && part[next] < 0)
                    {
                        part[next] = static_cast<int32_t>(start);
                        todo.push_back(next);
                    }
                }
            }
            const ScreenRect box{x0, y0, x1 - x0, y1 - y0};
            if (int64_t(box.Width) * box.Height - count <= most)
                filled.Fill(box);
        }
        const int64_t before = region.Area();
        const int64_t added = region.FillParts(most);
        EXPECT_EQ(added, region.Area() - before);
        ASSERT_NO_FATAL_FAILURE(ExpectRegionIs(region, filled, random));
    }
}

// Small pieces the region cuts are taken in whole, and so are the pieces of
// at most the chaining size that what was taken in cuts, pass after pass;
// larger ones stop the run there (a wall of bricks, each shadow reaching a
// column over the brick beside it, is taken in only where the damage
// reaches), and what would pass the most allowed stays cut.
TEST(DrawRegion, SmallPiecesItCutsAreTakenInWhole)
{
    constexpr int32_t w = 400, h = 120;
    // Bricks of 50 x 26 in a row, 4 pixels apart, each with its shadow 5
    // pixels to the left, drawn after it.
    std::vector<ScreenRect> wall;
    for (int i = 0; i < 7; ++i)
    {
        wall.push_back(ScreenRect{10 + 54 * i, 40, 50, 26});
        wall.push_back(ScreenRect{5 + 54 * i, 40, 50, 26});
    }
    // Sparks of 6 x 6 in a row, each over the next by two columns.
    std::vector<ScreenRect> sparks;
    for (int i = 0; i < 12; ++i)
        sparks.push_back(ScreenRect{20 + 4 * i, 90, 6, 6});
    const struct
    {
        const char* What;
        ScreenRect Damage;
        std::vector<ScreenRect> Pieces;
        int64_t Most;
        std::vector<int> Held;   ///< places in Pieces of those held after
        std::vector<int> Apart;  ///< and of those the region does not reach
    } cases[] = {
        {"a sprite half in the damage, and one under it beside the damage",
         {0, 0, 16, 16},
         {{8, 8, 16, 16}, {20, 20, 12, 12}, {60, 60, 10, 10}},
         1 << 20,
         {0, 1},
         {2}},
        {"a run of sparks over each other", {16, 88, 8, 8}, sparks, 1 << 20, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {}},
        {"a wall of bricks and their shadows",
         {180, 48, 8, 8}, // in brick 3 and its shadow
         wall,
         1 << 20,
         {6, 7},
         // Cut and left cut: brick 2 (under the shadow of brick 3) and the
         // shadow of brick 4 (over brick 3).
         {0, 1, 2, 3, 5, 8, 10, 11, 12, 13}},
        {"too many pixels to take in", {0, 0, 16, 16}, {{8, 8, 16, 16}, {20, 20, 12, 12}}, 100, {}, {1}},
        // Each pass adds a spark's new columns: the most allowed holds for
        // all passes together, not for each.
        {"a run of sparks taken in as far as the most allowed",
         {16, 88, 8, 8},
         sparks,
         50,
         {0, 1},
         {3, 4, 5, 6, 7, 8, 9, 10, 11}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.What);
        CDrawRegion region;
        region.Set({c.Damage}, w, h);
        const int64_t before = region.Area();
        const int64_t added = region.HoldWhole(c.Pieces, 32 * 32, c.Most);
        EXPECT_EQ(added, region.Area() - before);
        EXPECT_LE(added, c.Most);
        int64_t heldPixels = 0;
        for (size_t i = 0; i < c.Pieces.size(); ++i)
        {
            SCOPED_TRACE(i);
            const FramePiece p = PieceOver(c.Pieces[i]);
            const bool held = std::find(c.Held.begin(), c.Held.end(), int(i)) != c.Held.end();
            const bool apart = std::find(c.Apart.begin(), c.Apart.end(), int(i)) != c.Apart.end();
            EXPECT_EQ(region.Holds(p), held);
            EXPECT_EQ(region.Touches(p), !apart);
        }
        // Nothing but the damage and the pieces held.
        Pixels pixels(w, h);
        pixels.Fill(c.Damage);
        for (int i : c.Held)
            pixels.Fill(c.Pieces[size_t(i)]);
        for (const ScreenRect& r : region.Rects())
            heldPixels += pixels.In(r);
        EXPECT_EQ(heldPixels, region.Area());
    }
}

// A row of bricks across a strip that changed, each half in it: with no
// budget the region takes every brick in whole; with a budget of work it
// stops weighing bricks once its work passes the budget, so it takes in at
// most as many as the steps allowed, and its work stays below that of the
// region made without one. The budget holds from the first look at the
// pieces on, not only for the runs of pieces found after.
TEST(DrawRegion, TakingPiecesInKeepsToItsBudgetOfWork)
{
    constexpr int32_t w = 1000, h = 200;
    constexpr int kBricks = 60;
    std::vector<Sprite> was{{1, 0, 96, float(w), 8, 0xFF2040FFu}};
    for (int i = 0; i < kBricks; ++i)
        was.push_back(Sprite{2, float(4 + 16 * i), 88, 10, 24, 0xFFFFFFFFu});
    std::vector<Sprite> now = was;
    now[0].Argb = 0xFFFF4020u;
    const RecordedFrame a = Record(was, w, h), b = Record(now, w, h);
    CFrameDamage damage;
    ASSERT_TRUE(damage.Find(b.Pieces, b.Vertices.data(), a.Pieces, a.Vertices.data(), w, h));
    std::vector<ScreenRect> bricks;
    for (size_t i = 0; i < b.Pieces.size(); ++i)
        if (b.Pieces[i].Count > 0 && !damage.Changed(i))
            bricks.push_back(CDrawRegion::PixelsOf(b.Pieces[i]));
    ASSERT_EQ(bricks.size(), size_t(kBricks));
    const auto held = [&](const CDrawRegion& region) {
        int n = 0;
        for (const ScreenRect& r : bricks)
            n += region.Holds(PieceOver(r)) ? 1 : 0;
        return n;
    };
    CDrawRegion free, kept;
    free.MakeGrown(damage, w, h, bricks, 32 * 32, 1 << 20, UINT64_MAX, 0);
    EXPECT_EQ(held(free), kBricks) << "without a budget every brick is taken in";
    for (const uint64_t budget : {uint64_t(0), uint64_t(10), uint64_t(25)})
    {
        SCOPED_TRACE(budget);
        kept.MakeGrown(damage, w, h, bricks, 32 * 32, 1 << 20, budget, 0);
        const int taken = held(kept);
        EXPECT_LE(taken, int(budget) + 1) << "bricks taken in";
        EXPECT_GT(taken, 0) << "bricks taken in as far as the budget goes";
        EXPECT_LT(kept.Work(), free.Work());
    }
}

// The region a frame is drawn in, made at once from the damage of frames
// that move, recolour, add and remove sprites over a few larger ones (the
// small pieces the damage cuts taken in, then its parts filled to their
// boxes), is the region that the damage's own region grows to step by step,
// with the cap on what it takes in and without it, filled or not; and what
// the damage answers of the pixels any rectangle has in it is what its
// rectangles cover.
TEST(DrawRegion, MadeAtOnceFromTheDamageItIsTheRegionGrownStepByStep)
{
    std::mt19937 random(20261217u);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
    const auto sprite = [&](int most) {
        return Sprite{static_cast<uint32_t>(1 + pick(3)), float(pick(kWidth - 4)), float(pick(kHeight - 4)),
                      float(2 + pick(most)), float(2 + pick(most)), pick(2) ? 0xFFFFFFFFu : 0x80FF8040u};
    };
    std::vector<Sprite> sprites;
    for (int i = 0; i < 30; ++i)
        sprites.push_back(sprite(i < 4 ? 40 : 9));
    CFrameDamage damage;
    int grown = 0, filled = 0;
    for (int step = 0; step < 120; ++step)
    {
        SCOPED_TRACE(step);
        std::vector<Sprite> next = sprites;
        for (int changes = 1 + pick(4); changes-- > 0;)
        {
            const size_t at = 4 + static_cast<size_t>(pick(static_cast<int>(next.size()) - 4));
            switch (pick(4))
            {
            case 0: next[at].X += float(pick(7) - 3); break;
            case 1: next[at].Argb ^= 0x00FF0000u; break;
            case 2: next[at] = sprite(9); break;
            default: next.push_back(sprite(9)); break;
            }
        }
        const RecordedFrame was = Record(sprites), now = Record(next);
        sprites = next;
        if (!damage.Find(now.Pieces, now.Vertices.data(), was.Pieces, was.Vertices.data(), kWidth, kHeight))
            continue;
        // What it answers of the pixels in its rectangles.
        Pixels tight(kWidth, kHeight);
        int64_t area = 0;
        for (const ScreenRect& r : damage.Tight())
        {
            tight.Fill(r);
            area += r.Width > 0 && r.Height > 0 ? int64_t(r.Width) * r.Height : 0;
        }
        ASSERT_EQ(damage.TightArea(), area);
        for (int q = 0; q < 40; ++q)
        {
            const ScreenRect r{pick(kWidth + 20) - 10, pick(kHeight + 20) - 10, 1 + pick(q < 35 ? 20 : 120),
                               1 + pick(q < 35 ? 20 : 90)};
            ASSERT_EQ(damage.TightCovered(r), tight.In(r)) << r.X << ", " << r.Y << ", " << r.Width << " x " << r.Height;
        }
        std::vector<ScreenRect> pieces;
        for (size_t i = 1; i < now.Pieces.size(); ++i)
            if (!damage.Changed(i))
                pieces.push_back(CDrawRegion::PixelsOf(now.Pieces[i]));
        for (const int64_t most : {int64_t(1) << 20, int64_t(40)})
            for (const int64_t fill : {int64_t(0), int64_t(60)})
            {
                CDrawRegion stepped, once;
                stepped.Set(damage.Tight(), kWidth, kHeight);
                const int64_t before = stepped.Area();
                stepped.HoldWhole(pieces, 32 * 32, most);
                grown += stepped.Area() > before ? 1 : 0;
                const int64_t taken = stepped.Area();
                stepped.FillParts(fill);
                filled += stepped.Area() > taken ? 1 : 0;
                once.MakeGrown(damage, kWidth, kHeight, pieces, 32 * 32, most, UINT64_MAX, fill);
                ASSERT_EQ(once.Area(), stepped.Area()) << "most " << most << ", fill " << fill;
                ASSERT_EQ(once.Rects().size(), stepped.Rects().size());
                for (size_t i = 0; i < once.Rects().size(); ++i)
                    ASSERT_EQ(std::memcmp(&once.Rects()[i], &stepped.Rects()[i], sizeof(ScreenRect)), 0) << i;
            }
    }
    // Pieces were taken in, and parts filled, often.
    EXPECT_GT(grown, 100);
    EXPECT_GT(filled, 50);
}

// In a window many squares wide (a row of squares spans several words of the
// damage's bits), with sprites that move, recolour and grow, some of them
// across most of the window: what the damage answers of what may have
// changed, and of the rectangles a piece reaches, is what a look pixel by
// pixel finds, on either side of each word's edge.
TEST(FrameDamage, WhatItHoldsIsFoundAlongRowsManySquaresWide)
{
    constexpr int32_t kWide = 1100, kLow = 48; // 138 squares a row: three words
    std::mt19937 random(20261216u);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
    // Some wide, some within a square or two.
    const auto sprite = [&] {
        const int size = pick(6) == 0 ? 600 : pick(3) == 0 ? 4 : 12;
        return Sprite{1, float(pick(kWide - 8)), float(pick(kLow - 8)), float(2 + pick(size)), float(2 + pick(size)),
                      0xFFFFFFFFu};
    };
    std::vector<Sprite> sprites;
    for (int i = 0; i < 40; ++i)
        sprites.push_back(sprite());
    CFrameDamage damage;
    int found = 0;
    for (int step = 0; step < 80; ++step)
    {
        SCOPED_TRACE(step);
        // Sprites changed in place: their old and new pieces are what differ.
        std::vector<Sprite> next = sprites;
        std::vector<size_t> changed;
        for (int changes = 1 + pick(4); changes-- > 0;)
        {
            const size_t at = static_cast<size_t>(pick(static_cast<int>(next.size())));
            if (std::find(changed.begin(), changed.end(), at) != changed.end())
                continue;
            changed.push_back(at);
            switch (pick(3))
            {
            case 0: next[at].X += float(pick(2) ? 1 + pick(20) : -1 - pick(20)); break;
            case 1: next[at].Argb ^= 0x00FF0000u; break;
            default: next[at].W += float(1 + pick(300)); break;
            }
        }
        const RecordedFrame was = Record(sprites, kWide, kLow), now = Record(next, kWide, kLow);
        sprites = next;
        if (!damage.Find(now.Pieces, now.Vertices.data(), was.Pieces, was.Vertices.data(), kWide, kLow))
            continue;
        ++found;
        // Each rectangle of what may have changed is the box of the changed
        // pieces' pixels in its rectangle of the damage.
        const auto pixelsOf = [](const FramePiece& p) { return CDrawRegion::PixelsOf(p); };
        ASSERT_EQ(damage.Tight().size(), damage.Rects().size());
        for (size_t i = 0; i < damage.Rects().size(); ++i)
        {
            int32_t x0 = kWide, y0 = kLow, x1 = 0, y1 = 0;
            for (const size_t s : changed)
                for (const ScreenRect& piece : {pixelsOf(was.Pieces[s + 1]), pixelsOf(now.Pieces[s + 1])})
                {
                    const ScreenRect in = CommonPart(piece, damage.Rects()[i]);
                    if (in.Width <= 0)
                        continue;
                    x0 = std::min(x0, in.X);
                    y0 = std::min(y0, in.Y);
                    x1 = std::max(x1, in.X + in.Width);
                    y1 = std::max(y1, in.Y + in.Height);
                }
            const ScreenRect want = x1 > x0 ? ScreenRect{x0, y0, x1 - x0, y1 - y0} : ScreenRect{};
            const ScreenRect& got = damage.Tight()[i];
            ASSERT_TRUE(std::memcmp(&got, &want, sizeof got) == 0 || (got.Width <= 0 && want.Width <= 0))
                << "rectangle " << i << ": " << got.X << ", " << got.Y << ", " << got.Width << " x " << got.Height
                << " where " << want.X << ", " << want.Y << ", " << want.Width << " x " << want.Height;
        }
        Pixels tight(kWide, kLow);
        for (const ScreenRect& r : damage.Tight())
            tight.Fill(r);
        // Rectangles anywhere, and those of the damage and of the pieces.
        std::vector<ScreenRect> asked = damage.Rects();
        for (const FramePiece& p : now.Pieces)
            asked.push_back(pixelsOf(p));
        for (int q = 0; q < 40; ++q)
            asked.push_back(ScreenRect{pick(kWide + 20) - 10, pick(kLow + 20) - 10, 1 + pick(q < 30 ? 40 : 700),
                                       1 + pick(q < 30 ? 20 : 60)});
        for (const ScreenRect& r : asked)
            ASSERT_EQ(damage.TightCovered(r), tight.In(r)) << r.X << ", " << r.Y << ", " << r.Width << " x " << r.Height;
        // The rectangles a piece reaches, each once.
        for (const FramePiece& p : now.Pieces)
        {
            std::vector<uint32_t> got;
            damage.RectsTouched(p, got);
            std::sort(got.begin(), got.end());
            std::vector<uint32_t> want;
            const ScreenRect window{0, 0, kWide, kLow};
            for (uint32_t i = 0; i < damage.Rects().size(); ++i)
                if (CommonPart(CommonPart(pixelsOf(p), window), damage.Rects()[i]).Width > 0)
                    want.push_back(i);
            ASSERT_EQ(got, want);
        }
    }
    EXPECT_GT(found, 60);
}
