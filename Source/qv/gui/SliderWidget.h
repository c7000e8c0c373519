#pragma once
// A horizontal slider: a track picture and a thumb picture, a value in [0, 1],
// click-to-jump and thumb dragging, a sound and the action "value_changed".
// The left and right insets are the thumb's travel margins. Factory type name
// "slider_widget".
//
// Keys: element "slider_template", "value"; template "sound", "insets",
// "slider_image", "thumb_image".
#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "qv/graphics/Image.h"
#include "qv/gui/ImageWidget.h"
#include "qv/gui/Widget.h"

namespace qv {
namespace gui {

class CSliderWidget : public CWidget
{
public:
    /// Empty pictures, empty id, layer 0, mask 0 (the factory's slider).
    CSliderWidget();
    /// The mask always gets BroadcastOnMouseMove and BroadcastOnMouseUp, so a
    /// drag goes on and ends outside the slider.
    CSliderWidget(const qv::graphics::CImage& sliderImage, const qv::graphics::CImage& thumbImage,
                  const qv::StringA88& id, uint32_t layer, int broadcastMask);
    ~CSliderWidget() override;

    /// The height argument is ignored: the preferred height is taken.
    void SetSize(float w, float h) override;
    /// (track texture width, larger of the track and thumb texture heights).
    qv::misc::Vector<float> GetPreferredSize() override;
    bool OnMouseMove(const qv::misc::Vector<int>& point, int keyboardState, bool broadcast) override;
    bool OnMouseDown(const qv::misc::Vector<int>& point, MouseButtons button, int keyboardState,
                     bool broadcast) override;
    bool OnMouseUp(const qv::misc::Vector<int>& point, MouseButtons button, int keyboardState, bool broadcast) override;
    void Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates) override;
    /// Sends "value_changed" to the parent.
    virtual void OnValueChanged();

    /// Clamped to [0, 1]; moves the thumb; with `notify`, OnValueChanged.
    void SetValue(float value, bool notify);
    float GetValue() const { return m_Value; }
    /// The value whose thumb centre lies under x (notified).
    void SetValueFromPoint(int x);

    bool IsDragging() const { return m_Dragging; }
    CImageWidget* GetThumb() const { return m_Thumb.get(); }
    CImageWidget* GetTrack() const { return m_Track.get(); }

private:
    typedef boost::intrusive_ptr<CImageWidget> ImagePtr;

    void PlaceThumb();

    float m_Value = 0.0f;
    ImagePtr m_Thumb;
    ImagePtr m_Track;
    bool m_Dragging = false;
    qv::StringA88 m_Sound;
};

} // namespace gui
} // namespace qv
