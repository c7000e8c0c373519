/*
 * Lays out and draws a text inside the widget's insets, with all font and text work going through
 * the LabelText table. Text and alignment come from the setters or from Load, which also grows the
 * widget to fit. The font scale works in two halves that must agree: DoUpdate makes it the
 * widget's matrix, and DoDraw divides the layout box by it. m_TextFlags holds alignment only;
 * wrapping and underline are added at the point of use.
 */
#include "qv/gui/LabelWidget.h"

#include <algorithm>
#include <cmath>

#include "qv/graphics/Renderer.h"
#include "qv/gui/LabelText.h"
#include "qv/gui/Numbers.h"
#include "qv/gui/TemplateValues.h"
#include "qv/misc/StringUtils.h"

namespace qv {
namespace gui {

CLabelWidget::CLabelWidget() : CWidget(qv::StringA88(), 0, 0) {}

CLabelWidget::CLabelWidget(const qv::graphics::CFont* font, const std::wstring& text, const qv::StringA88& id,
                           uint32_t layer, int broadcastMask)
    : CWidget(id, layer, broadcastMask), m_Font(font)
{
    SetText(text);
}

CLabelWidget::~CLabelWidget() = default;

void CLabelWidget::SetText(const std::wstring& text)
{
    m_Text = text;
    // Assigning from c_str() stops at the first null character, so this string, the one measured
    // and drawn, may be shorter than m_Text.
    m_ResolvedText = m_Text.c_str();
}

void CLabelWidget::SetJustifications(JustificationH h, JustificationV v)
{
    // Built from zero, so the new alignment replaces the old one; a value without a case sets no
    // bit for its axis.
    uint32_t flags = 0;
    switch (h)
    {
    case JustifyLeft: flags |= TextAlignLeft; break;
    case JustifyCenterH: flags |= TextCenterH; break;
    case JustifyRight: flags |= TextAlignRight; break;
    default: break;
    }
    switch (v)
    {
    case JustifyTop: flags |= TextAlignTop; break;
    case JustifyCenterV: flags |= TextCenterV; break;
    case JustifyBottom: flags |= TextAlignBottom; break;
    default: break;
    }
    m_TextFlags = flags;
}

void CLabelWidget::SetFontScale(float scale)
{
    // The negated test also catches NaN, which becomes 0.1. The lower limit keeps the divisor in
    // DoDraw above zero.
    if (!(scale >= 0.1f))
        scale = 0.1f;
    else if (scale > 100.0f)
        scale = 100.0f;
    m_FontScale = scale;
}

qv::misc::Rect<int> CLabelWidget::GetTextRect() const
{
    const FloatInsets& in = m_Insets;
    // The width is truncated after the subtraction: 100 wide with insets of 5.5 on both sides
    // gives X = 5 and width 89.
    return qv::misc::Rect<int>(Trunc(in.Left), Trunc(in.Top), Trunc(m_Size.X - in.Left - in.Right),
                               Trunc(m_Size.Y - in.Top - in.Bottom));
}

qv::misc::Vector<float> CLabelWidget::GetPreferredSize()
{
    if (!m_Font)
        return qv::misc::Vector<float>();
    const LabelTextCalls& text = GetLabelTextCalls();
    const qv::misc::Rect<int> box = GetTextRect();
    if (m_WordBreak)
    {
        // Handled apart because the index of the last character would be -1 for an empty text.
        if (m_ResolvedText.empty())
            return qv::misc::Vector<float>(m_Size.X, m_Insets.Top + m_Insets.Bottom);
        qv::misc::Rect<int> r;
        // With wrapping the width is fixed, and the bottom of the last character gives the height.
        // The box starts at the top inset, so only the bottom inset is added: top 4, bottom 6 and
        // two top-aligned lines of 20 give 44 + 6 = 50.
        text.GetCharRect(m_Font, m_ResolvedText, box, m_TextFlags | TextWordWrap,
                         static_cast<int>(m_ResolvedText.size()) - 1, r);
        return qv::misc::Vector<float>(m_Size.X, static_cast<float>(r.Bottom()) + m_Insets.Bottom);
    }
    qv::misc::Vector<int> size;
    text.CalcTextSize(m_Font, m_ResolvedText, box, m_TextFlags, size);
    // The measured size excludes the insets, so both pairs are added: 80 by 20 with 5 at each side
    // and 2 above and below gives 90 by 24.
    return qv::misc::Vector<float>(static_cast<float>(size.X) + m_Insets.Left + m_Insets.Right,
                                   static_cast<float>(size.Y) + m_Insets.Top + m_Insets.Bottom);
}

void CLabelWidget::ResizeToFitText(bool exact)
{
    qv::misc::Vector<float> s = GetPreferredSize();
    if (!exact)
    {
        // Without exact the label only grows: 100 by 20 with a preferred 60 by 30 becomes 100 by
        // 30.
        s.X = std::max(s.X, m_Size.X);
        s.Y = std::max(s.Y, m_Size.Y);
    }
    SetSize(s.X, s.Y);
}

void CLabelWidget::Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates)
{
    const qv::core::CSettingsGroup& tmpl = FindTemplate(element, templates, "label_template");

    m_Font = GetLabelTextCalls().FindFont(tmpl.GetValue("font").c_str());
    // A missing key keeps the present setting; a present one switches underline off unless it is
    // exactly "true".
    if (tmpl.IsValue("label_underline"))
        m_Underline = tmpl.GetValue("label_underline") == "true";

    SetText(qv::misc::AsciiToWide(element.GetValue("text")));

    // Must be settled before ResizeToFitText, which measures differently when wrapping.
    if (element.IsValue("multi_string_flag"))
        m_WordBreak = element.GetValue("multi_string_flag") == "true";

    // Alignment words: the first matching word of each axis wins.
    m_TextFlags = 0;
    const std::string& just = element.GetValue("justification");
    if (just.find("left") != std::string::npos)
        m_TextFlags |= TextAlignLeft;
    else if (just.find("right") != std::string::npos)
        m_TextFlags |= TextAlignRight;
    else if (just.find("center") != std::string::npos)
        m_TextFlags |= TextCenterH;
    // Searches the same string again, so "center" alone centres on both axes, while "left center"
    // means left and vertically centred.
    if (just.find("top") != std::string::npos)
        m_TextFlags |= TextAlignTop;
    else if (just.find("bottom") != std::string::npos)
        m_TextFlags |= TextAlignBottom;
    else if (just.find("center") != std::string::npos)
        m_TextFlags |= TextCenterV;

    CWidget::Load(element, templates);
    // Runs after the text, flags and base keys are in place, since it measures with all of them.
    // The size the label already has acts as a minimum.
    ResizeToFitText(false);

    const std::string& scale = element.GetValue("label_font_scale");
    if (!scale.empty())
    {
        float s = 0.0f;
        // Values up to 0.001 are ignored and keep the present scale, while 0.05 is accepted and
        // then raised to 0.1 by SetFontScale.
        if (ParseFloatValue(scale, "label_font_scale", s) && s > 0.001f)
            SetFontScale(s);
    }
}

void CLabelWidget::DoUpdate()
{
    // SetFontScale only stores the number; it reaches the matrix here, replacing any rotation set
    // on the label before.
    SetRotation(qv::misc::MatrixScale(m_FontScale, m_FontScale));
}

void CLabelWidget::DoDraw(qv::graphics::CRenderer* renderer)
{
    CWidget::DoDraw(renderer);
    if (!m_Font)
        return;
    const float s = m_FontScale;
    const int x = Trunc(m_Insets.Left);
    const int y = Trunc(m_Insets.Top);
    // The matrix enlarges what is drawn, so the box is shrunk to match: an inner width of 200 at
    // scale 2 is laid out in 100.
    const int w = Trunc(static_cast<float>(Trunc(m_Size.X - m_Insets.Left - m_Insets.Right)) / s);
    const int h = Trunc(static_cast<float>(Trunc(m_Size.Y - m_Insets.Top - m_Insets.Bottom)) / s);
    const qv::misc::Rect<int> box(x, y, w, h);
    // Works on a copy, so the extra bits do not stay in m_TextFlags.
    uint32_t flags = m_TextFlags;
    if (m_WordBreak)
        flags |= TextWordWrap;
    if (m_Underline)
        flags |= TextUnderline;
    GetLabelTextCalls().RenderText(renderer, m_Font, m_ResolvedText, box, flags,
                                   qv::graphics::Color(255, 255, 255, 255), m_BackColor);
    if (m_DrawFrame)
    {
        // The frame follows the layout box in the same divided units, so it shows the area given
        // to the text and not the widget's outer edge.
        const qv::misc::Vector<float> p0(static_cast<float>(x), static_cast<float>(y));
        const qv::misc::Vector<float> p1(static_cast<float>(x + w), static_cast<float>(y));
        const qv::misc::Vector<float> p2(static_cast<float>(x + w), static_cast<float>(y + h));
        const qv::misc::Vector<float> p3(static_cast<float>(x), static_cast<float>(y + h));
        renderer->RenderLine(p0, p1, m_Color);
        renderer->RenderLine(p1, p2, m_Color);
        renderer->RenderLine(p2, p3, m_Color);
        renderer->RenderLine(p3, p0, m_Color);
    }
}

} // namespace gui
} // namespace qv
