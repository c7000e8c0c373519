#pragma once
// Synthetic SDL keyboard and mouse input handed to the application's widget
// manager through the platform layer's translation, as the game receives it.
#include <SDL.h>

#include <cstring>

#include "linux/StandaloneApplication.h"
#include "qv/gui/WidgetManager.h"
#include "support/SdlMouse.h"

namespace gametest {

class SdlInput
{
public:
    explicit SdlInput(qv::gui::CWidgetManager& manager) : m_Manager(manager) {}

    /// A key pressed (and released again), with `mod` held.
    void Key(SDL_Keycode sym, Uint16 mod = KMOD_NONE)
    {
        Send(KeyEvent(true, sym, mod));
        Send(KeyEvent(false, sym, mod));
    }
    /// Typed text, as SDL reports it after the key press.
    void Text(const char* utf8)
    {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
        Send(qv::core::CStandaloneApplicationLinux::TranslateEvent(e));
    }
    /// A click (press and release) of `button` at (x, y).
    void Click(int x, int y, Uint8 button)
    {
        Press(x, y, button);
        Release(x, y, button);
    }
    void Press(int x, int y, Uint8 button) { Send(qvtest::SdlMouse(SDL_MOUSEBUTTONDOWN, x, y, button)); }
    void Release(int x, int y, Uint8 button) { Send(qvtest::SdlMouse(SDL_MOUSEBUTTONUP, x, y, button)); }
    void Move(int x, int y) { Send(qvtest::SdlMouse(SDL_MOUSEMOTION, x, y)); }

private:
    static qv::core::EventRecord KeyEvent(bool down, SDL_Keycode sym, Uint16 mod)
    {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.sym = sym;
        e.key.keysym.mod = mod;
        return qv::core::CStandaloneApplicationLinux::TranslateEvent(e);
    }
    void Send(const qv::core::EventRecord& r) { m_Manager.OnEvent(&r); }

    qv::gui::CWidgetManager& m_Manager;
};

} // namespace gametest
