#include "qv/gui/bind_gui.h"

#include "qv/lua/bind_passes.h"
#include "qv/lua/qvbind/Bind.h"

namespace qv {
namespace lua {

namespace {

struct IntConstant
{
    const char* Name;
    int Value;
};

// Justifications, then the codes of the keys without a printable character
// (digits and letters arrive as their character codes and have no constant).
const IntConstant GuiConstants[] = {
    {"JustifyLeft", -1}, {"JustifyCenterH", 0}, {"JustifyRight", 1},
    {"JustifyTop", -1},  {"JustifyCenterV", 0}, {"JustifyBottom", 1},
    {"QV_NONE", 0},      {"QV_LEFT", 10000},    {"QV_RIGHT", 10001},  {"QV_UP", 10002},     {"QV_DOWN", 10003},
    {"QV_HOME", 10004},  {"QV_END", 10005},     {"QV_PGUP", 10006},   {"QV_PGDOWN", 10007}, {"QV_INSERT", 10008},
    {"QV_DELETE", 10009}, {"QV_SPACE", 10010},  {"QV_BACK", 10011},   {"QV_RETURN", 10012}, {"QV_TAB", 10013},
    {"QV_ESC", 10014},   {"QV_F1", 10015},      {"QV_F2", 10016},     {"QV_F3", 10017},     {"QV_F4", 10018},
    {"QV_F5", 10019},    {"QV_F6", 10020},      {"QV_F7", 10021},     {"QV_F8", 10022},     {"QV_F9", 10023},
    {"QV_F10", 10024},   {"QV_F11", 10025},     {"QV_F12", 10026},    {"QV_OEM_2", 10027},
};

} // namespace

void BindGui(qvbind::CHost* host)
{
    using namespace qvbind;
    if (!BeginPass(host))
        return;
    i::Namespace* qv = NewNamespace("qv");
    i::Namespace* gui = NewNamespace("gui");
    for (const IntConstant& c : GuiConstants)
        AddConstant(gui, Constant(c.Name, c.Value));

    DeclareInsetsAndCursor(gui);
    DeclareEffectsAndWidgetManager(gui);
    DeclareBaseWidget(gui);
    DeclareWidget(gui);
    DeclareWindows(gui);
    // The widget kinds, then the lists, tables, the Lua widget and the
    // tool-tip helper.
    DeclareControls(gui);
    DeclareListsAndLuaWidgets(gui);

    AddNamespace(qv, gui);
    host->Insert(qv);
    EndDeclarations();
}

} // namespace lua
} // namespace qv
