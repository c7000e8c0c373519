#pragma once
// The node of the widget tree. Everything the toolkit shows is a CBaseWidget:
// windows are roots made directly from it, every control is a CWidget (a node
// that can be a child, see Widget.h).
//
// Coordinates: a widget's offset is in its parent's coordinates, its size and
// the points its input handlers receive are in its own coordinates (virtual
// screen units). A widget point p is drawn at p x rotation + offset.
//
// Ownership: widgets are intrusively counted (qv::misc::CRefCountedObj, a
// 32-bit count) and held through
// WidgetPtr / BaseWidgetPtr (boost::intrusive_ptr); a widget is made with count
// 0 and dies with its last counted pointer. A parent holds its children; a
// child knows its parent through a plain pointer that the parent clears when it
// lets the child go or dies, so a child kept alive elsewhere never reaches a
// freed parent.
//
// Per frame the owner calls Update() and Draw() of the root; both pass on to
// the children. Removal (FlagDead) and re-sorting by layer are deferred to the
// parent's next Update.
#include <boost/intrusive_ptr.hpp>
#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "qv/core/Settings.h"
#include "qv/graphics/Color.h"
#include "qv/gui/Insets.h"
#include "qv/misc/Matrix.h"
#include "qv/misc/Poly.h"
#include "qv/misc/RefCounted.h"
#include "qv/misc/String.h"
#include "qv/misc/Vector.h"

namespace qv {
namespace graphics {
class CRenderer;
}
namespace gui {

class CBaseWidget;
class CWidget;
class CEffect;

typedef boost::intrusive_ptr<CBaseWidget> BaseWidgetPtr;
typedef boost::intrusive_ptr<CWidget> WidgetPtr;
typedef boost::intrusive_ptr<CEffect> EffectPtr;

class CBaseWidget : public qv::misc::CRefCountedObj
{
public:
    /// Flag bits of the flag word.
    enum Flags
    {
        FlagHidden = 1,        ///< not drawn (with its subtree); still updated and given input
        FlagDisabled = 2,      ///< no DoUpdate, no input; still drawn
        FlagClipDraw = 4,      ///< drawing is clipped to (0, 0, width, height)
        FlagDead = 8,          ///< dropped by the parent at its next Update
        FlagDrawFloatRect = 16 ///< drawn at the exact offset instead of whole pixels
    };
    enum MouseButtons
    {
        LeftButton = 0,
        RightButton = 1,
        MiddleButton = 2
    };
    /// Keyboard state bits of the input handlers.
    enum KeyboardState
    {
        ShiftPressed = 1,
        ControlPressed = 2,
        AltPressed = 4
    };

    class CLayoutBox;
    typedef boost::shared_ptr<CLayoutBox> LayoutBoxPtr;
    typedef std::list<WidgetPtr> WidgetList;
    typedef std::list<EffectPtr> EffectList;

    explicit CBaseWidget(const qv::StringA88& id);
    ~CBaseWidget() override;
    CBaseWidget(const CBaseWidget&) = delete;
    CBaseWidget& operator=(const CBaseWidget&) = delete;

    // --- virtual operations (slot order kept) ---
    virtual void SetOffset(float x, float y);
    /// Position of the widget's origin: relative to the enclosing window
    /// (false) or on the virtual screen (true).
    virtual qv::misc::Vector<float> GetAbsPos(bool throughWindows) const = 0;
    /// Stores the size, lays out the layout box for it and tells the children
    /// (OnParentResized) when the size changed.
    virtual void SetSize(float w, float h);
    /// The size the widget asks for; (0, 0) here.
    virtual qv::misc::Vector<float> GetPreferredSize();
    virtual void SetRotation(const qv::misc::FloatMatrix& m);
    virtual void SetColor(const qv::graphics::Color& c);
    /// Moves the keyboard focus; windows implement it, widgets pass it up.
    virtual void SetChildFocused(CWidget* w);
    /// A descendant reports `action`; widgets pass it up, windows handle it.
    virtual void OnChildAction(const char* action, CWidget* sender);
    /// Marks the child list for a re-sort at the end of the next Update.
    virtual void OnChildLayerChanged(CWidget* child);
    virtual void OnHiddenChanged(bool hidden);
    virtual void OnDisabledChanged(bool disabled);

    // Input (see InputRouting.cpp). Points are in this widget's coordinates;
    // true means handled. `broadcast` tells the normal pass from the broadcast pass.
    virtual bool OnChar(int character, int keyboardState, int extra, bool broadcast);
    virtual bool OnKeyDown(int keyCode, int keyboardState, int extra, bool broadcast);
    virtual bool OnKeyUp(int keyCode, int keyboardState, int extra, bool broadcast);
    virtual bool OnMouseMove(const qv::misc::Vector<int>& point, int keyboardState, bool broadcast);
    virtual bool OnMouseDown(const qv::misc::Vector<int>& point, MouseButtons button, int keyboardState,
                             bool broadcast);
    virtual bool OnMouseUp(const qv::misc::Vector<int>& point, MouseButtons button, int keyboardState, bool broadcast);
    virtual bool OnDoubleClick(const qv::misc::Vector<int>& point, int keyboardState, bool broadcast);
    virtual bool OnMouseWheel(const qv::misc::Vector<int>& point, int delta, int keyboardState, bool broadcast);

    /// Reads the widget's keys from its template element ("id", "x", "y",
    /// "color", the layout keys and child elements, "tool_tip_text").
    /// `templates` is the group of GUI templates, passed down unchanged.
    virtual void Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates);
    /// Draws the widget's own content; the base draws the debug outline (when
    /// "debug_render" is on) and the visible children, back to front.
    virtual void DoDraw(qv::graphics::CRenderer* renderer);
    /// Per-frame work of the widget itself; skipped while disabled.
    virtual void DoUpdate();

    // --- plain operations ---
    const qv::StringA88& GetId() const { return *m_Id; }
    const qv::misc::Vector<float>& GetOffset() const { return m_Offset; }
    const qv::misc::Vector<float>& GetSize() const { return m_Size; }
    const qv::misc::FloatMatrix& GetRotation() const { return m_Rotation; }
    const qv::graphics::Color& GetColor() const { return m_Color; }
    void SetInsets(const FloatInsets& insets) { m_Insets = insets; }
    const FloatInsets& GetInsets() const { return m_Insets; }
    int GetFlags() const { return m_Flags; }
    /// Calls OnHiddenChanged / OnDisabledChanged for the bits that change (the
    /// widget still shows its old flags during both), then stores the flags.
    void SetFlags(int flags);
    void AddFlags(int bits) { SetFlags(m_Flags | bits); }
    void RemFlags(int bits) { SetFlags(m_Flags & ~bits); }
    bool IsAvailable() const { return (m_Flags & (FlagDisabled | FlagDead)) == 0; }

    /// Adds a child in its layer (LayerTop takes the front-most normal layer,
    /// or 1); among equal layers the newest is in front. Null or a present
    /// child: nothing. A widget that has another parent leaves that parent first.
    void AddWidget(const WidgetPtr& w);
    /// Deferred removal: marks the child FlagDead; it leaves the list at the
    /// next Update. False when w is null or not a child of this widget.
    bool RemoveWidget(CWidget* w);
    bool RemoveWidget(const WidgetPtr& w) { return RemoveWidget(w.get()); }
    /// Immediate: every child is let go and the layout box is released.
    void RemoveAllWidgets();
    /// First direct child with this id; with `recursive`, then each child's
    /// subtree in list order. Null when none.
    WidgetPtr GetWidget(const qv::StringA88& id, bool recursive = false) const;
    /// The children, front-most first.
    const WidgetList& GetWidgets() const { return m_Children; }
    /// Gives w the layer of `other` and puts it directly in front of it.
    void LayChildWidgetInFront(CWidget& w, const CWidget& other);
    /// Stable sort by layer (largest first) when a re-sort is pending or forced.
    void SortWidgets(bool force);
    /// Drops the children marked FlagDead (and their layout boxes).
    void RemoveDeadWidgets();

    /// Appends the effect and calls its InitWidget (null: nothing).
    void AddEffect(const EffectPtr& e);
    const EffectList& GetEffects() const { return m_Effects; }
    void RemoveAllEffects();

    /// Once per frame: drop dead children and effects, update effects and
    /// children, DoUpdate unless disabled, re-sort when pending.
    void Update();
    /// Draws the widget (the caller decided it is visible) under its offset,
    /// rotation, colour and clip.
    void Draw(qv::graphics::CRenderer* renderer);
    /// Measure and place the layout box tree (nothing without a box).
    void UpdateLayout();
    /// Place the layout box tree only.
    void UpdateLayoutOffsets();
    const LayoutBoxPtr& GetLayoutBox() const { return m_LayoutBox; }

    /// A point of the parent's coordinates in this widget's coordinates,
    /// rounded half away from zero.
    qv::misc::Vector<int> AdaptPos(const qv::misc::Vector<int>& point) const;
    /// The reverse of AdaptPos.
    qv::misc::Vector<int> AdaptPosToParent(const qv::misc::Vector<int>& point) const;
    /// The outline (0, 0), (w, 0), (w, h), (0, h) in the parent's coordinates.
    qv::misc::Poly<4> GetPoly() const;

    /// Covers the widget with a tool-tip helper child showing `text`.
    void AddToolTip(const std::wstring& text);

    // Mouse routing to the children only (the widget's own overrides are not asked).
    bool ChildrenOnMouseMove(const qv::misc::Vector<int>& point, int keyboardState, bool broadcast);
    bool ChildrenOnMouseDown(const qv::misc::Vector<int>& point, MouseButtons button, int keyboardState,
                             bool broadcast);
    bool ChildrenOnMouseUp(const qv::misc::Vector<int>& point, MouseButtons button, int keyboardState,
                           bool broadcast);
    bool ChildrenOnDoubleClick(const qv::misc::Vector<int>& point, int keyboardState, bool broadcast);
    bool ChildrenOnMouseWheel(const qv::misc::Vector<int>& point, int delta, int keyboardState, bool broadcast);

    /// Broadcast masks of all descendants or-ed together.
    int GetDescendantsBroadcastMask() const;

protected:
    /// Lets a child go at once: parent link cleared, layout box taken out of
    /// this widget's box tree, entry erased.
    void DetachChild(const WidgetPtr& child);
    /// Snapshot of the children, so handlers may change the list meanwhile.
    std::vector<WidgetPtr> ChildrenSnapshot() const;

    const qv::StringA88* m_Id;
    qv::misc::Vector<float> m_Offset;
    qv::misc::Vector<float> m_Size;
    qv::misc::FloatMatrix m_Rotation;
    qv::graphics::Color m_Color;
    int m_Flags = 0;
    FloatInsets m_Insets;
    WidgetList m_Children;
    LayoutBoxPtr m_LayoutBox;
    bool m_ResortPending = false;
    EffectList m_Effects;
};

} // namespace gui
} // namespace qv
