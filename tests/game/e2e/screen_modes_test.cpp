// The real game on a real X server of the test's own (Xvfb at the screen
// sizes named below, with openbox and without a window manager), shown by the
// platform object as on a player's screen, played through the server like a
// player: every click goes through the X server (XTest) to where the button
// is shown. A player whose saved window is 1600 x 900 or 800 x 600 plays
// into a level; the window is enlarged and shrunk from outside (the window
// manager's maximise, or a configure request where there is none); full
// screen is ticked in the options and kept, taken back, ticked again and the
// game started once more in it. A saved window larger than the screen gives
// way to the 1024 x 768 window, which the options left with CANCEL or Escape
// keep and which still offer the full screen; a saved window of no size on a
// laptop's 1366 x 768 screen under openbox gives way to the window fitted to
// the screen with its frame, which the options keep too; a saved full screen
// on a screen wider than the GL driver draws gives way to a window fitted to
// the driver's largest picture. Each log line of such a start names the
// window made. A saved 1024 x 768 window whose frame the first place leaves
// partly off a 1280 x 800 screen under openbox is moved in, centred with its
// frame.
//
// At each of those moments the game goes on (a click through the server
// closes the pause menu), the X window, the GL drawable and the size the game
// draws for are one size (the GL buffer holds the window's last pixel and
// nothing beyond), and the window's pixels read back from the server equal
// the frame the game drew, both a frame drawn where it changed and one drawn
// whole.
//
// Each case runs in a process of its own (a game ended by an X error ends
// the process).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_opengl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "SessionDriver.h"
#include "SessionSteps.h"
#include "game/app/KDApp.h"
#include "game/services/GameOptions.h"
#include "linux/StandaloneApplication.h"
#include "qv/graphics/Renderer.h"
#include "qv/graphics/opengl/OpenGL.h"
#include "qv/gui/BaseWindow.h"
#include "qv/gui/CheckBoxWidget.h"
#include "support/TempFolder.h"
// Last: Xlib's names clash with the game's.
#include "GameOnX.h"

// A namespace of its own: the program's tests are compiled a few to a unit.
namespace screenmodes {

using gametest::GameWindowIds;
using gametest::GameX11Window;
using gametest::kSecond;
using gametest::OptionsFile;
using gametest::SavedWindow;
using gametest::SaveOptions;
using gametest::SessionDriver;
using gametest::StartScreen;
using gametest::XRect;
using gametest::XScreen;

/// What a player's screen and the game hold at one moment.
struct Seen
{
    XRect Window;              ///< the X window, as the server has it
    int DrawableWidth = 0;     ///< the GL drawable, as SDL has it
    int DrawableHeight = 0;
    int DrawnWidth = 0;        ///< the size the game draws for
    int DrawnHeight = 0;
    bool BufferHoldsWindow = false;   ///< the GL buffer holds the window's top right pixel
    bool BufferReachesBeyond = false; ///< ... or pixels right of or above the window
    std::vector<uint32_t> Frame;      ///< the frame in the GL buffer, 0xRRGGBB, top row first
    std::vector<uint32_t> Shown;      ///< the window's pixels from the server
};

/// Whether the GL buffer has the pixel (GL coordinates): a read outside the
/// buffer leaves what it reads into as it was, whatever that was.
bool BufferHas(int x, int y)
{
    for (uint32_t sentinel : {0x11223344u, 0x55667788u})
    {
        uint32_t px = sentinel;
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &px);
        if (px != sentinel)
            return true;
    }
    return false;
}

/// On the game thread: the frame in the GL buffer, the X window as the
/// server has it once the game's requests reached it, and the sizes.
Seen Look(const XScreen& x)
{
    Seen s;
    const GameWindowIds ids = GameX11Window();
    kd::CKDApp* app = kd::CKDApp::GetKDApp();
    if (!ids.Id || !app)
        return s;
    XSync(ids.GameConnection, False);
    s.Window = x.Geometry(ids.Id);
    SDL_GL_GetDrawableSize(qv::core::CStandaloneApplicationLinux::GetInstance()->GetWindow(), &s.DrawableWidth,
                           &s.DrawableHeight);
    s.DrawnWidth = app->GetRenderer().GetWidth();
    s.DrawnHeight = app->GetRenderer().GetHeight();
    const int w = s.Window.Width, h = s.Window.Height;
    if (w <= 0 || h <= 0)
        return s;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    s.BufferHoldsWindow = BufferHas(w - 1, h - 1);
    s.BufferReachesBeyond = BufferHas(w, 0) || BufferHas(0, h);
    std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4, 0);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    s.Frame.resize(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int px = 0; px < w; ++px)
        {
            const uint8_t* p = &rgba[(size_t(h - 1 - y) * size_t(w) + size_t(px)) * 4];
            s.Frame[size_t(y) * size_t(w) + size_t(px)] = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        }
    s.Shown = x.Pixels(ids.Id);
    return s;
}

/// "" when the two pictures of a window `width` wide are equal; otherwise
/// how they differ.
std::string Difference(const std::vector<uint32_t>& shown, const std::vector<uint32_t>& frame, int width)
{
    if (shown.size() != frame.size())
        return "the window's pixels could not be read whole (" + std::to_string(shown.size()) + " of " +
               std::to_string(frame.size()) + ")";
    size_t count = 0, first = 0;
    for (size_t k = 0; k < shown.size(); ++k)
        if (shown[k] != frame[k] && count++ == 0)
            first = k;
    if (count == 0)
        return "";
    char at[160];
    std::snprintf(at, sizeof at, "%zu pixels differ, the first at %d,%d (shown %06x, drawn %06x)", count,
                  int(first % size_t(width)), int(first / size_t(width)), shown[first], frame[first]);
    return at;
}

/// A run of one case in its process: the X server, the game's window and
/// what went wrong.
struct Play : gametest::CaseProblems
{
    XScreen& X;

    Window GameWindow() const { return GameX11Window().Id; }

    /// A click through the X server on the widget, where it is shown.
    void Click(SessionDriver& d, const char* id)
    {
        d.WaitStill(id);
        qv::gui::CBaseWidget* w = d.Shown(id);
        const qv::misc::Vector<float> at = w->GetAbsPos(true);
        const qv::misc::Vector<float> size = w->GetSize();
        X.Click(GameWindow(), at.X + size.X / 2.0, at.Y + size.Y / 2.0);
    }

    /// Waits until the front window is the one named.
    void WaitForFront(SessionDriver& d, const char* window, int maxFrames = 10 * kSecond)
    {
        d.WaitFor(std::string("the window \"") + window + "\" in front", maxFrames, [&] {
            qv::gui::CBaseWindow* front = d.FrontWindow();
            return front && front->GetId() == qv::StringA88(window);
        });
    }

    /// At `moment`: waits until the X window has the size `expected` says
    /// (and, where it gives a place, that place) and the drawable and the
    /// game's drawing follow it; then the frame shown next, and a frame drawn
    /// whole after it, must be the window's pixels.
    void ExpectShown(SessionDriver& d, const std::string& moment, const XRect& expected, bool place)
    {
        const auto matches = [&](const XRect& r) {
            return r.Width == expected.Width && r.Height == expected.Height &&
                   (!place || (r.X == expected.X && r.Y == expected.Y));
        };
        d.WaitFor(moment + ": the window is " + expected.Text() + " and the game draws for it", 20 * kSecond, [&] {
            const Window id = GameWindow();
            const XRect r = id ? X.Geometry(id) : XRect();
            kd::CKDApp* app = kd::CKDApp::GetKDApp();
            int dw = 0, dh = 0;
            SDL_GL_GetDrawableSize(qv::core::CStandaloneApplicationLinux::GetInstance()->GetWindow(), &dw, &dh);
            return matches(r) && dw == r.Width && dh == r.Height && app &&
                   app->GetRenderer().GetWidth() == r.Width && app->GetRenderer().GetHeight() == r.Height;
        });
        // The frame drawn after that is shown by the next turn.
        d.NextFrame("a frame at the new size");
        const size_t problemsBefore = Problems.size();
        for (const bool whole : {false, true})
        {
            Seen s;
            d.OnGameThread([&] {
                s = Look(X);
                // The next frame is drawn whole.
                if (!whole)
                    qv::graphics::opengl::COpenGL::Get().ForgetSentFrame();
            });
            const std::string at = moment + (whole ? ", a frame drawn whole" : "") + ": ";
            if (!matches(s.Window))
                Problem(at + "the window is " + s.Window.Text() + ", not " + expected.Text());
            if (s.DrawableWidth != s.Window.Width || s.DrawableHeight != s.Window.Height)
                Problem(at + "the drawable is " + std::to_string(s.DrawableWidth) + "x" +
                        std::to_string(s.DrawableHeight) + " in a window of " + s.Window.Text());
            if (s.DrawnWidth != s.Window.Width || s.DrawnHeight != s.Window.Height)
                Problem(at + "the game draws for " + std::to_string(s.DrawnWidth) + "x" +
                        std::to_string(s.DrawnHeight) + " in a window of " + s.Window.Text());
            if (!s.BufferHoldsWindow || s.BufferReachesBeyond)
                Problem(at + "the GL buffer is not the window's size (" + s.Window.Text() + "): it " +
                        (s.BufferHoldsWindow ? "reaches beyond the window" : "does not reach the window's corner"));
            const std::string differs = Difference(s.Shown, s.Frame, s.Window.Width);
            if (!differs.empty())
                Problem(at + "the window does not show the frame drawn: " + differs);
            const std::set<uint32_t> colours(s.Frame.begin(), s.Frame.end());
            if (colours.size() < 50)
                Problem(at + "the frame shows " + std::to_string(colours.size()) + " colours only");
        }
        // Where a process of its own ended, its standard output tells how far it came.
        std::printf("%s: %s\n", moment.c_str(), Problems.size() == problemsBefore ? "shown right" : "wrong");
        std::fflush(stdout);
    }

    /// In play: Escape opens the pause menu and a click through the server
    /// on "continue" closes it: the game goes on, and clicks land on what is
    /// shown.
    void PauseAndGoOn(SessionDriver& d, const std::string& moment)
    {
        d.Key(SDLK_ESCAPE);
        WaitForFront(d, "pause_menu");
        Click(d, "continue");
        d.WaitFor(moment + ": the click on \"continue\" closes the pause menu", 10 * kSecond,
                  [&] { return d.GameWindow() && d.FrontWindow() == d.GameWindow(); });
    }

    /// Options, the full-screen box set to `full`, OK, and the new mode kept;
    /// from the pause menu when in play, else from the main menu.
    void ChooseScreenMode(SessionDriver& d, bool full)
    {
        const bool inPlay = d.GameWindow() != nullptr;
        if (inPlay)
        {
            d.Key(SDLK_ESCAPE);
            WaitForFront(d, "pause_menu");
        }
        Click(d, "options");
        WaitForFront(d, "kd_options");
        auto* box = dynamic_cast<qv::gui::CCheckboxWidget*>(d.Shown("full_screen_checkbox"));
        if (!box)
            d.Fail("the options offer no full screen");
        if (box->IsChecked() == full)
            Problem(std::string("the options show the full screen ") + (full ? "ticked" : "clear") + " already");
        Click(d, "full_screen_checkbox");
        d.WaitFor("the full-screen box changes", kSecond, [&] { return box->IsChecked() == full; });
        Click(d, "ok");
        WaitForFront(d, "message_box");
        Click(d, "ok");
        if (inPlay)
        {
            WaitForFront(d, "pause_menu");
            Click(d, "continue");
            d.WaitFor("the pause menu closes", 10 * kSecond,
                      [&] { return d.GameWindow() && d.FrontWindow() == d.GameWindow(); });
        }
        else
            d.WaitFor("the message closes on the main menu", 10 * kSecond,
                      [&] { return gametest::MainMenuIsUp() && d.Shown("play"); });
        if (kd::CGameOptions::Instance().GetFullScreenMode() != full)
            Problem(std::string("the options do not hold the ") + (full ? "full screen" : "window") + " chosen");
    }

    /// In play: Options and OK with nothing changed (a player who looked at
    /// the options, or set a volume): the window keeps the size it has.
    void LookAtTheOptions(SessionDriver& d)
    {
        d.Key(SDLK_ESCAPE);
        WaitForFront(d, "pause_menu");
        Click(d, "options");
        WaitForFront(d, "kd_options");
        Click(d, "ok");
        WaitForFront(d, "pause_menu");
        Click(d, "continue");
        d.WaitFor("the pause menu closes after the options", 10 * kSecond,
                  [&] { return d.GameWindow() && d.FrontWindow() == d.GameWindow(); });
    }

    /// From the main menu: Options, then left without a change, by a click
    /// on CANCEL through the server or by Escape.
    void LeaveTheOptions(SessionDriver& d, bool byEscape)
    {
        Click(d, "options");
        WaitForFront(d, "kd_options");
        if (byEscape)
            d.Key(SDLK_ESCAPE);
        else
            Click(d, "cancel");
        d.WaitFor(std::string("the options close on ") + (byEscape ? "Escape" : "CANCEL"), 10 * kSecond, [&] {
            qv::gui::CBaseWindow* front = d.FrontWindow();
            return gametest::MainMenuIsUp() && front && front->GetId() != qv::StringA88("kd_options");
        });
    }

    /// After the options were left: the options hold the window in use, not
    /// the full screen.
    void ExpectTheWindowKept(SessionDriver& d, const std::string& moment, const XRect& window)
    {
        ExpectShown(d, moment, window, false);
        if (kd::CGameOptions::Instance().GetFullScreenMode())
            Problem(moment + ": the options hold the full screen");
        const kd::ScreenModeInfo held = kd::CGameOptions::Instance().GetScreenMode();
        if (held.Width != window.Width || held.Height != window.Height)
            Problem(moment + ": the options hold a window of " + std::to_string(held.Width) + "x" +
                    std::to_string(held.Height));
    }

    /// The first start's name, typed; its OK clicked through the server.
    void NamePlayer(SessionDriver& d)
    {
        d.WaitFor("the main menu", 30 * kSecond, gametest::MainMenuIsUp);
        d.WaitFor("the first start asks for a profile name", 10 * kSecond,
                  [&] { return d.Shown("profile_name_edit") != nullptr; });
        gametest::TypePlayerName(d, "Tester Ann");
        Click(d, "ok");
        gametest::WaitForMenuAfterName(d);
    }

    /// "play", the stock campaign, "normal", clicked through the server, and
    /// level 1 opens with a ball on the paddle.
    void StartLevelOne(SessionDriver& d)
    {
        Click(d, "play");
        d.WaitFor("\"play\" offers the stock campaign", 20 * kSecond,
                  [&] { return d.Shown("campaign_play_1") != nullptr; });
        Click(d, "campaign_play_1");
        Click(d, "normal");
        d.WaitFor("level 1 opens with a ball waiting on the paddle", 60 * kSecond, [&] {
            kd::CLevel* level = gametest::PlayedLevel(d);
            return level && gametest::BallWaitsOnPaddle(*level);
        });
    }
};

/// Options of a player who saved the full screen.
std::string SavedFullScreen()
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Options>\n<Common_Options>\n"
           "<option  id=\"full_screen\"  value=\"true\" />\n</Common_Options>\n</Options>\n";
}

bool SavesFullScreen(const std::string& optionsFile)
{
    return qvtest::TempFolder::Read(optionsFile).find("<option id=\"full_screen\"  value=\"true\" />") !=
           std::string::npos;
}

struct Case
{
    const char* Name;
    int ScreenWidth, ScreenHeight;
    bool WindowManager;
    int SavedWidth, SavedHeight;
};

std::string Verdict(const Case& c) { return std::string(c.Name) + ": every moment shown right"; }

/// Runs the game in this process with `scenario`; its failures become
/// problems, and so does every error logged but those holding `expectedError`
/// (where given).
SessionDriver::Outcome RunGame(SessionDriver& d, Play& play, const char* run,
                               const std::function<void(SessionDriver&)>& scenario,
                               const std::string& expectedError = std::string())
{
    d.PlatformPresents = true;
    d.ClickThroughLogos = true;
    const SessionDriver::Outcome outcome = d.Run(scenario);
    if (!outcome.Failure.empty())
        play.Problem(std::string(run) + ": a step did not happen: " + outcome.Failure);
    if (outcome.ExitCode != 0)
        play.Problem(std::string(run) + ": the game ends with status " + std::to_string(outcome.ExitCode));
    for (const std::string& e : outcome.Errors)
        if (expectedError.empty() || e.find(expectedError) == std::string::npos)
            play.Problem(std::string(run) + ": logged: " + e);
    return outcome;
}

/// Ends the process: 0 with the verdict when nothing went wrong, otherwise
/// 3 with every problem on standard error.
int Verdict(const Play& play, const std::string& verdict)
{
    for (const std::string& p : play.Problems)
        std::fprintf(stderr, "%s\n", p.c_str());
    if (!play.Problems.empty())
        return 3;
    std::fprintf(stderr, "%s\n", verdict.c_str());
    return 0;
}

/// Notes a problem unless the game's log says once that the saved screen
/// mode cannot be used, in a line that ends with `line`.
void ExpectOneFallbackLine(Play& play, const std::string& logFile, const std::string& line)
{
    std::istringstream log(qvtest::TempFolder::Read(logFile));
    std::vector<std::string> said;
    for (std::string l; std::getline(log, l);)
        if (l.find("cannot be used") != std::string::npos)
            said.push_back(l);
    const bool once = said.size() == 1 && said[0].size() >= line.size() &&
                      said[0].compare(said[0].size() - line.size(), line.size(), line) == 0;
    if (once)
        return;
    std::string lines;
    for (const std::string& l : said)
        lines += "\n  " + l;
    play.Problem("the log does not say once \"" + line + "\"; it says" +
                 (said.empty() ? " nothing of it" : ":" + lines));
}

/// In the case's own process: the two starts of a player.
int PlayTheCase(const Case& c)
{
    // A hang guard, not a measure.
    alarm(600);
    const auto began = std::chrono::steady_clock::now();
    XScreen x;
    if (!StartScreen(x, c.ScreenWidth, c.ScreenHeight, c.WindowManager))
        return 3;
    Play play{{}, x};
    const XRect screen{0, 0, c.ScreenWidth, c.ScreenHeight};
    const XRect saved{0, 0, c.SavedWidth, c.SavedHeight};

    SessionDriver first(std::string("screen_modes_") + c.Name);
    const std::string options = SaveOptions(first, SavedWindow(c.SavedWidth, c.SavedHeight));
    RunGame(first, play, "the first start", [&](SessionDriver& d) {
        play.NamePlayer(d);
        if (!c.WindowManager)
            x.Focus(play.GameWindow());
        play.ExpectShown(d, "the saved window at the menu", saved, false);
        play.StartLevelOne(d);
        play.ExpectShown(d, "the saved window in play", saved, false);
        play.PauseAndGoOn(d, "the saved window in play");

        // The window enlarged and shrunk from outside.
        if (c.WindowManager)
        {
            x.Maximise(play.GameWindow(), true);
            d.WaitFor("the window manager maximises the window", 20 * kSecond, [&] {
                const XRect r = x.Geometry(play.GameWindow());
                return r.Width > c.SavedWidth && r.Height > c.SavedHeight;
            });
            const XRect maximised = x.Geometry(play.GameWindow());
            play.ExpectShown(d, "maximised in play", maximised, false);
            play.PauseAndGoOn(d, "maximised in play");
            play.LookAtTheOptions(d);
            play.ExpectShown(d, "maximised, after the options' OK", maximised, false);
            x.Maximise(play.GameWindow(), false);
            play.ExpectShown(d, "the maximise taken back in play", saved, false);
            play.PauseAndGoOn(d, "the maximise taken back in play");
        }
        else
        {
            const XRect larger{40, 30, c.ScreenWidth - 100, c.ScreenHeight - 70};
            x.MoveResize(play.GameWindow(), larger.X, larger.Y, larger.Width, larger.Height);
            play.ExpectShown(d, "enlarged from outside in play", larger, true);
            play.PauseAndGoOn(d, "enlarged from outside in play");
            play.LookAtTheOptions(d);
            play.ExpectShown(d, "enlarged from outside, after the options' OK", larger, true);
            const XRect smaller{60, 50, 700, 500};
            x.MoveResize(play.GameWindow(), smaller.X, smaller.Y, smaller.Width, smaller.Height);
            play.ExpectShown(d, "shrunk from outside in play", smaller, true);
            play.PauseAndGoOn(d, "shrunk from outside in play");
        }

        // Full screen from the options, back to a window, full screen again.
        play.ChooseScreenMode(d, true);
        play.ExpectShown(d, "full screen chosen in play", screen, true);
        play.PauseAndGoOn(d, "full screen chosen in play");
        play.ChooseScreenMode(d, false);
        play.ExpectShown(d, "the window chosen back in play", saved, false);
        play.PauseAndGoOn(d, "the window chosen back in play");
        play.ChooseScreenMode(d, true);
        play.ExpectShown(d, "full screen chosen again", screen, true);
    });
    if (!SavesFullScreen(options))
        play.Problem("the options saved at the end do not hold the full screen:\n" + qvtest::TempFolder::Read(options));

    // Started again, in the full screen saved.
    SessionDriver second(std::string("screen_modes_") + c.Name + "_again", first.HomeFolder());
    RunGame(second, play, "the start in the full screen saved", [&](SessionDriver& d) {
        d.WaitFor("the main menu", 30 * kSecond, [&] { return gametest::MainMenuIsUp() && d.Shown("play"); });
        play.ExpectShown(d, "the full screen saved, at the menu", screen, true);
        play.StartLevelOne(d);
        play.ExpectShown(d, "the full screen saved, in play", screen, true);
        play.PauseAndGoOn(d, "the full screen saved, in play");
    });
    std::printf("%s: %.1f s\n", c.Name,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
    return Verdict(play, Verdict(c));
}

/// In its own process: a saved window larger than the screen (1920 x 1080,
/// under openbox where it is installed).
int StartWithAWindowLargerThanTheScreen()
{
    alarm(600);
    XScreen x;
    const bool windowManager = XScreen::HasWindowManager();
    if (!StartScreen(x, 1920, 1080, windowManager))
        return 3;
    Play play{{}, x};
    SessionDriver d("screen_mode_fallback");
    const std::string options = SaveOptions(d, SavedWindow(2560, 1440));
    const SessionDriver::Outcome outcome = RunGame(d, play, "the start", [&](SessionDriver& s) {
        play.NamePlayer(s);
        if (!windowManager)
            x.Focus(play.GameWindow());
        play.ExpectTheWindowKept(s, "the window the game falls back on", XRect{0, 0, 1024, 768});
        // Left without a change, the options keep that window: the saved
        // window, fitted to the screen, does not come back.
        play.LeaveTheOptions(s, false);
        play.LeaveTheOptions(s, true);
        play.ExpectTheWindowKept(s, "the options left with CANCEL and Escape", XRect{0, 0, 1024, 768});
        play.ChooseScreenMode(s, true);
        play.ExpectShown(s, "full screen chosen after the fall-back", XRect{0, 0, 1920, 1080}, true);
    });
    // The log says it once; the options saved hold the full screen chosen.
    ExpectOneFallbackLine(play, outcome.LogFile,
                          "the saved screen mode (a window of 2560x1440) cannot be used: the screen is 1920x1080; the "
                          "game starts in a window of 1024x768");
    if (!SavesFullScreen(options))
        play.Problem("the options saved do not hold the full screen chosen:\n" + qvtest::TempFolder::Read(options));
    return Verdict(play, "a saved window larger than the screen: the 1024x768 window, full screen offered");
}

/// The frame the window manager gives `window` (left, right, top, bottom);
/// all 0 where it says none.
std::vector<long> FrameOf(const XScreen& x, Window window)
{
    std::vector<long> frame(4, 0);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom extents = XInternAtom(x.Connection(), "_NET_FRAME_EXTENTS", False);
    if (XGetWindowProperty(x.Connection(), window, extents, 0, 4, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        type == XA_CARDINAL && format == 32 && count == 4 && data)
        for (size_t k = 0; k < 4; ++k)
            frame[k] = reinterpret_cast<const long*>(data)[k];
    if (data)
        XFree(data);
    return frame;
}

/// A desktop's panel along the top of the screen, `height` high: a dock
/// window whose strut the window manager keeps windows out of. True once the
/// work area the window manager gives leaves it out.
bool AddTopPanel(const XScreen& x, int height)
{
    Display* d = x.Connection();
    const Window root = DefaultRootWindow(d);
    const Window panel =
        XCreateSimpleWindow(d, root, 0, 0, static_cast<unsigned>(x.ScreenWidth()), static_cast<unsigned>(height), 0, 0, 0);
    const Atom dock = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DOCK", False);
    XChangeProperty(d, panel, XInternAtom(d, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&dock), 1);
    const long strut[12] = {0, 0, height, 0, 0, 0, 0, 0, 0, x.ScreenWidth() - 1, 0, 0};
    XChangeProperty(d, panel, XInternAtom(d, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(strut), 12);
    XChangeProperty(d, panel, XInternAtom(d, "_NET_WM_STRUT", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(strut), 4);
    // Where the panel asks to be, not where the window manager would place it.
    XSizeHints place;
    place.flags = USPosition | USSize;
    place.x = 0;
    place.y = 0;
    place.width = x.ScreenWidth();
    place.height = height;
    XSetWMNormalHints(d, panel, &place);
    XMapWindow(d, panel);
    const Atom workArea = XInternAtom(d, "_NET_WORKAREA", False);
    // A hang guard, not a measure: the window manager answers at once.
    for (int tries = 0; tries < 3000; ++tries)
    {
        XSync(d, False);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        long top = -1;
        if (XGetWindowProperty(d, root, workArea, 0, 4, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
                Success &&
            type == XA_CARDINAL && count >= 4 && data)
            top = reinterpret_cast<const long*>(data)[1];
        if (data)
            XFree(data);
        if (top == height)
            return true;
        usleep(10000);
    }
    return false;
}

/// In its own process: a saved window of no size on a laptop's screen
/// (1366 x 768, under openbox, a panel along the top). The 1024 x 768 window
/// the game falls back on is fitted to the work area with its frame, the
/// title bar below the panel and the bottom edge on the screen, its aspect
/// kept; the options left without a change keep it,
/// and never turn the game to full screen; the window chosen back from the
/// full screen is fitted so again.
int StartWithAWindowOfNoSizeOnALaptopScreen()
{
    alarm(600);
    XScreen x;
    if (!StartScreen(x, 1366, 768, true))
        return 3;
    // The desktop's panel takes the top 30 rows.
    const int panel = 30;
    if (!AddTopPanel(x, panel))
    {
        std::fprintf(stderr, "openbox does not leave the panel out of the work area\n");
        return 3;
    }
    Play play{{}, x};
    SessionDriver d("screen_mode_no_size");
    const std::string options = SaveOptions(d, SavedWindow(0, 0));
    XRect fitted;
    const SessionDriver::Outcome outcome = RunGame(d, play, "the start", [&](SessionDriver& s) {
        play.NamePlayer(s);
        const std::vector<long> frame = FrameOf(x, play.GameWindow());
        if (frame[2] <= 0)
            play.Problem("openbox gives the window no title bar");
        // The tallest window the work area holds with its frame, 4:3.
        fitted.Height = 768 - panel - int(frame[2] + frame[3]);
        fitted.Width = fitted.Height * 4 / 3;
        const auto expectFrameOnScreen = [&](const std::string& moment) {
            const XRect at = x.Geometry(play.GameWindow());
            if (at.X - frame[0] < 0 || at.Y - frame[2] < panel || at.X + at.Width + frame[1] > 1366 ||
                at.Y + at.Height + frame[3] > 768)
                play.Problem(moment + ": the window's frame reaches out of the work area: the window is " + at.Text() +
                             ", its frame " + std::to_string(frame[0]) + " " + std::to_string(frame[1]) + " " +
                             std::to_string(frame[2]) + " " + std::to_string(frame[3]));
        };
        play.ExpectTheWindowKept(s, "the first window", fitted);
        expectFrameOnScreen("the first window");
        play.LeaveTheOptions(s, false);
        play.ExpectTheWindowKept(s, "the options left with CANCEL", fitted);
        play.LeaveTheOptions(s, true);
        play.ExpectTheWindowKept(s, "the options left with Escape", fitted);
        // The window chosen back from the full screen, which has no frame,
        // is fitted with the window's frame.
        play.ChooseScreenMode(s, true);
        play.ExpectShown(s, "full screen chosen", XRect{0, 0, 1366, 768}, true);
        play.ChooseScreenMode(s, false);
        play.ExpectTheWindowKept(s, "the window chosen back", fitted);
        expectFrameOnScreen("the window chosen back");
    });
    // The line names the window made, fitted, not the 1024 x 768 asked for.
    ExpectOneFallbackLine(play, outcome.LogFile,
                          "the saved screen mode (a window of 0x0) cannot be used: it has no size; the game starts in "
                          "a window of " +
                              std::to_string(fitted.Width) + "x" + std::to_string(fitted.Height));
    const std::string saved = qvtest::TempFolder::Read(options);
    if (SavesFullScreen(options) ||
        saved.find("<option id=\"screen_width_windowed\"  value=\"" + std::to_string(fitted.Width) + "\" />") ==
            std::string::npos)
        play.Problem("the options saved do not hold the window in use:\n" + saved);
    return Verdict(play, "a saved window of no size: the window fitted to the laptop's screen, kept");
}

/// In its own process: a saved 1024 x 768 window on a 1280 x 800 screen
/// under openbox. The window with its frame fits the screen, but placed as
/// the window alone is centred its frame reaches out of the work area (the
/// title bar pushes the bottom edge off the screen): the first window keeps
/// its size and is moved in, centred with its frame across and down.
int StartWithASavedWindowFirstPlacedWithItsFrameOut()
{
    alarm(600);
    XScreen x;
    const int screenWidth = 1280, screenHeight = 800;
    if (!StartScreen(x, screenWidth, screenHeight, true))
        return 3;
    Play play{{}, x};
    SessionDriver d("screen_mode_first_place");
    SaveOptions(d, SavedWindow(1024, 768));
    RunGame(d, play, "the start", [&](SessionDriver& s) {
        s.WaitFor("the main menu", 30 * kSecond, gametest::MainMenuIsUp);
        // left, right, top, bottom
        const std::vector<long> frame = FrameOf(x, play.GameWindow());
        if (frame[2] <= 0)
            play.Problem("openbox gives the window no title bar");
        const int outerWidth = 1024 + int(frame[0] + frame[1]), outerHeight = 768 + int(frame[2] + frame[3]);
        if (outerWidth > screenWidth || outerHeight > screenHeight)
            s.Fail("openbox's frame (" + std::to_string(outerWidth) + "x" + std::to_string(outerHeight) +
                   " with the window) does not make the case");
        const XRect centred{int((screenWidth - outerWidth) / 2 + frame[0]),
                            int((screenHeight - outerHeight) / 2 + frame[2]), 1024, 768};
        XRect seen;
        try
        {
            s.WaitFor("the first window centred", 20 * kSecond, [&] {
                seen = x.Geometry(play.GameWindow());
                return seen.X == centred.X && seen.Y == centred.Y && seen.Width == 1024 && seen.Height == 768;
            });
        }
        catch (const SessionDriver::StepFailed&)
        {
            s.Fail("the first window is " + seen.Text() + " in a frame of " + std::to_string(frame[0]) + " " +
                   std::to_string(frame[1]) + " " + std::to_string(frame[2]) + " " + std::to_string(frame[3]) +
                   " (left, right, top, bottom), not " + centred.Text() + ", centred with its frame");
        }
        play.ExpectShown(s, "the first window", centred, true);
    });
    return Verdict(play, "a saved window first placed with its frame out: moved in, centred with its frame");
}

/// In its own process: a saved full screen on a screen wider than the GL
/// driver draws (16500 x 240, a row of wide monitors; no window manager).
/// The full screen is refused; the 1024 x 768 window the game falls back on
/// is fitted to the largest picture the driver draws, the screen's height,
/// and the log line names the window made.
int StartInTheFullScreenOnAScreenWiderThanTheDriverDraws()
{
    alarm(600);
    XScreen x;
    const int screenWidth = 16500, screenHeight = 240;
    if (!StartScreen(x, screenWidth, screenHeight, false))
        return 3;
    Play play{{}, x};
    SessionDriver d("screen_mode_wider_than_drawn");
    SaveOptions(d, SavedFullScreen());
    GLint largest[2] = {0, 0};
    const XRect fitted{0, 0, 320, 240};
    const SessionDriver::Outcome outcome = RunGame(d, play, "the start", [&](SessionDriver& s) {
        s.WaitFor("the main menu", 30 * kSecond, gametest::MainMenuIsUp);
        s.OnGameThread([&] { glGetIntegerv(GL_MAX_VIEWPORT_DIMS, largest); });
        if (largest[0] >= screenWidth)
            return;
        x.Focus(play.GameWindow());
        play.ExpectTheWindowKept(s, "the window the game falls back on", fitted);
    }, "cannot use the screen mode full screen: the screen is 16500x240, larger than the GL driver draws");
    if (largest[0] >= screenWidth)
    {
        std::fprintf(stderr, "the GL driver draws %d pixels wide: the screen is not wider\n", largest[0]);
        return Verdict(play, "a full screen wider than the driver draws: the window made named");
    }
    ExpectOneFallbackLine(play, outcome.LogFile,
                          "the saved screen mode (full screen) cannot be used: it cannot be set; the game starts in a "
                          "window of 320x240");
    return Verdict(play, "a full screen wider than the driver draws: the window made named");
}

/// Runs `start` in a process of its own, which must end with `verdict`;
/// skipped where Xvfb is not installed, or openbox where `windowManager`
/// says the start needs it.
void RunStart(const std::function<int()>& start, const std::string& verdict, bool windowManager)
{
    if (!qvtest::CXvfbServer::IsInstalled())
        GTEST_SKIP() << "Xvfb is not installed (tools/setup-deps.sh installs it)";
    if (windowManager && !XScreen::HasWindowManager())
        GTEST_SKIP() << "openbox is not installed (tools/setup-deps.sh installs it)";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(start()), ::testing::ExitedWithCode(0), ::testing::HasSubstr(verdict));
}

void RunCase(const Case& c)
{
    RunStart([&c] { return PlayTheCase(c); }, Verdict(c), c.WindowManager);
}

} // namespace screenmodes

using screenmodes::RunCase;
using screenmodes::RunStart;

// One suite each, so that the cases run side by side.
TEST(ScreenModesWithoutAWindowManager, SavedWindowsPlayResizedFromOutsideFullScreenAndBackAndStartedAgain)
{
    RunCase({"no_wm_1920x1080_saved_1600x900", 1920, 1080, false, 1600, 900});
}

TEST(ScreenModesWithAWindowManager, SavedWindowsPlayMaximisedFullScreenAndBackAndStartedAgain)
{
    RunCase({"openbox_2560x1440_saved_800x600", 2560, 1440, true, 800, 600});
}

TEST(ScreenModeFallback, ASavedWindowLargerThanTheScreenGivesWayToTheDefaultWindowWhoseOptionsOfferFullScreen)
{
    // Under openbox where it is installed, without a window manager elsewhere.
    RunStart(screenmodes::StartWithAWindowLargerThanTheScreen,
             "a saved window larger than the screen: the 1024x768 window, full screen offered", false);
}

TEST(ScreenModeFallback, ASavedFullScreenWiderThanTheDriverDrawsGivesWayToAFittedWindowThatTheLogNames)
{
    RunStart(screenmodes::StartInTheFullScreenOnAScreenWiderThanTheDriverDraws,
             "a full screen wider than the driver draws: the window made named", false);
}

TEST(ScreenModeFirstWindow, ASavedWindowFirstPlacedWithItsFrameOutOfTheWorkAreaIsMovedInCentred)
{
    RunStart(screenmodes::StartWithASavedWindowFirstPlacedWithItsFrameOut,
             "a saved window first placed with its frame out: moved in, centred with its frame", true);
}

TEST(ScreenModeFallback, ASavedWindowOfNoSizeGivesWayToAWindowFittedToTheScreenWithItsFrameThatTheOptionsKeep)
{
    RunStart(screenmodes::StartWithAWindowOfNoSizeOnALaptopScreen,
             "a saved window of no size: the window fitted to the laptop's screen, kept", true);
}
