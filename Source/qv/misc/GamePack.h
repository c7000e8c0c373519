#pragma once
// The game data archive "game.pack" and the language overlay.
//
// File layout (little-endian, offsets from the start of the file):
//   0  'Q','V','P',1
//   4  u32 entry count N
//   8  u32 total size (= the file size)
//   12 N x PackEntry, sorted by path bytes as unsigned values (strcmp order)
//   .. file data; the u32 just before each file's data repeats its size
// Localised copies are entries "!langs/<language>/<path>"; "!" sorts before
// letters and digits, so they form one run ahead of the plain paths.
//
// Lookup order of OpenFile: pack language copy, pack plain entry, disk
// language copy, disk plain file. Pointers into the pack stay valid for the
// whole run; disk files are mapped until CloseFile.
#include <cstdint>

#include "qv/misc/FileSystem.h"

namespace qv {
namespace misc {

/// One directory record: the image of a qv::String<char,112> and two words.
struct PackEntry
{
    uint16_t Length;   ///< path length in bytes (at most 111)
    uint16_t Capacity; ///< 112; not read
    uint16_t Hash;     ///< fixed-string hash of the path, never 0
    uint16_t Reserved;
    char Path[112];    ///< zero-terminated
    uint32_t Size;     ///< file size in bytes
    uint32_t Offset;   ///< first data byte, from the start of the pack
};
static_assert(sizeof(PackEntry) == 128, "pack entry layout");

/// Pack magic and layout constants.
constexpr unsigned char kPackMagic[4] = {'Q', 'V', 'P', 1};
constexpr uint32_t kPackHeaderSize = 12;
constexpr uint32_t kPackMaxPath = 111;
/// Folder of the language copies.
constexpr const char* kLanguageFolder = "!langs";

/// Reader of game.pack (singleton, created on first use, never destroyed).
class CGamePack
{
public:
    /// The reader; the first call maps "game.pack" from the working directory.
    static CGamePack& Instance();
    /// Tests and tools: drops the current pack (and language) and builds the
    /// reader again from the archive at packPath (null: no archive at all),
    /// reading the preferred language from the environment again.
    static CGamePack& Reopen(const char* packPath = "game.pack");

    /// Read-only pointer to the complete contents (and their size), or null
    /// when the file is found nowhere. Release with CloseFile.
    const void* OpenFile(const char* path, uint32_t* size = nullptr);
    /// Nothing for data inside the pack; unmaps disk files.
    void CloseFile(const void* data);
    /// Size of data returned by OpenFile; 0 for an unknown pointer.
    uint32_t GetFileSize(const void* data) const;
    /// True when OpenFile would find the file; nothing is mapped.
    bool FileExists(const char* path) const;
    /// Whether a language copy of the path exists (in the pack, or on disk
    /// when the pack does not hold the plain path).
    bool HasLocalizedFile(const char* path) const;
    /// Calls back with every pack path starting with folder (all entries for
    /// an empty text), sub-folders included, in directory order. Without a
    /// pack a non-empty folder is listed on disk (its own files only).
    void EnumFiles(const char* folder, EnumFilesCallback callback, void* user) const;
    /// Offset of the file inside the pack (language copy first) and its size;
    /// -1 without a pack or when the pack lacks the path.
    int64_t GetFileLocation(const char* path, uint32_t* size) const;
    /// True when a pack is mapped.
    bool IsLoaded() const { return m_Pack != nullptr; }
    /// Counts the archives this reader has had: Reopen starts a new one, and
    /// pointers a cache took from OpenFile under another count are gone.
    uint32_t GetGeneration() const { return m_Generation; }
    /// Warm-up hint; background tasks run nothing on this platform.
    void Preload();

    /// The preferred language (lower case, at most 63 characters) from the
    /// environment: the first set of LANGUAGE, LC_ALL, LC_MESSAGES, LANG;
    /// "pt_BR.UTF-8" gives "pt-br"; "C" and "POSIX" give none. Only a-z, 0-9
    /// and "-" are kept. Returns true; the text is empty when none is set.
    static bool GetCurrentUserPreferredLanguage(char* buffer /* 64 bytes */);

    const char* GetLanguage() const { return m_Language; }
    bool HasLanguage() const { return m_HasLanguage; }

private:
    CGamePack() = default;
    CGamePack(const CGamePack&) = delete;
    CGamePack& operator=(const CGamePack&) = delete;

    void Load(const char* packPath);
    void Release();
    bool Validate(const char* name, const unsigned char* data, uint32_t size);
    const PackEntry* Directory() const;
    uint32_t EntryCount() const;
    bool FindLanguageFolder(const char* language);
    /// Entries of the contiguous run beginning with prefix; stores first/end.
    uint32_t FindFolderRange(const char* prefix, EnumFilesCallback callback, void* user, const PackEntry** first,
                             const PackEntry** end) const;
    const PackEntry* FindEntry(const PackEntry* first, const PackEntry* end, const char* path) const;
    const PackEntry* FindInPack(const char* path) const;
    bool LanguagePath(const char* path, char* out, size_t capacity) const;

    char m_Language[64] = {};
    bool m_HasLanguage = false;
    const PackEntry* m_LanguageFirst = nullptr;
    const PackEntry* m_LanguageEnd = nullptr;
    const unsigned char* m_Pack = nullptr;
    uint32_t m_PackSize = 0;
    uint32_t m_Generation = 0;
};

} // namespace misc
} // namespace qv
