// The common controls for scripts: image, label and clip widgets, buttons,
// check boxes, combo boxes and edit fields, each with its pointer class.
//
// Views: GetImage, GetText and GetClip hand out the widget's own member (no
// copy, later changes show through it); the view keeps the Lua value it was
// asked of alive, so it never outlives its widget.
//
// Change notifications: several calls notify the parent even when nothing
// changed (SetText of an edit field, Check with notify, the combo box's
// selection, the press of a button). A handler that answers a notification by
// making the same call again would recurse without end, so such a call made
// while notifications of the same widget are already running
// MaxNestedNotifications deep (or with no room left on the host stack for the
// handler it would run) is refused with a report and changes nothing.
//
// A combo box built by its constructor has no caption and no button until a
// template is loaded into it; the calls that need them (ClearLines,
// SelectLine, ShowList) are refused on it with a report.
//
// Numbers that name an engine enumeration (stretch type, justifications,
// button state, edit colour) are taken as plain numbers and checked: the
// enumerations hold only their own values, so any other number is refused
// with a report and changes nothing. SetTextJustification is the exception:
// the edit field itself ignores unknown values.
#include "qv/gui/bind_gui.h"

#include "qv/graphics/Color.h"
#include "qv/graphics/Font.h"
#include "qv/graphics/Image.h"
#include "qv/gui/ButtonWidget.h"
#include "qv/gui/CheckBoxWidget.h"
#include "qv/gui/ClipWidget.h"
#include "qv/gui/ComboBoxWidget.h"
#include "qv/gui/EditWidget.h"
#include "qv/gui/ImageWidget.h"
#include "qv/gui/LabelWidget.h"
#include "qv/lua/PointerClass.h"
#include "qv/lua/qvbind/Bind.h"

#include <algorithm>
#include <string>
#include <vector>

namespace qv {
namespace lua {

namespace {

using namespace qvbind;
using graphics::CFont;
using graphics::CImage;
using graphics::Color;
using gui::CButtonWidget;
using gui::CCheckboxWidget;
using gui::CClipWidget;
using gui::CComboBoxWidget;
using gui::CEditWidget;
using gui::CImageWidget;
using gui::CLabelWidget;
using gui::CWidget;

/// How deep notifications of one widget may nest through script calls.
constexpr long MaxNestedNotifications = 4;

void Report(const char* call, const char* text)
{
    if (CHost* host = CHost::GetCurrentHost())
        host->ReportError("%s: %s\n", call, text);
}

/// The widgets whose notifying calls from scripts are running, innermost last.
std::vector<const CWidget*>& RunningNotifications()
{
    static std::vector<const CWidget*> running;
    return running;
}

/// Marks a notifying call on a widget for as long as it runs. Not `Entered()`
/// when the widget's notifications already nest too deeply (reported).
class NotificationScope
{
public:
    NotificationScope(const CWidget& widget, const char* call) : m_Widget(&widget)
    {
        std::vector<const CWidget*>& running = RunningNotifications();
        if (std::count(running.begin(), running.end(), m_Widget) >= MaxNestedNotifications)
        {
            Report(call, "change notifications of this widget are nested too deeply; the call is refused so they "
                         "cannot recurse without end");
            return;
        }
        // The notification's handler runs one host level deeper than this call.
        if (CHost::GetCurrentHostDepth() + 1 >= CHost::HostStackDepth)
        {
            Report(call, "no room is left on the host stack for the notification's handler; the call is refused");
            return;
        }
        running.push_back(m_Widget);
        m_Entered = true;
    }
    ~NotificationScope()
    {
        if (!m_Entered)
            return;
        std::vector<const CWidget*>& running = RunningNotifications();
        running.erase(std::find(running.rbegin(), running.rend(), m_Widget).base() - 1);
    }
    NotificationScope(const NotificationScope&) = delete;
    NotificationScope& operator=(const NotificationScope&) = delete;

    bool Entered() const { return m_Entered; }

private:
    const CWidget* m_Widget;
    bool m_Entered = false;
};

/// Runs `call(notify)`: a call that notifies the parent runs inside a
/// NotificationScope and is refused when the scope is not entered.
template <class Call>
void Notifying(const CWidget& widget, const char* name, bool notify, Call call)
{
    if (!notify)
    {
        call(false);
        return;
    }
    NotificationScope scope(widget, name);
    if (scope.Entered())
        call(true);
}

/// True when `value` lies in low ... high; else reports `what` for `call`.
bool InRange(int value, int low, int high, const char* call, const char* what)
{
    if (value >= low && value <= high)
        return true;
    Report(call, what);
    return false;
}

// --- CImageWidget ---

const CImage& GetImageOfConst(const CImageWidget& w)
{
    return w.GetImage();
}
CImage& GetImage(CImageWidget& w)
{
    return w.GetImage();
}

void SetStretchType(CImageWidget& w, int type)
{
    if (InRange(type, CImageWidget::StretchMaximum, CImageWidget::StretchNo, "CImageWidget::SetStretchType",
                "the stretch type must be 0 to 3; nothing changes"))
        w.SetStretchType(static_cast<CImageWidget::StretchType>(type));
}

// --- CLabelWidget ---

void SetJustifications(CLabelWidget& w, int h, int v)
{
    const char* call = "CLabelWidget::SetJustifications";
    const char* what = "each justification must be -1, 0 or 1; nothing changes";
    if (InRange(h, gui::JustifyLeft, gui::JustifyRight, call, what) &&
        InRange(v, gui::JustifyTop, gui::JustifyBottom, call, what))
        w.SetJustifications(static_cast<gui::JustificationH>(h), static_cast<gui::JustificationV>(v));
}

const std::wstring& GetLabelText(const CLabelWidget& w)
{
    return w.GetText();
}

// --- CClipWidget ---

misc::anim::CClip& GetClip(CClipWidget& w)
{
    return w.GetClip();
}

// --- CButtonWidget ---

std::wstring GetButtonText(CButtonWidget& b)
{
    return b.GetText();
}

void SetLabelColor(CButtonWidget& b, int state, const Color& colour)
{
    if (InRange(state, CButtonWidget::StateNormal, CButtonWidget::StateDisabled, "CButtonWidget::SetLabelColor",
                "the state must be 0 to 3; no colour is stored"))
        b.SetLabelColor(static_cast<CButtonWidget::States>(state), colour);
}

int GetButtonStateInt(CButtonWidget& b)
{
    return b.GetButtonStateInt();
}

void OnButtonPressed(CButtonWidget& b)
{
    Notifying(b, "CButtonWidget::OnButtonPressed", true, [&b](bool) { b.OnButtonPressed(); });
}

// --- CCheckboxWidget ---

void Check(CCheckboxWidget& c, bool checked, bool notify)
{
    Notifying(c, "CCheckboxWidget::Check", notify, [&c, checked](bool n) { c.Check(checked, n); });
}

void OnCheckChanged(CCheckboxWidget& c)
{
    Notifying(c, "CCheckboxWidget::OnCheckChanged", true, [&c](bool) { c.OnCheckChanged(); });
}

// --- CComboBoxWidget ---

/// The caption and the button come from the template; without them the calls
/// that show the selection or open the list are refused.
bool HasTemplate(const CComboBoxWidget& c, const char* call)
{
    if (c.GetLabel() && c.GetButton())
        return true;
    Report(call, "the combo box has no template loaded (no caption, no button); nothing is done");
    return false;
}

void ClearLines(CComboBoxWidget& c)
{
    const char* call = "CComboBoxWidget::ClearLines";
    if (HasTemplate(c, call))
        Notifying(c, call, true, [&c](bool) { c.ClearLines(); });
}

void SelectLine(CComboBoxWidget& c, int index, bool notify)
{
    const char* call = "CComboBoxWidget::SelectLine";
    if (HasTemplate(c, call))
        Notifying(c, call, notify, [&c, index](bool n) { c.SelectLine(index, n); });
}

// Opening the list tells the parent ("list_showed"); closing it tells nobody.
void ShowList(CComboBoxWidget& c, bool show)
{
    const char* call = "CComboBoxWidget::ShowList";
    if (HasTemplate(c, call))
        Notifying(c, call, show, [&c](bool open) { c.ShowList(open); });
}

// --- CEditWidget ---

void SetEditColors(CEditWidget& e, int which, const Color& colour)
{
    if (InRange(which, CEditWidget::EditColorText, CEditWidget::EditColorSelection, "CEditWidget::SetEditColors",
                "the colour index must be 0, 1 or 2; no colour is stored"))
        e.SetEditColors(which, colour);
}

void SetEditText(CEditWidget& e, const std::wstring& text)
{
    Notifying(e, "CEditWidget::SetText", true, [&e, &text](bool) { e.SetText(text); });
}

const std::wstring& GetEditText(const CEditWidget& e)
{
    return e.GetText();
}

void OnTextChanged(CEditWidget& e)
{
    Notifying(e, "CEditWidget::OnTextChanged", true, [&e](bool) { e.OnTextChanged(); });
}

} // namespace

void DeclareControls(i::Namespace* gui)
{
    i::CCl<CImageWidget>* image = Class<CImageWidget>("CImageWidget");
    image->Constant("StretchMaximum", 0.0)
        .Constant("StretchProportional", 1.0)
        .Constant("StretchOnlyDecrease", 2.0)
        .Constant("StretchNo", 3.0);
    image->Base<CWidget>();
    image->Constructor<const qv::StringA88&, const qv::StringA88&, uint32_t, int>();
    image->Constructor<const CImage&, const qv::StringA88&, uint32_t, int>();
    image->Method("SetImage", static_cast<void (CImageWidget::*)(const qv::StringA88&)>(&CImageWidget::SetImage))
        .Method("SetImage", static_cast<void (CImageWidget::*)(const CImage&)>(&CImageWidget::SetImage));
    i::AddContainerMethod(image, "GetImage", &GetImageOfConst);
    i::AddContainerMethod(image, "GetImage", &GetImage);
    image->Method("SetStretchType", &SetStretchType).Method("GetStretchType", &CImageWidget::GetStretchType);
    AddClass(gui, image);
    AddClass(gui, DeclarePointerClass<CImageWidget>("CImageWidgetPtrT"));

    i::CCl<CLabelWidget>* label = Class<CLabelWidget>("CLabelWidget");
    label->Base<CWidget>();
    label->Constructor<>();
    label->Constructor<const CFont*, const std::wstring&, const qv::StringA88&, uint32_t, int>();
    label->Method("ResizeToFitText", &CLabelWidget::ResizeToFitText).Method("SetText", &CLabelWidget::SetText);
    i::AddContainerMethod(label, "GetText", &GetLabelText);
    label->Method("SetJustifications", &SetJustifications)
        .Method("SetFontScale", &CLabelWidget::SetFontScale)
        .Method("SetWordBreak", &CLabelWidget::SetWordBreak);
    AddClass(gui, label);
    AddClass(gui, DeclarePointerClass<CLabelWidget>("CLabelWidgetPtrT"));

    i::CCl<CClipWidget>* clip = Class<CClipWidget>("CClipWidget");
    clip->Base<CWidget>();
    clip->Constructor<const qv::StringA88&, uint32_t, int>();
    i::AddContainerMethod(clip, "GetClip", &GetClip);
    AddClass(gui, clip);
    AddClass(gui, DeclarePointerClass<CClipWidget>("CClipWidgetPtrT"));

    // A label object given for the label is adopted by the pointer built for
    // it, at argument 2 as anywhere else: the button keeps it alive.
    i::CCl<CButtonWidget>* button = Class<CButtonWidget>("CButtonWidget");
    button->Base<CWidget>();
    button->Constant("StateNormal", 0.0).Constant("StateOver", 1.0).Constant("StatePressed", 2.0).Constant("StateDisabled", 3.0);
    button->Constructor<const CImage&, boost::intrusive_ptr<CLabelWidget>, const qv::StringA88&, uint32_t, int>();
    button->Method("SetText", &CButtonWidget::SetText)
        .Method("GetText", &GetButtonText)
        .Method("SetLabelColor", &SetLabelColor)
        .Method("GetButtonState", &CButtonWidget::GetButtonState)
        .Method("GetButtonStateInt", &GetButtonStateInt)
        .Method("DisableButton", &CButtonWidget::DisableButton)
        .Method("OnButtonPressed", &OnButtonPressed)
        .Method("OnMouseMove", &CButtonWidget::OnMouseMove);
    AddClass(gui, button);
    AddClass(gui, DeclarePointerClass<CButtonWidget>("CButtonWidgetPtrT"));

    i::CCl<CCheckboxWidget>* checkbox = Class<CCheckboxWidget>("CCheckboxWidget");
    checkbox->Base<CWidget>();
    checkbox->Constructor<const CImage&, const CImage&, const CFont*, const std::wstring&, const qv::StringA88&, uint32_t, int>();
    checkbox->Method("Check", &Check)
        .Method("IsChecked", &CCheckboxWidget::IsChecked)
        .Method("SetUnspecifiedState", &CCheckboxWidget::SetUnspecifiedState)
        .Method("OnCheckChanged", &OnCheckChanged);
    AddClass(gui, checkbox);
    AddClass(gui, DeclarePointerClass<CCheckboxWidget>("CCheckboxWidgetPtrT"));

    i::CCl<CComboBoxWidget>* combo = Class<CComboBoxWidget>("CComboBoxWidget");
    combo->Base<CWidget>();
    combo->Constructor<const qv::StringA88&, uint32_t, int>();
    combo->Method("ClearLines", &ClearLines)
        .Method("EnumLines", &CComboBoxWidget::EnumLines)
        .Method("AddLine", &CComboBoxWidget::AddLine)
        .Method("GetLine", &CComboBoxWidget::GetLine)
        .Method("FindLine", &CComboBoxWidget::FindLine)
        .Method("SetLine", &CComboBoxWidget::SetLine)
        .Method("RemoveLine", &CComboBoxWidget::RemoveLine)
        .Method("SelectLine", &SelectLine)
        .Method("GetSelectedLine", &CComboBoxWidget::GetSelectedLine)
        .Method("ShowList", &ShowList);
    AddClass(gui, combo);
    AddClass(gui, DeclarePointerClass<CComboBoxWidget>("CComboBoxWidgetPtrT"));

    i::CCl<CEditWidget>* edit = Class<CEditWidget>("CEditWidget");
    edit->Base<CWidget>();
    edit->Constructor<const CImage&, const CImage&, const std::wstring&, const CFont*, const gui::FloatInsets&,
                      const qv::StringA88&, uint32_t, int>();
    edit->Method("SetEditColors", &SetEditColors).Method("SelectText", &CEditWidget::SelectText).Method("SetText", &SetEditText);
    i::AddContainerMethod(edit, "GetText", &GetEditText);
    edit->Method("SetTextJustification", &CEditWidget::SetTextJustification)
        .Method("SetMaxChars", &CEditWidget::SetMaxChars)
        .Method("OnTextChanged", &OnTextChanged);
    AddClass(gui, edit);
    AddClass(gui, DeclarePointerClass<CEditWidget>("CEditWidgetPtrT"));
}

} // namespace lua
} // namespace qv
