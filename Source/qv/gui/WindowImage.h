#pragma once
// stand-in until the image widget lands: the picture widget a window uses for
// its background and its tool-tip background. It draws its image stretched
// over its own rectangle and asks for the texture's size.
#include "qv/graphics/Image.h"
#include "qv/gui/Widget.h"

namespace qv {
namespace gui {

class CWindowImage : public CWidget
{
public:
    /// Empty id, layer 0, no broadcast mask.
    explicit CWindowImage(const qv::graphics::CImage& image);
    /// The image of the texture declared under `imageId` (none when unknown).
    explicit CWindowImage(const qv::String<char, 88>& imageId);

    /// The texture's frame size; (0, 0) without a texture.
    qv::misc::Vector<float> GetPreferredSize() override;
    /// The image over (0, 0, width, height), then the children.
    void DoDraw(qv::graphics::CRenderer* renderer) override;

    qv::graphics::CImage& GetImage() { return m_Image; }
    const qv::graphics::CImage& GetImage() const { return m_Image; }

private:
    qv::graphics::CImage m_Image;
};

typedef boost::intrusive_ptr<CWindowImage> WindowImagePtr;

} // namespace gui
} // namespace qv
