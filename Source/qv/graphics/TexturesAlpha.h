#pragma once
// Alpha masks of named images: whether a pixel of an image is opaque, read
// from "properties/texturesalpha.bindump" through the game pack (used in place).
//
// File layout (little-endian):
//   0  'A','P','H', revision 1 | 4 record count N
//   8  N records of 112 bytes, sorted by image id:
//        0 id (fixed string of capacity 88, 96 bytes) | 96 u16 width | 98 u16 height
//        100 u32 offset of the run data from the start of the file | 104 u32 byte length of the run data
//        108 u8 uniform flag | 109 u8 uniform value (non-zero: opaque) | 110 u8 row-major flag | 111 unused
//   run data: u16 words, bits 0-14 a run length in pixels, bit 15 the value of the run.
// Every record is checked when the file is loaded (id, offsets and lengths
// inside the file), so lookups never read outside it.
#include <cstddef>
#include <cstdint>

#include "qv/misc/String.h"

namespace qv {
namespace graphics {

class CTexture;

class CTexturesAlpha
{
public:
    static constexpr uint8_t Revision = 1;
    static constexpr size_t HeaderSize = 8;
    static constexpr size_t RecordSize = 112;

    /// The one instance; the first call loads the file.
    static CTexturesAlpha& Instance();

    /// Releases what was loaded and maps the file again. A missing file leaves
    /// nothing loaded; a file with another magic or revision, or with a record
    /// that does not fit the file, is logged (channel "textures_alpha") and
    /// released. @return true when a file is held.
    bool Load();
    bool IsLoaded() const { return m_Data != nullptr; }

    /// Whether the pixel (x, y) of the image is opaque. False for an unknown
    /// image, a pixel outside it or one past the end of its runs.
    bool IsOpaque(const qv::String<char, 88>& id, int x, int y) const;
    /// The same for the image whose id is in the texture's frame table.
    bool IsOpaque(const CTexture& texture, int x, int y) const;

    /// Checks a whole file image. @return false, with the reason, when it cannot be used.
    static bool Validate(const void* data, size_t size, const char** reason);

private:
    CTexturesAlpha();
    ~CTexturesAlpha();
    CTexturesAlpha(const CTexturesAlpha&) = delete;
    CTexturesAlpha& operator=(const CTexturesAlpha&) = delete;

    void Release();
    /// The record of the id (binary search over the sorted records), or null.
    const uint8_t* Find(const char* id, size_t length) const;

    const uint8_t* m_Data = nullptr;
    size_t m_Size = 0;
    uint32_t m_Count = 0;
};

} // namespace graphics
} // namespace qv
