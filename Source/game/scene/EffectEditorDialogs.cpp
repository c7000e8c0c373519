/*
 * Runs the two modal editors for a floating and a phasing effect record. CreateEditWindow goes
 * through MakeDialog, whose dialog copies the record at construction, finds its widgets in Load
 * and prints the record's values into them. On OK the shared base class calls ApplyEdits, which
 * reads typed text into locals, checks it and only then writes the record; on Cancel it calls
 * RestoreBackup. The record is shared with its owner and edited in place, so a field that a dialog
 * can change has to be handled in the constructor, FillFields, ApplyEdits or the action handler,
 * and RestoreBackup alike.
 */
#include "game/scene/EffectEditorDialogs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "game/services/GameHelpers.h"
#include "qv/diag/Log.h"
#include "qv/misc/StringUtils.h"

namespace kd {

namespace {

// The format must take exactly one double. The longest "%.0f" text of a float has 39 digits and a
// sign, so it fits the buffer; anything longer would be cut, not overrun.
std::string Format(const char* format, double value)
{
    char text[200];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string FormatInt(int value)
{
    char text[200];
    std::snprintf(text, sizeof text, "%i", value);
    return text;
}

bool IsAction(const char* action, const char* name)
{
    return action && std::strcmp(action, name) == 0;
}

// A null sender matches nothing, not even a child that was not found and is null itself.
bool IsSender(const qv::gui::CWidget* sender, const qv::gui::CWidget* child)
{
    return sender && sender == child;
}

/// The dialog's window element in "GUI", loaded with "GUITemplates" and laid
/// out; null (logged) when the window is missing, since a dialog without its
/// buttons could never be closed.
template <class Dialog, class Data>
boost::intrusive_ptr<qv::gui::CWindow> MakeDialog(const boost::intrusive_ptr<Data>& data, const char* windowId)
{
    const qv::core::CSettingsGroup* element =
        GetGUISettings().GetChildByAttributeRef(qv::StringA88("window"), qv::StringA88("id"), windowId, true);
    if (!element) {
        qv::diag::CLog::Instance().Write("game", qv::diag::LogError, "%s: no such window in \"GUI\"", windowId);
        return nullptr;
    }
    // The constructor takes the backup, and Load creates the children and fills the fields, so the
    // layout can only be updated after both.
    boost::intrusive_ptr<Dialog> dialog(new Dialog(data));
    dialog->Load(*element, GetGUITemplates());
    dialog->UpdateLayout();
    return dialog;
}

/// Reports a typed value that cannot be applied and moves the focus to it.
void RejectEdit(qv::gui::CWindow& dialog, const NumberEdit& edit, const char* what, const char* rule)
{
    // The edit holds wide text while the log takes UTF-8, hence the conversion.
    qv::diag::CLog::Instance().Write("game", qv::diag::LogError, "effect editor: %s \"%s\" is not %s", what,
                                     qv::misc::ConvertWideToUtf8(edit.Edit->GetText()).c_str(), rule);
    dialog.SetChildFocused(edit.Edit.get());
}

/// The typed float of an edit; false (rejected) when it is not a number or
/// lies outside [low, high].
bool ReadTypedFloat(qv::gui::CWindow& dialog, const NumberEdit& edit, const char* what, float low, float high,
                    const char* rule, float& value)
{
    // An untouched or absent edit counts as valid and leaves `value` as the caller set it. An
    // amplitude of 12.4 is shown as "12"; without typing it stays 12.4 and is not rounded to 12.
    if (!edit.IsTyped())
        return true;
    float typed = 0.0f;
    if (!ParseFloat(qv::misc::ConvertWideToUtf8(edit.Edit->GetText()), typed) || typed < low || typed > high) {
        RejectEdit(dialog, edit, what, rule);
        return false;
    }
    // Written only after parsing and the range check, so a rejected text leaves the caller's value
    // alone.
    value = typed;
    return true;
}

// The whole-number twin of ReadTypedFloat. Both limits are inclusive: with 0 and 255, the texts
// "0" and "255" pass and "256" is rejected.
bool ReadTypedInt(qv::gui::CWindow& dialog, const NumberEdit& edit, const char* what, int low, int high,
                  const char* rule, int& value)
{
    if (!edit.IsTyped())
        return true;
    int typed = 0;
    if (!ParseInt(qv::misc::ConvertWideToUtf8(edit.Edit->GetText()), typed) || typed < low || typed > high) {
        RejectEdit(dialog, edit, what, rule);
        return false;
    }
    value = typed;
    return true;
}

// Upper limit in milliseconds for a typed time offset or period, a little under 35 days. The alpha
// change time is bounded by the period instead.
const float kMaxMs = 3.0e9f;

} // namespace

void NumberEdit::Show(const std::string& text)
{
    if (!Edit)
        return;
    // IsTyped compares the edit with this copy, so it must be the very text handed to the edit.
    // Typing the same text again therefore counts as untouched.
    Printed = qv::misc::ConvertUtf8ToWide(text);
    Edit->SetText(Printed);
}

// ---------------------------------------------------------------------------
// Both dialogs

CEffectChangeWindow::~CEffectChangeWindow() = default;

// Looks at direct children only. A button that is not found stays null, and OnChildAction then
// skips its branch.
void CEffectChangeWindow::FindButtons(const char* okName, const char* cancelName)
{
    GetChildWidget(m_OkButton, *this, okName, false);
    GetChildWidget(m_CancelButton, *this, cancelName, false);
}

void CEffectChangeWindow::OnChildAction(const char* action, qv::gui::CWidget* sender)
{
    if (!IsAction(action, "pressed"))
        return;
    if (m_OkButton && IsSender(sender, m_OkButton.get())) {
        // Has to come before ApplyEdits: a rejected edit receives the focus there, and clearing it
        // afterwards would lose the pointer to the bad field.
        SetChildFocused(nullptr);
        if (ApplyEdits())
            EndModal(1);
    } else if (m_CancelButton && IsSender(sender, m_CancelButton.get())) {
        // The record is back in its old state before the modal loop ends, so the code that opened
        // the dialog sees the restored values.
        RestoreBackup();
        EndModal(0);
    }
}

bool CEffectChangeWindow::OnKeyDown(int keyCode, int keyboardState, int extra, bool broadcast)
{
    return qv::gui::CWindow::OnKeyDown(keyCode, keyboardState, extra, broadcast);
}

// ---------------------------------------------------------------------------
// Floating effect

CFloatChangeWindow::CFloatChangeWindow(const boost::intrusive_ptr<CFloatEffectData>& data) : m_Data(data)
{
    // The backup is a separate record filled field by field; a second pointer to the same record
    // would follow every edit. A field added here needs its counterpart in RestoreBackup.
    if (m_Data) {
        m_Backup.reset(new CFloatEffectData(m_Data->GetId(), m_Data->GetTypeName()));
        m_Backup->SetPeriod(m_Data->GetPeriod());
        m_Backup->SetAmplitude(m_Data->GetAmplitude());
        m_Backup->SetClockwise(m_Data->IsClockwise());
    }
}

CFloatChangeWindow::~CFloatChangeWindow() = default;

void CFloatChangeWindow::Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates)
{
    // The base class loads first because the lookups below search its children, and FillFields
    // comes last because it prints into the edits just found.
    qv::gui::CWindow::Load(element, templates);
    FindButtons("float_ok_button", "float_cancel_button");
    GetChildWidget(m_PeriodEdit.Edit, *this, "float_period_edit", false);
    GetChildWidget(m_AmplitudeEdit.Edit, *this, "float_amplitude_edit", false);
    GetChildWidget(m_ClockwiseCheckbox, *this, "float_clockwise_checkbox", false);
    FillFields();
}

void CFloatChangeWindow::FillFields()
{
    if (!m_Data)
        return;
    m_PeriodEdit.Show(FormatInt(m_Data->GetPeriod()));
    m_AmplitudeEdit.Show(Format("%.0f", m_Data->GetAmplitude()));
    // The notification can come back to OnChildAction, which does nothing then because box and
    // record already agree.
    if (m_ClockwiseCheckbox)
        m_ClockwiseCheckbox->Check(m_Data->IsClockwise(), true);
}

bool CFloatChangeWindow::ApplyEdits()
{
    if (!m_Data)
        return true;
    // The locals start with the record's values, so fields nobody typed in are written back
    // unchanged. The direction is missing here because a click on the box has already stored it.
    int period = m_Data->GetPeriod();
    float amplitude = m_Data->GetAmplitude();
    // Evaluation stops at the first bad edit, so one problem is logged and focused at a time. Both
    // must pass before either setter runs: a good period with a bad amplitude changes nothing.
    if (!ReadTypedInt(*this, m_PeriodEdit, "float period", 0, 2147483647, "a whole number of milliseconds >= 0",
                      period) ||
        !ReadTypedFloat(*this, m_AmplitudeEdit, "float amplitude", -1.0e6f, 1.0e6f, "a number", amplitude))
        return false;
    m_Data->SetPeriod(period);
    m_Data->SetAmplitude(amplitude);
    return true;
}

// Needed even when OK was never pressed, since the clockwise box writes to the record at once.
void CFloatChangeWindow::RestoreBackup()
{
    if (!m_Data || !m_Backup)
        return;
    m_Data->SetId(m_Backup->GetId());
    m_Data->SetTypeName(m_Backup->GetTypeName());
    m_Data->SetPeriod(m_Backup->GetPeriod());
    m_Data->SetAmplitude(m_Backup->GetAmplitude());
    m_Data->SetClockwise(m_Backup->IsClockwise());
}

void CFloatChangeWindow::OnChildAction(const char* action, qv::gui::CWidget* sender)
{
    if (IsAction(action, "check_changed") && m_ClockwiseCheckbox && IsSender(sender, m_ClockwiseCheckbox.get())) {
        // Acting only on a real difference is what ends the recursion: the Check call below may
        // notify again, and by then the record already holds the new direction.
        if (m_Data && m_ClockwiseCheckbox->IsChecked() != m_Data->IsClockwise()) {
            // Only the direction follows the box: the numbers the user may
            // have typed meanwhile stay in their edits until OK.
            m_Data->SetClockwise(m_ClockwiseCheckbox->IsChecked());
            m_ClockwiseCheckbox->Check(m_Data->IsClockwise(), true);
        }
        return;
    }
    CEffectChangeWindow::OnChildAction(action, sender);
}

boost::intrusive_ptr<qv::gui::CWindow> CFloatEffectData::CreateEditWindow()
{
    // The dialog holds a counted reference to this record, which keeps the record alive while the
    // dialog exists.
    return MakeDialog<CFloatChangeWindow>(boost::intrusive_ptr<CFloatEffectData>(this), "float_change_window");
}

// ---------------------------------------------------------------------------
// Phasing effect

CPhasingChangeWindow::CPhasingChangeWindow(const boost::intrusive_ptr<CPhasingEffectData>& data) : m_Data(data)
{
    // Copies the four editable values plus id and type name into an independent record, the state
    // that Cancel returns to.
    if (m_Data) {
        m_Backup.reset(new CPhasingEffectData(m_Data->GetId(), m_Data->GetTypeName()));
        m_Backup->SetPeriod(m_Data->GetPeriod());
        m_Backup->SetAlphaChangeTime(m_Data->GetAlphaChangeTime());
        m_Backup->SetTimeOffset(m_Data->GetTimeOffset());
        m_Backup->SetAlpha(m_Data->GetAlpha());
    }
}

CPhasingChangeWindow::~CPhasingChangeWindow() = default;

void CPhasingChangeWindow::Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates)
{
    qv::gui::CWindow::Load(element, templates);
    FindButtons("phasing_ok_button", "phasing_cancel_button");
    GetChildWidget(m_TimeOffsetEdit.Edit, *this, "phasing_time_offset_edit", false);
    GetChildWidget(m_PeriodEdit.Edit, *this, "phasing_period_edit", false);
    GetChildWidget(m_AlphaEdit.Edit, *this, "phasing_alpha_edit", false);
    GetChildWidget(m_AlphaChangeTimeEdit.Edit, *this, "phasing_alpha_change_time_edit", false);
    FillFields();
}

// Times lose their fraction on display only: a period of 1500.4 is shown as "1500" and keeps its
// fraction unless the user edits it.
void CPhasingChangeWindow::FillFields()
{
    if (!m_Data)
        return;
    m_TimeOffsetEdit.Show(Format("%.0f", m_Data->GetTimeOffset()));
    m_PeriodEdit.Show(Format("%.0f", m_Data->GetPeriod()));
    m_AlphaEdit.Show(FormatInt(m_Data->GetAlpha()));
    m_AlphaChangeTimeEdit.Show(Format("%.0f", m_Data->GetAlphaChangeTime()));
}

bool CPhasingChangeWindow::ApplyEdits()
{
    if (!m_Data)
        return true;
    float offset = m_Data->GetTimeOffset();
    float period = m_Data->GetPeriod();
    int alpha = m_Data->GetAlpha();
    float changeTime = m_Data->GetAlphaChangeTime();
    // The period is read before the alpha change time because it sets the range allowed for that
    // field.
    if (!ReadTypedFloat(*this, m_TimeOffsetEdit, "phasing time offset", 0.0f, kMaxMs, "a time in ms >= 0", offset) ||
        !ReadTypedFloat(*this, m_PeriodEdit, "phasing period", 0.0f, kMaxMs, "a time in ms >= 0", period) ||
        !ReadTypedInt(*this, m_AlphaEdit, "phasing alpha", 0, 255, "an alpha of 0 to 255", alpha))
        return false;
    // The change time lies within the period, as when the record is loaded.
    const float low = std::min(0.0f, period), high = std::max(0.0f, period);
    const char* rule = "a time in ms between 0 and the period";
    if (!ReadTypedFloat(*this, m_AlphaChangeTimeEdit, "phasing alpha change time", low, high, rule, changeTime))
        return false;
    // Catches a new period that no longer fits a change time left untouched: with a stored change
    // time of 800, typing a period of 500 is rejected and the period gets the focus. A typed
    // change time has passed the range check already. If the period was not typed either, the
    // stored pair is accepted as it is.
    if (m_PeriodEdit.IsTyped() && (changeTime < low || changeTime > high)) {
        RejectEdit(*this, m_PeriodEdit, "phasing period", "at least the alpha change time");
        return false;
    }
    // All four checks have passed by now, so the record is changed completely or not at all.
    m_Data->SetTimeOffset(offset);
    m_Data->SetPeriod(period);
    m_Data->SetAlpha(alpha);
    m_Data->SetAlphaChangeTime(changeTime);
    return true;
}

// This dialog writes nothing before a successful OK, so what Cancel undoes here are changes made
// to the record from elsewhere while the dialog was open.
void CPhasingChangeWindow::RestoreBackup()
{
    if (!m_Data || !m_Backup)
        return;
    m_Data->SetId(m_Backup->GetId());
    m_Data->SetTypeName(m_Backup->GetTypeName());
    m_Data->SetPeriod(m_Backup->GetPeriod());
    m_Data->SetAlphaChangeTime(m_Backup->GetAlphaChangeTime());
    m_Data->SetTimeOffset(m_Backup->GetTimeOffset());
    m_Data->SetAlpha(m_Backup->GetAlpha());
}

boost::intrusive_ptr<qv::gui::CWindow> CPhasingEffectData::CreateEditWindow()
{
    return MakeDialog<CPhasingChangeWindow>(boost::intrusive_ptr<CPhasingEffectData>(this), "phasing_change_window");
}

} // namespace kd
