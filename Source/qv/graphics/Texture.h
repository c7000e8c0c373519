#pragma once
// stand-in until the texture handles land: the part of qv::graphics::CTexture
// the renderer draws with (a surface plus its frame table). The real class adds
// reference counting of the surface, animation timing and the Lua accessors;
// this one keeps the same accessor names so the renderer does not change.
#include <cstdint>
#include <vector>

#include "qv/graphics/RenderTypes.h"

namespace qv::graphics {

class CSurface;

class CTexture
{
public:
    CTexture() = default;
    /// One frame covering the whole surface, frame size = surface size.
    explicit CTexture(CSurface* surface);

    CSurface* GetSurface() const { return m_Surface; }
    /// Frame width and height in pixels.
    uint16_t GetWidth() const { return m_Width; }
    uint16_t GetHeight() const { return m_Height; }
    unsigned GetFrameCount() const { return static_cast<unsigned>(m_Frames.size()); }
    /// Frame n; frame 0 when n is beyond the frames; (0, 0, 0, 0) without frames.
    UVRect GetFrameSurfaceRect(unsigned n) const;

    /// Replaces the frame table.
    void SetFrames(uint16_t width, uint16_t height, std::vector<UVRect> frames);

private:
    CSurface* m_Surface = nullptr;
    uint16_t m_Width = 0, m_Height = 0;
    std::vector<UVRect> m_Frames;
};

} // namespace qv::graphics
