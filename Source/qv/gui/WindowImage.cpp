// stand-in until the image widget lands (see the header).
#include "qv/gui/WindowImage.h"

#include "qv/graphics/Texture.h"

namespace qv {
namespace gui {

// m_Image is set before the body runs, as GetPreferredSize reads its texture. Without a texture
// the widget starts at (0, 0).
CWindowImage::CWindowImage(const qv::graphics::CImage& image) : CWidget(qv::StringA88(), 0, 0), m_Image(image)
{
    SetSize(GetPreferredSize().X, GetPreferredSize().Y);
}

CWindowImage::CWindowImage(const qv::String<char, 88>& imageId) : CWidget(qv::StringA88(), 0, 0), m_Image(imageId)
{
    SetSize(GetPreferredSize().X, GetPreferredSize().Y);
}

qv::misc::Vector<float> CWindowImage::GetPreferredSize()
{
    const qv::graphics::CTexture* t = m_Image.GetTexture();
    if (!t)
        return qv::misc::Vector<float>();
    return qv::misc::Vector<float>(static_cast<float>(t->GetWidth()), static_cast<float>(t->GetHeight()));
}

void CWindowImage::DoDraw(qv::graphics::CRenderer* renderer)
{
    // An image without a texture is skipped, but the base class still draws, so the children
    // appear either way and lie over the picture.
    if (m_Image.GetTexture())
        m_Image.Draw(renderer, qv::misc::Rect<float>(0.0f, 0.0f, m_Size.X, m_Size.Y));
    CWidget::DoDraw(renderer);
}

} // namespace gui
} // namespace qv
