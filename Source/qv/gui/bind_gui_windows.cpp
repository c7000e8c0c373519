// The base window (child windows, modal dialogs) and the scripted window (drag
// switch, tool tip, the Super calls that reach the engine's own handlers).
//
// Modal dialogs from scripts: DoModal needs a window to show and refuses an
// empty one; it is refused too when the host stack has no room left for the
// handlers that the nested loop would call, so nesting dialogs ends with a
// report instead of writing past the stack. EndModal from a script ends a loop
// only for a window that is shown on top of another window; on any other
// window it keeps the result and reports, so a stray call never ends the
// application's main loop.
#include "qv/gui/bind_gui.h"

#include "qv/graphics/Image.h"
#include "qv/gui/BaseWindow.h"
#include "qv/gui/Window.h"
#include "qv/lua/PointerClass.h"
#include "qv/lua/qvbind/Bind.h"

namespace qv {
namespace lua {

namespace {

using namespace qvbind;
using gui::BaseWindowPtr;
using gui::CBaseWindow;
using gui::CWindow;

void Report(const char* text)
{
    if (CHost* host = CHost::GetCurrentHost())
        host->ReportError("%s", text);
}

/// Stores a modal result without asking any loop to end.
struct ModalResultAccess : CBaseWindow
{
    static void Store(CBaseWindow& w, int result) { w.*(&ModalResultAccess::m_ModalResult) = result; }
};

int DoModal(CBaseWindow& owner, BaseWindowPtr dialog)
{
    if (!dialog)
    {
        Report("CBaseWindow::DoModal: no window to show; nothing is shown and the result is 0.\n");
        return 0;
    }
    // The dialog's handlers run one host level deeper than this call.
    if (CHost::GetCurrentHostDepth() + 1 >= CHost::HostStackDepth)
    {
        Report("CBaseWindow::DoModal: dialogs are nested too deeply; nothing is shown and the result is 0.\n");
        return 0;
    }
    return owner.DoModal(dialog);
}

void EndModal(CBaseWindow& dialog, int result)
{
    const CBaseWindow* parent = dialog.GetParentWindow();
    if (!parent || parent->GetChildWindow().get() != &dialog)
    {
        ModalResultAccess::Store(dialog, result);
        Report("CBaseWindow::EndModal: the window is not shown as a dialog; the result is kept and no loop is ended.\n");
        return;
    }
    dialog.EndModal(result);
}

CBaseWindow* GetParentWindow(CBaseWindow& w)
{
    return w.GetParentWindow();
}

BaseWindowPtr GetChildWindow(CBaseWindow& w)
{
    return w.GetChildWindow();
}

const BaseWindowPtr GetChildWindowOfConst(const CBaseWindow& w)
{
    return w.GetChildWindow();
}

} // namespace

void DeclareWindows(i::Namespace* gui)
{
    i::CCl<CBaseWindow>* base = Class<CBaseWindow>("CBaseWindow");
    base->Base<gui::CBaseWidget>();
    base->Constructor<const qv::StringA88&>();
    base->Method("DoModal", &DoModal)
        .Method("EndModal", &EndModal)
        .Method("AddChildWindow", &CBaseWindow::AddChildWindow)
        .Method("RemoveChildWindow", &CBaseWindow::RemoveChildWindow)
        .Method("GetAbsPos", &CBaseWindow::GetAbsPos)
        .Method("GetParentWindow", &GetParentWindow)
        .Method("GetChildWindow", &GetChildWindowOfConst)
        .Method("GetChildWindow", &GetChildWindow)
        .Method("OnMouseMove", &CBaseWindow::OnMouseMove);
    AddClass(gui, base);
    AddClass(gui, DeclarePointerClass<CBaseWindow>("CBaseWindowPtrT"));

    // The Super calls reach the base window's handlers directly (qualified
    // calls in the engine), so an overload handler calling one is never
    // re-entered and no dragging happens through them.
    i::CCl<CWindow>* window = Class<CWindow>("CWindow");
    window->Base<CBaseWindow>();
    window->Constructor<>();
    window->Constructor<const qv::graphics::CImage&, const qv::StringA88&>();
    window->Method("SetCanDrag", &CWindow::SetCanDrag)
        .Method("IsCanDrag", &CWindow::IsCanDrag)
        .Method("HideToolTip", &CWindow::HideToolTip)
        .Method("SuperOnChar", &CWindow::SuperOnChar)
        .Method("SuperOnKeyDown", &CWindow::SuperOnKeyDown)
        .Method("SuperOnKeyUp", &CWindow::SuperOnKeyUp)
        .Method("SuperOnMouseMove", &CWindow::SuperOnMouseMove)
        .Method("SuperOnMouseUp", &CWindow::SuperOnMouseUp)
        .Method("SuperOnMouseDown", &CWindow::SuperOnMouseDown)
        .Method("SuperOnDoubleClick", &CWindow::SuperOnDoubleClick)
        .Method("SuperOnMouseWheel", &CWindow::SuperOnMouseWheel)
        .Method("SuperOnChildAction", &CWindow::SuperOnChildAction);
    AddClass(gui, window);
    AddClass(gui, DeclarePointerClass<CWindow>("CWindowPtrT"));
}

} // namespace lua
} // namespace qv
