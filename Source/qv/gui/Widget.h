#pragma once
// A widget that can be a child: every control derives from CWidget. Adds the
// parent link, the layer among the siblings, the broadcast mask, the anchors
// and the focus flag.
#include <cstdint>

#include "qv/gui/BaseWidget.h"

namespace qv {
namespace gui {

class CWidget : public CBaseWidget
{
public:
    /// Events a widget wants to hear in broadcast passes, wherever the pointer is.
    enum BroadcastMask
    {
        BroadcastOnChar = 1,
        BroadcastOnKeyDown = 2,
        BroadcastOnKeyUp = 4,
        BroadcastOnMouseMove = 8,
        BroadcastOnMouseDrag = 16, ///< for scripts; drags travel as mouse moves
        BroadcastOnMouseDown = 32,
        BroadcastOnMouseUp = 64,
        BroadcastOnDoubleClick = 128,
        BroadcastOnMouseWheel = 256
    };
    /// Which parent edges a widget keeps its distance to when the parent is resized.
    enum Anchors
    {
        AnchorLeft = 1,
        AnchorRight = 2,
        AnchorTop = 4,
        AnchorBottom = 8
    };
    /// Special layers: LayerTop asks for the front-most normal layer when added;
    /// LayerAlwaysOnTop stays in front of every normal layer.
    static constexpr uint32_t LayerTop = 0;
    static constexpr uint32_t LayerAlwaysOnTop = 4294967295u;

    CWidget(const qv::StringA88& id, uint32_t layer, int broadcastMask);
    ~CWidget() override;

    /// Offset plus the parent's GetAbsPos (the offset alone without a parent).
    qv::misc::Vector<float> GetAbsPos(bool throughWindows) const override;
    /// Passes the request to the parent.
    void SetChildFocused(CWidget* w) override;
    /// Passes the report to the parent.
    void OnChildAction(const char* action, CWidget* sender) override;
    /// The base keys, then "layer" (stored directly; the parent is not told).
    void Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates) override;

    virtual void SetParentWidget(CBaseWidget* parent);
    virtual void ClearParentWidget();
    virtual void SetFocused(bool focused);
    /// Applies the anchors after the parent changed from (oldWidth, oldHeight)
    /// to its current size.
    virtual void OnParentResized(float oldWidth, float oldHeight);

    void SetAnchors(int anchors) { m_Anchors = anchors; }
    int GetAnchors() const { return m_Anchors; }
    int GetBroadcastMask() const { return m_BroadcastMask; }
    /// Own mask or-ed with the masks of all descendants.
    int GetChildrenBroadcastMask() const { return m_BroadcastMask | GetDescendantsBroadcastMask(); }
    uint32_t GetLayer() const { return m_Layer; }
    /// Stores the layer and asks the parent for a re-sort.
    void SetLayer(uint32_t layer);
    bool IsFocused() const { return m_Focused; }
    CBaseWidget* GetParentWidget() { return m_Parent; }
    const CBaseWidget* GetParentWidget() const { return m_Parent; }
    /// The parent's LayChildWidgetInFront(this, other); nothing without a parent.
    void LayInFront(const CWidget& other);

protected:
    CBaseWidget* m_Parent = nullptr;
    uint32_t m_Layer;
    int m_BroadcastMask;
    int m_Anchors = AnchorLeft | AnchorTop;
    bool m_Focused = false;
};

} // namespace gui
} // namespace qv
