#pragma once
// The root of a widget tree. A window may carry one child window shown on top
// of it, which then takes all input (so a dialog is modal for the window below
// it); DoModal runs the platform's message loop nested until EndModal. A
// window also holds the keyboard focus: one widget of its tree that receives
// keys and characters first.
//
// Lifetimes: the child window is held by a counted pointer; the child's link
// back to its parent is a plain pointer that the parent clears whenever it lets
// the child go (removal, replacement, its own end), so it never dangles. The
// focused widget is held by a counted pointer too and is dropped as soon as it
// is found dead or outside this window's tree.
#include <boost/intrusive_ptr.hpp>

#include "qv/gui/BaseWidget.h"
#include "qv/gui/Widget.h"

namespace qv {
namespace gui {

class CBaseWindow;
typedef boost::intrusive_ptr<CBaseWindow> BaseWindowPtr;

class CBaseWindow : public CBaseWidget
{
public:
    explicit CBaseWindow(const qv::StringA88& id);
    /// Lets the child window go (its parent link cleared) and drops the focus.
    ~CBaseWindow() override;

    /// (0, 0) when `throughWindows` is false; otherwise the offset plus the
    /// parent window's absolute position.
    qv::misc::Vector<float> GetAbsPos(bool throughWindows) const override;
    /// Moves the keyboard focus: the old widget (when available) gets
    /// SetFocused(false), the new one (when available) SetFocused(true).
    void SetChildFocused(CWidget* w) override;

    // Input: with a child window everything goes to it (when available) and the
    // answer is true; otherwise keys reach the focused widget first and then the
    // interested children, mouse events the children.
    bool OnChar(int character, int keyboardState, int extra, bool broadcast) override;
    bool OnKeyDown(int keyCode, int keyboardState, int extra, bool broadcast) override;
    bool OnKeyUp(int keyCode, int keyboardState, int extra, bool broadcast) override;
    bool OnMouseMove(const qv::misc::Vector<int>& point, int keyboardState, bool broadcast) override;
    bool OnMouseDown(const qv::misc::Vector<int>& point, MouseButtons button, int keyboardState,
                     bool broadcast) override;
    bool OnMouseUp(const qv::misc::Vector<int>& point, MouseButtons button, int keyboardState, bool broadcast) override;
    bool OnDoubleClick(const qv::misc::Vector<int>& point, int keyboardState, bool broadcast) override;
    bool OnMouseWheel(const qv::misc::Vector<int>& point, int delta, int keyboardState, bool broadcast) override;

    /// The children unless hidden, then the child window whatever its flags.
    void DoDraw(qv::graphics::CRenderer* renderer) override;
    /// Drops a dead or departed focus; removes a dead child window (when its
    /// OnClose agrees), then updates the child window.
    void DoUpdate() override;

    /// Nothing for null. Otherwise the former child window is let go without
    /// being asked, `child` becomes the child window and gets OnOpen.
    virtual void AddChildWindow(const BaseWindowPtr& child);
    /// Asks the child window's OnClose; when it agrees the child is let go (its
    /// parent link cleared).
    virtual void RemoveChildWindow();
    /// The window is shown (as main or child window).
    virtual void OnOpen();
    /// The window is about to go; false keeps a child window in place.
    virtual bool OnClose();

    /// Shows `child` as the child window and runs the platform's message loop
    /// nested until the child (or anyone) calls EndModal; then RemoveChildWindow.
    /// @return the child's modal result.
    int DoModal(const BaseWindowPtr& child);
    /// Stores the result and tells the platform's innermost loop to return.
    void EndModal(int result);
    int GetModalResult() const { return m_ModalResult; }

    const BaseWindowPtr& GetChildWindow() const { return m_ChildWindow; }
    CBaseWindow* GetParentWindow() const { return m_ParentWindow; }
    /// The focused widget (null when none, or when it died or left the tree).
    CWidget* GetFocusedWidget();

protected:
    /// The focused widget when it is still usable; drops it otherwise.
    CWidget* ValidFocus();
    /// True when w's parent chain ends at this window.
    bool IsInTree(const CWidget& w) const;
    /// Lets the child window go: clears its parent link and the pointer.
    void ReleaseChildWindow();

    int m_ModalResult = 0;
    CBaseWindow* m_ParentWindow = nullptr;
    BaseWindowPtr m_ChildWindow;
    WidgetPtr m_FocusedWidget;
};

} // namespace gui
} // namespace qv
