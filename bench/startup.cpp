// Start-up time of the game against a bare SDL2 + OpenGL program
// (bench_startup_bare: video init, window, context, one cleared frame), the
// same program drawing one picture from its first frame (the least a program
// drawing anything pays the software rasteriser: its first shader compiles
// and a texture) and, where it is installed, LOVE showing one coloured frame.
//
// Each program runs on a private Xvfb server started here. The clock starts
// just before fork + exec; "mapped" is when the X server reports the
// program's top-level window mapped, "first frame" when the window's contents
// first change to something other than black (X Damage, then the pixels read
// back), so the black the device clears to at initialisation does not count.
// The programs alternate (each round starting with the next one), each runs
// `runs` times (default 5); every run's figures and the medians are printed,
// with the ratios of the medians.
//
// Usage: bench_startup [runs] [--before PATH]   (the game runs in bin/data
// beside this program; --before PATH measures an earlier build of the game
// as a further program, alternated with the others)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Median.h"
#include "XRun.h"

namespace {

using namespace bench;

struct Sample
{
    bool Ok = false;
    double MappedMs = 0.0;
    double FirstFrameMs = 0.0;
};

Sample RunOnce(CXServer& x, const Program& p, int damageEvent)
{
    const Launch l = StartAndWaitFirstFrame(x, p, damageEvent);
    XSync(x.Dpy(), False);
    Stop(l.Pid);
    Sample s;
    s.Ok = l.Ok;
    s.MappedMs = l.MappedMs;
    s.FirstFrameMs = l.FirstFrameMs;
    return s;
}

using bench::Median;


// A LOVE game that shows one coloured frame.
std::string WriteLoveGame()
{
    char dir[] = "/tmp/qvbench-love-start-XXXXXX";
    if (!mkdtemp(dir))
        return {};
    std::ofstream(std::string(dir) + "/conf.lua")
        << "function love.conf(t)\n  t.window.width = 1024; t.window.height = 768; t.window.vsync = 0\n"
           "  t.modules.audio = false; t.modules.sound = false\nend\n";
    std::ofstream(std::string(dir) + "/main.lua") << "function love.draw()\n  love.graphics.clear(0.2, 0.3, 0.4)\nend\n";
    return dir;
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 5;
    std::string before;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--before") == 0 && i + 1 < argc)
            before = argv[++i];
        else
            runs = std::max(1, std::atoi(argv[i]));
    }
    const std::string bin = ExeFolder();

    std::vector<Program> programs;
    programs.push_back({"game", {bin + "/kdgame"}, bin + "/data", {}});
    programs.push_back({"bare SDL2+GL", {bin + "/bench_startup_bare"}, bin, {}});
    programs.push_back({"bare + picture", {bin + "/bench_startup_bare", "--picture"}, bin, {}});
    if (!before.empty())
        programs.push_back({"before", {before}, bin + "/data", {}});
    std::string loveDir;
    if (std::system("command -v love >/dev/null 2>&1") == 0)
    {
        loveDir = WriteLoveGame();
        if (!loveDir.empty())
            programs.push_back({"LOVE", {"love", loveDir}, "/tmp", {}});
    }
    else
        std::printf("LOVE is not installed (apt-get install love): its start-up is not measured\n");
    for (const Program& p : programs)
        if (p.Argv[0].find('/') != std::string::npos && !IsFile(p.Argv[0]))
        {
            std::printf("missing %s: build it first\n", p.Argv[0].c_str());
            return 1;
        }

    CXServer x;
    if (!x.Start())
    {
        std::printf("cannot start Xvfb: start-up not measured\n");
        return 1;
    }
    XSetErrorHandler(IgnoreXError);
    int damageEvent = 0, damageError = 0;
    if (!XDamageQueryExtension(x.Dpy(), &damageEvent, &damageError))
    {
        std::printf("the X server has no Damage extension\n");
        return 1;
    }

    const std::string loadBefore = Load();
    // One unmeasured run each, so every program starts with warm file caches.
    for (const Program& p : programs)
        RunOnce(x, p, damageEvent);

    std::vector<std::vector<double>> mapped(programs.size()), first(programs.size());
    for (int r = 0; r < runs; ++r)
        for (size_t k = 0; k < programs.size(); ++k)
        {
            // Each round starts with another program, so none always runs
            // right after the same neighbour.
            const size_t i = (k + static_cast<size_t>(r)) % programs.size();
            const Sample s = RunOnce(x, programs[i], damageEvent);
            if (!s.Ok)
            {
                std::printf("%s: run %d showed no frame within 20 s\n", programs[i].Name.c_str(), r + 1);
                continue;
            }
            mapped[i].push_back(s.MappedMs);
            first[i].push_back(s.FirstFrameMs);
        }

    std::printf("start-up, medians of %d runs (exec to window mapped / to first non-black frame), load before %s, "
                "after %s:\n",
                runs, loadBefore.c_str(), Load().c_str());
    for (size_t i = 0; i < programs.size(); ++i)
    {
        std::printf("  %-14s mapped %7.1f ms   first frame %7.1f ms   (runs:", programs[i].Name.c_str(),
                    Median(mapped[i]), Median(first[i]));
        for (size_t k = 0; k < mapped[i].size(); ++k)
            std::printf(" %.0f/%.0f", mapped[i][k], first[i][k]);
        std::printf(")\n");
    }
    const double gameMapped = Median(mapped[0]), bareMapped = Median(mapped[1]);
    if (gameMapped > 0 && bareMapped > 0)
        std::printf("window mapped: game / bare SDL2+GL = %.3fx (goal: at most 1.05x)\n", gameMapped / bareMapped);
    const double gameFirst = Median(first[0]), bareFirst = Median(first[1]);
    std::printf("first frame: game / bare SDL2+GL = %.3fx (goal: at most 1.1x): %s", bareFirst > 0 ? gameFirst / bareFirst : 0.0,
                bareFirst > 0 && gameFirst <= 1.1 * bareFirst ? "met" : "NOT met");
    for (size_t i = 3; i < programs.size(); ++i)
        if (!first[i].empty())
            std::printf("; %s %.1f ms, %s / game = %.3fx", programs[i].Name.c_str(), Median(first[i]),
                        programs[i].Name.c_str(), Median(first[i]) / Median(first[0]));
    std::printf("\n");
    const double pictureFirst = Median(first[2]);
    if (pictureFirst > 0)
        std::printf("first frame: game / bare SDL2+GL drawing a picture = %.3fx (no goal: the share of the game's own "
                    "beyond what drawing a picture costs)\n",
                    gameFirst / pictureFirst);

    if (!loveDir.empty())
    {
        std::remove((loveDir + "/conf.lua").c_str());
        std::remove((loveDir + "/main.lua").c_str());
        rmdir(loveDir.c_str());
    }
    return 0;
}
