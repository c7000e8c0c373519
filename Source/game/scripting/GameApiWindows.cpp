// Game API section: the game's own windows. The resolution dialog, the main
// menu and the game window come first in the table; the loading window and
// the key window, with their pointer classes, near its end.
//
// Every window class has the engine's CWindow as its base, so a window made
// here goes wherever the GUI API takes a window. A window a script builds
// belongs to its Lua value until a pointer class adopts it: the two pointer
// classes here, or CWindowPtrT / CBaseWindowPtrT of the GUI API, which
// g_Application.SetMainWindow builds implicitly from the window it is given.
#include "game/scripting/GameApiDeclare.h"

#include "game/screens/GameWindow.h"
#include "game/screens/LoadWindow.h"
#include "game/screens/MainMenu.h"
#include "game/screens/SmallDialogs.h"
#include "qv/lua/PointerClass.h"
#include "qv/lua/qvbind/Bind.h"

namespace kd {
namespace gameapi {

namespace {

// The game window's queries are not const to scripts: a read-only game
// window answers none of its methods.
std::string GetCampaignId(CGameWindow& window) { return window.GetCampaignId(); }
std::string GetCampaignGUID(CGameWindow& window) { return window.GetCampaignGUID(); }
int GetLevelIndex(CGameWindow& window) { return window.GetLevelIndex(); }

/// A window class built with no arguments, with its pointer class when it has one.
template <class W>
void DeclarePlainWindow(qvbind::i::Namespace* kd, const char* name, const char* pointerName = nullptr)
{
    qvbind::i::CCl<W>* window = qvbind::Class<W>(name);
    window->template Base<qv::gui::CWindow>();
    window->template Constructor<>();
    qvbind::AddClass(kd, window);
    if (pointerName)
        qvbind::AddClass(kd, qv::lua::DeclarePointerClass<W>(pointerName));
}

} // namespace

void DeclareDialogMenuAndGameWindow(qvbind::i::Namespace* kd)
{
    using namespace qvbind;
    i::CCl<CResolutionApplyDialog>* dialog = Class<CResolutionApplyDialog>("CResolutionApplyDialog");
    dialog->Base<qv::gui::CWindow>();
    dialog->Constructor<const std::string&, float>();
    AddClass(kd, dialog);

    DeclarePlainWindow<CMainMenu>(kd, "CMainMenu");

    i::CCl<CGameWindow>* game = Class<CGameWindow>("CGameWindow");
    game->Base<qv::gui::CWindow>();
    game->Constructor<>();
    game->Method("GetCampaignId", &GetCampaignId)
        .Method("GetCampaignGUID", &GetCampaignGUID)
        .Method("GetLevelIndex", &GetLevelIndex)
        .Method("PauseGame", &CGameWindow::PauseGame)
        .Method("AddLivesToPlayer", &CGameWindow::AddLivesToPlayer)
        .Method("SetShowDifDialog", &CGameWindow::SetShowDifDialog)
        .Method("InitGame", &CGameWindow::InitGame)
        .Method("ShowOptionsOnNextUpdate", &CGameWindow::ShowOptionsOnNextUpdate);
    AddClass(kd, game);
}

void DeclareLoadWindow(qvbind::i::Namespace* kd)
{
    DeclarePlainWindow<CLoadWindow>(kd, "CLoadWindow", "CLoadWindowPtrT");
}

void DeclareKeyDownWindow(qvbind::i::Namespace* kd)
{
    DeclarePlainWindow<COnKeyDownWindow>(kd, "COnKeyDownWindow", "COnKeyDownWindowPtrT");
}

} // namespace gameapi
} // namespace kd
