#pragma once
// The process-wide store of clip descriptions: one contiguous clip image that
// holds an index sorted by clip id and, behind it, one record per clip with its
// object records, keypoints, sound points and path points. The image is either
// the cache file "properties/clips.bindump" used in place (after validation) or
// built from the clip XML files; the same bytes are the cache file's content,
// so the record layouts below are a file format (all numbers little-endian,
// texts as images of qv::String).
//
// Image layout:
//   0   u32 magic 'C','L','P',1 (0x01504C43)
//   4   u32 clip count n
//   8   n x IndexEntry (100 bytes), sorted ascending by id
//   ... clip records in index order
// Clip record: s32 size (up to and including the end marker), S88 id, view
// x, y, w, h (f32), object records, s32 0 (end marker).
// Object record: 276-byte ClipObjectBase header, type block, keypoints
// (72 bytes each), sound points (100 bytes each).
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "qv/graphics/Color.h"
#include "qv/misc/Poly.h"
#include "qv/misc/String.h"
#include "qv/misc/Vector.h"

namespace qv {
namespace misc {
namespace anim {

class CClipsLoader
{
public:
    typedef qv::String<char, 88> Id;

    /// Object record types.
    enum ObjectTypes
    {
        TypePath = 1,
        TypeImage = 2,
        TypeParticle = 3,
        TypeClip = 4,
        TypeText = 5
    };

    /// Limits of one object (the counts are stored in bytes).
    static constexpr int MaxKeyPoints = 255;
    static constexpr int MaxSoundPoints = 255;
    static constexpr int MaxPathPoints = 255;
    static constexpr uint32_t Magic = 0x01504C43u;

    /// One path point: controls and anchor in the path's local unit square.
    struct PathPoint
    {
        Vector<float> Control1;
        Vector<float> Control2;
        Vector<float> Anchor;
    };

    /// One sound point: a time (ms into the track) and a sound type name.
    struct SoundPoint
    {
        int32_t Time;
        Id Name;
    };

    /// Type block of a path: closed flag, point count, then the points.
    struct PathBlock
    {
        uint8_t Closed;
        uint8_t PointCount;
        uint8_t Unused[2];
        const PathPoint* GetPoints() const { return reinterpret_cast<const PathPoint*>(this + 1); }
    };
    struct ImageBlock
    {
        Id ImageId;
    };
    struct ParticleBlock
    {
        Id ParticleId;
        int32_t AdvanceTime; ///< ms
        uint8_t FixedEmitter;
        uint8_t Scale;
        uint8_t Unused[2];
    };
    struct ClipBlock
    {
        Id ClipId;
    };
    struct TextBlock
    {
        Id FontId;
        int32_t TextFlags;
        float Bounds[4]; ///< x, y, width, height
        Id BackgroundId;
        qv::graphics::Color BackgroundColor;
        float Insets[4]; ///< left, top, right, bottom
        qv::String<char, 56> Text;
    };

    /// The common header of an object record.
    struct ClipObjectBase
    {
        /// One keyframe of an object's track.
        struct KeyPoint
        {
            int32_t Time;           ///< ms from the start of the track
            Vector<float> Pos;
            float PathPos;          ///< fraction of the path's length
            Poly<4> Polygon;
            float Angle;            ///< radians
            qv::graphics::Color Colour;
            int32_t FlipFlags;
            int32_t CustomFlags;
            uint8_t Interpolate;    ///< 1: blend towards the next keypoint; 0: hold
            uint8_t Unused[3];
        };

        int32_t Size; ///< header + type block + keypoints + sound points
        int32_t Type;
        Id ObjectId;
        Vector<float> Pos;
        Poly<4> Polygon;
        float Angle;
        qv::graphics::Color Colour;
        int32_t FlipFlags;
        int32_t UserFlags;
        int32_t AnimationType;
        int32_t AnimationDirection;
        Id PathId;
        uint8_t SnapToPath;
        uint8_t AdditiveBlend;
        uint8_t Visible;
        uint8_t KeyPointCount;
        uint8_t SoundPointCount;
        uint8_t Unused[3];

        /// Bytes of the type block of this record (0 for an unknown type).
        size_t GetTypeBlockSize() const { return TypeBlockSize(Type, Type == TypePath ? GetPathBlock()->PointCount : 0); }
        const void* GetTypeBlock() const { return this + 1; }
        const PathBlock* GetPathBlock() const { return static_cast<const PathBlock*>(GetTypeBlock()); }
        const ImageBlock* GetImageBlock() const { return static_cast<const ImageBlock*>(GetTypeBlock()); }
        const ParticleBlock* GetParticleBlock() const { return static_cast<const ParticleBlock*>(GetTypeBlock()); }
        const ClipBlock* GetClipBlock() const { return static_cast<const ClipBlock*>(GetTypeBlock()); }
        const TextBlock* GetTextBlock() const { return static_cast<const TextBlock*>(GetTypeBlock()); }
        const KeyPoint* GetKeyPoints() const
        {
            return reinterpret_cast<const KeyPoint*>(reinterpret_cast<const char*>(this + 1) + GetTypeBlockSize());
        }
        const SoundPoint* GetSoundPoints() const
        {
            return reinterpret_cast<const SoundPoint*>(GetKeyPoints() + KeyPointCount);
        }
    };
    typedef ClipObjectBase::KeyPoint KeyPoint;

    /// The fixed head of a clip record; object records follow it.
    struct ClipRecord
    {
        int32_t Size;
        Id ClipId;
        float X, Y, W, H; ///< view rectangle
        const ClipObjectBase* FirstObject() const { return reinterpret_cast<const ClipObjectBase*>(this + 1); }
        /// The object after `o`, or null at the end marker.
        const ClipObjectBase* NextObject(const ClipObjectBase* o) const
        {
            const ClipObjectBase* n =
                reinterpret_cast<const ClipObjectBase*>(reinterpret_cast<const char*>(o) + o->Size);
            return n->Size == 0 ? nullptr : n;
        }
        const ClipObjectBase* Objects() const { return FirstObject()->Size == 0 ? nullptr : FirstObject(); }
    };

    struct IndexEntry
    {
        Id ClipId;
        uint32_t Offset; ///< of the clip record from the start of the image
    };

    /// Size of a type block; path blocks grow with their point count.
    static size_t TypeBlockSize(int type, int pathPoints);

    /// The one loader (created empty on first use, never destroyed).
    static CClipsLoader& Instance();

    CClipsLoader() = default;
    ~CClipsLoader();
    CClipsLoader(const CClipsLoader&) = delete;
    CClipsLoader& operator=(const CClipsLoader&) = delete;

    /// Fills the image: the validated cache "properties/clips.bindump" when it
    /// exists, else "properties/clips.xml", else every "clips/*.xml" but
    /// "clips/groups.xml". Clips breaking a limit are left out (logged).
    /// @warning releases the previous image: no clip may hold records then.
    /// Returns true when an image is held afterwards.
    bool Load();
    /// The clip record of that id, or null.
    const ClipRecord* FindClip(const Id& id) const;
    const ClipRecord* FindClip(const char* id) const { return FindClip(Id(id)); }
    /// Writes the image built from XML to "properties/clips.bindump" (whole or
    /// not at all); false when the image was not built here or writing failed.
    bool SaveCache() const;
    bool SaveCacheTo(const char* path) const;
    /// Parses one clip XML file into the pending clip map; false (logged) when
    /// the file cannot be read. Clips that break a limit are logged and skipped.
    bool LoadClipFile(const wchar_t* path);

    /// The image bytes (tests compare a built image with a read-back cache).
    const unsigned char* GetImage() const { return m_Image; }
    size_t GetImageSize() const { return m_ImageSize; }
    bool IsBuilt() const { return m_Built; }
    uint32_t GetClipCount() const;

    /// Checks an image before use: magic, index inside and sorted, every record
    /// and object record inside its parent with consistent sizes and counts,
    /// terminated strings, known types, ascending keypoint times. Logs the
    /// first problem found.
    static bool ValidateImage(const unsigned char* data, size_t size);

private:
    void Release();
    void BuildImage();

    const unsigned char* m_Image = nullptr;
    size_t m_ImageSize = 0;
    bool m_Built = false;
    /// Image built here (m_Built) or a copy of a misaligned cache.
    std::vector<unsigned char> m_Owned;
    /// The pack view of the cache when used in place.
    const void* m_PackView = nullptr;
    /// Clip records parsed from XML, by id, until BuildImage lays them out.
    std::map<std::string, std::vector<unsigned char>> m_Pending;
};

static_assert(sizeof(CClipsLoader::ClipObjectBase) == 276, "object header layout");
static_assert(offsetof(CClipsLoader::ClipObjectBase, ObjectId) == 8, "object header layout");
static_assert(offsetof(CClipsLoader::ClipObjectBase, Pos) == 104, "object header layout");
static_assert(offsetof(CClipsLoader::ClipObjectBase, Polygon) == 112, "object header layout");
static_assert(offsetof(CClipsLoader::ClipObjectBase, Angle) == 144, "object header layout");
static_assert(offsetof(CClipsLoader::ClipObjectBase, Colour) == 148, "object header layout");
static_assert(offsetof(CClipsLoader::ClipObjectBase, FlipFlags) == 156, "object header layout");
static_assert(offsetof(CClipsLoader::ClipObjectBase, AnimationDirection) == 168, "object header layout");
static_assert(offsetof(CClipsLoader::ClipObjectBase, PathId) == 172, "object header layout");
static_assert(offsetof(CClipsLoader::ClipObjectBase, SnapToPath) == 268, "object header layout");
static_assert(offsetof(CClipsLoader::ClipObjectBase, SoundPointCount) == 272, "object header layout");
static_assert(sizeof(CClipsLoader::KeyPoint) == 72, "keypoint layout");
static_assert(offsetof(CClipsLoader::KeyPoint, PathPos) == 12, "keypoint layout");
static_assert(offsetof(CClipsLoader::KeyPoint, Polygon) == 16, "keypoint layout");
static_assert(offsetof(CClipsLoader::KeyPoint, Angle) == 48, "keypoint layout");
static_assert(offsetof(CClipsLoader::KeyPoint, Colour) == 52, "keypoint layout");
static_assert(offsetof(CClipsLoader::KeyPoint, CustomFlags) == 64, "keypoint layout");
static_assert(offsetof(CClipsLoader::KeyPoint, Interpolate) == 68, "keypoint layout");
static_assert(sizeof(CClipsLoader::SoundPoint) == 100, "sound point layout");
static_assert(sizeof(CClipsLoader::PathPoint) == 24, "path point layout");
static_assert(sizeof(CClipsLoader::PathBlock) == 4, "path block layout");
static_assert(sizeof(CClipsLoader::ImageBlock) == 96, "image block layout");
static_assert(sizeof(CClipsLoader::ParticleBlock) == 104, "particle block layout");
static_assert(offsetof(CClipsLoader::ParticleBlock, AdvanceTime) == 96, "particle block layout");
static_assert(sizeof(CClipsLoader::ClipBlock) == 96, "clip block layout");
static_assert(sizeof(CClipsLoader::TextBlock) == 300, "text block layout");
static_assert(offsetof(CClipsLoader::TextBlock, Bounds) == 100, "text block layout");
static_assert(offsetof(CClipsLoader::TextBlock, BackgroundId) == 116, "text block layout");
static_assert(offsetof(CClipsLoader::TextBlock, BackgroundColor) == 212, "text block layout");
static_assert(offsetof(CClipsLoader::TextBlock, Insets) == 220, "text block layout");
static_assert(offsetof(CClipsLoader::TextBlock, Text) == 236, "text block layout");
static_assert(sizeof(CClipsLoader::ClipRecord) == 116, "clip record layout");
static_assert(sizeof(CClipsLoader::IndexEntry) == 100, "index entry layout");

} // namespace anim
} // namespace misc
} // namespace qv
