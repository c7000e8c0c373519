/*
 * Joins a label, a button and a drop-down list into one control whose height depends on whether
 * the list is open. The list's hidden and disabled flags are the open state, so code that opens or
 * closes it changes the flags first and then resizes. Button presses and line choices come back
 * through OnChildAction, while OnMouseDown handles clicks on the label and outside the control.
 * Load builds the label and button, which do not exist before it, and the final list.
 */
#include "qv/gui/ComboBoxWidget.h"

#include <algorithm>
#include <strings.h>

#include "qv/sound/AudioManager.h"
#include "qv/gui/TemplateValues.h"
#include "qv/misc/StringUtils.h"

namespace qv {
namespace gui {

namespace {

// A named child wins over a plain child group of the same name; null when neither exists.
const qv::core::CSettingsGroup* NamedOrChild(const qv::core::CSettingsGroup& g, const char* name)
{
    if (const qv::core::CSettingsGroup* c = g.GetNamedChildRef(name))
        return c;
    return g.GetChildRef(name);
}

void PlaySound(const qv::StringA88& name)
{
    if (!name.empty())
        qv::core::CAudioManager::Instance().Play(name, -2.0f, -2.0f, -2, -2, -2.0f);
}

bool Contains(const CWidget* w, const qv::misc::Vector<int>& p)
{
    return w && w->GetPoly().IsContains(static_cast<float>(p.X), static_cast<float>(p.Y));
}

bool SameText(const char* a, const char* b)
{
    return a && ::strcasecmp(a, b) == 0;
}

} // namespace

CComboBoxWidget::CComboBoxWidget() : CComboBoxWidget(qv::StringA88(), 0, 0) {}

// The mouse-down broadcast lets the combo box see clicks that land elsewhere, which OnMouseDown
// uses to close the list.
CComboBoxWidget::CComboBoxWidget(const qv::StringA88& id, uint32_t layer, int broadcastMask)
    : CWidget(id, layer, broadcastMask | BroadcastOnMouseDown),
      m_List(new CListWidget(qv::graphics::CImage(), ScrollWidgetPtr(), nullptr, qv::StringA88(), 0, 0))
{
}

CComboBoxWidget::~CComboBoxWidget() = default;

float CComboBoxWidget::ButtonHeight() const
{
    return m_Button ? m_Button->GetSize().Y : 0.0f;
}

bool CComboBoxWidget::IsListOpen() const
{
    // Closed means that both flags are set; a list that is only hidden or only disabled still
    // counts as open.
    return (m_List->GetFlags() & (FlagHidden | FlagDisabled)) != (FlagHidden | FlagDisabled);
}

void CComboBoxWidget::CloseList()
{
    m_List->AddFlags(FlagHidden | FlagDisabled);
    // The height passed here is ignored by SetSize, which works it out from the flags set just
    // above.
    SetSize(m_Size.X, ButtonHeight());
}

void CComboBoxWidget::ShowSelectedText()
{
    if (m_Label)
    {
        const int sel = m_List->GetSelectedLine();
        m_Label->SetText(sel >= 0 ? m_List->GetLine(static_cast<unsigned long>(sel)) : std::wstring());
    }
}

void CComboBoxWidget::ClearLines()
{
    m_List->ClearLines();
    if (m_Label)
        m_Label->SetText(std::wstring());
    OnLineSelected();
}

void CComboBoxWidget::SelectLine(int index, bool notify)
{
    // With notify, closing the list and updating the label are left to OnChildAction, which does
    // both when the list sends "line_selected". Without it they are done here and the parent hears
    // nothing.
    m_List->SelectLine(index, notify);
    if (notify)
        return;
    CloseList();
    ShowSelectedText();
}

void CComboBoxWidget::ShowList(bool show)
{
    if (show)
    {
        // The flags must go before SetSize, which adds the list's height only when it is open: a
        // 24-pixel button and a 100-pixel list give 124.
        m_List->RemFlags(FlagHidden | FlagDisabled);
        SetSize(m_Size.X, ButtonHeight() + m_List->GetSize().Y);
        m_List->SetOffset(0.0f, ButtonHeight());
        if (m_Parent)
            m_Parent->OnChildAction("list_showed", this);
    }
    else
        CloseList();
}

void CComboBoxWidget::SetText(const std::wstring& text)
{
    if (m_Label)
        m_Label->SetText(text);
    // The parent gets "line_selected" although the list's own selection is left as it was.
    OnLineSelected();
}

void CComboBoxWidget::OnLineSelected()
{
    if (m_Parent)
        m_Parent->OnChildAction("line_selected", this);
}

void CComboBoxWidget::SetSize(float w, float)
{
    CBaseWidget::SetSize(w, ButtonHeight() + (IsListOpen() ? m_List->GetSize().Y : 0.0f));
}

qv::misc::Vector<float> CComboBoxWidget::GetPreferredSize()
{
    const qv::misc::Vector<float> bp = m_Button ? m_Button->GetPreferredSize() : qv::misc::Vector<float>();
    const float lw = m_Label ? m_Label->GetPreferredSize().X : 0.0f;
    unsigned tw = 0, th = 0;
    if (m_Back)
        m_Back->GetImage().GetTextureSize(tw, th);
    // The scroll bar's width is left out because Load lets the list extend beyond the label by
    // that amount. With a 20-pixel button, label 80, back picture 90, and a list of 112 including
    // a scroll bar of 12, the width is 20 + 100 = 120.
    const float listW = m_List->GetPreferredSize().X - m_List->GetScrollWidth();
    return qv::misc::Vector<float>(bp.X + std::max(std::max(lw, static_cast<float>(tw)), listW), bp.Y);
}

void CComboBoxWidget::OnChildAction(const char* action, CWidget* sender)
{
    CWidget::OnChildAction(action, sender);
    if (!sender)
        return;
    if (sender == m_List.get() && SameText(action, "line_selected"))
    {
        // The list is closed and the label updated before the parent is told, so its handler sees
        // the finished state.
        CloseList();
        ShowSelectedText();
        OnLineSelected();
    }
    else if (m_Button && sender == m_Button.get() && SameText(action, "pressed"))
        ShowList(!IsListOpen());
}

bool CComboBoxWidget::OnMouseDown(const qv::misc::Vector<int>& point, MouseButtons button, int keys, bool broadcast)
{
    // Kept from before the children see the click: choosing a line closes the list during the base
    // call, and the changed flags are the sign of it.
    const int listFlags = m_List->GetFlags();
    // The children are reached as in a normal pass, whichever pass this is.
    bool r = CBaseWidget::OnMouseDown(point, button, keys, false);
    if (!broadcast)
    {
        if (Contains(m_Label.get(), point))
        {
            if (!IsListOpen())
            {
                PlaySound(m_OpenSound);
                ShowList(true);
            }
            else
                CloseList();
            r = true;
        }
        // A click on the label or button can change the flags too, so both are excluded to keep
        // the select sound for list lines.
        if (m_List->GetFlags() != listFlags && Contains(m_List.get(), point) && !Contains(m_Button.get(), point) &&
            !Contains(m_Label.get(), point))
            PlaySound(m_SelectSound); // a click on a list line has closed the list
    }
    // Runs in both passes, so a click outside all three parts closes the list; on a closed one it
    // just repeats the same flags and size.
    if (!Contains(m_Label.get(), point) && !Contains(m_List.get(), point) && !Contains(m_Button.get(), point))
        CloseList();
    return r;
}

void CComboBoxWidget::Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates)
{
    const qv::core::CSettingsGroup& tmpl =
        templates.GetChildByAttribute("combobox_template", "id", element.GetValue("combobox_template"));
    m_OpenSound = qv::StringA88(tmpl.GetValue("sound_on_open"));
    m_SelectSound = qv::StringA88(tmpl.GetValue("sound_on_select"));

    m_Button = ButtonWidgetPtr(new CButtonWidget());
    // The combo box's template serves as the button's element, so keys such as "button_template"
    // are read from it; the label and list are loaded the same way.
    m_Button->Load(tmpl, templates);

    m_Label.reset(new CLabelWidget());
    m_Label->Load(tmpl, templates);
    FloatInsets in;
    if (const qv::core::CSettingsGroup* g = NamedOrChild(tmpl, "label_insets"))
    {
        ReadFloat(*g, "left", in.Left);
        ReadFloat(*g, "top", in.Top);
        ReadFloat(*g, "right", in.Right);
        ReadFloat(*g, "bottom", in.Bottom);
    }
    m_Label->SetInsets(in);

    if (!tmpl.GetValue("back_image").empty())
    {
        m_Back.reset(new CImageWidget(qv::StringA88(tmpl.GetValue("back_image")), qv::StringA88(), 0, 0));
        m_Back->GetImage().SetFlags(qv::graphics::CImage::FlagBoxImage | qv::graphics::CImage::FlagIntDest);
    }

    m_List.reset(new CListWidget(qv::graphics::CImage(), ScrollWidgetPtr(), nullptr, qv::StringA88(), 0,
                                 BroadcastOnMouseWheel));
    m_List->Load(tmpl, templates);
    int height = 0;
    ReadInt(element, "list_height", height);
    m_List->SetListHeight(height);
    // Closed before the SetSize below, so the initial height is that of the button alone.
    m_List->AddFlags(FlagHidden | FlagDisabled);
    m_Label->SetColor(m_List->GetListColor(CListWidget::ListColorTextNormal));

    if (const qv::core::CSettingsGroup* strings = NamedOrChild(element, "strings"))
    {
        for (const qv::core::CSettingsGroup* s = strings->GetChildRef("string"); s; s = s->GetNextSiblingRef())
            if (s->GetId() == qv::StringA88("string"))
                m_List->AddLine(qv::misc::AsciiToWide(s->GetValue("text")));
    }

    const qv::misc::Vector<float> pref = GetPreferredSize();
    SetSize(pref.X, pref.Y);

    const float bw = m_Button->GetSize().X;
    m_Label->SetSize(m_Size.X - bw, m_Size.Y);
    // None of the parts is anchored to the bottom, as the control's height changes whenever the
    // list opens or closes.
    m_Label->SetAnchors(AnchorLeft | AnchorRight | AnchorTop);
    if (m_Back)
    {
        m_Back->SetSize(m_Label->GetSize().X, m_Size.Y);
        m_Back->SetAnchors(AnchorLeft | AnchorRight | AnchorTop);
    }
    m_Button->SetAnchors(AnchorRight | AnchorTop);
    m_Button->SetOffset(m_Label->GetSize().X, 0.0f);
    // At a width of 150 with a 20-pixel button and a 12-pixel scroll bar, the label is 130 wide
    // and the list 142, so the list's lines keep the label's width.
    m_List->SetSize(m_Size.X - bw + m_List->GetScrollWidth(), m_List->GetPreferredSize().Y);
    m_List->SetAnchors(AnchorLeft | AnchorRight | AnchorTop);
    m_List->SetOffset(0.0f, ButtonHeight());

    if (m_Back)
        AddWidget(m_Back);
    AddWidget(m_Label);
    AddWidget(m_Button);
    AddWidget(m_List);

    int selected = 0;
    ReadInt(element, "selected", selected);
    // Comes after AddWidget because the label is filled through OnChildAction, which needs the
    // list to have this widget as its parent. The index starts at 0, the first line.
    m_List->SelectLine(selected, true);

    CWidget::Load(element, templates);
}

} // namespace gui
} // namespace qv
