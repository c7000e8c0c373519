// What a hand that pushes the mouse past the game window's bottom edge costs
// the game in play. In a window the game holds the pointer inside its play
// area once a frame (the game window's ConfinePointer warps it back through
// the platform's SetCursorPos), and the X server holds it inside the window
// (the platform's grab while play runs). Held by the game alone, a move that
// took the pointer below the window left the window between two frames and
// the warp brought it back, each crossing paid in events and X requests;
// held by the server, the pointer stays on the window's last row and the
// push costs what a move inside costs.
//
// The real game: the application as the program runs it (its own loop, the
// shipped data set the build made, bin/data/game.pack), driven frame by frame
// by the end-to-end tests' session driver (tests/game/e2e/SessionDriver.h):
// the clock moves 16 ms a frame, frames follow each other as fast as they are
// computed, and the platform draws and shows every frame with SDL's x11
// driver on an Xvfb server of the benchmark's own (a 1280x1024 screen, no
// window manager; --openbox puts openbox on it). A new player's first start
// (the start-up pictures clicked away, a name typed) goes to level 1 of the
// stock campaign on Normal, in the game's 1024x768 window; the ball waits on
// the paddle the whole time, so each frame is the same play but for the
// pointer. The benchmark's turn comes once per frame in the game's update,
// while the game's thread waits for it.
//
// The pointer is moved as a mouse moves it: one XTest relative move a frame
// (XTestFakeRelativeMotionEvent) from the benchmark's own connection.
//   A, the reference: the moves stay inside the window: from the field's
//      middle on the paddle's row, 8 pixels across a frame, sweeping between
//      a quarter and three quarters of the field's width, and 2 pixels down
//      and up by turns.
//   B: the same moves across, each 16 pixels down, after the hand pushed the
//      pointer down to the window's bottom (40 moves of 16 pixels down, not
//      measured): every move pushes the pointer against the bottom edge or
//      past it.
// Each round measures A, then B, each over 400 frames (--frames), after 30
// frames of settling; 9 rounds (--rounds), after one round not measured (the
// game's first frames with each kind of move).
//
// Figures of each case and round: the CPU time of the game's main thread per
// frame (CLOCK_THREAD_CPUTIME_ID of the thread that runs the game, the
// benchmark's own work on its thread left out), the SDL events the game took
// per frame (an event watch), the X events its connection took in per frame
// (each reaches the platform's SDL event filter, which is wrapped here) and
// the X requests its connection sent per frame (the connection's request
// serial). Printed: both cases' figures and B/A
// for each round (B against the A just before it), the A of each round
// against the A of the round before (A/A: what two runs of the same moves
// differ by), and the medians of B/A and of A/A with their spread (lowest and
// highest).
//
// Checks, each a failure (exit status 1): every measured frame is in play
// (the game window in front, not paused, level 1 in its play stage with the
// ball waiting on the paddle, the application active: a pause menu, a dialog
// or the level's end fails it);
// in A every move leaves the pointer over the game's window and the game
// never moves it; in B every move leaves it on the window's last row or
// below it (read through XQueryPointer after the move); in both the pointer
// is on the window at every turn.
//
// Goal: a push past the bottom costs the main thread no more than the same
// moves inside the window: the median of the rounds' B/A at most 1.10. The
// allowance of 0.10 is the noise of that median, measured as A/A (two runs
// of the same moves in the same process, a B between them): on a Release
// build pinned to two cores of a machine of 8 whose other cores were busy
// (load 2 to 13), a round's A/A lay between 0.75 and 1.24, and the median of
// a run's A/A between 0.95 and 1.08 over nine runs of 9 rounds; the
// allowance is the largest of those medians' distances from 1.0 with a
// margin, so that a B that costs what A costs meets the goal. On the game
// that held the pointer by its warp alone the median B/A was 1.16 to 1.34
// over the same runs (the lower the busier the machine), with 5 events and
// 41 to 45 requests a frame in B against 2 and 23 to 26 in A.
// "met" exactly when it holds; the exit status is 1 when it is not met or a
// check fails.
//
// Usage: bench_pointer_past_bottom [--rounds N] [--frames N] [--openbox]
// Run it from a Release build (the tests need not be built with it:
// -DQV_BUILD_TESTS=OFF still builds the session driver for the benchmarks),
// best pinned to two cores (taskset -c 2,3):
// the game's thread, Mesa's rasteriser threads and the X server share them.
#include <pthread.h>
#include <time.h>

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "CpuTime.h"
#include "LoadAverage.h"
#include "Median.h"
#include "SessionDriver.h"
#include "SessionSteps.h"
#include "game/play/paddle/Board.h"
#include "game/play/world/Level.h"
#include "game/screens/GameWindow.h"
#include "qv/core/Application.h"
// Last: Xlib's names clash with the game's.
#include "GameOnX.h"

namespace {

using gametest::SessionDriver;
using gametest::XRect;
using gametest::XScreen;

constexpr double kNoiseAllowance = 0.10;
constexpr int kSettleFrames = 30;
constexpr int kAcross = 8;           ///< pixels across a move, both cases
constexpr int kUpDown = 2;           ///< A: pixels down, then up, by turns
constexpr int kPastTheBottom = 16;   ///< B: pixels down every move

struct Options
{
    int Rounds = 9;
    int Frames = 400;
    bool Openbox = false;
};

/// One case of one round.
struct Measured
{
    double CpuMsPerFrame = 0.0;
    double EventsPerFrame = 0.0;
    double XEventsPerFrame = 0.0;
    double RequestsPerFrame = 0.0;
    int Frames = 0;
    int PushedDown = 0;   ///< moves that left the pointer on the window's last row or below it
    int OffTheWindow = 0; ///< moves that left it anywhere off the window
    int OffAtTurn = 0;    ///< turns that found the pointer off the window
    int MovedBack = 0;    ///< moves after which the pointer was moved before the next turn
};

std::atomic<long> g_Events(0);

int CountEvent(void*, SDL_Event*)
{
    g_Events.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

/// The X events the game's connection takes in: SDL hands each to the
/// platform's event filter (as SDL_SYSWMEVENT), which this one wraps.
std::atomic<long> g_XEvents(0);
SDL_EventFilter g_PlatformFilter = nullptr;
void* g_PlatformFilterData = nullptr;

int CountXEvent(void*, SDL_Event* event)
{
    if (event->type == SDL_SYSWMEVENT)
        g_XEvents.fetch_add(1, std::memory_order_relaxed);
    return g_PlatformFilter ? g_PlatformFilter(g_PlatformFilterData, event) : 1;
}

class PointerBench
{
public:
    PointerBench(XScreen& x, SessionDriver& d, clockid_t gameThread, const Options& options)
        : X(x), D(d), GameThread(gameThread), Opt(options)
    {
    }

    /// The rounds, the figures and the checks; the exit status.
    int Run()
    {
        gametest::NewPlayerToLevelOne(X, D, "Pointer", 1024, 768);
        CheckInPlay("level 1 opened");
        // Counted on the game's thread, as its events come in.
        SDL_AddEventWatch(CountEvent, nullptr);
        if (!SDL_GetEventFilter(&g_PlatformFilter, &g_PlatformFilterData))
            D.Fail("the platform takes no X events through an SDL event filter");
        SDL_SetEventFilter(CountXEvent, nullptr);
        const int status = Rounds();
        SDL_SetEventFilter(g_PlatformFilter, g_PlatformFilterData);
        SDL_DelEventWatch(CountEvent, nullptr);
        return status;
    }

private:
    int Rounds()
    {
        std::printf("load at the start: %s\n", bench::Load().c_str());
        std::printf("%-6s %12s %12s %7s %7s | %9s %9s | %9s %9s | %10s %10s | %s\n", "round", "A cpu/frame",
                    "B cpu/frame", "B/A", "A/A", "A events", "B events", "A X events", "B X events", "A requests",
                    "B requests", "B moves pushed down, off at a turn");
        std::fflush(stdout);
        std::vector<double> ratios, noise;
        std::vector<std::string> failed;
        double previousA = 0.0;
        // Its first frames of each case are the game's first with those
        // moves (what it reads and builds once): a round not measured.
        Case(false, 0);
        Case(true, 0);
        for (int round = 1; round <= Opt.Rounds; ++round)
        {
            const Measured a = Case(false, round);
            const Measured b = Case(true, round);
            const double ratio = b.CpuMsPerFrame / a.CpuMsPerFrame;
            ratios.push_back(ratio);
            char againstA[16] = "-";
            if (previousA > 0.0)
            {
                noise.push_back(a.CpuMsPerFrame / previousA);
                std::snprintf(againstA, sizeof againstA, "%.3f", noise.back());
            }
            previousA = a.CpuMsPerFrame;
            std::printf("%-6d %9.3f ms %9.3f ms %6.3fx %7s | %9.2f %9.2f | %9.2f %9.2f | %10.1f %10.1f | "
                        "%d of %d, %d\n",
                        round, a.CpuMsPerFrame, b.CpuMsPerFrame, ratio, againstA, a.EventsPerFrame, b.EventsPerFrame,
                        a.XEventsPerFrame, b.XEventsPerFrame, a.RequestsPerFrame, b.RequestsPerFrame, b.PushedDown,
                        b.Frames, b.OffAtTurn);
            std::fflush(stdout);
            const std::string r = "round " + std::to_string(round) + ": ";
            if (a.OffTheWindow > 0)
                failed.push_back(r + "A left the pointer off the window after " + std::to_string(a.OffTheWindow) +
                                 " moves");
            if (a.MovedBack > 0)
                failed.push_back(r + "the game moved the pointer in A after " + std::to_string(a.MovedBack) +
                                 " moves");
            if (b.PushedDown < b.Frames)
                failed.push_back(r + "only " + std::to_string(b.PushedDown) + " of B's " +
                                 std::to_string(b.Frames) + " moves pushed the pointer against or past the window's "
                                 "bottom");
            if (a.OffAtTurn + b.OffAtTurn > 0)
                failed.push_back(r + "the pointer was off the window at " + std::to_string(a.OffAtTurn) +
                                 " turns of A and " + std::to_string(b.OffAtTurn) + " of B");
        }
        const auto spread = [](const std::vector<double>& v) {
            char text[96];
            std::snprintf(text, sizeof text, "%.3fx (lowest %.3fx, highest %.3fx)", bench::Median(v),
                          *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()));
            return std::string(text);
        };
        std::printf("\nB against A, the median of %d rounds: %s\n", Opt.Rounds, spread(ratios).c_str());
        if (!noise.empty())
            std::printf("A against the A of the round before: %s\n", spread(noise).c_str());
        std::printf("load at the end: %s\n", bench::Load().c_str());
        for (const std::string& f : failed)
            std::printf("check failed: %s\n", f.c_str());
        const double median = bench::Median(ratios);
        const bool met = median <= 1.0 + kNoiseAllowance;
        std::printf("goal: the hand past the window's bottom costs the main thread no more than the same moves "
                    "inside (median B/A %.3fx, at most %.2fx): %s\n",
                    median, 1.0 + kNoiseAllowance, met ? "met" : "NOT met");
        std::fflush(stdout);
        return met && failed.empty() ? 0 : 1;
    }

    kd::CLevel& Level() const
    {
        kd::CLevel* level = gametest::PlayedLevel(D);
        if (!level || !level->GetBoard())
            D.Fail("the level in play went away: " + D.DescribeScreen());
        return *level;
    }

    /// Fails the run unless the level is in play: the game window in front,
    /// not paused, level 1 in its play stage with the ball on the paddle,
    /// the application active.
    void CheckInPlay(const std::string& moment) const
    {
        kd::CGameWindow* window = D.GameWindow();
        qv::core::CApplication* app = qv::core::CApplication::GetCurrent();
        const char* why = nullptr;
        if (!window)
            why = "no game window";
        else if (D.FrontWindow() != window)
            why = "a window over the game";
        else if (window->IsPaused())
            why = "the game is paused";
        else if (window->IsEndOfLevel() || window->GetLevel().GetCurrentStage() != kd::LevelStageGameplay)
            why = "the level is not in its play";
        else if (window->GetLevelIndex() != 0)
            why = "another level than the first";
        else if (!gametest::BallWaitsOnPaddle(window->GetLevel()))
            why = "the ball left the paddle";
        else if (!app || !app->IsActive())
            why = "the game's window is not active";
        if (why)
            D.Fail(moment + ": the level is not in play (" + why + "): " + D.DescribeScreen());
    }

    /// The screen pixel of a point of the field on the paddle's row, at
    /// `share` of the field's width.
    void OnPaddleRow(float share, int* x, int* y) const
    {
        kd::CLevel& level = Level();
        gametest::OnScreen(X, D.LevelToScreen(qv::misc::Vector<float>(level.GetRect().Width * share,
                                                                      level.GetBoard()->GetPosition().Y)),
                           x, y);
    }

    /// The moves across, the same in both cases: from the field's middle,
    /// sweeping between a quarter and three quarters of its width.
    std::vector<int> Across() const
    {
        int left = 0, right = 0, middle = 0, y = 0;
        OnPaddleRow(0.25f, &left, &y);
        OnPaddleRow(0.75f, &right, &y);
        OnPaddleRow(0.5f, &middle, &y);
        std::vector<int> moves;
        int at = middle, direction = 1;
        for (int k = 0; k < Opt.Frames; ++k)
        {
            if (at + direction * kAcross > right || at + direction * kAcross < left)
                direction = -direction;
            at += direction * kAcross;
            moves.push_back(direction * kAcross);
        }
        return moves;
    }

    /// One case: the pointer to the field's middle on the paddle's row (for
    /// B then pushed down to the window's bottom), the settling frames, and
    /// the measured frames, one move each.
    Measured Case(bool pastTheBottom, int round)
    {
        const std::string name = std::string(pastTheBottom ? "B" : "A") +
                                 (round > 0 ? " of round " + std::to_string(round) : " of the round not measured");
        const std::vector<int> across = Across();
        int x = 0, y = 0;
        OnPaddleRow(0.5f, &x, &y);
        X.MovePointer(x, y);
        D.NextFrame("the pointer to the field's middle");
        if (pastTheBottom)
        {
            const std::string held = gametest::PushDown(X, D);
            if (!held.empty())
                D.Fail(name + ": " + held);
        }
        for (int k = 0; k < kSettleFrames; ++k)
            D.NextFrame("a frame of settling");
        CheckInPlay(name + ", before its frames");

        const XRect window = gametest::GameWindowOnScreen(X);
        Display* game = gametest::GameX11Window().GameConnection;
        if (!game)
            D.Fail(name + ": the game has no X connection");
        Measured m;
        m.Frames = Opt.Frames;
        int lastX = 0, lastY = 0;
        X.PointerAt(&lastX, &lastY);
        const long events0 = g_Events.load(), xEvents0 = g_XEvents.load();
        const unsigned long requests0 = NextRequest(game);
        const double cpu0 = bench::CpuMs(GameThread);
        for (int k = 0; k < Opt.Frames; ++k)
        {
            int nowX = 0, nowY = 0;
            X.PointerAt(&nowX, &nowY);
            if (k > 0 && (nowX != lastX || nowY != lastY))
                ++m.MovedBack;
            if (nowX < window.X || nowX >= window.X + window.Width || nowY < window.Y ||
                nowY >= window.Y + window.Height)
                ++m.OffAtTurn;
            X.MovePointerBy(across[static_cast<size_t>(k)],
                            pastTheBottom ? kPastTheBottom : (k % 2 == 0 ? kUpDown : -kUpDown));
            X.PointerAt(&lastX, &lastY);
            if (lastY >= window.Y + window.Height - 1)
                ++m.PushedDown;
            if (lastX < window.X || lastX >= window.X + window.Width || lastY < window.Y ||
                lastY >= window.Y + window.Height)
                ++m.OffTheWindow;
            D.NextFrame("a measured frame");
            CheckInPlay(name + ", frame " + std::to_string(k + 1));
        }
        const double cpu1 = bench::CpuMs(GameThread);
        const unsigned long requests1 = NextRequest(game);
        const long events1 = g_Events.load(), xEvents1 = g_XEvents.load();
        int nowX = 0, nowY = 0;
        X.PointerAt(&nowX, &nowY);
        if (nowX != lastX || nowY != lastY)
            ++m.MovedBack;
        m.CpuMsPerFrame = (cpu1 - cpu0) / Opt.Frames;
        m.EventsPerFrame = static_cast<double>(events1 - events0) / Opt.Frames;
        m.XEventsPerFrame = static_cast<double>(xEvents1 - xEvents0) / Opt.Frames;
        m.RequestsPerFrame = static_cast<double>(requests1 - requests0) / Opt.Frames;
        return m;
    }

    XScreen& X;
    SessionDriver& D;
    clockid_t GameThread;
    Options Opt;
};

bool ParseOptions(int argc, char** argv, Options* options)
{
    for (int i = 1; i < argc; ++i)
    {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--rounds") == 0 && hasValue)
            options->Rounds = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--frames") == 0 && hasValue)
            options->Frames = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--openbox") == 0)
            options->Openbox = true;
        else
            return false;
    }
    return options->Rounds >= 1 && options->Frames >= 10;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, &options))
    {
        std::fprintf(stderr, "usage: %s [--rounds N (at least 1)] [--frames N (at least 10)] [--openbox]\n",
                     argv[0]);
        return 2;
    }
    XScreen x;
    if (!x.Start(1280, 1024, options.Openbox))
    {
        std::printf("no X server: %s\n", x.Why().c_str());
        return 1;
    }
    std::printf("X server %s, 1280x1024%s\n", std::getenv("DISPLAY"), options.Openbox ? ", under openbox" : "");
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    // The session driver runs the game on this thread.
    clockid_t gameThread = CLOCK_THREAD_CPUTIME_ID;
    if (pthread_getcpuclockid(pthread_self(), &gameThread) != 0)
    {
        std::printf("no CPU clock of the game's thread\n");
        return 1;
    }
    SessionDriver driver("pointer_past_bottom");
    driver.PlatformPresents = true;
    driver.ClickThroughLogos = true;
    PointerBench bench(x, driver, gameThread, options);
    int status = 1;
    const SessionDriver::Outcome outcome = driver.Run([&](SessionDriver&) { status = bench.Run(); });
    if (!outcome.Failure.empty())
    {
        std::printf("failed: %s\n", outcome.Failure.c_str());
        status = 1;
    }
    if (outcome.ExitCode != 0)
    {
        std::printf("the game ended with status %d\n", outcome.ExitCode);
        status = 1;
    }
    for (const std::string& e : outcome.Errors)
    {
        std::printf("the game logged: %s\n", e.c_str());
        status = 1;
    }
    return status;
}
