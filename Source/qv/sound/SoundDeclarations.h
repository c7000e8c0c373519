#pragma once
// Sound declarations: "properties/sounds.xml", or its binary cache
// "properties/sounds.bindump" holding the same records, as one buffer:
//   "SNDS" | u32 count | count x 352-byte records (little-endian).
#include "qv/misc/String.h"

#include <cstddef>
#include <cstdint>

namespace qv {
namespace core {

/// One declaration record, laid out exactly as in the cache file.
struct SoundDeclaration
{
    qv::StringA120 File;     ///< lower case, "/" separators
    qv::StringA88 Id;
    qv::StringA88 Group;     ///< "group_template"
    float Balance;
    float Volume;
    int32_t Priority;
    int32_t Repeat;
    int32_t MaxConcurrent;   ///< "max_concurrent_sound_play"
    int32_t Flags;           ///< 1 = load on demand
    float ConcurrentDelay;   ///< ms
    float Speed;
};
static_assert(sizeof(SoundDeclaration) == 352, "sound declaration record layout");

class CSoundDeclarations
{
public:
    CSoundDeclarations() = default;
    ~CSoundDeclarations();
    CSoundDeclarations(const CSoundDeclarations&) = delete;
    CSoundDeclarations& operator=(const CSoundDeclarations&) = delete;

    /// Releases what it holds, then reads the cache when present and valid,
    /// else the XML. False only when neither can be read.
    bool Load();
    /// Builds the buffer from an XML file (through the game pack).
    bool ParseXml(const char* path);
    /// Takes a cache file's data when it is valid (magic, size for the count,
    /// string lengths within their capacities); false (logged) otherwise.
    bool ReadCache(const char* path);
    /// Writes the buffer to "properties/sounds.bindump" (temporary file, then
    /// rename); false when the buffer came from the cache or writing fails.
    bool SaveBinaryCache(const char* path = "properties/sounds.bindump") const;

    const void* GetData() const { return m_Data; }
    uint32_t GetSize() const { return m_Size; }
    /// Records in the buffer (0 when empty).
    uint32_t GetCount() const;
    /// Record i, copied out (the buffer may be unaligned).
    SoundDeclaration GetRecord(uint32_t i) const;

private:
    void Release();

    const void* m_Data = nullptr;
    uint32_t m_Size = 0;
    bool m_Owned = false;
};

} // namespace core
} // namespace qv
