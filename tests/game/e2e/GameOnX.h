#pragma once
// The real game's window on an X server of the scenario's own (XScreen.h),
// for the scenarios that play it through the server (the pointer moved and
// clicked as a player's mouse does): the game's X window, the place on the
// screen of a point of the game's screen, a new player's first start taken
// to level 1 of the stock campaign, the hand pushed down past the window's
// bottom edge, and what a scenario in a process of its own starts and ends
// with (its X server, the player's saved window, its problems).
//
// It includes XScreen.h, whose Xlib names clash with the game's: include
// this header last.
#include <SDL.h>
#include <SDL_syswm.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "SessionDriver.h"
#include "SessionSteps.h"
#include "linux/StandaloneApplication.h"
#include "qv/misc/Vector.h"
#include "XScreen.h"
#include "support/XGrabs.h"

namespace gametest {

/// The game's X window and the connection its platform object talks through.
struct GameWindowIds
{
    Display* GameConnection = nullptr;
    Window Id = 0;
};

/// Both zero before the game has an X window.
inline GameWindowIds GameX11Window()
{
    GameWindowIds ids;
    qv::core::CStandaloneApplicationLinux* platform = qv::core::CStandaloneApplicationLinux::GetInstance();
    if (!platform || !platform->GetWindow())
        return ids;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(platform->GetWindow(), &info) || info.subsystem != SDL_SYSWM_X11)
        return ids;
    ids.GameConnection = info.info.x11.display;
    ids.Id = info.info.x11.window;
    return ids;
}

/// The game's X window; 0 before it has one.
inline Window GameXWindow() { return GameX11Window().Id; }

/// The game's window as the server has it.
inline XRect GameWindowOnScreen(const XScreen& x) { return x.Geometry(GameXWindow()); }

/// The screen pixel (root coordinates) of a point of the game's virtual
/// screen, placed in the game's window as a player sees it (ShownScreen).
inline void OnScreen(const XScreen& x, const qv::misc::Vector<float>& at, int* screenX, int* screenY)
{
    const XRect r = GameWindowOnScreen(x);
    const ShownScreen s = ShownScreen::In(r.Width, r.Height);
    *screenX = r.X + static_cast<int>(std::lround(s.X + at.X * s.Scale));
    *screenY = r.Y + static_cast<int>(std::lround(s.Y + at.Y * s.Scale));
}

/// The screen row (root coordinates) of the picture's last row.
inline int PictureLastRow(const XScreen& x)
{
    const XRect r = GameWindowOnScreen(x);
    const ShownScreen s = ShownScreen::In(r.Width, r.Height);
    return r.Y + static_cast<int>(std::ceil(s.Y + 768.0 * s.Scale)) - 1;
}

/// A new player's first start on the server, to level 1 of the stock
/// campaign: the main menu, the player's name typed in the profile dialog
/// (the window given the focus first: without a window manager nobody else
/// gives it), the window of `width` x `height`, then "play", the stock
/// campaign, "normal", and the level opens with the ball on the paddle.
inline void NewPlayerToLevelOne(const XScreen& x, SessionDriver& d, const char* player, int width, int height)
{
    d.WaitFor("the main menu", 30 * kSecond, MainMenuIsUp);
    d.WaitFor("the first start asks for a profile name", 10 * kSecond,
              [&] { return d.Shown("profile_name_edit") != nullptr; });
    x.Focus(GameXWindow());
    TypePlayerName(d, player);
    d.Click("ok");
    WaitForMenuAfterName(d);
    const XRect expected{0, 0, width, height};
    d.WaitFor("the window is " + expected.Text(), 20 * kSecond, [&] {
        const XRect r = GameWindowOnScreen(x);
        return r.Width == expected.Width && r.Height == expected.Height;
    });
    StartLevelOne(d);
}

/// The hand pushed down well past the window's bottom edge in play: 40
/// relative moves of 16 pixels down, one a frame; then the game holds the
/// pointer on the picture's last row, over its window (inside it, where
/// another program's window is `covering` the game's last rows). "" when it
/// does, what was seen otherwise.
inline std::string PushDown(const XScreen& x, SessionDriver& d, bool covering = false)
{
    for (int k = 0; k < 40; ++k)
    {
        x.MovePointerBy(0, 16);
        d.NextFrame("a move of the mouse down");
    }
    // The game's hold of the last move reaches the server a frame or so
    // later on a busy machine.
    const int lastRow = PictureLastRow(x);
    int atX = 0, atY = 0;
    for (int frame = 0; frame < 5 * kSecond; ++frame, d.NextFrame("the pointer is held"))
    {
        x.PointerAt(&atX, &atY);
        if (atY == lastRow &&
            (covering ? GameWindowOnScreen(x).Contains(atX, atY) : x.PointerOver(GameXWindow())))
            return std::string();
    }
    return "the pointer pushed down is at " + std::to_string(atX) + "," + std::to_string(atY) +
           ", not held on the picture's last row " + std::to_string(lastRow) + " over the game's window " +
           GameWindowOnScreen(x).Text();
}

/// The end of a scenario played in a process of its own: what the run left
/// (a step that did not happen, the game's exit status, the errors it
/// logged) joins the scenario's problems, which all go to standard error;
/// the process's status, 0 with `passed` on standard error where there is
/// none, 3 otherwise.
inline int CaseStatus(const SessionDriver::Outcome& outcome, std::vector<std::string> problems,
                      const std::string& passed)
{
    if (!outcome.Failure.empty())
        problems.push_back("a step did not happen: " + outcome.Failure);
    if (outcome.ExitCode != 0)
        problems.push_back("the game ends with status " + std::to_string(outcome.ExitCode));
    for (const std::string& e : outcome.Errors)
        problems.push_back("logged: " + e);
    for (const std::string& p : problems)
        std::fprintf(stderr, "%s\n", p.c_str());
    if (!problems.empty())
        return 3;
    std::fprintf(stderr, "%s\n", passed.c_str());
    return 0;
}

/// Starts the scenario's X server, with openbox on it when `windowManager`,
/// for the game's x11 driver; false, said on standard error, when it does
/// not come up.
inline bool StartScreen(XScreen& x, int width, int height, bool windowManager)
{
    if (!x.Start(width, height, windowManager))
    {
        std::fprintf(stderr, "no X server: %s\n", x.Why().c_str());
        return false;
    }
    setenv("SDL_VIDEODRIVER", "x11", 1);
    return true;
}

/// Options of a player who saved a window of that size, or the full screen.
inline std::string SavedWindow(int width, int height, bool fullScreen = false)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Options>\n<Common_Options>\n"
           "<option  id=\"screen_width_windowed\"  value=\"" +
           std::to_string(width) + "\" />\n<option  id=\"screen_height_windowed\"  value=\"" + std::to_string(height) +
           "\" />\n<option  id=\"full_screen\"  value=\"" + (fullScreen ? "true" : "false") +
           "\" />\n</Common_Options>\n</Options>\n";
}

/// The player's options file below a home folder (XDG_DATA_HOME).
inline std::string OptionsFile(const std::string& home)
{
    return home + "/QuadVector/Brick Breaker/en/saves/options.xml";
}

/// Writes the player's options below the driver's home folder; the file's path.
inline std::string SaveOptions(const SessionDriver& d, const std::string& options)
{
    const std::string file = OptionsFile(d.HomeFolder());
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    std::ofstream(file) << options;
    return file;
}

/// What went wrong in a scenario played in a process of its own, each said
/// at once on standard output as it is noted (a process ended by an X error
/// says no more); CaseStatus joins them to what the run left.
struct CaseProblems
{
    std::vector<std::string> Problems;

    void Problem(const std::string& what)
    {
        Problems.push_back(what);
        std::printf("%s\n", what.c_str());
        std::fflush(stdout);
    }
};

} // namespace gametest
