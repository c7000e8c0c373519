/*
 * Turns font declarations into usable fonts by pairing a texture with a data block that is found
 * in memory, taken from a cache file or built from an XML property file. Blocks are shared through
 * a map keyed by property file path, which is started afresh when the game pack's generation
 * changes. When building, the parser callbacks first gather everything into one description, and
 * only then is the block sized, allocated and filled in a single pass. Blocks built here are owned
 * and can be written out as cache files, while those opened from the pack are used in place and
 * belong to it.
 */
#include "qv/graphics/FontManager.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <cwctype>
#include <map>
#include <strings.h>
#include <vector>

#include "qv/diag/Log.h"
#include "qv/diag/Message.h"
#include "qv/graphics/FontTextureHook.h"
#include "qv/graphics/Surface.h"
#include "qv/graphics/Texture.h"
#include "qv/misc/FileSystem.h"
#include "qv/misc/GamePack.h"
#include "qv/misc/SaveFile.h"
#include "qv/misc/StringUtils.h"
#include "qv/misc/UberXml.h"

namespace qv::core {

using qv::graphics::CFont;
using qv::graphics::CTexture;
using qv::graphics::FontDataBlock;
using qv::graphics::FontGlyph;
using qv::graphics::FontKernEntry;
using qv::misc::UberXMLNode;
using qv::misc::UberXMLSpan;

namespace {

// Attribute values are read through a buffer of this many bytes (terminator included).
constexpr size_t kValueBuffer = 32 * 1024;

// The name found in the file matches when it is a case-insensitive prefix of the key.
bool NameMatches(const UberXMLSpan& name, const char* key)
{
    const size_t n = std::strlen(key);
    return name.len > 0 && name.len <= n && ::strncasecmp(name.ptr, key, name.len) == 0;
}

// Up to `count` decimal integers separated by blanks; returns how many were
// read. Values not reached keep what they held (as a partial scan does). Text
// that is no number, or a number beyond the field, ends the reading with a line.
template <typename T>
int ReadInts(const char* path, const std::string& text, T* out, int count)
{
    const char* p = text.c_str();
    int n = 0;
    while (n < count)
    {
        char* end = nullptr;
        // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
        // otherwise be taken for a new one.
        errno = 0;
        const long v = std::strtol(p, &end, 10);
        if (end == p)
            break;
        if (errno == ERANGE || v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max())
        {
            // Going back to the start leaves p on text that is not blank, which makes the check
            // after the loop write its warning. The values stored before this one stay in out.
            p = text.c_str(); // reported below
            break;
        }
        out[n++] = static_cast<T>(v);
        p = end;
    }
    // Blanks at the end are accepted. Anything else left over is reported, including surplus
    // numbers: "1 2" read with count 1 stores 1 and warns. Empty text gives 0 without a warning.
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
        ++p;
    if (*p)
        qv::diag::CLog::Instance().Write("font", qv::diag::LogWarning,
                                         "'%s': \"%s\" is not a list of whole numbers; the first %d are used",
                                         path ? path : "", text.c_str(), n);
    return n;
}

struct GlyphInMaking
{
    bool hasCode = false;
    uint32_t code = 0;
    uint16_t advance = 0;
    int16_t x = 0, y = 0, width = 0, height = 0;
};

// The underlying type is pointer sized because the value is kept in a node's user pointer slot and
// cast back by KindOf.
enum ElementKind : uintptr_t { ElementOther = 0, ElementFont = 1, ElementChar = 2 };

// Everything the callbacks collect during one parse. `current` is the Char element being read and
// moves into `glyphs` when that element ends. The map keeps the glyphs sorted by code, the order
// the finished block needs. `path` is borrowed and used only in log lines.
struct FontDescription
{
    const char* path = nullptr;
    int32_t pixHeight = 0, spaceWidth = 0, lineSpacing = 0, symbolGap = 0, baseline = 0;
    int32_t p1 = 0, p2 = 0, p3 = 0, p4 = 0;
    std::wstring kernPairs, kernData;
    std::map<uint32_t, GlyphInMaking> glyphs;
    GlyphInMaking current;
};

ElementKind KindOf(const UberXMLNode& n) { return static_cast<ElementKind>(reinterpret_cast<uintptr_t>(n.user[0])); }

void OnElementStart(void* user, UberXMLNode* nodes, int index)
{
    FontDescription& d = *static_cast<FontDescription*>(user);
    UberXMLNode& n = nodes[index];
    ElementKind kind = ElementOther;
    if (NameMatches(n.name, "Font"))
        kind = ElementFont;
    else if (NameMatches(n.name, "Char"))
    {
        kind = ElementChar;
        d.current = GlyphInMaking(); // every Char element starts from an empty glyph
    }
    // Stored for other elements too, since the attribute and end callbacks read this slot for
    // whatever node they get.
    n.user[0] = reinterpret_cast<void*>(static_cast<uintptr_t>(kind));
}

void OnAttribute(void* user, UberXMLNode* nodes, int index, const UberXMLSpan& name, const UberXMLSpan& value, bool)
{
    FontDescription& d = *static_cast<FontDescription*>(user);
    const ElementKind kind = KindOf(nodes[index]);
    if (kind == ElementOther)
        return;
    const std::string v(value.ptr, value.len < kValueBuffer - 1 ? value.len : kValueBuffer - 1);
    if (kind == ElementFont)
    {
        if (NameMatches(name, "Padding"))
        {
            // Starts from the present values so that a short list changes only its leading
            // entries: "4 5" sets p1 and p2 and leaves p3 and p4 alone.
            int32_t p[4] = {d.p1, d.p2, d.p3, d.p4};
            ReadInts(d.path, v, p, 4);
            d.p1 = p[0], d.p2 = p[1], d.p3 = p[2], d.p4 = p[3];
        }
        else if (NameMatches(name, "Space"))
            ReadInts(d.path, v, &d.spaceWidth, 1);
        else if (NameMatches(name, "PixHeight"))
        {
            int32_t h = 0;
            // Uses the padding read so far, so Padding has to come before PixHeight in the
            // element, and PixHeight before Baseline. With Padding "1 2 1 3", a PixHeight of 30 is
            // stored as 30 - 3 - 2 = 25, and a Baseline of 5 then becomes 25 - 5 = 20.
            if (ReadInts(d.path, v, &h, 1))
                d.pixHeight = h - d.p4 - d.p2;
        }
        else if (NameMatches(name, "Baseline"))
        {
            int32_t b = 0;
            if (ReadInts(d.path, v, &b, 1))
                d.baseline = d.pixHeight - b;
        }
        else if (NameMatches(name, "SymbolGap"))
            ReadInts(d.path, v, &d.symbolGap, 1);
        else if (NameMatches(name, "LineGap"))
            ReadInts(d.path, v, &d.lineSpacing, 1);
        else if (NameMatches(name, "KernPairs"))
            d.kernPairs = qv::misc::ConvertUtf8ToWide(v);
        else if (NameMatches(name, "KernData"))
            d.kernData = qv::misc::ConvertUtf8ToWide(v);
        return;
    }
    GlyphInMaking& g = d.current;
    if (NameMatches(name, "Code"))
    {
        // Only the first character of the converted text counts. An empty value leaves hasCode
        // false, and the element is then dropped at its end.
        const std::wstring w = qv::misc::ConvertUtf8ToWide(v);
        if (!w.empty())
        {
            g.code = static_cast<uint32_t>(w[0]);
            g.hasCode = true;
        }
    }
    else if (NameMatches(name, "Width"))
    {
        char* end = nullptr;
        const double w = std::strtod(v.c_str(), &end);
        while (end && (*end == ' ' || *end == '\t'))
            ++end;
        if (end == v.c_str() || (end && *end))
            qv::diag::CLog::Instance().Write("font", qv::diag::LogWarning, "'%s': Width \"%s\" is not a number",
                                             d.path ? d.path : "", v.c_str());
        // The limits are applied before the cast because converting an out-of-range double or a
        // NaN to uint16_t is undefined. -3 and NaN give 0, 70000 gives 65535 and 7.9 gives 7. The
        // warning above does not stop the value from being used: "12px" is reported and still
        // gives 12.
        g.advance = w <= 0.0 || w != w ? 0 : w >= 65535.0 ? 65535 : static_cast<uint16_t>(w);
    }
    else if (NameMatches(name, "Rect"))
    {
        int16_t r[4] = {0, 0, 0, 0};
        // The rectangle is taken only when all four numbers were read; otherwise it stays empty.
        // The right edge is exclusive and the bottom row inclusive: "10 20 18 31" gives width 18 -
        // 10 = 8 and height 31 - 20 + 1 = 12.
        if (ReadInts(d.path, v, r, 4) == 4)
        {
            g.x = r[0];
            g.y = r[1];
            g.width = static_cast<int16_t>(r[2] - r[0]);
            g.height = static_cast<int16_t>(r[3] - r[1] + 1);
        }
    }
}

void OnElementEnd(void* user, UberXMLNode* nodes, int index)
{
    FontDescription& d = *static_cast<FontDescription*>(user);
    if (KindOf(nodes[index]) != ElementChar)
        return;
    if (!d.current.hasCode)
    {
        qv::diag::CLog::Instance().Write("font", qv::diag::LogWarning, "Char element without Code in '%s' ignored",
                                         d.path);
        return;
    }
    // The key is cut to 16 bits just as CFont::FindGlyph cuts its argument. A later Char with the
    // same key replaces the earlier one.
    d.glyphs[d.current.code & 0xFFFF] = d.current;
}

std::vector<std::wstring> SplitBlanks(const std::wstring& text)
{
    std::vector<std::wstring> out;
    size_t i = 0;
    while (i < text.size())
    {
        while (i < text.size() && std::iswspace(static_cast<wint_t>(text[i])))
            ++i;
        const size_t start = i;
        while (i < text.size() && !std::iswspace(static_cast<wint_t>(text[i])))
            ++i;
        // Blanks at the end of the text leave i equal to start, so no empty piece is added.
        if (i > start)
            out.push_back(text.substr(start, i - start));
    }
    return out;
}

// Limits the value before narrowing, so 40000 becomes 32767 instead of wrapping to a negative
// adjustment.
int16_t ClampInt16(long v) { return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

} // namespace

CFontManager& CFontManager::Instance()
{
    static CFontManager* manager = new CFontManager; // never destroyed: fonts outlive every user
    return *manager;
}

CFontManager::~CFontManager()
{
    // Retired blocks are all ones built here with calloc, so free is right for them. In m_Blocks
    // the owned flag separates those from blocks that must go back to the pack.
    for (const FontDataBlock* block : m_RetiredBlocks)
        std::free(const_cast<FontDataBlock*>(block));
    for (auto& entry : m_Blocks)
    {
        if (entry.second.owned)
            std::free(const_cast<FontDataBlock*>(entry.second.data));
        else
            qv::misc::CGamePack::Instance().CloseFile(entry.second.data);
    }
}

bool CFontManager::ReloadItem(const FontDeclaration& declaration, CFont& font)
{
    // LoadItem changes the id and colour before it can fail, so it works on a copy. After a
    // failure the existing font is exactly as it was, although the result is still true.
    CFont fresh = font;
    if (LoadItem(declaration, fresh))
        font = fresh;
    return true;
}

bool CFontManager::LoadItem(const FontDeclaration& declaration, CFont& font)
{
    qv::diag::CLog& log = qv::diag::CLog::Instance();
    font.SetId(qv::StringA88(declaration.id->c_str()));
    font.SetColor(qv::graphics::Color(declaration.color));

    CTexture* texture = qv::graphics::FindTextureById(declaration.image->c_str());
    if (!texture)
    {
        log.Write("font", qv::diag::LogError, "Cannot find '%s' font's texture '%s'", declaration.id->c_str(),
                  declaration.image->c_str());
        return false;
    }
    // Glyph rectangles are read against one picture: an animated image has no
    // single picture to cut them from.
    if (texture->GetFrameCount() > 1)
    {
        log.Write("font", qv::diag::LogError, "Font '%s' uses texture '%s' with %u frames; a font needs a single frame",
                  declaration.id->c_str(), declaration.image->c_str(), texture->GetFrameCount());
        return false;
    }
    font.Texture = texture;

    // The blocks are those of the pack as it is: one opened anew may hold
    // other files under the same paths, and the blocks read from the old one
    // went with it. Blocks built here stay for the fonts that were loaded
    // from them; the others are dropped unread.
    qv::misc::CGamePack& pack = qv::misc::CGamePack::Instance();
    if (m_PackGeneration != pack.GetGeneration())
    {
        for (const auto& entry : m_Blocks)
            if (entry.second.owned)
                m_RetiredBlocks.push_back(entry.second.data);
        m_Blocks.clear();
        m_PackGeneration = pack.GetGeneration();
    }

    const std::string& path = declaration.file;
    auto cached = m_Blocks.find(path);
    if (cached == m_Blocks.end())
    {
        const std::string dumpPath = path + ".bindump";
        // When the pack has a localized version of the property file, the cache is passed over and
        // the block is built from the property file.
        if (pack.FileExists(dumpPath.c_str()) && !pack.HasLocalizedFile(path.c_str()))
        {
            uint32_t size = 0;
            const void* data = pack.OpenFile(dumpPath.c_str(), &size);
            std::string reason;
            // An accepted file is not closed here, because the block is used in place for as long
            // as it stays in the map. A rejected one is closed, and loading goes on with the
            // property file below.
            if (data && qv::graphics::ValidateFontBlock(data, size, &reason))
                cached = m_Blocks.emplace(path, Block{false, static_cast<const FontDataBlock*>(data)}).first;
            else
            {
                if (data)
                    log.Write("font", qv::diag::LogError, "font cache '%s' rejected: %s", dumpPath.c_str(),
                              reason.c_str());
                qv::diag::message::ShowFormattedA("Error", "'%s' has wrong format version or is corrupted.",
                                                  dumpPath.c_str());
                pack.CloseFile(data);
            }
        }
    }
    if (cached == m_Blocks.end())
    {
        const FontDataBlock* block = BuildFromPropertyFile(declaration, texture);
        if (!block)
            return false;
        // The path alone is the key, so a later font naming the same property file finds this
        // block and reads nothing.
        cached = m_Blocks.emplace(path, Block{true, block}).first;
    }
    font.SetData(cached->second.data);
    return true;
}

const FontDataBlock* CFontManager::BuildFromPropertyFile(const FontDeclaration& declaration, CTexture* texture)
{
    qv::diag::CLog& log = qv::diag::CLog::Instance();
    qv::misc::CGamePack& pack = qv::misc::CGamePack::Instance();
    const std::string& path = declaration.file;
    uint32_t size = 0;
    const void* data = pack.OpenFile(path.c_str(), &size);
    if (!data)
    {
        log.Write("font", qv::diag::LogError, "Cannot find '%s' font's properties file '%s'", declaration.id->c_str(),
                  path.c_str());
        return nullptr;
    }
    FontDescription d;
    d.path = path.c_str();
    qv::misc::UberXMLStatus status = qv::misc::UberXMLStatus::Complete;
    qv::misc::UberXMLParse(static_cast<const char*>(data), size, &d, OnElementStart, OnAttribute, nullptr,
                           OnElementEnd, nullptr, &status);
    // Can be closed this early because the description holds its own copies of the texts and
    // numbers, and d.path points into the declaration, not into the file data.
    pack.CloseFile(data);
    if (status != qv::misc::UberXMLStatus::Complete)
        log.Write("font", qv::diag::LogWarning, "font properties file '%s' is %s; what was read is used", path.c_str(),
                  qv::misc::UberXMLStatusText(status));

    if (!texture)
    {
        log.Write("font", qv::diag::LogError, "Font '%s' has no texture", declaration.id->c_str());
        return nullptr;
    }

    // Kerning: (second, first) -> adjustment.
    const std::vector<std::wstring> pairs = SplitBlanks(d.kernPairs);
    std::vector<std::wstring> values = SplitBlanks(d.kernData);
    // Pairs and values belong together by index. Missing values become empty strings, which wcstol
    // reads as 0, so values[i] exists for every pair.
    if (values.size() < pairs.size())
        values.resize(pairs.size());
    std::map<uint16_t, std::map<uint16_t, int16_t>> kerning;
    uint32_t kernTotal = 0;
    for (size_t i = 0; i < pairs.size(); ++i)
    {
        if (pairs[i].size() < 2)
            continue;
        // Counts pairs as written, so it is an upper bound: a repeated pair overwrites its map
        // entry, and a pair may name a second character that has no glyph. Room that is not filled
        // stays zero at the end of the block.
        ++kernTotal;
        const long v = std::wcstol(values[i].c_str(), nullptr, 10);
        // "AV" is stored under V with A as the previous character, because the adjustment is
        // looked up from the glyph being placed.
        kerning[static_cast<uint16_t>(pairs[i][1] & 0xFFFF)][static_cast<uint16_t>(pairs[i][0] & 0xFFFF)] =
            ClampInt16(v);
    }

    // Space and line feed always come from the metrics.
    GlyphInMaking space;
    space.advance = static_cast<uint16_t>(d.spaceWidth < 0 ? 0 : d.spaceWidth > 65535 ? 65535 : d.spaceWidth);
    // Replaces any Char element for these two codes, and has to happen before the glyphs are
    // counted below. The line feed gets no advance.
    d.glyphs[32] = space;
    d.glyphs[10] = GlyphInMaking();

    const qv::graphics::CSurface* surface = texture->GetSurface();
    // Without a surface both sizes are 0, and the texture coordinates then keep the zeros from
    // calloc.
    const float W = surface ? surface->GetWidth() : 0.0f;
    const float H = surface ? surface->GetHeight() : 0.0f;

    const uint32_t G = static_cast<uint32_t>(d.glyphs.size());
    // Three glyphs and two pairs take 48 + 3 * 36 + 2 * 4 = 164 bytes.
    const size_t bytes = sizeof(FontDataBlock) + size_t(G) * sizeof(FontGlyph) + size_t(kernTotal) * sizeof(FontKernEntry);
    // The zeroed memory is relied on: glyphs without a rectangle or kerning are not written in
    // full, and their KernCount has to read as 0.
    auto* block = static_cast<FontDataBlock*>(std::calloc(1, bytes));
    if (!block)
    {
        log.Write("font", qv::diag::LogError, "out of memory building font '%s'", declaration.id->c_str());
        return nullptr;
    }
    std::memcpy(block->Magic, "FNT", 3);
    block->Revision = qv::graphics::kFontBlockRevision;
    block->Size = static_cast<uint32_t>(bytes);
    block->PixHeight = d.pixHeight;
    block->SpaceWidth = d.spaceWidth;
    block->LineSpacing = d.lineSpacing;
    block->SymbolGap = d.symbolGap;
    block->Baseline = d.baseline;
    // The block order is p1, p3, p2, p4, so GetLineHeight adds p2 and p4 as entries 2 and 3. That
    // restores what was taken off PixHeight: 25 + 2 + 3 = 30 in the example above.
    block->Padding[0] = d.p1;
    block->Padding[1] = d.p3;
    block->Padding[2] = d.p2;
    block->Padding[3] = d.p4;
    block->GlyphCount = G;
    auto* glyphs = reinterpret_cast<FontGlyph*>(block + 1);
    // Header and glyph sizes are multiples of 4, so the kerning entries that follow are aligned as
    // ValidateFontBlock demands.
    auto* kern = reinterpret_cast<FontKernEntry*>(glyphs + G);
    uint32_t kernUsed = 0;
    uint32_t i = 0;
    // The map yields ascending codes, which gives the strict order that validation and the binary
    // search in FindGlyph require.
    for (const auto& entry : d.glyphs)
    {
        FontGlyph& g = glyphs[i++];
        const GlyphInMaking& m = entry.second;
        g.Code = static_cast<uint16_t>(entry.first);
        g.Advance = m.advance;
        // Space and line feed have neither a picture nor kerning, even if a pair names one of them
        // as its second character.
        if (g.Code != 32 && g.Code != 10)
        {
            g.X = m.x;
            g.Y = m.y;
            g.Width = m.width;
            g.Height = m.height;
            if (W > 0.0f && H > 0.0f)
            {
                // With x 10, width 8 and a surface 256 wide, U0 is 10 / 256 and U1 is 18 / 256.
                g.U0 = m.x / W;
                g.V0 = m.y / H;
                g.U1 = (m.x + m.width) / W;
                g.V1 = (m.y + m.height) / H;
            }
            auto k = kerning.find(g.Code);
            if (k != kerning.end())
            {
                g.KernCount = static_cast<uint32_t>(k->second.size());
                // A byte offset from the block start, so the block can be saved and read back at
                // another address. With three glyphs the first run starts at 48 + 108 = 156.
                g.KernOffset = static_cast<uint32_t>(reinterpret_cast<char*>(kern + kernUsed) -
                                                     reinterpret_cast<char*>(block));
                // The inner map is sorted by previous character, as the binary search in
                // GetKerning needs.
                for (const auto& e : k->second)
                    kern[kernUsed++] = FontKernEntry{e.first, e.second};
            }
        }
    }
    return block;
}

bool CFontManager::SaveBindumps()
{
    bool ok = true;
    for (const auto& entry : m_Blocks)
    {
        // Blocks that are not owned were themselves opened from a ".bindump" file, so there is
        // nothing to write for them.
        if (!entry.second.owned)
            continue;
        // The property file's path comes from data: backslashes are
        // separators, as everywhere in the file layer.
        std::string target = entry.first + ".bindump";
        std::replace(target.begin(), target.end(), '\\', '/');
        // The save stands before `&& ok` so that one failed file does not keep the remaining ones
        // from being written. With no owned blocks the result is true.
        ok = qv::misc::SaveWholeFile(target, entry.second.data, entry.second.data->Size, "font") && ok;
    }
    return ok;
}

} // namespace qv::core
