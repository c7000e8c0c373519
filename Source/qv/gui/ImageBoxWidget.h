#pragma once
// A frame picture over the whole box that can hold one content widget, centred,
// updated and drawn clipped to the box less its insets. Factory type name
// "image_box_widget".
//
// Keys: element "imagebox_template" (id of an "imagebox_template" child of the
// templates group, whose child "insets" gives the insets), "frame_image"
// (texture id) and "stretch" ("no", "fit", "width", "height", "fill").
#include <cstdint>

#include "qv/graphics/Image.h"
#include "qv/gui/Widget.h"

namespace qv {
namespace gui {

class CImageBoxWidget : public CWidget
{
public:
    /// Empty id, layer 0, mask 0, no frame picture (the factory's widget).
    CImageBoxWidget();
    CImageBoxWidget(const qv::StringA88& textureId, const qv::StringA88& id, uint32_t layer, int broadcastMask);
    CImageBoxWidget(const qv::graphics::CImage& image, const qv::StringA88& id, uint32_t layer, int broadcastMask);
    ~CImageBoxWidget() override;

    /// Stores the size, then lays the frame picture over the box.
    void SetSize(float w, float h) override;
    /// Handled, nothing else.
    bool OnMouseMove(const qv::misc::Vector<int>& point, int keyboardState, bool broadcast) override;
    /// Reports "on_mouse_down" to the parent; handled.
    bool OnMouseDown(const qv::misc::Vector<int>& point, MouseButtons button, int keyboardState,
                     bool broadcast) override;
    /// Handled, nothing else.
    bool OnMouseWheel(const qv::misc::Vector<int>& point, int delta, int keyboardState, bool broadcast) override;
    void Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates) override;
    /// Children, frame picture, then the content clipped to the inner rectangle.
    void DoDraw(qv::graphics::CRenderer* renderer) override;
    /// The content is not a child: the box updates it itself.
    void DoUpdate() override;

    /// The box keeps a counted reference to the content (so a content dropped
    /// by its owner is never drawn after it died); null removes it.
    /// A content is centred in the box.
    void SetContent(CWidget* content);
    CWidget* GetContent() const { return m_Content.get(); }
    /// 0..4 are stored (state only: the frame always covers the box); larger values are ignored.
    void SetStretch(int stretch);
    int GetStretch() const { return m_Stretch; }
    /// Lays the frame picture over the whole box.
    void FitFrameImage();
    qv::graphics::CImage& GetFrameImage() { return m_FrameImage; }

private:
    qv::graphics::CImage m_FrameImage;
    WidgetPtr m_Content;
    int32_t m_Stretch = 1;
};

} // namespace gui
} // namespace qv
