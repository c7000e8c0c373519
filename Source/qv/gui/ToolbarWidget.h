#pragma once
// A panel with a stretched back picture that the user drags around its parent
// with the mouse; its children move with it. Presses a child takes do not start
// a drag. It always hears broadcast moves and releases, so a drag goes on and
// ends wherever the pointer goes. Factory type name "toolbar_widget".
//
// Element keys: "draggable" ("true" or other), "back_image" (texture id).
#include "qv/gui/ImageWidget.h"
#include "qv/gui/Widget.h"

namespace qv {
namespace gui {

typedef boost::intrusive_ptr<CImageWidget> ImageWidgetPtr;

class CToolbarWidget : public CWidget
{
public:
    /// Empty id, layer 0, mask BroadcastOnMouseMove | BroadcastOnMouseUp; draggable.
    CToolbarWidget();
    ~CToolbarWidget() override;

    /// With a drag on, moves the toolbar so the grab point stays under the pointer, then routes.
    bool OnMouseMove(const qv::misc::Vector<int>& point, int keyboardState, bool broadcast) override;
    /// Routes to the children first; a press none of them takes starts a drag when draggable.
    bool OnMouseDown(const qv::misc::Vector<int>& point, MouseButtons button, int keyboardState,
                     bool broadcast) override;
    /// Ends the drag (after a last move), then routes.
    bool OnMouseUp(const qv::misc::Vector<int>& point, MouseButtons button, int keyboardState, bool broadcast) override;
    /// "draggable", a new back picture (the old one leaves), the size of the
    /// picture, then the keys and children every widget reads.
    void Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates) override;

    void SetDraggable(bool value) { m_Draggable = value; }
    bool IsDraggable() const { return m_Draggable; }
    bool IsDragging() const { return m_Dragging; }
    CImageWidget* GetBackImage() const { return m_BackImage.get(); }

private:
    void DragTo(const qv::misc::Vector<int>& point);

    bool m_Draggable = true;
    bool m_Dragging = false;
    qv::misc::Vector<float> m_GrabPoint; // the pressed point in the toolbar's own coordinates
    ImageWidgetPtr m_BackImage;
};

} // namespace gui
} // namespace qv
