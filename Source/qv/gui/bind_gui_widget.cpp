// The root of every widget and window, the widget that can be a child, their
// pointer classes, and the cursors that walk a widget's children.
//
// Lifetimes: every Lua value of a widget holds a counted reference to it; the
// read-only views of a widget's fields (offset, size, margins, matrix, colour, id)
// keep the Lua value they were asked of alive, so a view never outlives its
// widget. A child cursor holds a reference to the widget whose children it
// walks and checks its position on every use.
//
// Tree changes that would break the tree are refused with a report and change
// nothing: adding a widget below itself (a cycle), moving widgets that are not
// children of the widget asked, moving a widget that has no parent.
#include "qv/gui/bind_gui.h"

#include "qv/core/Settings.h"
#include "qv/graphics/Color.h"
#include "qv/graphics/Renderer.h"
#include "qv/gui/BaseWidget.h"
#include "qv/gui/Effect.h"
#include "qv/gui/Widget.h"
#include "qv/lua/PointerClass.h"
#include "qv/lua/qvbind/Bind.h"

#include <iterator>
#include <string>

namespace qv {
namespace lua {

/// A script's cursor over a widget's children, front-most first. The children
/// form a ring through the end position: Next from the last child reaches the
/// end, Next from the end the first child again (the end stays the end when
/// there are no children). The cursor keeps its widget alive and holds an
/// index, so children leaving the list move it on and never leave it pointing
/// at freed memory; Get at the end (or on a cursor whose index ran past a
/// shortened list) gives an empty pointer.
///
/// Get hands out a counted copy of the child pointer, not the list's own
/// entry: `swap` on what Get gave exchanges that copy only, so a script can
/// never put an empty or foreign pointer into a widget's child list.
template <bool ConstElements>
class WidgetChildCursor
{
public:
    explicit WidgetChildCursor(const gui::CBaseWidget& widget) : m_Widget(const_cast<gui::CBaseWidget*>(&widget)) {}

    bool IsEnd() const { return !m_Widget || m_Index >= m_Widget->GetWidgets().size(); }
    void Next()
    {
        if (m_Widget)
            m_Index = IsEnd() ? 0 : m_Index + 1;
    }
    gui::WidgetPtr Get() const
    {
        if (IsEnd())
            return gui::WidgetPtr();
        const gui::CBaseWidget::WidgetList& children = m_Widget->GetWidgets();
        return *std::next(children.begin(), static_cast<std::ptrdiff_t>(m_Index));
    }

private:
    gui::BaseWidgetPtr m_Widget;
    size_t m_Index = 0;
};

typedef WidgetChildCursor<false> WidgetIterator;
typedef WidgetChildCursor<true> ConstWidgetIterator;

namespace {

using namespace qvbind;
using qv::gui::CBaseWidget;
using qv::gui::CWidget;
using qv::gui::WidgetPtr;

void Report(const std::string& text)
{
    if (CHost* host = CHost::GetCurrentHost())
        host->ReportError("%s", text.c_str());
}

/// True when `widget` is `of` or lies below it.
bool IsWithin(const CBaseWidget* widget, const CBaseWidget* of)
{
    while (widget)
    {
        if (widget == of)
            return true;
        const CWidget* child = dynamic_cast<const CWidget*>(widget);
        widget = child ? child->GetParentWidget() : nullptr;
    }
    return false;
}

// --- CBaseWidget ---

// Read-only views of the widget's own fields (no copies: later changes show).
const qv::misc::Vector<float>& GetOffset(const CBaseWidget& w)
{
    return w.GetOffset();
}
const qv::misc::Vector<float>& GetSize(const CBaseWidget& w)
{
    return w.GetSize();
}
const gui::FloatInsets& GetInsets(const CBaseWidget& w)
{
    return w.GetInsets();
}
const qv::misc::FloatMatrix& GetRotation(const CBaseWidget& w)
{
    return w.GetRotation();
}
const qv::graphics::Color& GetColor(const CBaseWidget& w)
{
    return w.GetColor();
}
const qv::StringA88& GetId(const CBaseWidget& w)
{
    return w.GetId();
}

// Drawing changes nothing of the widget, so a read-only widget draws too.
void Draw(const CBaseWidget& w, qv::graphics::CRenderer* renderer)
{
    if (!renderer)
    {
        Report("CBaseWidget::Draw: no renderer was given; nothing is drawn.\n");
        return;
    }
    const_cast<CBaseWidget&>(w).Draw(renderer);
}

// Asking a size does not change the widget, so a read-only widget answers it too.
qv::misc::Vector<float> GetPreferredSize(const CBaseWidget& w)
{
    return const_cast<CBaseWidget&>(w).GetPreferredSize();
}

void AddWidget(CBaseWidget& parent, const WidgetPtr& child)
{
    if (child && IsWithin(&parent, child.get()))
    {
        Report("CBaseWidget::AddWidget: a widget cannot be added to itself or below itself; nothing is added.\n");
        return;
    }
    parent.AddWidget(child);
}

bool RemoveWidgetByPointer(CBaseWidget& parent, WidgetPtr child)
{
    return parent.RemoveWidget(child.get());
}

WidgetPtr GetWidget(CBaseWidget& w, const qv::StringA88& id, bool recursive)
{
    return w.GetWidget(id, recursive);
}
const WidgetPtr GetWidgetOfConst(const CBaseWidget& w, const qv::StringA88& id, bool recursive)
{
    return w.GetWidget(id, recursive);
}
WidgetPtr GetChild(CBaseWidget& w, const qv::StringA88& id)
{
    return w.GetWidget(id, false);
}
WidgetPtr GetChildOfConst(const CBaseWidget& w, const qv::StringA88& id)
{
    return w.GetWidget(id, false);
}

WidgetIterator GetWidgets(CBaseWidget& w)
{
    return WidgetIterator(w);
}
ConstWidgetIterator GetWidgetsOfConst(const CBaseWidget& w)
{
    return ConstWidgetIterator(w);
}

/// Moves `child` directly in front of `other`; both must be children of `parent`.
void LayChildInFront(CBaseWidget& parent, CWidget& child, const CWidget& other)
{
    if (child.GetParentWidget() != &parent || other.GetParentWidget() != &parent)
    {
        Report("CBaseWidget::LayChildWidgetInFront: both widgets must be children of this widget; nothing is moved.\n");
        return;
    }
    parent.LayChildWidgetInFront(child, other);
}

// --- CWidget ---

void SetAnchors(CWidget& w, int anchors)
{
    w.SetAnchors(anchors);
}
int GetAnchors(const CWidget& w)
{
    return w.GetAnchors();
}
int GetBroadcastMask(const CWidget& w)
{
    return w.GetBroadcastMask();
}
uint32_t GetLayer(const CWidget& w)
{
    return w.GetLayer();
}
bool IsFocused(const CWidget& w)
{
    return w.IsFocused();
}
CBaseWidget* GetParentWidget(CWidget& w)
{
    return w.GetParentWidget();
}
const CBaseWidget* GetParentWidgetOfConst(const CWidget& w)
{
    return w.GetParentWidget();
}

void LayInFront(CWidget& w, const CWidget& other)
{
    CBaseWidget* parent = w.GetParentWidget();
    if (!parent)
    {
        Report("CWidget::LayInFront: the widget has no parent; nothing is moved.\n");
        return;
    }
    LayChildInFront(*parent, w, other);
}

// --- the child cursors ---

const WidgetPtr GetElementOfConst(const WidgetIterator& it)
{
    return it.Get();
}
WidgetPtr GetElement(WidgetIterator& it)
{
    return it.Get();
}
const WidgetPtr GetConstElement(const ConstWidgetIterator& it)
{
    return it.Get();
}

template <class Cursor>
void Next(Cursor& it)
{
    it.Next();
}
template <class Cursor>
bool IsEnd(const Cursor& it)
{
    return it.IsEnd();
}

} // namespace

void DeclareBaseWidget(i::Namespace* gui)
{
    i::CCl<CBaseWidget>* c = Class<CBaseWidget>("CBaseWidget");
    c->Base<qv::misc::CRefCountedObj>();
    c->Constant("FlagHidden", 1.0)
        .Constant("FlagDisabled", 2.0)
        .Constant("FlagClipDraw", 4.0)
        .Constant("FlagDead", 8.0)
        .Constant("FlagDrawFloatRect", 16.0)
        .Constant("LeftButton", 0.0)
        .Constant("RightButton", 1.0)
        .Constant("MiddleButton", 2.0)
        .Constant("ShiftPressed", 1.0)
        .Constant("ControlPressed", 2.0)
        .Constant("AltPressed", 4.0);
    c->Method("UpdateLayout", &CBaseWidget::UpdateLayout)
        .Method("UpdateLayoutOffsets", &CBaseWidget::UpdateLayoutOffsets)
        .Method("Update", &CBaseWidget::Update)
        .Method("Draw", &Draw)
        .Method("SetOffset", &CBaseWidget::SetOffset);
    i::AddContainerMethod(c, "GetOffset", &GetOffset);
    c->Method("SetSize", &CBaseWidget::SetSize);
    i::AddContainerMethod(c, "GetSize", &GetSize);
    c->Method("GetPreferredSize", &GetPreferredSize).Method("SetInsets", &CBaseWidget::SetInsets);
    i::AddContainerMethod(c, "GetInsets", &GetInsets);
    c->Method("SetRotation", &CBaseWidget::SetRotation);
    i::AddContainerMethod(c, "GetRotation", &GetRotation);
    c->Method("GetPoly", &CBaseWidget::GetPoly).Method("SetColor", &CBaseWidget::SetColor);
    i::AddContainerMethod(c, "GetColor", &GetColor);
    c->Method("SetChildFocused", &CBaseWidget::SetChildFocused)
        .Method("AddWidget", &AddWidget)
        .Method("RemoveWidget", static_cast<bool (CBaseWidget::*)(CWidget*)>(&CBaseWidget::RemoveWidget))
        .Method("RemoveWidget", &RemoveWidgetByPointer)
        .Method("RemoveAllWidgets", &CBaseWidget::RemoveAllWidgets)
        .Method("GetWidget", &GetWidget)
        .Method("GetWidget", &GetWidgetOfConst)
        .Method("GetWidget", &GetChild)
        .Method("GetWidget", &GetChildOfConst)
        .Method("GetWidgets", &GetWidgets)
        .Method("GetWidgets", &GetWidgetsOfConst)
        .Method("LayChildWidgetInFront", &LayChildInFront);
    c->Method("AddEffect", &CBaseWidget::AddEffect).Method("RemoveAllEffects", &CBaseWidget::RemoveAllEffects);
    i::AddContainerMethod(c, "GetId", &GetId);
    c->Method("GetFlags", &CBaseWidget::GetFlags)
        .Method("AddFlags", &CBaseWidget::AddFlags)
        .Method("RemFlags", &CBaseWidget::RemFlags)
        .Method("SetFlags", &CBaseWidget::SetFlags)
        .Method("AdaptPos", &CBaseWidget::AdaptPos)
        .Method("OnChildAction", &CBaseWidget::OnChildAction)
        .Method("Load", &CBaseWidget::Load)
        .Method("OnMouseDown", &CBaseWidget::OnMouseDown)
        .Method("OnMouseUp", &CBaseWidget::OnMouseUp)
        .Method("AddToolTip", &CBaseWidget::AddToolTip);
    AddClass(gui, c);
    AddClass(gui, DeclarePointerClass<CBaseWidget>("CBaseWidgetPtrT"));
}

void DeclareWidget(i::Namespace* gui)
{
    i::CCl<CWidget>* c = Class<CWidget>("CWidget");
    c->Base<CBaseWidget>();
    c->Constant("BroadcastOnChar", 1.0)
        .Constant("BroadcastOnKeyDown", 2.0)
        .Constant("BroadcastOnKeyUp", 4.0)
        .Constant("BroadcastOnMouseMove", 8.0)
        .Constant("BroadcastOnMouseDrag", 16.0)
        .Constant("BroadcastOnMouseDown", 32.0)
        .Constant("BroadcastOnMouseUp", 64.0)
        .Constant("BroadcastOnDoubleClick", 128.0)
        .Constant("BroadcastOnMouseWheel", 256.0)
        .Constant("AnchorLeft", 1.0)
        .Constant("AnchorRight", 2.0)
        .Constant("AnchorTop", 4.0)
        .Constant("AnchorBottom", 8.0)
        .Constant("LayerTop", 0.0)
        .Constant("LayerAlwaysOnTop", 4294967295.0);
    c->Constructor<const qv::StringA88&, uint32_t, int>();
    c->Method("SetAnchors", &SetAnchors)
        .Method("GetAnchors", &GetAnchors)
        .Method("GetBroadcastMask", &GetBroadcastMask)
        .Method("GetChildrenBroadcastMask", &CWidget::GetChildrenBroadcastMask)
        .Method("GetLayer", &GetLayer)
        .Method("IsFocused", &IsFocused)
        .Method("LayInFront", &LayInFront)
        .Method("SetLayer", &CWidget::SetLayer)
        .Method("GetAbsPos", &CWidget::GetAbsPos)
        .Method("GetParentWidget", &GetParentWidget)
        .Method("GetParentWidget", &GetParentWidgetOfConst);
    AddClass(gui, c);
    AddClass(gui, DeclarePointerClass<CWidget>("CWidgetPtrT"));

    i::Namespace* nested = NewNamespace("CBaseWidget");
    i::CCl<WidgetIterator>* it = Class<WidgetIterator>("WidgetIteratorT");
    it->Method("Get", &GetElementOfConst).Method("Get", &GetElement).Method("Next", &Next<WidgetIterator>).Method("IsEnd", &IsEnd<WidgetIterator>);
    AddClass(nested, it);
    i::CCl<ConstWidgetIterator>* constIt = Class<ConstWidgetIterator>("ConstWidgetIteratorT");
    constIt->Method("Next", &Next<ConstWidgetIterator>).Method("Get", &GetConstElement).Method("IsEnd", &IsEnd<ConstWidgetIterator>);
    AddClass(nested, constIt);
    AddNamespace(gui, nested);
}

} // namespace lua
} // namespace qv
