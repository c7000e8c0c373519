#include <gtest/gtest.h>

#include <SDL.h>

#include <string>

#include "linux/ServerPointer.h"

using qv::core::MissedReleases;
using qv::core::ServerButtons;

namespace {

/// The X server's word: which X buttons are held (1 to 32), and whether it
/// speaks of every button (XInput 2) or only of buttons 1 to 5.
ServerButtons Server(bool everyButton, std::initializer_list<unsigned> held)
{
    ServerButtons server;
    server.Known = true;
    server.EveryButton = everyButton;
    for (unsigned b : held)
        server.Held |= 1ul << (b - 1);
    return server;
}

unsigned long XButtons(std::initializer_list<unsigned> buttons)
{
    unsigned long mask = 0;
    for (unsigned b : buttons)
        mask |= 1ul << (b - 1);
    return mask;
}

} // namespace

// The releases SDL missed, as the focus comes back: of the buttons SDL takes
// for held (SDL numbers the side buttons 4 and up, X 8 and up), those the
// server says are up; where the server speaks only the core protocol, which
// says nothing of the side buttons, each side button SDL takes for held.
TEST(ServerPointer, TheReleasesSdlMissedAreThoseOfTheButtonsTheServerSaysAreUp)
{
    const struct
    {
        const char* What;
        unsigned int SdlHeld;
        ServerButtons Server;
        unsigned long Missed;
    } cases[] = {
        {"left, up", SDL_BUTTON_LMASK, Server(true, {}), XButtons({1})},
        {"left, still down", SDL_BUTTON_LMASK, Server(true, {1}), 0},
        {"middle and right, the right still down", SDL_BUTTON_MMASK | SDL_BUTTON_RMASK, Server(true, {3}),
         XButtons({2})},
        {"back (X 8), up", SDL_BUTTON_X1MASK, Server(true, {}), XButtons({8})},
        {"forward (X 9), still down", SDL_BUTTON_X2MASK, Server(true, {9}), 0},
        {"back and forward, the forward still down", SDL_BUTTON_X1MASK | SDL_BUTTON_X2MASK, Server(true, {9}),
         XButtons({8})},
        {"the core protocol: left still down", SDL_BUTTON_LMASK, Server(false, {1}), 0},
        {"the core protocol: right, up", SDL_BUTTON_RMASK, Server(false, {}), XButtons({3})},
        {"the core protocol: back, whatever it says", SDL_BUTTON_X1MASK, Server(false, {8}), XButtons({8})},
        {"the core protocol: forward and left, the left still down", SDL_BUTTON_X2MASK | SDL_BUTTON_LMASK,
         Server(false, {1}), XButtons({9})},
        {"nothing held", 0, Server(true, {1, 8}), 0},
        {"the server did not answer", SDL_BUTTON_LMASK | SDL_BUTTON_X1MASK, ServerButtons(), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MissedReleases(c.SdlHeld, c.Server), c.Missed) << c.What;
}
