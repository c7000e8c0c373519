/*
 * Serves game data from one mapped pack file, with loose files on disk as the fallback and a
 * language folder that overrides the plain paths. Load maps and validates the pack, then reads the
 * user's language from the environment and remembers the range of directory entries below that
 * language's folder. Lookups are binary searches in the sorted directory, and they rely on the
 * checks made by Validate. A packed file is handed out as a pointer into the mapping, so it lasts
 * only until Release or Reopen, while a loose file has its own mapping that CloseFile gives back.
 */
#include "qv/misc/GamePack.h"

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qv/diag/Log.h"
#include "qv/misc/String.h"

namespace qv {
namespace misc {
namespace {

// Assembles the value low byte first, whatever the alignment or the byte order of the machine: 01
// 02 00 00 gives 513.
uint32_t ReadU32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

bool StartsWith(const PackEntry& e, const char* prefix, size_t prefixLength)
{
    return e.Length >= prefixLength && std::memcmp(e.Path, prefix, prefixLength) == 0;
}

// strcmp order (bytes as unsigned values) of an entry's path against a text.
int ComparePath(const PackEntry& e, const char* path)
{
    return std::strcmp(e.Path, path);
}

// First entry in [first, end) whose path is not less than text.
const PackEntry* LowerBound(const PackEntry* first, const PackEntry* end, const char* text)
{
    size_t count = static_cast<size_t>(end - first);
    while (count > 0)
    {
        // Among the paths a, c, e a search for "d" tests c first and moves first to e with one
        // entry left; e is not less, so e is returned. If every path is less, the result is end,
        // which must not be read.
        const size_t half = count / 2;
        const PackEntry* mid = first + half;
        if (ComparePath(*mid, text) < 0)
        {
            first = mid + 1;
            count -= half + 1;
        }
        else
            count = half;
    }
    return first;
}

void Fail(const char* name, const std::string& reason)
{
    diag::CLog::Instance().Write("gamepack", diag::LogError, "game.pack is invalid: %s (%s)", reason.c_str(), name);
}

} // namespace

CGamePack& CGamePack::Instance()
{
    // Built on the first call and never deleted. The pack name is relative, so the working
    // directory has to be set before that call.
    static CGamePack* pack = [] {
        CGamePack* p = new CGamePack();
        p->Load("game.pack");
        return p;
    }();
    return *pack;
}

CGamePack& CGamePack::Reopen(const char* packPath)
{
    CGamePack& pack = Instance();
    // The old pack has to go first: Load sets m_Pack only on success and would otherwise leave the
    // old mapping in place. Pointers into the old pack are invalid from here on.
    pack.Release();
    ++pack.m_Generation;
    pack.Load(packPath);
    return pack;
}

void CGamePack::Release()
{
    if (m_Pack)
        UnmapFile(m_Pack);
    m_Pack = nullptr;
    m_PackSize = 0;
    m_LanguageFirst = m_LanguageEnd = nullptr;
    m_HasLanguage = false;
    std::memset(m_Language, 0, sizeof m_Language);
}

void CGamePack::Load(const char* packPath)
{
    // A null path opens no pack but still sets up the language, so loose localized files are
    // found.
    if (packPath)
    {
        uint32_t size = 0;
        const void* data = MapFileA(packPath, &size);
        if (data)
        {
            if (Validate(packPath, static_cast<const unsigned char*>(data), size))
            {
                m_Pack = static_cast<const unsigned char*>(data);
                m_PackSize = size;
            }
            else
                UnmapFile(data);
        }
    }

    diag::CLog& log = diag::CLog::Instance();
    // An empty language counts as none, because the environment lookup also succeeds when it finds
    // nothing usable.
    if (!GetCurrentUserPreferredLanguage(m_Language) || !m_Language[0])
    {
        log.Write("gamepack", diag::LogInfo, "GetCurrentUserPreferredLanguage() returned false");
        m_HasLanguage = false;
        return;
    }
    log.Write("gamepack", diag::LogInfo, "User preferred language: %s", m_Language);
    m_HasLanguage = true;
    m_LanguageFirst = m_LanguageEnd = nullptr;
    if (m_Pack && !FindLanguageFolder(m_Language))
    {
        // A language with a region falls back to its base language: pt-br -> pt.
        if (char* dash = std::strchr(m_Language, '-'))
        {
            *dash = 0;
            // The shortened name stays in m_Language even if this search finds nothing, so loose
            // files are then looked up under "pt" as well. Without a pack the full "pt-br" is
            // kept.
            FindLanguageFolder(m_Language);
        }
    }
}

// Checks the header and every directory entry once, so that later lookups can use paths, offsets
// and sizes without testing them again. It stops at the first failure, which is logged; the caller
// still owns the mapping and unmaps it.
bool CGamePack::Validate(const char* name, const unsigned char* data, uint32_t size)
{
    if (size < kPackHeaderSize || std::memcmp(data, kPackMagic, 4) != 0)
    {
        Fail(name, "bad magic");
        return false;
    }
    const uint32_t total = ReadU32(data + 8);
    if (total != size)
    {
        Fail(name, "total size " + std::to_string(total) + " differs from the file size " + std::to_string(size));
        return false;
    }
    // Held in 64 bits so that a huge entry count cannot wrap around and pass the size test below.
    const uint64_t count = ReadU32(data + 4);
    const uint64_t dataStart = kPackHeaderSize + count * sizeof(PackEntry);
    if (dataStart > size)
    {
        Fail(name, "directory of " + std::to_string(count) + " entries does not fit");
        return false;
    }
    const PackEntry* dir = reinterpret_cast<const PackEntry*>(data + kPackHeaderSize);
    for (uint64_t i = 0; i < count; ++i)
    {
        const PackEntry& e = dir[i];
        const std::string at = "entry " + std::to_string(i);
        // The length range is tested first because Length is then used as an index into Path. The
        // terminator makes the path usable with strcmp.
        if (e.Length == 0 || e.Length > kPackMaxPath || e.Path[e.Length] != 0 ||
            std::memchr(e.Path, 0, e.Length) != nullptr)
        {
            Fail(name, at + ": path not terminated or length wrong");
            return false;
        }
        if (e.Hash != StringImpl::HashBytes(e.Path, e.Length))
        {
            Fail(name, at + " (" + std::string(e.Path) + "): wrong hash");
            return false;
        }
        // The order must be strictly ascending: the binary search depends on it, and equal
        // neighbours, meaning duplicate paths, are refused too.
        if (i > 0 && std::strcmp(dir[i - 1].Path, e.Path) >= 0)
        {
            Fail(name, at + " (" + std::string(e.Path) + "): directory not sorted");
            return false;
        }
        // Each file's data is preceded by a 4-byte copy of its size, so the data can start no
        // earlier than 4 bytes after the directory.
        if (static_cast<uint64_t>(e.Offset) < dataStart + 4 ||
            static_cast<uint64_t>(e.Offset) + e.Size > size)
        {
            Fail(name, at + " (" + std::string(e.Path) + "): data outside the file");
            return false;
        }
        if (ReadU32(data + e.Offset - 4) != e.Size)
        {
            Fail(name, at + " (" + std::string(e.Path) + "): size word differs");
            return false;
        }
    }
    return true;
}

const PackEntry* CGamePack::Directory() const
{
    return m_Pack ? reinterpret_cast<const PackEntry*>(m_Pack + kPackHeaderSize) : nullptr;
}

uint32_t CGamePack::EntryCount() const
{
    return m_Pack ? ReadU32(m_Pack + 4) : 0;
}

bool CGamePack::FindLanguageFolder(const char* language)
{
    const std::string prefix = std::string(kLanguageFolder) + "/" + language + "/";
    const PackEntry* first = nullptr;
    const PackEntry* end = nullptr;
    if (FindFolderRange(prefix.c_str(), nullptr, nullptr, &first, &end) == 0)
        return false;
    m_LanguageFirst = first;
    m_LanguageEnd = end;
    return true;
}

// Entries sharing a prefix are neighbours in the sorted directory, so the range starts at the
// lower bound of the prefix and runs to the first path without it. Returns the number of entries;
// first and end are left untouched when there is no pack or it is empty.
uint32_t CGamePack::FindFolderRange(const char* prefix, EnumFilesCallback callback, void* user,
                                    const PackEntry** first, const PackEntry** end) const
{
    const PackEntry* dir = Directory();
    const PackEntry* dirEnd = dir + EntryCount();
    if (!dir || dir == dirEnd)
        return 0;
    const size_t n = std::strlen(prefix);
    const PackEntry* begin = LowerBound(dir, dirEnd, prefix);
    const PackEntry* p = begin;
    for (; p != dirEnd && StartsWith(*p, prefix, n); ++p)
        if (callback)
            callback(user, p->Path);
    if (first)
        *first = begin;
    if (end)
        *end = p;
    return static_cast<uint32_t>(p - begin);
}

const PackEntry* CGamePack::FindEntry(const PackEntry* first, const PackEntry* end, const char* path) const
{
    if (!first || first == end)
        return nullptr;
    const size_t length = std::strlen(path);
    if (length == 0 || length > kPackMaxPath)
        return nullptr;
    const uint16_t hash = StringImpl::HashBytes(path, length);
    // Paths are unique, so the lower bound is the only candidate; it may still be a different,
    // greater path, hence the comparison.
    const PackEntry* hit = LowerBound(first, end, path);
    if (hit != end && hit->Length == length && hit->Hash == hash && std::memcmp(hit->Path, path, length) == 0)
        return hit;
    return nullptr;
}

bool CGamePack::LanguagePath(const char* path, char* out, size_t capacity) const
{
    const int n = std::snprintf(out, capacity, "%s/%s/%s", kLanguageFolder, m_Language, path);
    // snprintf returns the length it needed, so a value of capacity or more means the path was cut
    // and must not be searched.
    return n >= 0 && static_cast<size_t>(n) < capacity;
}

// Tries the language range first, then the whole directory with the plain path. A localized path
// too long for the buffer just falls through to the plain one.
const PackEntry* CGamePack::FindInPack(const char* path) const
{
    if (!m_Pack || !path)
        return nullptr;
    if (m_HasLanguage && m_LanguageFirst)
    {
        char composed[kPackMaxPath + 1];
        if (LanguagePath(path, composed, sizeof composed))
            if (const PackEntry* e = FindEntry(m_LanguageFirst, m_LanguageEnd, composed))
                return e;
    }
    return FindEntry(Directory(), Directory() + EntryCount(), path);
}

// Search order: localized in the pack, plain in the pack, localized on disk, plain on disk. A
// plain packed file therefore wins over a loose localized one.
const void* CGamePack::OpenFile(const char* path, uint32_t* size)
{
    if (!path)
        return nullptr;
    if (const PackEntry* e = FindInPack(path))
    {
        if (size)
            *size = e->Size;
        return m_Pack + e->Offset;
    }
    if (m_HasLanguage)
    {
        const std::string local = std::string(kLanguageFolder) + "/" + m_Language + "/" + path;
        if (const void* p = MapFileA(local.c_str(), size))
            return p;
    }
    return MapFileA(path, size);
}

void CGamePack::CloseFile(const void* data)
{
    const unsigned char* p = static_cast<const unsigned char*>(data);
    // An empty file stored last in the pack points exactly at its end.
    if (m_Pack && p > m_Pack && p <= m_Pack + m_PackSize)
        return;
    // Everything outside the pack, null included, goes to UnmapFile, which ignores addresses it
    // does not know.
    UnmapFile(data);
}

uint32_t CGamePack::GetFileSize(const void* data) const
{
    const unsigned char* p = static_cast<const unsigned char*>(data);
    if (m_Pack && p > m_Pack + kPackHeaderSize && p <= m_Pack + m_PackSize)
        return ReadU32(p - 4);
    return GetMappingSize(data);
}

bool CGamePack::FileExists(const char* path) const
{
    if (!path)
        return false;
    if (FindInPack(path))
        return true;
    if (m_HasLanguage)
    {
        const std::string local = std::string(kLanguageFolder) + "/" + m_Language + "/" + path;
        if (AccessA(local.c_str(), F_OK) == 0)
            return true;
    }
    return AccessA(path, F_OK) == 0;
}

bool CGamePack::HasLocalizedFile(const char* path) const
{
    if (!m_HasLanguage || !path)
        return false;
    if (m_Pack)
    {
        char composed[kPackMaxPath + 1];
        if (m_LanguageFirst && LanguagePath(path, composed, sizeof composed) &&
            FindEntry(m_LanguageFirst, m_LanguageEnd, composed))
            return true;
        // Mirrors the order in OpenFile: a plain packed entry hides a loose localized file, so the
        // answer is false even if that file exists.
        if (FindEntry(Directory(), Directory() + EntryCount(), path))
            return false;
    }
    const std::string local = std::string(kLanguageFolder) + "/" + m_Language + "/" + path;
    return AccessA(local.c_str(), F_OK) == 0;
}

void CGamePack::EnumFiles(const char* folder, EnumFilesCallback callback, void* user) const
{
    if (!callback || !folder)
        return;
    if (m_Pack)
    {
        // The folder is matched as a text prefix, so files in nested folders are listed too,
        // unlike in the disk listing below. An empty folder lists the whole pack.
        if (folder[0])
            FindFolderRange(folder, callback, user, nullptr, nullptr);
        else
        {
            const PackEntry* dir = Directory();
            for (uint32_t i = 0, n = EntryCount(); i < n; ++i)
                callback(user, dir[i].Path);
        }
        return;
    }
    if (folder[0])
        EnumDiskFolder(folder, callback, user);
}

// Gives the offset from the start of the pack file. The result is -1 for a file that exists only
// on disk, even though OpenFile can open it.
int64_t CGamePack::GetFileLocation(const char* path, uint32_t* size) const
{
    const PackEntry* e = FindInPack(path);
    if (!e)
        return -1;
    if (size)
        *size = e->Size;
    return e->Offset;
}

void CGamePack::Preload()
{
    // The platform's background task runs nothing here, so the pages are not
    // touched ahead of use.
}

// Takes the first non-empty variable and normalizes it: "pt_BR.UTF-8" is cut to "pt_BR" and
// becomes "pt-br". The buffer must hold at least 64 characters, as up to 63 are written plus the
// terminator. It stays empty for no setting, "C" or "POSIX".
bool CGamePack::GetCurrentUserPreferredLanguage(char* buffer)
{
    buffer[0] = 0;
    const char* value = nullptr;
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
    {
        const char* v = std::getenv(name);
        if (v && v[0])
        {
            value = v;
            break;
        }
    }
    if (!value)
        return true;
    // "de:en" lists several languages: the first one is preferred.
    std::string lang(value, std::strcspn(value, ":.@"));
    if (lang == "C" || lang == "POSIX")
        return true;
    // Only letters, digits and "-" survive, so the language can never reach
    // outside "!langs/<language>/" when it is pasted into a path.
    size_t n = 0;
    for (char c : lang)
    {
        if (n >= 63)
            break;
        c = c == '_' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')
            buffer[n++] = c;
    }
    buffer[n] = 0;
    return true;
}

} // namespace misc
} // namespace qv
