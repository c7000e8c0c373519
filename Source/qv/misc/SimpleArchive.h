#pragma once
// The container file of campaigns: named entries, each a zlib stream, behind a
// directory. Layout (all numbers unsigned 32-bit little-endian):
//   magic 0x0789940D, directory size D, entry count N,
//   N directory entries: name as 16-bit little-endian units + a zero unit,
//     body offset (from the start of the data area, 12 + D), uncompressed
//     size, compressed size,
//   the data area: the compressed bodies in directory order.
//
// Containers are shared between players, so the reader trusts nothing in
// them: the directory must lie inside the file and account for exactly D
// bytes, every body must lie inside the data area, and sizes are capped
// before anything is allocated. A damaged container is refused with a logged
// reason. The writer builds the whole table in memory and replaces the target
// file only when every byte reached the disk.
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace qv {
namespace misc {

class CSimpleArchiveFSReader
{
public:
    enum : uint32_t
    {
        Magic = 0x0789940Du,
        /// Largest body (uncompressed or compressed) a reader accepts.
        MaxEntrySize = 64u * 1024u * 1024u,
        /// Longest entry name, in 16-bit units.
        MaxNameLength = 255u,
    };

    CSimpleArchiveFSReader() = default;
    ~CSimpleArchiveFSReader() { Close(); }
    CSimpleArchiveFSReader(const CSimpleArchiveFSReader&) = delete;
    CSimpleArchiveFSReader& operator=(const CSimpleArchiveFSReader&) = delete;

    /// Closes what is open, then opens and indexes the file (wide path, UTF-8
    /// on disk). False, logged and closed when the file is missing or damaged.
    bool Open(const std::wstring& path);
    /// Finds the first entry of that name (case-sensitive) and inflates it
    /// into `data`. False (data empty) when there is no such entry or the body
    /// is damaged (logged).
    bool ReadEntry(const std::wstring& name, std::vector<char>& data);
    /// Closes the file and forgets the directory; harmless when closed.
    bool Close();
    bool IsOpen() const { return m_File != nullptr; }

    uint32_t Count() const { return static_cast<uint32_t>(m_Entries.size()); }
    /// The name at that index, or null when the index is not below Count().
    const std::wstring* NameAt(uint32_t index) const;
    bool Contains(const std::wstring& name) const;

private:
    struct Entry
    {
        std::wstring name;
        uint32_t offset;
        uint32_t size;
        uint32_t packedSize;
    };

    const Entry* Find(const std::wstring& name) const;
    bool Refuse(const char* reason);

    FILE* m_File = nullptr;
    std::string m_Path;       ///< UTF-8, for the log
    uint64_t m_DataOffset = 0; ///< 12 + D
    uint64_t m_DataSize = 0;   ///< bytes of the file after the directory
    std::vector<Entry> m_Entries;
};

class CSimpleArchiveFSWriter
{
public:
    CSimpleArchiveFSWriter() = default;
    CSimpleArchiveFSWriter(const CSimpleArchiveFSWriter&) = delete;
    CSimpleArchiveFSWriter& operator=(const CSimpleArchiveFSWriter&) = delete;

    /// Inserts a copy of the body; an entry of the same name is replaced.
    void Add(const std::wstring& name, const void* data, size_t size);
    void Add(const std::wstring& name, std::vector<char>&& data);
    /// Adds every entry of that container that reads back. False when the
    /// file does not open.
    bool LoadAll(const std::wstring& path);
    /// Compresses every entry (zlib level 9) and writes the container whole
    /// or not at all (qv/misc/SaveFile.h). On failure (logged) the old file
    /// is left as it was and false is returned.
    bool Save(const std::wstring& path) const;
    void Clear() { m_Entries.clear(); }

    uint32_t Count() const { return static_cast<uint32_t>(m_Entries.size()); }
    bool Contains(const std::wstring& name) const { return m_Entries.count(name) != 0; }
    /// The uncompressed body of an entry, or null.
    const std::vector<char>* Find(const std::wstring& name) const;

private:
    /// Entries in plain code-unit order of their names.
    std::map<std::wstring, std::vector<char>> m_Entries;
};

} // namespace misc
} // namespace qv
