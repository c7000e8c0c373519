#pragma once
// The level and brick editor's small modal dialogs for one effect record:
// CFloatChangeWindow for a floating effect (period, amplitude, direction) and
// CPhasingChangeWindow for a phasing effect (period, alpha, alpha change time,
// time offset). Each works on the record it was opened for and keeps a copy of
// the record as it was at opening: OK reads the edits into the record (typed
// text that is not a valid value keeps the dialog open, with nothing applied),
// Cancel puts the copy back. OK ends the modal loop with 1, Cancel with 0.
//
// The records make their dialog through CreateEditWindow: the "window" of id
// "float_change_window" or "phasing_change_window" in the "GUI" group, with the
// "GUITemplates" group.
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "game/scene/EffectData.h"
#include "qv/gui/ButtonWidget.h"
#include "qv/gui/CheckBoxWidget.h"
#include "qv/gui/EditWidget.h"
#include "qv/gui/Window.h"

namespace kd {

/// The direct (or, with `recursive`, any) child `name` of `window` when it is
/// a T; otherwise `out` is left empty.
template <class T>
void GetChildWidget(boost::intrusive_ptr<T>& out, const qv::gui::CBaseWidget& window, const char* name,
                    bool recursive)
{
    out.reset(dynamic_cast<T*>(window.GetWidget(qv::StringA88(name), recursive).get()));
}

/// An edit together with the text the dialog printed into it: an edit still
/// showing that text was not touched, and its field keeps the record's exact
/// value (the edits show rounded numbers).
struct NumberEdit
{
    boost::intrusive_ptr<qv::gui::CEditWidget> Edit;
    std::wstring Printed;

    /// Prints `text` into the edit (nothing without an edit).
    void Show(const std::string& text);
    /// Whether the user changed the text since it was printed.
    bool IsTyped() const { return Edit && Edit->GetText() != Printed; }
};

/// What both dialogs share: the OK and Cancel buttons and their handling.
class CEffectChangeWindow : public qv::gui::CWindow
{
public:
    ~CEffectChangeWindow() override;

    /// "pressed" from OK: the focus is cleared (the edit being typed in lets
    /// go), the edits are applied and the loop ends with 1; with bad input the
    /// dialog stays open. "pressed" from Cancel: the record is put back as it
    /// was at opening and the loop ends with 0. The actions of the children
    /// are not passed on to the window's script.
    void OnChildAction(const char* action, qv::gui::CWidget* sender) override;
    bool OnKeyDown(int keyCode, int keyboardState, int extra, bool broadcast) override;

    /// Reads the typed edits into the record; false (record untouched, the
    /// first bad edit focused, the problem logged) when one is not valid.
    virtual bool ApplyEdits() = 0;

protected:
    /// Finds the two buttons among the direct children.
    void FindButtons(const char* okName, const char* cancelName);
    /// Puts the record back as it was at opening.
    virtual void RestoreBackup() = 0;

    boost::intrusive_ptr<qv::gui::CButtonWidget> m_OkButton;
    boost::intrusive_ptr<qv::gui::CButtonWidget> m_CancelButton;
};

class CFloatChangeWindow : public CEffectChangeWindow
{
public:
    explicit CFloatChangeWindow(const boost::intrusive_ptr<CFloatEffectData>& data);
    ~CFloatChangeWindow() override;

    /// Besides OK and Cancel: "check_changed" from the clockwise box sets the
    /// record's direction.
    void OnChildAction(const char* action, qv::gui::CWidget* sender) override;
    /// The window, then its children "float_ok_button", "float_cancel_button",
    /// "float_period_edit", "float_amplitude_edit", "float_clockwise_checkbox",
    /// then the fields are filled from the record.
    void Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates) override;

    /// Period "%i", amplitude "%.0f", the checkbox's state (with notification).
    void FillFields();
    /// The period is a whole number of ms >= 0, the amplitude a number.
    bool ApplyEdits() override;

protected:
    void RestoreBackup() override;

private:
    boost::intrusive_ptr<CFloatEffectData> m_Data;
    boost::intrusive_ptr<CFloatEffectData> m_Backup;
    NumberEdit m_PeriodEdit;
    NumberEdit m_AmplitudeEdit;
    boost::intrusive_ptr<qv::gui::CCheckboxWidget> m_ClockwiseCheckbox;
};

class CPhasingChangeWindow : public CEffectChangeWindow
{
public:
    explicit CPhasingChangeWindow(const boost::intrusive_ptr<CPhasingEffectData>& data);
    ~CPhasingChangeWindow() override;

    /// The window, then its children "phasing_ok_button",
    /// "phasing_cancel_button", "phasing_time_offset_edit", "phasing_period_edit",
    /// "phasing_alpha_edit", "phasing_alpha_change_time_edit", then the fields.
    void Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates) override;

    /// Time offset, period and alpha change time "%.0f", alpha "%i".
    void FillFields();
    /// Times are numbers of ms >= 0, alpha lies in 0..255 and the alpha change
    /// time between 0 and the period.
    bool ApplyEdits() override;

protected:
    void RestoreBackup() override;

private:
    boost::intrusive_ptr<CPhasingEffectData> m_Data;
    boost::intrusive_ptr<CPhasingEffectData> m_Backup;
    NumberEdit m_TimeOffsetEdit;
    NumberEdit m_PeriodEdit;
    NumberEdit m_AlphaEdit;
    NumberEdit m_AlphaChangeTimeEdit;
};

} // namespace kd
