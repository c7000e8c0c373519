// The pointer is the player's at the menus whatever button the hand held as
// the focus went. The real game runs in its 1024 x 768 window under a window
// manager (openbox) on an X server of the test's own, beside a window of
// another program, and the pointer, its buttons and the keys go through the
// server (XTest) as a player's hand sends them.
//
// In play a button is pressed and held (left, middle, right, and the side
// buttons 8 "back" and 9 "forward"); the focus goes to the other window (by
// its activation, as a task bar gives it, or by alt+Tab); the button is let
// go over that window, and the focus comes back. Then:
// - the pause menu is open and the pointer is free: another program can
//   grab it;
// - the hand jumps onto CONTINUE in one motion (as a pen, a touch screen or
//   a remote desktop moves it) and clicks at once: the pause menu closes,
//   and play holds the pointer again;
// - Escape opens the pause menu: the pointer is free there (another program
//   can grab it, and a click on the other window reaches that window);
//   after the last button, the main menu too.
// A button kept down as the focus comes back is still held for the game,
// and its one release reaches the game once.
//
// The game runs in a process of its own (a game ended by an X error ends
// the process).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "SessionDriver.h"
#include "SessionSteps.h"
#include "game/play/world/PlayerState.h"
#include "game/screens/GameWindow.h"
#include "qv/gui/BaseWindow.h"
#include "qv/gui/Widget.h"
// Last: Xlib's names clash with the game's.
#include "GameOnX.h"

#include <X11/keysym.h>

namespace focusbuttons {

using gametest::GameXWindow;
using gametest::kSecond;
using gametest::SessionDriver;
using gametest::XRect;
using gametest::XScreen;

/// How the focus goes to the other window and comes back.
enum class Switch
{
    Activation, ///< the window manager is asked to activate the window (a task bar's click)
    AltTab,     ///< alt+Tab, through the server's keyboard
};

struct Case
{
    unsigned Button; ///< the X button: 1-3, or the side buttons 8 and 9
    Switch How;
    /// The button is still down as the focus comes back, and let go after.
    bool KeptDown = false;
};

/// SDL's number of an X button.
Uint8 SdlButton(unsigned xButton)
{
    return static_cast<Uint8>(xButton == 8 ? SDL_BUTTON_X1 : xButton == 9 ? SDL_BUTTON_X2 : xButton);
}

/// Presses and releases of each SDL button the game's event loop has taken,
/// counted as it takes them (an SDL event watch on the game's thread).
std::array<std::atomic<int>, 8> g_Downs{}, g_Ups{};
/// The game's window lost the focus, and got it back after that.
std::atomic<bool> g_Lost(false), g_Gained(false);

int CountEvents(void*, SDL_Event* event)
{
    if ((event->type == SDL_MOUSEBUTTONDOWN || event->type == SDL_MOUSEBUTTONUP) && event->button.button < 8)
        ++(event->type == SDL_MOUSEBUTTONDOWN ? g_Downs : g_Ups)[event->button.button];
    if (event->type == SDL_WINDOWEVENT && event->window.event == SDL_WINDOWEVENT_FOCUS_LOST)
        g_Lost = true;
    if (event->type == SDL_WINDOWEVENT && event->window.event == SDL_WINDOWEVENT_FOCUS_GAINED && g_Lost.load())
        g_Gained = true;
    return 0;
}

/// Waits in real time, on a thread that has no frames to wait for, until
/// `done` holds; false after `seconds`. A hang guard as long as a loaded
/// machine may need, not a measure.
bool WaitReally(const std::function<bool()>& done, int seconds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

/// Another program: a window of its own beside the game's, on a connection of
/// its own, which sees the presses made on it.
class OtherProgram
{
public:
    OtherProgram() : m_Display(XOpenDisplay(nullptr)) {}
    ~OtherProgram()
    {
        if (m_Display)
            XCloseDisplay(m_Display);
    }
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;

    Display* Connection() const { return m_Display; }
    Window Id() const { return m_Window; }

    /// The window, mapped at that place; "" when the window manager shows
    /// it there, what it did otherwise.
    std::string Open(const XScreen& x, int atX, int atY, int width, int height)
    {
        if (!m_Display)
            return "the other program cannot open the display";
        m_Window = XCreateSimpleWindow(m_Display, DefaultRootWindow(m_Display), atX, atY,
                                       static_cast<unsigned>(width), static_cast<unsigned>(height), 0, 0,
                                       WhitePixel(m_Display, DefaultScreen(m_Display)));
        XStoreName(m_Display, m_Window, "another program");
        XSelectInput(m_Display, m_Window, ButtonPressMask | ButtonReleaseMask);
        XMapWindow(m_Display, m_Window);
        XSync(m_Display, False);
        // The window manager places a new window where it likes: it is asked
        // to move it once it has it, and puts its frame there.
        const bool placed = WaitReally(
            [&] {
                XMoveWindow(m_Display, m_Window, atX, atY);
                XSync(m_Display, False);
                const XRect r = x.Geometry(m_Window);
                return r.Width == width && r.X >= atX && r.X < atX + 10 && r.Y >= atY && r.Y < atY + 40;
            },
            60);
        return placed ? std::string() : "the other program's window is at " + x.Geometry(m_Window).Text();
    }

    /// Forgets the presses made on the window so far.
    void Forget()
    {
        XSync(m_Display, False);
        XEvent event;
        while (XCheckWindowEvent(m_Display, m_Window, ButtonPressMask | ButtonReleaseMask, &event))
        {
        }
    }

    /// Whether a press reaches the window within a while.
    bool SeesAPress()
    {
        return WaitReally(
            [&] {
                XSync(m_Display, False);
                XEvent event;
                return XCheckTypedWindowEvent(m_Display, m_Window, ButtonPress, &event) != 0;
            },
            20);
    }

    /// The server's answer to this program's grab of the pointer.
    int TryGrab() const { return qvtest::TryPointerGrab(m_Display); }

private:
    Display* m_Display;
    Window m_Window = 0;
};

/// The window manager asked to activate `window`, as a task bar or a pager
/// does, on `display`.
void Activate(Display* display, Window window)
{
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = 2; // from a pager: taken whatever the focus is
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XSync(display, False);
}

/// A key pressed and let go through the server.
void PressKey(Display* display, KeySym key)
{
    const unsigned code = XKeysymToKeycode(display, key);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XSync(display, False);
}

/// Whether a program holds the keyboard: a grab of `display`'s own is
/// refused (and let go at once where it is not).
bool KeyboardHeld(Display* display)
{
    const int result =
        XGrabKeyboard(display, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync, CurrentTime);
    if (result == GrabSuccess)
        XUngrabKeyboard(display, CurrentTime);
    XSync(display, False);
    return result == AlreadyGrabbed;
}

/// Whether the window has the keyboard focus.
bool Focused(Display* display, Window window)
{
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    return focus == window;
}

/// alt+Tab as a hand types it, until the focus is on `to`: Alt held while
/// Tab goes down and up, and let go once the window manager has taken the
/// keyboard for its switch (let go before, the window manager never sees
/// Alt go and waits on). Typed again where the window manager missed it;
/// false when the focus never came to `to`.
bool AltTab(Display* display, Window to)
{
    const unsigned alt = XKeysymToKeycode(display, XK_Alt_L), tab = XKeysymToKeycode(display, XK_Tab);
    for (int typed = 0; typed < 5; ++typed)
    {
        XTestFakeKeyEvent(display, alt, True, CurrentTime);
        XTestFakeKeyEvent(display, tab, True, CurrentTime);
        XTestFakeKeyEvent(display, tab, False, CurrentTime);
        XSync(display, False);
        WaitReally([&] { return KeyboardHeld(display); }, 5);
        XTestFakeKeyEvent(display, alt, False, CurrentTime);
        XSync(display, False);
        if (WaitReally([&] { return Focused(display, to); }, 10))
            return true;
    }
    return false;
}

/// The focus moved to `window` as `how` moves it: by its activation, or by
/// alt+Tab (between two windows, to the one not focused). Where alt+Tab
/// did not move it, false, and the window is activated all the same, so
/// that a game waiting for its focus does not wait for ever.
bool SwitchFocus(Display* display, Switch how, Window window)
{
    if (how == Switch::AltTab && AltTab(display, window))
        return true;
    Activate(display, window);
    return how == Switch::Activation;
}

struct Play : gametest::CaseProblems
{
    XScreen& X;
    SessionDriver& D;
    OtherProgram& Other;

    bool Front(const char* id) const
    {
        qv::gui::CBaseWindow* front = D.FrontWindow();
        return front && front->GetId() == qv::StringA88(id);
    }
    bool InPlay() const { return D.GameWindow() && D.FrontWindow() == D.GameWindow(); }

    /// The screen place of a widget's middle.
    void Middle(const char* id, int* x, int* y)
    {
        D.WaitStill(id);
        const qv::gui::CBaseWidget* widget = D.Shown(id);
        gametest::OnScreen(X, widget->GetAbsPos(true) + widget->GetSize() * 0.5f, x, y);
    }

    /// The hand jumps onto the widget in one motion and clicks at once.
    void JumpAndClick(const char* id)
    {
        int x = 0, y = 0;
        Middle(id, &x, &y);
        X.MovePointer(x, y);
        X.ClickHere();
    }

    /// The focus taken from the game by `takeFocus` (on this thread, while
    /// the game runs), then, once the game has seen it go, `whileAway` on a
    /// thread of its own, which gives the focus back: the game draws no
    /// frame while its window is without the focus, and this thread waits
    /// in its frames. True when the focus went and came back.
    bool AwayAndBack(const std::function<void()>& takeFocus, const std::function<void()>& whileAway)
    {
        g_Lost = false;
        g_Gained = false;
        std::atomic<bool> done(false);
        takeFocus();
        // The game sees the focus go at its next frame: the wait starts once
        // the focus was taken (a busy window manager may take a while).
        std::thread away([&] {
            if (WaitReally([] { return g_Lost.load(); }, 60))
                whileAway();
            done = true;
        });
        for (int frame = 0; frame < 120 * kSecond && !(done.load() && (g_Gained.load() || !g_Lost.load()));
             ++frame)
            D.NextFrame("the focus goes and comes back");
        away.join();
        // A few frames for what the focus brought back.
        for (int frame = 0; frame < 5; ++frame)
            D.NextFrame("the focus is back");
        return g_Lost.load() && g_Gained.load();
    }

    /// At a menu the pointer is the player's: another program can grab it,
    /// and (with `click`) a click on the other program's window reaches that
    /// window, which takes the focus; it is then given back to the game.
    void Free(const std::string& moment, bool click)
    {
        const int grab = Other.TryGrab();
        if (grab != GrabSuccess)
            Problem(moment + ": another program cannot grab the pointer (the server answered " +
                    std::to_string(grab) + ")");
        if (!click)
            return;
        const XRect r = X.Geometry(Other.Id());
        const Window game = GameXWindow();
        Other.Forget();
        bool reached = false;
        const bool back = AwayAndBack(
            [&] {
                X.MovePointer(r.X + r.Width / 2, r.Y + r.Height / 2);
                X.ClickHere();
            },
            [&] {
                reached = Other.SeesAPress();
                Activate(Other.Connection(), game);
            });
        if (!reached && !Other.SeesAPress())
            Problem(moment + ": a click on another program's window does not reach it");
        if (!back)
            Problem(moment + ": a click on another program's window " +
                    (g_Lost.load() ? "took the focus, which did not come back" : "left the focus with the game"));
    }

    /// The pause menu opens by Escape, typed through the server.
    void Escape()
    {
        PressKey(X.Connection(), XK_Escape);
        D.WaitFor("the pause menu opens by Escape", 10 * kSecond, [&] { return Front("pause_menu"); });
    }

    /// The hand jumps onto CONTINUE and clicks at once: the first click
    /// closes the pause menu, and play holds the pointer again.
    void Continue(const std::string& moment)
    {
        JumpAndClick("continue");
        bool closed = false;
        for (int frame = 0; frame < 5 * kSecond && !closed; ++frame)
        {
            D.NextFrame("the click on CONTINUE");
            closed = InPlay();
        }
        if (!closed)
        {
            Problem(moment + ": a jump onto CONTINUE and a click at once do not close the pause menu");
            D.Click("continue");
            D.WaitFor("the pause menu closes", 10 * kSecond, [&] { return InPlay(); });
        }
        for (int frame = 0; frame < 5 * kSecond; ++frame, D.NextFrame("the game holds the pointer"))
            if (Other.TryGrab() == AlreadyGrabbed)
                return;
        Problem(moment + ", then CONTINUE: the X server does not hold the pointer for the game in play");
    }

    /// The case's button held in play as the focus goes, let go over the
    /// other window (or kept down until the focus is back), and the focus
    /// back; then CONTINUE and Escape, the pointer free at the menus.
    void HeldAsTheFocusGoes(const Case& c, bool thenTheMainMenu)
    {
        const std::string moment = "button " + std::to_string(c.Button) + " held as the focus goes by " +
                                   (c.How == Switch::Activation ? "activation" : "alt+Tab") +
                                   (c.KeptDown ? ", kept down as it comes back" : ", let go outside");
        kd::CPlayer& player = D.GameWindow()->GetPlayer();
        if (player.GetLives() < 5)
            player.SetLives(5);
        // The hand over the field, then the button pressed there.
        int x = 0, y = 0;
        gametest::OnScreen(X, qv::misc::Vector<float>(400.0f, 600.0f), &x, &y);
        X.MovePointer(x - 1, y);
        X.MovePointer(x, y);
        const Uint8 button = SdlButton(c.Button);
        const Uint32 mask = SDL_BUTTON(button);
        const int downs = g_Downs[button].load(), ups = g_Ups[button].load();
        XTestFakeButtonEvent(X.Connection(), c.Button, True, CurrentTime);
        XSync(X.Connection(), False);
        D.WaitFor(moment + ": the game sees the press", 5 * kSecond,
                  [&] { return g_Downs[button].load() > downs && (SDL_GetMouseState(nullptr, nullptr) & mask); });
        const XRect other = X.Geometry(Other.Id());
        const Window game = GameXWindow();
        std::atomic<bool> switched(true);
        const bool back = AwayAndBack([&] { switched = SwitchFocus(X.Connection(), c.How, Other.Id()); },
                                      [&] {
                                          Display* own = Other.Connection();
                                          XTestFakeMotionEvent(own, DefaultScreen(own), other.X + other.Width / 2,
                                                               other.Y + other.Height / 2, CurrentTime);
                                          if (!c.KeptDown)
                                              XTestFakeButtonEvent(own, c.Button, False, CurrentTime);
                                          XSync(own, False);
                                          if (!SwitchFocus(own, c.How, game))
                                              switched = false;
                                      });
        if (!switched)
            Problem(moment + ": alt+Tab did not move the focus (the window manager missed it five times)");
        if (!back)
        {
            Problem(moment + ": the focus " + (g_Lost.load() ? "did not come back" : "did not go"));
            XTestFakeButtonEvent(X.Connection(), c.Button, False, CurrentTime);
            XSync(X.Connection(), False);
            return;
        }
        D.WaitFor(moment + ": the pause menu opens as the focus comes back", 10 * kSecond,
                  [&] { return Front("pause_menu"); });
        if (c.KeptDown)
        {
            // Still down: the game takes it for held, and its release, made
            // over the other window, reaches the game once.
            for (int frame = 0; frame < 10; ++frame)
                D.NextFrame("the button stays down");
            if (!(SDL_GetMouseState(nullptr, nullptr) & mask) || g_Ups[button].load() != ups)
                Problem(moment + ": the game does not take the button kept down for held");
            XTestFakeButtonEvent(X.Connection(), c.Button, False, CurrentTime);
            XSync(X.Connection(), False);
            D.WaitFor(moment + ": the game sees the release", 5 * kSecond,
                      [&] { return !(SDL_GetMouseState(nullptr, nullptr) & mask); });
            for (int frame = 0; frame < 10; ++frame)
                D.NextFrame("the button let go");
        }
        if (g_Ups[button].load() != ups + 1)
            Problem(moment + ": the game took " + std::to_string(g_Ups[button].load() - ups) +
                    " releases of the button, not one");
        std::printf("%s: the pause menu is open\n", moment.c_str());
        std::fflush(stdout);
        Free(moment + ", at the pause menu the focus opened", false);
        Continue(moment);
        Escape();
        Free(moment + ", at the pause menu Escape opened", true);
        if (!thenTheMainMenu)
        {
            Continue(moment + ", Escape");
            return;
        }
        JumpAndClick("to_menu");
        D.WaitFor("back on the main menu", 20 * kSecond, [&] { return gametest::MainMenuIsUp(); });
        for (int frame = 0; frame < 10; ++frame)
            D.NextFrame("the main menu stands");
        Free(moment + ", at the main menu", true);
    }
};

int PlayTheCases()
{
    // A hang guard, not a measure.
    alarm(600);
    XScreen x;
    if (!gametest::StartScreen(x, 1280, 1024, true))
        return 3;
    SessionDriver driver("focus_buttons");
    gametest::SaveOptions(driver, gametest::SavedWindow(1024, 768));
    driver.PlatformPresents = true;
    driver.ClickThroughLogos = true;
    OtherProgram other;
    Play play{{}, x, driver, other};
    const SessionDriver::Outcome outcome = driver.Run([&](SessionDriver& d) {
        SDL_AddEventWatch(&CountEvents, nullptr);
        // On the screen's right, where the game's window is moved clear of
        // it; opened before play, as it takes the focus.
        d.WaitFor("the main menu", 30 * kSecond, gametest::MainMenuIsUp);
        const std::string opened = other.Open(x, 1100, 200, 150, 300);
        if (!opened.empty())
            d.Fail(opened);
        // The window manager gives the new window the focus, and the game,
        // without it, draws no frame: the focus is given back first.
        WaitReally([&] { return Focused(x.Connection(), other.Id()); }, 10);
        Activate(x.Connection(), GameXWindow());
        if (!WaitReally([&] { return Focused(x.Connection(), GameXWindow()); }, 60))
            d.Fail("the focus does not come back to the game after the other program's window opened");
        gametest::NewPlayerToLevelOne(x, d, "Buttons", 1024, 768);
        // The first key the server's test device sends changes the keyboard
        // the server reports, and the window manager reloads its key bindings
        // then, missing an alt+Tab typed at that moment: a key of no use
        // goes first.
        PressKey(x.Connection(), XK_Shift_L);
        for (int frame = 0; frame < 30; ++frame)
            d.NextFrame("Shift typed");
        XMoveWindow(x.Connection(), GameXWindow(), 0, 0);
        XSync(x.Connection(), False);
        d.WaitFor("the game's window beside the other program's", 10 * kSecond, [&] {
            const XRect game = gametest::GameWindowOnScreen(x);
            return game.X + game.Width < 1090;
        });
        const std::vector<Case> cases = {
            {9, Switch::AltTab}, {8, Switch::Activation},      {1, Switch::Activation},       {2, Switch::AltTab},
            {3, Switch::Activation}, {1, Switch::AltTab, true}, {8, Switch::Activation, true}, {9, Switch::Activation},
        };
        for (size_t i = 0; i < cases.size(); ++i)
            play.HeldAsTheFocusGoes(cases[i], i + 1 == cases.size());
    });
    return gametest::CaseStatus(outcome, play.Problems, "the pointer is free at the menus after every button");
}

} // namespace focusbuttons

TEST(ButtonHeldAsTheFocusGoes, ThePointerIsFreeAtTheMenusAndTheFirstClickActsWhereThePointerIs)
{
    if (!qvtest::CXvfbServer::IsInstalled())
        GTEST_SKIP() << "Xvfb is not installed (tools/setup-deps.sh installs it)";
    if (!gametest::XScreen::HasWindowManager())
        GTEST_SKIP() << "openbox is not installed (tools/setup-deps.sh installs it)";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(focusbuttons::PlayTheCases()), ::testing::ExitedWithCode(0),
                ::testing::HasSubstr("the pointer is free at the menus after every button"));
}
