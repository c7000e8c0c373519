/*
 * Runs a window as the root of its widget tree, passing frames and input on to an optional child
 * window, the focused widget and the window's own children. While a child window is set, the input
 * handlers give this window's own widgets nothing. Handlers copy the counted pointers into locals
 * before calling out, so a callback may swap the child window or the focus without destroying the
 * object still running. Adding, removing and destroying go through ReleaseChildWindow, which keeps
 * the child pointer and the child's parent link in step.
 */
#include "qv/gui/BaseWindow.h"

#include "qv/gui/GuiHost.h"
#include "qv/core/SystemIntegration.h"

namespace qv {
namespace gui {

typedef qv::misc::Vector<int> IntPoint;

namespace {

// Null when there is no current host or the host has no platform object; the modal calls then skip
// the message loop.
qv::core::CSystemIntegration* Platform()
{
    CGuiHost* app = CGuiHost::GetCurrent();
    return app ? app->GetSystemIntegration() : nullptr;
}

} // namespace

CBaseWindow::CBaseWindow(const qv::StringA88& id) : CBaseWidget(id) {}

CBaseWindow::~CBaseWindow()
{
    ReleaseChildWindow();
    m_FocusedWidget.reset();
}

qv::misc::Vector<float> CBaseWindow::GetAbsPos(bool throughWindows) const
{
    if (!throughWindows)
        return qv::misc::Vector<float>();
    // Offsets add up along the parent links: a window at (10, 5) in a parentless window at (100,
    // 50) gives (110, 55).
    qv::misc::Vector<float> pos = m_Offset;
    if (m_ParentWindow)
        pos = pos + m_ParentWindow->GetAbsPos(true);
    return pos;
}

// --- focus ---

bool CBaseWindow::IsInTree(const CWidget& w) const
{
    const CBaseWidget* node = &w;
    // A widget's chain of parents ends at its root; the focus is usable only
    // while that root is this window.
    for (int guard = 0; guard < 100000; ++guard)
    {
        // The cast fails for a node that is no CWidget, which marks it as the root. The counter
        // ends the walk should the parent links form a loop.
        const CWidget* widget = dynamic_cast<const CWidget*>(node);
        if (!widget)
            return node == this;
        node = widget->GetParentWidget();
        if (!node)
            return false;
    }
    return false;
}

CWidget* CBaseWindow::ValidFocus()
{
    if (!m_FocusedWidget)
        return nullptr;
    if ((m_FocusedWidget->GetFlags() & FlagDead) || !IsInTree(*m_FocusedWidget))
    {
        // The widget left the tree or is on its way out: it loses the focus.
        WidgetPtr gone;
        // Swapping empties the member before SetFocused runs, so a callback asking for the focus
        // finds none, while the local pointer keeps the widget alive through the call.
        gone.swap(m_FocusedWidget);
        if (gone->IsFocused())
            gone->SetFocused(false);
        return nullptr;
    }
    return m_FocusedWidget.get();
}

CWidget* CBaseWindow::GetFocusedWidget()
{
    return ValidFocus();
}

void CBaseWindow::SetChildFocused(CWidget* w)
{
    if (w == m_FocusedWidget.get())
        return;
    WidgetPtr old = m_FocusedWidget; // kept alive through its SetFocused
    if (old && old->IsAvailable())
        old->SetFocused(false);
    // An unavailable w gets no SetFocused(true) but is still stored as the focus; null just leaves
    // the window without one.
    if (w && w->IsAvailable())
        w->SetFocused(true);
    m_FocusedWidget = w;
}

// --- child windows ---

void CBaseWindow::ReleaseChildWindow()
{
    BaseWindowPtr child;
    // The local pointer keeps the child alive while its link is cleared. The link is touched only
    // if it still names this window, since another window may have taken the child over.
    child.swap(m_ChildWindow);
    if (child && child->m_ParentWindow == this)
        child->m_ParentWindow = nullptr;
}

void CBaseWindow::AddChildWindow(const BaseWindowPtr& child)
{
    if (!child || child.get() == this)
        return;
    // The reference may point into the window about to be released, for instance when the current
    // child's own GetChildWindow() is passed. That window's destructor would empty it, so a copy
    // is held.
    BaseWindowPtr keep = child;
    if (m_ChildWindow != child)
        ReleaseChildWindow();
    m_ChildWindow = keep;
    keep->m_ParentWindow = this;
    // Comes last, when both links are in place; adding the same window again calls it again.
    keep->OnOpen();
}

void CBaseWindow::RemoveChildWindow()
{
    if (!m_ChildWindow)
        return;
    BaseWindowPtr child = m_ChildWindow;
    // OnClose may itself replace or remove the child, so only the window that agreed is released,
    // and only if it is still the current one.
    if (child->OnClose() && m_ChildWindow == child)
        ReleaseChildWindow();
}

void CBaseWindow::OnOpen() {}

bool CBaseWindow::OnClose()
{
    return true;
}

int CBaseWindow::DoModal(const BaseWindowPtr& child)
{
    // Holds this window through the nested loop, where a handler could drop the last reference.
    // With a count of zero no counted pointer owns it, and taking one here would destroy it on
    // return.
    BaseWindowPtr self(GetRefCount() > 0 ? this : nullptr);
    BaseWindowPtr keep = child;
    AddChildWindow(keep);
    if (qv::core::CSystemIntegration* platform = Platform())
        platform->RunModalLoop();
    RemoveChildWindow();
    return keep ? keep->GetModalResult() : 0;
}

void CBaseWindow::EndModal(int result)
{
    // Stored in the window EndModal is called on. DoModal returns the child's value, so the call
    // must be made on the child for its result to arrive.
    m_ModalResult = result;
    if (qv::core::CSystemIntegration* platform = Platform())
        platform->EndModalLoop();
}

// --- per frame ---

void CBaseWindow::DoDraw(qv::graphics::CRenderer* renderer)
{
    if (!(m_Flags & FlagHidden))
        CBaseWidget::DoDraw(renderer);
    if (BaseWindowPtr child = m_ChildWindow)
        child->Draw(renderer);
}

void CBaseWindow::DoUpdate()
{
    CBaseWidget::DoUpdate();
    // Called for its side effect: a dead or detached focus is dropped even when no key arrives.
    ValidFocus();
    if (m_ChildWindow && (m_ChildWindow->GetFlags() & FlagDead))
        RemoveChildWindow();
    // A dead child whose OnClose refused is still in place here and goes on being updated.
    if (BaseWindowPtr child = m_ChildWindow)
        child->Update();
}

// --- input ---

bool CBaseWindow::OnChar(int character, int keyboardState, int extra, bool broadcast)
{
    if (BaseWindowPtr child = m_ChildWindow)
    {
        // An unavailable child still blocks the input: it gets nothing, yet the answer is true.
        if (child->IsAvailable())
            child->OnChar(character, keyboardState, extra, broadcast);
        return true;
    }
    bool handled = false;
    if (WidgetPtr focus = ValidFocus())
        if (focus->IsAvailable())
            handled = focus->OnChar(character, keyboardState, extra, broadcast);
    // The base class gets the character whether or not the focus handled it, but only the focused
    // widget's answer is returned.
    CBaseWidget::OnChar(character, keyboardState, extra, broadcast);
    return handled;
}

bool CBaseWindow::OnKeyDown(int keyCode, int keyboardState, int extra, bool broadcast)
{
    if (BaseWindowPtr child = m_ChildWindow)
    {
        if (child->IsAvailable())
            child->OnKeyDown(keyCode, keyboardState, extra, broadcast);
        return true;
    }
    bool handled = false;
    // The counted local keeps the widget alive if its own handler moves the focus elsewhere.
    if (WidgetPtr focus = ValidFocus())
        if (focus->IsAvailable())
            handled = focus->OnKeyDown(keyCode, keyboardState, extra, broadcast);
    CBaseWidget::OnKeyDown(keyCode, keyboardState, extra, broadcast);
    return handled;
}

bool CBaseWindow::OnKeyUp(int keyCode, int keyboardState, int extra, bool broadcast)
{
    if (BaseWindowPtr child = m_ChildWindow)
    {
        if (child->IsAvailable())
            child->OnKeyUp(keyCode, keyboardState, extra, broadcast);
        return true;
    }
    bool handled = false;
    if (WidgetPtr focus = ValidFocus())
        if (focus->IsAvailable())
            handled = focus->OnKeyUp(keyCode, keyboardState, extra, broadcast);
    CBaseWidget::OnKeyUp(keyCode, keyboardState, extra, broadcast);
    return handled;
}

bool CBaseWindow::OnMouseMove(const IntPoint& point, int keyboardState, bool broadcast)
{
    if (BaseWindowPtr child = m_ChildWindow)
    {
        if (child->IsAvailable())
            child->OnMouseMove(child->AdaptPos(point), keyboardState, broadcast);
        return true;
    }
    // The focus plays no part in mouse input, so here the base class's answer is returned, unlike
    // for keys.
    return CBaseWidget::OnMouseMove(point, keyboardState, broadcast);
}

bool CBaseWindow::OnMouseDown(const IntPoint& point, MouseButtons button, int keyboardState, bool broadcast)
{
    if (BaseWindowPtr child = m_ChildWindow)
    {
        if (child->IsAvailable())
            child->OnMouseDown(child->AdaptPos(point), button, keyboardState, broadcast);
        return true;
    }
    return CBaseWidget::OnMouseDown(point, button, keyboardState, broadcast);
}

bool CBaseWindow::OnMouseUp(const IntPoint& point, MouseButtons button, int keyboardState, bool broadcast)
{
    if (BaseWindowPtr child = m_ChildWindow)
    {
        if (child->IsAvailable())
            child->OnMouseUp(child->AdaptPos(point), button, keyboardState, broadcast);
        return true;
    }
    return CBaseWidget::OnMouseUp(point, button, keyboardState, broadcast);
}

bool CBaseWindow::OnDoubleClick(const IntPoint& point, int keyboardState, bool broadcast)
{
    if (BaseWindowPtr child = m_ChildWindow)
    {
        if (child->IsAvailable())
            child->OnDoubleClick(child->AdaptPos(point), keyboardState, broadcast);
        return true;
    }
    return CBaseWidget::OnDoubleClick(point, keyboardState, broadcast);
}

bool CBaseWindow::OnMouseWheel(const IntPoint& point, int delta, int keyboardState, bool broadcast)
{
    if (BaseWindowPtr child = m_ChildWindow)
    {
        if (child->IsAvailable())
            child->OnMouseWheel(child->AdaptPos(point), delta, keyboardState, broadcast);
        return true;
    }
    return CBaseWidget::OnMouseWheel(point, delta, keyboardState, broadcast);
}

} // namespace gui
} // namespace qv
