// stand-in until the texture handles land (see Texture.h).
#include "qv/graphics/Texture.h"

#include <utility>

#include "qv/graphics/Surface.h"

namespace qv::graphics {

CTexture::CTexture(CSurface* surface) : m_Surface(surface)
{
    if (surface)
    {
        m_Width = surface->GetWidth();
        m_Height = surface->GetHeight();
        m_Frames.push_back(UVRect{0.0f, 0.0f, 1.0f, 1.0f});
    }
}

UVRect CTexture::GetFrameSurfaceRect(unsigned n) const
{
    if (m_Frames.empty())
        return UVRect{};
    return n < m_Frames.size() ? m_Frames[n] : m_Frames[0];
}

void CTexture::SetFrames(uint16_t width, uint16_t height, std::vector<UVRect> frames)
{
    m_Width = width;
    m_Height = height;
    m_Frames = std::move(frames);
}

} // namespace qv::graphics
