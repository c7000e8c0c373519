#pragma once
// Layout boxes: the arrangement of a widget's children as nested horizontal and
// vertical boxes, read from the widget's template element ("vbox", "hbox" and
// "spacer" child elements make pure boxes, every other child element a child
// widget). Boxes are measured bottom-up (Measure), sized top-down (SetSize,
// LayoutChildren) and placed top-down (Place), which sets the offsets and sizes
// of the widgets they carry. The widget tree stays flat: widgets made at any
// box depth are direct children of the widget that owns the element.
//
// Every widget loaded from a template owns a root box; a child widget's root
// box is at the same time a node of its parent's box tree. A box knows its
// widget through a plain pointer that the widget clears when it dies or gets a
// new root box; such an orphaned box is skipped by every pass.
#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <list>

#include "qv/core/Settings.h"
#include "qv/gui/BaseWidget.h"
#include "qv/gui/Insets.h"
#include "qv/misc/Vector.h"

namespace qv {
namespace gui {

class CBaseWidget::CLayoutBox
{
public:
    enum Pack
    {
        PackStart = 0,
        PackCenter = 1,
        PackEnd = 2
    };
    enum Align
    {
        AlignStretch = 0,
        AlignStart = 1,
        AlignCenter = 2,
        AlignEnd = 3
    };
    typedef std::list<LayoutBoxPtr> BoxList;

    /// A box for `widget` (null: a pure box), horizontal, everything else 0.
    explicit CLayoutBox(CBaseWidget* widget);

    /// Reads "width", "height", "abs_pos", "orient", "flex", "align", "pack",
    /// the "insets" child and every child element (nested boxes, or widgets made
    /// by the widget factory and added to `owner`).
    void Load(const qv::core::CSettingsGroup& element, const qv::core::CSettingsGroup& templates, CBaseWidget* owner);

    /// Bottom-up sizing of the box tree.
    void Measure();
    /// Top-down positioning; a box with a widget and root false moves its widget
    /// to (x, y) and places its children in the widget's coordinates.
    void Place(float x, float y, bool root);
    /// Size raised to the minimum; a box with a widget sizes the widget and
    /// takes the size back from it.
    void SetSize(float w, float h);
    /// Raises the minimum size (per coordinate) and grows the box to it.
    void SetMinSize(float w, float h);
    const qv::misc::Vector<float>& GetMinSize() const { return m_MinSize; }
    /// Sizes the child boxes for the current size.
    void LayoutChildren();
    /// The size the box tree asks for; nothing is resized.
    qv::misc::Vector<float> CalcPreferredSize();
    /// Removes every entry holding `box`, at every depth.
    void RemoveChildBox(const LayoutBoxPtr& box);
    /// Measure, then Place(0, 0, true).
    void Update();

    CBaseWidget* GetWidget() const { return m_Widget; }
    const BoxList& GetChildren() const { return m_Children; }
    void AddChild(const LayoutBoxPtr& box);
    /// Current size (refreshed from the widget for a box with a widget).
    qv::misc::Vector<float> GetSize();
    bool IsHorizontal() const { return m_Horizontal; }
    void SetHorizontal(bool horizontal) { m_Horizontal = horizontal; }
    bool IsAbsPos() const { return m_AbsPos; }
    void SetAbsPos(bool absPos) { m_AbsPos = absPos; }
    uint32_t GetPack() const { return m_Pack; }
    void SetPack(uint32_t pack) { m_Pack = pack; }
    uint32_t GetAlign() const { return m_Align; }
    void SetAlign(uint32_t align) { m_Align = align; }
    uint32_t GetFlex() const { return m_Flex; }
    void SetFlex(uint32_t flex) { m_Flex = flex; }
    /// Box insets (a box with a widget reads its widget's insets).
    const FloatInsets& GetInsets();
    void SetInsets(const FloatInsets& insets) { m_Insets = insets; }

    /// Called by the widget when it dies or replaces this box: the box no
    /// longer refers to it and is left out of every pass.
    void Orphan();
    bool IsOrphan() const { return m_Orphan; }

private:
    void Refresh();
    bool InLayout(const LayoutBoxPtr& child) const;
    bool Skipped(const LayoutBoxPtr& child) const;

    CBaseWidget* m_Widget;
    BoxList m_Children;
    qv::misc::Vector<float> m_Size;
    qv::misc::Vector<float> m_MinSize;
    bool m_Horizontal = true;
    bool m_AbsPos = false;
    uint32_t m_Pack = PackStart;
    uint32_t m_Align = AlignStretch;
    uint32_t m_Flex = 0;
    FloatInsets m_Insets;
    bool m_Orphan = false;
};

} // namespace gui
} // namespace qv
