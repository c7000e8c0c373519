/*
 * Wraps POSIX file and folder calls for wide and narrow paths, and cuts and joins path texts. Most
 * wide paths go through WidePathToUtf8, which converts them into a bounded buffer with forward
 * slashes before the system call. Mapped files share the fixed table g_Mappings: MapUtf8 fills a
 * slot, and UnmapFile must later get the same address to free it. The enumeration functions list
 * one folder without descending into others.
 */
#include "qv/misc/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cwchar>
#include <vector>

#include "qv/diag/Log.h"
#include "qv/misc/StringUtils.h"

namespace {

// One slot of the table. Address is also the key by which UnmapFile and GetMappingSize find the
// slot.
struct FileMapping
{
    const void* Address; // null marks a free slot
    uint32_t Size;
    int Descriptor;      // -1 for an empty file (nothing kept open)
};

// Static storage starts zeroed, so all slots are free at the beginning. The slot count limits how
// many files can be mapped at once.
FileMapping g_Mappings[kFileMappingSlots];
// Stand-in addresses for empty files: mmap refuses a length of 0, yet an empty
// file is a file, so it gets a unique address that is never read.
unsigned char g_EmptyFiles[kFileMappingSlots];

size_t WideLength(const wchar_t* text)
{
    return std::wcslen(text);
}

bool IsSeparator(wchar_t c)
{
    return c == L'/' || c == L'\\';
}

// capacity includes the terminating zero. A path that does not fit is refused whole and never cut,
// since a shortened path could name another file; out is then left untouched.
bool ToUtf8Bounded(const wchar_t* path, size_t count, bool replaceBackslashes, char* out, size_t capacity)
{
    std::string utf8 = qv::misc::ConvertWideToUtf8(std::wstring(path, count));
    if (utf8.size() + 1 > capacity)
        return false;
    // Replacing after the conversion is sound because the bytes of a multi-byte UTF-8 character
    // are all above 127 and cannot equal a backslash.
    if (replaceBackslashes)
        std::replace(utf8.begin(), utf8.end(), '\\', '/');
    std::memcpy(out, utf8.c_str(), utf8.size() + 1);
    return true;
}

// Limits the length without the terminator. On a too long path out has already been overwritten,
// so callers use it only after true.
bool NarrowPath(const char* path, std::string& out)
{
    if (!path)
        return false;
    out = path;
    if (out.size() > kMaxPathBytes)
        return false;
    std::replace(out.begin(), out.end(), '\\', '/');
    return true;
}

const void* MapUtf8(const char* path, uint32_t* size)
{
    // The slot is sought before the file is opened, so a full table fails without touching the
    // disk.
    int slot = -1;
    for (int i = 0; i < kFileMappingSlots; ++i)
    {
        if (!g_Mappings[i].Address)
        {
            slot = i;
            break;
        }
    }
    if (slot < 0 || !path)
        return nullptr;

    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st;
    // Folders and devices are refused, and so are sizes that do not fit the 32-bit Size.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > static_cast<off_t>(UINT32_MAX))
    {
        ::close(fd);
        return nullptr;
    }
    FileMapping& m = g_Mappings[slot];
    m.Size = static_cast<uint32_t>(st.st_size);
    if (m.Size == 0)
    {
        ::close(fd);
        // The -1 tells UnmapFile that there is neither a mapping nor a descriptor to release.
        m.Descriptor = -1;
        m.Address = &g_EmptyFiles[slot];
    }
    else
    {
        void* p = ::mmap(nullptr, m.Size, PROT_READ, MAP_SHARED, fd, 0);
        if (p == MAP_FAILED)
        {
            ::close(fd);
            // Address is still null here, so the slot remains free.
            m.Size = 0;
            return nullptr;
        }
        // The descriptor stays open with the mapping and is closed by UnmapFile.
        m.Descriptor = fd;
        m.Address = p;
    }
    if (size)
        *size = m.Size;
    return m.Address;
}

FileMapping* FindMapping(const void* address)
{
    // Null must be refused first: it would otherwise match the first free slot.
    if (!address)
        return nullptr;
    for (FileMapping& m : g_Mappings)
        if (m.Address == address)
            return &m;
    return nullptr;
}

bool IsFolder(const std::string& path)
{
    // stat follows symbolic links, so a link to a folder counts as a folder.
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

bool WidePathToUtf8(const wchar_t* path, char* out, size_t capacity)
{
    if (!path || !out || capacity == 0)
        return false;
    return ToUtf8Bounded(path, WideLength(path), true, out, capacity);
}

std::wstring Utf8ToWidePath(const char* path)
{
    return path ? qv::misc::ConvertUtf8ToWide(path) : std::wstring();
}

FILE* OpenFileW(const wchar_t* path, const wchar_t* mode)
{
    char utf8[kMaxPathBytes + 1];
    // A null path needs no test of its own, because WidePathToUtf8 refuses it.
    if (!mode || !WidePathToUtf8(path, utf8, sizeof utf8))
        return nullptr;
    char ascii[128];
    // Mode letters are plain ASCII, so each is narrowed to 7 bits. The loop leaves room for the
    // terminator.
    size_t n = 0;
    for (; mode[n] && n < sizeof ascii - 1; ++n)
        ascii[n] = static_cast<char>(mode[n] & 0x7F);
    ascii[n] = 0;
    return std::fopen(utf8, ascii);
}

FILE* OpenFileA(const char* path, const char* mode)
{
    std::string p;
    if (!mode || !NarrowPath(path, p))
        return nullptr;
    return std::fopen(p.c_str(), mode);
}

// A path that cannot be converted gives -1, the same as a failed access, but without setting errno
// for it.
int AccessW(const wchar_t* path, int mode)
{
    char utf8[kMaxPathBytes + 1];
    if (!WidePathToUtf8(path, utf8, sizeof utf8))
        return -1;
    return ::access(utf8, mode);
}

int AccessA(const char* path, int mode)
{
    std::string p;
    if (!NarrowPath(path, p))
        return -1;
    return ::access(p.c_str(), mode);
}

void RemoveFileW(const wchar_t* path)
{
    char utf8[kMaxPathBytes + 1];
    if (WidePathToUtf8(path, utf8, sizeof utf8))
        ::unlink(utf8);
}

const void* MapFileW(const wchar_t* path, uint32_t* size)
{
    char utf8[kMaxPathBytes + 1];
    if (!WidePathToUtf8(path, utf8, sizeof utf8))
        return nullptr;
    return MapUtf8(utf8, size);
}

const void* MapFileA(const char* path, uint32_t* size)
{
    return MapUtf8(path, size);
}

void UnmapFile(const void* address)
{
    // Null and addresses that are not in the table are ignored.
    FileMapping* m = FindMapping(address);
    if (!m)
        return;
    if (m->Descriptor >= 0)
    {
        ::munmap(const_cast<void*>(m->Address), m->Size);
        ::close(m->Descriptor);
    }
    // Clearing Address frees the slot, so it comes after munmap, which still needs the old address
    // and size.
    m->Address = nullptr;
    m->Size = 0;
    m->Descriptor = -1;
}

// 0 means either an empty file or an address that is not mapped.
uint32_t GetMappingSize(const void* address)
{
    const FileMapping* m = FindMapping(address);
    return m ? m->Size : 0;
}

bool FileExistsW(const wchar_t* path)
{
    if (!path)
        return false;
    char utf8[kMaxPathBytes + 1];
    // Passing false keeps backslashes as ordinary characters of the name, unlike in the other wide
    // functions. The test asks for read permission: an unreadable file gives false, a readable
    // folder true.
    if (!ToUtf8Bounded(path, WideLength(path), false, utf8, sizeof utf8))
        return false;
    return ::access(utf8, R_OK) == 0;
}

// Returns a pointer into text, starting at the dot. Without a dot it points at the terminator, so
// the result is an empty string and not null.
const wchar_t* GetExtensionW(const wchar_t* text)
{
    const size_t n = WideLength(text);
    if (n < 2)
        return text + n;
    const wchar_t* dot = std::wcsrchr(text, L'.');
    return dot ? dot : text + n;
}

// Cuts in place: "a/b" becomes "a". Text shorter than two characters or ending in a separator
// returns false and stays unchanged.
bool StripLastComponentW(wchar_t* text)
{
    const size_t n = WideLength(text);
    if (n < 2)
        return false;
    if (IsSeparator(text[n - 1]))
        return false;
    for (size_t i = n - 1; i >= 1; --i)
    {
        if (IsSeparator(text[i]))
        {
            text[i] = 0;
            return true;
        }
    }
    // The first character is never looked at: "c.xml" and "/c" both end empty.
    text[0] = 0;
    return true;
}

// Returns a pointer into text, or the whole text when it has no separator or ends in one. Here the
// first character is looked at, so "/c" gives "c".
const wchar_t* GetLastComponentW(const wchar_t* text)
{
    const size_t n = WideLength(text);
    if (n == 0 || IsSeparator(text[n - 1]))
        return text;
    // The decrement inside the condition lets the unsigned index reach 0 without wrapping around.
    for (size_t i = n; i-- > 0;)
        if (IsSeparator(text[i]))
            return text + i + 1;
    return text;
}

bool IsRelativePathW(const wchar_t* text)
{
    // Empty text counts as relative; null gives false.
    return text && text[0] != L'/';
}

bool AppendPathW(wchar_t* buffer, size_t capacity, const wchar_t* text)
{
    if (!buffer || !text)
        return false;
    const size_t n = WideLength(buffer);
    const size_t add = WideLength(text);
    // A buffer of fewer than two characters gets no separator: "ab" and "c" give "ab/c", while "/"
    // and "c" give "/c".
    const bool separator = n >= 2 && !IsSeparator(buffer[n - 1]);
    const size_t total = n + (separator ? 1 : 0) + add;
    // Tested before the first write, so a failure leaves the buffer as it was.
    if (total + 1 > capacity)
        return false;
    size_t at = n;
    if (separator)
        buffer[at++] = L'/';
    // The overlapping form of the copy is used, so text may lie inside buffer.
    std::wmemmove(buffer + at, text, add);
    buffer[total] = 0;
    return true;
}

bool GetWorkingDirectoryW(wchar_t* buffer, size_t capacity)
{
    if (!buffer || capacity == 0)
        return false;
    std::vector<char> cwd(kMaxPathBytes + 1);
    if (!::getcwd(cwd.data(), cwd.size()))
        return false;
    const std::wstring wide = Utf8ToWidePath(cwd.data());
    // The size includes the terminator, and a buffer that is too small is not written to.
    if (wide.size() + 1 > capacity)
        return false;
    std::wmemcpy(buffer, wide.c_str(), wide.size() + 1);
    return true;
}

// Changes the directory of the whole process, so later relative paths in all threads resolve
// against it.
int SetWorkingDirectoryW(const wchar_t* path)
{
    char utf8[kMaxPathBytes + 1];
    if (!WidePathToUtf8(path, utf8, sizeof utf8))
    {
        qv::diag::CLog::Instance().Write("core", qv::diag::LogWarning, "SetWorkingDirectory: path too long");
        return -1;
    }
    if (::chdir(utf8) != 0)
    {
        qv::diag::CLog::Instance().Write("core", qv::diag::LogWarning, "SetWorkingDirectory(%s) failed: %s", utf8,
                                         std::strerror(errno));
        return -1;
    }
    return 0;
}

bool CreateFolderPathW(const wchar_t* path)
{
    char utf8[kMaxPathBytes + 1];
    if (!WidePathToUtf8(path, utf8, sizeof utf8) || !utf8[0])
    {
        qv::diag::CLog::Instance().Write("core", qv::diag::LogWarning, "CreateFolderPath: invalid or too long path");
        return false;
    }
    std::string p = utf8;
    // Every prefix up to a separator, then the whole path; existing folders
    // (and the empty prefix of an absolute path) simply fail to be made.
    for (size_t i = 0; i < p.size(); ++i)
        if (p[i] == '/' && i > 0)
            ::mkdir(p.substr(0, i).c_str(), 0777);
    ::mkdir(p.c_str(), 0777);
    // Success is judged by the folder being there and not by the mkdir results, so an existing
    // folder is a success and a file of that name a failure.
    if (!IsFolder(p))
    {
        qv::diag::CLog::Instance().Write("core", qv::diag::LogWarning, "CreateFolderPath(%s) failed: %s", p.c_str(),
                                         std::strerror(errno));
        return false;
    }
    return true;
}

void EnumFilesW(const wchar_t* mask, std::list<std::wstring>& out)
{
    if (!mask)
        return;
    const size_t n = WideLength(mask);
    if (n > kMaxPathChars)
        return;
    std::wstring folderW(mask, n);
    StripLastComponentW(&folderW[0]);
    // StripLastComponentW only writes a zero into the string, so its length has to be brought in
    // line.
    folderW.resize(WideLength(folderW.c_str()));
    std::replace(folderW.begin(), folderW.end(), L'\\', L'/');
    // Without a dot the pattern is empty, and all file names match.
    const std::wstring pattern = GetExtensionW(mask);

    const std::string folder = qv::misc::ConvertWideToUtf8(folderW);
    if (folder.empty() || folder.size() > kMaxPathBytes)
        return;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    while (const dirent* e = ::readdir(dir))
    {
        const std::string full = folder + "/" + e->d_name;
        struct stat st;
        // Entries that cannot be examined, such as dangling links, are skipped along with folders.
        if (::stat(full.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
            continue;
        const std::wstring name = Utf8ToWidePath(e->d_name);
        // The name must end in the pattern: "a.xml.bak" is not an ".xml" file.
        if (name.size() >= pattern.size() && name.compare(name.size() - pattern.size(), pattern.size(), pattern) == 0)
            out.push_back(folderW + L"/" + name);
    }
    ::closedir(dir);
}

void EnumDiskFolder(const char* folder, EnumFilesCallback callback, void* user)
{
    std::string f;
    if (!callback || !NarrowPath(folder, f) || f.empty())
        return;
    // For "/" this leaves an empty string: opendir then gets "/" explicitly, and the full names
    // become "/name" and not "//name".
    if (f.back() == '/')
        f.pop_back();
    DIR* dir = ::opendir(f.empty() ? "/" : f.c_str());
    if (!dir)
        return;
    while (const dirent* e = ::readdir(dir))
    {
        const std::string full = f + "/" + e->d_name;
        struct stat st;
        if (::stat(full.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
            continue;
        // The pointer is valid only during the call; a callback that keeps the path must copy it.
        callback(user, full.c_str());
    }
    ::closedir(dir);
}

namespace qv {
namespace misc {

bool CheckExistPath(const std::wstring& path)
{
    return FileExistsW(path.c_str());
}

void SetNamedFullAccess(const std::wstring&, bool)
{
}

std::wstring AppendPath(const std::wstring& a, const std::wstring& b)
{
    // Follows the separator rule of AppendPathW, but in a growing string, so it has no length
    // limit and cannot report failure.
    std::wstring out = a;
    if (out.size() >= 2 && !IsSeparator(out.back()))
        out += L'/';
    out += b;
    return out;
}

void EnumFiles(std::list<std::wstring>& out, const wchar_t* mask)
{
    EnumFilesW(mask, out);
}

} // namespace misc
} // namespace qv
