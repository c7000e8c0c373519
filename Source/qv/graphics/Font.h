#pragma once
// Bitmap fonts: a CFont points at a compact, read-only font data block (the
// image of the font's ".bindump" cache, or a block built from its property
// file) holding the metrics, the glyphs sorted by character code and their
// kerning entries. Fonts are measured and drawn from that block only.
//
// Block layout (little-endian; the cache file is this block byte for byte):
//   0  'F','N','T', revision 1
//   4  u32 size of the whole block
//   8  PixHeight, SpaceWidth, LineSpacing, SymbolGap, Baseline (i32 each)
//   28 Padding p1, p3, p2, p4 (i32 each)
//   44 u32 glyph count G
//   48 G x FontGlyph, then the kerning entries of the glyphs in glyph order
#include <cstddef>
#include <cstdint>
#include <string>

#include "qv/graphics/Color.h"
#include "qv/misc/String.h"

namespace qv::graphics {

class CTexture;

/// One kerning pair: added to the pen when `Previous` precedes the glyph.
struct FontKernEntry
{
    uint16_t Previous;
    int16_t Adjust; ///< pixels
};
static_assert(sizeof(FontKernEntry) == 4, "kerning entry layout");

/// One glyph of the block.
struct FontGlyph
{
    uint16_t Code;
    uint16_t Advance;              ///< pixels
    int16_t X, Y, Width, Height;   ///< rectangle on the font image, pixels
    float U0, V0, U1, V1;          ///< texture coordinates of the rectangle
    uint32_t KernCount;
    uint32_t KernOffset;           ///< from the start of the block
};
static_assert(sizeof(FontGlyph) == 36, "glyph layout");

/// Header of the block.
struct FontDataBlock
{
    char Magic[3];
    uint8_t Revision;
    uint32_t Size;
    int32_t PixHeight;
    int32_t SpaceWidth;
    int32_t LineSpacing;
    int32_t SymbolGap;
    int32_t Baseline;
    int32_t Padding[4];
    uint32_t GlyphCount;

    const FontGlyph* Glyphs() const { return reinterpret_cast<const FontGlyph*>(this + 1); }
};
static_assert(sizeof(FontDataBlock) == 48, "font block header layout");

constexpr uint8_t kFontBlockRevision = 1;

/// Checks a block of `size` bytes before it is used in place: magic, revision,
/// size field equal to `size`, glyph table inside the block, glyphs in strictly
/// ascending code order, every kerning run inside the block behind the glyph
/// table. On failure `reason` (when given) names what is wrong.
bool ValidateFontBlock(const void* data, size_t size, std::string* reason = nullptr);

class CFont
{
public:
    CFont() = default;

    /// The glyph of a character, or null. Codes above 65,535 use their low 16 bits.
    const FontGlyph* FindGlyph(uint32_t code) const;
    /// The adjustment for `previous` preceding `glyph` (0 when none).
    int GetKerning(const FontGlyph& glyph, uint32_t previous) const;
    /// Width in pixels of one line: for each character with a glyph, its
    /// advance + SymbolGap + the kerning with the character before it (summed
    /// in single precision, truncated at the end); 0 for an empty text.
    uint32_t GetStringWidth(const std::wstring& text) const;

    /// Makes the font use a block and copies its metrics.
    void SetData(const FontDataBlock* data);
    const FontDataBlock* GetData() const { return m_Data; }

    const qv::StringA88& GetId() const { return m_Id; }
    void SetId(const qv::StringA88& id) { m_Id = id; }
    const Color& GetColor() const { return m_Color; }
    void SetColor(const Color& c) { m_Color = c; }

    /// Height of a full glyph cell: PixHeight + the two vertical padding values.
    float GetLineHeight() const { return static_cast<float>(PixHeight + Padding[2] + Padding[3]); }

    // Script-visible members.
    CTexture* Texture = nullptr;
    int32_t PixHeight = 0;   ///< line height in pixels
    int32_t SpaceWidth = 0;  ///< advance of the space
    int32_t LineSpacing = 0; ///< extra pixels between lines
    int32_t SymbolGap = 0;   ///< extra pixels after every glyph
    int32_t Baseline = 0;    ///< baseline to the bottom of the line box
    int32_t Padding[4] = {0, 0, 0, 0}; ///< p1 (left), p3 (right), p2 (top), p4 (bottom)

private:
    const FontDataBlock* m_Data = nullptr;
    qv::StringA88 m_Id;
    Color m_Color;
};

} // namespace qv::graphics
