#pragma once
// A widget that shows one of the declared backgrounds (the "background"
// groups of the property files), chosen by name, and lets scripts and the
// game window play, pause, stop and reset it. Stopping hides and disables the
// widget, playing shows and enables it. Window templates get it as the
// widget type "background_not_edit_widget".
#include <memory>
#include <string>

#include "qv/gui/Widget.h"

namespace qv { namespace core { class CGroupTimer; } }

namespace kd {

class CBackground;

class CBackgroundWidget : public qv::gui::CWidget
{
public:
    /// Empty id, layer 0, no broadcasts; stopped and without a background.
    CBackgroundWidget();
    /// Stops the background, then lets it go.
    ~CBackgroundWidget() override;

    /// Reads the widget keys, then selects "background_name" and clears the
    /// stopped mark.
    void Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates) override;
    /// The children, then the background in the widget's own colour.
    void DoDraw(qv::graphics::CRenderer* renderer) override;
    /// The children, then the background's frame.
    void DoUpdate() override;

    /// Selects the background declared under that name and loads it. The id
    /// already held does nothing. A name no background declares drops the
    /// current background (logged) and keeps the old id; an empty name leaves
    /// the widget without a background.
    void SetBackgroundId(const std::string& id);
    const std::string& GetBackgroundId() const { return m_BackgroundId; }
    /// Plays the background and shows the widget.
    void Play();
    /// Stops the background and hides the widget; false when already stopped.
    bool Stop();
    /// Pauses the background.
    void Pause();
    /// Restarts the background's particle systems.
    void Reset();
    /// Moves the current background's timers under `group`. A later
    /// SetBackgroundId starts under the root group again.
    void SetTimerGroup(qv::core::CGroupTimer* group);

    CBackground* GetBackground() const { return m_Background.get(); }
    bool IsStopped() const { return m_Stopped; }

private:
    std::unique_ptr<CBackground> m_Background;
    std::string m_BackgroundId;
    bool m_Stopped = true;
};

} // namespace kd
