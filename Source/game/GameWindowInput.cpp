// The game window's keyboard and mouse handling: the pause keys and the
// debug keys.
// provisional: the input handling lands with its own work; until then every
// event goes to the window's own handlers.
#include "game/GameWindow.h"

namespace kd {

bool CGameWindow::OnChar(int character, int keyboardState, int extra, bool broadcast)
{
    return qv::gui::CWindow::OnChar(character, keyboardState, extra, broadcast);
}

bool CGameWindow::OnKeyDown(int keyCode, int keyboardState, int extra, bool broadcast)
{
    return qv::gui::CWindow::OnKeyDown(keyCode, keyboardState, extra, broadcast);
}

bool CGameWindow::OnMouseMove(const qv::misc::Vector<int>& point, int keyboardState, bool broadcast)
{
    return qv::gui::CWindow::OnMouseMove(point, keyboardState, broadcast);
}

bool CGameWindow::OnMouseDown(const qv::misc::Vector<int>& point, MouseButtons button, int keyboardState,
                              bool broadcast)
{
    return qv::gui::CWindow::OnMouseDown(point, button, keyboardState, broadcast);
}

bool CGameWindow::OnMouseUp(const qv::misc::Vector<int>& point, MouseButtons button, int keyboardState,
                            bool broadcast)
{
    return qv::gui::CWindow::OnMouseUp(point, button, keyboardState, broadcast);
}

void CGameWindow::FillDebugBonusKeys() {}

void CGameWindow::SpawnDebugGem() {}

} // namespace kd
