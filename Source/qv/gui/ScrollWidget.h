#pragma once
// The scroll bar: a trough picture, a thumb and two arrow buttons, vertical or
// horizontal. It holds a value in [0, max value - page size]; the thumb's
// length shows the page against the max value and its position the value.
// Dragging the thumb, clicking the trough (a page jump), releasing an arrow
// (a step) and the wheel change the value; every SetValue, also one that
// changes nothing, sends "value_changed" to the parent. Factory type name
// "scroll_widget" (a vertical one).
//
// Lengths are along the axis (height and y when vertical, width and x when
// horizontal); the across size is the other dimension.
//
// Keys: element "scroll_template", "max_value", "page_size", "value",
// "mouse_wheel_k", "button_value"; template "vertical", "thumb_image",
// "top_image", "bottom_image", "back_image", "sound_on_drag_and_drop",
// "sound_on_button_press", "sound_on_set_value".
#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "qv/graphics/Image.h"
#include "qv/gui/ButtonWidget.h"
#include "qv/gui/ImageWidget.h"
#include "qv/gui/Widget.h"

namespace qv {
namespace gui {

typedef boost::intrusive_ptr<CButtonWidget> ButtonWidgetPtr;

class CScrollWidget : public CWidget
{
public:
    /// A vertical scroll bar without pictures (the factory's).
    CScrollWidget();
    /// The mask always gets BroadcastOnMouseMove and BroadcastOnMouseUp, so a
    /// thumb drag goes on outside the scroll bar. Each button image is a four-state strip.
    CScrollWidget(const qv::graphics::CImage& backImage, const qv::graphics::CImage& thumbImage,
                  const qv::graphics::CImage& topImage, const qv::graphics::CImage& bottomImage, bool vertical,
                  const qv::StringA88& id, uint32_t layer, int broadcastMask);
    ~CScrollWidget() override;

    /// Keeps a non-zero across size (a vertical bar its width), so owners call
    /// SetSize(0, length) to stretch it; then the thumb is sized again.
    void SetSize(float w, float h) override;
    /// Arrows plus the longer of thumb and trough along the axis; the widest across.
    qv::misc::Vector<float> GetPreferredSize() override;
    bool OnMouseMove(const qv::misc::Vector<int>& point, int keyboardState, bool broadcast) override;
    bool OnMouseDown(const qv::misc::Vector<int>& point, MouseButtons button, int keyboardState,
                     bool broadcast) override;
    bool OnMouseUp(const qv::misc::Vector<int>& point, MouseButtons button, int keyboardState, bool broadcast) override;
    bool OnMouseWheel(const qv::misc::Vector<int>& point, int delta, int keyboardState, bool broadcast) override;
    void Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates) override;
    void DoDraw(qv::graphics::CRenderer* renderer) override;
    /// Sends "value_changed" to the parent.
    virtual void OnValueChanged();

    /// Clamped to [0, max value - page size]; places the thumb; always notifies.
    void SetValue(float value);
    float GetValue() const { return m_Value; }
    /// At least 1; the value is scaled by new / old (neither clamped nor
    /// notified); the page size is cut to the max value.
    void SetMaxValue(float maxValue);
    float GetMaxValue() const { return m_MaxValue; }
    /// Clamped to [1, max value]; the value is not clamped again.
    void SetPageSize(float pageSize);
    float GetPageSize() const { return m_PageSize; }
    /// The step of an arrow button.
    void SetButtonValue(float step) { m_ButtonValue = step; }
    float GetButtonValue() const { return m_ButtonValue; }
    /// Value change per wheel unit (owners may set it directly).
    void SetWheelFactor(float k) { m_WheelFactor = k; }
    float GetWheelFactor() const { return m_WheelFactor; }
    bool IsVertical() const { return m_Vertical; }

    /// Thumb length := ceil(page / max x trough length); then PlaceThumb.
    void UpdateThumbSize();
    /// Thumb start := value / max x trough length + trough start.
    void PlaceThumb();

    CButtonWidget* GetThumb() const { return m_Thumb.get(); }
    CButtonWidget* GetTopButton() const { return m_TopButton.get(); }
    CButtonWidget* GetBottomButton() const { return m_BottomButton.get(); }
    CImageWidget* GetBackImage() const { return m_Back.get(); }

private:
    typedef boost::intrusive_ptr<CImageWidget> ImagePtr;

    float Along(const qv::misc::Vector<float>& v) const { return m_Vertical ? v.Y : v.X; }
    float Along(const qv::misc::Vector<int>& v) const { return static_cast<float>(m_Vertical ? v.Y : v.X); }
    /// Anchors, offsets and trough size from the children for the size W x H;
    /// `length` is the trough length.
    void LayOut(float W, float H, float length);
    bool ThumbHeld() const { return m_Thumb && m_Thumb->GetButtonState() == CButtonWidget::StatePressed; }

    ButtonWidgetPtr m_Thumb;
    ButtonWidgetPtr m_TopButton;
    ButtonWidgetPtr m_BottomButton;
    ImagePtr m_Back;
    float m_DragOffset = 0.0f;
    float m_Value = 0.0f;
    float m_MaxValue = 1.0f;
    float m_PageSize = 1.0f;
    float m_ButtonValue = 1.0f;
    float m_WheelFactor = 1.0f;
    bool m_Vertical;
    qv::StringA88 m_SoundOnDragAndDrop;
    qv::StringA88 m_SoundOnButtonPress;
    qv::StringA88 m_SoundOnSetValue;
};

} // namespace gui
} // namespace qv
