#pragma once
// Texture declarations: every texture file ("surface") and every named image
// of "properties/resources.xml" as one flat, position-independent block, also
// stored as the binary cache "properties/resources.bindump".
//
// Block layout (little-endian, offsets from the start of the block):
//   0  'T','E','X', revision 1 | 4 S | 8 G | 12 N
//   16                       S surface records (136 bytes), sorted by path
//   16 + 136 S               G group records (104 bytes), document order
//   16 + 136 S + 104 G       N image index records (104 bytes), sorted by id
//   ... + 104 N              N image records (220 + 16 k bytes), id order
// Texts are fixed strings with their hashes filled in, so lookups never write
// into a cache used in place.
#include <cstddef>
#include <cstdint>

#include "qv/graphics/RenderTypes.h"
#include "qv/misc/String.h"

namespace qv {
namespace graphics {

struct TexDeclHeader
{
    char Magic[3];      ///< 'T','E','X'
    uint8_t Revision;   ///< 1
    uint32_t SurfaceCount;
    uint32_t GroupCount;
    uint32_t ImageCount;
};

struct TexSurfaceRecord
{
    qv::String<char, 120> Path;
    uint16_t Width;   ///< pixels (measured for grid images)
    uint16_t Height;
    uint16_t Format;  ///< surface format, low byte used
    uint16_t Flags;   ///< 16 = "!nearest" (set when a grid image measures the file)
};

struct TexGroupRecord
{
    qv::String<char, 88> Id;
    uint32_t Flags;   ///< 1 = "load_on_demand"
    uint32_t Parent;  ///< offset of the enclosing group record, 0 = none
};

struct TexImageIndexRecord
{
    qv::String<char, 88> Id;
    uint32_t Image;   ///< offset of the image record
    uint32_t Group;   ///< offset of the group record
};

/// Image record = frame table of a texture; `FrameCount` UVRects follow it.
struct TexImageRecord
{
    enum { MaxDurations = 32, MaxMapLength = 32 };
    /// Flags bit marking a table shared with others (never copied or freed).
    enum { FlagShared = 2 };

    qv::String<char, 88> Id;
    uint32_t AnimType;      ///< 0 none, 1 once, 2 loop, 3 pingpong, 4 backward loop, 5 backward pingpong
    uint32_t Flags;         ///< the group's flags word
    uint16_t FrameWidth;
    uint16_t FrameHeight;
    int16_t Durations[MaxDurations]; ///< ms; -1 after the last when fewer than 32
    uint8_t FrameMap[MaxMapLength];  ///< frames in playing order; 255 after the last
    uint32_t Group;         ///< offset of the group record
    uint32_t Surface;       ///< offset of the surface record
    uint8_t Cols;
    uint8_t Rows;
    uint8_t DurationCount;
    uint8_t MapLength;
    int16_t TotalDuration;  ///< sum of the durations of the mapped frames (wraps)
    uint16_t FrameCount;    ///< k

    UVRect* Frames() { return reinterpret_cast<UVRect*>(this + 1); }
    const UVRect* Frames() const { return reinterpret_cast<const UVRect*>(this + 1); }
    size_t ByteSize() const { return sizeof(TexImageRecord) + sizeof(UVRect) * FrameCount; }
};

static_assert(sizeof(TexDeclHeader) == 16, "declarations header");
static_assert(sizeof(TexSurfaceRecord) == 136, "surface record");
static_assert(sizeof(TexGroupRecord) == 104, "group record");
static_assert(sizeof(TexImageIndexRecord) == 104, "image index record");
static_assert(sizeof(TexImageRecord) == 220, "image record");
static_assert(offsetof(TexImageRecord, Durations) == 108 && offsetof(TexImageRecord, FrameMap) == 172 &&
                  offsetof(TexImageRecord, Group) == 204 && offsetof(TexImageRecord, Cols) == 212 &&
                  offsetof(TexImageRecord, TotalDuration) == 216 && offsetof(TexImageRecord, FrameCount) == 218,
              "image record layout");
static_assert(sizeof(UVRect) == 16, "frame rectangle");

/// The process-wide texture declarations.
class CTextureDeclarations
{
public:
    /// Most image parts (rectangles) one image may declare.
    enum { MaxParts = 512 };
    /// Size of the working block an XML file is built within (16 MiB).
    static constexpr size_t MaxBlockBytes = 16u << 20;

    CTextureDeclarations() = default;
    ~CTextureDeclarations();
    CTextureDeclarations(const CTextureDeclarations&) = delete;
    CTextureDeclarations& operator=(const CTextureDeclarations&) = delete;

    /// The one object (created empty on first use, never destroyed).
    static CTextureDeclarations& Instance();

    /// Releases the block held, then reads "properties/resources.bindump" or,
    /// only when that does not exist, "properties/resources.xml". A bindump
    /// that fails its checks is logged and gives false (no XML fallback).
    bool Load();
    /// Builds an owned block from a declaration file. On failure (missing
    /// file, broken XML, data beyond a limit) false, logged, and the block
    /// held before stays.
    bool LoadXml(const char* path);
    /// Takes a bindump image held in memory after checking every count,
    /// offset, record and text in it; the data is not copied and must outlive
    /// the object (owned = false). False (logged) when a check fails.
    bool UseBindump(const void* data, uint32_t size);
    /// Writes an owned block to "properties/resources.bindump" (temporary file,
    /// then rename). False when the block is not owned or writing fails.
    bool SaveBindump() const;
    /// The same to another path.
    bool SaveBindumpTo(const char* path) const;

    /// The block (null before a successful load) and its size in bytes.
    const uint8_t* GetData() const { return m_Data; }
    uint32_t GetSize() const { return m_Size; }
    bool IsOwned() const { return m_Owned; }

    uint32_t GetSurfaceCount() const;
    uint32_t GetGroupCount() const;
    uint32_t GetImageCount() const;
    const TexSurfaceRecord* GetSurface(uint32_t i) const;
    const TexGroupRecord* GetGroup(uint32_t i) const;
    const TexImageIndexRecord* GetIndex(uint32_t i) const;
    /// The image record an index record points at.
    const TexImageRecord* GetImage(const TexImageIndexRecord& index) const;
    /// Position of a surface record offset among the surface records, or -1.
    int SurfaceIndexOfOffset(uint32_t offset) const;

    /// The index record with that id, or null (binary search; writes nothing).
    const TexImageIndexRecord* FindImage(const qv::String<char, 88>& id) const;
    /// Position of a found index record among the index records.
    uint32_t IndexOf(const TexImageIndexRecord* index) const;

    /// Drops the block.
    void Clear();

private:
    const uint8_t* m_Data = nullptr;
    uint32_t m_Size = 0;
    bool m_Owned = false;
    bool m_FromPack = false;
};

} // namespace graphics
} // namespace qv
