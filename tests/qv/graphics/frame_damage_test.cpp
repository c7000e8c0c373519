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
