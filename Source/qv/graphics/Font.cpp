/*
 * Checks a raw font block and answers glyph, kerning and text width queries straight from it,
 * without building further tables. Both lookups are binary searches, so they depend on the sort
 * order inside the block, and a block read from a file has to be validated before a font is given
 * it. Width measurement runs on top of the two lookups, and a font without a block simply measures
 * as 0.
 */
#include "qv/graphics/Font.h"

#include <cstring>

namespace qv::graphics {

bool ValidateFontBlock(const void* data, size_t size, std::string* reason)
{
    auto fail = [reason](const char* why) {
        if (reason)
            *reason = why;
        return false;
    };
    if (!data || size < sizeof(FontDataBlock))
        return fail("shorter than its header");
    const auto* b = static_cast<const FontDataBlock*>(data);
    if (std::memcmp(b->Magic, "FNT", 3) != 0 || b->Revision != kFontBlockRevision)
        return fail("wrong magic or revision");
    if (b->Size != size)
        return fail("size field differs from the file size");
    // Computed in 64 bits so that a huge glyph count cannot wrap round and pass the size test.
    // Three glyphs end at 48 + 3 * 36 = 156.
    const uint64_t glyphEnd = sizeof(FontDataBlock) + uint64_t(b->GlyphCount) * sizeof(FontGlyph);
    if (glyphEnd > size)
        return fail("glyph table runs past the end");
    const FontGlyph* g = b->Glyphs();
    for (uint32_t i = 0; i < b->GlyphCount; ++i)
    {
        if (i > 0 && g[i].Code <= g[i - 1].Code)
            return fail("glyphs not sorted by code");
        if (g[i].KernCount == 0)
            continue;
        const uint64_t first = g[i].KernOffset;
        const uint64_t end = first + uint64_t(g[i].KernCount) * sizeof(FontKernEntry);
        // The entries are later read in place through a typed pointer, hence the alignment test.
        if (first < glyphEnd || first % alignof(FontKernEntry) != 0 || end > size)
            return fail("kerning entries outside the block");
    }
    return true;
}

void CFont::SetData(const FontDataBlock* data)
{
    m_Data = data;
    // With null, the metrics copied earlier keep their values while the lookups find nothing.
    if (!data)
        return;
    PixHeight = data->PixHeight;
    SpaceWidth = data->SpaceWidth;
    LineSpacing = data->LineSpacing;
    SymbolGap = data->SymbolGap;
    Baseline = data->Baseline;
    for (int i = 0; i < 4; ++i)
        Padding[i] = data->Padding[i];
}

const FontGlyph* CFont::FindGlyph(uint32_t code) const
{
    if (!m_Data)
        return nullptr;
    const uint16_t key = static_cast<uint16_t>(code & 0xFFFF);
    const FontGlyph* g = m_Data->Glyphs();
    // The search range is half open, [lo, hi), so an empty table ends the loop at once.
    size_t lo = 0, hi = m_Data->GlyphCount;
    while (lo < hi)
    {
        const size_t mid = (lo + hi) / 2;
        if (g[mid].Code == key)
            return &g[mid];
        if (g[mid].Code < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    return nullptr;
}

int CFont::GetKerning(const FontGlyph& glyph, uint32_t previous) const
{
    if (!m_Data || glyph.KernCount == 0)
        return 0;
    const uint16_t key = static_cast<uint16_t>(previous & 0xFFFF);
    // The offset counts from this font's block, so the glyph must come from that same block.
    const auto* k = reinterpret_cast<const FontKernEntry*>(reinterpret_cast<const char*>(m_Data) + glyph.KernOffset);
    size_t lo = 0, hi = glyph.KernCount;
    while (lo < hi)
    {
        const size_t mid = (lo + hi) / 2;
        if (k[mid].Previous == key)
            return k[mid].Adjust;
        if (k[mid].Previous < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    return 0;
}

uint32_t CFont::GetStringWidth(const std::wstring& text) const
{
    if (text.empty())
        return 0;
    float width = 0.0f;
    uint32_t previous = 0;
    for (wchar_t wc : text)
    {
        const uint32_t c = static_cast<uint32_t>(wc);
        if (const FontGlyph* g = FindGlyph(c))
            width += static_cast<float>(g->Advance + SymbolGap + GetKerning(*g, previous));
        // Updated even when the character has no glyph: the next glyph is then kerned against that
        // character, not against the last one measured.
        previous = c;
    }
    // Negative adjustments can take the sum below zero, and converting such a float to unsigned is
    // undefined.
    return width > 0.0f ? static_cast<uint32_t>(width) : 0u;
}

} // namespace qv::graphics
