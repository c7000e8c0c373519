/*
 * Shows a column of selectable text lines over a background picture, with an optional scroll bar.
 * The lines are labels kept in the list's own vector rather than added as child widgets, so the
 * list positions, colours, hit-tests and draws them itself. UpdateScroll decides whether the bar
 * is needed and how wide the background may be, and LayoutLines places the labels from that width.
 * The bar counts in lines; its "value_changed" report comes back through OnChildAction, which
 * turns the value into the pixel offset that LayoutLines subtracts. Hovered and selected lines are
 * plain indices, so removing a line has to shift them.
 */
#include "qv/gui/ListWidget.h"

#include <algorithm>
#include <strings.h>

#include "qv/graphics/Font.h"
#include "qv/graphics/Renderer.h"
#include "qv/gui/ButtonSound.h"
#include "qv/gui/LabelText.h"
#include "qv/gui/TemplateValues.h"
#include "qv/misc/StringUtils.h"

namespace qv {
namespace gui {

CListWidget::CListWidget() : CListWidget(qv::graphics::CImage(), ScrollWidgetPtr(), nullptr, qv::StringA88(), 0, 0)
{
}

CListWidget::CListWidget(const qv::graphics::CImage& background, const ScrollWidgetPtr& scroll,
                         const qv::graphics::CFont* font, const qv::StringA88& id, uint32_t layer, int broadcastMask)
    : CWidget(id, layer, broadcastMask | BroadcastOnMouseMove | BroadcastOnMouseUp), m_Scroll(scroll), m_Font(font)
{
    m_Background.reset(new CImageWidget(background, qv::StringA88(), 0, 0));
    const qv::misc::Vector<float> bg = m_Background->GetSize();
    const qv::misc::Vector<float> sc = m_Scroll ? m_Scroll->GetSize() : qv::misc::Vector<float>();
    // The starting size puts the background and the bar side by side. The background must exist by
    // now, because this SetSize also lays out the lines and updates the bar.
    SetSize(bg.X + sc.X, std::max(sc.Y, bg.Y));

    m_Background->GetImage().SetFlags(qv::graphics::CImage::FlagBoxImage | qv::graphics::CImage::FlagIntDest);
    m_Background->SetAnchors(AnchorLeft | AnchorRight | AnchorTop | AnchorBottom);
    m_Background->SetSize(bg.X, m_Size.Y);
    AddWidget(m_Background);

    if (m_Scroll)
    {
        // The bar starts out of use, and UpdateScroll shows it when the lines call for it.
        m_Scroll->AddFlags(FlagHidden | FlagDisabled);
        m_Scroll->SetValue(0.0f);
        m_Scroll->SetAnchors(AnchorRight | AnchorTop | AnchorBottom);
        m_Scroll->SetOffset(bg.X, 0.0f);
        m_Scroll->SetSize(0.0f, m_Size.Y);
        AddWidget(m_Scroll);
    }
}

CListWidget::~CListWidget() = default;

// A colour that was not set is created as opaque white on first request. The reference leads into
// the map, so writing through it changes the stored colour.
qv::graphics::Color& CListWidget::Colour(ListColors which)
{
    auto it = m_Colors.find(which);
    if (it == m_Colors.end())
        it = m_Colors.emplace(which, qv::graphics::Color(255, 255, 255, 255)).first;
    return it->second;
}

float CListWidget::GetLineHeight() const
{
    if (!m_Font)
        return 0.0f;
    return static_cast<float>(m_Font->PixHeight) + m_LabelInsets.Top + m_LabelInsets.Bottom;
}

void CListWidget::AddLine(const std::wstring& text)
{
    // A label cannot be measured or laid out without a font, so the line is dropped rather than
    // stored for later.
    if (!m_Font)
        return;
    LinePtr line(new CLabelWidget(m_Font, text, qv::StringA88(), 0, 0));
    line->SetJustifications(m_JustH, m_JustV);
    m_Lines.push_back(line);
    // The bar goes first because showing it narrows the background, and the labels take their
    // width from there. UpdateScroll returns early in a list without a bar, so LayoutLines is also
    // called directly.
    UpdateScroll();
    LayoutLines();
}

void CListWidget::RemoveLine(unsigned long index)
{
    if (index >= m_Lines.size())
        return;
    const int i = static_cast<int>(index);
    // The hover index follows the line it names: removing that line clears it, and removing an
    // earlier one lowers it by one.
    if (m_Over != -1 && i == m_Over)
    {
        m_Lines[index]->SetColor(Colour(ListColorTextNormal));
        m_Over = -1;
    }
    else if (m_Over > i)
        --m_Over; // the hovered line moves up with the others
    m_Lines.erase(m_Lines.begin() + static_cast<long>(index));
    const int count = static_cast<int>(m_Lines.size());
    if (m_Selected == i)
        SelectLine(-1, true);
    else if (m_Selected > i)
        SelectLine(m_Selected - 1, true);
    else if (m_Selected >= count)
        SelectLine(count - 1, true);
    UpdateScroll();
    LayoutLines();
}

// The selected index is left as it is, so it applies again if the list is refilled far enough.
void CListWidget::ClearLines()
{
    if (m_Over != -1 && m_Over < static_cast<int>(m_Lines.size()))
        m_Lines[static_cast<size_t>(m_Over)]->SetColor(Colour(ListColorTextNormal));
    m_Over = -1;
    m_Lines.clear();
    UpdateScroll();
}

void CListWidget::SetLine(unsigned long index, const std::wstring& text)
{
    if (index < m_Lines.size())
        m_Lines[index]->SetText(text);
}

std::wstring CListWidget::GetLine(unsigned long index) const
{
    return index < m_Lines.size() ? m_Lines[index]->GetText() : std::wstring();
}

// Compares the resolved text, so a line set from a string-table reference is found by the string
// it shows. The first of several equal lines wins, and 4294967295 means no match.
unsigned long CListWidget::FindLine(const std::wstring& text) const
{
    for (size_t i = 0; i < m_Lines.size(); ++i)
        if (m_Lines[i]->GetText() == text)
            return static_cast<unsigned long>(i);
    return 4294967295ul;
}

// An index of -1 clears the selection. An index out of range is ignored without a report, whereas
// choosing the current line again does notify. The index is stored before the report so that a
// handler reads the new one.
void CListWidget::SelectLine(int index, bool notify)
{
    if (index < -1 || index >= static_cast<int>(m_Lines.size()))
        return;
    m_Selected = index;
    UpdateLineColors();
    if (notify)
        OnLineSelected();
}

void CListWidget::OnLineSelected()
{
    if (m_Parent)
        m_Parent->OnChildAction("line_selected", this);
}

// Five lines of 20 with list insets of 2 above and below need 104.
float CListWidget::CalcHeightToFitLines(unsigned long count) const
{
    if (!m_Font)
        return 0.0f;
    return m_Insets.Top + m_Insets.Bottom + static_cast<float>(count) * GetLineHeight();
}

float CListWidget::GetScrollWidth() const
{
    return m_Scroll ? m_Scroll->GetSize().X : 0.0f;
}

void CListWidget::SetLineJustifications(JustificationH h, JustificationV v)
{
    m_JustH = h;
    m_JustV = v;
    for (const LinePtr& l : m_Lines)
        l->SetJustifications(h, v);
}

void CListWidget::SetScrollPosition(int value)
{
    if (m_Scroll && !(m_Scroll->GetFlags() & FlagDisabled))
        m_Scroll->SetValue(static_cast<float>(value));
}

int CListWidget::GetScrollPosition() const
{
    // The position is a line number, cut to a whole one: 2.7 reads as 2. A disabled bar counts as
    // position 0.
    if (m_Scroll && !(m_Scroll->GetFlags() & FlagDisabled))
        return static_cast<int>(m_Scroll->GetValue());
    return 0;
}

void CListWidget::SetSize(float w, float h)
{
    // The base call comes first, since UpdateScroll works out the visible lines from m_Size.
    CBaseWidget::SetSize(w, h);
    LayoutLines();
    UpdateScroll();
}

void CListWidget::LayoutLines()
{
    if (!m_Font || m_Lines.empty())
        return;
    const float lh = GetLineHeight();
    const float bw = m_Background ? m_Background->GetSize().X : 0.0f;
    for (size_t i = 0; i < m_Lines.size(); ++i)
    {
        CLabelWidget& l = *m_Lines[i];
        // The label spans the whole background width, so the list's side insets are added to its
        // own to keep the text clear of the edges.
        l.SetInsets(FloatInsets(m_LabelInsets.Left + m_Insets.Left, m_LabelInsets.Right + m_Insets.Right,
                                m_LabelInsets.Top, m_LabelInsets.Bottom));
        l.SetSize(bw, lh);
        l.SetOffset(0.0f, static_cast<float>(i) * lh + m_Insets.Top - m_ScrollOffset);
    }
}

void CListWidget::UpdateScroll()
{
    if (!m_Scroll || !m_Font || !m_Background)
        return;
    const float lh = GetLineHeight();
    // A fractional count: an inner height of 112 with lines of 20 gives 5.6. The page size below
    // drops the fraction, so a partly visible line does not count as shown.
    const float visible = lh > 0.0f ? (m_Size.Y - m_Insets.Top - m_Insets.Bottom) / lh : 0.0f;
    const float count = static_cast<float>(m_Lines.size());
    if (m_Lines.empty())
    {
        m_ScrollOffset = 0.0f;
        m_Scroll->SetValue(0.0f);
        m_Scroll->SetMaxValue(0.0f);
    }
    // The comparison is strict, so a list whose lines fit exactly still shows the bar.
    if (visible > count)
    {
        m_Scroll->AddFlags(FlagHidden | FlagDisabled);
        m_Background->SetSize(m_Size.X, m_Background->GetSize().Y);
    }
    else
    {
        // The bar takes its width from the background: a list 200 wide with a bar of 16 leaves 184
        // for the lines. The LayoutLines call at the end carries this over to the labels.
        m_Background->SetSize(m_Size.X - m_Scroll->GetSize().X, m_Background->GetSize().Y);
        m_Scroll->RemFlags(FlagHidden | FlagDisabled);
        // The bar works in lines, so 12 lines with 5.6 visible give a maximum of 12 and a page of
        // 5.
        m_Scroll->SetMaxValue(count);
        m_Scroll->SetPageSize(static_cast<float>(static_cast<int>(visible)));
    }
    LayoutLines();
}

void CListWidget::OnChildAction(const char* action, CWidget* sender)
{
    CWidget::OnChildAction(action, sender);
    // Reports from other children are left to the base class. At value 3 and a line height of 20
    // the offset becomes 60 pixels. Only LayoutLines follows, because UpdateScroll can set the
    // bar's value itself and so lead back here.
    if (action && ::strcasecmp(action, "value_changed") == 0 && sender && sender == m_Scroll.get() && m_Font)
    {
        m_ScrollOffset = std::max(0.0f, GetLineHeight() * m_Scroll->GetValue());
        LayoutLines();
    }
}

void CListWidget::UpdateLineColors()
{
    for (size_t i = 0; i < m_Lines.size(); ++i)
    {
        const int n = static_cast<int>(i);
        ListColors which = ListColorTextNormal;
        // Hover is tested first, so a line that is both selected and under the pointer takes the
        // hover colour.
        if (n == m_Over)
            which = ListColorTextOver;
        else if (n == m_Selected)
            which = ListColorTextSelected;
        m_Lines[i]->SetColor(Colour(which));
    }
}

// Scrolling needs no handling here, since the labels' polygons already carry the offsets from
// LayoutLines. The result is -1 when no line contains the point.
int CListWidget::HitLine(const qv::misc::Vector<int>& point) const
{
    const float x = static_cast<float>(point.X) - m_Insets.Left;
    const float y = static_cast<float>(point.Y) - m_Insets.Top;
    for (size_t i = 0; i < m_Lines.size(); ++i)
        if (m_Lines[i]->GetPoly().IsContains(x, y))
            return static_cast<int>(i);
    return -1;
}

bool CListWidget::OnMouseMove(const qv::misc::Vector<int>& point, int keys, bool broadcast)
{
    const bool r = CBaseWidget::OnMouseMove(point, keys, broadcast);
    // Broadcast moves update the hover too, so a pointer that is over no line clears it.
    m_Over = HitLine(point);
    UpdateLineColors();
    return r || !broadcast;
}

bool CListWidget::OnMouseDown(const qv::misc::Vector<int>& point, MouseButtons button, int keys, bool broadcast)
{
    // The base class gets the press first, so a child such as the bar can take it before a line is
    // chosen.
    if (CBaseWidget::OnMouseDown(point, button, keys, broadcast))
        return true;
    // While the bar is visible, points at or beyond the background's width belong to its column
    // and must not select the line at that height.
    if (m_Scroll && !(m_Scroll->GetFlags() & FlagHidden) && m_Background &&
        static_cast<float>(point.X) >= m_Background->GetSize().X)
        return false;
    const int i = HitLine(point);
    if (i >= 0)
    {
        PlayGuiSound(m_SelectSound);
        SelectLine(i, true);
    }
    UpdateLineColors();
    // A press on the empty area below the lines is consumed too, without changing the selection.
    return true;
}

bool CListWidget::OnMouseWheel(const qv::misc::Vector<int>& point, int delta, int keys, bool broadcast)
{
    if (CBaseWidget::OnMouseWheel(point, delta, keys, broadcast))
        return true;
    if (!m_Scroll)
        return false;
    // The list does not scroll itself: the bar changes its value, and its report moves the lines
    // through OnChildAction.
    m_Scroll->OnMouseWheel(point, delta, keys, broadcast);
    return true;
}

qv::misc::Vector<float> CListWidget::GetPreferredSize()
{
    unsigned tw = 0, th = 0;
    if (m_Background)
        m_Background->GetImage().GetTextureSize(tw, th);
    float widest = 0.0f;
    for (const LinePtr& l : m_Lines)
        widest = std::max(widest, l->GetPreferredSize().X);
    const qv::misc::Vector<float> sp = m_Scroll ? m_Scroll->GetPreferredSize() : qv::misc::Vector<float>();
    // The texture width is a lower limit. With a texture of 100, a widest line of 150, a bar of 16
    // and side insets of 4 each, the result is 174.
    const float w = std::max(static_cast<float>(tw), widest + sp.X + m_Insets.Left + m_Insets.Right);
    float h = std::max(static_cast<float>(th), sp.Y);
    // The height follows the configured number of lines, not the number present, so adding lines
    // does not make the list ask for more room.
    if (m_Font)
        h = std::max(h, static_cast<float>(m_ListHeight) * GetLineHeight() + m_Insets.Top + m_Insets.Bottom);
    return qv::misc::Vector<float>(w, h);
}

void CListWidget::DoDraw(qv::graphics::CRenderer* renderer)
{
    // The background and the bar are child widgets, so they are drawn before the lines and end up
    // beneath them.
    CWidget::DoDraw(renderer);
    if (!renderer)
        return;
    using qv::misc::Vector;
    float right = m_Size.X - m_Insets.Right;
    if (m_Scroll && !(m_Scroll->GetFlags() & FlagHidden))
        right -= m_Scroll->GetPreferredSize().X;
    const float top = m_Insets.Top, bottom = m_Size.Y - m_Insets.Bottom, left = m_Insets.Left;
    // Lines scrolled partly out of view still have full-size labels, so the clip keeps them inside
    // the insets and off the visible bar.
    renderer->SetClipPoly(qv::misc::Poly<4>(Vector<float>(left, top), Vector<float>(right, top),
                                            Vector<float>(right, bottom), Vector<float>(left, bottom)));
    // The selection survives ClearLines; it is only drawn while it names a line.
    if (m_Selected >= 0 && m_Selected < static_cast<int>(m_Lines.size()))
    {
        // This is a copy, so shifting its corners leaves the label in place. The fill is drawn
        // before the labels so that the text stays on top.
        qv::misc::Poly<4> p = m_Lines[static_cast<size_t>(m_Selected)]->GetPoly();
        for (int k = 0; k < 4; ++k)
            p[k].X += m_Insets.Left;
        renderer->RenderFilledPoly4(p, Colour(ListColorSelection));
    }
    for (const LinePtr& l : m_Lines)
        l->Draw(renderer);
}

void CListWidget::Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates)
{
    const qv::core::CSettingsGroup& tmpl =
        templates.GetChildByAttribute("list_template", "id", element.GetValue("list_template"));
    m_SelectSound = qv::StringA88(tmpl.GetValue("sound_on_select"));

    FloatInsets in;
    if (const qv::core::CSettingsGroup* g = NamedOrChild(tmpl, "insets"))
    {
        ReadFloat(*g, "left", in.Left);
        ReadFloat(*g, "top", in.Top);
        ReadFloat(*g, "right", in.Right);
        ReadFloat(*g, "bottom", in.Bottom);
    }
    // Replaced even when the template has no "insets" group, while the label insets are touched
    // only if their group exists.
    m_Insets = in;
    if (const qv::core::CSettingsGroup* g = NamedOrChild(tmpl, "label_insets"))
    {
        ReadFloat(*g, "left", m_LabelInsets.Left);
        ReadFloat(*g, "top", m_LabelInsets.Top);
        ReadFloat(*g, "right", m_LabelInsets.Right);
        ReadFloat(*g, "bottom", m_LabelInsets.Bottom);
    }
    m_Colors[ListColorTextNormal] = GetColorValue(tmpl, "color_text_normal");
    m_Colors[ListColorTextSelected] = GetColorValue(tmpl, "color_text_selected");
    m_Colors[ListColorTextOver] = GetColorValue(tmpl, "color_text_over");
    m_Colors[ListColorSelection] = GetColorValue(tmpl, "color_selection");

    // The font has to be set before the strings are read below, because AddLine drops lines while
    // there is none.
    m_Font = GetLabelTextCalls().FindFont(tmpl.GetValue("font").c_str());

    int height = 0;
    ReadInt(element, "list_height", height);
    SetListHeight(height);

    if (!tmpl.GetValue("scroll_template").empty())
    {
        m_Scroll = ScrollWidgetPtr(new CScrollWidget(qv::graphics::CImage(), qv::graphics::CImage(), qv::graphics::CImage(),
                                                 qv::graphics::CImage(), true, qv::StringA88(), 0, 0));
        // The list's template is passed as the bar's element, so the "scroll_template" name is
        // looked up there and not in the list's own element.
        m_Scroll->Load(tmpl, templates);
        m_Scroll->AddFlags(FlagHidden | FlagDisabled);
        m_Scroll->SetWheelFactor(1.0f);
        if (m_Font)
            m_Scroll->SetButtonValue(1.0f);
    }

    if (const qv::core::CSettingsGroup* strings = NamedOrChild(element, "strings"))
    {
        // The sibling walk can also return groups of other names, so the id is checked on each
        // step.
        for (const qv::core::CSettingsGroup* s = strings->GetChildRef("string"); s; s = s->GetNextSiblingRef())
            if (s->GetId() == qv::StringA88("string"))
                AddLine(qv::misc::AsciiToWide(s->GetValue("text")));
    }

    if (!tmpl.GetValue("background").empty())
        m_Background.reset(
            new CImageWidget(qv::graphics::CImage(qv::StringA88(tmpl.GetValue("background"))), qv::StringA88(), 0, 0));

    // Lines, bar and background must be in place by now, as all three count towards the preferred
    // size.
    const qv::misc::Vector<float> pref = GetPreferredSize();
    SetSize(pref.X, pref.Y);

    const float sw = GetScrollWidth();
    m_Background->GetImage().SetFlags(qv::graphics::CImage::FlagBoxImage | qv::graphics::CImage::FlagIntDest);
    m_Background->SetAnchors(AnchorLeft | AnchorRight | AnchorTop | AnchorBottom);
    m_Background->SetSize(m_Size.X - sw, m_Size.Y);
    AddWidget(m_Background);
    if (m_Scroll)
    {
        m_Scroll->SetValue(0.0f);
        m_Scroll->SetAnchors(AnchorRight | AnchorTop | AnchorBottom);
        m_Scroll->SetOffset(m_Background->GetSize().X, 0.0f);
        m_Scroll->SetSize(0.0f, m_Size.Y);
        AddWidget(m_Scroll);
    }

    // The words are searched for anywhere in the value, and "center" is tried last on both axes.
    // So "top center" centres horizontally at the top, "center" alone centres both ways, and
    // "left" alone leaves the vertical setting unchanged.
    const std::string& just = tmpl.GetValue("justification");
    if (just.find("left") != std::string::npos)
        m_JustH = JustifyLeft;
    else if (just.find("right") != std::string::npos)
        m_JustH = JustifyRight;
    else if (just.find("center") != std::string::npos)
        m_JustH = JustifyCenterH;
    if (just.find("top") != std::string::npos)
        m_JustV = JustifyTop;
    else if (just.find("bottom") != std::string::npos)
        m_JustV = JustifyBottom;
    else if (just.find("center") != std::string::npos)
        m_JustV = JustifyCenterV;

    // Starts from the first line. If the list is empty, SelectLine rejects index 0 and nothing is
    // reported.
    int selected = 0;
    ReadInt(element, "selected", selected);
    SelectLine(selected, true);

    CWidget::Load(element, templates);
}

} // namespace gui
} // namespace qv
