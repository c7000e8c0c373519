#pragma once
// The real game opens with its start-up pictures, several seconds each, and
// a click skips the picture on screen. Tests that run the real game click
// through them as an impatient player would: each picture, once it shows,
// gets a click that the next frame delivers.
#include <SDL.h>

#include <cstring>
#include <string>

namespace qvtest {

/// Give every log line of the running game to this; it clicks when a
/// start-up picture shows.
inline void ClickThroughBranding(const std::string& logText)
{
    if (logText.compare(0, std::strlen("branding: showing"), "branding: showing") != 0)
        return;
    for (Uint32 type : {Uint32(SDL_MOUSEBUTTONDOWN), Uint32(SDL_MOUSEBUTTONUP)})
    {
        SDL_Event click;
        SDL_zero(click);
        click.type = type;
        click.button.button = SDL_BUTTON_LEFT;
        click.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        click.button.clicks = 1;
        click.button.x = 512;
        click.button.y = 384;
        SDL_PushEvent(&click);
    }
}

} // namespace qvtest
