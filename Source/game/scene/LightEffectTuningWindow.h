#pragma once
// The edit dialog of a brick's light effect record (window element
// "light_effect_change_window"): the two radii and the four colour channels in
// edit fields, the channels on sliders too. OK ends the modal loop with 1;
// Cancel first puts the record back as it was when the dialog was made, then
// ends the loop with 0.
#include <boost/intrusive_ptr.hpp>

#include "game/scene/EffectData.h"
#include "qv/gui/Window.h"

namespace qv { namespace gui { class CButtonWidget; class CEditWidget; class CSliderWidget; } }

namespace kd {

class CLightEffectChangeWindow : public qv::gui::CWindow
{
public:
    /// Holds the record and keeps a copy of it to restore on Cancel.
    explicit CLightEffectChangeWindow(const boost::intrusive_ptr<CLightEffectData>& record);
    ~CLightEffectChangeWindow() override;

    /// The window, then the controls among its direct children (a missing
    /// child, or one of another kind, leaves that control out), then FillControls.
    void Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates) override;
    /// Writes the record into the controls: radii "%.2f", channels "%i",
    /// sliders channel / 255 without notifying.
    void FillControls();
    /// "pressed" from OK or Cancel; every other action is ignored.
    virtual void OnWidgetAction(const char* action, qv::gui::CWidget* sender);

private:
    boost::intrusive_ptr<CLightEffectData> m_Record;
    boost::intrusive_ptr<CLightEffectData> m_Backup;
    boost::intrusive_ptr<qv::gui::CButtonWidget> m_Ok, m_Cancel;
    boost::intrusive_ptr<qv::gui::CEditWidget> m_BigRadius, m_SmallRadius, m_AlphaEdit, m_RedEdit, m_GreenEdit,
        m_BlueEdit;
    boost::intrusive_ptr<qv::gui::CSliderWidget> m_AlphaSlider, m_RedSlider, m_GreenSlider, m_BlueSlider;
};

} // namespace kd
