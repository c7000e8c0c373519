/*
 * Fills the controls of a modal dialog from a shared light effect record and closes it on OK or
 * Cancel. The constructor takes a separate copy of the record, Load looks up the controls and
 * shows the values, and OnWidgetAction reacts to the two buttons. The dialog works on the caller's
 * own object, so Cancel has to write the copied values back into it, while OK leaves the record as
 * it stands.
 */
#include "game/scene/LightEffectTuningWindow.h"

#include <cstdio>
#include <cstring>

#include "qv/gui/ButtonWidget.h"
#include "qv/gui/EditWidget.h"
#include "qv/gui/SliderWidget.h"
#include "qv/misc/StringUtils.h"

namespace kd {

namespace {

// Makes a new object, so later changes to the shared record don't reach the copy. The values
// carried over here are the same five that Cancel writes back; a new field needs a line in both
// places.
boost::intrusive_ptr<CLightEffectData> CopyRecord(const CLightEffectData& record)
{
    boost::intrusive_ptr<CLightEffectData> copy(new CLightEffectData(record.GetId(), record.GetTypeName()));
    copy->SetColor(record.GetColor());
    copy->SetBigRadius(record.GetBigRadius());
    copy->SetSmallRadius(record.GetSmallRadius());
    return copy;
}

/// The direct child of that id when it is a T, else null.
template <class T>
boost::intrusive_ptr<T> FindChild(const qv::gui::CWindow& window, const char* id)
{
    // The new pointer takes its own reference before the temporary from GetWidget goes away at the
    // end of the statement. A null widget passes through dynamic_cast as null.
    return boost::intrusive_ptr<T>(dynamic_cast<T*>(window.GetWidget(qv::StringA88(id)).get()));
}

void SetEditText(qv::gui::CEditWidget* edit, const char* format, double value)
{
    if (!edit)
        return;
    // Room for the largest float: 39 digits, a sign, a point, two decimals and the terminator.
    // snprintf cuts anything longer.
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    edit->SetText(qv::misc::ConvertUtf8ToWide(text));
}

void SetChannel(qv::gui::CEditWidget* edit, qv::gui::CSliderWidget* slider, int16_t channel)
{
    if (edit)
    {
        char text[16];
        std::snprintf(text, sizeof text, "%i", static_cast<int>(channel));
        edit->SetText(qv::misc::ConvertUtf8ToWide(text));
    }
    // The float divisor keeps the fraction: channel 51 gives 0.2 and 255 gives 1.
    if (slider)
        slider->SetValue(static_cast<float>(channel) / 255.0f, false);
}

} // namespace

CLightEffectChangeWindow::CLightEffectChangeWindow(const boost::intrusive_ptr<CLightEffectData>& record)
    : m_Record(record), m_Backup(record ? CopyRecord(*record) : nullptr)
{
}

// Defined here because the header only forward-declares the widget classes, and releasing the
// pointers needs their full types.
CLightEffectChangeWindow::~CLightEffectChangeWindow() = default;

void CLightEffectChangeWindow::Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates)
{
    // Goes first, since the lookups below search the window's children.
    CWindow::Load(element, templates);
    m_Ok = FindChild<qv::gui::CButtonWidget>(*this, "ok");
    m_Cancel = FindChild<qv::gui::CButtonWidget>(*this, "cancel");
    m_BigRadius = FindChild<qv::gui::CEditWidget>(*this, "big_radius");
    m_SmallRadius = FindChild<qv::gui::CEditWidget>(*this, "small_radius");
    m_AlphaEdit = FindChild<qv::gui::CEditWidget>(*this, "alpha_edit");
    m_RedEdit = FindChild<qv::gui::CEditWidget>(*this, "red_edit");
    m_GreenEdit = FindChild<qv::gui::CEditWidget>(*this, "green_edit");
    m_BlueEdit = FindChild<qv::gui::CEditWidget>(*this, "blue_edit");
    m_AlphaSlider = FindChild<qv::gui::CSliderWidget>(*this, "alpha_slider");
    m_RedSlider = FindChild<qv::gui::CSliderWidget>(*this, "red_slider");
    m_GreenSlider = FindChild<qv::gui::CSliderWidget>(*this, "green_slider");
    m_BlueSlider = FindChild<qv::gui::CSliderWidget>(*this, "blue_slider");
    // Must follow the lookups: with the control pointers still null it would show nothing.
    FillControls();
}

void CLightEffectChangeWindow::FillControls()
{
    if (!m_Record)
        return;
    SetEditText(m_BigRadius.get(), "%.2f", m_Record->GetBigRadius());
    SetEditText(m_SmallRadius.get(), "%.2f", m_Record->GetSmallRadius());
    const qv::graphics::Color& c = m_Record->GetColor();
    SetChannel(m_AlphaEdit.get(), m_AlphaSlider.get(), c.Alpha);
    SetChannel(m_RedEdit.get(), m_RedSlider.get(), c.Red);
    SetChannel(m_GreenEdit.get(), m_GreenSlider.get(), c.Green);
    SetChannel(m_BlueEdit.get(), m_BlueSlider.get(), c.Blue);
}

void CLightEffectChangeWindow::OnWidgetAction(const char* action, qv::gui::CWidget* sender)
{
    // The null test has to precede strcmp, which needs a valid string.
    if (!action || !sender || std::strcmp(action, "pressed") != 0)
        return;
    if (m_Ok && sender == m_Ok.get())
    {
        // An edit being typed in loses its focus first.
        SetChildFocused(nullptr);
        EndModal(1);
    }
    else if (m_Cancel && sender == m_Cancel.get())
    {
        if (m_Record && m_Backup)
        {
            // Restores the values in place instead of swapping m_Record for the copy, so other
            // holders of the same record see them too.
            m_Record->SetId(m_Backup->GetId());
            m_Record->SetTypeName(m_Backup->GetTypeName());
            m_Record->SetColor(m_Backup->GetColor());
            m_Record->SetBigRadius(m_Backup->GetBigRadius());
            m_Record->SetSmallRadius(m_Backup->GetSmallRadius());
        }
        // Outside the test above, so the dialog closes even when it was made without a record.
        EndModal(0);
    }
}

} // namespace kd
