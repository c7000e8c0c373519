/*
 * Reads and writes a container: a 12-byte header (magic number, directory size, entry count), a
 * directory of names with their numbers, then the zlib-compressed bodies, with the numbers stored
 * little-endian. The reader checks header and directory in Open, keeps the file open, and inflates
 * a body only when ReadEntry asks for it. The writer holds uncompressed bodies in memory; Save
 * compresses them and hands the result to SaveWholeFile. LoadAll joins the two by filling a writer
 * through a reader, so the layout Save produces must stay the one Open parses.
 */
#include "qv/misc/SimpleArchive.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "qv/diag/Log.h"
#include "qv/misc/SaveFile.h"
#include "qv/misc/StringUtils.h"

namespace qv {
namespace misc {
namespace {

const char* const kArchiveChannel = "archive";

// Bytes 01 02 00 00 give 0x0201, or 513. Each byte is widened to unsigned before its shift, since
// shifting a promoted int by 24 could reach the sign bit.
uint32_t GetU32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

void PutU16(std::vector<unsigned char>& out, uint32_t v)
{
    out.push_back(static_cast<unsigned char>(v & 0xFF));
    out.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
}

void PutU32(std::vector<unsigned char>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>((v >> (8 * i)) & 0xFF));
}

} // namespace

// ---------------------------------------------------------------------------
// Reader

bool CSimpleArchiveFSReader::Close()
{
    if (m_File)
        std::fclose(m_File);
    m_File = nullptr;
    m_Entries.clear();
    m_DataOffset = 0;
    m_DataSize = 0;
    return true;
}

// Ends a failed Open. Close drops the entries parsed so far, so a refused container leaves the
// reader empty; m_Path outlives it.
bool CSimpleArchiveFSReader::Refuse(const char* reason)
{
    qv::diag::CLog::Instance().Write(kArchiveChannel, qv::diag::LogError, "container %s refused: %s", m_Path.c_str(), reason);
    Close();
    return false;
}

bool CSimpleArchiveFSReader::Open(const std::wstring& path)
{
    // Dropping the earlier container first means that a failed Open never leaves the old entries
    // in view.
    Close();
    m_Path = ConvertWideToUtf8(path);
    m_File = std::fopen(m_Path.c_str(), "rb");
    if (!m_File)
    {
        qv::diag::CLog::Instance().Write(kArchiveChannel, qv::diag::LogWarning, "cannot open container %s: %s",
                                         m_Path.c_str(), std::strerror(errno));
        return false;
    }
    struct stat st;
    if (::fstat(::fileno(m_File), &st) != 0 || !S_ISREG(st.st_mode))
        return Refuse("not a regular file");
    const uint64_t fileSize = static_cast<uint64_t>(st.st_size);

    unsigned char head[12];
    if (std::fread(head, 1, sizeof head, m_File) != sizeof head)
        return Refuse("shorter than its header");
    if (GetU32(head) != Magic)
        return Refuse("wrong magic number");
    const uint32_t dirSize = GetU32(head + 4);
    const uint32_t count = GetU32(head + 8);
    // The subtraction relies on the header read above having succeeded: with a file size below 12
    // it would wrap round to a huge value.
    if (dirSize > fileSize - 12)
        return Refuse("the directory runs past the end of the file");
    // Every entry takes at least 14 bytes (a terminator and three numbers).
    if (count > dirSize / 14)
        return Refuse("more entries than the directory can hold");

    std::vector<unsigned char> dir(dirSize);
    if (dirSize && std::fread(dir.data(), 1, dirSize, m_File) != dirSize)
        return Refuse("the directory is cut short");

    // With a 100-byte file and a 28-byte directory, the data area starts at 40 and holds 60 bytes.
    // The check on dirSize keeps the second subtraction from going below zero.
    m_DataOffset = 12u + static_cast<uint64_t>(dirSize);
    m_DataSize = fileSize - m_DataOffset;
    // The count has been bounded by the directory size by now (28 bytes admit at most two
    // entries), so a false count cannot ask for a huge reservation.
    m_Entries.reserve(count);
    size_t at = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        Entry e;
        for (;;)
        {
            if (at + 2 > dir.size())
                return Refuse("an entry name runs past the directory");
            const uint32_t unit = static_cast<uint32_t>(dir[at]) | (static_cast<uint32_t>(dir[at + 1]) << 8);
            at += 2;
            if (unit == 0)
                break;
            if (e.name.size() >= MaxNameLength)
                return Refuse("an entry name is too long");
            // Each 16-bit unit becomes one wchar_t; surrogate pairs are not joined.
            e.name.push_back(static_cast<wchar_t>(unit));
        }
        if (at + 12 > dir.size())
            return Refuse("an entry's numbers run past the directory");
        // These numbers are stored unchecked. ReadEntry tests them against the limits and the data
        // area, so one bad entry does not cost the whole container.
        e.offset = GetU32(&dir[at]);
        e.size = GetU32(&dir[at + 4]);
        e.packedSize = GetU32(&dir[at + 8]);
        at += 12;
        m_Entries.push_back(std::move(e));
    }
    if (at != dir.size())
        return Refuse("the directory size does not match its entries");
    return true;
}

// Linear search by exact name; of duplicates the first in the directory wins. The pointer goes
// stale once Open or Close clears m_Entries.
const CSimpleArchiveFSReader::Entry* CSimpleArchiveFSReader::Find(const std::wstring& name) const
{
    for (const Entry& e : m_Entries)
        if (e.name == name)
            return &e;
    return nullptr;
}

const std::wstring* CSimpleArchiveFSReader::NameAt(uint32_t index) const
{
    return index < m_Entries.size() ? &m_Entries[index].name : nullptr;
}

bool CSimpleArchiveFSReader::Contains(const std::wstring& name) const { return Find(name) != nullptr; }

// An unknown name or a closed reader answers false without a log line; damage is logged. On each
// failure data is left empty, never partly filled.
bool CSimpleArchiveFSReader::ReadEntry(const std::wstring& name, std::vector<char>& data)
{
    data.clear();
    const Entry* e = Find(name);
    if (!e || !m_File)
        return false;
    auto fail = [&](const char* reason) {
        qv::diag::CLog::Instance().Write(kArchiveChannel, qv::diag::LogError, "entry \"%s\" of container %s is damaged: %s",
                                         ConvertWideToUtf8(name).c_str(), m_Path.c_str(), reason);
        data.clear();
        return false;
    };
    // Tested before the buffers are sized, so that the directory's numbers cannot demand more
    // memory than the limit.
    if (e->size > MaxEntrySize || e->packedSize > MaxEntrySize)
        return fail("larger than an entry may be");
    // The sum is formed in 64 bits: offset 0xFFFFFFFF plus 1 would wrap to 0 in 32 bits and pass.
    if (static_cast<uint64_t>(e->offset) + e->packedSize > m_DataSize)
        return fail("its body lies outside the file");

    std::vector<unsigned char> packed;
    try
    {
        packed.resize(e->packedSize);
        data.resize(e->size);
    }
    catch (const std::bad_alloc&)
    {
        return fail("out of memory");
    }
    if (std::fseek(m_File, static_cast<long>(m_DataOffset + e->offset), SEEK_SET) != 0 ||
        (e->packedSize && std::fread(packed.data(), 1, e->packedSize, m_File) != e->packedSize))
        return fail("cannot read its body");

    // An empty body is still a zlib stream, so inflating always needs a
    // destination; give it a byte to point at.
    unsigned char dummy = 0;
    // Goes in as the room available and comes back as the bytes produced, which is how a body
    // shorter than its stored size is noticed below.
    uLongf outSize = e->size;
    Bytef* out = e->size ? reinterpret_cast<Bytef*>(data.data()) : &dummy;
    const int rc = ::uncompress(out, &outSize, packed.data(), e->packedSize);
    if (rc != Z_OK)
        return fail(rc == Z_BUF_ERROR ? "it inflates to more than its stored size" : "it does not inflate");
    if (outSize != e->size)
        return fail("it inflates to less than its stored size");
    return true;
}

// ---------------------------------------------------------------------------
// Writer

void CSimpleArchiveFSWriter::Add(const std::wstring& name, const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    Add(name, std::vector<char>(p, p + size));
}

void CSimpleArchiveFSWriter::Add(const std::wstring& name, std::vector<char>&& data)
{
    // Replaces the body already held under this name, unlike LoadAll, which keeps it.
    m_Entries[name] = std::move(data);
}

const std::vector<char>* CSimpleArchiveFSWriter::Find(const std::wstring& name) const
{
    auto it = m_Entries.find(name);
    return it == m_Entries.end() ? nullptr : &it->second;
}

// Entries already in the writer win over those in the file, and the first of duplicates wins. An
// entry that ReadEntry cannot deliver is skipped, so true means that the directory was readable,
// not that each body was loaded.
bool CSimpleArchiveFSWriter::LoadAll(const std::wstring& path)
{
    CSimpleArchiveFSReader reader;
    if (!reader.Open(path))
        return false;
    for (uint32_t i = 0; i < reader.Count(); ++i)
    {
        const std::wstring name = *reader.NameAt(i);
        std::vector<char> body;
        if (reader.ReadEntry(name, body) && !Contains(name))
            Add(name, std::move(body));
    }
    return true;
}

bool CSimpleArchiveFSWriter::Save(const std::wstring& widePath) const
{
    const std::string path = ConvertWideToUtf8(widePath);
    auto fail = [&](const char* reason) {
        qv::diag::CLog::Instance().Write(kArchiveChannel, qv::diag::LogError,
                                         "cannot save container %s (%s); the previous file is kept", path.c_str(), reason);
        return false;
    };

    // Compress everything and build the header and directory first, so that
    // nothing touches the disk unless the whole container can be made.
    std::vector<unsigned char> head;
    std::vector<std::vector<unsigned char>> bodies;
    bodies.reserve(m_Entries.size());
    // The header states the directory size ahead of the entries, so it is summed in a pass of its
    // own. A three-character name takes 2 * (3 + 1) + 12 = 20 bytes.
    uint64_t dirSize = 0;
    for (const auto& entry : m_Entries)
        dirSize += 2 * (entry.first.size() + 1) + 12;
    if (dirSize > 0xFFFFFFFFu)
        return fail("the directory is too large");
    PutU32(head, CSimpleArchiveFSReader::Magic);
    PutU32(head, static_cast<uint32_t>(dirSize));
    PutU32(head, static_cast<uint32_t>(m_Entries.size()));
    uint64_t offset = 0;
    for (const auto& entry : m_Entries)
    {
        const std::vector<char>& body = entry.second;
        if (body.size() > CSimpleArchiveFSReader::MaxEntrySize)
            return fail("an entry is larger than a container may hold");
        // The worst-case size serves as the buffer's capacity; compress2 replaces it with the real
        // one, to which the buffer is then cut.
        uLongf packedSize = ::compressBound(static_cast<uLong>(body.size()));
        std::vector<unsigned char> packed(packedSize);
        const int rc = ::compress2(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(body.data()),
                                   static_cast<uLong>(body.size()), 9);
        if (rc != Z_OK)
            return fail("compression failed");
        packed.resize(packedSize);
        for (wchar_t c : entry.first)
            PutU16(head, static_cast<uint32_t>(c) & 0xFFFFu);
        PutU16(head, 0);
        // Counted from the start of the data area, as the reader adds m_DataOffset. If the first
        // body packs to 50 bytes, the entries get offsets 0 and 50.
        PutU32(head, static_cast<uint32_t>(offset));
        PutU32(head, static_cast<uint32_t>(body.size()));
        PutU32(head, static_cast<uint32_t>(packedSize));
        offset += packedSize;
        // Checked after each body, so the offset written for the next entry always fits in 32
        // bits.
        if (offset > 0xFFFFFFFFu)
            return fail("the data area is too large");
        bodies.push_back(std::move(packed));
    }

    // Bodies go out in directory order, which the offsets depend on. A failed write returns false
    // and abandons the save; CSaveFile logs it, so fail is not called here.
    return SaveWholeFile(path, kArchiveChannel, [&](CSaveFile& file) {
        bool ok = file.Write(head.data(), head.size());
        for (size_t i = 0; ok && i < bodies.size(); ++i)
            ok = file.Write(bodies[i].data(), bodies[i].size());
        return ok;
    });
}

} // namespace misc
} // namespace qv
