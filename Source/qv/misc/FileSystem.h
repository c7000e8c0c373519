#pragma once
// The file layer: streams, access tests, whole-file read-only mappings and the
// small path helpers the loaders use.
//
// Paths are UTF-8 bytes on disk. Wide paths (UTF-32) are converted with UTF-8
// and get their backslashes turned into slashes first. Whole data files are
// normally read through qv::misc::CGamePack (qv/misc/GamePack.h), which falls
// back to MapFileA for loose files.
//
// Every operation refuses a path that does not fit its work buffer (at least
// 4095 UTF-8 bytes or 1023 wide characters) instead of cutting it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <list>
#include <string>

/// Longest UTF-8 path (bytes, terminator excluded) the layer hands to the system.
constexpr size_t kMaxPathBytes = 4095;
/// Longest wide path (characters, terminator excluded) the wide helpers accept.
constexpr size_t kMaxPathChars = 1023;
/// Number of simultaneous whole-file mappings.
constexpr int kFileMappingSlots = 256;

/// Callback of the folder listings: user value and the listed path (UTF-8).
typedef void (*EnumFilesCallback)(void* user, const char* path);

/// Converts a wide path to UTF-8 into out (capacity bytes, terminator
/// included), backslashes replaced by slashes. False when it does not fit.
bool WidePathToUtf8(const wchar_t* path, char* out, size_t capacity);
/// Converts a UTF-8 path to wide text.
std::wstring Utf8ToWidePath(const char* path);

/// fopen of the converted path; the mode ("rb", "wb", "wt" ...) is ASCII.
/// Null when the file cannot be opened or the path is too long.
FILE* OpenFileW(const wchar_t* path, const wchar_t* mode);
/// fopen after replacing backslashes by slashes.
FILE* OpenFileA(const char* path, const char* mode);

/// access(2) of the path with mode F_OK, R_OK, W_OK (or'ed); 0 = allowed.
int AccessW(const wchar_t* path, int mode);
int AccessA(const char* path, int mode);
/// Deletes a file; a failure is not reported.
void RemoveFileW(const wchar_t* path);

/// Maps the whole file read-only. Returns its first byte and stores its size
/// (when size is given), or null when the file cannot be opened, is larger
/// than 4 GiB - 1, or all mapping slots are taken. An empty file maps to a
/// valid, unreadable address with size 0.
const void* MapFileW(const wchar_t* path, uint32_t* size = nullptr);
/// As MapFileW for a UTF-8 path, taken exactly as given.
const void* MapFileA(const char* path, uint32_t* size = nullptr);
/// Releases the mapping that starts at address; any other address (null
/// included) is ignored.
void UnmapFile(const void* address);
/// Size of the mapping that starts at address; 0 when none does.
uint32_t GetMappingSize(const void* address);

/// True when the file can be read (the path is converted without replacing
/// backslashes).
bool FileExistsW(const wchar_t* path);

/// Pointer to the last "." of the whole text (the search does not stop at a
/// separator: "dir.d/name" gives ".d/name"), or to the terminator when there is
/// none or the text is shorter than 2 characters.
const wchar_t* GetExtensionW(const wchar_t* text);
/// Cuts the last component in place: "a/b/c.xml" -> "a/b" (true). A text that
/// ends in a separator or is shorter than 2 characters is left alone (false);
/// without a separator after the first character the text becomes empty (true).
bool StripLastComponentW(wchar_t* text);
/// The part after the last separator; the whole text when there is none or the
/// text ends in a separator.
const wchar_t* GetLastComponentW(const wchar_t* text);
/// True for a non-null path not starting with "/".
bool IsRelativePathW(const wchar_t* text);
/// Appends "/" (when the buffer holds at least 2 characters and does not end
/// in "/" or "\") and then text. The buffer holds capacity characters,
/// terminator included; false and the buffer unchanged when the result would
/// not fit.
bool AppendPathW(wchar_t* buffer, size_t capacity, const wchar_t* text);

/// The working directory as wide text into buffer (capacity characters,
/// terminator included); false when it cannot be read or does not fit.
bool GetWorkingDirectoryW(wchar_t* buffer, size_t capacity);
/// chdir to the path: 0 on success, -1 on failure (logged on channel "core").
int SetWorkingDirectoryW(const wchar_t* path);
/// Creates every folder along the path (mode 0777). True when the whole path
/// exists as a folder afterwards; a failure is logged on channel "core".
bool CreateFolderPathW(const wchar_t* path);

/// Lists the files of the folder of a mask such as "clips/*.xml": every entry
/// that is not a folder and whose name ends in the mask's extension (all
/// entries when the mask has none), appended as folder "/" name. No recursion,
/// no sorting; a mask without a folder part lists nothing.
void EnumFilesW(const wchar_t* mask, std::list<std::wstring>& out);
/// Calls back with "folder/name" for every entry of one disk folder that is
/// not a folder itself. An empty folder text lists nothing.
void EnumDiskFolder(const char* folder, EnumFilesCallback callback, void* user);

namespace qv {
namespace misc {

/// FileExistsW of the path.
bool CheckExistPath(const std::wstring& path);
/// Nothing to do on this platform; the game calls it after writing a save.
void SetNamedFullAccess(const std::wstring& path, bool full);
/// Joins two path parts as AppendPathW does: "data" + "x.xml" -> "data/x.xml",
/// "" + "x" -> "x", and a one-character first part gets no separator ("a" +
/// "b" -> "ab").
std::wstring AppendPath(const std::wstring& a, const std::wstring& b);
/// Forwards to EnumFilesW.
void EnumFiles(std::list<std::wstring>& out, const wchar_t* mask);

} // namespace misc
} // namespace qv
