#include "qv/graphics/opengl/FrameDamage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qv::graphics::opengl {

namespace {

/// Side of the squares the damage is gathered in, in pixels.
constexpr int32_t kTile = CFrameDamage::kSquare;
/// At most this many rectangles of damage (the window system shows each
/// apart); while there are more, the squares are taken in blocks of 2 x 2,
/// up to blocks of this many pixels.
constexpr size_t kMostRects = 4800;
constexpr int32_t kCoarsestBlock = 128;

uint64_t Mix(uint64_t h, uint64_t v)
{
    h ^= v;
    h *= 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 29);
}

uint64_t HashBytes(uint64_t h, const unsigned char* p, size_t bytes)
{
    // Four words at a time in four chains that do not wait on each other
    // (a frame hashes every vertex of every piece), joined at the end. In a
    // chain each word is taken in by a multiplication alone, which keeps
    // every word apart (for a word, a chain's step is one-to-one); the joins
    // carry the high bits down.
    uint64_t lane[4] = {h, h ^ 0x243F6A8885A308D3ull, h ^ 0x13198A2E03707344ull, h ^ 0xA4093822299F31D0ull};
    size_t i = 0;
    for (; i + 32 <= bytes; i += 32)
    {
        uint64_t v[4];
        std::memcpy(v, p + i, sizeof v);
        for (int k = 0; k < 4; ++k)
            lane[k] = (lane[k] ^ v[k]) * 0x9E3779B97F4A7C15ull;
    }
    for (; i + 8 <= bytes; i += 8)
    {
        uint64_t v;
        std::memcpy(&v, p + i, 8);
        lane[0] = Mix(lane[0], v);
    }
    uint64_t rest = 0;
    if (i < bytes)
        std::memcpy(&rest, p + i, bytes - i);
    lane[0] = Mix(lane[0], rest ^ bytes);
    return Mix(Mix(Mix(lane[0], lane[1]), lane[2]), lane[3]);
}

/// The squares a piece may touch, end exclusive; empty (X1 <= X0) when it
/// lies outside the window.
struct Span
{
    int32_t X0, Y0, X1, Y1;
};

inline Span SpanOf(const FramePiece& p, int32_t width, int32_t height)
{
    const int32_t x0 = std::max(0, p.X0), y0 = std::max(0, p.Y0);
    const int32_t x1 = std::min(width, p.X1), y1 = std::min(height, p.Y1);
    if (x1 <= x0 || y1 <= y0)
        return Span{0, 0, 0, 0};
    return Span{x0 / kTile, y0 / kTile, (x1 - 1) / kTile + 1, (y1 - 1) / kTile + 1};
}

int64_t Area(const ScreenRect& r) { return int64_t(r.Width) * int64_t(r.Height); }

/// The bits of a word from bit `from` up to (not with) bit `to`, 0 <= from < to <= 64.
inline uint64_t BitsFromTo(int32_t from, int32_t to)
{
    return (to - from == 64 ? ~0ull : ((1ull << (to - from)) - 1)) << from;
}

ScreenRect Union(const ScreenRect& a, const ScreenRect& b)
{
    const int32_t x0 = std::min(a.X, b.X), y0 = std::min(a.Y, b.Y);
    const int32_t x1 = std::max(a.X + a.Width, b.X + b.Width), y1 = std::max(a.Y + a.Height, b.Y + b.Height);
    return ScreenRect{x0, y0, x1 - x0, y1 - y0};
}

} // namespace

uint64_t HashPieceKey(const PieceKey& key)
{
    return HashBytes(0x51ED2701u, reinterpret_cast<const unsigned char*>(&key), sizeof key);
}

FramePiece MakeFramePiece(const PieceKey& key, uint64_t keyHash, uint32_t op, const unsigned char* frameVertices,
                          uint32_t first, uint32_t count, int32_t viewWidth, int32_t viewHeight)
{
    FramePiece p;
    p.Key = key;
    p.Op = op;
    p.First = first;
    p.Count = count;
    uint64_t h = keyHash;
    p.X0 = p.Y0 = 0;
    p.X1 = viewWidth;
    p.Y1 = viewHeight;
    if (count > 0)
    {
        const unsigned char* v = frameVertices + size_t(first) * kFrameVertexBytes;
        h = HashBytes(h, v, size_t(count) * kFrameVertexBytes);
        float xy[2];
        std::memcpy(xy, v, sizeof xy);
        float minX = xy[0], maxX = xy[0], minY = xy[1], maxY = xy[1];
        bool finite = std::isfinite(xy[0]) && std::isfinite(xy[1]);
        for (uint32_t i = 1; i < count; ++i)
        {
            v += kFrameVertexBytes;
            std::memcpy(xy, v, sizeof xy);
            finite = finite && std::isfinite(xy[0]) && std::isfinite(xy[1]);
            minX = std::min(minX, xy[0]);
            maxX = std::max(maxX, xy[0]);
            minY = std::min(minY, xy[1]);
            maxY = std::max(maxY, xy[1]);
        }
        constexpr float kFar = 1.0e7f;
        if (finite && minX > -kFar && minY > -kFar && maxX < kFar && maxY < kFar)
        {
            if (key.Mode == kTriangleMode)
            {
                // Triangles touch only the pixels whose centres they hold,
                // give or take the rasteriser's rounding of the vertices (a
                // 256th of a pixel) and a sliver more.
                constexpr float kRounding = 1.0f / 64.0f;
                p.X0 = static_cast<int32_t>(std::ceil(minX - 0.5f - kRounding));
                p.Y0 = static_cast<int32_t>(std::ceil(minY - 0.5f - kRounding));
                p.X1 = static_cast<int32_t>(std::floor(maxX - 0.5f + kRounding)) + 1;
                p.Y1 = static_cast<int32_t>(std::floor(maxY - 0.5f + kRounding)) + 1;
            }
            else
            {
                // Lines and points reach a pixel beyond their vertices; two
                // keep rounding on the safe side.
                constexpr float kMargin = 2.0f;
                p.X0 = static_cast<int32_t>(std::floor(minX - kMargin));
                p.Y0 = static_cast<int32_t>(std::floor(minY - kMargin));
                p.X1 = static_cast<int32_t>(std::ceil(maxX + kMargin));
                p.Y1 = static_cast<int32_t>(std::ceil(maxY + kMargin));
            }
        }
    }
    p.Hash = h;
    return p;
}

bool TilesUprightRectangle(const void* vertices, size_t stride, UprightRect& out)
{
    float xy[6][2];
    for (size_t i = 0; i < 6; ++i)
        std::memcpy(xy[i], static_cast<const unsigned char*>(vertices) + i * stride, sizeof xy[i]);
    float x0 = xy[0][0], x1 = xy[0][0], y0 = xy[0][1], y1 = xy[0][1];
    for (const auto& p : xy)
    {
        x0 = std::min(x0, p[0]);
        x1 = std::max(x1, p[0]);
        y0 = std::min(y0, p[1]);
        y1 = std::max(y1, p[1]);
    }
    if (!(x0 < x1 && y0 < y1))
        return false;
    // Every vertex on a corner (bit 0: right, bit 1: bottom); the two
    // triangles use three corners each and share one diagonal.
    unsigned corners[6];
    for (size_t i = 0; i < 6; ++i)
    {
        const bool left = xy[i][0] == x0, right = xy[i][0] == x1, top = xy[i][1] == y0, bottom = xy[i][1] == y1;
        if (!(left || right) || !(top || bottom))
            return false;
        corners[i] = (right ? 1u : 0u) | (bottom ? 2u : 0u);
    }
    unsigned first = 0, second = 0;
    for (size_t i = 0; i < 3; ++i)
    {
        first |= 1u << corners[i];
        second |= 1u << corners[i + 3];
    }
    const auto three = [](unsigned m) { return m == 0x7u || m == 0xBu || m == 0xDu || m == 0xEu; };
    const unsigned shared = first & second;
    // Shared diagonal: top-left with bottom-right (corners 0, 3) or top-right
    // with bottom-left (1, 2).
    if (!(three(first) && three(second) && (first | second) == 0xFu && (shared == 0x9u || shared == 0x6u)))
        return false;
    out = UprightRect{x0, y0, x1, y1};
    return true;
}

inline int32_t CFrameDamage::NextInDamage(int32_t y, int32_t x, int32_t end) const
{
    const uint64_t* bits = &m_RowBits[size_t(y) * m_RowWords];
    while (x < end)
    {
        const uint64_t word = bits[x / 64] >> (x % 64);
        if (word != 0)
            return std::min(end, x + __builtin_ctzll(word));
        x = (x / 64 + 1) * 64;
    }
    return end;
}

bool CFrameDamage::Find(const std::vector<FramePiece>& now, const unsigned char* nowVertices,
                        const std::vector<FramePiece>& was, const unsigned char* wasVertices, int32_t width,
                        int32_t height, bool* tooMuch)
{
    Clear();
    m_Changed = now.size();
    if (tooMuch)
        *tooMuch = false;
    const auto refuse = [tooMuch] {
        if (tooMuch)
            *tooMuch = true;
        return false;
    };
    if (width <= 0 || height <= 0)
        return false;
    m_Width = width;
    m_Height = height;
    const size_t n = now.size(), m = was.size();

    // Equal pieces: the k-th of a kind in the new frame goes with the k-th of
    // that kind in the old one. The old pieces are found by hash in a table
    // whose slots chain the pieces of one hash in drawing order.
    size_t slots = 16;
    while (slots < 2 * m)
        slots *= 2;
    const size_t mask = slots - 1;
    m_SlotHash.assign(slots, 0);
    m_SlotFirst.assign(slots, -2);
    m_NextSame.assign(m, -1);
    const auto slotOf = [&](uint64_t hash) {
        size_t at = size_t(hash ^ (hash >> 32)) & mask;
        while (m_SlotFirst[at] != -2 && m_SlotHash[at] != hash)
            at = (at + 1) & mask;
        return at;
    };
    for (size_t j = m; j-- > 0;)
    {
        const size_t at = slotOf(was[j].Hash);
        m_SlotHash[at] = was[j].Hash;
        m_NextSame[j] = m_SlotFirst[at] == -2 ? -1 : m_SlotFirst[at];
        m_SlotFirst[at] = static_cast<int32_t>(j);
    }
    m_Match.assign(n, -1);
    for (size_t i = 0; i < n; ++i)
    {
        const FramePiece& x = now[i];
        const size_t at = slotOf(x.Hash);
        const int32_t j = m_SlotFirst[at];
        if (j < 0)
            continue;
        m_SlotFirst[at] = m_NextSame[size_t(j)];
        const FramePiece& y = was[size_t(j)];
        if (x.Count == y.Count && std::memcmp(&x.Key, &y.Key, sizeof x.Key) == 0 &&
            (x.Count == 0 || std::memcmp(nowVertices + size_t(x.First) * kFrameVertexBytes,
                                         wasVertices + size_t(y.First) * kFrameVertexBytes,
                                         size_t(x.Count) * kFrameVertexBytes) == 0))
            m_Match[i] = j;
    }

    // The longest run of matches in the same order in both frames (longest
    // increasing subsequence of the old places, by patience sorting).
    m_Tails.clear(); // new piece ending the best run of each length
    m_Before.assign(n, -1); // the piece before it in its run
    for (size_t i = 0; i < n; ++i)
    {
        const int32_t at = m_Match[i];
        if (at < 0)
            continue;
        size_t lo = 0, hi = m_Tails.size();
        while (lo < hi)
        {
            const size_t mid = (lo + hi) / 2;
            if (m_Match[size_t(m_Tails[mid])] < at)
                lo = mid + 1;
            else
                hi = mid;
        }
        if (lo > 0)
            m_Before[i] = m_Tails[lo - 1];
        if (lo == m_Tails.size())
            m_Tails.push_back(static_cast<int32_t>(i));
        else
            m_Tails[lo] = static_cast<int32_t>(i);
    }
    m_NowKept.assign(n, 0);
    m_WasKept.assign(m, 0);
    size_t kept = 0;
    for (int32_t i = m_Tails.empty() ? -1 : m_Tails.back(); i >= 0; i = m_Before[size_t(i)])
    {
        m_NowKept[size_t(i)] = 1;
        m_WasKept[size_t(m_Match[size_t(i)])] = 1;
        ++kept;
    }
    m_Changed = n - kept;

    // The damage: the squares of the pieces that are not kept.
    m_TilesWide = (width + kTile - 1) / kTile;
    m_TilesHigh = (height + kTile - 1) / kTile;
    m_Tiles.assign(size_t(m_TilesWide) * size_t(m_TilesHigh), 0);
    m_Marked = Marked{m_TilesWide, m_TilesHigh, 0, 0};
    for (size_t i = 0; i < n; ++i)
        if (!m_NowKept[i] && !Mark(now[i]))
            return refuse();
    for (size_t i = 0; i < m; ++i)
        if (!m_WasKept[i] && !Mark(was[i]))
            return refuse();
    if (!GatherRects())
        return refuse();
    Tighten(now, was);
    return true;
}

void CFrameDamage::Tighten(const std::vector<FramePiece>& now, const std::vector<FramePiece>& was)
{
    // Boxes kept as edges, empty (X0 > X1) until a piece reaches the rectangle.
    std::vector<Edges>& box = m_Edges;
    box.assign(m_Rects.size(), Edges{m_Width, m_Height, 0, 0});
    const auto reach = [&](const FramePiece& p) {
        const Span s = SpanOf(p, m_Width, m_Height);
        if (s.X1 <= s.X0)
            return;
        const int32_t px0 = std::max(p.X0, 0), py0 = std::max(p.Y0, 0);
        const int32_t px1 = std::min(p.X1, m_Width), py1 = std::min(p.Y1, m_Height);
        // A piece whose squares all lie in one rectangle (most do) reaches
        // it with all its pixels.
        const int32_t first = m_RectOf[size_t(s.Y0) * size_t(m_TilesWide) + size_t(s.X0)];
        if (first >= 0)
        {
            const ScreenRect& in = m_Rects[size_t(first)];
            if (s.X0 * kTile >= in.X && s.Y0 * kTile >= in.Y && std::min(s.X1 * kTile, m_Width) <= in.X + in.Width &&
                std::min(s.Y1 * kTile, m_Height) <= in.Y + in.Height)
            {
                Edges& e = box[size_t(first)];
                e = Edges{std::min(e.X0, px0), std::min(e.Y0, py0), std::max(e.X1, px1), std::max(e.Y1, py1)};
                return;
            }
        }
        // Else its pixels in each rectangle it reaches (the rectangles lie
        // on whole squares, so those are the pixels of its squares there).
        const ScreenRect pixels{px0, py0, px1 - px0, py1 - py0};
        ForRectsOver(s.X0, s.Y0, s.X1, s.Y1, [&](uint32_t rect) {
            const ScreenRect in = CommonPart(pixels, m_Rects[rect]);
            Edges& e = box[rect];
            e = Edges{std::min(e.X0, in.X), std::min(e.Y0, in.Y), std::max(e.X1, in.X + in.Width),
                      std::max(e.Y1, in.Y + in.Height)};
        });
    };
    for (size_t i = 0; i < now.size(); ++i)
        if (!m_NowKept[i])
            reach(now[i]);
    for (size_t i = 0; i < was.size(); ++i)
        if (!m_WasKept[i])
            reach(was[i]);
    m_Tight.resize(m_Rects.size());
    for (size_t i = 0; i < m_Rects.size(); ++i)
    {
        const Edges& e = box[i];
        m_Tight[i] = e.X1 > e.X0 && e.Y1 > e.Y0 ? ScreenRect{e.X0, e.Y0, e.X1 - e.X0, e.Y1 - e.Y0} : ScreenRect{};
    }
}

bool CFrameDamage::Mark(const FramePiece& piece)
{
    const Span s = SpanOf(piece, m_Width, m_Height);
    if (s.X1 <= s.X0)
        return true;
    if (double(s.X1 - s.X0) * double(s.Y1 - s.Y0) * kTile * kTile > kMostShare * double(m_Width) * double(m_Height))
        return false;
    for (int32_t ty = s.Y0; ty < s.Y1; ++ty)
        std::memset(&m_Tiles[size_t(ty) * size_t(m_TilesWide) + size_t(s.X0)], 1, size_t(s.X1 - s.X0));
    m_Marked = Marked{std::min(m_Marked.X0, s.X0), std::min(m_Marked.Y0, s.Y0), std::max(m_Marked.X1, s.X1),
                      std::max(m_Marked.Y1, s.Y1)};
    return true;
}

bool CFrameDamage::GatherRects()
{
    // Runs of squares in each row; a run of the same extent in the next row
    // grows the rectangle above it. The window system shows each rectangle
    // apart, so while they are too many the squares are taken in blocks of
    // 2 x 2, and the damage grows to the blocks.
    std::vector<Open>& open = m_Open;
    std::vector<Open>& next = m_Next;
    std::vector<Open>& done = m_Done;
    const int32_t tw = m_TilesWide, th = m_TilesHigh;
    const double window = double(m_Width) * double(m_Height);
    for (int32_t block = 1;; block *= 2)
    {
        const int32_t bw = (tw + block - 1) / block, bh = (th + block - 1) / block;
        // Only the blocks of the squares marked are looked at.
        const int32_t fromX = m_Marked.X0 / block, toX = std::min(bw, (m_Marked.X1 + block - 1) / block);
        const int32_t fromY = m_Marked.Y0 / block, toY = std::min(bh, (m_Marked.Y1 + block - 1) / block);
        const std::vector<unsigned char>* marks = &m_Tiles;
        if (block > 1)
        {
            m_Coarse.assign(size_t(bw) * size_t(bh), 0);
            for (int32_t ty = 0; ty < th; ++ty)
                for (int32_t tx = 0; tx < tw; ++tx)
                    if (m_Tiles[size_t(ty) * size_t(tw) + size_t(tx)])
                        m_Coarse[size_t(ty / block) * size_t(bw) + size_t(tx / block)] = 1;
            marks = &m_Coarse;
        }
        const std::vector<unsigned char>& cells = *marks;
        done.clear();
        open.clear();
        for (int32_t by = fromY; by <= toY; ++by)
        {
            next.clear();
            size_t k = 0;
            const unsigned char* row = by < toY ? &cells[size_t(by) * size_t(bw)] : nullptr;
            for (int32_t bx = fromX; row && bx < toX;)
            {
                // Squares not marked, eight at a time where they can be.
                if (bx + 8 <= toX)
                {
                    uint64_t eight;
                    std::memcpy(&eight, row + bx, 8);
                    if (eight == 0)
                    {
                        bx += 8;
                        continue;
                    }
                }
                if (!row[bx])
                {
                    ++bx;
                    continue;
                }
                int32_t end = bx;
                while (end < toX && row[end])
                    ++end;
                while (k < open.size() && open[k].X0 < bx)
                    done.push_back(open[k++]);
                if (k < open.size() && open[k].X0 == bx && open[k].X1 == end)
                {
                    Open grown = open[k++];
                    grown.Y1 = by + 1;
                    next.push_back(grown);
                }
                else
                    next.push_back({bx, end, by, by + 1});
                bx = end;
            }
            while (k < open.size())
                done.push_back(open[k++]);
            open.swap(next);
        }
        if (done.size() > kMostRects && block * kTile < kCoarsestBlock)
            continue;
        double area = 0;
        const int32_t side = block * kTile;
        for (const Open& o : done)
        {
            ScreenRect r;
            r.X = o.X0 * side;
            r.Y = o.Y0 * side;
            r.Width = std::min(m_Width, o.X1 * side) - r.X;
            r.Height = std::min(m_Height, o.Y1 * side) - r.Y;
            area += double(r.Width) * double(r.Height);
            m_Rects.push_back(r);
        }
        if (area > kMostShare * window || done.size() > kMostRects)
        {
            m_Rects.clear();
            return false;
        }
        GatherBoxes();
        MarkDamage();
        return true;
    }
}

void CFrameDamage::GatherBoxes()
{
    m_Boxes.clear();
    for (const ScreenRect& r : m_Rects)
    {
        // The rectangle takes in every box that costs less together with it
        // than apart; a box grown so may take in one passed before.
        ScreenRect box = r;
        for (size_t i = 0; i < m_Boxes.size();)
        {
            const ScreenRect both = Union(m_Boxes[i], box);
            if (Area(both) <= Area(m_Boxes[i]) + Area(box) + kBoxCost)
            {
                box = both;
                m_Boxes[i] = m_Boxes.back();
                m_Boxes.pop_back();
                i = 0;
            }
            else
                ++i;
        }
        m_Boxes.push_back(box);
        if (m_Boxes.size() <= kMostBoxes)
            continue;
        // One box too many: the two that grow least together become one.
        size_t a = 0, b = 1;
        int64_t least = 0;
        for (size_t i = 0; i < m_Boxes.size(); ++i)
            for (size_t j = i + 1; j < m_Boxes.size(); ++j)
            {
                const int64_t growth = Area(Union(m_Boxes[i], m_Boxes[j])) - Area(m_Boxes[i]) - Area(m_Boxes[j]);
                if ((i == 0 && j == 1) || growth < least)
                {
                    least = growth;
                    a = i;
                    b = j;
                }
            }
        m_Boxes[a] = Union(m_Boxes[a], m_Boxes[b]);
        m_Boxes[b] = m_Boxes.back();
        m_Boxes.pop_back();
    }
    // Boxes that together cost more than the one box holding all of them
    // (overlapping, or spread over most of it) give way to that one.
    int64_t apart = 0;
    for (const ScreenRect& b : m_Boxes)
        apart += Area(b) + kBoxCost;
    const ScreenRect all = Bounds();
    // Boxes only grow, so each rectangle lies inside one of them.
    if (m_Boxes.size() > 1 && apart >= Area(all) + kBoxCost)
        m_Boxes.assign(1, all);
}

void CFrameDamage::MarkDamage()
{
    const int32_t tw = m_TilesWide, th = m_TilesHigh;
    m_InDamage.assign(size_t(tw) * size_t(th), 0);
    m_RectOf.assign(size_t(tw) * size_t(th), -1);
    m_RowWords = (size_t(tw) + 63) / 64;
    m_RowBits.assign(m_RowWords * size_t(th), 0);
    // The rectangles lie on whole squares (or on the window's edges).
    for (size_t i = 0; i < m_Rects.size(); ++i)
    {
        const ScreenRect& r = m_Rects[i];
        const int32_t x0 = r.X / kTile, x1 = (r.X + r.Width + kTile - 1) / kTile;
        for (int32_t y = r.Y / kTile; y < (r.Y + r.Height + kTile - 1) / kTile; ++y)
        {
            const size_t row = size_t(y) * size_t(tw);
            std::memset(&m_InDamage[row + size_t(x0)], 1, size_t(x1 - x0));
            std::fill(m_RectOf.begin() + std::ptrdiff_t(row + size_t(x0)),
                      m_RectOf.begin() + std::ptrdiff_t(row + size_t(x1)), static_cast<int32_t>(i));
            uint64_t* bits = &m_RowBits[size_t(y) * m_RowWords];
            for (int32_t w = x0 / 64; w <= (x1 - 1) / 64; ++w)
                bits[w] |= BitsFromTo(std::max(x0 - 64 * w, 0), std::min(x1 - 64 * w, 64));
        }
    }
    m_RectSeen.assign(m_Rects.size(), 0);
    m_RectCall = 0;
    // Summed when first asked for (Touches, Holds).
    m_DamageSums.clear();
}

int64_t CFrameDamage::DamageIn(int32_t x0, int32_t y0, int32_t x1, int32_t y1) const
{
    const int32_t tw = m_TilesWide, th = m_TilesHigh;
    if (m_DamageSums.empty())
    {
        m_DamageSums.assign(size_t(tw + 1) * size_t(th + 1), 0);
        for (int32_t y = 0; y < th; ++y)
        {
            int32_t inRow = 0;
            for (int32_t x = 0; x < tw; ++x)
            {
                inRow += m_InDamage[size_t(y) * size_t(tw) + size_t(x)];
                m_DamageSums[size_t(y + 1) * size_t(tw + 1) + size_t(x + 1)] =
                    m_DamageSums[size_t(y) * size_t(tw + 1) + size_t(x + 1)] + inRow;
            }
        }
    }
    const size_t row = size_t(m_TilesWide + 1);
    return int64_t(m_DamageSums[size_t(y1) * row + size_t(x1)]) - m_DamageSums[size_t(y0) * row + size_t(x1)] -
           m_DamageSums[size_t(y1) * row + size_t(x0)] + m_DamageSums[size_t(y0) * row + size_t(x0)];
}

bool CFrameDamage::Touches(const FramePiece& piece) const
{
    const Span s = SpanOf(piece, m_Width, m_Height);
    return s.X1 > s.X0 && !m_InDamage.empty() && DamageIn(s.X0, s.Y0, s.X1, s.Y1) > 0;
}

bool CFrameDamage::Holds(const FramePiece& piece) const
{
    const Span s = SpanOf(piece, m_Width, m_Height);
    if (s.X1 <= s.X0)
        return true;
    return !m_InDamage.empty() && DamageIn(s.X0, s.Y0, s.X1, s.Y1) == int64_t(s.X1 - s.X0) * (s.Y1 - s.Y0);
}

template <class F>
void CFrameDamage::ForRectsOver(int32_t x0, int32_t y0, int32_t x1, int32_t y1, F&& each) const
{
    if (++m_RectCall == 0)
    {
        std::fill(m_RectSeen.begin(), m_RectSeen.end(), 0u);
        m_RectCall = 1;
    }
    for (int32_t y = y0; y < y1; ++y)
    {
        const int32_t* row = &m_RectOf[size_t(y) * size_t(m_TilesWide)];
        for (int32_t x = NextInDamage(y, x0, x1); x < x1; x = NextInDamage(y, x, x1))
        {
            const int32_t rect = row[x];
            if (m_RectSeen[size_t(rect)] != m_RectCall)
            {
                m_RectSeen[size_t(rect)] = m_RectCall;
                each(static_cast<uint32_t>(rect));
            }
            // The rest of the rectangle's squares in this row are its own.
            const ScreenRect& r = m_Rects[size_t(rect)];
            x = (r.X + r.Width + kTile - 1) / kTile;
        }
    }
}

void CFrameDamage::RectsTouched(const FramePiece& piece, std::vector<uint32_t>& out) const
{
    const Span s = SpanOf(piece, m_Width, m_Height);
    if (s.X1 <= s.X0 || m_RectOf.empty())
        return;
    ForRectsOver(s.X0, s.Y0, s.X1, s.Y1, [&out](uint32_t rect) { out.push_back(rect); });
}

int64_t CFrameDamage::TightArea() const
{
    int64_t area = 0;
    for (const ScreenRect& r : m_Tight)
        area += Area(r);
    return area;
}

int64_t CFrameDamage::TightCovered(const ScreenRect& rect) const
{
    const ScreenRect r = CommonPart(rect, ScreenRect{0, 0, m_Width, m_Height});
    if (r.Width <= 0 || m_RectOf.empty())
        return 0;
    int64_t covered = 0;
    const int32_t x0 = r.X / kTile, y0 = r.Y / kTile;
    const int32_t x1 = (r.X + r.Width - 1) / kTile + 1, y1 = (r.Y + r.Height - 1) / kTile + 1;
    // Nothing where none of its squares is damaged (each Tight() lies in its
    // rectangle), as most pieces are: their rows' bits looked at together.
    uint64_t damaged = 0;
    for (int32_t y = y0; y < y1 && damaged == 0; ++y)
    {
        const uint64_t* bits = &m_RowBits[size_t(y) * m_RowWords];
        for (int32_t w = x0 / 64; w <= (x1 - 1) / 64; ++w)
            damaged |= bits[w] & BitsFromTo(std::max(x0 - 64 * w, 0), std::min(x1 - 64 * w, 64));
    }
    if (damaged == 0)
        return 0;
    // Else the rectangles it reaches, found row by row of its squares.
    ForRectsOver(x0, y0, x1, y1, [&](uint32_t i) { covered += Area(CommonPart(r, m_Tight[i])); });
    return covered;
}

ScreenRect CFrameDamage::Bounds() const
{
    if (m_Rects.empty())
        return ScreenRect{};
    ScreenRect all = m_Rects.front();
    for (const ScreenRect& r : m_Rects)
        all = Union(all, r);
    return all;
}

// ---------------------------------------------------------------- the region drawn

ScreenRect CDrawRegion::PixelsOf(const FramePiece& piece)
{
    if (piece.X1 <= piece.X0 || piece.Y1 <= piece.Y0)
        return ScreenRect{};
    return ScreenRect{piece.X0, piece.Y0, piece.X1 - piece.X0, piece.Y1 - piece.Y0};
}

ScreenRect CDrawRegion::Clip(const ScreenRect& r) const
{
    const int32_t x0 = std::max(r.X, 0), y0 = std::max(r.Y, 0);
    const int32_t x1 = std::min(r.X + r.Width, m_Width), y1 = std::min(r.Y + r.Height, m_Height);
    if (x1 <= x0 || y1 <= y0)
        return ScreenRect{};
    return ScreenRect{x0, y0, x1 - x0, y1 - y0};
}

void CDrawRegion::Set(const std::vector<ScreenRect>& rects, int32_t width, int32_t height)
{
    m_Width = std::max(width, 0);
    m_Height = std::max(height, 0);
    m_All.clear();
    for (const ScreenRect& r : rects)
    {
        const ScreenRect c = Clip(r);
        if (c.Width > 0)
            m_All.push_back(c);
    }
    Build();
}

void CDrawRegion::Add(const std::vector<ScreenRect>& rects)
{
    m_All.assign(m_Rects.begin(), m_Rects.end());
    for (const ScreenRect& r : rects)
    {
        const ScreenRect c = Clip(r);
        if (c.Width > 0)
            m_All.push_back(c);
    }
    Build();
}

void CDrawRegion::Build()
{
    m_Work += m_All.size();
    m_SquareSums.clear();
    m_Bands.clear();
    m_Runs.clear();
    m_Rects.clear();
    m_Area = 0;
    // Between two rows where a rectangle starts or ends, the same rectangles
    // cover every row: their columns, joined where they meet or overlap, are
    // the band's runs; a band with the runs of the one above it grows that one.
    // The rows are the window's: they are marked (1 a rectangle starts there,
    // 2 one ends there), and the rectangles counted out by the row they start
    // at, without sorting.
    m_RowMarks.assign(size_t(m_Height) + 1, 0);
    m_RowStarts.assign(size_t(m_Height) + 2, 0);
    for (const ScreenRect& r : m_All)
    {
        m_RowMarks[size_t(r.Y)] |= 1;
        m_RowMarks[size_t(r.Y + r.Height)] |= 2;
        ++m_RowStarts[size_t(r.Y) + 1];
    }
    m_Rows.clear();
    for (int32_t y = 0; y <= m_Height; ++y)
        if (m_RowMarks[size_t(y)])
            m_Rows.push_back(y);
    for (size_t y = 1; y < m_RowStarts.size(); ++y)
        m_RowStarts[y] += m_RowStarts[y - 1];
    m_Order.resize(m_All.size());
    for (size_t i = 0; i < m_All.size(); ++i)
        m_Order[m_RowStarts[size_t(m_All[i].Y)]++] = static_cast<uint32_t>(i);
    // The rectangles over the band, kept in order of their left columns, so
    // that their columns join into runs from left to right as they come.
    m_Live.clear();
    size_t next = 0;
    for (size_t k = 0; k + 1 < m_Rows.size(); ++k)
    {
        const int32_t y0 = m_Rows[k], y1 = m_Rows[k + 1];
        if (m_RowMarks[size_t(y0)] & 2)
            m_Live.erase(std::remove_if(m_Live.begin(), m_Live.end(), [y0](const Live& l) { return l.Y1 <= y0; }),
                         m_Live.end());
        for (; next < m_Order.size() && m_All[m_Order[next]].Y <= y0; ++next)
        {
            const ScreenRect& r = m_All[m_Order[next]];
            const Live l{r.X, r.X + r.Width, r.Y + r.Height};
            size_t at = m_Live.size();
            m_Live.push_back(l);
            for (; at > 0 && m_Live[at - 1].X0 > l.X0; --at)
                m_Live[at] = m_Live[at - 1];
            m_Live[at] = l;
        }
        if (m_Live.empty())
            continue;
        const uint32_t first = static_cast<uint32_t>(m_Runs.size());
        Run run{m_Live[0].X0, m_Live[0].X1};
        for (size_t i = 1; i < m_Live.size(); ++i)
        {
            if (m_Live[i].X0 <= run.X1)
                run.X1 = std::max(run.X1, m_Live[i].X1);
            else
            {
                m_Runs.push_back(run);
                run = Run{m_Live[i].X0, m_Live[i].X1};
            }
        }
        m_Runs.push_back(run);
        const uint32_t end = static_cast<uint32_t>(m_Runs.size());
        if (!m_Bands.empty())
        {
            Band& above = m_Bands.back();
            if (above.Y1 == y0 && above.End - above.First == end - first &&
                std::equal(m_Runs.begin() + first, m_Runs.end(), m_Runs.begin() + above.First,
                           [](const Run& a, const Run& b) { return a.X0 == b.X0 && a.X1 == b.X1; }))
            {
                above.Y1 = y1;
                m_Runs.resize(first);
                continue;
            }
        }
        m_Bands.push_back(Band{y0, y1, first, end});
    }
    // Each run grows the rectangle of the run of the same columns right
    // above it, or starts one.
    m_RunRect.resize(m_Runs.size());
    for (size_t k = 0; k < m_Bands.size(); ++k)
    {
        const Band& b = m_Bands[k];
        const bool below = k > 0 && m_Bands[k - 1].Y1 == b.Y0;
        uint32_t above = below ? m_Bands[k - 1].First : 0;
        const uint32_t aboveEnd = below ? m_Bands[k - 1].End : 0;
        for (uint32_t i = b.First; i < b.End; ++i)
        {
            const Run& run = m_Runs[i];
            m_Area += int64_t(run.X1 - run.X0) * (b.Y1 - b.Y0);
            while (above < aboveEnd && m_Runs[above].X0 < run.X0)
                ++above;
            if (above < aboveEnd && m_Runs[above].X0 == run.X0 && m_Runs[above].X1 == run.X1)
            {
                m_RunRect[i] = m_RunRect[above];
                m_Rects[m_RunRect[i]].Height = b.Y1 - m_Rects[m_RunRect[i]].Y;
                continue;
            }
            m_RunRect[i] = static_cast<uint32_t>(m_Rects.size());
            m_Rects.push_back(ScreenRect{run.X0, b.Y0, run.X1 - run.X0, b.Y1 - b.Y0});
        }
    }
    m_RectSeen.assign(m_Rects.size(), 0);
    m_RectCall = 0;
}

size_t CDrawRegion::BandAt(int32_t y) const
{
    return static_cast<size_t>(
        std::partition_point(m_Bands.begin(), m_Bands.end(), [y](const Band& b) { return b.Y1 <= y; }) -
        m_Bands.begin());
}

uint32_t CDrawRegion::RunAt(const Band& band, int32_t x) const
{
    const auto first = m_Runs.begin() + band.First, end = m_Runs.begin() + band.End;
    return static_cast<uint32_t>(std::partition_point(first, end, [x](const Run& r) { return r.X1 <= x; }) -
                                 m_Runs.begin());
}

void CDrawRegion::Index()
{
    m_SquaresWide = (m_Width + kIndexSquare - 1) / kIndexSquare;
    const int32_t high = (m_Height + kIndexSquare - 1) / kIndexSquare;
    const size_t row = size_t(m_SquaresWide) + 1;
    m_SquareSums.assign(row * size_t(high + 1), 0);
    // Marked first (one more at each square reached), then summed.
    for (const ScreenRect& r : m_Rects)
        for (int32_t y = r.Y / kIndexSquare; y <= (r.Y + r.Height - 1) / kIndexSquare; ++y)
            for (int32_t x = r.X / kIndexSquare; x <= (r.X + r.Width - 1) / kIndexSquare; ++x)
                m_SquareSums[size_t(y + 1) * row + size_t(x + 1)] = 1;
    for (int32_t y = 1; y <= high; ++y)
        for (size_t x = 1; x < row; ++x)
            m_SquareSums[size_t(y) * row + x] += m_SquareSums[size_t(y) * row + x - 1] +
                                                 m_SquareSums[size_t(y - 1) * row + x] -
                                                 m_SquareSums[size_t(y - 1) * row + x - 1];
}

int64_t CDrawRegion::Covered(const ScreenRect& rect) const
{
    const ScreenRect r = Clip(rect);
    if (r.Width <= 0)
        return 0;
    const int32_t x1 = r.X + r.Width, y1 = r.Y + r.Height;
    if (!m_SquareSums.empty())
    {
        const size_t row = size_t(m_SquaresWide) + 1;
        const size_t sx0 = size_t(r.X / kIndexSquare), sy0 = size_t(r.Y / kIndexSquare);
        const size_t sx1 = size_t((x1 - 1) / kIndexSquare) + 1, sy1 = size_t((y1 - 1) / kIndexSquare) + 1;
        if (m_SquareSums[sy1 * row + sx1] - m_SquareSums[sy0 * row + sx1] - m_SquareSums[sy1 * row + sx0] +
                m_SquareSums[sy0 * row + sx0] ==
            0)
            return 0;
    }
    int64_t covered = 0;
    for (size_t b = BandAt(r.Y); b < m_Bands.size() && m_Bands[b].Y0 < y1; ++b)
    {
        const Band& band = m_Bands[b];
        int64_t columns = 0;
        ++m_Work;
        for (uint32_t i = RunAt(band, r.X); i < band.End && m_Runs[i].X0 < x1; ++i, ++m_Work)
            columns += std::min(m_Runs[i].X1, x1) - std::max(m_Runs[i].X0, r.X);
        covered += columns * (std::min(band.Y1, y1) - std::max(band.Y0, r.Y));
    }
    return covered;
}

void CDrawRegion::RectsTouched(const FramePiece& piece, std::vector<uint32_t>& out) const
{
    const ScreenRect r = Clip(PixelsOf(piece));
    if (r.Width <= 0)
        return;
    const int32_t x1 = r.X + r.Width, y1 = r.Y + r.Height;
    if (++m_RectCall == 0)
    {
        std::fill(m_RectSeen.begin(), m_RectSeen.end(), 0u);
        m_RectCall = 1;
    }
    for (size_t b = BandAt(r.Y); b < m_Bands.size() && m_Bands[b].Y0 < y1; ++b)
        for (uint32_t i = RunAt(m_Bands[b], r.X); i < m_Bands[b].End && m_Runs[i].X0 < x1; ++i, ++m_Work)
        {
            const uint32_t rect = m_RunRect[i];
            if (m_RectSeen[rect] != m_RectCall)
            {
                m_RectSeen[rect] = m_RectCall;
                out.push_back(rect);
            }
        }
}

template <class Coverage>
void CDrawRegion::TakeIn(const Coverage& covered, const std::vector<ScreenRect>& pieces, int64_t chain, int64_t most,
                         uint64_t work)
{
    // Pass after pass, each taking in at once the pieces cut before it: the
    // first weighs every piece against the region; each next one the pieces
    // that may chain (of at most `chain` pixels) against what the pass before
    // took in, found by the squares it reached. A run of pieces over each
    // other may take many passes; after the last, what is left cut stays cut.
    // What a piece adds is counted as its pixels the region did not hold at
    // the start (`covered`; pieces taken in over each other count their
    // common pixels twice), so the region never grows by more than `most`.
    // What is taken in is left in m_Pending.
    constexpr int kMostPasses = 16;
    const int32_t wide = (m_Width + kNear - 1) / kNear, high = (m_Height + kNear - 1) / kNear;
    m_Taken.assign(size_t(wide) * size_t(high), UINT32_MAX);
    m_Chaining.clear();
    m_Pending.clear();
    int64_t adding = 0;
    size_t passFirst = 0; // the pieces the pass before took in: m_Pending from here
    const auto take = [&](const ScreenRect& r, int64_t added) {
        adding += added;
        m_Pending.push_back(r);
    };
    for (size_t i = 0; i < pieces.size() && m_Work <= work; ++i, ++m_Work)
    {
        const ScreenRect r = Clip(pieces[i]);
        const int64_t area = int64_t(r.Width) * r.Height;
        const int64_t held = area > 0 ? covered(i, r) : 0;
        if (area == 0 || held == area)
            continue; // held already, and the region only grows
        if (held > 0 && adding + (area - held) <= most)
            take(r, area - held);
        else if (area <= chain)
            m_Chaining.push_back(static_cast<uint32_t>(i));
    }
    for (int pass = 1; pass < kMostPasses && passFirst < m_Pending.size() && m_Work <= work; ++pass)
    {
        // Each square lists the pieces the pass before took in over it.
        const size_t passEnd = m_Pending.size();
        m_Over.clear();
        for (size_t k = passFirst; k < passEnd; ++k)
        {
            const ScreenRect& r = m_Pending[k];
            for (int32_t y = r.Y / kNear; y <= (r.Y + r.Height - 1) / kNear; ++y)
                for (int32_t x = r.X / kNear; x <= (r.X + r.Width - 1) / kNear; ++x, ++m_Work)
                {
                    uint32_t& head = m_Taken[size_t(y) * size_t(wide) + size_t(x)];
                    m_Over.push_back(Over{static_cast<uint32_t>(k), head});
                    head = static_cast<uint32_t>(m_Over.size() - 1);
                }
        }
        size_t kept = 0;
        for (const uint32_t i : m_Chaining)
        {
            ++m_Work;
            const ScreenRect r = Clip(pieces[i]);
            bool cut = false;
            for (int32_t y = r.Y / kNear; !cut && y <= (r.Y + r.Height - 1) / kNear; ++y)
                for (int32_t x = r.X / kNear; !cut && x <= (r.X + r.Width - 1) / kNear; ++x)
                    for (uint32_t n = m_Taken[size_t(y) * size_t(wide) + size_t(x)]; !cut && n != UINT32_MAX;
                         n = m_Over[n].Next, ++m_Work)
                    {
                        const ScreenRect& t = m_Pending[m_Over[n].Piece];
                        cut = t.X < r.X + r.Width && r.X < t.X + t.Width && t.Y < r.Y + r.Height && r.Y < t.Y + t.Height;
                    }
            const int64_t area = int64_t(r.Width) * r.Height;
            if (cut && adding + area <= most)
                take(r, area);
            else
                m_Chaining[kept++] = i;
        }
        m_Chaining.resize(kept);
        // Only the pieces this pass took in are looked for by the next.
        for (size_t k = passFirst; k < passEnd; ++k)
        {
            const ScreenRect& r = m_Pending[k];
            for (int32_t y = r.Y / kNear; y <= (r.Y + r.Height - 1) / kNear; ++y)
                for (int32_t x = r.X / kNear; x <= (r.X + r.Width - 1) / kNear; ++x)
                    m_Taken[size_t(y) * size_t(wide) + size_t(x)] = UINT32_MAX;
        }
        passFirst = passEnd;
    }
    m_Work += m_Pending.size();
}

int64_t CDrawRegion::HoldWhole(const std::vector<ScreenRect>& pieces, int64_t chain, int64_t most, uint64_t work)
{
    const int64_t before = m_Area;
    TakeIn([this](size_t, const ScreenRect& r) { return Covered(r); }, pieces, chain, most, work);
    if (!m_Pending.empty())
        Add(m_Pending);
    return m_Area - before;
}

void CDrawRegion::PartFills(int64_t most, std::vector<ScreenRect>& out)
{
    // Runs of bands right above each other that share a column are of one
    // part.
    out.clear();
    m_Work += m_Runs.size();
    m_PartOf.resize(m_Runs.size());
    for (size_t i = 0; i < m_Runs.size(); ++i)
        m_PartOf[i] = static_cast<uint32_t>(i);
    const auto root = [this](uint32_t i) {
        while (m_PartOf[i] != i)
            i = m_PartOf[i] = m_PartOf[m_PartOf[i]];
        return i;
    };
    for (size_t k = 1; k < m_Bands.size(); ++k)
    {
        const Band& above = m_Bands[k - 1];
        const Band& band = m_Bands[k];
        if (above.Y1 != band.Y0)
            continue;
        uint32_t a = above.First;
        for (uint32_t i = band.First; i < band.End; ++i)
        {
            while (a < above.End && m_Runs[a].X1 <= m_Runs[i].X0)
                ++a;
            for (uint32_t j = a; j < above.End && m_Runs[j].X0 < m_Runs[i].X1; ++j)
                m_PartOf[root(i)] = root(j);
        }
    }
    // Each part's box and pixels, kept at its root.
    std::vector<PartBox>& boxes = m_PartBoxes;
    boxes.assign(m_Runs.size(), PartBox{0, 0, 0, 0, -1});
    for (size_t k = 0; k < m_Bands.size(); ++k)
        for (uint32_t i = m_Bands[k].First; i < m_Bands[k].End; ++i)
        {
            PartBox& b = boxes[root(i)];
            const Run& r = m_Runs[i];
            const int64_t pixels = int64_t(r.X1 - r.X0) * (m_Bands[k].Y1 - m_Bands[k].Y0);
            if (b.Pixels < 0)
                b = PartBox{r.X0, m_Bands[k].Y0, r.X1, m_Bands[k].Y1, pixels};
            else
                b = PartBox{std::min(b.X0, r.X0), std::min(b.Y0, m_Bands[k].Y0), std::max(b.X1, r.X1),
                            std::max(b.Y1, m_Bands[k].Y1), b.Pixels + pixels};
        }
    // A part filled is marked at its root (Pixels -2).
    for (PartBox& b : boxes)
    {
        const int64_t box = int64_t(b.X1 - b.X0) * (b.Y1 - b.Y0);
        if (b.Pixels > 0 && box > b.Pixels && box - b.Pixels <= most)
        {
            out.push_back(ScreenRect{b.X0, b.Y0, b.X1 - b.X0, b.Y1 - b.Y0});
            b.Pixels = -2;
        }
    }
    m_RectFilled.assign(m_Rects.size(), 0);
    if (out.empty())
        return;
    for (size_t i = 0; i < m_Runs.size(); ++i)
        if (boxes[root(static_cast<uint32_t>(i))].Pixels == -2)
            m_RectFilled[m_RunRect[i]] = 1;
}

int64_t CDrawRegion::FillParts(int64_t most)
{
    PartFills(most, m_Fills);
    if (m_Fills.empty())
        return 0;
    const int64_t before = m_Area;
    // The region anew: the rectangles of a part filled lie in its box, and
    // only the others are made again with the boxes.
    m_All.clear();
    for (size_t r = 0; r < m_Rects.size(); ++r)
        if (!m_RectFilled[r])
            m_All.push_back(m_Rects[r]);
    m_All.insert(m_All.end(), m_Fills.begin(), m_Fills.end());
    Build();
    return m_Area - before;
}

void CDrawRegion::MakeGrown(const CFrameDamage& damage, int32_t width, int32_t height,
                            const std::vector<ScreenRect>& pieces, int64_t chain, int64_t most, uint64_t work,
                            int64_t fill, const std::vector<int64_t>* held)
{
    m_Width = std::max(width, 0);
    m_Height = std::max(height, 0);
    m_Work = 0;
    TakeIn([&damage, held](size_t i, const ScreenRect& r) { return held ? (*held)[i] : damage.TightCovered(r); },
           pieces, chain, most, work);
    m_All.clear();
    for (const ScreenRect& r : damage.Tight())
        if (r.Width > 0 && r.Height > 0)
            m_All.push_back(r);
    m_All.insert(m_All.end(), m_Pending.begin(), m_Pending.end());
    Build();
    FillParts(fill);
}

} // namespace qv::graphics::opengl
