#pragma once
// Synthetic SDL mouse events, turned into the engine's event records the way
// the platform layer turns real ones.
#include <SDL.h>

#include "linux/StandaloneApplication.h"

namespace qvtest {

/// A motion event carries `state` (the buttons held); a button event carries `button`.
inline qv::core::EventRecord SdlMouse(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT, Uint32 state = 0)
{
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION)
    {
        e.motion.x = x;
        e.motion.y = y;
        e.motion.state = state;
    }
    else
    {
        e.button.x = x;
        e.button.y = y;
        e.button.button = button;
    }
    return qv::core::CStandaloneApplicationLinux::TranslateEvent(e);
}

} // namespace qvtest
