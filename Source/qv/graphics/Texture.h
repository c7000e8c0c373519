#pragma once
// qv::graphics::CTexture: a counted reference to a surface plus the frame table
// (an image record of the texture declarations) that says which rectangles of
// the surface are the texture's frames and how they animate.
#include <cstdint>
#include <vector>

#include "qv/graphics/RenderTypes.h"
#include "qv/graphics/TextureDeclarations.h"
#include "qv/misc/Rect.h"

namespace qv::graphics {

class CImage;
class CSurface;

class CTexture
{
public:
    /// No surface, no frames.
    CTexture() = default;
    /// Takes a reference on the surface and builds an own table: one still
    /// frame (0, 0, 1, 1), frame size = the surface's.
    explicit CTexture(CSurface* surface);
    CTexture(const CTexture& other);
    CTexture& operator=(const CTexture& other);
    /// Releases the surface reference and frees an own table.
    ~CTexture();

    /// Moves the reference to another surface.
    void SetSurface(CSurface* surface);
    CSurface* GetSurface() const { return m_Surface; }

    /// Points the texture at a frame table. An owned table (malloc block) is
    /// freed with the texture; any other (the declarations block, a table
    /// flagged shared) is only borrowed and must outlive the texture.
    void SetFrameTable(const TexImageRecord* table, bool owned);
    const TexImageRecord* GetFrameTable() const { return m_Frames; }
    /// Replaces the table with an own still one: frame size w x h, the given
    /// frames (at most 65535), one duration of 0.
    void SetFrames(uint16_t width, uint16_t height, const std::vector<UVRect>& frames);

    /// Pixel of the surface's CPU copy inside a frame (-1 or a frame beyond
    /// the frames mean frame 0); null without surface or CPU copy, or outside
    /// the frame or the surface.
    uint32_t* GetPixelPtr(unsigned x, unsigned y, int frame) const;
    /// The pixel word, 0 where GetPixelPtr gives null.
    uint32_t Pixel(unsigned x, unsigned y, int frame) const;

    void CreateBuffer();
    void LoadBuffer();
    void DropBuffer();
    bool CommitBits();
    void Unload();

    /// Frame index shown at `ms` into the animation, -1 when there is none.
    /// A total duration of 0 or less shows the first mapped frame (still).
    int GetFrameByTime(int ms) const;
    /// Start time of map position `step` (0 beyond the map).
    int16_t GetTimeByFrame(unsigned step) const;

    /// Frame rectangles (k).
    unsigned GetFrameCount() const { return m_Frames ? m_Frames->FrameCount : 0; }
    /// Frame n; frame 0 when n is beyond the frames; (0, 0, 0, 0) without frames.
    UVRect GetFrameSurfaceRect(unsigned n) const;
    UVRect GetSurfaceRect() const { return GetFrameSurfaceRect(0); }
    bool SurfaceIsBuffer() const;
    /// More than one frame duration.
    bool IsAnimated() const { return m_Frames && m_Frames->DurationCount > 1; }
    /// Number of frame durations.
    unsigned EnumFrames() const { return m_Frames ? m_Frames->DurationCount : 0; }
    /// Frame width and height in pixels.
    uint16_t GetWidth() const { return m_Frames ? m_Frames->FrameWidth : 0; }
    uint16_t GetHeight() const { return m_Frames ? m_Frames->FrameHeight : 0; }
    int16_t GetAnimTime() const { return m_Frames ? m_Frames->TotalDuration : 0; }

private:
    friend class CImage;
    void FreeTable();
    void CopyTableFrom(const CTexture& other);

    CSurface* m_Surface = nullptr;
    const TexImageRecord* m_Frames = nullptr;
    bool m_OwnsFrames = false;
    /// The first of the images that show this texture (not copied with it):
    /// they show none once it goes.
    mutable CImage* m_Shown = nullptr;
};

} // namespace qv::graphics
