/*
 * Keeps one whole-number value and shows it by drawing pictures clipped to a share of the widget's
 * width. Pointer events pass through StepAt, which turns an x into a clamped step: a move stores
 * it as the hover value, a press stores it as the value and tells the parent. DoDraw reads both
 * values and lets DrawPart cut the pictures to match. Load has to read the range before it sets
 * the value, because clamping depends on it, and it needs the new back picture before it sets the
 * size, because the height comes from that picture.
 */
#include "game/screens/FixedSliderWidget.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "qv/graphics/Renderer.h"
#include "qv/gui/TemplateValues.h"

namespace kd {

using qv::graphics::CImage;
using qv::gui::CImageWidget;
using qv::misc::Vector;

namespace {

constexpr int kAllAnchors = qv::gui::CWidget::AnchorLeft | qv::gui::CWidget::AnchorRight |
                            qv::gui::CWidget::AnchorTop | qv::gui::CWidget::AnchorBottom;

} // namespace

CFixedSliderWidget::CFixedSliderWidget() : CFixedSliderWidget(CImage(), CImage(), CImage(), qv::StringA88(), 0, 0) {}

CFixedSliderWidget::CFixedSliderWidget(const CImage& backImage, const CImage& selectImage, const CImage& blinkImage,
                                       const qv::StringA88& id, uint32_t layer, int broadcastMask)
    : qv::gui::CWidget(id, layer, broadcastMask | BroadcastOnMouseMove | BroadcastOnMouseUp),
      m_Back(new CImageWidget(backImage, qv::StringA88(), 0, 0)),
      m_Select(new CImageWidget(selectImage, qv::StringA88(), 0, 0)),
      m_Blink(new CImageWidget(blinkImage, qv::StringA88(), 0, 0))
{
    m_Back->GetImage().SetFlags(m_Back->GetImage().GetFlags() | CImage::FlagBoxImage | CImage::FlagIntDest);
    Adopt(m_Back);
    Adopt(m_Select);
    Adopt(m_Blink);
    const Vector<float> size = GetPreferredSize();
    SetSize(size.X, size.Y);
}

CFixedSliderWidget::~CFixedSliderWidget() = default;

// The hidden flag keeps the inherited child drawing away from the picture, so DoDraw alone decides
// its order and clipping.
void CFixedSliderWidget::Adopt(const ImagePtr& image)
{
    image->SetAnchors(kAllAnchors);
    image->AddFlags(FlagHidden);
    AddWidget(image);
}

int CFixedSliderWidget::Clamp(int value) const
{
    // At least the minimum, then at most the maximum: the maximum wins.
    return std::min(std::max(value, m_MinValue), m_MaxValue);
}

// The value is stored before the parent hears of it, so a handler that calls GetValue reads the
// new one.
void CFixedSliderWidget::SetValue(int value, bool notify)
{
    m_Value = Clamp(value);
    if (notify)
        OnValueChanged();
}

void CFixedSliderWidget::OnValueChanged()
{
    if (m_Parent)
        m_Parent->OnChildAction("value_changed", this);
}

void CFixedSliderWidget::SetSize(float w, float)
{
    qv::gui::CWidget::SetSize(w, GetPreferredSize().Y);
}

Vector<float> CFixedSliderWidget::GetPreferredSize()
{
    unsigned tw = 0, th = 0;
    if (m_Back)
        m_Back->GetImage().GetTextureSize(tw, th);
    return Vector<float>(static_cast<float>(tw), static_cast<float>(th));
}

int CFixedSliderWidget::StepAt(int x) const
{
    const float w = m_Size.X;
    if (w == 0.0f)
        return Clamp(0);
    // With a maximum of 5 and a width of 100, x 21 gives 1.05 and stays step 1, while x 30 gives
    // 1.5 and becomes step 2. A negative x truncates toward zero, gets no increment and ends at
    // the minimum if that is 0.
    const float t = static_cast<float>(m_MaxValue) * (static_cast<float>(x) / w);
    // The bound lies below the largest int, so neither the cast nor the increment below can
    // overflow.
    if (!std::isfinite(t) || std::fabs(t) > 1.0e9f)
        return Clamp(0);
    const float whole = std::trunc(t);
    int step = static_cast<int>(whole);
    if (t - whole >= 0.1f)
        ++step;
    return Clamp(step);
}

bool CFixedSliderWidget::OnMouseMove(const Vector<int>& point, int keyboardState, bool broadcast)
{
    if (!m_Editable)
        return false;
    qv::gui::CWidget::OnMouseMove(point, keyboardState, broadcast);
    const float x = static_cast<float>(point.X), y = static_cast<float>(point.Y);
    if (x > 0.0f && x <= m_Size.X && y > 0.0f && y <= m_Size.Y) {
        m_HoverValue = StepAt(point.X);
        return true;
    }
    // -1 marks "no hover" for DoDraw, which works as long as the range holds no negative steps.
    m_HoverValue = -1;
    return false;
}

bool CFixedSliderWidget::OnMouseDown(const Vector<int>& point, MouseButtons button, int keyboardState,
                                     bool broadcast)
{
    qv::gui::CWidget::OnMouseDown(point, button, keyboardState, broadcast);
    if (!m_Editable)
        return false;
    const float x = static_cast<float>(point.X), y = static_cast<float>(point.Y);
    if (x >= 0.0f && x < m_Size.X && y >= 0.0f && y < m_Size.Y) {
        // StepAt has already clamped the step, so it is stored directly. The parent is told even
        // when the step equals the old value.
        m_Value = StepAt(point.X);
        OnValueChanged();
        return true;
    }
    return false;
}

void CFixedSliderWidget::Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates)
{
    const qv::core::CSettingsGroup& tmpl = qv::gui::FindTemplate(element, templates, "fixed_slider_template");
    qv::gui::ReadInt(tmpl, "min_value", m_MinValue);
    qv::gui::ReadInt(tmpl, "max_value", m_MaxValue);
    if (element.IsValue("editable_flag"))
        m_Editable = element.GetValue("editable_flag") == "true";

    qv::gui::FloatInsets insets;
    if (const qv::core::CSettingsGroup* in = qv::gui::NamedOrChild(tmpl, "insets")) {
        qv::gui::ReadFloat(*in, "left", insets.Left);
        qv::gui::ReadFloat(*in, "top", insets.Top);
        qv::gui::ReadFloat(*in, "right", insets.Right);
        qv::gui::ReadFloat(*in, "bottom", insets.Bottom);
    }
    SetInsets(insets);

    // The pictures made before stay children behind the new ones, hidden.
    m_Back.reset(new CImageWidget(qv::StringA88(tmpl.GetValue("back_image")), qv::StringA88(), 0, 0));
    // Must follow the new m_Back, whose texture gives both width and height.
    const Vector<float> size = GetPreferredSize();
    SetSize(size.X, size.Y);
    m_Select.reset(new CImageWidget(qv::StringA88(tmpl.GetValue("select_image")), qv::StringA88(), 0, 0));
    m_Blink.reset(new CImageWidget(qv::StringA88(tmpl.GetValue("blink_image")), qv::StringA88(), 0, 0));
    Adopt(m_Back);
    Adopt(m_Select);
    Adopt(m_Blink);

    int value = 0;
    qv::gui::ReadInt(element, "value", value);
    // Clamps to the range read above. A parent that is already set gets "value_changed" here,
    // before the inherited Load has run.
    SetValue(value, true);
    qv::gui::CWidget::Load(element, templates);
}

// Steps are measured from 0, not from the minimum: with a maximum of 5 and a width of 100, steps 2
// to 4 cover x 40 to 80. The clip stays set on the renderer, so callers wrap the call in PushState
// and PopState.
void CFixedSliderWidget::DrawPart(qv::graphics::CRenderer* renderer, CImageWidget* image, int from, int to)
{
    // A maximum of 0 leaves no bar to fill.
    const float m = static_cast<float>(m_MaxValue);
    const float x0 = m != 0.0f ? static_cast<float>(from) / m * m_Size.X : 0.0f;
    const float x1 = m != 0.0f ? static_cast<float>(to) / m * m_Size.X : 0.0f;
    const float h = m_Size.Y;
    renderer->SetClipPoly(qv::misc::Poly<4>(Vector<float>(x0, 0.0f), Vector<float>(x1, 0.0f), Vector<float>(x1, h),
                                            Vector<float>(x0, h)));
    image->Draw(renderer);
}

void CFixedSliderWidget::DoDraw(qv::graphics::CRenderer* renderer)
{
    m_Back->Draw(renderer);
    if (m_HoverValue == -1) {
        renderer->PushState();
        DrawPart(renderer, m_Select.get(), 0, m_Value);
        renderer->PopState();
    } else {
        // Splits the bar at the smaller of the two values. Value 2 with hover 4 fills steps 0 to 2
        // and previews 2 to 4 with the blink picture; value 4 with hover 1 fills 0 to 1 and draws
        // 1 to 4 with the select picture in the changed colour, showing what a click would take
        // away.
        const int a = std::min(m_Value, m_HoverValue);
        const int b = std::abs(m_Value - m_HoverValue);
        renderer->PushState();
        DrawPart(renderer, m_Select.get(), 0, a);
        renderer->PopState();
        if (b > 0) {
            renderer->PushState();
            renderer->SetColor(qv::graphics::Color(150, 254, 254, 254));
            DrawPart(renderer, m_HoverValue > m_Value ? m_Blink.get() : m_Select.get(), a, a + b);
            renderer->PopState();
        }
    }
    qv::gui::CWidget::DoDraw(renderer);
}

} // namespace kd
