/*
 * Keeps three things in step: the check state, the hidden flags of the child pictures, and a timer
 * whose time sets the check picture's opacity. The constructor, a click and Load go through Check,
 * which picks the pictures, aims the timer and can then tell the parent; DoUpdate later turns the
 * timer's time into alpha. Changes of text, indent or text side end in Arrange, which places the
 * children and resizes the widget around them. Load replaces the label and pictures with new
 * objects, so pointers fetched earlier no longer refer to the ones in use.
 */
#include "qv/gui/CheckBoxWidget.h"

#include <algorithm>

#include "qv/core/TimeManager.h"
#include "qv/gui/ButtonSound.h"
#include "qv/gui/LabelText.h"
#include "qv/gui/Numbers.h"
#include "qv/gui/TemplateValues.h"
#include "qv/misc/StringUtils.h"

namespace qv {
namespace gui {

using qv::graphics::Color;
using qv::misc::Vector;

CCheckboxWidget::CCheckboxWidget()
    : CCheckboxWidget(qv::graphics::CImage(), qv::graphics::CImage(), nullptr, std::wstring(), qv::StringA88(), 0, 0)
{
}

CCheckboxWidget::CCheckboxWidget(const qv::graphics::CImage& boxImage, const qv::graphics::CImage& checkImage,
                                 const qv::graphics::CFont* font, const std::wstring& text, const qv::StringA88& id,
                                 uint32_t layer, int broadcastMask)
    : CWidget(id, layer, broadcastMask | BroadcastOnMouseMove),
      m_Box(new CImageWidget(boxImage, qv::StringA88(), 0, 0)),
      m_CheckMark(new CImageWidget(checkImage, qv::StringA88(), 0, 0)),
      m_Label(new CLabelWidget(font, text, qv::StringA88(), 0, 0))
{
    m_CheckTimer = qv::core::CTimeManager::Instance().AttachTimer();
    m_CheckTimer->SetK(-1.0f);
    // The timer stays paused until Load finds a nonzero check time and releases it.
    m_CheckTimer->Pause(true);
    Arrange();
    AddWidget(m_Label);
    AddWidget(m_Box);
    AddWidget(m_CheckMark);
    Color c = m_CheckMark->GetColor();
    c.Alpha = 0;
    m_CheckMark->SetColor(c);
    // A virtual call made during construction stops at this class, so an OnCheckChanged override
    // in a derived class does not hear this first notification.
    Check(false, true);
}

CCheckboxWidget::~CCheckboxWidget()
{
    if (m_CheckTimer)
        m_CheckTimer->Destroy();
}

void CCheckboxWidget::Show(CImageWidget* w, bool show)
{
    // The gray pictures are null until Load creates them, yet Check passes them here from the
    // constructor on.
    if (!w)
        return;
    if (show)
        w->RemFlags(FlagHidden);
    else
        w->AddFlags(FlagHidden);
}

void CCheckboxWidget::Check(bool checked, bool notify)
{
    // With a check time the check picture stays visible even when unchecking, because its alpha
    // does the fading; without one the hidden flag switches it.
    Show(m_CheckMark.get(), true);
    Show(m_Box.get(), true);
    Show(m_GrayCheck.get(), false);
    Show(m_GrayBox.get(), false);
    if (m_CheckTime != 0)
    {
        // Only the direction changes, so a click in mid-fade turns back from the current opacity:
        // with a check time of 200 and the timer at 80, unchecking runs down from 80.
        m_CheckTimer->SetK(checked ? 1.0f : -1.0f);
        // From the unspecified state the check shows at once.
        if (m_CheckState == 2)
            m_CheckTimer->SetTime(static_cast<float>(m_CheckTime));
    }
    else
        Show(m_CheckMark.get(), checked);
    // Stored after the test for state 2, which needs the old value, and before the notification,
    // so a parent asking for the state gets the new one.
    m_CheckState = checked ? 1 : 0;
    if (notify)
        OnCheckChanged();
}

void CCheckboxWidget::SetUnspecifiedState()
{
    m_CheckState = 2;
    if (m_CheckTime != 0)
    {
        // Parks the fade at its transparent end; Check recognises state 2 later and moves the time
        // to the opaque end itself.
        m_CheckTimer->SetK(-1.0f);
        m_CheckTimer->SetTime(0.0f);
    }
    Show(m_CheckMark.get(), false);
    Show(m_Box.get(), false);
    Show(m_GrayCheck.get(), true);
    Show(m_GrayBox.get(), true);
}

void CCheckboxWidget::OnCheckChanged()
{
    if (m_Parent)
        m_Parent->OnChildAction("check_changed", this);
}

void CCheckboxWidget::SetText(const std::wstring& text)
{
    m_Label->SetText(text);
    Arrange();
}

void CCheckboxWidget::SetTextLocation(int location)
{
    if (location > 1)
        return;
    m_TextLocation = location;
    Arrange();
}

void CCheckboxWidget::SetIndent(float indent)
{
    m_Indent = indent;
    Arrange();
}

void CCheckboxWidget::SetCheckTime(float ms)
{
    m_CheckTime = Trunc(ms);
}

void CCheckboxWidget::Arrange()
{
    const Vector<float> box = m_Box->GetSize();
    const Vector<float> check = m_CheckMark->GetSize();
    // The label gets the box's height so that vertically centred text lines up with the box.
    m_Label->SetSize(m_Label->GetPreferredSize().X, box.Y);
    const float lw = m_Label->GetSize().X;
    if (m_TextLocation == 0)
    {
        m_Label->SetOffset(0.0f, 0.0f);
        m_Box->SetOffset(lw + m_Indent, 0.0f);
    }
    else if (m_TextLocation == 1)
    {
        m_Box->SetOffset(0.0f, 0.0f);
        m_Label->SetOffset(box.X + m_Indent, 0.0f);
    }
    if (m_TextLocation == 0 || m_TextLocation == 1)
    {
        // The check is centred on the box, so the box must be placed first. With the text on the
        // left, a label 60 wide, indent 5, a 20x20 box and a 16x16 check, the box lands at x 65,
        // the check at (67, 2), and the widget becomes 85x20.
        const Vector<float> at = m_Box->GetOffset();
        m_CheckMark->SetOffset(at.X + (box.X - check.X) * 0.5f, at.Y + (box.Y - check.Y) * 0.5f);
        if (m_GrayBox)
            m_GrayBox->SetOffset(at.X, at.Y);
        if (m_GrayCheck)
            m_GrayCheck->SetOffset(m_CheckMark->GetOffset().X, m_CheckMark->GetOffset().Y);
    }
    SetSize(m_Indent + lw + box.X, box.Y);
}

Vector<float> CCheckboxWidget::GetPreferredSize()
{
    if (!m_Box)
        return Vector<float>();
    const float lw = m_Label ? m_Label->GetSize().X : 0.0f;
    if (!m_Box->GetImage().GetTexture())
        return Vector<float>(lw, 0.0f);
    unsigned tw = 0, th = 0;
    m_Box->GetImage().GetTextureSize(tw, th);
    return Vector<float>(static_cast<float>(tw) + lw, static_cast<float>(th));
}

void CCheckboxWidget::DoUpdate()
{
    CWidget::DoUpdate();
    if (m_CheckTime == 0)
        return;
    const float ct = static_cast<float>(m_CheckTime);
    float t = m_CheckTimer->GetTime();
    // The time can pass either end between updates. Writing the clamped value back makes a later
    // reversal start at once instead of first working off the excess.
    if (t < 0.0f || t > ct)
    {
        t = std::min(ct, std::max(0.0f, t));
        m_CheckTimer->SetTime(t);
    }
    // A quarter of the way through, 50 of 200 ms, this gives 63.75, cut to alpha 63.
    const int alpha = Clamp255(Trunc(t / ct * 255.0f));
    const Color own = m_CheckMark->GetColor();
    m_CheckMark->SetColor(
        Color(static_cast<int16_t>(alpha), Clamp255(own.Red), Clamp255(own.Green), Clamp255(own.Blue)));
}

bool CCheckboxWidget::OnMouseMove(const Vector<int>& point, int keyboardState, bool broadcast)
{
    CWidget::OnMouseMove(point, keyboardState, broadcast);
    // The far edges are exclusive: a width of 85 accepts x from 0 to 84.
    const bool inside = point.X >= 0 && point.X < Trunc(m_Size.X) && point.Y >= 0 && point.Y < Trunc(m_Size.Y);
    if (broadcast && !inside)
    {
        if (m_Hover == 1 && m_Parent)
            m_Parent->OnChildAction("lost_over", this);
        m_Hover = 0;
        return false;
    }
    // The hover flag limits the parent to one "overed" per entry, however many moves follow; the
    // broadcast branch above resets it when the pointer is outside.
    if (m_Hover != 1)
    {
        m_Hover = 1;
        if (m_Parent)
            m_Parent->OnChildAction("overed", this);
    }
    return true;
}

bool CCheckboxWidget::OnMouseDown(const Vector<int>&, MouseButtons, int, bool broadcast)
{
    if (broadcast)
        return false;
    Check(m_CheckState != 1, true);
    PlayGuiSound(m_SoundOnCheck);
    // Read after Check, so the sound matches the new state, including a change the parent made
    // while being notified.
    PlayGuiSound(m_CheckState == 1 ? m_SoundOnCheckTrue : m_SoundOnCheckFalse);
    return true;
}

void CCheckboxWidget::Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates)
{
    // The old children must leave before the pointers are reset below; otherwise a second Load
    // would leave them in the widget beside the new set.
    for (CWidget* w : {static_cast<CWidget*>(m_Label.get()), static_cast<CWidget*>(m_Box.get()),
                       static_cast<CWidget*>(m_CheckMark.get()), static_cast<CWidget*>(m_GrayBox.get()),
                       static_cast<CWidget*>(m_GrayCheck.get())})
        RemoveWidget(w);
    RemoveDeadWidgets();

    const qv::core::CSettingsGroup& tmpl = FindTemplate(element, templates, "checkbox_template");

    const qv::graphics::CImage box{qv::StringA88(tmpl.GetValue("box_image"))};
    const qv::graphics::CImage check{qv::StringA88(tmpl.GetValue("check_image"))};
    const qv::graphics::CImage grayBox{qv::StringA88(tmpl.GetValue("gray_box_image"))};
    const qv::graphics::CImage grayCheck{qv::StringA88(tmpl.GetValue("gray_check_image"))};
    ReadFloat(tmpl, "indent", m_Indent);
    m_SoundOnCheck = qv::StringA88(tmpl.GetValue("sound_on_check"));
    m_SoundOnCheckTrue = qv::StringA88(tmpl.GetValue("sound_on_check_true"));
    m_SoundOnCheckFalse = qv::StringA88(tmpl.GetValue("sound_on_check_false"));

    m_Box.reset(new CImageWidget(box, qv::StringA88(), 0, 0));
    m_CheckMark.reset(new CImageWidget(check, qv::StringA88(), 0, 0));
    m_GrayBox.reset(new CImageWidget(grayBox, qv::StringA88(), 0, 0));
    m_GrayCheck.reset(new CImageWidget(grayCheck, qv::StringA88(), 0, 0));

    const qv::graphics::CFont* font = GetLabelTextCalls().FindFont(tmpl.GetValue("font").c_str());
    m_Label.reset(new CLabelWidget(font, qv::misc::AsciiToWide(element.GetValue("text")), qv::StringA88(), 0, 0));
    m_Label->SetJustifications(JustifyLeft, JustifyCenterV);

    const std::wstring loc = qv::misc::AsciiToWide(tmpl.GetValue("text_loc"));
    if (loc == L"left")
        SetTextLocation(0);
    else if (loc == L"right")
        SetTextLocation(1);
    // SetTextLocation has already arranged for "left" and "right"; this call covers other values,
    // where the earlier text side is kept.
    Arrange();

    if (tmpl.IsValue("check_time"))
    {
        float ms = 0.0f;
        // A key that is present but empty stores 0, which turns fading off; other text that
        // ReadFloat rejects leaves the earlier check time.
        if (ReadFloat(tmpl, "check_time", ms) || tmpl.GetValue("check_time").empty())
            m_CheckTime = Trunc(ms);
        if (m_CheckTime != 0)
            m_CheckTimer->Pause(false);
    }

    AddWidget(m_Label);
    AddWidget(m_Box);
    AddWidget(m_CheckMark);
    AddWidget(m_GrayCheck);
    AddWidget(m_GrayBox);

    // Needs the new pictures and the check time in place, since it chooses between fading and
    // hiding. The parent is notified even when the box starts unchecked.
    Check(element.GetValue("checked") == "true", true);
    CWidget::Load(element, templates);
}

} // namespace gui
} // namespace qv
