// The whole game beside LBreakout2 (Debian package lbreakout2, installed by
// tools/setup-bench-deps.sh) and beside the bare SDL2 + GL program of the
// start-up benchmark, each on an Xvfb server of its own, run as a player
// runs them: the Release build's bin/kdgame in bin/data, with the dummy
// audio driver for all. Five cases:
//   (default)       start-up, memory, idle and play of the game on a
//                   campaign of its own beside LBreakout2 and the bare
//                   program;
//   --play LEVEL    play on the stock campaign's level 1 or 6 beside an
//                   earlier build and LBreakout2, pinned to two cores;
//   --screens       play on level 1 in windows of 1024x768 and 1600x900 and
//                   in full screen on a 1920x1080 screen, beside an earlier
//                   build and LBreakout2, pinned to two cores;
//   --level-change  the level change (F5 in cheat mode, the closing show,
//                   the black, the next level's fade-in), frame by frame;
//   --two-games     two games of the same build side by side on two cores.
//
// Per run of a program in the default case:
//   mapped, first frame  exec to the top-level window mapped, and to the
//                        first frame that is not all black (X Damage, then
//                        the pixels read back);
//   resident at menu     VmRSS once the main menu is up and has settled
//                        (3 s); for the bare program 3 s after its first
//                        frame. The game's figure beyond the bare program's
//                        is what the game holds of its own: both load the
//                        same SDL and GL driver. The same bare program
//                        drawing one picture every frame (--picture) is
//                        measured as well: what drawing anything with the
//                        software rasteriser holds (its shader compiler at
//                        work, a texture), as no goal but a floor;
//   idle in menu         CPU time of all the program's threads (user +
//                        system, /proc/PID/stat) over 10 s in the menu with
//                        no input, as a share of one core;
//   in play              the same over 10 s of a level with the ball in
//                        flight and the paddle following it.
// The X server's own CPU over the same 10 s is printed beside each figure
// (drawing that reaches the screen costs it too).
//
// How each program gets into play:
//   the game      its start-up pictures, then the main menu, which covers
//                 the window with its background: the menu is up once the
//                 pixel at (12, 12) of the window is no longer black. Play
//                 (window point 511, 326) opens the campaign choice: the
//                 stock campaign on the first card, then the campaigns in
//                 the player's folder. Before its first run the benchmark
//                 puts one there, "Bench wall", whose one level cannot end
//                 while it is measured: three rows of steel bricks (four
//                 hits each, no bonuses) along the top of the playfield,
//                 with no room above them for the ball to stay in: 204 hits,
//                 where the ball makes one each time it comes up from the
//                 paddle, every two seconds or so. Its card's Play
//                 (735, 344), then the difficulty dialog's Normal (512,
//                 291); the level opens with the ball on the paddle. (The
//                 stock level 1, six bricks of one hit, can be cleared
//                 within the measured play.) The first run of a player
//                 folder asks for a name: the unmeasured warm-up run types
//                 one and presses Return, so every measured run starts as a
//                 returning player. A help bubble (the first fall of a
//                 bonus kind) holds the game until it is answered; Return
//                 answers it.
//   LBreakout2    its menu is its first frame. A game is started with its
//                 keys, the pointer parked in the window's corner: Down
//                 (selects "Local Game"), Return, Down, Down ("Start
//                 Original Set"), Return; the first click takes the level's
//                 title away. The warm-up run makes its configuration
//                 folder. Its paddle follows the pointer's relative motion.
//                 Its first level, a wall of bricks, is not cleared while it
//                 is measured either.
// Both launch the ball with a held left button.
//
// Play is read from the pixels (bench/PlayCheck.h): grabs of the playfield
// every 25 ms; the paddle, found in the bottom band against a backdrop made
// from two grabs with the paddle at either wall, is steered to where the
// ball meets the paddle's line. The ball is a ball-sized thing that moves
// above the band: once seen it is followed (what lies nearest to where it
// was heading); until then it is the lowest such thing that kept its course
// over the last three grabs that showed change, so that what drifts slowly
// (bubbles rising through a level's background) is not taken for it. Its
// course is the mean of its last moves; where the band hides its lower half
// it goes on as it went. When
// no ball has been seen in flight in the lower half of the field
// for 1.2 s (a ball keeps its course from one grab to the next; a level's
// title that fades in and out while its game waits is no ball) the game
// waits for the player: the game gets Return, which
// answers a help bubble, and a click, which launches a ball on the paddle;
// LBreakout2 a click (its first after a lost ball takes the level's title
// away, the next launches) and Y, its answer to the offer of a continue
// after the last life. Before and after the 10 s in play, a run checks that
// the program is in a level with a ball in flight: grabs 70 ms apart with the
// pointer still must show a ball-sized change that travels anywhere in the
// playfield (with the pointer still, the paddle is too, so a ball flying low
// beside it counts), and a move of
// the pointer must move the paddle. A dialog (nothing travels, no paddle
// follows) or a menu fails it; a failed check
// fails the run, and the benchmark exits non-zero (as it does when a goal
// is not met).
//
// The programs alternate (each round starts with the next one), `runs`
// rounds (default 3) after one unmeasured warm-up run each; every run's
// figures, the medians and the ratios are printed with the machine's load.
//
// Usage: bench_whole_game [runs] [--game PATH] [--before PATH]
//   --game PATH    the build of the game to measure (default bin/kdgame)
//   --before PATH  an earlier build, measured as another program alternated
//                  with the others, with a player folder of its own (both
//                  builds run in bin/data beside this program)
//
// Play beside the earlier build: bench_whole_game --play LEVEL [runs] [--game
// PATH] [--before PATH] measures the game playing the stock campaign ("First
// steps") at its level LEVEL, 1 (six bricks of one hit in a row) or 6 ("Chain
// reaction": a row of mines, bricks whose breaking sets off a blast that
// breaks their neighbours), beside the earlier build (when given) on the same
// level and data, and beside LBreakout2 on its first level, as the default
// case gets there. The programs alternate as above, `runs` rounds (default 3)
// after a warm-up run each, every program and all its threads pinned to the
// two cores of --two-games below. Before each run of a game its player folder
// is made that of a returning player who left the campaign on Normal at that
// level with three lives (saves/saves.xml of the language folder: the profile,
// its progress, the help bubbles of the bonuses the campaign drops and of the
// first gem seen), so that Play, the first card and Normal go on there; the
// run's log must say so ("playing campaign "First steps" from level LEVEL").
// In the level the paddle must follow the pointer; then the ball is launched
// (it leaves the paddle straight up: on level 6 from under the first mine,
// which it breaks as it first comes up) and the CPU time of all the program's
// threads (and its X server's) is measured over the 20 s from there while the
// ball is followed. Bricks of the level are watched: a brick has left its
// place by the end of it when most of its middle looks otherwise than before
// the launch. On level 6 at least one of its four mines must have (it was
// broken, and went off, while measured); on level 1 one of its six bricks at
// least must be left, or the level was won while measured and the run is made
// again (up to three times); the counts are printed. A ball must have been
// followed in flight, anywhere in the field, for at least half of it (seen
// moving within the last 1.2 s), and after it the program must be in play
// (the checks above; a level of the game won since is followed by the next,
// the backdrop made again as in --two-games), or the run fails and the
// benchmark exits non-zero. The run ends as a player's does: SIGTERM, and the
// game ends of itself, writing at its end the frame totals of the whole run
// into its log ("frame totals: whole W, where changed D, kept K, damaged
// pixels P, shaded pixels S, layer pixels L", channel "renderer"; builds
// before the layer pixels log the rest), and the same at the start of each
// level ("frame totals at the start of a level: ..."; earlier builds do not):
// the frames of play alone are those of the run less those logged at the
// start of its first level. Printed: every run's CPU in play, the X
// server's, the share with a ball in flight, the watched bricks gone and the
// frame totals; the medians with the ratios game/before (also round by
// round) and game/LBreakout2 against their goals (at most 1.0x and 1.1x),
// and the game's and its X server's CPU together against before's (the
// median of the runs' sums, at most 1.0x); and for each build that logs
// them, the pixels its frames drawn where they changed damaged and gave the
// rasteriser to shade, with shaded/damaged (not
// judged where a build counts no shaded pixels), and what the frames' layers
// hold of the pixels that changed against the damaged ones (the least a
// drawing of every layer shades); then the same of the frames of play alone.
// Those pixel figures are no goal: in play the layer under the pieces is the
// level's backdrop, which shows, so no drawing shades much less than the
// layers hold.
//
// Two games on a busy machine: bench_whole_game --two-games [SECONDS]
// [--game PATH] [--before PATH] plays two whole games of the same build side
// by side for SECONDS (default 300), both pinned to the same two cores (the
// first two this benchmark may use), each on a server of its own with a
// player folder of its own (the first-run questions answered in an unmeasured
// warm-up run of each), each played as above by a thread of its own: Play,
// the stock campaign (the first card, 735, 196), Normal. Each game goes on
// through the campaign's levels, the backdrop of the paddle's band made again
// each time the game waits for the player (levels have backgrounds of their
// own); when it is back in the main menu (the game lost or the campaign won:
// no ball in flight for 20 s though the game was answered), it starts the
// campaign again. Both must be in a level with the ball in flight as the
// measured play begins and as it ends (the checks above), and have had a
// ball in flight for at least half of it. The figure: the reports of the
// level's scripts' budget ("script stopped: ..." and "script not run: ...",
// each a "Lua Error" box for the player) in each game's log; the goal is
// none, in both. With --before, two games of the earlier build are then
// played the same way, as the reference, and their reports printed beside.
//
// Frames, as the X server sees them (bench/FrameWatch.h): X Damage on the
// program's top-level window (which takes in its children: LBreakout2 draws
// into one), read by a thread of the benchmark on an X connection of its
// own. A frame reaches the window as a burst of rectangles: for the game,
// whose frames come about 16 ms apart, rectangles less than 6 ms after the
// one before are one frame; for LBreakout2, which draws as fast as it can
// (a frame every millisecond or two), 0.5 ms (its figures are rough). A
// frame is timed at its first rectangle and lasts until the next frame; a
// frame that changes nothing is not sent, so a still picture counts as one
// long frame. With QV_BENCH_FRAMES_DIR set, each run's frames are written
// there.
//
// Screens of other sizes: bench_whole_game --screens [runs] [--game PATH]
// [--before PATH] plays level 1 as --play 1 does, each program on an X
// server of its own with a 1920 x 1080 screen and no window manager: the
// game in a window of 1024 x 768, in one of 1600 x 900 and in full screen
// (its saved options, saves/options.xml, written before each run), the
// earlier build in the window of 1024 x 768, and LBreakout2 in its own. Once
// the main menu is up, the window must have the size asked for (in full
// screen the whole screen, from its corner), or the run fails. The game's
// picture (1024 x 768) lies in the window scaled with its aspect kept and in
// the middle, as the game's renderer maps it: clicks and reads of the
// playfield are mapped there, and the pointer is kept over the playfield
// while the paddle is steered (a click on the HUD launches no ball). Over
// the 20 s from the launch: the CPU of the program and of its X server, the
// frames (their period's 95th percentile, those over 50 ms, the longest) and
// the resident memory at its end; printed per run and as medians (the frames
// over 50 ms summed over the runs, the longest the longest of all), beside
// the pixels the game's picture covers, each against the 1024 x 768 window.
// Goals: in full screen the CPU at most 2.0x the 1024 x 768 window's, the
// period's 95th percentile at most 1.15x, no more frames over 50 ms, and
// resident memory at most 40 MB more; and the 1024 x 768 window's CPU at
// most 1.0x the earlier build's.
//
// The level change: bench_whole_game --level-change [runs] [--game PATH]
// [--before PATH] changes levels of the stock campaign as a player in cheat
// mode does, the game's and the earlier build's runs alternated, pinned as
// above, on the 1280 x 1024 screen: from level 1 to 2, 4 to 5 and 6 to 7 in
// each round (not from 2: the difficulty question follows it once). A run
// starts as a returning player at that level (as --play); on the main menu,
// the pointer on it, "mivok" is typed (cheat mode on); Play, the first card,
// Normal; with the ball launched the program must be in play. Then F5 ends
// the level, and each frame from there is looked at once its rectangles are
// in: 16 rows across the window read back, spread over it, until a later
// rectangle comes; black when every pixel read is 0 in every channel, not
// black when one is not, unknown (counted as not black) with fewer than 4
// rows read. Within 15 s of F5 a black frame must come and after it one
// that is not (the next level's fade-in, 0.6 s); the frames are watched
// until 1 s after that one, the game must then be in the next level (its
// paddle follows the pointer) and its log hold two level starts, or the run
// fails. The figure: the longest a frame stayed on show while it was not
// black, from F5 to 1 s into the fade-in, with when it came (from the first
// black frame) and its brightest channel; beside it F5 to the black and the
// longest a black frame stayed on show. Goal: none over 50 ms in any of the
// game's level changes.
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <array>
#include <cctype>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "FrameWatch.h"
#include "Median.h"
#include "PlayCheck.h"
#include "ResidentMemory.h"
#include "XRun.h"
#include "qv/lua/impl/RestrictedBudget.h"
#include "qv/misc/SimpleArchive.h"
#include "qv/misc/StringUtils.h"

namespace {

using namespace bench;

constexpr double kSettleMs = 3000.0;
constexpr double kMeasureMs = 10000.0;
constexpr double kMenuTimeoutMs = 60000.0;
constexpr double kStepMs = 25.0;     ///< between two grabs while playing
constexpr double kWaitingMs = 1200.0; ///< no ball this long: the game waits for the player

enum class Kind
{
    Game,
    LBreakout2,
    Bare
};

struct Subject
{
    Kind Which;
    std::string Label;
    Program Prog;
    std::unique_ptr<CXServer> Server;
    int DamageEvent = 0;
    /// The game's saved options (saves/options.xml of its player folder),
    /// written before each of its runs; empty: none written.
    std::string Options;
    /// The size its window must have once the main menu is up (0: any), and
    /// whether the window must cover the whole screen.
    int WantW = 0, WantH = 0;
    bool CoversScreen = false;
};

struct Sample
{
    bool Ok = false;
    std::string Why;
    double MappedMs = 0, FirstFrameMs = 0;
    double RssMb = 0;
    double IdleCpu = 0, IdleX = 0; ///< shares of one core
    double PlayCpu = 0, PlayX = 0;
};

/// The median of one figure over runs.
template <typename Run>
double MedianOf(const std::vector<Run>& runs, double Run::*field)
{
    std::vector<double> v;
    for (const Run& r : runs)
        v.push_back(r.*field);
    return Median(v);
}

/// Removes the player folders under `home`; the exit status: 1 when a run
/// failed, a program has no run, or a goal was not met.
template <typename Run>
int Finish(const std::string& home, int failed, const std::vector<std::vector<Run>>& samples, bool goalsMet)
{
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    if (failed || !goalsMet)
        return 1;
    for (const auto& v : samples)
        if (v.empty())
            return 1;
    return 0;
}

/// User + system CPU seconds of a process, all its threads (0 when gone).
double CpuSeconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name may hold spaces: the fields after it follow the last ')'.
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return 0.0;
    std::istringstream fields(text.substr(close + 2));
    std::string f;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> f; ++i)
    {
        if (i == 14)
            utime = std::strtoull(f.c_str(), nullptr, 10);
        if (i == 15)
            stime = std::strtoull(f.c_str(), nullptr, 10);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}


bool Alive(pid_t pid) { return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0; }

void SleepMs(double ms) { std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long>(ms * 1000))); }

/// The window's top-left corner on the root window.
void WindowOrigin(Display* dpy, Window w, int& x, int& y)
{
    Window child = 0;
    x = y = 0;
    XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
}

void WindowSize(Display* dpy, Window w, int& width, int& height)
{
    XWindowAttributes a;
    width = height = 0;
    if (XGetWindowAttributes(dpy, w, &a))
    {
        width = a.width;
        height = a.height;
    }
}

void MovePointer(Display* dpy, int x, int y)
{
    XTestFakeMotionEvent(dpy, DefaultScreen(dpy), x, y, CurrentTime);
    XFlush(dpy);
}

void MovePointerBy(Display* dpy, int dx, int dy)
{
    XTestFakeRelativeMotionEvent(dpy, dx, dy, CurrentTime);
    XFlush(dpy);
}

void Key(Display* dpy, KeySym sym)
{
    const KeyCode code = XKeysymToKeycode(dpy, sym);
    XTestFakeKeyEvent(dpy, code, True, CurrentTime);
    XFlush(dpy);
    SleepMs(60);
    XTestFakeKeyEvent(dpy, code, False, CurrentTime);
    XFlush(dpy);
    SleepMs(300);
}

/// The left button held long enough for a program that reads the button's
/// state once a frame.
void Press(Display* dpy)
{
    XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
    XFlush(dpy);
    SleepMs(150);
    XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
    XFlush(dpy);
}

void Click(Display* dpy, int x, int y)
{
    MovePointer(dpy, x, y);
    SleepMs(150);
    Press(dpy);
}

/// Where the game's picture, drawn for 1024 x 768, lies in a window of
/// another size: scaled by Kx, Ky and moved by Ox, Oy, as the game's renderer
/// maps it (the aspect kept, the picture in the middle of the window).
struct PictureMap
{
    double Kx = 1.0, Ky = 1.0, Ox = 0.0, Oy = 0.0;

    static PictureMap ForGame(int width, int height)
    {
        PictureMap m;
        if (width <= 0 || height <= 0 || (width == 1024 && height == 768))
            return m;
        float w = static_cast<float>(width), h = static_cast<float>(height);
        const float windowAspect = w / h, pictureAspect = 1024.0f / 768.0f;
        if (windowAspect - pictureAspect > 0.001f)
        {
            const float used = std::trunc(h * pictureAspect);
            m.Ox = (w - used) * 0.5f;
            w = used;
        }
        else if (pictureAspect - windowAspect > 0.001f)
        {
            const float used = std::trunc(w / pictureAspect);
            m.Oy = (h - used) * 0.5f;
            h = used;
        }
        m.Kx = w / 1024.0f;
        m.Ky = h / 768.0f;
        return m;
    }
    /// A point of the picture in the window.
    int X(double x) const { return static_cast<int>(std::lround(Ox + x * Kx)); }
    int Y(double y) const { return static_cast<int>(std::lround(Oy + y * Ky)); }
    /// A box of the picture in the window.
    Box Of(int x, int y, int w, int h) const { return Box{X(x), Y(y), X(x + w) - X(x), Y(y + h) - Y(y)}; }
};

/// The program's window on its server.
struct Screen
{
    Display* Dpy = nullptr;
    Window Win = 0;
    int X = 0, Y = 0, W = 0, H = 0; ///< the window on the root window
    /// The game's picture in the window; one to one for the others.
    PictureMap Picture;

    Screen(const Subject& s, const Launch& l) : Dpy(s.Server->Dpy()), Win(l.Win)
    {
        WindowOrigin(Dpy, Win, X, Y);
        WindowSize(Dpy, Win, W, H);
        if (s.Which == Kind::Game)
            Picture = PictureMap::ForGame(W, H);
    }
    /// Clicks a point of the picture.
    void Click(int x, int y) const { ::Click(Dpy, X + Picture.X(x), Y + Picture.Y(y)); }
};

/// Waits until the program's main menu is on show.
bool WaitForMenu(const Subject& s, const Launch& l)
{
    if (s.Which == Kind::LBreakout2)
        return true; // its first frame is its menu
    const Clock::time_point t0 = Clock::now();
    while (MsSince(t0) < kMenuTimeoutMs && Alive(l.Pid))
    {
        // The window may take its size after its first frame.
        int w = 0, h = 0;
        WindowSize(s.Server->Dpy(), l.Win, w, h);
        const PictureMap picture = PictureMap::ForGame(w, h);
        if (PixelAt(s.Server->Dpy(), l.Win, picture.X(12), picture.Y(12)) != 0)
            return true;
        SleepMs(100);
    }
    return false;
}

/// The campaign "Bench wall" in the game's campaign folder of the player
/// folder `home` (XDG_DATA_HOME): the game lists it after the stock campaign.
/// Its one level is three rows of steel bricks along the top of the 851-wide
/// playfield, 17 a row, four hits each.
bool WriteBenchCampaign(const std::string& home)
{
    const std::filesystem::path folder =
        std::filesystem::path(home) / "QuadVector" / "Brick Breaker" / "en" / "properties" / "campaigns";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const std::string header =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<campaign ulevelid=\"2\" id=\"Bench wall\" average_rating=\"0\" flags=\"3\""
        " guid=\"3b8f2d61-0c4e-4a7d-9f15-6e2a7c9b0d14\" bonus_brick_template=\"red\" last_update=\"126 11 14 0 0 0\""
        " min_version=\"1 0\" freelevelfile=\"2\">\n"
        "  <level id=\"1\" name=\"Wall\" background=\"night\" file=\"1\"/>\n"
        "</campaign>\n";
    std::string level = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<level only_board_shadow=\"0\" change_effect=\"top_down\" change_effect_random=\"0\" mwb=\"3\""
                        " script=\"\">\n"
                        "  <dir_light id=\"sun\" color=\"-1\" dir_x=\"1\" dir_y=\"1\" shadow_dist=\"5\" shadow_alpha=\"120\"/>\n"
                        "  <layer id=\"bricks\" layer=\"0\">\n";
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 17; ++column)
        {
            char brick[200];
            std::snprintf(brick, sizeof brick,
                          "    <brick id=\"s%d_%d\" template=\"steel\" pos=\"%d %d\" size=\"50 26\" ps=\"4\" hp=\"4\""
                          " score=\"50\" layer=\"%d\"/>\n",
                          row, column, 25 + 50 * column, 13 + 26 * row, row);
            level += brick;
        }
    level += "  </layer>\n</level>\n";
    qv::misc::CSimpleArchiveFSWriter writer;
    writer.Add(L"header", header.data(), header.size());
    writer.Add(L"1", level.data(), level.size());
    return writer.Save(qv::misc::ConvertUtf8ToWide((folder / "bench_wall.tpk").string()));
}

/// From the game's main menu into the campaign on the campaign choice's card
/// `card` (1 to 3) on Normal: where the player left it, or its first level
/// after a game lost or won.
void StartCampaign(const Screen& screen, int card)
{
    screen.Click(511, 326); // Play
    SleepMs(1500);
    screen.Click(735, 196 + 148 * (card - 1)); // the card's Play
    SleepMs(1500);
    screen.Click(512, 291); // Normal
}

/// From the main menu to a level with the ball waiting on the paddle: the
/// game's "Bench wall", LBreakout2's first level.
void StartLevel(const Subject& s, const Screen& screen)
{
    if (s.Which == Kind::Game)
    {
        StartCampaign(screen, 2); // the second card: the player's "Bench wall"
        return;
    }
    MovePointer(screen.Dpy, screen.X + screen.W - 4, screen.Y + screen.H - 4);
    SleepMs(200);
    for (KeySym k : {XK_Down, XK_Return, XK_Down, XK_Down, XK_Return})
        Key(screen.Dpy, k);
}

/// The first-run questions of a fresh player folder.
void AnswerFirstRun(const Subject& s, const Screen& screen)
{
    if (s.Which != Kind::Game)
        return;
    screen.Click(512, 375); // the name field
    SleepMs(300);
    for (KeySym k : {XK_p, XK_l, XK_a, XK_y, XK_e, XK_r})
        Key(screen.Dpy, k);
    screen.Click(411, 455); // OK
}

/// With QV_BENCH_SHOT_DIR set, a screenshot of the program's screen there
/// (ImageMagick's import), to see what a run measured.
void Shot(const Subject& s, const char* what)
{
    const char* dir = std::getenv("QV_BENCH_SHOT_DIR");
    if (!dir)
        return;
    const std::string command = "import -display " + s.Server->Name() + " -window root '" + dir + "/" +
                                s.Label + "-" + what + ".png'";
    if (std::system(command.c_str()) != 0)
        std::printf("screenshot failed: %s\n", command.c_str());
}

/// With QV_BENCH_SMAPS_DIR set, the program's memory map with each mapping's
/// resident size (/proc/PID/smaps) there, to see what the resident figure
/// is made of.
void Smaps(const Subject& s, pid_t pid, const char* what)
{
    const char* dir = std::getenv("QV_BENCH_SMAPS_DIR");
    if (!dir)
        return;
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
    std::ofstream out(std::string(dir) + "/" + s.Label + "-" + what + ".smaps");
    out << in.rdbuf();
}

/// Rectangles of a program's window this close to the one before belong to
/// the same frame: the game's frames come about 16 ms apart, LBreakout2's
/// (which draws as fast as it can) about 1.3 ms apart.
double FrameBurstMs(Kind which) { return which == Kind::LBreakout2 ? 0.5 : 6.0; }

/// With QV_BENCH_FRAMES_DIR set, the frames a run watched there (a file
/// named by the subject and `what`), one a line:
/// when it came (ms from `t0`), black (1), not (0) or unknown (-1), and its
/// brightest channel looked at.
void DumpFrames(const Subject& s, const std::string& what, const std::vector<ShownFrame>& frames,
                Clock::time_point t0)
{
    const char* dir = std::getenv("QV_BENCH_FRAMES_DIR");
    if (!dir)
        return;
    std::ofstream out(std::string(dir) + "/" + s.Label + "-" + what + ".frames");
    for (const ShownFrame& f : frames)
        out << std::chrono::duration<double, std::milli>(f.At - t0).count() << ' ' << f.Black << ' ' << f.Brightest
            << '\n';
}

/// A level in play, read from the pixels and steered by the pointer.
class CPlay
{
public:
    CPlay(const Subject& s, const Screen& screen) : m_Kind(s.Which), m_Screen(screen)
    {
        // The game's HUD column (right of the playfield) keeps a clock
        // running: only the playfield is read.
        m_Field = s.Which == Kind::Game ? screen.Picture.Of(0, 0, 851, 768) : Box{0, 0, screen.W, screen.H};
        m_BandTop = m_Field.H * 82 / 100;
        m_Band = Box{m_Field.X, m_Field.Y + m_BandTop, m_Field.W, m_Field.H - m_BandTop};
    }

    /// With the ball on the paddle: the paddle to either wall, grabs of the
    /// bottom band, the backdrop without it; then the paddle back to the
    /// middle. False when the band cannot be read.
    bool MakeBackdrop()
    {
        Frame left, right;
        PaddleToWall(false);
        if (!Grab(m_Screen.Dpy, m_Screen.Win, m_Band, left))
            return false;
        PaddleToWall(true);
        if (!Grab(m_Screen.Dpy, m_Screen.Win, m_Band, right))
            return false;
        m_Backdrop = Backdrop(left, right);
        int middle = 0, width = 0;
        // The paddle is at the right wall now.
        if (FindPaddle(right, m_Backdrop, middle, width))
            Steer(m_Field.W / 2, middle);
        SleepMs(300);
        m_HavePrevious = false;
        m_Following = false;
        m_LastMoving.clear();
        m_EarlierMoving.clear();
        return true;
    }

    /// LBreakout2 shows a new level's title until a click takes it away; the
    /// game has nothing to take away.
    void TakeTitleAway()
    {
        if (m_Kind != Kind::LBreakout2)
            return;
        Press(m_Screen.Dpy);
        SleepMs(500);
    }

    /// The click that launches the ball waiting on the paddle.
    void LaunchBall()
    {
        Press(m_Screen.Dpy);
        m_LastFlight = m_LastAnswer = m_LastFollowed = Clock::now();
    }

    /// The clicks that launch the ball of a new level.
    void Launch()
    {
        TakeTitleAway();
        LaunchBall();
    }

    /// Whether the program is in a level: its paddle follows the pointer (a
    /// ball may wait on it).
    bool InLevel(std::string& why) { return PaddleFollows(why); }

    /// Reads the playfield.
    bool GrabField(Frame& out) const { return Grab(m_Screen.Dpy, m_Screen.Win, m_Field, out); }

    /// Brings the paddle's middle within 8 pixels of `x` of the playfield, a
    /// move of the pointer at a time, each seen in the band, until it is seen
    /// there still: a moving paddle trails sparks that the band shows as
    /// paddle for a second, and what passes beside it (bubbles) widens it now
    /// and then, so a still paddle's middle is the median of several grabs.
    /// False when the paddle is not found there or does not stay there.
    bool PaddleTo(int x)
    {
        bool still = false;
        for (int i = 0; i < 60; ++i)
        {
            std::vector<double> middles;
            for (int grab = 0; grab < (still ? 7 : 1); ++grab)
            {
                if (grab)
                    SleepMs(100);
                Frame band;
                int middle = 0, width = 0;
                if (GrabBand(band) && FindPaddle(band, m_Backdrop, middle, width))
                    middles.push_back(middle);
            }
            if (middles.empty())
                return false;
            const int middle = static_cast<int>(std::lround(Median(middles)));
            if (std::abs(middle - x) <= 8)
            {
                if (still)
                    return true;
                still = true;
                SleepMs(1500);
                continue;
            }
            still = false;
            Steer(x, middle);
            SleepMs(150);
        }
        return false;
    }

    /// One step of play: read the field, steer the paddle under the lowest
    /// thing that moves above it, answer the game when it waits.
    void Step()
    {
        Frame now;
        if (!Grab(m_Screen.Dpy, m_Screen.Win, m_Field, now))
            return;
        if (m_HavePrevious)
        {
            const std::vector<Blob> moving = MovingThings(m_Previous, now, m_BandTop);
            double vx = 0.0, vy = 0.0;
            const Blob* ball = FindBall(moving, vx, vy);
            Frame band;
            CropBand(now, band);
            int middle = 0, width = 0;
            const bool paddle = FindPaddle(band, m_Backdrop, middle, width);
            if (ball)
            {
                const double step = m_HaveBall ? std::hypot(ball->Cx - m_BallX, ball->Cy - m_BallY) : 1e9;
                // What twinkles or flickers in place, or sweeps over the bricks
                // (a shine), does not count as a ball in flight: one comes down
                // to the paddle every few seconds. Nor does what changes here
                // and there, such as a level's title that fades in and out
                // while its game waits for a click: a ball keeps its course
                // from one step to the next.
                const double turn = std::hypot(ball->Cx - m_BallX - m_BallVx, ball->Cy - m_BallY - m_BallVy);
                if (step >= 3.0 && step < 60.0 && turn <= std::max(3.0, step / 2.0) && ball->Cy > m_Field.H * 0.45)
                    m_LastFlight = Clock::now();
                // Followed from the step before, it is the ball anywhere.
                if (m_Following && step >= 3.0 && step < 60.0)
                    m_LastFollowed = Clock::now();
                // Over the bottom band only the ball's top shows: its middle
                // seems to slow down and turn. Followed there, it goes on as
                // it went.
                if (m_Following && ball->Y1 >= m_BandTop / 8 * 8)
                {
                    m_BallX += m_BallVx * (m_Missed + 1.0);
                    m_BallY += m_BallVy * (m_Missed + 1.0);
                }
                else
                {
                    // A small ball's middle wanders by a cell from grab to
                    // grab: its course is the mean of its last moves.
                    m_BallVx = m_Following ? (m_BallVx + vx) / 2.0 : vx;
                    m_BallVy = m_Following ? (m_BallVy + vy) / 2.0 : vy;
                    m_BallX = ball->Cx;
                    m_BallY = ball->Cy;
                }
                m_Following = true;
                m_Missed = 0;
            }
            else if (++m_Missed > kFollowSteps)
                m_Following = false;
            m_HaveBall = ball != nullptr;
            if (ball && paddle)
            {
                // Where a falling ball meets the paddle's line, off the side
                // walls; a rising one is followed. A little off the paddle's
                // middle, changing every few seconds, so the ball's angle
                // varies.
                double x = m_BallX;
                const double paddleY = (m_BandTop + m_Field.H) / 2.0;
                const double steps = m_BallVy > 1.0 ? (paddleY - m_BallY) / m_BallVy : 1e9;
                if (steps < 60.0)
                {
                    const double w = m_Field.W;
                    x = std::fmod(m_BallX + m_BallVx * steps, 2.0 * w);
                    if (x < 0)
                        x += 2.0 * w;
                    if (x > w)
                        x = 2.0 * w - x;
                }
                static const double offsets[] = {0.0, 0.25, -0.2, 0.35, -0.35, 0.1};
                const int phase = static_cast<int>(MsSince(m_Start) / 3000.0) % 6;
                Steer(static_cast<int>(x + offsets[phase] * width / 2), middle);
            }
            // No ball in flight for a while: the game waits for the player.
            // Where levels change, the bottom band looks another way: the
            // ball waits on the paddle, so the backdrop is made again first.
            if (MsSince(m_LastFlight) > kWaitingMs && MsSince(m_LastAnswer) > kWaitingMs)
            {
                if (m_RenewBackdrop)
                    MakeBackdrop();
                AnswerWaitingGame();
                m_LastAnswer = Clock::now();
            }
        }
        m_Previous = std::move(now);
        m_HavePrevious = true;
    }

    /// Plays for `ms`, calling `each` once a step.
    template <typename Each>
    void PlayFor(double ms, Each each)
    {
        const Clock::time_point t0 = Clock::now();
        while (MsSince(t0) < ms)
        {
            const Clock::time_point s0 = Clock::now();
            Step();
            each();
            const double left = kStepMs - MsSince(s0);
            if (left > 0)
                SleepMs(left);
        }
    }
    void PlayFor(double ms)
    {
        PlayFor(ms, [] {});
    }

    /// Since a ball was last seen in flight.
    double MsSinceFlight() const { return MsSince(m_LastFlight); }
    /// Since the ball followed was last seen moving, anywhere in the field.
    double MsSinceFollowed() const { return MsSince(m_LastFollowed); }
    /// The backdrop is made again each time the game waits for the player
    /// (for play that goes from level to level).
    void RenewBackdropWhenWaiting() { m_RenewBackdrop = true; }

    /// Whether the program is in a level with a ball in flight and a paddle
    /// that follows the pointer. A few tries, with play between them: a help
    /// bubble may be answered or a lost ball launched meanwhile.
    bool InPlay(std::string& why)
    {
        for (int attempt = 0; attempt < 6; ++attempt)
        {
            PlayFor(2000);
            std::vector<Frame> grabs(5);
            bool read = true;
            for (size_t i = 0; i < grabs.size() && read; ++i)
            {
                if (i)
                    SleepMs(70);
                read = Grab(m_Screen.Dpy, m_Screen.Win, m_Field, grabs[i]);
            }
            if (!read)
            {
                why = "the window cannot be read";
                continue;
            }
            // The pointer is still: the paddle is, and a ball that flies
            // low beside it or comes down onto it counts in the bottom band
            // too.
            if (!BallInFlight(grabs, m_Field.H, why))
                continue;
            if (PaddleFollows(why))
                return true;
        }
        return false;
    }

private:
    /// Steps without a sight of the ball followed before it counts as lost.
    static constexpr int kFollowSteps = 8;

    /// The ball among what moves between two grabs, with its motion in
    /// pixels a step (`vx`, `vy`); null when none is seen. Once found, the
    /// ball is followed: it is what lies nearest to where it was heading.
    /// Otherwise it is the lowest thing that kept its course over the last
    /// three grabs that showed change: when the ball comes down to the paddle
    /// it is below everything else that keeps a course (shines sweeping over
    /// the bricks, particles), and what changes in place or drifts a pixel or
    /// two a step (bubbles rising through a level's background, often lower
    /// than the ball) keeps none.
    const Blob* FindBall(const std::vector<Blob>& moving, double& vx, double& vy)
    {
        const Blob* found = nullptr;
        if (m_Following)
        {
            const double ahead = m_Missed + 1.0;
            const double x = m_BallX + m_BallVx * ahead, y = m_BallY + m_BallVy * ahead;
            // A bounce turns the ball round within a step or two.
            double best = 3.0 * std::hypot(m_BallVx, m_BallVy) * std::min(ahead, 2.0) + 24.0;
            for (const Blob& b : moving)
            {
                const double d = std::hypot(b.Cx - x, b.Cy - y);
                if (d < best)
                {
                    best = d;
                    found = &b;
                    vx = (b.Cx - m_BallX) / ahead;
                    vy = (b.Cy - m_BallY) / ahead;
                }
            }
        }
        if (!found)
            for (const Blob& b : moving)
            {
                double bx = 0.0, by = 0.0;
                if ((!found || b.Cy > found->Cy) && KeptCourse(b, bx, by))
                {
                    found = &b;
                    vx = bx;
                    vy = by;
                }
            }
        if (!moving.empty())
        {
            m_EarlierMoving = std::move(m_LastMoving);
            m_LastMoving = moving;
        }
        return found;
    }

    /// Whether `b` came 4 to 60 pixels from something that moved in the last
    /// grabs that showed change, and that one as far, on about the same
    /// course, from something that moved in the grabs before; the last move
    /// in `vx`, `vy`.
    bool KeptCourse(const Blob& b, double& vx, double& vy) const
    {
        for (const Blob& p : m_LastMoving)
        {
            const double step = std::hypot(b.Cx - p.Cx, b.Cy - p.Cy);
            if (step < 4.0 || step > 60.0)
                continue;
            for (const Blob& q : m_EarlierMoving)
            {
                const double before = std::hypot(p.Cx - q.Cx, p.Cy - q.Cy);
                const double turn = std::hypot(b.Cx - p.Cx - (p.Cx - q.Cx), b.Cy - p.Cy - (p.Cy - q.Cy));
                if (before >= 4.0 && before <= 60.0 && turn <= std::max(4.0, step / 2.0))
                {
                    vx = b.Cx - p.Cx;
                    vy = b.Cy - p.Cy;
                    return true;
                }
            }
        }
        return false;
    }

    void CropBand(const Frame& field, Frame& band) const
    {
        band.W = m_Band.W;
        band.H = m_Band.H;
        band.Px.assign(field.Px.begin() + static_cast<long>(m_BandTop) * field.W, field.Px.end());
    }

    bool GrabBand(Frame& band) const { return Grab(m_Screen.Dpy, m_Screen.Win, m_Band, band); }

    /// Moves the pointer so the paddle's middle goes from `from` towards `to`.
    void Steer(int to, int from) const
    {
        // The game's paddle follows the pointer one to one, LBreakout2's its
        // relative motion faster, and jumps on large motions: half the way,
        // in small moves, settles for both.
        int dx = (to - from) / 2;
        dx = std::max(-40, std::min(40, dx));
        if (dx)
            MovePointerBy(m_Screen.Dpy, dx, 0);
        if (m_Kind == Kind::Game)
            KeepPointerOverField();
    }

    /// A player keeps the pointer over the game's playfield (a click on the
    /// HUD beside it launches no ball); where the paddle stops at a wall the
    /// steering would take it further. The game keeps it there itself in a
    /// window of 1024 x 768.
    void KeepPointerOverField() const
    {
        Window root = 0, child = 0;
        int x = 0, y = 0, wx = 0, wy = 0;
        unsigned buttons = 0;
        if (!XQueryPointer(m_Screen.Dpy, DefaultRootWindow(m_Screen.Dpy), &root, &child, &x, &y, &wx, &wy, &buttons))
            return;
        const int left = m_Screen.X + m_Field.X + 4, right = m_Screen.X + m_Field.X + m_Field.W - 4;
        if (x < left || x > right)
            MovePointer(m_Screen.Dpy, std::max(left, std::min(right, x)), y);
    }

    void PaddleToWall(bool right) const
    {
        const int y = m_Screen.Y + m_Field.Y + m_Field.H * 9 / 10;
        if (m_Kind == Kind::Game)
            MovePointer(m_Screen.Dpy, m_Screen.X + m_Field.X + (right ? m_Field.W - 8 : 8), y);
        else
            for (int i = 0; i < 8; ++i)
            {
                MovePointerBy(m_Screen.Dpy, right ? 200 : -200, 0);
                SleepMs(40);
            }
        SleepMs(500);
    }

    void AnswerWaitingGame()
    {
        if (m_Kind == Kind::Game)
        {
            // Return answers a help bubble (shown beside the bonus that
            // falls, so its OK has no fixed place); the click launches the
            // ball that waits on the paddle. Neither does anything else in
            // play.
            Key(m_Screen.Dpy, XK_Return);
            Press(m_Screen.Dpy);
            return;
        }
        // The click launches a waiting ball (the first one after a lost ball
        // takes the level's title away); after the last life LBreakout2 asks
        // whether to buy a continue, which a player who wants to go on
        // answers with Y (in play the key only fires a weapon).
        Press(m_Screen.Dpy);
        Key(m_Screen.Dpy, XK_y);
    }

    /// Whether a move of the pointer moves the paddle the same way.
    bool PaddleFollows(std::string& why)
    {
        Frame before, after;
        int p0 = 0, p1 = 0, width = 0;
        if (!GrabBand(before) || !FindPaddle(before, m_Backdrop, p0, width))
        {
            why = "no paddle in the bottom band";
            return false;
        }
        const int dx = p0 < m_Field.W / 2 ? m_Field.W / 6 : -m_Field.W / 6;
        MovePointerBy(m_Screen.Dpy, dx, 0);
        SleepMs(250);
        const bool found = GrabBand(after) && FindPaddle(after, m_Backdrop, p1, width);
        MovePointerBy(m_Screen.Dpy, -dx, 0);
        if (!found || (p1 - p0) * dx <= 0 || std::abs(p1 - p0) < 16)
        {
            why = "the paddle does not follow the pointer";
            return false;
        }
        return true;
    }

    Kind m_Kind;
    Screen m_Screen;
    Box m_Field, m_Band;
    int m_BandTop = 0;
    Frame m_Backdrop, m_Previous;
    bool m_HavePrevious = false;
    bool m_HaveBall = false;  ///< seen at the last step
    bool m_Following = false; ///< seen within the last kFollowSteps steps
    int m_Missed = 0;         ///< steps since the ball was last seen
    std::vector<Blob> m_LastMoving, m_EarlierMoving; ///< what moved in the last two grabs that showed change
    bool m_RenewBackdrop = false;
    double m_BallX = 0, m_BallY = 0, m_BallVx = 0, m_BallVy = 0; ///< pixels, pixels a step
    Clock::time_point m_Start = Clock::now(), m_LastFlight = Clock::now(), m_LastAnswer = Clock::now();
    Clock::time_point m_LastFollowed = Clock::now();
};

/// Measures CPU of the program and of its X server over `ms` while `during`
/// runs.
template <typename Run>
void MeasureCpu(const Subject& s, pid_t pid, double& cpu, double& xcpu, Run during, double ms = kMeasureMs)
{
    const double c0 = CpuSeconds(pid), x0 = CpuSeconds(s.Server->Pid());
    const Clock::time_point t0 = Clock::now();
    during(ms);
    const double seconds = MsSince(t0) / 1000.0;
    cpu = (CpuSeconds(pid) - c0) / seconds;
    xcpu = (CpuSeconds(s.Server->Pid()) - x0) / seconds;
}

/// A run that failed for `why`, its program stopped.
template <typename Run>
Run Fail(Run out, pid_t pid, const std::string& why)
{
    out.Ok = false;
    out.Why = why;
    Stop(pid);
    return out;
}

Sample RunOnce(Subject& s, bool warmUp)
{
    Sample out;
    const Launch l = StartAndWaitFirstFrame(*s.Server, s.Prog, s.DamageEvent);
    if (!l.Ok)
        return Fail(out, l.Pid, "no first frame within 20 s");
    out.MappedMs = l.MappedMs;
    out.FirstFrameMs = l.FirstFrameMs;
    if (s.Which == Kind::Bare)
    {
        SleepMs(kSettleMs + 500);
        out.RssMb = bench::ResidentMb(std::to_string(l.Pid));
        Smaps(s, l.Pid, "settled");
        out.Ok = Alive(l.Pid);
        return out.Ok ? (Stop(l.Pid), out) : Fail(out, l.Pid, "the program ended during the run");
    }
    if (!WaitForMenu(s, l))
        return Fail(out, l.Pid, "no main menu within 60 s");
    const Screen screen(s, l);
    SleepMs(kSettleMs);
    if (warmUp)
    {
        AnswerFirstRun(s, screen);
        SleepMs(1000);
        Shot(s, "first-run");
        Stop(l.Pid);
        out.Ok = true;
        return out;
    }
    // Out of the way, and still: the menu has nothing to answer.
    MovePointer(screen.Dpy, screen.X + screen.W - 4, screen.Y + screen.H - 4);
    SleepMs(500);
    out.RssMb = bench::ResidentMb(std::to_string(l.Pid));
    Smaps(s, l.Pid, "menu");
    MeasureCpu(s, l.Pid, out.IdleCpu, out.IdleX, [](double ms) { SleepMs(ms); });
    Shot(s, "menu");

    StartLevel(s, screen);
    SleepMs(kSettleMs);
    CPlay play(s, screen);
    if (!play.MakeBackdrop())
        return Fail(out, l.Pid, "the level cannot be read");
    play.Launch();
    std::string why;
    if (!play.InPlay(why))
    {
        Shot(s, "not-in-play");
        return Fail(out, l.Pid, "not in a level with the ball in flight after the launch: " + why);
    }
    Shot(s, "play");
    MeasureCpu(s, l.Pid, out.PlayCpu, out.PlayX, [&](double ms) { play.PlayFor(ms); });
    if (!Alive(l.Pid))
        return Fail(out, l.Pid, "the program ended during the run");
    if (!play.InPlay(why))
    {
        Shot(s, "not-in-play");
        return Fail(out, l.Pid, "not in a level with the ball in flight after the measured play: " + why);
    }
    Shot(s, "play-end");
    out.Ok = true;
    Stop(l.Pid);
    return out;
}

// ---------------------------------------------------------------- two games side by side

/// No ball in flight this long though the game was answered: it is in its
/// main menu (the game lost, or the campaign won).
constexpr double kBackInMenuMs = 20000.0;

/// One of two games played side by side.
struct SideGame
{
    Subject S;
    std::string Home; ///< its XDG_DATA_HOME
    bool Ok = false;
    std::string Why;
    double Cpu = 0;         ///< share of one core over the measured play
    double FlightShare = 0; ///< part of the measured play with a ball in flight
    int Restarts = 0;       ///< times it started the campaign again from the menu
    long Reports = 0;       ///< reports of the scripts' budget in its log
    long LuaErrors = 0;     ///< "Lua Error" reports of any kind in its log
    std::vector<std::string> ReportLines; ///< the first few
};

/// The first two cores this program may run on (fewer when it may use fewer).
std::vector<int> TwoCores()
{
    std::vector<int> cores;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return cores;
    for (int cpu = 0; cpu < CPU_SETSIZE && cores.size() < 2; ++cpu)
        if (CPU_ISSET(cpu, &set))
            cores.push_back(cpu);
    return cores;
}

/// The log of the game's last run in the player folder `home`.
std::string LogOf(const std::string& home) { return home + "/QuadVector/Brick Breaker/log.qvlog"; }

/// Counts the reports of the scripts' budget in the game's log, a repeated
/// line (the log writes how many times it came again) as often as it came,
/// and the "Lua Error" reports of any kind.
bool CountReports(SideGame& g)
{
    std::ifstream in(LogOf(g.Home));
    if (!in)
        return false;
    const char* const repeated = "last line repeated ";
    std::string line;
    bool lastWasReport = false, lastWasLuaError = false;
    while (std::getline(in, line))
    {
        const size_t at = line.find(repeated);
        if (at != std::string::npos)
        {
            const long more = std::atol(line.c_str() + at + std::strlen(repeated));
            g.Reports += lastWasReport ? more : 0;
            g.LuaErrors += lastWasLuaError ? more : 0;
            continue;
        }
        lastWasReport = line.find(qv::lua::impl::StoppedMessage) != std::string::npos ||
                        line.find(qv::lua::impl::PutOffMessage) != std::string::npos;
        lastWasLuaError = line.find("Lua Error") != std::string::npos;
        g.Reports += lastWasReport;
        g.LuaErrors += lastWasLuaError;
        if (lastWasReport && g.ReportLines.size() < 5)
            g.ReportLines.push_back(line);
    }
    return true;
}

/// Both games ready to play, or one failed: the measured play of both begins.
struct StartLine
{
    std::mutex Lock;
    std::condition_variable Changed;
    int Ready = 0;
    bool Failed = false;

    /// Says this game is ready (or failed); true when both are ready.
    bool Arrive(bool ok)
    {
        std::unique_lock<std::mutex> hold(Lock);
        Failed = Failed || !ok;
        ++Ready;
        Changed.notify_all();
        Changed.wait(hold, [this] { return Ready == 2 || Failed; });
        return !Failed;
    }
};

/// One game, on `cores`, from its start to the end of its measured play of `ms`.
void PlaySideGame(SideGame& g, const std::vector<int>& cores, StartLine& start, double ms)
{
    const Launch l = StartAndWaitFirstFrame(*g.S.Server, g.S.Prog, g.S.DamageEvent, 20000.0, cores);
    auto fail = [&](const std::string& why, bool beforeStart) {
        g.Ok = false;
        g.Why = why;
        Shot(g.S, "not-in-play");
        Stop(l.Pid);
        if (beforeStart)
            start.Arrive(false);
    };
    if (!l.Ok)
        return fail("no first frame within 20 s", true);
    if (!WaitForMenu(g.S, l))
        return fail("no main menu within 60 s", true);
    const Screen screen(g.S, l);
    SleepMs(kSettleMs);
    StartCampaign(screen, 1);
    SleepMs(kSettleMs);
    CPlay play(g.S, screen);
    if (!play.MakeBackdrop())
        return fail("the level cannot be read", true);
    play.RenewBackdropWhenWaiting();
    play.Launch();
    std::string why;
    if (!play.InPlay(why))
        return fail("not in a level with the ball in flight after the launch: " + why, true);
    if (!start.Arrive(true))
        return fail("the other game did not get into play", false);

    Shot(g.S, "play");
    const double c0 = CpuSeconds(l.Pid);
    const Clock::time_point t0 = Clock::now();
    long steps = 0, flying = 0;
    play.PlayFor(ms, [&] {
        ++steps;
        flying += play.MsSinceFlight() < kWaitingMs;
        // Back in the main menu: the campaign again, from its first level.
        if (play.MsSinceFlight() > kBackInMenuMs && Alive(l.Pid))
        {
            Shot(g.S, ("restart-" + std::to_string(g.Restarts + 1)).c_str());
            StartCampaign(screen, 1);
            SleepMs(kSettleMs);
            play.MakeBackdrop();
            play.Launch();
            ++g.Restarts;
        }
    });
    g.Cpu = (CpuSeconds(l.Pid) - c0) / (MsSince(t0) / 1000.0);
    g.FlightShare = steps ? static_cast<double>(flying) / static_cast<double>(steps) : 0.0;
    if (!Alive(l.Pid))
        return fail("the game ended during the play", false);
    // A game that has just come back to its menu is started again for the check.
    if (!play.InPlay(why))
    {
        StartCampaign(screen, 1);
        SleepMs(kSettleMs);
        play.MakeBackdrop();
        play.Launch();
        if (!play.InPlay(why))
            return fail("not in a level with the ball in flight after the play: " + why, false);
    }
    Shot(g.S, "play-end");
    Stop(l.Pid);
    if (!CountReports(g))
        return fail("no log at " + LogOf(g.Home), false);
    if (g.FlightShare < 0.5)
    {
        char text[96];
        std::snprintf(text, sizeof text, "a ball in flight for only %.0f%% of the play", 100 * g.FlightShare);
        g.Why = text;
        return;
    }
    g.Ok = true;
}

/// Two games of the build `game`, side by side on `cores`, for `ms` of play
/// each; player folders under `home` (prefix `label`), a server each.
bool PlayTwoGames(const std::string& game, const std::string& label, const std::string& home,
                  const std::vector<int>& cores, double ms, SideGame (&games)[2])
{
    const std::string bin = ExeFolder();
    for (int i = 0; i < 2; ++i)
    {
        SideGame& g = games[i];
        g.Home = home + "/" + label + "-" + std::to_string(i + 1);
        std::filesystem::create_directories(g.Home);
        g.S.Which = Kind::Game;
        g.S.Label = label + "-" + std::to_string(i + 1);
        g.S.Prog = {g.S.Label, {game}, bin + "/data", {{"XDG_DATA_HOME", g.Home}}};
        g.S.Server = std::make_unique<CXServer>();
        if (!g.S.Server->Start())
        {
            std::printf("cannot start Xvfb\n");
            return false;
        }
        int damageError = 0;
        if (!XDamageQueryExtension(g.S.Server->Dpy(), &g.S.DamageEvent, &damageError))
        {
            std::printf("the X server has no Damage extension\n");
            return false;
        }
        // The first-run questions, unmeasured.
        const Sample w = RunOnce(g.S, true);
        if (!w.Ok)
        {
            std::printf("%s: warm-up run failed: %s\n", g.S.Label.c_str(), w.Why.c_str());
            return false;
        }
    }
    StartLine start;
    std::thread second([&] { PlaySideGame(games[1], cores, start, ms); });
    PlaySideGame(games[0], cores, start, ms);
    second.join();
    return true;
}

int TwoGamesCase(const std::string& game, const std::string& before, double seconds)
{
    const std::vector<int> cores = TwoCores();
    if (cores.size() < 2)
    {
        std::printf("this benchmark may use fewer than two cores\n");
        return 1;
    }
    // Each game is played by a thread of its own, on a server of its own.
    XInitThreads();
    XSetErrorHandler(IgnoreXError);
    char tmp[] = "/tmp/qvbench-two-games-XXXXXX";
    if (!mkdtemp(tmp))
        return 1;
    const std::string home = tmp;
    struct Build
    {
        const char* Label;
        std::string Path;
        SideGame Games[2];
        bool Played = false;
    };
    std::vector<std::unique_ptr<Build>> builds;
    builds.push_back(std::unique_ptr<Build>(new Build{"game", game, {}, false}));
    if (!before.empty())
        builds.push_back(std::unique_ptr<Build>(new Build{"before", before, {}, false}));
    const std::string loadBefore = Load();
    for (auto& b : builds)
    {
        std::printf("%s: two games side by side on cores %d and %d for %.0f s (load %s)\n", b->Label, cores[0],
                    cores[1], seconds, Load().c_str());
        std::fflush(stdout);
        b->Played = PlayTwoGames(b->Path, b->Label, home, cores, seconds * 1000.0, b->Games);
    }
    const std::string loadAfter = Load();

    std::printf("\ntwo games side by side on two cores, %.0f s of play each (load before %s, after %s):\n", seconds,
                loadBefore.c_str(), loadAfter.c_str());
    std::printf("%-10s %14s %14s %12s %10s %10s %9s  %s\n", "game", "budget reports", "Lua Errors", "ball flying",
                "CPU", "restarts", "in play", "why not");
    bool met = true, failed = false;
    for (auto& b : builds)
        for (SideGame& g : b->Games)
        {
            std::printf("%-10s %14ld %14ld %11.0f%% %9.0f%% %10d %9s  %s\n", g.S.Label.c_str(), g.Reports, g.LuaErrors,
                        100 * g.FlightShare, 100 * g.Cpu, g.Restarts, g.Ok ? "yes" : "NO", g.Why.c_str());
            for (const std::string& line : g.ReportLines)
                std::printf("           %s\n", line.c_str());
            if (b.get() == builds.front().get())
            {
                met = met && g.Reports == 0;
                failed = failed || !b->Played || !g.Ok;
            }
        }
    std::printf("goal: no budget report in either game's log: %s; %s\n", met ? "met" : "NOT met",
                failed ? "a game was not in play throughout (the case fails)" : "both games were in play");
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return met && !failed ? 0 : 1;
}


// ---------------------------------------------------------------- play beside the earlier build

/// The play a play case measures, from the launch.
constexpr double kPlayCaseMs = 20000.0;
/// How many times a run whose level 1 was won while measured is made again.
constexpr int kRunsAgain = 3;
/// The wait for a game to end of itself after SIGTERM (it writes the player's
/// data and the end of its log).
constexpr double kEndMs = 15000.0;
/// The stock campaign (tools/make_data/StockCampaign.h) and its level of mines.
const char* const kStockCampaignId = "First steps";
const char* const kStockCampaignGuid = "8d3c1a52-7e0b-4f43-9b7e-5f0c2a9d1e01";
constexpr int kMineLevel = 6;

/// The bricks of a level whose going a play case watches, by their middles
/// in the playfield.
struct WatchedBricks
{
    const char* What;
    std::vector<std::array<int, 2>> Middles;
};

/// Level 1's six bricks (100 x 26, in a row across the middle: all gone,
/// the level was won), level 6's four mines (50 x 26, in a row with shields
/// below).
const WatchedBricks& Watched(int level)
{
    static const WatchedBricks first{"bricks",
                                     {{175, 360}, {275, 360}, {375, 360}, {475, 360}, {575, 360}, {675, 360}}};
    static const WatchedBricks mines{"mines", {{300, 340}, {375, 340}, {475, 340}, {550, 340}}};
    return level == kMineLevel ? mines : first;
}

/// The player folder `home` (XDG_DATA_HOME) as that of a returning player,
/// "player", who left the stock campaign on Normal at its level `level`
/// (from 1) with three lives: Play, the stock campaign and Normal go on
/// there. The help bubbles of the bonuses the campaign drops and of the
/// first gem were seen.
bool WriteProgress(const std::string& home, int level)
{
    const std::filesystem::path folder =
        std::filesystem::path(home) / "QuadVector" / "Brick Breaker" / "en" / "saves";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const std::string guid = "5e0d7c1a-2b4f-4c8e-9a61-3f7b2d9e0c55";
    std::ofstream out(folder / "saves.xml", std::ios::trunc);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<Profiles current_profile_name=\"player\" current_profile_guid=\"" << guid << "\">\n"
        << "<profile name=\"player\" guid=\"" << guid << "\">\n"
        << "<last_game_info camapign_id=\"" << kStockCampaignId << "\" dif_level_id=\"Normal\" camapign_GUID=\""
        << kStockCampaignGuid << "\"/>\n"
        << "<campaigns>\n<campaign name=\"" << kStockCampaignId << "\" rating=\"-1\" guid=\"" << kStockCampaignGuid
        << "\">\n<difficulty_levels>\n"
        << "<difficulty_level id=\"Normal\" levels_fineshed=\"" << level - 1 << "\" current_game_last_level=\""
        << level - 1 << "\" gems_colected=\"0\" lifes_count=\"3\" points_numer=\"0\" lastgd=\"126 11 14 12 0 0\"/>\n"
        << "</difficulty_levels>\n</campaign>\n</campaigns>\n"
        << "<bubble_help show=\"true\">\n<actions>\n";
    for (const char* seen : {"extra_life", "wide_paddle", "multi_ball"})
        out << "<action name=\"" << seen << "\"/>\n";
    out << "</actions>\n</bubble_help>\n"
        << "<params>\n<param name=\"first_gem\" value=\"1\" />\n</params>\n"
        << "</profile>\n</Profiles>\n";
    out.close();
    return static_cast<bool>(out);
}

/// Whether the brick centred on (x, y) left its place between the grabs
/// `before` and `after` of the playfield: most of its middle looks otherwise.
bool BrickGone(const Frame& before, const Frame& after, int x, int y)
{
    int samples = 0, changed = 0;
    for (int py = y - 10; py <= y + 10; py += 2)
        for (int px = x - 22; px <= x + 22; px += 2)
        {
            ++samples;
            changed += Differs(before.At(px, py), after.At(px, py)) ? 1 : 0;
        }
    return 2 * changed > samples;
}

/// The totals of the frames a game drew in its run, as it logs them at its
/// end on the channel "renderer".
struct LoggedFrames
{
    unsigned long long Whole = 0, WhereChanged = 0, Kept = 0, DamagedPixels = 0, ShadedPixels = 0;
    /// What the layers of those frames hold of the pixels that changed;
    /// HaveLayers is false for a build that does not log it.
    unsigned long long LayerPixels = 0;
    bool HaveLayers = false;
};

/// The frame totals in the log of the game's last run in the player folder
/// `home` logged after `when` ("" the run's end, "at the start of a level"
/// the first level's start); false when it has none (an earlier build that
/// does not write them, a game that did not end of itself).
bool ReadFrameTotals(const std::string& home, LoggedFrames& out, const std::string& when = std::string())
{
    std::ifstream in(LogOf(home));
    const std::string mark = "[renderer][1]: frame totals" + (when.empty() ? std::string() : " " + when) + ": ";
    std::string line;
    bool found = false;
    while (!(found && !when.empty()) && std::getline(in, line))
    {
        const size_t at = line.find(mark);
        if (at == std::string::npos)
            continue;
        LoggedFrames f;
        const int read = std::sscanf(line.c_str() + at + mark.size(),
                                     "whole %llu, where changed %llu, kept %llu, damaged pixels %llu, shaded pixels "
                                     "%llu, layer pixels %llu",
                                     &f.Whole, &f.WhereChanged, &f.Kept, &f.DamagedPixels, &f.ShadedPixels,
                                     &f.LayerPixels);
        if (read >= 5)
        {
            f.HaveLayers = read == 6;
            out = f;
            found = true;
        }
    }
    return found;
}

/// The frames of play: those of the run less those before the first level
/// started (the start-up pictures and the menus); false when the game logs
/// no totals at a level's start (an earlier build).
bool PlayFrames(const std::string& home, const LoggedFrames& run, LoggedFrames& out)
{
    LoggedFrames before;
    if (!ReadFrameTotals(home, before, "at the start of a level"))
        return false;
    out = run;
    out.Whole -= before.Whole;
    out.WhereChanged -= before.WhereChanged;
    out.Kept -= before.Kept;
    out.DamagedPixels -= before.DamagedPixels;
    out.ShadedPixels -= before.ShadedPixels;
    out.LayerPixels -= before.LayerPixels;
    return true;
}

/// How many lines of the log of the game's last run in `home` hold `text`.
int LogCount(const std::string& home, const std::string& text)
{
    std::ifstream in(LogOf(home));
    std::string line;
    int count = 0;
    while (std::getline(in, line))
        count += line.find(text) != std::string::npos ? 1 : 0;
    return count;
}

/// Whether the log of the game's last run in `home` holds `text`.
bool LogHolds(const std::string& home, const std::string& text) { return LogCount(home, text) > 0; }

/// One run of a play case.
/// The frames a program showed over a span, as its X server saw them.
struct FrameTimes
{
    size_t Count = 0;       ///< frames shown
    double P95Ms = 0;       ///< 95th percentile of the time from one frame to the next
    int Over50 = 0;         ///< frames that stayed on show more than 50 ms
    double LongestMs = 0;   ///< the longest time one frame stayed on show
};

/// The frame times of `frames` from `from` to `to`: each frame's time is
/// from it to the next frame within the span.
FrameTimes TimesOf(const std::vector<ShownFrame>& frames, Clock::time_point from, Clock::time_point to)
{
    FrameTimes out;
    std::vector<double> periods;
    const ShownFrame* previous = nullptr;
    for (const ShownFrame& f : frames)
    {
        if (f.At < from || f.At > to)
            continue;
        ++out.Count;
        if (previous)
            periods.push_back(std::chrono::duration<double, std::milli>(f.At - previous->At).count());
        previous = &f;
    }
    if (periods.empty())
        return out;
    std::sort(periods.begin(), periods.end());
    out.P95Ms = periods[static_cast<size_t>(std::ceil(0.95 * static_cast<double>(periods.size()))) - 1];
    out.LongestMs = periods.back();
    for (double p : periods)
        out.Over50 += p > 50.0 ? 1 : 0;
    return out;
}

struct PlaySample
{
    bool Ok = false;
    std::string Why;
    double Cpu = 0, XCpu = 0;  ///< shares of one core over the measured play
    double RssMb = 0;          ///< resident at the end of the measured play
    FrameTimes Shown;          ///< the frames of the measured play (when watched)
    int WinW = 0, WinH = 0;    ///< the window's size in play
    double FlightShare = 0;    ///< part of the measured play with the ball followed in flight
    int Gone = -1;             ///< of the level's watched bricks, in the measured play (-1: none watched)
    bool Again = false;        ///< not a failure of the program: the run is made again
    bool HaveFrames = false;   ///< the game logged its frame totals
    LoggedFrames Frames;
    bool HavePlayFrames = false; ///< and those at the start of its first level
    LoggedFrames PlayFrames;     ///< the frames of play alone
};

/// Whether the program's window has the size (and place) its subject asks
/// for; why not in `why`.
bool WindowAsWanted(const Subject& s, const Screen& screen, std::string& why)
{
    int w = s.WantW, h = s.WantH;
    if (s.CoversScreen)
    {
        w = DisplayWidth(screen.Dpy, DefaultScreen(screen.Dpy));
        h = DisplayHeight(screen.Dpy, DefaultScreen(screen.Dpy));
    }
    if ((w == 0 || (screen.W == w && screen.H == h)) && (!s.CoversScreen || (screen.X == 0 && screen.Y == 0)))
        return true;
    char text[160];
    std::snprintf(text, sizeof text, "the window is %dx%d at (%d, %d), not %dx%d%s", screen.W, screen.H, screen.X,
                  screen.Y, w, h, s.CoversScreen ? " covering the screen" : "");
    why = text;
    return false;
}

/// The player folder `home` (XDG_DATA_HOME) with the saved options `options`.
bool WriteOptions(const std::string& home, const std::string& options)
{
    const std::filesystem::path folder =
        std::filesystem::path(home) / "QuadVector" / "Brick Breaker" / "en" / "saves";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    std::ofstream out(folder / "options.xml", std::ios::trunc);
    out << options;
    out.close();
    return static_cast<bool>(out);
}

/// Saved options that show the game in a window of `width` x `height`, or
/// in full screen.
std::string ScreenOptions(int width, int height, bool fullScreen)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Options>\n<Common_Options>\n"
           "<option  id=\"screen_width_windowed\"  value=\"" +
           std::to_string(width) + "\" />\n<option  id=\"screen_height_windowed\"  value=\"" +
           std::to_string(height) + "\" />\n<option  id=\"full_screen\"  value=\"" +
           (fullScreen ? "true" : "false") + "\" />\n</Common_Options>\n</Options>\n";
}

/// Starts a run of the program of `s` pinned to `cores`: the game's player
/// folder `home` first made that of a returning player at level `level`
/// (WriteProgress) with the subject's saved options; then waits for the main
/// menu to be up and to settle, and for the window to have the size the
/// subject asks for. Why it did not get there in `why` (the program, when
/// started, left running).
Launch StartToMenu(const Subject& s, const std::string& home, int level, const std::vector<int>& cores,
                   std::string& why)
{
    if (s.Which == Kind::Game && !WriteProgress(home, level))
        why = "cannot write the player's progress in " + home;
    else if (!s.Options.empty() && !WriteOptions(home, s.Options))
        why = "cannot write the player's options in " + home;
    if (!why.empty())
        return Launch();
    const Launch l = StartAndWaitFirstFrame(*s.Server, s.Prog, s.DamageEvent, 20000.0, cores);
    if (!l.Ok)
        why = "no first frame within 20 s";
    else if (!WaitForMenu(s, l))
        why = "no main menu within 60 s";
    else
    {
        SleepMs(kSettleMs);
        WindowAsWanted(s, Screen(s, l), why);
    }
    return l;
}

/// One run of the program of `s`, pinned to `cores`: the game from its menu
/// into the stock campaign, where the player folder `home` says the player
/// left it (level `level`); LBreakout2 into its first level. In that level
/// the paddle must follow the pointer; the ball is launched and the play is
/// measured from there for kPlayCaseMs (with `watchFrames`, the frames it
/// shows meanwhile too); then the program must be in a level with the ball
/// in flight, and is ended as a player ends it.
PlaySample RunPlay(Subject& s, const std::string& home, int level, const std::vector<int>& cores,
                   bool watchFrames = false)
{
    PlaySample out;
    const bool game = s.Which == Kind::Game;
    std::string why;
    const Launch l = StartToMenu(s, home, level, cores, why);
    auto fail = [&](const std::string& reason) {
        Shot(s, "not-in-play");
        return Fail(out, l.Pid, reason);
    };
    if (!why.empty())
        return fail(why);
    const Screen screen(s, l);
    out.WinW = screen.W;
    out.WinH = screen.H;
    if (game)
        StartCampaign(screen, 1);
    else
        StartLevel(s, screen);
    SleepMs(kSettleMs);
    CPlay play(s, screen);
    if (!play.MakeBackdrop())
        return fail("the level cannot be read");
    play.TakeTitleAway();
    if (!play.InLevel(why))
        return fail("not in a level before the launch: " + why);
    // The ball leaves the paddle straight up: on level 6 from under the
    // first mine's left half, clear of the shield to its right, so that it
    // breaks the mine as it first comes up.
    const PictureMap& picture = screen.Picture;
    if (game && level == kMineLevel &&
        !play.PaddleTo(picture.X(Watched(level).Middles[0][0] - 7) - picture.X(0)))
        return fail("the paddle cannot be brought under the first mine");
    Frame start;
    if (game && !play.GrabField(start))
        return fail("the playfield cannot be read");
    Shot(s, "level");
    CFrameWatch frames;
    if (watchFrames && !frames.Start(s.Server->Name(), l.Win, FrameBurstMs(s.Which), false))
        return fail("the frames cannot be watched");
    const Clock::time_point launched = Clock::now();
    play.LaunchBall();
    long steps = 0, flying = 0;
    MeasureCpu(
        s, l.Pid, out.Cpu, out.XCpu,
        [&](double ms) {
            play.PlayFor(ms, [&] {
                ++steps;
                flying += play.MsSinceFollowed() < kWaitingMs;
            });
        },
        kPlayCaseMs);
    const Clock::time_point measured = Clock::now();
    out.RssMb = bench::ResidentMb(std::to_string(l.Pid));
    frames.Stop();
    out.Shown = TimesOf(frames.Frames(), launched, measured);
    if (watchFrames)
        DumpFrames(s, "play-" + std::to_string(l.Pid), frames.Frames(), launched);
    out.FlightShare = steps ? static_cast<double>(flying) / static_cast<double>(steps) : 0.0;
    if (!Alive(l.Pid))
        return fail("the program ended during the run");
    const WatchedBricks& watched = Watched(level);
    if (game)
    {
        Frame end;
        if (!play.GrabField(end))
            return fail("the playfield cannot be read");
        out.Gone = 0;
        for (const auto& m : watched.Middles)
            out.Gone += BrickGone(start, end, picture.X(m[0]) - picture.X(0), picture.Y(m[1]) - picture.Y(0)) ? 1 : 0;
    }
    Shot(s, "measured");
    // A level of the game won since is followed by the next, with a
    // background of its own. (LBreakout2's first level lasts; and the moves
    // that read its band would take the pointer, and with it the keys, out
    // of its window while it asks whether to buy a continue.)
    if (game)
        play.RenewBackdropWhenWaiting();
    if (!play.InPlay(why))
        return fail("not in a level with the ball in flight after the measured play: " + why);
    int status = 0;
    const bool ended = Stop(l.Pid, kEndMs, &status);
    if (game)
    {
        const std::string begun = "playing campaign \"" + std::string(kStockCampaignId) + "\" from level " +
                                  std::to_string(level) + " on";
        if (!LogHolds(home, begun))
        {
            out.Why = "the log does not say the game began at level " + std::to_string(level);
            return out;
        }
        out.HaveFrames = ReadFrameTotals(home, out.Frames);
        out.HavePlayFrames = out.HaveFrames && PlayFrames(home, out.Frames, out.PlayFrames);
        if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            std::printf("%s: the game did not end of itself with status 0 within %.0f s of SIGTERM\n",
                        s.Label.c_str(), kEndMs / 1000.0);
    }
    if (level == kMineLevel && out.Gone == 0)
    {
        out.Why = "no mine went off in the measured play";
        return out;
    }
    if (level != kMineLevel && out.Gone == static_cast<int>(watched.Middles.size()))
    {
        out.Why = "the level was won in the measured play";
        out.Again = true;
        return out;
    }
    if (out.FlightShare < 0.5)
    {
        char text[96];
        std::snprintf(text, sizeof text, "a ball in flight for only %.0f%% of the measured play", 100 * out.FlightShare);
        out.Why = text;
        return out;
    }
    out.Ok = true;
    return out;
}

/// Starts a server of its own for each subject, with the extensions the runs
/// need; `screen` as CXServer::Start takes it.
bool StartServers(std::vector<Subject>& subjects, const std::string& screen = "1280x1024x24")
{
    for (Subject& s : subjects)
    {
        s.Server = std::make_unique<CXServer>();
        if (!s.Server->Start(screen))
        {
            std::printf("cannot start Xvfb\n");
            return false;
        }
        int damageError = 0;
        if (!XDamageQueryExtension(s.Server->Dpy(), &s.DamageEvent, &damageError))
        {
            std::printf("the X server has no Damage extension\n");
            return false;
        }
        int event = 0, error = 0, major = 0, minor = 0;
        if (!XTestQueryExtension(s.Server->Dpy(), &event, &error, &major, &minor))
        {
            std::printf("the X server has no XTest extension\n");
            return false;
        }
    }
    return true;
}

/// A count of pixels in millions, as the tables print it.
std::string Megapixels(unsigned long long pixels)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f Mpx", static_cast<double>(pixels) / 1e6);
    return text;
}

/// Each program's unmeasured warm-up run (a fresh player folder's questions
/// answered, a configuration folder made); false, said, when one fails.
bool WarmUp(std::vector<Subject>& subjects)
{
    for (Subject& s : subjects)
    {
        const Sample w = RunOnce(s, true);
        if (!w.Ok)
        {
            std::printf("%s: warm-up run failed: %s\n", s.Label.c_str(), w.Why.c_str());
            return false;
        }
    }
    return true;
}

/// The programs of a case that pins them to two cores, each with a player
/// folder of its own below a temporary folder.
struct Lineup
{
    std::string Home; ///< the temporary folder
    std::vector<int> Cores;
    std::vector<Subject> Subjects;
    std::vector<std::string> Homes; ///< each subject's player folder

    /// The cores and the temporary folder /tmp/qvbench-`name`-*; false,
    /// said, without two cores to use.
    bool Begin(const std::string& name)
    {
        Cores = TwoCores();
        if (Cores.size() < 2)
        {
            std::printf("this benchmark may use fewer than two cores\n");
            return false;
        }
        std::string pattern = "/tmp/qvbench-" + name + "-XXXXXX";
        if (!mkdtemp(&pattern[0]))
            return false;
        Home = pattern;
        return true;
    }

    /// A program of `kind` at `path`, known by `label`; the game's saved
    /// options `options` written before its runs (none when empty).
    Subject& Add(Kind kind, const std::string& label, const std::string& path,
                 const std::string& options = std::string())
    {
        Subject s;
        s.Which = kind;
        s.Label = label;
        const std::string folder = Home + "/" + label;
        std::filesystem::create_directories(folder);
        if (kind == Kind::Game)
            s.Prog = {label, {path}, ExeFolder() + "/data", {{"XDG_DATA_HOME", folder}}};
        else
            s.Prog = {label, {path}, folder, {{"HOME", folder}}};
        s.Options = options;
        Subjects.push_back(std::move(s));
        Homes.push_back(folder);
        return Subjects.back();
    }

    /// A server of its own for each program, with a screen of `screen`, and
    /// each program's warm-up run, in its saved options' mode; false, said,
    /// when any of it fails.
    bool Ready(const std::string& screen = "1280x1024x24")
    {
        XSetErrorHandler(IgnoreXError);
        if (!StartServers(Subjects, screen))
            return false;
        for (size_t i = 0; i < Subjects.size(); ++i)
            if (!Subjects[i].Options.empty() && !WriteOptions(Homes[i], Subjects[i].Options))
            {
                std::printf("cannot write the player's options in %s\n", Homes[i].c_str());
                return false;
            }
        return WarmUp(Subjects);
    }
};

/// A run of RunPlay, made again (up to kRunsAgain times) when level 1 was
/// won while measured.
PlaySample RunPlayUnwon(Subject& s, const std::string& home, int level, const std::vector<int>& cores,
                        bool watchFrames, int round)
{
    PlaySample p = RunPlay(s, home, level, cores, watchFrames);
    for (int again = 0; again < kRunsAgain && p.Again; ++again)
    {
        std::printf("%-10s round %d: %s: run again\n", s.Label.c_str(), round, p.Why.c_str());
        p = RunPlay(s, home, level, cores, watchFrames);
    }
    return p;
}

/// The runs of a case that plays a level with each program of a lineup.
struct PlayRuns
{
    std::vector<std::vector<PlaySample>> Samples; ///< each program's runs that did not fail
    /// Per round both played, the first program's CPU in play over the
    /// earlier build's.
    std::vector<double> Ratios;
    int Failed = 0;
};

/// Level `level` played by each program of `line` with RunPlayUnwon (with
/// `watchFrames`, the frames watched), `rounds` rounds in rotation, each
/// round starting with the next program; each run printed as it ends, a
/// failed one with why, the others by `print(program, run)`. `before` is the
/// earlier build's place in the lineup (none when past its end).
template <typename Print>
PlayRuns PlayRounds(Lineup& line, int level, int rounds, bool watchFrames, size_t before, Print print)
{
    const size_t count = line.Subjects.size();
    PlayRuns out;
    out.Samples.resize(count);
    for (int r = 0; r < rounds; ++r)
    {
        std::vector<double> roundCpu(count, -1.0); ///< each program's CPU in play this round, -1: failed
        for (size_t k = 0; k < count; ++k)
        {
            const size_t i = (k + static_cast<size_t>(r)) % count;
            const PlaySample p = RunPlayUnwon(line.Subjects[i], line.Homes[i], level, line.Cores, watchFrames, r + 1);
            std::printf("%-10s round %d: ", line.Subjects[i].Label.c_str(), r + 1);
            if (p.Ok)
            {
                print(i, p);
                out.Samples[i].push_back(p);
                roundCpu[i] = p.Cpu;
            }
            else
            {
                std::printf("FAILED: %s (load %s)\n", p.Why.c_str(), Load().c_str());
                ++out.Failed;
            }
            std::fflush(stdout);
        }
        if (before < count && roundCpu[0] >= 0 && roundCpu[before] > 0)
            out.Ratios.push_back(roundCpu[0] / roundCpu[before]);
    }
    return out;
}

/// The CPU ratios of PlayRuns round by round and their median, after `label`.
void PrintRoundRatios(const char* label, const std::vector<double>& ratios)
{
    std::printf("%s round by round:", label);
    for (double ratio : ratios)
        std::printf(" %.2fx", ratio);
    std::printf(" (median %.2fx)\n", Median(ratios));
}

/// Play on the stock campaign's level `level`: the game, the earlier build
/// (when given) and LBreakout2, `rounds` rounds in rotation pinned to two
/// cores.
int PlayCase(const std::string& game, const std::string& before, const std::string& lbreakout, int level,
             int rounds)
{
    Lineup line;
    if (!line.Begin("play"))
        return 1;
    line.Add(Kind::Game, "game", game);
    if (!before.empty())
        line.Add(Kind::Game, "before", before);
    line.Add(Kind::LBreakout2, "LBreakout2", lbreakout);
    const std::vector<Subject>& subjects = line.Subjects;
    const std::vector<int>& cores = line.Cores;
    const std::string& home = line.Home;
    const size_t count = subjects.size();
    const size_t kBefore = before.empty() ? count : 1, kLBreakout2 = count - 1;
    const std::string loadBefore = Load();
    std::printf("play on level %d of the stock campaign%s, %.0f s from the launch, pinned to cores %d and %d "
                "(load %s)\n",
                level, level == kMineLevel ? " (its mines going off)" : "", kPlayCaseMs / 1000.0, cores[0],
                cores[1], loadBefore.c_str());
    std::fflush(stdout);
    if (!line.Ready())
        return 1;
    const PlayRuns runs = PlayRounds(line, level, rounds, false, kBefore, [&](size_t i, const PlaySample& p) {
        std::printf("play %5.1f%% (X %4.1f%%), ball in flight %3.0f%%", 100 * p.Cpu, 100 * p.XCpu,
                    100 * p.FlightShare);
        if (p.Gone >= 0)
            std::printf(", %s gone %d of %zu", Watched(level).What, p.Gone, Watched(level).Middles.size());
        if (p.HaveFrames)
        {
            std::printf("; frames whole %llu, where changed %llu, kept %llu; damaged %s, shaded %s",
                        p.Frames.Whole, p.Frames.WhereChanged, p.Frames.Kept,
                        Megapixels(p.Frames.DamagedPixels).c_str(), Megapixels(p.Frames.ShadedPixels).c_str());
            if (p.Frames.HaveLayers)
                std::printf(", layers over what changed %s", Megapixels(p.Frames.LayerPixels).c_str());
            if (p.HavePlayFrames)
                std::printf("; of them in play: frames where changed %llu, damaged %s, shaded %s",
                            p.PlayFrames.WhereChanged, Megapixels(p.PlayFrames.DamagedPixels).c_str(),
                            Megapixels(p.PlayFrames.ShadedPixels).c_str());
        }
        else if (subjects[i].Which == Kind::Game)
            std::printf("; no frame totals in its log");
        std::printf(" (load %s)\n", Load().c_str());
    });
    const std::vector<std::vector<PlaySample>>& samples = runs.Samples;
    const int failed = runs.Failed;
    const std::string loadAfter = Load();

    auto median = [&](size_t i, double PlaySample::*field) { return MedianOf(samples[i], field); };
    std::printf("\nplay on level %d of the stock campaign%s beside LBreakout2's first level, %.0f s of play from the "
                "launch, pinned to cores %d and %d, medians of",
                level, level == kMineLevel ? " (its mines going off)" : "", kPlayCaseMs / 1000.0, cores[0], cores[1]);
    for (size_t i = 0; i < count; ++i)
        std::printf("%s %zu %s", i ? "," : "", samples[i].size(), subjects[i].Label.c_str());
    std::printf(" runs (load before %s, after %s):\n", loadBefore.c_str(), loadAfter.c_str());
    std::printf("%-22s", "figure");
    for (const Subject& s : subjects)
        std::printf(" %12s", s.Label.c_str());
    if (kBefore < count)
        std::printf(" %12s", "game/before");
    std::printf(" %16s\n", "game/LBreakout2");
    struct Row
    {
        const char* Label;
        double PlaySample::*Field;
    };
    const Row rows[] = {{"CPU in play", &PlaySample::Cpu}, {"  X server meanwhile", &PlaySample::XCpu}};
    for (const Row& row : rows)
    {
        std::printf("%-22s", row.Label);
        for (size_t i = 0; i < count; ++i)
            std::printf(" %10.1f %%", 100 * median(i, row.Field));
        const double a = median(0, row.Field);
        if (kBefore < count)
        {
            const double b = median(kBefore, row.Field);
            std::printf(" %11.2fx", b > 0 ? a / b : 0.0);
        }
        const double c = median(kLBreakout2, row.Field);
        std::printf(" %15.2fx\n", c > 0 ? a / c : 0.0);
    }
    // A goal is judged where both programs have figures (a program without
    // runs fails the benchmark anyway).
    bool goalsMet = true;
    auto judge = [&](size_t other, double most) {
        if (samples[0].empty() || samples[other].empty())
            return "not judged (no run)";
        const bool met = median(0, &PlaySample::Cpu) <= most * median(other, &PlaySample::Cpu);
        goalsMet = goalsMet && met;
        return met ? "met" : "NOT met";
    };
    if (kBefore < count)
    {
        PrintRoundRatios("game/before", runs.Ratios);
        std::printf("goal: the game's CPU in play at most 1.0x before's: %s\n", judge(kBefore, 1.0));
        // What the player's machine spends on the game: its own CPU and its X
        // server's, run by run.
        const auto together = [&](size_t i) {
            std::vector<double> sums;
            for (const PlaySample& p : samples[i])
                sums.push_back(p.Cpu + p.XCpu);
            return Median(sums);
        };
        if (!samples[0].empty() && !samples[kBefore].empty())
        {
            const double ours = together(0), before = together(kBefore);
            const bool met = ours <= before;
            goalsMet = goalsMet && met;
            std::printf("goal: the game's and its X server's CPU in play at most 1.0x before's: %.1f %% against "
                        "%.1f %%, %.2fx: %s\n",
                        100 * ours, 100 * before, before > 0 ? ours / before : 0.0, met ? "met" : "NOT met");
        }
        else
            std::printf("goal: the game's and its X server's CPU in play at most 1.0x before's: not judged (no run)\n");
    }
    std::printf("goal: the game's CPU in play at most 1.1x LBreakout2's: %s\n", judge(kLBreakout2, 1.1));
    for (size_t i = 0; i < count; ++i)
    {
        if (subjects[i].Which != Kind::Game)
            continue;
        std::vector<double> damaged, shaded, ratio, layerRatio;
        for (const PlaySample& p : samples[i])
            if (p.HaveFrames)
            {
                damaged.push_back(static_cast<double>(p.Frames.DamagedPixels));
                shaded.push_back(static_cast<double>(p.Frames.ShadedPixels));
                if (p.Frames.DamagedPixels > 0)
                    ratio.push_back(static_cast<double>(p.Frames.ShadedPixels) /
                                    static_cast<double>(p.Frames.DamagedPixels));
                if (p.Frames.DamagedPixels > 0 && p.Frames.HaveLayers)
                    layerRatio.push_back(static_cast<double>(p.Frames.LayerPixels) /
                                         static_cast<double>(p.Frames.DamagedPixels));
            }
        std::printf("%s: pixels of frames drawn where they changed, whole runs, medians of %zu: ", subjects[i].Label.c_str(),
                    damaged.size());
        if (damaged.empty())
        {
            std::printf("no frame totals in its logs\n");
            continue;
        }
        const double d = Median(damaged), sh = Median(shaded), q = Median(ratio);
        std::printf("damaged %s, shaded %s, shaded/damaged %.2f", Megapixels(static_cast<unsigned long long>(d)).c_str(),
                    Megapixels(static_cast<unsigned long long>(sh)).c_str(), q);
        if (sh == 0.0)
            std::printf(" (this build counts no shaded pixels)");
        // What the frames' layers hold of the pixels that changed: the least
        // a drawing of every layer shades.
        if (!layerRatio.empty())
            std::printf("; layers over what changed/damaged %.2f (the least a drawing of every layer shades)",
                        Median(layerRatio));
        std::printf("\n");
        // The frames of play alone, without the start-up pictures and menus.
        std::vector<double> playRatio, playLayers;
        for (const PlaySample& p : samples[i])
            if (p.HavePlayFrames && p.PlayFrames.DamagedPixels > 0)
            {
                playRatio.push_back(static_cast<double>(p.PlayFrames.ShadedPixels) /
                                    static_cast<double>(p.PlayFrames.DamagedPixels));
                playLayers.push_back(static_cast<double>(p.PlayFrames.LayerPixels) /
                                     static_cast<double>(p.PlayFrames.DamagedPixels));
            }
        if (!playRatio.empty())
            std::printf("%s: frames of play alone, medians of %zu: shaded/damaged %.2f, layers over what "
                        "changed/damaged %.2f (figures, no goal: the layers under play's pieces show)\n",
                        subjects[i].Label.c_str(), playRatio.size(), Median(playRatio), Median(playLayers));
    }
    std::printf("%d run(s) failed\n", failed);
    return Finish(home, failed, samples, goalsMet);
}

// ---------------------------------------------------------------- screens of other sizes

/// The screen of the screens case: the game's windows and its full screen on it.
const char* const kBigScreen = "1920x1080x24";

/// The game's picture in a window of `width` x `height` (all of it for the
/// others), in pixels.
double PictureArea(Kind which, int width, int height)
{
    if (which != Kind::Game)
        return static_cast<double>(width) * height;
    const PictureMap m = PictureMap::ForGame(width, height);
    return (width - 2.0 * m.Ox) * (height - 2.0 * m.Oy);
}

/// Level 1 of the stock campaign played, as the play case plays it, by the
/// game in a window of 1024 x 768, in a window of 1600 x 900 and in full
/// screen, by the earlier build (when given) in the window of 1024 x 768,
/// and by LBreakout2 in its window, each on a 1920 x 1080 screen of its own;
/// `rounds` rounds in rotation pinned to two cores.
int ScreensCase(const std::string& game, const std::string& before, const std::string& lbreakout, int rounds)
{
    // A thread of each run watches the frames on a connection of its own.
    XInitThreads();
    Lineup line;
    if (!line.Begin("screens"))
        return 1;
    auto addGame = [&](const std::string& label, const std::string& path, int width, int height, bool fullScreen) {
        Subject& s = line.Add(Kind::Game, label, path, ScreenOptions(width, height, fullScreen));
        s.WantW = width;
        s.WantH = height;
        s.CoversScreen = fullScreen;
    };
    enum : size_t
    {
        kWindow,
        kLarge,
        kFull
    };
    addGame("1024x768", game, 1024, 768, false);
    addGame("1600x900", game, 1600, 900, false);
    addGame("fullscreen", game, 1024, 768, true);
    if (!before.empty())
        addGame("before", before, 1024, 768, false);
    line.Add(Kind::LBreakout2, "LBreakout2", lbreakout);
    const std::vector<Subject>& subjects = line.Subjects;
    const std::vector<int>& cores = line.Cores;
    const size_t count = subjects.size();
    const size_t kBefore = before.empty() ? count : 3;
    const std::string loadBefore = Load();
    std::printf("level 1 of the stock campaign on a %s screen: the game in windows of 1024x768 and 1600x900 and in "
                "full screen, %.0f s from the launch, pinned to cores %d and %d (load %s)\n",
                kBigScreen, kPlayCaseMs / 1000.0, cores[0], cores[1], loadBefore.c_str());
    std::fflush(stdout);
    // The warm-up runs already show the game in its mode.
    if (!line.Ready(kBigScreen))
        return 1;
    const PlayRuns runs = PlayRounds(line, 1, rounds, true, kBefore, [&](size_t, const PlaySample& p) {
        std::printf("window %dx%d, play %5.1f%% (X %4.1f%%), ball in flight %3.0f%%", p.WinW, p.WinH,
                    100 * p.Cpu, 100 * p.XCpu, 100 * p.FlightShare);
        if (p.Gone >= 0)
            std::printf(", bricks gone %d of %zu", p.Gone, Watched(1).Middles.size());
        std::printf("; frames %zu, period 95th %% %.1f ms, over 50 ms %d, longest %.1f ms; resident %.1f MB "
                    "(load %s)\n",
                    p.Shown.Count, p.Shown.P95Ms, p.Shown.Over50, p.Shown.LongestMs, p.RssMb, Load().c_str());
    });
    const std::vector<std::vector<PlaySample>>& samples = runs.Samples;
    const int failed = runs.Failed;
    const std::string loadAfter = Load();

    // The figures of each program: medians over its runs, the frames over
    // 50 ms summed and the longest frame the longest of all.
    struct Figures
    {
        double Area = 0, Cpu = 0, XCpu = 0, P95 = 0, Longest = 0, Rss = 0;
        int Over50 = 0;
    };
    std::vector<Figures> fig(count);
    for (size_t i = 0; i < count; ++i)
    {
        std::vector<double> area, p95;
        for (const PlaySample& p : samples[i])
        {
            area.push_back(PictureArea(subjects[i].Which, p.WinW, p.WinH));
            p95.push_back(p.Shown.P95Ms);
            fig[i].Over50 += p.Shown.Over50;
            fig[i].Longest = std::max(fig[i].Longest, p.Shown.LongestMs);
        }
        fig[i].Area = Median(area);
        fig[i].P95 = Median(p95);
        fig[i].Cpu = MedianOf(samples[i], &PlaySample::Cpu);
        fig[i].XCpu = MedianOf(samples[i], &PlaySample::XCpu);
        fig[i].Rss = MedianOf(samples[i], &PlaySample::RssMb);
    }
    std::printf("\nlevel 1 on a %s screen, %.0f s of play from the launch, pinned to cores %d and %d, medians of",
                kBigScreen, kPlayCaseMs / 1000.0, cores[0], cores[1]);
    for (size_t i = 0; i < count; ++i)
        std::printf("%s %zu %s", i ? "," : "", samples[i].size(), subjects[i].Label.c_str());
    std::printf(" runs (load before %s, after %s); frames as the X server saw them (X Damage), the frames over 50 ms "
                "summed over the runs:\n",
                loadBefore.c_str(), loadAfter.c_str());
    std::printf("%-30s", "figure");
    for (const Subject& s : subjects)
        std::printf(" %11s", s.Label.c_str());
    std::printf("\n");
    auto row = [&](const char* label, const char* format, auto value) {
        std::printf("%-30s", label);
        for (size_t i = 0; i < count; ++i)
            std::printf(format, value(i));
        std::printf("\n");
    };
    auto against = [&](double Figures::*field) {
        return [&fig, field](size_t i) { return fig[kWindow].*field > 0 ? fig[i].*field / fig[kWindow].*field : 0.0; };
    };
    row("game area (Mpx)", " %11.2f", [&](size_t i) { return fig[i].Area / 1e6; });
    row("  against 1024x768", " %10.2fx", against(&Figures::Area));
    row("CPU in play (%)", " %11.1f", [&](size_t i) { return 100 * fig[i].Cpu; });
    row("  against 1024x768", " %10.2fx", against(&Figures::Cpu));
    row("X server meanwhile (%)", " %11.1f", [&](size_t i) { return 100 * fig[i].XCpu; });
    row("  against 1024x768", " %10.2fx", against(&Figures::XCpu));
    row("frame period, 95th % (ms)", " %11.1f", [&](size_t i) { return fig[i].P95; });
    row("  against 1024x768", " %10.2fx", against(&Figures::P95));
    row("frames over 50 ms", " %11d", [&](size_t i) { return fig[i].Over50; });
    row("longest frame (ms)", " %11.1f", [&](size_t i) { return fig[i].Longest; });
    row("resident in play (MB)", " %11.1f", [&](size_t i) { return fig[i].Rss; });
    row("  beyond 1024x768 (MB)", " %+11.1f", [&](size_t i) { return fig[i].Rss - fig[kWindow].Rss; });

    // A goal is judged where both programs have runs (a program without runs
    // fails the benchmark anyway).
    bool goalsMet = true;
    auto judge = [&](size_t a, size_t b, bool met) {
        if (samples[a].empty() || samples[b].empty())
            return "not judged (no run)";
        goalsMet = goalsMet && met;
        return met ? "met" : "NOT met";
    };
    const Figures &window = fig[kWindow], &full = fig[kFull];
    std::printf("goal: full screen's CPU in play at most 2.0x the 1024x768 window's: %.2fx: %s\n",
                window.Cpu > 0 ? full.Cpu / window.Cpu : 0.0, judge(kFull, kWindow, full.Cpu <= 2.0 * window.Cpu));
    std::printf("goal: full screen's frame period 95th percentile at most 1.15x the 1024x768 window's: %.2fx: %s\n",
                window.P95 > 0 ? full.P95 / window.P95 : 0.0, judge(kFull, kWindow, full.P95 <= 1.15 * window.P95));
    std::printf("goal: full screen no more frames over 50 ms than the 1024x768 window: %d against %d: %s\n",
                full.Over50, window.Over50, judge(kFull, kWindow, full.Over50 <= window.Over50));
    std::printf("goal: full screen's resident memory at most 40 MB above the 1024x768 window's: %+.1f MB: %s\n",
                full.Rss - window.Rss, judge(kFull, kWindow, full.Rss - window.Rss <= 40.0));
    if (kBefore < count)
    {
        PrintRoundRatios("1024x768/before", runs.Ratios);
        std::printf("goal: the 1024x768 window's CPU in play at most 1.0x before's: %.2fx: %s\n",
                    fig[kBefore].Cpu > 0 ? window.Cpu / fig[kBefore].Cpu : 0.0,
                    judge(kWindow, kBefore, window.Cpu <= fig[kBefore].Cpu));
    }
    std::printf("goals %s; %d run(s) failed\n", goalsMet ? "met" : "NOT all met", failed);
    return Finish(line.Home, failed, samples, goalsMet);
}

// ---------------------------------------------------------------- the level change

/// The levels of the stock campaign whose change to the next a level-change
/// run makes (not level 2: the difficulty question follows it once).
const int kChangeLevels[] = {1, 4, 6};
/// F5 to the next level's first lit frame, at most.
constexpr double kChangeTimeoutMs = 15000.0;
/// Watched after the next level's first lit frame: its fade-in (0.6 s) and
/// a margin.
constexpr double kFadeInMs = 1000.0;

/// One level change.
struct ChangeSample
{
    bool Ok = false;
    std::string Why;
    size_t Count = 0;        ///< frames shown from F5 to the end of the fade-in
    double ShowMs = 0;       ///< F5 to the first black frame
    double BlackMs = 0;      ///< the longest a black frame stayed on show
    double LongestLitMs = 0; ///< the longest a frame that is not all black stayed on show
    double LitAtMs = 0;      ///< when that frame came, from the first black frame
    int LitBrightest = 0;    ///< its brightest channel (-1: not looked at)
    int Over50 = 0;          ///< frames not all black on show more than 50 ms
};

/// One level change of the game of `s`, pinned to `cores`: cheat mode
/// switched on in the main menu, then into the stock campaign where the
/// player folder `home` says the player left it (level `level`); once the
/// ball is in flight, F5 ends the level; the frames are watched from there
/// through the closing show, the black and the next level's fade-in.
ChangeSample RunLevelChange(Subject& s, const std::string& home, int level, const std::vector<int>& cores)
{
    ChangeSample out;
    std::string why;
    const Launch l = StartToMenu(s, home, level, cores, why);
    auto fail = [&](const std::string& reason) {
        Shot(s, "not-in-change");
        return Fail(out, l.Pid, reason);
    };
    if (!why.empty())
        return fail(why);
    const Screen screen(s, l);
    // The code word typed on the main menu, the pointer on it (the window
    // under the pointer has the keys), switches cheat mode on.
    MovePointer(screen.Dpy, screen.X + screen.Picture.X(12), screen.Y + screen.Picture.Y(12));
    SleepMs(200);
    for (KeySym k : {XK_m, XK_i, XK_v, XK_o, XK_k})
        Key(screen.Dpy, k);
    StartCampaign(screen, 1);
    SleepMs(kSettleMs);
    CPlay play(s, screen);
    if (!play.MakeBackdrop())
        return fail("the level cannot be read");
    play.Launch();
    if (!play.InPlay(why))
        return fail("not in a level with the ball in flight before F5: " + why);

    CFrameWatch watch;
    if (!watch.Start(s.Server->Name(), l.Win, FrameBurstMs(s.Which), true))
        return fail("the frames cannot be watched");
    SleepMs(200);
    const Clock::time_point pressed = Clock::now();
    Key(screen.Dpy, XK_F5);
    // The first black frame after F5, then the first lit one after it, both
    // within kChangeTimeoutMs of F5.
    const Clock::time_point lastChance = pressed + std::chrono::milliseconds(static_cast<long>(kChangeTimeoutMs));
    const ShownFrame* black = nullptr;
    const ShownFrame* lit = nullptr;
    std::vector<ShownFrame> frames;
    auto findChange = [&] {
        black = lit = nullptr;
        for (const ShownFrame& f : frames)
            if (f.At < pressed || f.At > lastChance)
                continue;
            else if (!black && f.Black == 1)
                black = &f;
            else if (black && !lit && f.Black == 0)
                lit = &f;
    };
    while (MsSince(pressed) < kChangeTimeoutMs + kFadeInMs && Alive(l.Pid))
    {
        SleepMs(50);
        frames = watch.Frames();
        findChange();
        if (lit && MsSince(lit->At) > kFadeInMs)
            break;
        if (!lit && MsSince(pressed) > kChangeTimeoutMs)
            break;
    }
    watch.Stop();
    frames = watch.Frames();
    DumpFrames(s, "level-" + std::to_string(level) + "-" + std::to_string(l.Pid), frames, pressed);
    findChange();
    if (!Alive(l.Pid))
        return fail("the game ended during the level change");
    if (!black)
        return fail("no black frame within " + std::to_string(static_cast<int>(kChangeTimeoutMs / 1000)) +
                    " s of F5 (the level did not end)");
    if (!lit)
        return fail("nothing lit after the black within " + std::to_string(static_cast<int>(kChangeTimeoutMs / 1000)) +
                    " s of F5: the next level did not fade in");
    const Clock::time_point end = lit->At + std::chrono::milliseconds(static_cast<long>(kFadeInMs));
    auto ms = [](Clock::time_point a, Clock::time_point b) {
        return std::chrono::duration<double, std::milli>(b - a).count();
    };
    out.ShowMs = ms(pressed, black->At);
    const ShownFrame* previous = nullptr;
    for (const ShownFrame& f : frames)
    {
        if (f.At < pressed || f.At > end)
            continue;
        ++out.Count;
        if (previous)
        {
            const double shown = ms(previous->At, f.At);
            if (previous->Black == 1)
                out.BlackMs = std::max(out.BlackMs, shown);
            else
            {
                out.Over50 += shown > 50.0 ? 1 : 0;
                if (shown > out.LongestLitMs)
                {
                    out.LongestLitMs = shown;
                    out.LitAtMs = ms(black->At, previous->At);
                    out.LitBrightest = previous->Black < 0 ? -1 : previous->Brightest;
                }
            }
        }
        previous = &f;
    }
    Shot(s, "next-level");
    // In the next level: its paddle follows the pointer, and the log has
    // both levels' starts.
    CPlay next(s, screen);
    if (!next.MakeBackdrop())
        return fail("the next level cannot be read");
    if (!next.InLevel(why))
        return fail("not in the next level after the change: " + why);
    Stop(l.Pid, kEndMs);
    const int starts = LogCount(home, "frame totals at the start of a level");
    if (starts != 2)
    {
        out.Why = "the log has " + std::to_string(starts) + " level starts, not 2";
        return out;
    }
    out.Ok = true;
    return out;
}

/// Level changes of the stock campaign (kChangeLevels), the game's and the
/// earlier build's (when given) alternated, `rounds` rounds, pinned to two
/// cores.
int LevelChangeCase(const std::string& game, const std::string& before, int rounds)
{
    // A thread of each run watches the frames on a connection of its own.
    XInitThreads();
    Lineup line;
    if (!line.Begin("change"))
        return 1;
    line.Add(Kind::Game, "game", game);
    if (!before.empty())
        line.Add(Kind::Game, "before", before);
    const std::vector<Subject>& subjects = line.Subjects;
    const std::vector<int>& cores = line.Cores;
    const size_t count = subjects.size();
    const std::string loadBefore = Load();
    std::printf("level changes of the stock campaign (F5 in cheat mode), pinned to cores %d and %d (load %s)\n",
                cores[0], cores[1], loadBefore.c_str());
    std::fflush(stdout);
    if (!line.Ready())
        return 1;
    std::vector<std::vector<ChangeSample>> samples(count);
    int failed = 0, turn = 0;
    for (int r = 0; r < rounds; ++r)
        for (int level : kChangeLevels)
        {
            for (size_t k = 0; k < count; ++k)
            {
                const size_t i = (k + static_cast<size_t>(turn)) % count;
                const ChangeSample c = RunLevelChange(line.Subjects[i], line.Homes[i], level, cores);
                std::printf("%-8s round %d, level %d to %d: ", subjects[i].Label.c_str(), r + 1, level, level + 1);
                if (!c.Ok)
                {
                    std::printf("FAILED: %s (load %s)\n", c.Why.c_str(), Load().c_str());
                    std::fflush(stdout);
                    ++failed;
                    continue;
                }
                std::printf("longest frame not black %5.1f ms (%+.2f s from the black, brightest channel %d), "
                            "over 50 ms %d; F5 to black %.2f s, black held %.0f ms; %zu frames (load %s)\n",
                            c.LongestLitMs, c.LitAtMs / 1000.0, c.LitBrightest, c.Over50, c.ShowMs / 1000.0,
                            c.BlackMs, c.Count, Load().c_str());
                std::fflush(stdout);
                samples[i].push_back(c);
            }
            ++turn;
        }
    const std::string loadAfter = Load();

    std::printf("\nlevel changes (levels");
    for (int level : kChangeLevels)
        std::printf("%s %d to %d", level == kChangeLevels[0] ? "" : ",", level, level + 1);
    std::printf(", %d rounds; F5, the closing show, the black, the next level's fade-in), frames as the X server saw "
                "them (X Damage; the window looked at after each frame) (load before %s, after %s):\n",
                rounds, loadBefore.c_str(), loadAfter.c_str());
    bool met = true;
    for (size_t i = 0; i < count; ++i)
    {
        std::vector<double> longest, held;
        int over = 0;
        for (const ChangeSample& c : samples[i])
        {
            longest.push_back(c.LongestLitMs);
            held.push_back(c.BlackMs);
            over += c.LongestLitMs > 50.0 ? 1 : 0;
        }
        const double worst = longest.empty() ? 0.0 : *std::max_element(longest.begin(), longest.end());
        std::printf("%-8s %zu changes: longest frame while not black: longest %.1f ms, median %.1f ms; changes with "
                    "one over 50 ms: %d; black held (median) %.0f ms\n",
                    subjects[i].Label.c_str(), samples[i].size(), worst, Median(longest), over, Median(held));
        if (i == 0)
            met = !samples[0].empty() && worst <= 50.0;
    }
    std::printf("goal: no frame while anything but black is on screen lasts over 50 ms in the game's level "
                "changes: %s; %d run(s) failed\n",
                met ? "met" : "NOT met", failed);
    return Finish(line.Home, failed, samples, met);
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 3;
    const std::string bin = ExeFolder();
    std::string game = bin + "/kdgame", before;
    bool twoGames = false, screens = false, levelChange = false;
    double twoGamesSeconds = 300.0;
    int playLevel = 0;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--screens") == 0)
            screens = true;
        else if (std::strcmp(argv[i], "--level-change") == 0)
            levelChange = true;
        else if (std::strcmp(argv[i], "--play") == 0 && i + 1 < argc)
        {
            playLevel = std::atoi(argv[++i]);
            if (playLevel != 1 && playLevel != kMineLevel)
            {
                std::printf("--play takes level 1 or %d of the stock campaign\n", kMineLevel);
                return 1;
            }
        }
        else if (std::strcmp(argv[i], "--two-games") == 0)
        {
            twoGames = true;
            if (i + 1 < argc && std::isdigit(static_cast<unsigned char>(argv[i + 1][0])))
                twoGamesSeconds = std::max(1.0, std::atof(argv[++i]));
        }
        else if (std::strcmp(argv[i], "--game") == 0 && i + 1 < argc)
            game = argv[++i];
        else if (std::strcmp(argv[i], "--before") == 0 && i + 1 < argc)
            before = argv[++i];
        else
            runs = std::max(1, std::atoi(argv[i]));
    }
    const std::string lbreakout = "/usr/games/lbreakout2", bare = bin + "/bench_startup_bare";
    for (const std::string& path : {game, before, bare})
        if (!path.empty() && !IsFile(path))
        {
            std::printf("missing %s: build it first\n", path.c_str());
            return 1;
        }
    if (twoGames)
        return TwoGamesCase(game, before, twoGamesSeconds);
    if (levelChange)
        return LevelChangeCase(game, before, runs);
    if (!IsFile(lbreakout))
    {
        std::printf("LBreakout2 is not installed (tools/setup-bench-deps.sh): nothing to compare with\n");
        return 1;
    }
    if (playLevel)
        return PlayCase(game, before, lbreakout, playLevel, runs);
    if (screens)
        return ScreensCase(game, before, lbreakout, runs);
    char tmp[] = "/tmp/qvbench-whole-XXXXXX";
    if (!mkdtemp(tmp))
        return 1;
    const std::string home = tmp;
    std::filesystem::create_directories(home + "/game");
    std::filesystem::create_directories(home + "/lbreakout2");
    std::filesystem::create_directories(home + "/before");
    for (const char* player : {"/game", "/before"})
        if (!WriteBenchCampaign(home + player))
        {
            std::printf("cannot write the campaign the game plays in %s%s\n", home.c_str(), player);
            return 1;
        }

    // The game first, LBreakout2 second, the bare program third, the bare
    // program drawing a picture fourth, the earlier build (if any) last.
    enum
    {
        kGame,
        kLBreakout2,
        kBare,
        kBarePicture,
        kBefore
    };
    std::vector<Subject> subjects(before.empty() ? 4 : 5);
    subjects[kGame].Which = Kind::Game;
    subjects[kGame].Label = "game";
    subjects[kGame].Prog = {"game", {game}, bin + "/data", {{"XDG_DATA_HOME", home + "/game"}}};
    subjects[kLBreakout2].Which = Kind::LBreakout2;
    subjects[kLBreakout2].Label = "LBreakout2";
    subjects[kLBreakout2].Prog = {"LBreakout2", {lbreakout}, home + "/lbreakout2", {{"HOME", home + "/lbreakout2"}}};
    subjects[kBare].Which = Kind::Bare;
    subjects[kBare].Label = "bare";
    subjects[kBare].Prog = {"bare SDL2+GL", {bare}, bin, {}};
    subjects[kBarePicture].Which = Kind::Bare;
    subjects[kBarePicture].Label = "bare+pic";
    subjects[kBarePicture].Prog = {"bare SDL2+GL drawing a picture", {bare, "--picture"}, bin, {}};
    if (!before.empty())
    {
        subjects[kBefore].Which = Kind::Game;
        subjects[kBefore].Label = "before";
        subjects[kBefore].Prog = {"before", {before}, bin + "/data", {{"XDG_DATA_HOME", home + "/before"}}};
    }
    const int count = static_cast<int>(subjects.size());
    XSetErrorHandler(IgnoreXError);
    if (!StartServers(subjects))
        return 1;

    const std::string loadBefore = Load();
    if (!WarmUp(subjects))
        return 1;
    std::vector<std::vector<Sample>> samples(subjects.size());
    int failed = 0;
    for (int r = 0; r < runs; ++r)
        for (int k = 0; k < count; ++k)
        {
            const int i = (k + r) % count;
            const Sample s = RunOnce(subjects[i], false);
            if (!s.Ok)
            {
                std::printf("%s: run %d failed: %s\n", subjects[i].Label.c_str(), r + 1, s.Why.c_str());
                std::fflush(stdout);
                ++failed;
                continue;
            }
            if (subjects[i].Which == Kind::Bare)
                std::printf("%-10s run %d: mapped %6.1f ms, first frame %6.1f ms, resident %6.1f MB (load %s)\n",
                            subjects[i].Label.c_str(), r + 1, s.MappedMs, s.FirstFrameMs, s.RssMb, Load().c_str());
            else
                std::printf("%-10s run %d: mapped %6.1f ms, first frame %6.1f ms, resident %6.1f MB, idle %5.1f%% "
                            "(X %4.1f%%), play %5.1f%% (X %4.1f%%) (load %s)\n",
                            subjects[i].Label.c_str(), r + 1, s.MappedMs, s.FirstFrameMs, s.RssMb, 100 * s.IdleCpu,
                            100 * s.IdleX, 100 * s.PlayCpu, 100 * s.PlayX, Load().c_str());
            std::fflush(stdout);
            samples[i].push_back(s);
        }
    const std::string loadAfter = Load();

    auto median = [&](int i, double Sample::*field) { return MedianOf(samples[i], field); };
    std::printf("\nwhole game beside LBreakout2 and the bare SDL2+GL program, medians of %zu / %zu / %zu runs "
                "(load before %s, after %s):\n",
                samples[kGame].size(), samples[kLBreakout2].size(), samples[kBare].size(), loadBefore.c_str(),
                loadAfter.c_str());
    const bool withBefore = count == 5;
    std::printf("%-26s %12s %12s %8s %12s %8s", "figure", "game", "LBreakout2", "ratio", "bare", "ratio");
    if (withBefore)
        std::printf(" %12s %8s", "before", "ratio");
    std::printf("  goal\n");
    struct Row
    {
        const char* Label;
        double Sample::*Field;
        double Scale;
        const char* Unit;
        bool Bare; ///< the bare program has this figure
    };
    const Row rows[] = {{"exec to window mapped", &Sample::MappedMs, 1, "ms", true},
                        {"exec to first frame", &Sample::FirstFrameMs, 1, "ms", true},
                        {"resident at the menu", &Sample::RssMb, 1, "MB", true},
                        {"CPU idle in the menu", &Sample::IdleCpu, 100, "%", false},
                        {"  X server meanwhile", &Sample::IdleX, 100, "%", false},
                        {"CPU in play", &Sample::PlayCpu, 100, "%", false},
                        {"  X server meanwhile", &Sample::PlayX, 100, "%", false}};
    bool allMet = true;
    for (const Row& row : rows)
    {
        const double a = median(kGame, row.Field) * row.Scale, b = median(kLBreakout2, row.Field) * row.Scale;
        const double c = row.Bare ? median(kBare, row.Field) * row.Scale : 0.0;
        std::string goal;
        bool met = true;
        if (row.Field == &Sample::FirstFrameMs)
        {
            goal = "game at most 1.1x the bare program's";
            met = a <= 1.1 * c;
        }
        else if (row.Field == &Sample::RssMb)
        {
            char text[96];
            std::snprintf(text, sizeof text, "game at most 25 MB beyond the bare program's (%+.1f MB)", a - c);
            goal = text;
            met = a - c <= 25.0;
        }
        else if (row.Field == &Sample::IdleCpu)
        {
            goal = "game at most LBreakout2's (ratio <= 1)";
            met = a <= b;
        }
        else if (row.Field == &Sample::PlayCpu)
        {
            goal = "game at most 2x LBreakout2's (ratio <= 2)";
            met = a <= 2.0 * b;
        }
        allMet = allMet && met;
        std::printf("%-26s %9.1f %-2s %9.1f %-2s %7.2fx", row.Label, a, row.Unit, b, row.Unit, b > 0 ? a / b : 0.0);
        if (row.Bare)
            std::printf(" %9.1f %-2s %7.2fx", c, row.Unit, c > 0 ? a / c : 0.0);
        else
            std::printf(" %12s %8s", "", "");
        if (withBefore)
        {
            const double d = median(kBefore, row.Field) * row.Scale;
            std::printf(" %9.1f %-2s %7.2fx", d, row.Unit, b > 0 ? d / b : 0.0);
        }
        std::printf("  %s%s\n", goal.c_str(), goal.empty() ? "" : (met ? ": met" : ": NOT met"));
    }
    // The floor: the bare program drawing one picture.
    const double gameRss = median(kGame, &Sample::RssMb), pictureRss = median(kBarePicture, &Sample::RssMb);
    const double gameFirst = median(kGame, &Sample::FirstFrameMs);
    const double pictureFirst = median(kBarePicture, &Sample::FirstFrameMs);
    std::printf("bare SDL2+GL drawing a picture (%zu runs): resident %.1f MB (the game %+.1f MB beyond it), first "
                "frame %.1f ms (the game %.2fx it); no goal\n",
                samples[kBarePicture].size(), pictureRss, gameRss - pictureRss, pictureFirst,
                pictureFirst > 0 ? gameFirst / pictureFirst : 0.0);
    std::printf("goals %s; %d run(s) failed\n", allMet ? "met" : "NOT all met", failed);
    return Finish(home, failed, samples, allMet);
}
