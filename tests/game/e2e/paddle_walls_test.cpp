// The paddle follows the pointer to both walls on every screen, however the
// pointer moves. The real game runs on an X server of the test's own (Xvfb,
// no window manager), shown by the platform object, and the pointer is moved
// through the server (XTest) as a player's mouse moves it:
// - to a place: from the field's middle to the window's first or last column
//   in one jump, in 8 quick steps and gliding 8 pixels a frame, and in one
//   jump over the HUD column (game x 950);
// - as a mouse moves it, by relative moves of 1, 8 and 16 pixels a frame
//   from the field's middle to 60 pixels past the window's edge (the X
//   server moves the pointer on from wherever it is, also from where the
//   game last put it), then 3 moves of 4 pixels up;
// - in a window, as a hand drifts down while it moves across: 60 moves of 8
//   pixels across and 2 down a frame from the paddle's row, and 40 moves of
//   16 pixels down, then across to 60 pixels past the window's side.
// The paddle must stand at the wall after each, and stay there: in a window
// the game holds the pointer inside its play area, over the game's window on
// every side, and the play area's limits act as the field's edges. In full
// screen the pointer is not held: after a jump over the HUD column it is
// still where it was put. The screens: the game's own 1024 x 768 window, an 800 x 600
// window, a 1280 x 720 window (the picture between black bands of 160
// columns) and full screen on a 1920 x 1080 screen (bands of 240 columns);
// the game's own window again under a window manager (openbox), whose frame
// lies around the window.
//
// With the ball waiting on the paddle, a click in the first column sends the
// ball off as a click on the field does; with the pause menu open a click
// there does nothing. In a window, a click with the pointer held at the
// picture's bottom sends the ball off. When the focus comes back to a window that lost it in
// play, the pointer stays where the player left it while the pause menu
// opens.
//
// Each screen runs in a process of its own, started once (a game ended by an
// X error ends the process).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "SessionDriver.h"
#include "SessionSteps.h"
#include "game/play/world/PlayerState.h"
#include "game/screens/GameWindow.h"
#include "game/services/GameOptions.h"
#include "linux/StandaloneApplication.h"
#include "qv/gui/BaseWindow.h"
// Last: Xlib's names clash with the game's.
#include "GameOnX.h"

// A namespace of its own: the program's tests are compiled a few to a unit.
namespace paddlewalls {

using gametest::GameXWindow;
using gametest::kSecond;
using gametest::SessionDriver;
using gametest::XRect;
using gametest::XScreen;

struct Screen
{
    const char* Name;
    int ScreenWidth, ScreenHeight;
    int WindowWidth, WindowHeight; ///< the saved window
    bool FullScreen = false;
    /// The focus leaves and comes back in play (the window's pointer
    /// handling; run once, in the game's own window).
    bool FocusStep = false;
    /// The hand drifts down past the window's bottom edge (in a window).
    bool BottomSteps = false;
    /// Openbox manages the window.
    bool WindowManager = false;
    /// Presses made while the hand pushes past the window's edges, and a
    /// window of another program over the window's last rows (in a window).
    bool PressSteps = false;
    /// Another program holds the pointer when play starts, and lets it go.
    bool HeldByAnother = false;
    /// The window dragged partly off the screen: 344 columns off its right
    /// edge, then 199 off its left (in a window; no other steps).
    bool OffTheScreen = false;
};

/// A window of the size on a screen of the size, with the steps every
/// window takes.
Screen Windowed(const char* name, int screenWidth, int screenHeight, int width, int height)
{
    Screen s{name, screenWidth, screenHeight, width, height};
    s.BottomSteps = true;
    return s;
}

/// Left-button presses the game has received, counted as its event loop
/// takes them (an SDL event watch on the game's thread).
std::atomic<int> g_Presses(0);

int CountPress(void*, SDL_Event* event)
{
    if (event->type == SDL_MOUSEBUTTONDOWN && event->button.button == SDL_BUTTON_LEFT)
        ++g_Presses;
    return 0;
}

/// The level in play on the screen, and what went wrong.
struct Play : gametest::CaseProblems
{
    XScreen& X;
    SessionDriver& D;
    /// In a window the game holds the pointer over the field while it runs.
    bool Confined;
    /// A window of another program lies over the game's last rows: the
    /// pointer held there is inside the game's window, not over it.
    bool Covered = false;
    /// The window is partly off the screen.
    bool PartlyOff = false;

    kd::CLevel& Level() const
    {
        kd::CLevel* level = gametest::PlayedLevel(D);
        if (!level || !level->GetBoard())
            D.Fail("the level in play went away: " + D.DescribeScreen());
        return *level;
    }
    float PaddleX() const { return Level().GetBoard()->GetPosition().X; }
    /// The paddle's centre when it stands at the wall.
    float Wall(bool left) const
    {
        const float half = Level().GetBoard()->GetSize().X * 0.5f;
        return left ? half : Level().GetRect().Width - half;
    }
    bool AtWall(bool left) const { return std::fabs(PaddleX() - Wall(left)) < 0.01f; }

    XRect Shown() const { return gametest::GameWindowOnScreen(X); }
    /// The screen pixel (root coordinates) of the field's middle, on the
    /// paddle's row.
    void FieldMiddle(int* x, int* y) const
    {
        gametest::OnScreen(X, D.LevelToScreen(qv::misc::Vector<float>(Level().GetRect().Width / 2.0f,
                                                                      Level().GetBoard()->GetPosition().Y)),
                           x, y);
    }
    void MovePointer(int x, int y) const { X.MovePointer(x, y); }

    /// The pointer to the field's middle, and the paddle there.
    void ToTheMiddle(const std::string& moment)
    {
        int x = 0, y = 0;
        FieldMiddle(&x, &y);
        // A jump from a window that lies over the game's reaches the game as
        // the pointer entering its window, which moves no paddle: the hand
        // moves on a pixel.
        MovePointer(x - 1, y);
        MovePointer(x, y);
        const float width = Level().GetRect().Width, middle = width / 2.0f;
        // Within a few pixels: the pointer's place on the screen, the game's
        // pixels it is taken to and the paddle's each round it off a little.
        // With part of the field's columns off the screen, what of them is
        // on it spans the field: the paddle stands away from both walls.
        const auto there = [&] {
            return PartlyOff ? PaddleX() > width / 4.0f && PaddleX() < width * 3.0f / 4.0f
                             : std::fabs(PaddleX() - middle) < 4.0f;
        };
        for (int frame = 0; frame < 5 * kSecond; ++frame, D.NextFrame("the paddle follows the pointer"))
            if (there())
                return;
        D.Fail(moment + ": the paddle does not follow the pointer to the field's middle: it stands at x " +
               std::to_string(PaddleX()) + ", the pointer at x " + std::to_string(PointerOverTheGame()) +
               " of the game's screen");
    }

    /// From the field's middle to the window's first column (`left`) or its
    /// last, in `steps` moves (0: a glide of 8 pixels a frame): then the
    /// paddle stands at the wall on that side, and stays there while the
    /// game holds the pointer in its play area.
    void ToTheEdge(bool left, int steps)
    {
        const std::string moment = std::string(left ? "to the first column" : "to the last column") +
                                   (steps == 1 ? " in one jump" : steps > 1 ? " in 8 steps" : " gliding");
        ToTheMiddle(moment);
        int x = 0, y = 0;
        FieldMiddle(&x, &y);
        const XRect r = Shown();
        const int edge = left ? r.X : r.X + r.Width - 1;
        if (steps > 0)
        {
            for (int k = 1; k <= steps; ++k)
                XTestFakeMotionEvent(X.Connection(), DefaultScreen(X.Connection()), x + (edge - x) * k / steps, y,
                                     CurrentTime);
            XSync(X.Connection(), False);
        }
        else
            for (int at = x; at != edge;)
            {
                at = left ? std::max(edge, at - 8) : std::min(edge, at + 8);
                MovePointer(at, y);
                D.NextFrame("a step of the glide");
            }
        StandsAtTheWall(left, moment);
    }

    /// A hand moving the mouse: relative moves of `perFrame` pixels a frame
    /// from the field's middle toward the wall on one side until it has gone
    /// 60 pixels past the window's edge; then 3 moves of 4 pixels up.
    void HandToTheWall(bool left, int perFrame)
    {
        const std::string moment = std::string(left ? "the mouse moved to the left" : "the mouse moved to the right") +
                                   " by " + std::to_string(perFrame) + " px a frame";
        ToTheMiddle(moment);
        MovePastTheSide(left, perFrame);
        if (!StandsAtTheWall(left, moment))
            return;
        for (int k = 0; k < 3; ++k)
        {
            MoveRelative(0, -4);
            D.NextFrame("a move of the mouse up");
        }
        StandsAtTheWall(left, moment + ", then up");
    }

    /// From the field's middle in one jump to game x 950, over the HUD
    /// column: the paddle goes to the right wall. In full screen the pointer
    /// is the player's: it is still where it was put.
    void JumpOverTheHud()
    {
        const std::string moment = "a jump over the HUD column";
        ToTheMiddle(moment);
        int x = 0, y = 0;
        FieldMiddle(&x, &y);
        const XRect r = Shown();
        const gametest::ShownScreen s = gametest::ShownScreen::In(r.Width, r.Height);
        const int put = r.X + static_cast<int>(std::lround(s.X + 950.0 * s.Scale));
        MovePointer(put, y);
        StandsAtTheWall(false, moment);
        int atX = 0, atY = 0;
        PointerOnScreen(&atX, &atY);
        if (!Confined && (atX != put || atY != y))
            Problem("in full screen the game moved the pointer from " + std::to_string(put) + "," +
                    std::to_string(y) + ", where the jump over the HUD column put it, to " + std::to_string(atX) +
                    "," + std::to_string(atY));
    }

    /// A hand drifting down while it moves across: from the field's middle
    /// on the paddle's row, 60 relative moves of 8 pixels toward the wall
    /// and 2 down, one a frame. The pointer passes the picture's bottom on
    /// the way and is held there.
    void DriftToTheWall(bool left)
    {
        const std::string moment = std::string("the mouse drifted down moving ") + (left ? "left" : "right");
        ToTheMiddle(moment);
        for (int k = 0; k < 60; ++k)
        {
            MoveRelative(left ? -8 : 8, 2);
            D.NextFrame("a move of the mouse, across and down");
        }
        StandsAtTheWall(left, moment);
    }

    /// The hand moved down well past the window's bottom edge (40 moves of
    /// 16 pixels), then across to 60 pixels past the window's side, 8
    /// pixels a frame: the pointer is held on the picture's last row, over
    /// the window, and the paddle follows it to the wall.
    void DownThenAcross(bool left)
    {
        const std::string moment =
            std::string("the mouse moved down past the window, then ") + (left ? "left" : "right");
        ToTheMiddle(moment);
        PushDown();
        MovePastTheSide(left, 8);
        StandsAtTheWall(left, moment);
    }

    /// Relative moves of `perFrame` pixels across, one a frame, from where
    /// the pointer is until it has gone 60 pixels past the window's side.
    void MovePastTheSide(bool left, int perFrame)
    {
        int x = 0, y = 0;
        PointerOnScreen(&x, &y);
        const XRect r = Shown();
        const int distance = (left ? x - r.X : r.X + r.Width - 1 - x) + 60;
        for (int moved = 0; moved < distance; moved += perFrame)
        {
            MoveRelative(left ? -perFrame : perFrame, 0);
            D.NextFrame("a move of the mouse");
        }
    }

    /// 40 relative moves of 16 pixels down, one a frame; then the pointer is
    /// held on the picture's last row, over the game's window.
    void PushDown()
    {
        const std::string held = gametest::PushDown(X, D, Covered);
        if (!held.empty())
            Problem(held);
    }

    void MoveRelative(int dx, int dy) const { X.MovePointerBy(dx, dy); }

    /// The paddle reaches the wall on that side (within the frames a busy
    /// machine takes for the server's motion to reach the game) and stays
    /// there for 10 frames; in a window the held pointer is over the field.
    /// False, with the problem noted, otherwise.
    bool StandsAtTheWall(bool left, const std::string& moment)
    {
        const bool reached = [&] {
            // The server hands the game the motion a moment after it
            // answers the test: a busy machine may take a few frames.
            for (int frame = 0; frame < 5 * kSecond; ++frame, D.NextFrame("the paddle follows the pointer"))
                if (AtWall(left))
                    return true;
            return false;
        }();
        const auto where = [&] {
            char text[120];
            std::snprintf(text, sizeof text, "the paddle stands at x %.2f, the wall at %.2f", PaddleX(), Wall(left));
            return std::string(text);
        };
        if (!reached)
        {
            Problem(moment + ": " + where());
            return false;
        }
        for (int frame = 0; frame < 10; ++frame)
            D.NextFrame("the paddle stays");
        bool stays = AtWall(left);
        if (!stays)
            Problem(moment + ": the paddle left the wall while the pointer was held there: " + where());
        const float pointer = PointerOverTheGame();
        if (Confined && !(pointer > 0.0f && pointer < Level().GetRect().Width))
        {
            Problem(moment + ": the pointer is held at x " + std::to_string(pointer) +
                    " of the game's screen, not over the field");
            stays = false;
        }
        if (Confined && !PointerInTheGamesWindow())
        {
            int x = 0, y = 0;
            PointerOnScreen(&x, &y);
            Problem(moment + ": the pointer is held at " + std::to_string(x) + "," + std::to_string(y) +
                    ", not over the game's window " + Shown().Text());
            stays = false;
        }
        std::printf("%s: the paddle at x %.2f, the wall at %.2f; the pointer at x %.1f of the game's screen\n",
                    moment.c_str(), PaddleX(), Wall(left), pointer);
        std::fflush(stdout);
        return stays;
    }

    /// Where the pointer is on the screen.
    void PointerOnScreen(int* x, int* y) const { X.PointerAt(x, y); }

    /// Whether the pointer is over the game's window (through a window
    /// manager's frame).
    bool PointerOverTheGamesWindow() const { return X.PointerOver(GameXWindow()); }

    /// The pointer over the game's window, or, where another program's
    /// window lies over the game's, inside the game's window.
    bool PointerInTheGamesWindow() const
    {
        if (!Covered)
            return PointerOverTheGamesWindow();
        int x = 0, y = 0;
        PointerOnScreen(&x, &y);
        return Shown().Contains(x, y);
    }

    /// Where the pointer is, in game pixels of the picture (across).
    float PointerOverTheGame() const
    {
        int x = 0, y = 0;
        PointerOnScreen(&x, &y);
        const XRect r = Shown();
        const gametest::ShownScreen s = gametest::ShownScreen::In(r.Width, r.Height);
        return static_cast<float>((x - r.X - s.X) / s.Scale);
    }

    /// In play, with the button held, another window takes the focus; once
    /// the game has seen it go, another program can hold the pointer, the
    /// pointer is put beside the game's window, the button let go there,
    /// and the focus comes back. The pause menu opens, the pointer stays
    /// where it was put in every frame until it has, and the first click on
    /// CONTINUE closes it.
    void FocusLeavesAndComesBack()
    {
        Display* display = X.Connection();
        const int screenWidth = X.ScreenWidth(), screenHeight = X.ScreenHeight();
        const Window other = XCreateSimpleWindow(display, DefaultRootWindow(display), screenWidth - 100,
                                                 screenHeight - 100, 50, 50, 0, 0, 0);
        XMapWindow(display, other);
        XSync(display, False);
        const Window game = GameXWindow();
        const int besideX = screenWidth - 10, besideY = 5;
        // The game's thread runs no turn of the test while its window is
        // without the focus: a thread of the test's own, on a connection of
        // its own, puts the pointer beside the window and gives the focus
        // back once the game has seen it go.
        std::atomic<bool> lost(false);
        // The other program's own grab of the pointer, once the game lost
        // the focus: the game has let go of it.
        std::atomic<int> otherGrab(-1);
        const SDL_EventFilter watch = [](void* data, SDL_Event* event) {
            if (event->type == SDL_WINDOWEVENT && event->window.event == SDL_WINDOWEVENT_FOCUS_LOST)
                static_cast<std::atomic<bool>*>(data)->store(true);
            return 0;
        };
        SDL_AddEventWatch(watch, &lost);
        // The button is held as the focus goes, and let go beside the
        // window: the release does not reach the game.
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XSync(display, False);
        D.WaitFor("the game sees the button pressed", 5 * kSecond,
                  [&] { return (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK) != 0; });
        std::thread back([&] {
            for (int waited = 0; !lost.load() && waited < 120000; waited += 10)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            Display* own = XOpenDisplay(nullptr);
            if (!own)
                return;
            otherGrab = XGrabPointer(own, DefaultRootWindow(own), False, ButtonPressMask, GrabModeAsync,
                                     GrabModeAsync, 0, 0, CurrentTime);
            XUngrabPointer(own, CurrentTime);
            XTestFakeMotionEvent(own, DefaultScreen(own), besideX, besideY, CurrentTime);
            XTestFakeButtonEvent(own, 1, False, CurrentTime);
            XSync(own, False);
            XSetInputFocus(own, game, RevertToParent, CurrentTime);
            XSync(own, False);
            XCloseDisplay(own);
        });
        X.Focus(other);
        bool moved = false;
        const bool paused = [&] {
            for (int frame = 0; frame < 120 * kSecond; ++frame)
            {
                D.NextFrame("the focus leaves and comes back");
                if (!lost.load())
                    continue;
                int x = 0, y = 0;
                PointerOnScreen(&x, &y);
                if (x != besideX || y != besideY)
                {
                    if (!moved)
                        Problem("the game moved the pointer from " + std::to_string(besideX) + "," +
                                std::to_string(besideY) + " to " + std::to_string(x) + "," + std::to_string(y) +
                                " as the focus came back");
                    moved = true;
                }
                if (PauseMenuInFront())
                    return true;
            }
            return false;
        }();
        back.join();
        SDL_DelEventWatch(watch, &lost);
        XDestroyWindow(display, other);
        XSync(display, False);
        if (!lost.load())
            Problem("the game did not see the focus go");
        else if (otherGrab.load() != GrabSuccess)
            Problem("with the focus gone the game still holds the pointer: another program's grab was answered " +
                    std::to_string(otherGrab.load()));
        if (!paused)
        {
            Problem("the pause menu did not open when the focus came back");
            return;
        }
        // A few frames more with the menu open: still the player's pointer.
        for (int frame = 0; frame < 10; ++frame)
            D.NextFrame("the pause menu stands");
        int x = 0, y = 0;
        PointerOnScreen(&x, &y);
        if (!moved && (x != besideX || y != besideY))
            Problem("the game moved the pointer under the pause menu");
        ContinueWithTheFirstClick("the focus back after a button let go beside the window");
        // The press launched the ball.
        BallWaiting();
    }

    /// The hand brought onto CONTINUE as a mouse moves, by steps of at most
    /// 16 px a frame, and a click there through the server: the first one
    /// closes the pause menu (the game took no button for held).
    void ContinueWithTheFirstClick(const std::string& moment)
    {
        D.WaitStill("continue");
        const qv::gui::CBaseWidget* button = D.Shown("continue");
        int toX = 0, toY = 0;
        gametest::OnScreen(X, button->GetAbsPos(true) + button->GetSize() * 0.5f, &toX, &toY);
        for (int step = 0; step < 400; ++step)
        {
            int x = 0, y = 0;
            X.PointerAt(&x, &y);
            if (x == toX && y == toY)
                break;
            X.MovePointerBy(std::max(-16, std::min(16, toX - x)), std::max(-16, std::min(16, toY - y)));
            D.NextFrame("the hand moves onto CONTINUE");
        }
        X.ClickHere();
        bool closed = false;
        for (int frame = 0; frame < 5 * kSecond && !closed; ++frame)
        {
            D.NextFrame("the click on CONTINUE");
            closed = D.GameWindow() && D.FrontWindow() == D.GameWindow();
        }
        if (closed)
            return;
        Problem(moment + ": the first click on CONTINUE does not close the pause menu");
        D.Click("continue");
        D.WaitFor("the pause menu closes", 10 * kSecond,
                  [&] { return D.GameWindow() && D.FrontWindow() == D.GameWindow(); });
    }

    /// A click through the server at the window's first column; each of
    /// its press and release has reached the game when this returns.
    void ClickFirstColumn()
    {
        int x = 0, y = 0;
        FieldMiddle(&x, &y);
        MovePointer(Shown().X, y);
        for (const bool down : {true, false})
        {
            XTestFakeButtonEvent(X.Connection(), 1, down ? True : False, CurrentTime);
            XSync(X.Connection(), False);
            D.WaitFor(std::string("the game sees the button ") + (down ? "pressed" : "released"), 5 * kSecond,
                      [&] { return ((SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK) != 0) == down; });
        }
    }

    bool PauseMenuInFront() const
    {
        qv::gui::CBaseWindow* front = D.FrontWindow();
        return front && front->GetId() == qv::StringA88("pause_menu");
    }

    /// With the pause menu open a click in the first column changes
    /// nothing; closed, a click there sends the waiting ball off.
    void ClickBesideThePicture()
    {
        if (!gametest::BallWaitsOnPaddle(Level()))
        {
            Problem("the ball no longer waits on the paddle");
            return;
        }
        D.Key(SDLK_ESCAPE);
        D.WaitFor("the pause menu opens", 10 * kSecond, [&] { return PauseMenuInFront(); });
        FreeOutOfPlay("with the pause menu open");
        const float before = PaddleX();
        ClickFirstColumn();
        for (int frame = 0; frame < 10; ++frame)
            D.NextFrame("the click in the menu");
        if (!PauseMenuInFront() || PaddleX() != before || !gametest::BallWaitsOnPaddle(Level()))
            Problem("a click in the first column acted with the pause menu open");
        D.Click("continue");
        D.WaitFor("the pause menu closes", 10 * kSecond,
                  [&] { return D.GameWindow() && D.FrontWindow() == D.GameWindow(); });
        HeldInPlay("the pause menu closed");
        ClickFirstColumn();
        bool launched = false;
        for (int frame = 0; frame < 10 && !launched; ++frame)
        {
            D.NextFrame("the click in play");
            launched = !gametest::BallWaitsOnPaddle(Level());
        }
        if (!launched)
            Problem("a click in the first column in play does not send the ball off");
    }

    /// The balls in play dropped below the field: the level takes a life
    /// and puts a new ball on the paddle, waiting.
    void LoseTheBall()
    {
        for (const auto& ball : Level().GetBalls())
            ball->SetPos(ball->GetPosition().X, Level().GetRect().Height + 100.0f);
        D.WaitFor("a new ball waits on the paddle", 20 * kSecond,
                  [&] { return gametest::BallWaitsOnPaddle(Level()); });
    }

    /// With the ball waiting, the hand pushed down past the window's bottom
    /// edge: a click there, with the pointer held on the picture's last
    /// row, sends the ball off.
    void ClickAtTheBottom()
    {
        if (!gametest::BallWaitsOnPaddle(Level()))
        {
            Problem("the ball does not wait on the paddle for the click at the bottom");
            return;
        }
        ToTheMiddle("the click at the bottom");
        PushDown();
        X.ClickHere();
        bool launched = false;
        for (int frame = 0; frame < 5 * kSecond && !launched; ++frame)
        {
            D.NextFrame("the click at the bottom");
            launched = !gametest::BallWaitsOnPaddle(Level());
        }
        if (!launched)
            Problem("a click with the pointer held at the window's bottom does not send the ball off");
    }
    // --- the X server's hold on the pointer ---

    /// Whether the X server holds the pointer for the game: a grab of the
    /// test's own is refused while another client holds one (nothing else
    /// holds it on these screens), and let go at once where it is not.
    bool GameHoldsThePointer() const { return qvtest::TryPointerGrab(X.Connection()) == AlreadyGrabbed; }

    /// In play the server holds the pointer for the game, from the frame
    /// play starts or comes back on (a few frames on a busy machine).
    void HeldInPlay(const std::string& moment)
    {
        for (int frame = 0; frame < 5 * kSecond; ++frame, D.NextFrame("the game holds the pointer"))
            if (GameHoldsThePointer())
                return;
        Problem(moment + ": the X server does not hold the pointer for the game in play");
    }

    /// Out of play the pointer is the player's: nobody holds it, and put
    /// beside the game's window it stays there.
    void FreeOutOfPlay(const std::string& moment)
    {
        if (GameHoldsThePointer())
            Problem(moment + ": the X server holds the pointer for the game");
        if (!Confined)
            return;
        const XRect r = Shown();
        const int x = r.X + r.Width + 20 < X.ScreenWidth() ? r.X + r.Width + 20 : r.X - 20;
        const int y = r.Y + r.Height / 2;
        if (x < 0)
            return;
        MovePointer(x, y);
        int atX = 0, atY = 0;
        PointerOnScreen(&atX, &atY);
        if (atX != x || atY != y)
            Problem(moment + ": the pointer put beside the game's window at " + std::to_string(x) + "," +
                    std::to_string(y) + " is at " + std::to_string(atX) + "," + std::to_string(atY));
    }

    /// Another program holds the pointer as play starts: play runs on with
    /// the game's own hold, and once the other lets go the game takes it.
    void HeldByAnotherAtTheStart()
    {
        for (int frame = 0; frame < 60; ++frame)
        {
            D.NextFrame("play while another program holds the pointer");
            if (PauseMenuInFront() || !gametest::BallWaitsOnPaddle(Level()))
            {
                Problem("play stopped while another program held the pointer: " + D.DescribeScreen());
                break;
            }
        }
        XUngrabPointer(X.Connection(), CurrentTime);
        XSync(X.Connection(), False);
        HeldInPlay("the other program let the pointer go");
    }

    /// The level left by the pause menu's MAIN MENU: the pointer is free.
    void LeaveToTheMenu()
    {
        D.Key(SDLK_ESCAPE);
        D.WaitFor("the pause menu opens", 10 * kSecond, [&] { return PauseMenuInFront(); });
        D.Click("to_menu");
        D.WaitFor("back on the main menu", 20 * kSecond, [&] { return gametest::MainMenuIsUp(); });
        FreeOutOfPlay("back on the main menu after play");
    }

    /// What a press must leave as it was: the window's place and size, and
    /// the focus.
    struct Still
    {
        XRect Place;
        Window Focus = 0;
    };
    Still Now() const
    {
        Still now;
        now.Place = Shown();
        int revert = 0;
        XGetInputFocus(X.Connection(), &now.Focus, &revert);
        return now;
    }
    void StillAsBefore(const Still& before, const std::string& moment)
    {
        const Still now = Now();
        if (now.Place.X != before.Place.X || now.Place.Y != before.Place.Y || now.Place.Width != before.Place.Width ||
            now.Place.Height != before.Place.Height)
            Problem(moment + ": the game's window went from " + before.Place.Text() + " to " + now.Place.Text());
        if (now.Focus != before.Focus)
            Problem(moment + ": the focus went from window " + std::to_string(before.Focus) + " to " +
                    std::to_string(now.Focus));
        if (PauseMenuInFront())
            Problem(moment + ": the pause menu opened");
    }

    /// A ball waiting on the paddle, and lives enough for the balls the
    /// steps drop.
    void BallWaiting()
    {
        kd::CPlayer& player = D.GameWindow()->GetPlayer();
        if (player.GetLives() < 5)
            player.SetLives(5);
        if (!gametest::BallWaitsOnPaddle(Level()))
            LoseTheBall();
    }

    /// A left click through the server where the pointer is now, right
    /// after the move before it: it must reach the game.
    bool PressReachesTheGame(const std::string& moment)
    {
        const int before = g_Presses.load();
        X.ClickHere();
        for (int frame = 0; frame < 5 * kSecond; ++frame, D.NextFrame("the press reaches the game"))
            if (g_Presses.load() > before)
                return true;
        Problem(moment + ": the press did not reach the game");
        return false;
    }

    /// The hand drifts down along the bottom (the pointer held on its last
    /// row; moves of 8 across and 2 down, one a frame) and clicks after
    /// every third move: each click reaches the game, the first sends the
    /// ball off, and none changes the window or the focus.
    void ClicksDriftingAlongTheBottom()
    {
        const std::string moment = "clicks while the hand drifts down along the bottom";
        BallWaiting();
        ToTheMiddle(moment);
        PushDown();
        const Still before = Now();
        for (int move = 1; move <= 45; ++move)
        {
            MoveRelative(8, 2);
            if (move % 3 == 0)
            {
                const std::string click = moment + ", click " + std::to_string(move / 3);
                if (!PressReachesTheGame(click))
                    continue;
                if (move == 3)
                    LaunchedBy(click);
            }
            D.NextFrame("a move of the mouse along the bottom");
        }
        StillAsBefore(before, moment);
    }

    /// A button pressed in play and held while Escape opens the pause menu,
    /// the hand moving down past the window, then let go: the press ends in
    /// the game (its release reaches it), the pointer is free after it, and
    /// the first click on CONTINUE, made through the server, closes the
    /// menu.
    void ButtonHeldAsThePauseMenuOpens()
    {
        const std::string moment = "a button held as the pause menu opens";
        ToTheMiddle(moment);
        const int presses = g_Presses.load();
        XTestFakeButtonEvent(X.Connection(), 1, True, CurrentTime);
        XSync(X.Connection(), False);
        D.WaitFor(moment + ": the game sees the press", 5 * kSecond, [&] { return g_Presses.load() > presses; });
        D.Key(SDLK_ESCAPE);
        D.WaitFor(moment + ": the pause menu opens", 10 * kSecond, [&] { return PauseMenuInFront(); });
        for (int k = 0; k < 60; ++k)
        {
            MoveRelative(0, 8);
            D.NextFrame("a move of the mouse down with the button held");
        }
        XTestFakeButtonEvent(X.Connection(), 1, False, CurrentTime);
        XSync(X.Connection(), False);
        D.WaitFor(moment + ": the game sees the release", 5 * kSecond,
                  [&] { return (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK) == 0; });
        for (int frame = 0; frame < 2; ++frame)
            D.NextFrame("the button let go");
        FreeOutOfPlay(moment + ", then let go");
        ContinueWithTheFirstClick(moment);
        HeldInPlay(moment + ", then CONTINUE");
    }

    /// The ball leaves the paddle within the frames the click takes to
    /// reach the level.
    void LaunchedBy(const std::string& moment)
    {
        for (int frame = 0; frame < 10; ++frame, D.NextFrame("the ball goes off"))
            if (!gametest::BallWaitsOnPaddle(Level()))
                return;
        Problem(moment + ": the ball still waits on the paddle");
    }

    /// The pointer held on the picture's last row, its first row, then the
    /// window's first column; a move of 16 pixels past that edge and a
    /// click at once: the click reaches the game and sends the ball off,
    /// and the window and the focus stay.
    void PressesPastTheEdges()
    {
        struct Edge
        {
            const char* Name;
            int Dx, Dy;
        };
        for (const Edge& edge : {Edge{"bottom", 0, 16}, Edge{"top", 0, -16}, Edge{"left side", -16, 0}})
        {
            const std::string moment = std::string("a press at once after a push past the ") + edge.Name;
            BallWaiting();
            ToTheMiddle(moment);
            int x = 0, y = 0;
            FieldMiddle(&x, &y);
            const XRect r = Shown();
            const gametest::ShownScreen s = gametest::ShownScreen::In(r.Width, r.Height);
            if (edge.Dy > 0)
                y = gametest::PictureLastRow(X);
            else if (edge.Dy < 0)
                y = r.Y + static_cast<int>(std::ceil(s.Y));
            else
                x = r.X;
            MovePointer(x, y);
            for (int frame = 0; frame < 3; ++frame)
                D.NextFrame("the pointer at the edge");
            const Still before = Now();
            MoveRelative(edge.Dx, edge.Dy);
            if (PressReachesTheGame(moment))
                LaunchedBy(moment);
            StillAsBefore(before, moment);
        }
    }

    /// A window of another program (a panel) over the game's last 40 rows:
    /// pushed down, then across, the paddle goes to both walls, the pointer
    /// held on the picture's last row under the panel.
    void UnderAPanel()
    {
        Display* display = X.Connection();
        const XRect r = Shown();
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = WhitePixel(display, DefaultScreen(display));
        const Window panel = XCreateWindow(display, DefaultRootWindow(display), 0, r.Y + r.Height - 40,
                                           static_cast<unsigned>(X.ScreenWidth()), 40, 0, CopyFromParent, InputOutput,
                                           CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
        XMapRaised(display, panel);
        XSync(display, False);
        int x = 0, y = 0;
        FieldMiddle(&x, &y);
        MovePointer(x, r.Y + r.Height - 1);
        Window root = 0, child = 0;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned mask = 0;
        XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rx, &ry, &wx, &wy, &mask);
        if (child != panel)
            Problem("the panel does not lie over the game's window's last rows");
        else
        {
            Covered = true;
            for (const bool left : {true, false})
                DownThenAcross(left);
            Covered = false;
        }
        XDestroyWindow(display, panel);
        XSync(display, False);
    }

    /// The window dragged 344 columns off the screen's right edge, then 199
    /// off its left: the pointer stops at the screen's edge, which acts as
    /// the wall; the hand moving across and drifting down takes the paddle
    /// to both walls.
    void PartlyOffTheScreen()
    {
        Display* display = X.Connection();
        const Window game = GameXWindow();
        for (const int off : {344, -199})
        {
            const XRect r = Shown();
            const int x = off > 0 ? X.ScreenWidth() - r.Width + off : off;
            XMoveWindow(display, game, x, r.Y);
            XSync(display, False);
            D.WaitFor("the game's window moved " + std::to_string(off) + " columns off the screen", 10 * kSecond,
                      [&] {
                          int sx = 0, sy = 0;
                          SDL_GetWindowPosition(qv::core::CStandaloneApplicationLinux::GetInstance()->GetWindow(),
                                                &sx, &sy);
                          return Shown().X == x && sx == x;
                      });
            PartlyOff = true;
            for (const bool left : {true, false})
            {
                HandToTheWall(left, 8);
                DriftToTheWall(left);
            }
            PartlyOff = false;
        }
    }
};

/// In the case's own process: the game started once on its screen, a new
/// player, level 1, the moves and the clicks.
int PlayTheCase(const Screen& c)
{
    // A hang guard, not a measure.
    alarm(600);
    XScreen x;
    if (!gametest::StartScreen(x, c.ScreenWidth, c.ScreenHeight, c.WindowManager))
        return 3;
    SessionDriver driver(std::string("paddle_walls_") + c.Name);
    gametest::SaveOptions(driver, gametest::SavedWindow(c.WindowWidth, c.WindowHeight, c.FullScreen));
    driver.PlatformPresents = true;
    driver.ClickThroughLogos = true;
    Play play{{}, x, driver, !c.FullScreen};
    const SessionDriver::Outcome outcome = driver.Run([&](SessionDriver& d) {
        // Another program's hold on the pointer as play starts: taken
        // before the menus, which the scenario clicks without the server.
        if (c.HeldByAnother &&
            XGrabPointer(x.Connection(), DefaultRootWindow(x.Connection()), False, ButtonPressMask, GrabModeAsync,
                         GrabModeAsync, 0, 0, CurrentTime) != GrabSuccess)
            d.Fail("the test cannot hold the pointer as another program");
        gametest::NewPlayerToLevelOne(x, d, "Walls", c.FullScreen ? c.ScreenWidth : c.WindowWidth,
                                      c.FullScreen ? c.ScreenHeight : c.WindowHeight);
        SDL_AddEventWatch(&CountPress, nullptr);
        if (c.HeldByAnother)
            play.HeldByAnotherAtTheStart();
        else
            play.HeldInPlay("level 1 starts");
        if (c.OffTheScreen)
        {
            play.PartlyOffTheScreen();
            return;
        }
        for (const bool left : {true, false})
        {
            for (const int steps : {1, 8, 0})
                play.ToTheEdge(left, steps);
            for (const int perFrame : {1, 8, 16})
                play.HandToTheWall(left, perFrame);
        }
        play.JumpOverTheHud();
        if (c.BottomSteps)
            for (const bool left : {true, false})
            {
                play.DriftToTheWall(left);
                play.DownThenAcross(left);
            }
        if (c.FocusStep)
            play.FocusLeavesAndComesBack();
        play.ClickBesideThePicture();
        if (c.BottomSteps)
        {
            play.LoseTheBall();
            play.ClickAtTheBottom();
        }
        if (c.PressSteps)
        {
            play.ClicksDriftingAlongTheBottom();
            play.PressesPastTheEdges();
            play.ButtonHeldAsThePauseMenuOpens();
            play.UnderAPanel();
        }
        play.LeaveToTheMenu();
    });
    if (c.HeldByAnother)
    {
        // Refused while the other held it: said once, and once taken.
        std::ifstream logFile(outcome.LogFile);
        const std::string log((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
        const auto count = [&](const std::string& line) {
            size_t n = 0;
            for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
                ++n;
            return n;
        };
        const std::string refused = "the pointer cannot be held in the game's window yet (another program holds "
                                    "the pointer); play goes on, and it is asked for again at the next frame";
        if (count(refused) != 1 || count("the pointer is held in the game's window now") != 1)
            play.Problem("the log does not say once that the pointer could not be held, and once that it is: " +
                         std::to_string(count(refused)) + " and " +
                         std::to_string(count("the pointer is held in the game's window now")) + " lines");
    }
    return gametest::CaseStatus(outcome, play.Problems, std::string(c.Name) + ": the paddle reaches both walls");
}

void RunCase(const Screen& c)
{
    if (!qvtest::CXvfbServer::IsInstalled())
        GTEST_SKIP() << "Xvfb is not installed (tools/setup-deps.sh installs it)";
    if (c.WindowManager && !XScreen::HasWindowManager())
        GTEST_SKIP() << "openbox is not installed (tools/setup-deps.sh installs it)";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(PlayTheCase(c)), ::testing::ExitedWithCode(0),
                ::testing::HasSubstr(std::string(c.Name) + ": the paddle reaches both walls"));
}

} // namespace paddlewalls

// One suite each, so that the screens run side by side.
TEST(PaddleAtTheWallsInTheGamesOwnWindow, FromTheFieldsMiddleToTheWindowsFirstAndLastColumns)
{
    paddlewalls::Screen c = paddlewalls::Windowed("window_1024x768", 1280, 1024, 1024, 768);
    c.FocusStep = true;
    c.PressSteps = true;
    paddlewalls::RunCase(c);
}

TEST(PaddleAtTheWallsInASmallWindow, FromTheFieldsMiddleToTheWindowsFirstAndLastColumns)
{
    paddlewalls::Screen c = paddlewalls::Windowed("window_800x600", 1280, 1024, 800, 600);
    c.HeldByAnother = true;
    paddlewalls::RunCase(c);
}

TEST(PaddleAtTheWallsInAWideWindow, FromTheFieldsMiddleToTheBandsBesideThePicture)
{
    paddlewalls::RunCase(paddlewalls::Windowed("window_1280x720", 1920, 1080, 1280, 720));
}

TEST(PaddleAtTheWallsInATallWindow, FromTheFieldsMiddleToTheWindowsFirstAndLastColumns)
{
    paddlewalls::RunCase(paddlewalls::Windowed("window_800x800", 1280, 1024, 800, 800));
}

TEST(PaddleAtTheWallsInFullScreen, FromTheFieldsMiddleToTheBandsBesideThePicture)
{
    paddlewalls::Screen c{"full_screen_1920x1080", 1920, 1080, 1024, 768};
    c.FullScreen = true;
    paddlewalls::RunCase(c);
}

TEST(PaddleAtTheWallsInTheGamesOwnWindowUnderAWindowManager, FromTheFieldsMiddleToTheWindowsFirstAndLastColumns)
{
    paddlewalls::Screen c = paddlewalls::Windowed("window_1024x768_openbox", 1280, 1024, 1024, 768);
    c.WindowManager = true;
    c.PressSteps = true;
    paddlewalls::RunCase(c);
}

TEST(PaddleAtTheWallsInAWindowPartlyOffTheScreen, FromTheFieldsMiddleToTheScreensEdges)
{
    paddlewalls::Screen c{"window_1024x768_partly_off_the_screen", 1280, 1024, 1024, 768};
    c.OffTheScreen = true;
    paddlewalls::RunCase(c);
}
