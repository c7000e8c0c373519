#pragma once
// The string table: every user-visible text of the game, numbered.
//
// Table format (all integers u32 little-endian, offsets from the table start):
//   0       magic: "S32" + byte 1 (properties/strings.bindump) or "S32L"
//           (properties/strings.xml.bin_utf32le and tables built from XML)
//   4       count N
//   8       N StringTableEntry records sorted by id (signed order)
//   8 + 8N  texts: UTF-32LE, each followed by a 4-byte zero
// The caches are used in place; every cache is validated (counts, offsets,
// order, terminators inside the data) before use, and a bad one falls back to
// "properties/strings.xml".
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qv {
namespace misc {

/// One index record of the table.
struct StringTableEntry
{
    uint32_t Id;     ///< compared as a signed 32-bit value
    uint32_t Offset; ///< of the text's first character, from the table start
};
static_assert(sizeof(StringTableEntry) == 8, "string table index record");

class CStringTable
{
public:
    /// The process-wide table, empty until Load.
    static CStringTable& Instance();

    CStringTable() = default;
    ~CStringTable();
    CStringTable(const CStringTable&) = delete;
    CStringTable& operator=(const CStringTable&) = delete;

    /// Fills the table: "properties/strings.bindump", else
    /// "properties/strings.xml.bin_utf32le", else "properties/strings.xml".
    /// A corrupt bindump shows the corruption message and goes straight to the
    /// XML (the UTF-32 cache is not tried). Returns false, keeping what the table
    /// held, when no source could be read.
    bool Load();

    /// The text of `id` (valid while the table lives), or the miss text
    /// "String \"$<id>\" has not found!" in one static buffer that the next miss
    /// overwrites.
    const wchar_t* GetString(int id) const;

    /// Replaces every "$<digits>" with GetString of the number ("$" alone is
    /// string 0; "$$" is a plain "$"). At most 9 digits form the number; further
    /// digits of the same run are consumed without changing it.
    std::wstring FormatByStringsID(const std::wstring& text) const;
    /// The text widened (UTF-8 read), then as above.
    std::wstring FormatByStringsID(const std::string& text) const;
    /// Empty for null, else as the std::string form.
    std::wstring FormatByStringsID(const char* text) const;

    /// Writes `data` unchanged to "strings.xml.bin_utf32le" and a copy with
    /// 16-bit characters (each cut to its low 16 bits) to "strings.xml.bin_utf16le",
    /// both in the working directory, each through a temporary file and a rename.
    /// Refuses a table that does not validate. False when a file failed (logged).
    static bool SaveCaches(const void* data, uint32_t size);

    /// Checks a table image: size, magic (4 bytes), count, sorted index, offsets
    /// on 4-byte steps inside the text area, a terminator after every text.
    /// On failure `why` (when given) receives the reason.
    static bool ValidateTable(const void* data, size_t size, const char magic[4], std::string* why = nullptr);

    /// Builds the table from an XML document in memory (the parsing step of
    /// Load). False, keeping the table, when the document cannot be read.
    bool LoadXmlFromMemory(const char* data, size_t size);

    /// Drops the table (hands back a cache, frees a built one).
    void Clear();

    const void* GetData() const { return m_Data; }
    uint32_t GetSize() const { return m_Size; }
    uint32_t GetCount() const;
    /// True when the table was built in memory (or copied), false when in place.
    bool IsOwned() const { return m_Owned; }

    /// The text of the message box shown for a corrupt cache.
    static const char* const CorruptCacheMessage;

private:
    enum class CacheResult { Used, Missing, Corrupt };
    CacheResult TryCache(const char* path, const char magic[4]);
    void Adopt(const void* fileData, uint32_t size);
    void TakeOwned(std::vector<uint32_t>&& words, uint32_t size);

    const void* m_Data = nullptr;
    uint32_t m_Size = 0;
    bool m_Owned = false;
    const void* m_FileData = nullptr;  ///< pack/file data to hand back (in place, or copied from)
    std::vector<uint32_t> m_Block;     ///< the owned table (4-byte aligned)
};

} // namespace misc
} // namespace qv

#include "qv/misc/LocalString.h"
