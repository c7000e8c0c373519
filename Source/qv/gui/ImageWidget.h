#pragma once
// A widget that shows one picture placed in its rectangle by a stretch type.
// Windows use it for their backgrounds; buttons, sliders and scroll bars build
// their pictures from it. Factory type name "image_widget".
//
// It carries FlagDisabled from the start: it takes no input and its DoUpdate
// does not run. Element key "image" (texture id) besides the keys every widget reads.
//
// An image keeps only a pointer to its texture. The texture manager's
// textures live as long as the program, but another texture given with an
// image (a script's own, a video's, a campaign's level thumbnail) may go
// while the widget shows it: the widget then shows its own copy of it, which
// shares the texture's surface (counted).
#include <cstdint>
#include <memory>

#include "qv/graphics/Image.h"
#include "qv/gui/Widget.h"

namespace qv {
namespace gui {

class CImageWidget : public CWidget
{
public:
    enum StretchType
    {
        StretchMaximum = 0,      ///< the whole widget
        StretchProportional = 1, ///< as large as fits, aspect kept, centred
        StretchOnlyDecrease = 2, ///< unchanged and centred while it fits, else proportional
        StretchNo = 3            ///< unchanged, centred
    };

    /// Empty id, layer 0, mask 0, no picture (the factory's widget).
    CImageWidget();
    /// The picture of the texture `textureId` (none when unknown), sized to it.
    CImageWidget(const qv::StringA88& textureId, const qv::StringA88& id, uint32_t layer, int broadcastMask);
    /// A copy of `image`, sized to its rectangle.
    CImageWidget(const qv::graphics::CImage& image, const qv::StringA88& id, uint32_t layer, int broadcastMask);
    ~CImageWidget() override;

    /// Stores the size, then places the picture.
    void SetSize(float w, float h) override;
    /// The image size with StretchNo, else (0, 0).
    qv::misc::Vector<float> GetPreferredSize() override;
    /// The base keys, then "image"; a width or height of 0 takes the picture's.
    void Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates) override;
    /// The picture, then the children above it.
    void DoDraw(qv::graphics::CRenderer* renderer) override;

    /// The texture by id with reset (the image size becomes the frame size), then the placement.
    void SetImage(const qv::StringA88& textureId);
    /// A copy of the image, then the placement.
    void SetImage(const qv::graphics::CImage& image);
    qv::graphics::CImage& GetImage() { return m_Image; }
    const qv::graphics::CImage& GetImage() const { return m_Image; }
    /// Stores the type and places the picture again.
    void SetStretchType(StretchType type);
    int GetStretchType() const { return m_StretchType; }

    /// Places the picture in the widget by the stretch type.
    /// @warning the image size used is the previous placement's, so switching
    /// from StretchMaximum to StretchNo keeps the stretched size (kept on purpose).
    void UpdateImageRect();

private:
    /// Points the image at the widget's own copy of its texture when that is
    /// not one of the texture manager's; empties the copy when it is.
    void KeepTexture();
    void FitProportional(float w, float h);
    void FitOnlyDecrease(float w, float h);
    void Centre(float w, float h);

    qv::graphics::CImage m_Image;
    int32_t m_StretchType = StretchMaximum;
    // Made once and assigned from then on, so the texture a script took from
    // the image stays valid as long as the widget.
    std::unique_ptr<qv::graphics::CTexture> m_OwnTexture;
};

/// The size of the widget's texture in pixels; zero for no widget.
qv::misc::Vector<float> TextureSize(const CImageWidget* w);

} // namespace gui
} // namespace qv
