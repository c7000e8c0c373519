/*
 * Keeps a text, a caret index and a selection range, and turns them into scroll values, a caret
 * picture position and drawn text. SetText is the usual way in for new text: it clamps the
 * selection, records history, places the caret again and then reports the change. SetCaretPos
 * keeps the caret index within the text and can scroll it into view. Measuring, hit testing and
 * drawing share one text renderer and the same GetTextRect and GetTextFlags, so clicks, caret and
 * glyphs agree. Without a font the text can still be edited, but nothing is measured or drawn.
 */
#include "qv/gui/EditWidget.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

#include "qv/graphics/Font.h"
#include "qv/graphics/Renderer.h"
#include "qv/graphics/TextRender.h"
#include "qv/gui/Cursor.h"
#include "qv/gui/LabelText.h"
#include "qv/gui/Numbers.h"
#include "qv/gui/TemplateValues.h"
#include "qv/misc/StringUtils.h"

namespace qv {
namespace gui {

namespace {

// The text renderer the edit fields measure, hit-test and draw with; main
// thread only, like the whole toolkit.
qv::graphics::CTextRender& EditTextRender()
{
    // Allocated once and never deleted, so it stays usable while other statics are destroyed.
    static qv::graphics::CTextRender* render = new qv::graphics::CTextRender();
    return *render;
}

// One list shared by all edit fields; changing it affects later typing, not text already entered.
std::wstring g_ForbiddenChars;

// A missing scroll bar counts as no scrolling.
float ScrollValue(const ScrollWidgetPtr& s)
{
    return s ? s->GetValue() : 0.0f;
}

const qv::graphics::Color kNoColor(0, 0, 0, 0);

} // namespace

CEditWidget::CEditWidget()
    : CEditWidget(qv::graphics::CImage(), qv::graphics::CImage(), std::wstring(), nullptr, FloatInsets(),
                  qv::StringA88(), 0, 0)
{
}

// Mouse moves and releases are always taken in the broadcast pass too, so a drag selection can
// follow the pointer and end outside the field.
CEditWidget::CEditWidget(const qv::graphics::CImage& background, const qv::graphics::CImage& caret,
                         const std::wstring& text, const qv::graphics::CFont* font, const FloatInsets& insets,
                         const qv::StringA88& id, uint32_t layer, int broadcastMask)
    : CWidget(id, layer, broadcastMask | BroadcastOnMouseMove | BroadcastOnMouseUp),
      m_Font(font),
      m_Text(text),
      m_TextInsets(insets)
{
    m_Colors[EditColorText] = qv::graphics::Color(255, 255, 255, 255);
    m_Colors[EditColorSelectedText] = qv::graphics::Color(255, 64, 64, 64);
    m_Colors[EditColorSelection] = qv::graphics::Color(255, 192, 192, 192);

    m_Background.reset(new CImageWidget(background, qv::StringA88(), 0, 0));
    m_CaretPicture.reset(new CImageWidget(caret, qv::StringA88(), 0, 0));

    // The picture's natural size has to be read before the background is set to zero size below.
    float w = m_Background->GetSize().X, h = m_Background->GetSize().Y;
    if (m_Font)
    {
        // The field is at least as large as its text plus insets: a text 50 wide with insets of 4
        // on both sides needs 58.
        w = std::max(w, static_cast<float>(m_Font->GetStringWidth(m_Text)) + insets.Left + insets.Right);
        h = std::max(h, static_cast<float>(m_Font->PixHeight) + insets.Top + insets.Bottom);
    }
    m_Background->GetImage().SetFlags(qv::graphics::CImage::FlagBoxImage | qv::graphics::CImage::FlagIntDest);
    // Starts from zero and is anchored on all four sides before the field gets its size, so that
    // it stretches along with the field.
    m_Background->SetSize(0.0f, 0.0f);
    m_Background->SetAnchors(AnchorLeft | AnchorRight | AnchorTop | AnchorBottom);
    AddWidget(m_Background);
    SetSize(w, h);

    AddWidget(m_CaretPicture);
    SetCaretPos(0, true);
    // Shown only while the field has the focus; SetFocused switches the flag.
    m_CaretPicture->AddFlags(FlagHidden);
}

CEditWidget::~CEditWidget() = default;

void CEditWidget::SetForbiddenChars(const wchar_t* list)
{
    g_ForbiddenChars = list ? list : L"";
}

const std::wstring& CEditWidget::GetForbiddenChars()
{
    return g_ForbiddenChars;
}

// Cuts the text to the limit first, so history, caret and scroll ranges see only the shortened
// text: with a limit of 5, "abcdefg" is stored as "abcde". The parent is told even when the text
// is unchanged.
void CEditWidget::SetText(const std::wstring& text)
{
    m_Text = text;
    if (m_MaxChars != 0 && m_Text.size() > m_MaxChars)
        m_Text.resize(m_MaxChars);
    ClampSelection();
    PushHistory(m_Text);
    // The caret may lie beyond the end of a shorter text; SetCaretPos brings it back into range.
    SetCaretPos(m_Caret, true);
    UpdateScrollRanges();
}

// Limits both ends to the text length, which keeps start <= end. The caret is left to SetCaretPos.
void CEditWidget::ClampSelection()
{
    const int len = static_cast<int>(m_Text.size());
    m_SelStart = std::min(m_SelStart, len);
    m_SelEnd = std::min(m_SelEnd, len);
}

// Accepts the ends in either order and outside the text: on 5 characters, (7, 2) selects 2 to 5.
// Afterwards the caret is on one of the two ends, which ExtendFrom relies on; a caret already on
// one stays there.
void CEditWidget::SelectText(int a, int b)
{
    const int len = static_cast<int>(m_Text.size());
    a = std::max(0, std::min(a, len));
    b = std::max(0, std::min(b, len));
    m_SelStart = std::min(a, b);
    m_SelEnd = std::max(a, b);
    if (m_Caret != m_SelStart && m_Caret != m_SelEnd)
        SetCaretPos(m_SelEnd, true);
}

void CEditWidget::SetEditColors(int which, const qv::graphics::Color& c)
{
    // The value is used as an array index, so others are ignored.
    if (which >= EditColorText && which <= EditColorSelection)
        m_Colors[which] = c;
}

// Maps the justification to the label's alignment flags; an unknown value keeps the current one.
void CEditWidget::SetTextJustification(int h)
{
    switch (h)
    {
    case JustifyLeft: m_HorzAlign = CLabelWidget::TextAlignLeft; break;
    case JustifyCenterH: m_HorzAlign = CLabelWidget::TextCenterH; break;
    case JustifyRight: m_HorzAlign = CLabelWidget::TextAlignRight; break;
    default: break;
    }
}

// Several lines are laid out from the top, a single line is centred vertically.
void CEditWidget::SetMultiline(bool on)
{
    m_Multiline = on;
    m_VertLayout = on ? CLabelWidget::TextAlignTop : CLabelWidget::TextCenterV;
}

void CEditWidget::OnTextChanged()
{
    if (m_Parent)
        m_Parent->OnChildAction("text_changed", this);
}

// The text area in widget coordinates. Scrolling moves its corner but not its size: with width
// 200, insets of 4, a vertical bar 16 wide and a horizontal scroll of 30, X is 4 - 30 = -26 and
// Width is 200 - 8 - 16 = 176.
qv::misc::Rect<int> CEditWidget::GetTextRect() const
{
    const float hs = ScrollValue(m_HorzScroll), vs = ScrollValue(m_VertScroll);
    const float sw = m_VertScroll ? m_VertScroll->GetSize().X : 0.0f;
    const float sh = m_HorzScroll ? m_HorzScroll->GetSize().Y : 0.0f;
    const FloatInsets& in = m_TextInsets;
    return qv::misc::Rect<int>(Trunc(in.Left - hs), Trunc(in.Top - vs), Trunc(m_Size.X - in.Right - in.Left - sw),
                               Trunc(m_Size.Y - in.Bottom - in.Top - sh));
}

bool CEditWidget::CharRect(const std::wstring& text, int index, qv::misc::Rect<int>& r) const
{
    // Zeroed first, so callers that ignore the result get an empty rectangle when nothing can be
    // measured.
    r = qv::misc::Rect<int>();
    if (!m_Font || index < 0)
        return false;
    return EditTextRender().GetCharRect(m_Font, text.c_str(), GetTextRect(), GetTextFlags(),
                                        static_cast<uint32_t>(text.size()), static_cast<uint32_t>(index), r);
}

// Finds the character the caret is placed against and on which side. Normally that is the right
// edge of the character before it; at the start of the text or behind a line break it is the left
// edge of the one after it, which keeps the caret on its own line. The caret must already be
// within the text, since m_Caret - 1 is used as an index.
qv::misc::Rect<int> CEditWidget::CaretCharRect(bool& atStartOfChar) const
{
    qv::misc::Rect<int> r;
    const int len = static_cast<int>(m_Text.size());
    if (m_Caret == 0)
    {
        atStartOfChar = true;
        CharRect(m_Text, 0, r);
    }
    else if (m_Text[static_cast<size_t>(m_Caret - 1)] == L'\n')
    {
        atStartOfChar = true;
        // Behind a final break there is no character to measure, so a copy with one more break is
        // used: for "ab\n" and caret 3, index 3 of "ab\n\n".
        if (m_Caret == len)
            CharRect(m_Text + L'\n', m_Caret, r); // the break is only measured
        else
            CharRect(m_Text, m_Caret, r);
    }
    else
    {
        atStartOfChar = false;
        CharRect(m_Text, m_Caret - 1, r);
    }
    return r;
}

// Moves the caret index, scrolls it into view if makeVisible is set, and places the caret picture.
// The index is limited to 0 up to the text length before anything else, so it is valid even when
// there is no picture or font.
void CEditWidget::SetCaretPos(int position, bool makeVisible)
{
    const int len = static_cast<int>(m_Text.size());
    m_Caret = std::max(0, std::min(position, len));
    if (!m_CaretPicture)
        return;
    if (!m_Font)
    {
        m_CaretPicture->SetOffset(0.0f, 0.0f);
        return;
    }
    const float cw = m_CaretPicture->GetSize().X, ch = m_CaretPicture->GetSize().Y;
    qv::misc::Rect<int> r;
    if (m_Text.empty())
    {
        // An empty text has no character to measure, so a blank stands in to give the line's
        // height and aligned position.
        CharRect(L" ", 0, r);
        m_CaretPicture->SetOffset(static_cast<float>(r.X) - cw / 2.0f,
                                  static_cast<float>(r.Height / 2 + r.Y) - ch / 2.0f);
        return;
    }
    bool atStart = false;
    r = CaretCharRect(atStart);
    if (makeVisible)
    {
        const qv::misc::Rect<int> box = GetTextRect();
        if (m_HorzScroll)
        {
            const float v = m_HorzScroll->GetValue();
            // At the very start the bar returns to 0, which brings the left inset back into view
            // too.
            if (m_Caret == 0)
                m_HorzScroll->SetValue(0.0f);
            else if (r.X < 0)
                m_HorzScroll->SetValue(static_cast<float>(r.X) + v);
            else if (r.X + r.Width > box.Width)
                m_HorzScroll->SetValue(static_cast<float>(r.X + r.Width - box.Width) + v);
        }
        if (m_VertScroll)
        {
            const float v = m_VertScroll->GetValue();
            if (m_Caret == 0)
                m_VertScroll->SetValue(0.0f);
            else if (r.Y < 0)
                m_VertScroll->SetValue(static_cast<float>(r.Y) + v);
            else if (r.Y + r.Height > box.Height)
                m_VertScroll->SetValue(static_cast<float>(r.Y + r.Height - box.Height) + v);
        }
        // Scrolling has moved the text area, so the rectangle measured before is out of date.
        r = CaretCharRect(atStart);
    }
    // The picture is centred on the chosen edge: a character at X = 40, 8 wide, and a caret
    // picture 2 wide give 40 + 8 - 1 = 47.
    const int w = atStart ? 0 : r.Width;
    m_CaretPicture->SetOffset(static_cast<float>(r.X + w) - cw / 2.0f,
                              static_cast<float>(r.Height / 2 + r.Y) - ch / 2.0f);
}

void CEditWidget::UpdateScrollRanges()
{
    // Reported before the early return, so fields without scroll bars report changes as well.
    OnTextChanged();
    if (!m_HorzScroll && !m_VertScroll)
        return;
    const qv::misc::Rect<int> box = GetTextRect();
    qv::misc::Vector<int> size;
    if (m_Font && !m_Text.empty())
        EditTextRender().CalcTextSize(m_Font, m_Text.c_str(), box, GetTextFlags(),
                                      static_cast<uint32_t>(m_Text.size()), size);
    if (m_HorzScroll)
    {
        // Read before the range changes and set again afterwards, so the position is applied
        // against the new maximum and page size.
        const float v = m_HorzScroll->GetValue();
        m_HorzScroll->SetMaxValue(static_cast<float>(size.X));
        m_HorzScroll->SetPageSize(static_cast<float>(box.Width));
        m_HorzScroll->SetValue(v);
    }
    if (m_VertScroll)
    {
        const float v = m_VertScroll->GetValue();
        m_VertScroll->SetMaxValue(static_cast<float>(size.Y));
        m_VertScroll->SetPageSize(static_cast<float>(box.Height));
        m_VertScroll->SetValue(v);
    }
}

// When one of its own bars moves, the text shifts and the caret picture has to follow. The caret
// is not made visible here, since that would pull the bar back to the caret and stop the user from
// scrolling away.
void CEditWidget::OnChildAction(const char* action, CWidget* sender)
{
    CWidget::OnChildAction(action, sender);
    // The null test matters: a bar that does not exist is a null pointer too and would match a
    // null sender.
    if (sender && (sender == m_HorzScroll.get() || sender == m_VertScroll.get()) &&
        action && ::strcasecmp(action, "value_changed") == 0)
        SetCaretPos(m_Caret, false);
}

// Turns a point in the field into a caret position from 0 to the text length; 0 is also the answer
// when nothing is hit.
int CEditWidget::HitTestPos(const qv::misc::Vector<int>& point) const
{
    if (!m_Font || m_Text.empty())
        return 0;
    // Takes the insets off and adds the scrolling: with a left inset of 4 and a scroll of 30, a
    // click at x = 20 is tested at 46.
    const qv::misc::Vector<int> p(point.X - Trunc(m_TextInsets.Left) + Trunc(ScrollValue(m_HorzScroll)),
                                  point.Y - Trunc(m_TextInsets.Top) + Trunc(ScrollValue(m_VertScroll)));
    int index = -1;
    bool left = false, upper = false;
    if (!EditTextRender().HitTest(m_Font, m_Text.c_str(), GetTextRect(), GetTextFlags(),
                                  static_cast<uint32_t>(m_Text.size()), p, false, index, left, upper) ||
        index < 0)
        return 0;
    // A hit on character 3 gives position 3 with left set, otherwise 4.
    if (left)
        return index;
    // The position behind a break belongs to the next line, so the caret stays in front of it, on
    // the line that was clicked.
    if (m_Multiline && static_cast<size_t>(index) < m_Text.size() && m_Text[static_cast<size_t>(index)] == L'\n')
        return index;
    return index + 1;
}

// Called after the caret has moved, with the caret and selection start from before. If the caret
// was on the start, the end stays fixed; otherwise the start does. With 2 to 5 selected and the
// caret going from 5 to 1, SelectText(2, 1) selects 1 to 2, so the selection can turn over around
// its fixed end.
void CEditWidget::ExtendFrom(int oldCaret, int oldStart)
{
    if (oldCaret == oldStart)
        SelectText(m_Caret, m_SelEnd);
    else
        SelectText(m_SelStart, m_Caret);
}

bool CEditWidget::OnMouseDown(const qv::misc::Vector<int>& point, MouseButtons button, int keys, bool broadcast)
{
    // The base class goes first, so a press that it reports as handled does not move the caret.
    if (CBaseWidget::OnMouseDown(point, button, keys, broadcast))
        return true;
    // Only a press delivered directly to the field takes the focus and starts a selection.
    if (broadcast)
        return false;
    if (!m_Focused && m_Parent)
        m_Parent->SetChildFocused(this);
    m_MouseSelecting = true;
    // Puts the anchor at the caret: with the caret at 2, a Shift click at 6 selects 2 to 6.
    if (m_SelStart == m_SelEnd)
        m_SelStart = m_SelEnd = m_Caret;
    const int oldCaret = m_Caret, oldStart = m_SelStart;
    SetCaretPos(HitTestPos(point), true);
    if (keys & ShiftPressed)
        ExtendFrom(oldCaret, oldStart);
    else
        Collapse();
    return true;
}

bool CEditWidget::OnMouseMove(const qv::misc::Vector<int>& point, int keys, bool broadcast)
{
    if (CBaseWidget::OnMouseMove(point, keys, broadcast))
        return true;
    // Only in the direct pass, so the text cursor does not appear when the pointer is elsewhere.
    // It is set on every move because the kind is reset before each one.
    if (!broadcast)
        CCursor::Instance().SetCursor(CursorText);
    // Runs in both passes, so the selection keeps following the pointer outside the field.
    if (m_MouseSelecting)
    {
        const int oldCaret = m_Caret, oldStart = m_SelStart;
        SetCaretPos(HitTestPos(point), true);
        ExtendFrom(oldCaret, oldStart);
    }
    return false;
}

bool CEditWidget::OnMouseUp(const qv::misc::Vector<int>& point, MouseButtons button, int keys, bool broadcast)
{
    if (CBaseWidget::OnMouseUp(point, button, keys, broadcast))
        return true;
    // The broadcast pass also gets here, so a release outside the field ends the drag.
    m_MouseSelecting = false;
    return false;
}

void CEditWidget::SetFocused(bool focused)
{
    CWidget::SetFocused(focused);
    if (focused)
        m_CaretPicture->RemFlags(FlagHidden);
    else
    {
        m_CaretPicture->AddFlags(FlagHidden);
        m_MouseSelecting = false;
        Collapse();
    }
    // Reported last, so the parent finds the caret and selection already updated.
    if (m_Parent)
        m_Parent->OnChildAction(focused ? "got_focus" : "lost_focus", this);
}

void CEditWidget::DoDraw(qv::graphics::CRenderer* renderer)
{
    // Without a font nothing is drawn, the background and scroll bars included.
    if (!m_Font || !renderer)
        return;
    const float W = m_Size.X, H = m_Size.Y;
    using qv::misc::Vector;
    renderer->SetClipPoly(qv::misc::Poly<4>(Vector<float>(0, 0), Vector<float>(W, 0), Vector<float>(W, H),
                                            Vector<float>(0, H)));
    // The children are drawn under the full-size clip and before the text, so the text lies on top
    // of the background.
    CWidget::DoDraw(renderer);
    const float sw = m_VertScroll ? m_VertScroll->GetSize().X : 0.0f;
    const float sh = m_HorzScroll ? m_HorzScroll->GetSize().Y : 0.0f;
    const FloatInsets& in = m_TextInsets;
    // The text is clipped to the area inside the insets and bars. Unlike GetTextRect this does not
    // move with scrolling, so scrolled text is cut at the edges.
    renderer->SetClipPoly(qv::misc::Poly<4>(
        Vector<float>(in.Left, in.Top), Vector<float>(W - in.Right - sw, in.Top),
        Vector<float>(W - in.Right - sw, H - in.Bottom - sh), Vector<float>(in.Left, H - in.Bottom - sh)));
    if (m_Text.empty())
        return;
    const bool selection = m_Focused && m_SelStart < m_SelEnd;
    // The selection shows only while focused. Its last index is inclusive here, so a selection of
    // 2 to 5 is passed as 2 and 4; -1 for both means none.
    EditTextRender().RenderText(renderer, &renderer->GetRenderState(), m_Font, m_Text.c_str(), GetTextRect(),
                                GetTextFlags(), static_cast<uint32_t>(m_Text.size()), m_Colors[EditColorText],
                                kNoColor, selection ? m_Colors[EditColorSelectedText] : kNoColor,
                                selection ? m_Colors[EditColorSelection] : kNoColor, selection ? m_SelStart : -1,
                                selection ? m_SelEnd - 1 : -1);
}

// Takes text, limit, multiline and the presence of scroll bars from the element, and font,
// colours, insets and pictures from the edit template it names.
void CEditWidget::Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates)
{
    CWidget::Load(element, templates);
    const qv::core::CSettingsGroup& tmpl =
        templates.GetChildByAttribute("edit_template", "id", element.GetValue("edit_template"));

    m_Font = GetLabelTextCalls().FindFont(tmpl.GetValue("font").c_str());
    // Assigned directly, not through SetText, so this step adds no history entry and reports no
    // "text_changed".
    m_Text = qv::misc::AsciiToWide(element.GetValue("text"));
    ClampSelection();
    if (element.IsValue("max_chars"))
    {
        unsigned n = 0;
        // A value that cannot be parsed keeps the previous limit.
        if (ParseUnsignedValue(element.GetValue("max_chars"), "max_chars", n))
            m_MaxChars = n;
    }
    if (element.IsValue("multiline"))
        SetMultiline(element.GetValue("multiline") == "true");

    const std::string& just = tmpl.GetValue("justification");
    if (just == "left")
        m_HorzAlign = CLabelWidget::TextAlignLeft;
    else if (just == "right")
        m_HorzAlign = CLabelWidget::TextAlignRight;
    else if (just == "center")
        m_HorzAlign = CLabelWidget::TextCenterH;

    m_Colors[EditColorText] = GetColorValue(tmpl, "color_text");
    m_Colors[EditColorSelectedText] = GetColorValue(tmpl, "color_selected_text");
    m_Colors[EditColorSelection] = GetColorValue(tmpl, "color_selection");

    if (const qv::core::CSettingsGroup* in = NamedOrChild(tmpl, "insets"))
    {
        ReadFloat(*in, "left", m_TextInsets.Left);
        ReadFloat(*in, "top", m_TextInsets.Top);
        ReadFloat(*in, "right", m_TextInsets.Right);
        ReadFloat(*in, "bottom", m_TextInsets.Bottom);
    }

    // New pictures replace the fields; the constructor's stay in the child list
    // (they have no picture when the factory made the widget).
    if (tmpl.IsValue("cursor_image"))
        m_CaretPicture.reset(new CImageWidget(qv::StringA88(tmpl.GetValue("cursor_image")), qv::StringA88(), 0, 0));
    if (tmpl.IsValue("back_image"))
        m_Background.reset(new CImageWidget(qv::StringA88(tmpl.GetValue("back_image")), qv::StringA88(), 0, 0));

    // The size only grows: the largest of the current size, the background picture and the text
    // with its insets.
    float w = std::max(m_Size.X, m_Background->GetSize().X);
    float h = std::max(m_Size.Y, m_Background->GetSize().Y);
    if (m_Font)
    {
        w = std::max(w, static_cast<float>(m_Font->GetStringWidth(m_Text)) + m_TextInsets.Left + m_TextInsets.Right);
        h = std::max(h, static_cast<float>(m_Font->PixHeight) + m_TextInsets.Top + m_TextInsets.Bottom);
    }
    SetSize(w, h);

    m_Background->GetImage().SetFlags(qv::graphics::CImage::FlagBoxImage | qv::graphics::CImage::FlagIntDest);
    m_Background->SetOffset(0.0f, 0.0f);
    m_Background->SetSize(m_Size.X, m_Size.Y);
    m_Background->SetAnchors(AnchorLeft | AnchorRight | AnchorTop | AnchorBottom);
    AddWidget(m_Background);
    AddWidget(m_CaretPicture);

    // Returns a null pointer unless the element's value is exactly "true". The look comes from the
    // template's child group, or from an empty group if there is none.
    auto makeScroll = [&](const char* key, const char* child, int anchors) {
        ScrollWidgetPtr s;
        if (element.GetValue(key) != "true")
            return s;
        s = ScrollWidgetPtr(new CScrollWidget(qv::graphics::CImage(), qv::graphics::CImage(), qv::graphics::CImage(),
                                                 qv::graphics::CImage(), true, qv::StringA88(), 0, 0));
        const qv::core::CSettingsGroup* e = NamedOrChild(tmpl, child);
        s->Load(e ? *e : qv::core::CSettingsGroup::Empty(), templates);
        s->SetValue(0.0f);
        s->SetButtonValue(20.0f);
        s->SetAnchors(anchors);
        return s;
    };
    m_HorzScroll = makeScroll("horz_scroll", "horizontal_scroll", AnchorLeft | AnchorRight | AnchorBottom);
    m_VertScroll = makeScroll("vert_scroll", "vertical_scroll", AnchorRight | AnchorTop | AnchorBottom);
    // Both bars must exist before either is placed, because each leaves the corner free for the
    // other: in a 200 by 100 field with bars 16 thick, the horizontal one sits at y = 84 and is
    // 184 wide, the vertical one at x = 184 and is 84 high.
    const float vw = m_VertScroll ? m_VertScroll->GetSize().X : 0.0f;
    const float hh = m_HorzScroll ? m_HorzScroll->GetSize().Y : 0.0f;
    if (m_HorzScroll)
    {
        m_HorzScroll->SetOffset(0.0f, m_Size.Y - hh);
        m_HorzScroll->SetSize(m_Size.X - vw, hh);
        AddWidget(m_HorzScroll);
    }
    if (m_VertScroll)
    {
        m_VertScroll->SetOffset(m_Size.X - vw, 0.0f);
        m_VertScroll->SetSize(vw, m_Size.Y - hh);
        AddWidget(m_VertScroll);
    }

    // Done after the bars are in place, since their size and value enter into the text area the
    // caret is measured in.
    SetCaretPos(0, true);
    // The caret picture may be a new one that does not carry the flag yet.
    m_CaretPicture->AddFlags(FlagHidden);
}

} // namespace gui
} // namespace qv
