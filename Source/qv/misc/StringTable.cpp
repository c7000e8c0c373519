// The string table: cache loading with validation, the XML build, lookups and
// "$" expansion.
#include "qv/misc/StringTable.h"

#include "qv/diag/Log.h"
#include "qv/diag/Message.h"
#include "qv/misc/String.h"
#include "qv/misc/GamePack.h"
#include "qv/misc/SaveFile.h"
#include "qv/misc/StringUtils.h"
#include "qv/misc/UberXml.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <unistd.h>

// Ids, offsets and characters are copied straight out of the file image, with no byte swapping.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the string table caches are little-endian images");
// GetString returns pointers into the image as wchar_t text, so one stored character must be
// exactly one wchar_t.
static_assert(sizeof(wchar_t) == 4, "wide characters are UTF-32");

namespace qv {
namespace misc {

namespace {

const char kStringTableChannel[] = "StringTable";
const char kBindumpPath[] = "properties/strings.bindump";
const char kUtf32Path[] = "properties/strings.xml.bin_utf32le";
const char kXmlPath[] = "properties/strings.xml";
// Both cache kinds share one layout and differ only in these four bytes, so ValidateTable takes
// the expected magic as a parameter.
const char kBindumpMagic[4] = {'S', '3', '2', 1};
const char kUtf32Magic[4] = {'S', '3', '2', 'L'};

// Copies the bytes instead of casting the pointer, because file data may be unaligned when
// ValidateTable reads it.
uint32_t ReadU32(const void* data, size_t offset)
{
    uint32_t v;
    std::memcpy(&v, static_cast<const char*>(data) + offset, 4);
    return v;
}

// Parses a whole decimal 32-bit value: optional blanks, an optional sign, digits
// and trailing blanks; the unsigned text of a 32-bit value reads as its signed
// counterpart. Anything else is no number.
bool ParseId(const char* text, int* out)
{
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
        ++p;
    // Requires a digit up front, because strtoll reports 0 for text without a number and that
    // would pass for id 0.
    if (!(*p >= '0' && *p <= '9') && !((*p == '-' || *p == '+') && p[1] >= '0' && p[1] <= '9'))
        return false;
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(p, &end, 10);
    if (errno == ERANGE)
        return false;
    while (*end == ' ' || *end == '\t' || *end == '\r' || *end == '\n')
        ++end;
    // The upper limit is that of an unsigned 32-bit value: "4294967295" is accepted and becomes
    // -1, while "4294967296" and "-2147483649" are refused.
    if (*end != '\0' || value < INT_MIN || value > 0xFFFFFFFFLL)
        return false;
    *out = static_cast<int>(static_cast<uint32_t>(static_cast<long long>(value)));
    return true;
}

// Collects (id, text) pairs from the XML; the texts go into one growing buffer.
struct XmlCollector
{
    // Holds positions in the shared buffer rather than pointers, since the buffer may move as it
    // grows.
    struct Item { int id; size_t start; size_t length; };
    // -1 means that no id is waiting for its text, so a text under the id -1 is not collected.
    int pendingId = -1;
    std::vector<Item> items;
    std::wstring texts;

    static void OnAttribute(void* user, UberXMLNode*, int, const UberXMLSpan& name, const UberXMLSpan& value, bool)
    {
        XmlCollector* self = static_cast<XmlCollector*>(user);
        // Matches "id" in either letter case by setting the lower-case bit. The element's name
        // plays no part.
        if (name.len != 2 || (name.ptr[0] | 0x20) != 'i' || (name.ptr[1] | 0x20) != 'd')
            return;
        // Ids are short: the value goes through a small fixed name buffer.
        const qv::StringA88 text(value.ptr, value.len);
        int id = 0;
        if (ParseId(text.c_str(), &id))
            self->pendingId = id;
        else
            qv::diag::CLog::Instance().Write(kStringTableChannel, qv::diag::LogWarning, "id \"%s\" is not a number; ignored",
                                             text.c_str());
    }

    // Pairs the waiting id with the next text reported, then resets it, so further text is skipped
    // until another id arrives.
    static void OnText(void* user, UberXMLNode* nodes, int index, bool)
    {
        XmlCollector* self = static_cast<XmlCollector*>(user);
        const UberXMLSpan& text = nodes[index].text;
        if (self->pendingId == -1 || !text.ptr)
            return;
        const std::wstring wide = ConvertUtf8ToWide(std::string(text.ptr, text.len));
        self->items.push_back(Item{self->pendingId, self->texts.size(), wide.size()});
        self->texts += wide;
        self->pendingId = -1;
    }
};

} // namespace

const char* const CStringTable::CorruptCacheMessage = "strings.bindump is corrupted or contains wrong encoding.";

CStringTable& CStringTable::Instance()
{
    // Allocated once and never deleted, so the table can still be used while other static objects
    // are being destroyed.
    static CStringTable* const table = new CStringTable();
    return *table;
}

CStringTable::~CStringTable()
{
    Clear();
}

// Gives up whichever storage is in use: the open pack file or the owned block. Pointers that
// GetString returned into the table are invalid afterwards.
void CStringTable::Clear()
{
    if (m_FileData)
        CGamePack::Instance().CloseFile(m_FileData);
    m_FileData = nullptr;
    m_Block.clear();
    m_Block.shrink_to_fit();
    m_Data = nullptr;
    m_Size = 0;
    m_Owned = false;
}

uint32_t CStringTable::GetCount() const
{
    return m_Data ? ReadU32(m_Data, 4) : 0;
}

// Establishes what GetString and SaveCaches rely on without checking again: an index sorted by id,
// and aligned text offsets that each lead to a zero inside the data. The image is a magic, a
// count, then count pairs of id and byte offset from the image start, then the texts.
bool CStringTable::ValidateTable(const void* data, size_t size, const char magic[4], std::string* why)
{
    auto fail = [why](const char* reason) {
        if (why)
            *why = reason;
        return false;
    };
    if (!data || size < 8)
        return fail("shorter than its header");
    if (std::memcmp(data, magic, 4) != 0)
        return fail("wrong magic");
    if (size > 0xFFFFFFFFu || size % 4 != 0)
        return fail("size is not a whole number of characters");
    const uint64_t count = ReadU32(data, 4);
    // Computed in 64 bits, because a damaged count such as 0x20000000 would wrap 8 * count to 0 in
    // 32 bits and pass the size check.
    const uint64_t textStart = 8 + 8 * count;
    if (textStart > size)
        return fail("count larger than the data");
    // Every text must end in a zero character inside the data: it is enough that
    // no text starts after the last zero character.
    uint64_t lastZero = 0;
    bool anyZero = false;
    // Searches backwards and stops at the start of the text area, so a zero in the index is not
    // taken for a terminator.
    for (uint64_t at = size; at >= textStart + 4; at -= 4)
    {
        if (ReadU32(data, static_cast<size_t>(at - 4)) == 0)
        {
            lastZero = at - 4;
            anyZero = true;
            break;
        }
    }
    int32_t previousId = INT32_MIN;
    for (uint64_t i = 0; i < count; ++i)
    {
        const int32_t id = static_cast<int32_t>(ReadU32(data, static_cast<size_t>(8 + 8 * i)));
        const uint64_t offset = ReadU32(data, static_cast<size_t>(12 + 8 * i));
        // Equal ids are accepted; only a falling id is refused.
        if (i > 0 && id < previousId)
            return fail("index not sorted by id");
        previousId = id;
        if (offset < textStart || offset % 4 != 0 || offset >= size)
            return fail("text offset outside the text area");
        if (!anyZero || offset > lastZero)
            return fail("text without terminator");
    }
    return true;
}

// Takes over an open pack file whose contents have passed ValidateTable. It either stays open as
// the table's storage or is copied and closed here, so the caller must not close it.
void CStringTable::Adopt(const void* fileData, uint32_t size)
{
    Clear();
    if (reinterpret_cast<uintptr_t>(fileData) % alignof(wchar_t) == 0)
    {
        // Used in place: the file stays open for the table's life.
        m_FileData = fileData;
        m_Data = fileData;
        m_Size = size;
        m_Owned = false;
        return;
    }
    // Texts are handed out as wchar_t pointers, which must be aligned.
    std::vector<uint32_t> words(size / 4);
    // The copy must come before CloseFile, after which fileData may no longer be used. The size is
    // a multiple of 4, so the words hold all of it.
    std::memcpy(words.data(), fileData, size);
    CGamePack::Instance().CloseFile(fileData);
    TakeOwned(std::move(words), size);
}

// Clears first, because Clear empties m_Block, and takes the data pointer only after the move,
// when the block has its final buffer.
void CStringTable::TakeOwned(std::vector<uint32_t>&& words, uint32_t size)
{
    Clear();
    m_Block = std::move(words);
    m_Data = m_Block.data();
    m_Size = size;
    m_Owned = true;
}

// Missing is reported silently, so that the caller can try another source. Corrupt is logged,
// shown to the user and the file closed. With Used, the file has passed to the table.
CStringTable::CacheResult CStringTable::TryCache(const char* path, const char magic[4])
{
    uint32_t size = 0;
    const void* data = CGamePack::Instance().OpenFile(path, &size);
    if (!data)
        return CacheResult::Missing;
    std::string why;
    if (!ValidateTable(data, size, magic, &why))
    {
        qv::diag::CLog::Instance().Write(kStringTableChannel, qv::diag::LogError, "%s rejected: %s", path, why.c_str());
        qv::diag::message::ShowA("Error", CorruptCacheMessage);
        CGamePack::Instance().CloseFile(data);
        return CacheResult::Corrupt;
    }
    Adopt(data, size);
    return CacheResult::Used;
}

// Tries the sources in order: bindump, UTF-32 cache, XML. The old table is cleared only once a new
// one is ready, so a failed load leaves the previous strings in place.
bool CStringTable::Load()
{
    const CacheResult bindump = TryCache(kBindumpPath, kBindumpMagic);
    if (bindump == CacheResult::Used)
        return true;
    // A corrupt bindump goes straight to the source: the UTF-32 cache beside it
    // was made from the same build and is not trusted either.
    if (bindump == CacheResult::Missing && TryCache(kUtf32Path, kUtf32Magic) == CacheResult::Used)
        return true;

    uint32_t size = 0;
    const void* xml = CGamePack::Instance().OpenFile(kXmlPath, &size);
    if (!xml)
    {
        qv::diag::CLog::Instance().Write(kStringTableChannel, qv::diag::LogError, "Failed to load StringTable data");
        return false;
    }
    const bool ok = LoadXmlFromMemory(static_cast<const char*>(xml), size);
    // Can be closed whether or not parsing succeeded, since the collector keeps converted copies
    // of the texts.
    CGamePack::Instance().CloseFile(xml);
    if (!ok)
        qv::diag::CLog::Instance().Write(kStringTableChannel, qv::diag::LogError, "Failed to load StringTable data");
    return ok;
}

// Builds in memory the same image that a UTF-32 cache file holds, so lookups work alike for every
// source.
bool CStringTable::LoadXmlFromMemory(const char* data, size_t size)
{
    XmlCollector collector;
    UberXMLStatus status = UberXMLStatus::Complete;
    UberXMLParse(data, size, &collector, nullptr, &XmlCollector::OnAttribute, nullptr, nullptr, &XmlCollector::OnText,
                 &status);
    if (status != UberXMLStatus::Complete)
    {
        // A cut or broken file would give a partial table: keep what we hold.
        qv::diag::CLog::Instance().Write(kStringTableChannel, qv::diag::LogError, "%s is not a readable XML document (%s)",
                                         kXmlPath, UberXMLStatusText(status));
        return false;
    }
    // Equal ids keep their document order.
    std::stable_sort(collector.items.begin(), collector.items.end(),
                     [](const XmlCollector::Item& a, const XmlCollector::Item& b) { return a.id < b.id; });

    const uint64_t count = collector.items.size();
    // Header, index, characters and one zero per text. For "Hi" and "Yes" that is 8 + 16 + 4 * (5
    // + 2) = 52 bytes, or 13 words.
    const uint64_t bytes = 8 + 8 * count + 4 * (static_cast<uint64_t>(collector.texts.size()) + count);
    // Offsets and the table size are stored in 32 bits.
    if (bytes > 0xFFFFFFFFu)
    {
        qv::diag::CLog::Instance().Write(kStringTableChannel, qv::diag::LogError, "%s is too large for a string table", kXmlPath);
        return false;
    }
    std::vector<uint32_t> words(static_cast<size_t>(bytes / 4), 0);
    std::memcpy(words.data(), kUtf32Magic, 4);
    words[1] = static_cast<uint32_t>(count);
    // Counts in words, while the index stores bytes, hence the factor 4 below. In the example
    // above the texts start at words 6 and 9, stored as offsets 24 and 36.
    size_t at = static_cast<size_t>(2 + 2 * count);
    for (size_t i = 0; i < collector.items.size(); ++i)
    {
        const XmlCollector::Item& item = collector.items[i];
        words[2 + 2 * i] = static_cast<uint32_t>(item.id);
        words[3 + 2 * i] = static_cast<uint32_t>(at * 4);
        for (size_t c = 0; c < item.length; ++c)
            words[at++] = static_cast<uint32_t>(collector.texts[item.start + c]);
        words[at++] = 0;
    }
    TakeOwned(std::move(words), static_cast<uint32_t>(bytes));
    return true;
}

// Binary search over the sorted index; of several entries with one id, it returns whichever it
// meets first. The result is never null. A hit points into the table and lasts until the table is
// cleared or replaced.
const wchar_t* CStringTable::GetString(int id) const
{
    // Shared by all calls: the next miss overwrites the text returned for the previous one.
    static wchar_t miss[255];
    if (m_Data)
    {
        const uint32_t count = GetCount();
        const unsigned char* base = static_cast<const unsigned char*>(m_Data);
        // Signed, so an empty table gives high = -1 and skips the loop, and stepping below index 0
        // ends the search.
        int64_t low = 0, high = static_cast<int64_t>(count) - 1;
        while (low <= high)
        {
            const int64_t middle = low + (high - low) / 2;
            const int32_t middleId = static_cast<int32_t>(ReadU32(base, static_cast<size_t>(8 + 8 * middle)));
            if (middleId == id)
                return reinterpret_cast<const wchar_t*>(base + ReadU32(base, static_cast<size_t>(12 + 8 * middle)));
            if (id < middleId)
                high = middle - 1;
            else
                low = middle + 1;
        }
    }
    SafeSwprintf(miss, sizeof(miss) / sizeof(miss[0]), L"String \"$%i\" has not found!", id);
    return miss;
}

// Replaces "$" and digits with the string of that id, and "$$" with a single "$". "A$12$$B"
// becomes "A", string 12, then "$B". A "$" without digits looks up id 0. Inserted strings are not
// expanded themselves.
std::wstring CStringTable::FormatByStringsID(const std::wstring& text) const
{
    // Nine digits always fit an int; later digits of a run do not change the number.
    const int kMaxDigits = 9;
    std::wstring out;
    out.reserve(text.size());
    bool inReference = false;
    int number = 0;
    int digits = 0;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const wchar_t c = text[i];
        if (inReference)
        {
            if (c >= L'0' && c <= L'9')
            {
                // "$1234567890" looks up 123456789; the tenth digit is consumed but not used.
                if (digits < kMaxDigits)
                    number = number * 10 + static_cast<int>(c - L'0');
                ++digits;
                continue;
            }
            // The first non-digit ends the reference and is then handled below like any other
            // character, so it may itself start a new one.
            out += GetString(number);
            inReference = false;
        }
        if (c == L'$')
        {
            if (i + 1 < text.size() && text[i + 1] == L'$')
            {
                out += L'$';
                ++i;
                continue;
            }
            inReference = true;
            number = 0;
            digits = 0;
            continue;
        }
        out += c;
    }
    // A reference at the very end has no following character to finish it.
    if (inReference)
        out += GetString(number);
    return out;
}

std::wstring CStringTable::FormatByStringsID(const std::string& text) const
{
    return FormatByStringsID(AsciiToWide(text));
}

std::wstring CStringTable::FormatByStringsID(const char* text) const
{
    if (!text)
        return std::wstring();
    return FormatByStringsID(std::string(text));
}

// Takes a UTF-32 table image and writes it unchanged, followed by a 16-bit copy. Validation comes
// first because the copy loop below runs until it meets a zero.
bool CStringTable::SaveCaches(const void* data, uint32_t size)
{
    std::string why;
    if (!ValidateTable(data, size, kUtf32Magic, &why))
    {
        qv::diag::CLog::Instance().Write(kStringTableChannel, qv::diag::LogError, "SaveCaches refused a table: %s", why.c_str());
        return false;
    }
    bool ok = SaveWholeFile("strings.xml.bin_utf32le", data, size, kStringTableChannel);

    // The 16-bit copy: same header and ids, texts in index order, characters cut
    // to their low 16 bits, each followed by a 2-byte zero.
    const uint32_t count = ReadU32(data, 4);
    // The index gets its full room first and texts are appended behind it, so the current size is
    // the next text's offset. With two entries, "Hi" starts at 24 and takes 6 bytes, which puts
    // the next text at 30.
    std::vector<unsigned char> copy(8 + 8 * static_cast<size_t>(count));
    // Copies the magic and count as they are, so the 16-bit file carries the same magic as the
    // UTF-32 one.
    std::memcpy(copy.data(), data, 8);
    const unsigned char* base = static_cast<const unsigned char*>(data);
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t id = ReadU32(data, 8 + 8 * static_cast<size_t>(i));
        const uint32_t textOffset = static_cast<uint32_t>(copy.size());
        std::memcpy(&copy[8 + 8 * static_cast<size_t>(i)], &id, 4);
        std::memcpy(&copy[12 + 8 * static_cast<size_t>(i)], &textOffset, 4);
        for (size_t at = ReadU32(data, 12 + 8 * static_cast<size_t>(i));; at += 4)
        {
            uint32_t c;
            std::memcpy(&c, base + at, 4);
            copy.push_back(static_cast<unsigned char>(c & 0xFF));
            copy.push_back(static_cast<unsigned char>((c >> 8) & 0xFF));
            // Tested after the two bytes are stored, so the terminator is written too.
            if (c == 0)
                break;
        }
    }
    // The call stands before "&& ok" so that the second file is written even when the first one
    // failed.
    ok = SaveWholeFile("strings.xml.bin_utf16le", copy.data(), copy.size(), kStringTableChannel) && ok;
    return ok;
}

} // namespace misc
} // namespace qv
