// The whole game beside LBreakout2 (Debian package lbreakout2, installed by
// tools/setup-bench-deps.sh), each on an Xvfb server of its own, run as a
// player runs them: the Release build's bin/kdgame in bin/data, with the
// dummy audio driver for both.
//
// Per run of a program:
//   mapped, first frame  exec to the top-level window mapped, and to the
//                        first frame that is not all black (X Damage, then
//                        the pixels read back);
//   resident at menu     VmRSS once the main menu is up and has settled
//                        (3 s);
//   idle in menu         CPU time of all the program's threads (user +
//                        system, /proc/PID/stat) over 10 s in the menu with
//                        no input, as a share of one core;
//   in play              the same over 10 s of a level in play while the
//                        pointer sweeps left and right across the window
//                        (synthetic XTest motion every 10 ms), which moves
//                        the paddle.
// The X server's own CPU over the same 10 s is printed beside each figure
// (drawing that reaches the screen costs it too).
//
// How each program gets to its menu and into play:
//   the game      its start-up pictures, then the main menu, which covers
//                 the window with its background: the menu is up once the
//                 pixel at (12, 12) of the window is no longer black. Play is
//                 the "Play" button (window point 511, 326). The first run of
//                 a player folder asks for a name: the unmeasured warm-up run
//                 types one and presses Return, so every measured run starts
//                 as a returning player.
//   LBreakout2    its menu is its first frame. A game is started with its
//                 keys, the pointer parked in the window's corner: Down
//                 (selects "Local Game"), Return, Down, Down ("Start
//                 Original Set"), Return; the warm-up run makes its
//                 configuration folder.
// The programs alternate (each round starts with the next one), `runs`
// rounds (default 3) after one unmeasured warm-up run each; every run's
// figures, the medians and the ratios to LBreakout2 are printed with the
// machine's load.
//
// Usage: bench_whole_game [runs] [--game PATH] [--before PATH]
//   --game PATH    the build of the game to measure (default bin/kdgame)
//   --before PATH  an earlier build, measured as a third program alternated
//                  with the other two, with a player folder of its own (both
//                  builds run in bin/data beside this program)
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Median.h"
#include "XRun.h"

namespace {

using namespace bench;

constexpr double kSettleMs = 3000.0;
constexpr double kMeasureMs = 10000.0;
constexpr double kMenuTimeoutMs = 60000.0;

enum class Kind
{
    Game,
    LBreakout2
};

struct Subject
{
    Kind Which;
    std::string Label;
    Program Prog;
    std::unique_ptr<CXServer> Server;
    int DamageEvent = 0;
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

double RssMb(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    return 0.0;
}

std::string Load()
{
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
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

void Click(Display* dpy, int x, int y)
{
    MovePointer(dpy, x, y);
    SleepMs(150);
    XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
    XFlush(dpy);
    SleepMs(80);
    XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
    XFlush(dpy);
}

/// Waits until the program's main menu is on show.
bool WaitForMenu(const Subject& s, const Launch& l)
{
    if (s.Which == Kind::LBreakout2)
        return true; // its first frame is its menu
    const Clock::time_point t0 = Clock::now();
    while (MsSince(t0) < kMenuTimeoutMs && Alive(l.Pid))
    {
        if (PixelAt(s.Server->Dpy(), l.Win, 12, 12) != 0)
            return true;
        SleepMs(100);
    }
    return false;
}

void StartPlay(const Subject& s, const Launch& l)
{
    Display* dpy = s.Server->Dpy();
    int x = 0, y = 0, w = 0, h = 0;
    WindowOrigin(dpy, l.Win, x, y);
    WindowSize(dpy, l.Win, w, h);
    if (s.Which == Kind::Game)
    {
        Click(dpy, x + 511, y + 326);
        return;
    }
    MovePointer(dpy, x + w - 4, y + h - 4);
    SleepMs(200);
    for (KeySym k : {XK_Down, XK_Return, XK_Down, XK_Down, XK_Return})
        Key(dpy, k);
}

/// The first-run questions of a fresh player folder.
void AnswerFirstRun(const Subject& s, const Launch& l)
{
    if (s.Which != Kind::Game)
        return;
    Display* dpy = s.Server->Dpy();
    int x = 0, y = 0;
    WindowOrigin(dpy, l.Win, x, y);
    Click(dpy, x + 512, y + 375); // the name field
    SleepMs(300);
    for (KeySym k : {XK_p, XK_l, XK_a, XK_y, XK_e, XK_r})
        Key(dpy, k);
    Click(dpy, x + 411, y + 455); // OK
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

/// Measures CPU of the program and of its X server over kMeasureMs while
/// `during` runs every 10 ms.
template <typename Step>
void MeasureCpu(const Subject& s, pid_t pid, double& cpu, double& xcpu, Step during)
{
    const double c0 = CpuSeconds(pid), x0 = CpuSeconds(s.Server->Pid());
    const Clock::time_point t0 = Clock::now();
    while (MsSince(t0) < kMeasureMs)
    {
        during(MsSince(t0));
        SleepMs(10);
    }
    const double seconds = MsSince(t0) / 1000.0;
    cpu = (CpuSeconds(pid) - c0) / seconds;
    xcpu = (CpuSeconds(s.Server->Pid()) - x0) / seconds;
}

Sample RunOnce(Subject& s, bool warmUp)
{
    Sample out;
    const Launch l = StartAndWaitFirstFrame(*s.Server, s.Prog, s.DamageEvent);
    if (!l.Ok)
    {
        out.Why = "no first frame within 20 s";
        Stop(l.Pid);
        return out;
    }
    out.MappedMs = l.MappedMs;
    out.FirstFrameMs = l.FirstFrameMs;
    if (!WaitForMenu(s, l))
    {
        out.Why = "no main menu within 60 s";
        Stop(l.Pid);
        return out;
    }
    Display* dpy = s.Server->Dpy();
    SleepMs(kSettleMs);
    if (warmUp)
    {
        AnswerFirstRun(s, l);
        SleepMs(1000);
        Shot(s, "first-run");
        Stop(l.Pid);
        out.Ok = true;
        return out;
    }
    // Out of the way, and still: the menu has nothing to answer.
    int x = 0, y = 0, w = 0, h = 0;
    WindowOrigin(dpy, l.Win, x, y);
    WindowSize(dpy, l.Win, w, h);
    MovePointer(dpy, x + w - 4, y + h - 4);
    SleepMs(500);
    out.RssMb = RssMb(l.Pid);
    MeasureCpu(s, l.Pid, out.IdleCpu, out.IdleX, [](double) {});
    Shot(s, "menu");

    StartPlay(s, l);
    SleepMs(kSettleMs);
    const int py = y + h * 9 / 10;
    MeasureCpu(s, l.Pid, out.PlayCpu, out.PlayX, [&](double ms) {
        const double phase = 0.5 + 0.5 * std::sin(2.0 * M_PI * ms / 2000.0);
        MovePointer(dpy, x + static_cast<int>(w * (0.2 + 0.6 * phase)), py);
    });
    Shot(s, "play");
    out.Ok = Alive(l.Pid);
    if (!out.Ok)
        out.Why = "the program ended during the run";
    Stop(l.Pid);
    return out;
}


} // namespace

int main(int argc, char** argv)
{
    int runs = 3;
    const std::string bin = ExeFolder();
    std::string game = bin + "/kdgame", before;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--game") == 0 && i + 1 < argc)
            game = argv[++i];
        else if (std::strcmp(argv[i], "--before") == 0 && i + 1 < argc)
            before = argv[++i];
        else
            runs = std::max(1, std::atoi(argv[i]));
    }
    const std::string lbreakout = "/usr/games/lbreakout2";
    for (const std::string& path : {game, before})
        if (!path.empty() && !IsFile(path))
        {
            std::printf("missing %s: build it first\n", path.c_str());
            return 1;
        }
    if (!IsFile(lbreakout))
    {
        std::printf("LBreakout2 is not installed (tools/setup-bench-deps.sh): nothing to compare with\n");
        return 1;
    }
    char tmp[] = "/tmp/qvbench-whole-XXXXXX";
    if (!mkdtemp(tmp))
        return 1;
    const std::string home = tmp;
    std::filesystem::create_directories(home + "/game");
    std::filesystem::create_directories(home + "/lbreakout2");
    std::filesystem::create_directories(home + "/before");

    // The game first, LBreakout2 second, the earlier build (if any) third.
    std::vector<Subject> subjects(before.empty() ? 2 : 3);
    subjects[0].Which = Kind::Game;
    subjects[0].Label = "game";
    subjects[0].Prog = {"game", {game}, bin + "/data", {{"XDG_DATA_HOME", home + "/game"}}};
    subjects[1].Which = Kind::LBreakout2;
    subjects[1].Label = "LBreakout2";
    subjects[1].Prog = {"LBreakout2", {lbreakout}, home + "/lbreakout2", {{"HOME", home + "/lbreakout2"}}};
    if (!before.empty())
    {
        subjects[2].Which = Kind::Game;
        subjects[2].Label = "before";
        subjects[2].Prog = {"before", {before}, bin + "/data", {{"XDG_DATA_HOME", home + "/before"}}};
    }
    const int count = static_cast<int>(subjects.size());
    XSetErrorHandler(IgnoreXError);
    int display = 150;
    for (Subject& s : subjects)
    {
        s.Server = std::make_unique<CXServer>();
        if (!s.Server->Start(display))
        {
            std::printf("cannot start Xvfb\n");
            return 1;
        }
        display = std::atoi(s.Server->Name().c_str() + 1) + 1;
        int damageError = 0;
        if (!XDamageQueryExtension(s.Server->Dpy(), &s.DamageEvent, &damageError))
        {
            std::printf("the X server has no Damage extension\n");
            return 1;
        }
        int event = 0, error = 0, major = 0, minor = 0;
        if (!XTestQueryExtension(s.Server->Dpy(), &event, &error, &major, &minor))
        {
            std::printf("the X server has no XTest extension\n");
            return 1;
        }
    }

    const std::string loadBefore = Load();
    for (Subject& s : subjects)
    {
        const Sample w = RunOnce(s, true);
        if (!w.Ok)
        {
            std::printf("%s: warm-up run failed: %s\n", s.Label.c_str(), w.Why.c_str());
            return 1;
        }
    }
    std::vector<std::vector<Sample>> samples(subjects.size());
    for (int r = 0; r < runs; ++r)
        for (int k = 0; k < count; ++k)
        {
            const int i = (k + r) % count;
            const Sample s = RunOnce(subjects[i], false);
            if (!s.Ok)
            {
                std::printf("%s: run %d failed: %s\n", subjects[i].Label.c_str(), r + 1, s.Why.c_str());
                continue;
            }
            std::printf("%-10s run %d: mapped %6.1f ms, first frame %6.1f ms, resident %6.1f MB, idle %5.1f%% "
                        "(X %4.1f%%), play %5.1f%% (X %4.1f%%)\n",
                        subjects[i].Label.c_str(), r + 1, s.MappedMs, s.FirstFrameMs, s.RssMb, 100 * s.IdleCpu,
                        100 * s.IdleX, 100 * s.PlayCpu, 100 * s.PlayX);
            std::fflush(stdout);
            samples[i].push_back(s);
        }
    const std::string loadAfter = Load();

    auto median = [&](int i, double Sample::*field) {
        std::vector<double> v;
        for (const Sample& s : samples[i])
            v.push_back(s.*field);
        return Median(v);
    };
    std::printf("\nwhole game beside LBreakout2, medians of %zu / %zu runs (load before %s, after %s):\n",
                samples[0].size(), samples[1].size(), loadBefore.c_str(), loadAfter.c_str());
    const bool withBefore = count == 3;
    std::printf("%-26s %12s %12s %8s", "figure", "game", "LBreakout2", "ratio");
    if (withBefore)
        std::printf(" %12s %8s", "before", "ratio");
    std::printf("  goal\n");
    struct Row
    {
        const char* Label;
        double Sample::*Field;
        double Scale;
        const char* Unit;
    };
    const Row rows[] = {{"exec to window mapped", &Sample::MappedMs, 1, "ms"},
                        {"exec to first frame", &Sample::FirstFrameMs, 1, "ms"},
                        {"resident at the menu", &Sample::RssMb, 1, "MB"},
                        {"CPU idle in the menu", &Sample::IdleCpu, 100, "%"},
                        {"  X server meanwhile", &Sample::IdleX, 100, "%"},
                        {"CPU in play", &Sample::PlayCpu, 100, "%"},
                        {"  X server meanwhile", &Sample::PlayX, 100, "%"}};
    for (const Row& row : rows)
    {
        const double a = median(0, row.Field) * row.Scale, b = median(1, row.Field) * row.Scale;
        const char* goal = "";
        bool met = true;
        if (row.Field == &Sample::FirstFrameMs)
        {
            goal = "game at most 150 ms";
            met = a <= 150.0;
        }
        else if (row.Field == &Sample::RssMb)
        {
            goal = "game at most 85 MB";
            met = a <= 85.0;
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
        std::printf("%-26s %9.1f %-2s %9.1f %-2s %7.2fx", row.Label, a, row.Unit, b, row.Unit, b > 0 ? a / b : 0.0);
        if (withBefore)
        {
            const double c = median(2, row.Field) * row.Scale;
            std::printf(" %9.1f %-2s %7.2fx", c, row.Unit, c > 0 ? c / b : 0.0);
        }
        std::printf("  %s%s\n", goal, *goal ? (met ? ": met" : ": NOT met") : "");
    }
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    for (const auto& v : samples)
        if (v.empty())
            return 1;
    return 0;
}
