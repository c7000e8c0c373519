#pragma once
// A horizontal slider over a small range of whole numbers (a rating, a volume
// in steps), drawn from three pictures: the back picture for the whole bar, the
// select picture filling the bar from the left up to the value, and the blink
// picture previewing a larger value under the pointer. A click on an editable
// slider sets the value to the step under the pointer and tells the parent
// "value_changed". Factory type name "fixed_slider_widget".
//
// Template "fixed_slider_template": "min_value", "max_value", "back_image",
// "select_image", "blink_image" and the child "insets". Element keys:
// "fixed_slider_template", "editable_flag", "value".
#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "qv/graphics/Image.h"
#include "qv/gui/ImageWidget.h"
#include "qv/gui/Widget.h"

namespace kd {

class CFixedSliderWidget : public qv::gui::CWidget
{
public:
    /// The factory's slider: three pictures without texture; Load gives them.
    CFixedSliderWidget();
    /// The mask gets BroadcastOnMouseMove and BroadcastOnMouseUp, so the slider
    /// also hears the pointer outside itself. The slider takes the back
    /// picture's size.
    CFixedSliderWidget(const qv::graphics::CImage& backImage, const qv::graphics::CImage& selectImage,
                       const qv::graphics::CImage& blinkImage, const qv::StringA88& id, uint32_t layer,
                       int broadcastMask);
    ~CFixedSliderWidget() override;

    /// The given width; the height always stays the back picture's.
    void SetSize(float w, float h) override;
    /// The back picture's texture size, (0, 0) without texture.
    qv::misc::Vector<float> GetPreferredSize() override;
    bool OnMouseMove(const qv::misc::Vector<int>& point, int keyboardState, bool broadcast) override;
    bool OnMouseDown(const qv::misc::Vector<int>& point, MouseButtons button, int keyboardState,
                     bool broadcast) override;
    void Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates) override;
    void DoDraw(qv::graphics::CRenderer* renderer) override;
    /// Sends "value_changed" to the parent (nothing without a parent).
    virtual void OnValueChanged();

    /// Clamped to the range; notify sends "value_changed" even without a change.
    void SetValue(int value, bool notify);
    int GetValue() const { return m_Value; }
    int GetMinValue() const { return m_MinValue; }
    int GetMaxValue() const { return m_MaxValue; }
    /// The value under the pointer, -1 when the pointer is not over the slider.
    int GetHoverValue() const { return m_HoverValue; }
    bool IsEditable() const { return m_Editable; }
    /// The step of a pointer x: the cell it lies in, except the first tenth of
    /// a cell, which still counts for the step before; clamped.
    int StepAt(int x) const;

    qv::gui::CImageWidget* GetBackImage() const { return m_Back.get(); }
    qv::gui::CImageWidget* GetSelectImage() const { return m_Select.get(); }
    qv::gui::CImageWidget* GetBlinkImage() const { return m_Blink.get(); }

private:
    typedef boost::intrusive_ptr<qv::gui::CImageWidget> ImagePtr;

    int Clamp(int value) const;
    /// An image child that follows the slider's size and is drawn only by DoDraw.
    void Adopt(const ImagePtr& image);
    /// Draws `image` clipped to the part of the bar from step a to step b.
    void DrawPart(qv::graphics::CRenderer* renderer, qv::gui::CImageWidget* image, int from, int to);

    int m_Value = 2;
    int m_MaxValue = 1;
    int m_MinValue = 0;
    int m_HoverValue = -1;
    bool m_Editable = false;
    ImagePtr m_Back;
    ImagePtr m_Select;
    ImagePtr m_Blink;
};

} // namespace kd
