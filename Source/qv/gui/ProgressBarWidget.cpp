/*
 * Shows a fraction by cutting off a picture rather than squeezing it. Two image children share the
 * bar: the frame takes its full size, while the progress child is a window whose width follows the
 * value and whose image keeps the full rectangle. Changes of pictures, value or size all end in
 * UpdateProgress, which works from m_Size and m_Value.
 */
#include "qv/gui/ProgressBarWidget.h"

#include <cmath>

#include "qv/misc/Rect.h"

namespace qv {
namespace gui {

using qv::graphics::CImage;

CProgressBarWidget::CProgressBarWidget() : CProgressBarWidget(qv::StringA88(), 0, 0) {}

CProgressBarWidget::CProgressBarWidget(const qv::StringA88& id, uint32_t layer, int broadcastMask)
    : CWidget(id, layer, broadcastMask), m_Frame(new CImageWidget(qv::StringA88(), qv::StringA88(), 0, 0)),
      m_Progress(new CImageWidget(qv::StringA88(), qv::StringA88(), 0, 0))
{
    AddWidget(m_Frame);
    AddWidget(m_Progress);
    // The image is wider than its widget at any value below 1; without clipping the whole picture
    // would show.
    m_Progress->AddFlags(FlagClipDraw);
}

CProgressBarWidget::~CProgressBarWidget() = default;

void CProgressBarWidget::SetImages(const CImage& frame, const CImage& progress)
{
    m_Frame->SetImage(frame);
    m_Frame->GetImage().SetFlags(CImage::FlagBoxImage);
    m_Progress->SetImage(progress);
    m_Progress->GetImage().SetFlags(CImage::FlagBoxImage);
    UpdateProgress();
}

void CProgressBarWidget::SetValue(float value)
{
    // NaN fails both comparisons and becomes 0.
    m_Value = value > 1.0f ? 1.0f : (value >= 0.0f ? value : 0.0f);
    UpdateProgress();
}

void CProgressBarWidget::UpdateProgress()
{
    // At width 200 and value 0.25 the window is 50 wide, its image still 200.
    m_Progress->SetSize(m_Size.X * m_Value, m_Size.Y);
    m_Progress->GetImage().SetRect(qv::misc::Rect<float>(0.0f, 0.0f, m_Size.X, m_Size.Y));
}

void CProgressBarWidget::SetSize(float w, float h)
{
    CBaseWidget::SetSize(w, h);
    m_Frame->SetSize(w, h);
    UpdateProgress();
}

void CProgressBarWidget::Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates)
{
    const CImage frame{qv::StringA88(element.GetValue("frame"))};
    const CImage progress{qv::StringA88(element.GetValue("progress"))};
    SetImages(frame, progress);
    CWidget::Load(element, templates);
    unsigned tw = 0, th = 0;
    m_Progress->GetImage().GetTextureSize(tw, th);
    float w = m_Size.X, h = m_Size.Y;
    // Each dimension falls back separately: width 0 and height 20 with a 128 x 16 texture give 128
    // x 20.
    if (std::fabs(w) < 0.001f)
        w = static_cast<float>(tw);
    if (std::fabs(h) < 0.001f)
        h = static_cast<float>(th);
    SetSize(w, h);
}

} // namespace gui
} // namespace qv
