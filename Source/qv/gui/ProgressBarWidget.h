#pragma once
// A frame picture and, over it, the left part of a progress picture in
// proportion to a value in [0, 1]: the progress picture is drawn at the full
// width but clipped to width x value. Factory type name "progress_bar_widget".
//
// Element keys "frame" and "progress" (texture ids).
#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "qv/graphics/Image.h"
#include "qv/gui/ImageWidget.h"
#include "qv/gui/Widget.h"

namespace qv {
namespace gui {

class CProgressBarWidget : public CWidget
{
public:
    /// Empty id, layer 0, mask 0.
    CProgressBarWidget();
    CProgressBarWidget(const qv::StringA88& id, uint32_t layer, int broadcastMask);
    ~CProgressBarWidget() override;

    /// Sizes the frame to the bar, then the progress picture.
    void SetSize(float w, float h) override;
    /// "frame", "progress", the base keys; a size below 0.001 takes the progress texture's.
    void Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates) override;

    /// Copies of both images, each drawn as a box image only.
    void SetImages(const qv::graphics::CImage& frame, const qv::graphics::CImage& progress);
    /// Clamped to [0, 1].
    void SetValue(float value);
    float GetValue() const { return m_Value; }
    /// Progress picture sized to (width x value, height), its image to the whole bar.
    void UpdateProgress();

    CImageWidget* GetFrame() const { return m_Frame.get(); }
    CImageWidget* GetProgress() const { return m_Progress.get(); }

private:
    typedef boost::intrusive_ptr<CImageWidget> ImagePtr;

    ImagePtr m_Frame;
    ImagePtr m_Progress;
    float m_Value = 0.0f;
};

} // namespace gui
} // namespace qv
