/*
 * Packs a header, a glyph table and the kerning entries back to back into one zeroed buffer, the
 * form in which a font block is read. Glyphs come from the caller's own list or from
 * MonospaceGlyphs, header values from the metrics. The returned vector owns the memory, so it must
 * outlive pointers cast into it.
 */
#pragma once
// Builds font data blocks in memory for layout tests: glyphs of given
// advances (and optional image rectangles), with optional kerning pairs.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "qv/graphics/Font.h"

namespace qvtest {

struct TestGlyph
{
    uint16_t Code;
    uint16_t Advance;
    int16_t X = 0, Y = 0, Width = 0, Height = 0; ///< pixels on the image
};

struct TestFontMetrics
{
    int32_t PixHeight = 20, SpaceWidth = 10, LineSpacing = 4, SymbolGap = 0, Baseline = 14;
    int32_t Padding[4] = {0, 0, 0, 0}; ///< left, right, top, bottom
    float ImageWidth = 0, ImageHeight = 0; ///< for texture coordinates (0: none)
};

/// Kerning: glyph code -> (previous code -> adjustment).
typedef std::map<uint16_t, std::map<uint16_t, int16_t>> TestKerning;

// Glyph codes must be unique: room is counted once per kerning pair, but pairs are written once
// per glyph that matches. Pairs for a code without a glyph leave zeroed space at the end, still
// counted in Size.
inline std::vector<uint32_t> BuildFontBlock(std::vector<TestGlyph> glyphs, const TestFontMetrics& m,
                                            const TestKerning& kerning = {})
{
    using namespace qv::graphics;
    std::sort(glyphs.begin(), glyphs.end(), [](const TestGlyph& a, const TestGlyph& b) { return a.Code < b.Code; });
    size_t kernCount = 0;
    for (const auto& k : kerning)
        kernCount += k.second.size();
    const size_t bytes = sizeof(FontDataBlock) + glyphs.size() * sizeof(FontGlyph) + kernCount * sizeof(FontKernEntry);
    // Whole 32-bit words keep the block aligned for the casts below; 41 bytes would take 11 words,
    // while Size keeps the unrounded 41. The zero fill gives glyphs without kerning a count and
    // offset of 0.
    std::vector<uint32_t> storage((bytes + 3) / 4, 0);
    auto* b = reinterpret_cast<FontDataBlock*>(storage.data());
    std::memcpy(b->Magic, "FNT", 3);
    b->Revision = 1;
    b->Size = static_cast<uint32_t>(bytes);
    b->PixHeight = m.PixHeight;
    b->SpaceWidth = m.SpaceWidth;
    b->LineSpacing = m.LineSpacing;
    b->SymbolGap = m.SymbolGap;
    b->Baseline = m.Baseline;
    std::copy(m.Padding, m.Padding + 4, b->Padding);
    b->GlyphCount = static_cast<uint32_t>(glyphs.size());
    auto* g = reinterpret_cast<FontGlyph*>(b + 1);
    auto* k = reinterpret_cast<FontKernEntry*>(g + glyphs.size());
    size_t used = 0;
    for (size_t i = 0; i < glyphs.size(); ++i)
    {
        const TestGlyph& t = glyphs[i];
        g[i].Code = t.Code;
        g[i].Advance = t.Advance;
        g[i].X = t.X, g[i].Y = t.Y, g[i].Width = t.Width, g[i].Height = t.Height;
        // Without an image size the coordinates stay 0, which also avoids a division by zero. With
        // X 10, Width 20 and an image 100 wide, U0 is 0.1 and U1 is 0.3.
        if (m.ImageWidth > 0 && m.ImageHeight > 0)
        {
            g[i].U0 = t.X / m.ImageWidth;
            g[i].V0 = t.Y / m.ImageHeight;
            g[i].U1 = (t.X + t.Width) / m.ImageWidth;
            g[i].V1 = (t.Y + t.Height) / m.ImageHeight;
        }
        auto it = kerning.find(t.Code);
        if (it != kerning.end())
        {
            g[i].KernCount = static_cast<uint32_t>(it->second.size());
            // Counted in bytes from the block's start, so it still holds when the block is copied
            // elsewhere. It must be taken before the loop below moves `used` on.
            g[i].KernOffset = static_cast<uint32_t>(reinterpret_cast<char*>(k + used) - reinterpret_cast<char*>(b));
            for (const auto& e : it->second)
                k[used++] = FontKernEntry{e.first, e.second};
        }
    }
    return storage;
}

/// A monospaced font: every printable ASCII character advances `advance`,
/// space and line feed included (line feed advances 0).
inline std::vector<TestGlyph> MonospaceGlyphs(uint16_t advance)
{
    std::vector<TestGlyph> out;
    out.push_back(TestGlyph{10, 0});
    for (uint16_t c = 32; c < 127; ++c)
        out.push_back(TestGlyph{c, advance});
    return out;
}

} // namespace qvtest
