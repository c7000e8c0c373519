#pragma once
// A panel with a background picture that the player drags around with the
// mouse. Placed by GUI templates (type "le_panel_widget") and scripts.
#include <boost/intrusive_ptr.hpp>

#include "qv/gui/Widget.h"
#include "qv/misc/Vector.h"

namespace qv { namespace gui { class CImageWidget; } }

namespace kd {
namespace le {

class CPanelWidget : public qv::gui::CWidget
{
public:
    /// Empty id, layer 0; it hears mouse moves and releases wherever the
    /// pointer is, so a drag that leaves the panel keeps going and ends.
    CPanelWidget();
    ~CPanelWidget() override;

    /// A press that no child takes starts a drag.
    bool OnMouseDown(const qv::misc::Vector<int>& point, MouseButtons button, int keyboardState,
                     bool broadcast) override;
    /// While dragging, moves the panel so the grabbed spot stays under the pointer.
    bool OnMouseMove(const qv::misc::Vector<int>& point, int keyboardState, bool broadcast) override;
    /// Moves as OnMouseMove, then ends the drag.
    bool OnMouseUp(const qv::misc::Vector<int>& point, MouseButtons button, int keyboardState, bool broadcast) override;
    /// Builds the background from "back_image" (the panel takes its size),
    /// then the base keys, so a size or position on the element wins.
    void Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates) override;

    bool IsDragging() const { return m_Dragging; }
    qv::gui::CImageWidget* GetBackground() const { return m_Background.get(); }

private:
    void DragTo(const qv::misc::Vector<int>& point);

    bool m_Dragging = false;
    qv::misc::Vector<float> m_GrabPoint;
    boost::intrusive_ptr<qv::gui::CImageWidget> m_Background;
};

} // namespace le
} // namespace kd
