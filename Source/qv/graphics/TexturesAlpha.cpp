/*
 * Tells whether a pixel of a named image is opaque, using run-length masks read directly from the
 * block the game pack hands out. Load checks magic and revision, lets Validate walk the records,
 * and only then sets the members. Find and IsOpaque rely on those checks and do not repeat them. A
 * lookup is a binary search by id, then a walk along the image's runs until the wanted pixel is
 * reached. Release gives the block back to the pack, which ends the life of any record pointer
 * into it.
 */
#include "qv/graphics/TexturesAlpha.h"

#include <cstring>

#include "qv/diag/Log.h"
#include "qv/graphics/Texture.h"
#include "qv/graphics/TextureDeclarations.h"
#include "qv/misc/GamePack.h"

namespace qv {
namespace graphics {

namespace {

const char kAlphaChannel[] = "textures_alpha";
const char kPath[] = "properties/texturesalpha.bindump";

// Field offsets inside a record.
const size_t kIdText = sizeof(qv::StringHeader);
const size_t kIdSize = kIdText + 88;
const size_t kWidth = 96, kHeight = 98, kRunOffset = 100, kRunLength = 104;
const size_t kUniform = 108, kUniformValue = 109, kRowMajor = 110;

// Copied byte by byte because run data may start at an odd offset. The bytes are taken in the
// machine's own order, which fits the file on little-endian machines.
uint16_t U16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

uint32_t U32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The id text of a record is checked on load: shorter than 88 and terminated.
size_t IdLength(const uint8_t* record) { return U16(record); }

// Fixed-string order: unsigned bytes, a prefix first.
int CompareId(const uint8_t* record, const char* id, size_t length)
{
    const size_t own = IdLength(record);
    const int c = std::memcmp(record + kIdText, id, own < length ? own : length);
    if (c != 0)
        return c < 0 ? -1 : 1;
    return own < length ? -1 : own > length ? 1 : 0;
}

} // namespace

CTexturesAlpha& CTexturesAlpha::Instance()
{
    static CTexturesAlpha* instance = new CTexturesAlpha();
    return *instance;
}

CTexturesAlpha::CTexturesAlpha() { Load(); }

CTexturesAlpha::~CTexturesAlpha() { Release(); }

void CTexturesAlpha::Release()
{
    if (m_Data)
        qv::misc::CGamePack::Instance().CloseFile(m_Data);
    m_Data = nullptr;
    m_Size = 0;
    m_Count = 0;
}

// Checks structure only; magic and revision are left to Load.
bool CTexturesAlpha::Validate(const void* data, size_t size, const char** reason)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    auto fail = [reason](const char* why) {
        if (reason)
            *reason = why;
        return false;
    };
    if (!p || size < HeaderSize)
        return fail("shorter than its header");
    const uint64_t count = U32(p + 4);
    // Dividing avoids a product that might overflow: a file of 232 bytes has room for (232 - 8) /
    // 112 = 2 records.
    if (count > (size - HeaderSize) / RecordSize)
        return fail("more records than the file holds");
    for (uint64_t i = 0; i < count; ++i)
    {
        const uint8_t* r = p + HeaderSize + i * RecordSize;
        const size_t length = IdLength(r);
        // The length is tested first, so the terminator is looked up only inside the 88 bytes of
        // the text.
        if (length >= 88 || r[kIdText + length] != 0)
            return fail("an image id is not a terminated text of at most 87 characters");
        const uint64_t offset = U32(r + kRunOffset), bytes = U32(r + kRunLength);
        // Testing the offset first keeps the subtraction from wrapping. In a file of 1000 bytes,
        // offset 900 with 101 bytes fails because only 100 remain.
        if (offset > size || bytes > size - offset)
            return fail("run data lies outside the file");
        // IsOpaque steps two bytes at a time, and an odd length would make its last read pass the
        // end.
        if (bytes % 2 != 0)
            return fail("run data is not a whole number of words");
        // Equal ids fail as well, so an id has one record at most. The length of the previous
        // record was checked in the round before.
        if (i > 0 && CompareId(r - RecordSize, reinterpret_cast<const char*>(r + kIdText), length) >= 0)
            return fail("records are not sorted by id");
    }
    static_assert(kIdSize == 96, "record id block");
    return true;
}

bool CTexturesAlpha::Load()
{
    // Released first, so a load that fails leaves nothing held.
    Release();
    uint32_t size = 0;
    const void* data = qv::misc::CGamePack::Instance().OpenFile(kPath, &size);
    if (!data)
        return false;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (size < 4 || p[0] != 'A' || p[1] != 'P' || p[2] != 'H' || p[3] != Revision)
    {
        qv::diag::CLog::Instance().Write(
            kAlphaChannel, qv::diag::LogError,
            "Textures alpha bindump is corrupted or has another version. Current revision: %u, bindump's revision%u",
            static_cast<unsigned>(Revision), size >= 4 ? static_cast<unsigned>(p[3]) : 0u);
        qv::misc::CGamePack::Instance().CloseFile(data);
        return false;
    }
    const char* reason = nullptr;
    if (!Validate(data, size, &reason))
    {
        qv::diag::CLog::Instance().Write(kAlphaChannel, qv::diag::LogError, "Textures alpha bindump is corrupted: %s",
                                         reason);
        qv::misc::CGamePack::Instance().CloseFile(data);
        return false;
    }
    m_Data = p;
    m_Size = size;
    m_Count = U32(p + 4);
    return true;
}

const uint8_t* CTexturesAlpha::Find(const char* id, size_t length) const
{
    // Narrows down to the first record not less than the id, which may still be a different one,
    // hence the final comparison. With no records the loop is skipped and the result is null.
    uint32_t lo = 0, hi = m_Count;
    while (lo < hi)
    {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (CompareId(m_Data + HeaderSize + size_t(mid) * RecordSize, id, length) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo >= m_Count)
        return nullptr;
    const uint8_t* r = m_Data + HeaderSize + size_t(lo) * RecordSize;
    return CompareId(r, id, length) == 0 ? r : nullptr;
}

bool CTexturesAlpha::IsOpaque(const qv::String<char, 88>& id, int x, int y) const
{
    if (!m_Data)
        return false;
    const uint8_t* r = Find(id.c_str(), id.length());
    if (!r)
        return false;
    if (r[kUniform])
        return r[kUniformValue] != 0;
    const uint32_t width = U16(r + kWidth), height = U16(r + kHeight);
    // Negative values are ruled out before the casts, which would turn them into large numbers.
    if (x < 0 || y < 0 || static_cast<uint32_t>(x) >= width || static_cast<uint32_t>(y) >= height)
        return false;
    // Runs follow rows or columns. In an image 4 wide and 3 high, pixel (1, 2) has index 2 * 4 + 1
    // = 9 by rows and 1 * 3 + 2 = 5 by columns.
    const uint64_t index = r[kRowMajor] ? uint64_t(y) * width + uint64_t(x) : uint64_t(x) * height + uint64_t(y);
    const uint8_t* run = m_Data + U32(r + kRunOffset);
    const uint8_t* end = run + U32(r + kRunLength);
    uint64_t sum = 0;
    for (; run < end; run += 2)
    {
        const uint16_t word = U16(run);
        // The sum is the index just past the current run. For the words 0x0003 and 0x8002, index 3
        // is not below 3 but is below 5, so the second run answers: opaque. A run of length zero
        // changes nothing.
        sum += word & 0x7FFFu;
        if (sum > index)
            return (word & 0x8000u) != 0;
    }
    return false;
}

bool CTexturesAlpha::IsOpaque(const CTexture& texture, int x, int y) const
{
    const TexImageRecord* table = texture.GetFrameTable();
    // A texture without a frame table has no id to look up and counts as not opaque.
    return table && IsOpaque(table->Id, x, y);
}

} // namespace graphics
} // namespace qv
