// A level script's walk over every element of a list, with each kind of
// position scripts keep in the level's lists, and the hooks the engine starts
// for each brick of a level: the cost of a walk over 10,000 elements against
// the same walk over 1,000 (the reference, in the same run), and against the
// same walk by a script that holds 100,000 records already. What a step
// costs must not grow with the list's length, nor with what the script
// holds: a position that checks itself in constant time, and charges of what
// scripts keep that take a fixed number of steps, make the walk cost in
// proportion to its length, whatever else the script keeps.
//
// The game application is started for real on SDL's offscreen driver with
// the data set the build made (bin/data/game.pack: the shipped helpers and
// brick templates, the level API), as the hostile-level benchmark starts it.
// Each case walks, five times, over every element of a level of that many
// still bricks side by side, all in one brick union, built by the level's
// Init (a level of its own for each case and size), with
//   (a) the brick cursor of GetAllBricks,
//   (b) the object iterator of GetBricks (a record of each brick taken),
//   (c) the positions of a list of its own (SafeBrickVectorT, the union's
//       handles) and the references to their elements,
//   (d) the engine starting each brick's destroy hook, which the helpers make
//       a thread of with the brick's record as its argument.
// The level is played frame by frame as the game plays it;
// a walk goes on over as many frames as it needs, a few milliseconds of each
// (a frame's script budget would stop a long walk). The script measures the
// processor time of its walking only, with os.clock; the hook starts are
// timed the same way around the engine's calls. The records held (the last
// column) are 20,000 each of positions in the level's bricks, handles, element
// references, positions in the script's list and records of one brick, made
// before the walks. Figures: the median walk of each, the cost per element
// and the ratios. Checks: each walk visited every element of its list (a
// walk that a frame's budget stopped never reports), every hook started ran,
// and the records were all held.
//
// Goal: for each walk of a script, the cost per element at 10,000 at most
// 1.2 times that at 1,000, and the walk over 10,000 with the records held at
// most 1.2 times the same walk without them; the exit status is 1 when one
// misses it or a case fails a check. The hook starts (over 1,000 bricks with
// the records held) are shown without a goal: a start is a run of the
// level's scripts, at whose end the collections the scripts' share asks for
// go through the level's whole state, which grows with the level (a function
// and an environment for each brick's hook) and with what the scripts hold.
//
// Options, for instruction counts under callgrind: --case=<a|b|c|d> runs that
// case only; --walks=<n> walks n times; --bricks=<n> plays one level of n
// bricks only (no goal), with --held=<n> records held; --frame-time=<ms>
// gives the level's scripts that much time a frame, and a walk half of it
// (valgrind runs the game some fifty times slower than it runs). The
// difference of two runs that walk a different number of times, divided by
// the elements walked in between, is what a step costs: with
// --toggle-collect='qv::lua::CLua::CallRestricted*' the scripts' whole work
// (their bound calls, what they start and the collections at the ends of
// their runs included), with --toggle-collect='kd::StartBrickScript*' the
// hooks' starts. --wall-budget-clock has the scripts' budget read the wall
// clock where it reads the thread's CPU clock (a system call, two a run): a
// hook's start costs that much less, which shows what those readings cost it.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "CpuTime.h"
#include "LoadAverage.h"
#include "Median.h"
#include "RealGame.h"
#include "RealLevel.h"
#include "game/campaign/BrickTemplate.h"
#include "game/campaign/Campaign.h"
#include "game/campaign/LevelData.h"
#include "game/campaign/ObjectDescriptions.h"
#include "game/play/bricks/Brick.h"
#include "game/play/bricks/BrickScripts.h"
#include "game/play/world/Level.h"
#include "game/play/world/LevelScript.h"
#include "game/play/world/Physics.h"
#include "game/play/world/PlayerState.h"
#include "game/screens/GameWindow.h"
#include "game/services/GameHelpers.h"
#include "qv/core/PlatformServices.h"
#include "qv/core/TimeManager.h"
#include "qv/lua/BudgetClock.h"
#include "qv/lua/Lua.h"
#include "qv/lua/qvbind/Host.h"

namespace {

constexpr float kFrameMs = 1000.0f / 60.0f;
constexpr int kSmall = 1000;
constexpr int kLarge = 10000;
constexpr int kHeld = 100000;
constexpr double kGoal = 1.2;
/// Frames a level may take for all its walks: quadratic walks over 10,000
/// elements take a few thousand.
constexpr int kMaxFrames = 20000;
/// Processor time a walk takes of each frame (with --frame-time, half the
/// frame's time: under valgrind a walk then takes as few frames as it does
/// without, and a step pays as little of a frame's own work).
double g_SliceMs = 2.0;

int g_Walks = 5;
/// Hooks started in one frame at most: a frame's budget counts the starts'
/// work in instructions too.
constexpr size_t kMostStartsPerFrame = 1000;

/// One kind of walk: how the script makes its position at the first element,
/// asks whether it is past the last and steps to the next element; or, with
/// no Start, the engine starting each brick's destroy hook.
struct Case
{
    const char* Key;
    const char* Name;
    const char* Start;
    const char* More;
    const char* Step;
    /// The size of the level whose walk with the records held is compared
    /// with the same walk without them.
    int HeldBricks;
    /// Whether the case has the goals (see above).
    bool Goal;
};

const Case kCases[] = {
    {"a", "GetAllBricks cursor", "local it = g_Level.GetAllBricks()", "not it.IsEnd()", "it.Next()", 10000, true},
    {"b", "GetBricks iterator", "local it = g_Level.GetBricks()", "not it.IsEnd()", "local v = it.Get() it.Next()",
     10000, true},
    {"c", "SafeBrickVectorT positions", "local p = own.begin()", "p ~= own._end()", "local v = p.value p.inc()", 10000,
     true},
    {"d", "brick hook starts", nullptr, nullptr, nullptr, 1000, false},
};

/// The first lines of every level script: `own`, the union's handles; with
/// `held` above 0, `held` records kept in the global `held` (made 500 a
/// frame, of the first brick in the level's list and of the union's first
/// element), their number in results.held.
std::string Prelude(int held)
{
    return "local own = g_Level.PrivateGetBrickUnion('all')\n"
           "results = {counts = {}, times = {}, held = 0}\n"
           "local first = g_Level.GetAllBricks().GetId()\n"
           "local kinds = {\n"
           "  function() return g_Level.GetBricks() end,\n"
           "  function() return g_Level.GetBrick(first) end,\n"
           "  function() return own.front() end,\n"
           "  function() return own.begin() end,\n"
           "  function() return g_Level.GetBrickTest(first) end,\n"
           "}\n"
           "held = {}\n"
           "while #held < " + std::to_string(held) + " do\n"
           "  for k = 1, 500 do local i = #held + 1 held[i] = kinds[i % 5 + 1]() end\n"
           "  Wait(0)\n"
           "end\n"
           "results.held = #held\n"
           "ready = true\n";
}

/// The level script of a case: the prelude, then the walks. A walk steps in
/// blocks of 10 for at most 2 ms of a frame, then waits for the next one; only
/// the blocks are timed. The results go to the global `results` of the level
/// script's own environment: results.counts and results.times (seconds) of
/// each walk, and results.done. For the hook starts the script only waits.
std::string LevelScript(const Case& c, int held)
{
    if (!c.Start)
        return Prelude(held) + "while true do Wait(0) end\n";
    return Prelude(held) + "for r = 1, " + std::to_string(g_Walks) + " do\n"
           "  Wait(0)\n"
           "  " + c.Start + "\n"
           "  local n, spent = 0, 0\n"
           "  while true do\n"
           "    local t0 = os.clock()\n"
           "    repeat\n"
           "      local k = 0\n"
           "      while k < 10 and " + c.More + " do " + c.Step + " k = k + 1 end\n"
           "      n = n + k\n"
           "    until k < 10 or os.clock() - t0 > " + std::to_string(g_SliceMs / 1000.0) + "\n"
           "    spent = spent + (os.clock() - t0)\n"
           "    if not (" + c.More + ") then break end\n"
           "    Wait(0)\n"
           "  end\n"
           "  results.counts[r], results.times[r] = n, spent\n"
           "end\n"
           "results.done = true\n";
}

/// Script reports of a level's run.
struct Said
{
    int Stops = 0;
    int Others = 0;
    std::string First;
};
Said& Seen()
{
    static Said said;
    return said;
}

/// `count` still bricks of 4 x 2 pixels, 1 pixel apart, 196 to a row, all in
/// the union "all", with the destroy hook `hook` (none when empty).
void Describe(int count, const std::string& hook, const kd::CBrickTemplate& brickTemplate,
              bench::StockCampaign& stock, kd::le::CLevelEntry& entry)
{
    entry.SetName("position walk");
    entry.SetBackground(stock.Campaign.GetLevel(0)->GetBackground());
    kd::le::LevelData& data = entry.GetData();
    data.Layers.assign(1, kd::le::Layer());
    std::vector<kd::le::Brick>& bricks = data.Layers[0].Bricks;
    bricks.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        kd::le::Brick d;
        d.SetTemplate(brickTemplate);
        d.Id = "b" + std::to_string(i);
        d.BGroup = "all";
        d.Size = qv::misc::Vector<float>(4.0f, 2.0f);
        d.Pos = qv::misc::Vector<float>(20.0f + 5.0f * static_cast<float>(i % 196),
                                        20.0f + 3.0f * static_cast<float>(i / 196));
        d.PhysicalState = kd::CBrick::PhysicalStatic;
        d.Scripts[2] = hook;
        bricks.push_back(std::move(d));
    }
}

/// What a case's walks over one list gave.
struct Walks
{
    std::vector<double> Counts;
    std::vector<double> Seconds;
    double Held = 0;
};

/// The numbers 1..n of the table on top of the stack.
std::vector<double> Numbers(lua_State* L, int n)
{
    std::vector<double> numbers;
    for (int i = 1; lua_istable(L, -1) && i <= n; ++i)
    {
        lua_rawgeti(L, -1, i);
        if (lua_isnumber(L, -1))
            numbers.push_back(lua_tonumber(L, -1));
        lua_pop(L, 1);
    }
    return numbers;
}

/// Reads the script's results into `walks`; `ready`: the records are held;
/// whether it has finished its walks.
bool ReadResults(kd::CLevel& level, Walks& walks, bool* ready = nullptr)
{
    qv::lua::CLua* lua = level.GetScriptState();
    if (!lua)
        return false;
    qvbind::CurrentHostScope scope(lua);
    lua_State* L = lua->GetLuaState();
    const int top = lua_gettop(L);
    bool done = false;
    // The level script has an environment of its own: its function's.
    lua_getglobal(L, "level_init");
    if (lua_isfunction(L, -1))
    {
        lua_getfenv(L, -1);
        if (ready)
        {
            lua_getfield(L, -1, "ready");
            *ready = lua_toboolean(L, -1) != 0;
            lua_pop(L, 1);
        }
        lua_getfield(L, -1, "results");
        if (lua_istable(L, -1))
        {
            lua_getfield(L, -1, "counts");
            walks.Counts = Numbers(L, g_Walks);
            lua_getfield(L, -2, "times");
            walks.Seconds = Numbers(L, g_Walks);
            lua_getfield(L, -3, "held");
            walks.Held = lua_tonumber(L, -1);
            lua_getfield(L, -4, "done");
            done = lua_toboolean(L, -1) != 0;
        }
    }
    lua_settop(L, top);
    return done;
}

/// The engine starts the destroy hook of every brick of the level, in list
/// order, `g_Walks` times; the starts are timed with the thread's processor
/// time, at most g_SliceMs and kMostStartsPerFrame starts of each frame. Then
/// the threads are played out.
/// What went wrong ("" when nothing).
std::string StartHooks(kd::CLevel& level, Walks& walks, int& frames)
{
    std::vector<kd::CBrick*> bricks;
    long long scoreBefore = 0;
    for (const auto& brick : level.GetBricks())
    {
        bricks.push_back(brick.get());
        scoreBefore += brick->GetScore();
    }
    for (int r = 0; r < g_Walks && Seen().Stops == 0 && frames < kMaxFrames; ++r)
    {
        size_t next = 0;
        double spent = 0.0;
        while (next < bricks.size() && Seen().Stops == 0 && frames < kMaxFrames)
        {
            const double t0 = bench::CpuMs();
            const size_t most = next + kMostStartsPerFrame;
            do
            {
                for (int k = 0; k < 10 && next < bricks.size(); ++k, ++next)
                    kd::StartBrickScript(bricks[next]->GetHookName(2), bricks[next]);
            } while (next < bricks.size() && next < most && bench::CpuMs() - t0 < g_SliceMs);
            spent += bench::CpuMs() - t0;
            bench::PlayFrame(level, kFrameMs);
            ++frames;
        }
        walks.Counts.push_back(static_cast<double>(next));
        walks.Seconds.push_back(spent / 1e3);
    }
    for (int f = 0; f < 4; ++f, ++frames)
        bench::PlayFrame(level, kFrameMs);
    long long scoreAfter = 0;
    for (const kd::CBrick* brick : bricks)
        scoreAfter += brick->GetScore();
    const long long ran = scoreAfter - scoreBefore, started = static_cast<long long>(bricks.size()) * g_Walks;
    return ran == started ? "" : std::to_string(ran) + " of " + std::to_string(started) + " hooks ran; ";
}

/// A level of `count` bricks whose script holds `held` records, played until
/// its walks are done as the case walks; what went wrong ("" when nothing).
std::string Play(const Case& c, int count, int held, const kd::CBrickTemplate& brickTemplate,
                 bench::StockCampaign& stock, Walks& walks)
{
    kd::CGameWindow window;
    kd::CPlayer player{&window};
    boost::intrusive_ptr<kd::CLevel> level = bench::MakePlayfieldLevel(window, player, stock);
    kd::le::CLevelEntry entry;
    Describe(count, c.Start ? "" : "self.SetScore(self.GetScore() + 1)", brickTemplate, stock, entry);
    entry.GetData().Script = LevelScript(c, held);
    Seen() = Said();
    level->Init(entry);
    std::string failed;
    if (level->EnumBricks() != static_cast<unsigned>(count))
        failed = "the level has " + std::to_string(level->EnumBricks()) + " bricks; ";
    bool done = false, ready = false;
    int frames = 0;
    for (; failed.empty() && !done && Seen().Stops == 0 && frames < kMaxFrames; ++frames)
    {
        bench::PlayFrame(*level, kFrameMs);
        done = ReadResults(*level, walks, &ready);
        if (!c.Start && ready)
        {
            failed += StartHooks(*level, walks, frames);
            done = true;
        }
    }
    if (Seen().Stops > 0)
        failed += "the frame's budget stopped the script; ";
    else if (failed.empty() && !done)
        failed = "the walks did not finish in " + std::to_string(frames) + " frames; ";
    if (walks.Held != held)
        failed += "the script held " + std::to_string(static_cast<long>(walks.Held)) + " records; ";
    if (Seen().Others > 0)
        failed += "the script failed: " + Seen().First + "; ";
    level->Clear();
    kd::physics::CPhysicsWorld::Instance().Step(kFrameMs);
    kd::physics::CPhysicsWorld::Instance().ProcessEvents();
    return failed.empty() ? failed
                          : std::to_string(count) + " bricks" + (held ? " (records held)" : "") + ": " + failed;
}

/// "" when every walk of `w` visited `count` elements and all were timed.
std::string CheckWalks(const Walks& w, int count)
{
    if (w.Counts.size() != static_cast<size_t>(g_Walks) || w.Seconds.size() != static_cast<size_t>(g_Walks))
        return "not every walk over " + std::to_string(count) + " finished";
    for (double n : w.Counts)
        if (n != count)
            return "a walk over " + std::to_string(count) + " visited " + std::to_string(static_cast<long>(n));
    return "";
}

/// What the command line asks for.
struct Options
{
    const char* Only = nullptr;
    int Bricks = 0;
    int Held = 0;
    int FrameTimeMs = 0;
};

/// One level of `o.Bricks` bricks per case asked for, its figures printed:
/// for instruction counts. The exit status is 1 when a check fails.
int RunOneLevel(const Options& o)
{
    bench::StockCampaign stock;
    kd::BrickTemplatePtr brickTemplate = kd::FindBrickTemplate("red");
    if (!stock.Ok || !brickTemplate)
    {
        std::printf("the stock campaign or the template \"red\" does not load\n");
        return 1;
    }
    int status = 0;
    for (const Case& c : kCases)
    {
        if (o.Only && std::strcmp(o.Only, c.Key) != 0)
            continue;
        Walks w;
        std::string checks = Play(c, o.Bricks, o.Held, *brickTemplate, stock, w);
        const std::string walked = CheckWalks(w, o.Bricks);
        checks += walked.empty() ? "" : walked + "; ";
        std::printf("%s: %d walks over %d elements, %d records held, median %.3f ms: %s\n", c.Name, g_Walks, o.Bricks,
                    o.Held, bench::Median(w.Seconds) * 1e3, checks.empty() ? "ok" : checks.c_str());
        if (!checks.empty())
            status = 1;
    }
    return status;
}

int RunCases(const char* only)
{
    bench::StockCampaign stock;
    kd::BrickTemplatePtr brickTemplate = kd::FindBrickTemplate("red");
    if (!stock.Ok || !brickTemplate)
    {
        std::printf("the stock campaign or the template \"red\" does not load\n");
        return 1;
    }
    std::printf("load at the start: %s\n", bench::Load().c_str());
    std::printf("walks over every element (median of %d, processor time); references: the walk over %d elements, "
                "and the same walk with no records held\n",
                g_Walks, kSmall);
    std::printf("%-27s %10s %10s %16s %8s %8s %7s %7s  %s\n", "case", "1,000", "10,000", "records held", "ns/el 1k",
                "ns/el10k", "growth", "held", "checks");
    int status = 0;
    for (const Case& c : kCases)
    {
        if (only && std::strcmp(only, c.Key) != 0)
            continue;
        Walks small, large, held;
        std::string checks = Play(c, kSmall, 0, *brickTemplate, stock, small);
        checks += Play(c, kLarge, 0, *brickTemplate, stock, large);
        checks += Play(c, c.HeldBricks, kHeld, *brickTemplate, stock, held);
        for (const std::string& check :
             {CheckWalks(small, kSmall), CheckWalks(large, kLarge), CheckWalks(held, c.HeldBricks)})
            checks += check.empty() ? "" : check + "; ";
        const double smallMs = bench::Median(small.Seconds) * 1e3, largeMs = bench::Median(large.Seconds) * 1e3,
                     heldMs = bench::Median(held.Seconds) * 1e3;
        const double perSmall = smallMs * 1e6 / kSmall, perLarge = largeMs * 1e6 / kLarge;
        const double growth = perSmall > 0.0 ? perLarge / perSmall : 0.0;
        const double without = c.HeldBricks == kSmall ? smallMs : largeMs;
        const double heldRatio = without > 0.0 ? heldMs / without : 0.0;
        const bool met = checks.empty() && growth > 0.0 && heldRatio > 0.0 &&
                         (!c.Goal || (growth <= kGoal && heldRatio <= kGoal));
        const std::string heldLabel = "(" + std::to_string(c.HeldBricks / 1000) + ",000)";
        std::printf("%-27s %7.3f ms %7.3f ms %7s %5.3f ms %8.0f %8.0f %6.2fx%s %6.2fx%s  %s%s\n", c.Name, smallMs,
                    largeMs, heldLabel.c_str(), heldMs, perSmall, perLarge, growth, c.Goal ? "" : "*", heldRatio,
                    c.Goal ? "" : "*", checks.empty() ? "ok" : checks.c_str(), met ? "" : "  (goal NOT met)");
        std::fflush(stdout);
        if (!met)
            status = 1;
    }
    std::printf("load at the end: %s\n", bench::Load().c_str());
    std::printf("(*: no goal; at the ends of its runs, collections go through the level's whole state)\n");
    std::printf("goal: per element, every walk over %d costs at most %.1f times one over %d, and with %d records "
                "held at most %.1f times the same walk without, for the scripts' walks: %s\n",
                kLarge, kGoal, kSmall, kHeld, kGoal, status == 0 ? "met" : "NOT met");
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i)
    {
        const char* a = argv[i];
        if (std::strncmp(a, "--case=", 7) == 0)
            o.Only = a + 7;
        else if (std::strncmp(a, "--walks=", 8) == 0 && std::atoi(a + 8) > 0)
            g_Walks = std::atoi(a + 8);
        else if (std::strncmp(a, "--bricks=", 9) == 0 && std::atoi(a + 9) > 0)
            o.Bricks = std::atoi(a + 9);
        else if (std::strncmp(a, "--held=", 7) == 0 && std::atoi(a + 7) >= 0)
            o.Held = std::atoi(a + 7);
        else if (std::strncmp(a, "--frame-time=", 13) == 0 && std::atoi(a + 13) > 0)
            o.FrameTimeMs = std::atoi(a + 13);
        else if (std::strcmp(a, "--wall-budget-clock") == 0)
            qv::lua::SetBudgetClocks({[] { return qv::lua::BudgetWallTime(); }, {}});
        else
        {
            std::printf("usage: %s [--case=a|b|c|d] [--walks=n] [--bricks=n [--held=n]] [--frame-time=ms] [--wall-budget-clock]\n",
                        argv[0]);
            return 2;
        }
    }
    if (o.FrameTimeMs > 0)
    {
        kd::CLevelScriptContext::Instance().SetFrameTime(std::chrono::milliseconds(o.FrameTimeMs));
        g_SliceMs = o.FrameTimeMs / 2.0;
    }
    qv::core::SetAlertCaptureHook([](const std::string&, const std::string&) {});
    qvbind::CHost::SetErrorReportObserver([](qvbind::CHost&, const std::string& text) {
        if (text.find("script stopped") != std::string::npos)
            ++Seen().Stops;
        else if (Seen().Others++ == 0)
            Seen().First = text;
    });
    const int status = bench::WithRealGame("position_walk", [&o](const std::filesystem::path&) {
        return o.Bricks > 0 ? RunOneLevel(o) : RunCases(o.Only);
    });
    qvbind::CHost::SetErrorReportObserver(nullptr);
    qv::core::SetAlertCaptureHook(nullptr);
    return status;
}
