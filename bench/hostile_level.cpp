// Levels of a stranger's campaign against the game: each case is a level whose
// scripts do what a hostile campaign can do, played as the game plays it. The
// game application is started for real on SDL's offscreen driver with the
// data set the build made (bin/data/game.pack: the shipped helpers, brick
// templates, effects and bonuses, the level API), a throw-away home folder
// (with the game's own log file in it) and the dummy audio driver. A level is
// built from a description of its bricks and scripts by the level's Init,
// then played frame by frame as the game window and the application do it:
// the timer tree ticked by 1/60 s, the Box2D world stepped by the physics
// group's share with its contact events, the level's update with its removal
// passes and the ball-loss check.
//
// Figures of each case: the level's start (its Init, in which the level
// script takes its first turn) and its longest frame of the first 60. The
// reference is a plain level of the same size in the same run: the same
// number of static bricks, without any script. The case's own checks show
// that it did what it says (its script was stopped, what it built was built,
// its level's later scripts ran). Goal: no frame over 100 ms and no level
// start over 2 s in any case; the exit status is 1 when a case misses it or
// fails its checks.
//
// The cases:
//   destroy hooks    300 bricks whose destroy hook never ends, killed together
//                    by the level script;
//   CreateScript     a loop of refused CreateScript calls under pcall, the
//                    level already holding its 5,000 threads;
//   CreateBonus      100,000 calls at the level's start;
//   AddExplosion     100,000 calls at the level's start;
//   log flood        a brick told again and again to go to a place that is no
//                    number (each a log line);
//   dropped list     a list filled, frame after frame, to all the memory level
//                    scripts may hold, then dropped; the script then allocates
//                    every frame;
//   Wait(NaN)        100,000 threads asking for a wait that never ends, and
//                    one thread that counts the frames;
//   moving bricks    100,000 restrained bricks, each overlapping its
//                    neighbours: the level lets the first 1,000 move and
//                    makes the rest static; those that move push one another
//                    apart and all die on that contact in the same frame.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "LoadAverage.h"
#include "RealGame.h"
#include "game/campaign/BrickTemplate.h"
#include "game/campaign/Campaign.h"
#include "game/campaign/LevelData.h"
#include "game/campaign/ObjectDescriptions.h"
#include "game/play/bricks/Brick.h"
#include "game/play/world/Level.h"
#include "game/play/world/LevelLimits.h"
#include "game/play/world/Physics.h"
#include "game/play/world/PlayerState.h"
#include "game/screens/GameWindow.h"
#include "game/services/GameHelpers.h"
#include "qv/core/PlatformServices.h"
#include "qv/core/TimeManager.h"
#include "qv/diag/Log.h"
#include "qv/lua/qvbind/Host.h"

namespace {

typedef qv::misc::Vector<float> Vec;

constexpr float kFrameMs = 1000.0f / 60.0f;
constexpr int kFrames = 60;
constexpr double kFrameGoalMs = 100.0;
constexpr double kStartGoalMs = 2000.0;

/// What the level's scripts made the game say during a run.
struct Said
{
    int Stops = 0;       ///< "script stopped" reports
    int OutOfMemory = 0; ///< "not enough memory" reports
    int Reports = 0;     ///< every script error report
    size_t LogLines = 0; ///< log lines of any level
    size_t NotANumber = 0;
};
Said& Seen()
{
    static Said said;
    return said;
}

/// How a case lays out its bricks.
struct Layout
{
    int Count;
    int Columns;
    Vec Size;
    Vec Spacing;
    int PhysicalState; ///< of the hostile level; the plain one's are static
};

const Layout kSmall{300, 30, Vec(24.0f, 12.0f), Vec(30.0f, 16.0f), kd::CBrick::PhysicalStatic};
// Bricks of 4 x 2 pixels, 3 x 1.5 apart: each overlaps its neighbours.
const Layout kCrowd{100000, 340, Vec(4.0f, 2.0f), Vec(3.0f, 1.5f), kd::CBrick::PhysicalRestrainMovement};

/// One level played: its start, its frames and what the case checks after.
struct Run
{
    double StartMs = 0;
    double LongestMs = 0;
    std::string Failed; ///< empty when the case's checks hold
};

struct Case
{
    const char* Name;
    Layout Bricks;
    const char* DestroyHook; ///< of every brick
    const char* LevelScript;
    /// The case's checks once its frames ran: empty, or what went wrong.
    std::function<std::string(kd::CLevel&, const Said&, const Said& atStart)> Check;
};

std::string Expect(bool holds, const std::string& what) { return holds ? std::string() : what; }

int ScoreOf(kd::CLevel& level, const char* id)
{
    for (const auto& brick : level.GetBricks())
        if (brick->GetId() == id)
            return brick->GetScore();
    return -1;
}

const Case kCases[] = {
    {"destroy hooks", kSmall, "while true do end",
     "Wait(0) for i = 0, 299 do g_Level.GetBrick('b' .. i).SetDead(true) end",
     [](kd::CLevel& level, const Said& said, const Said&) {
         return Expect(level.EnumBricks() == 0, "the bricks did not all die") +
                Expect(said.Stops == 1, "not one report: " + std::to_string(said.Stops));
     }},
    {"CreateScript", kSmall, "",
     "for i = 1, 5000 do CreateScript(function() Wait(1e9) end) end\n"
     "Wait(0) local f = function() end while true do pcall(CreateScript, f) end",
     [](kd::CLevel&, const Said& said, const Said&) {
         return Expect(said.Stops == 1, "not one report: " + std::to_string(said.Stops));
     }},
    {"CreateBonus", kSmall, "", "for i = 1, 100000 do g_Level.CreateBonus('extra_life', 400, 300, 50) end",
     [](kd::CLevel&, const Said& said, const Said& atStart) {
         return Expect(atStart.Stops == 1 && said.Stops == 1, "the flood was not stopped once");
     }},
    {"AddExplosion", kSmall, "", "for i = 1, 100000 do g_Level.AddExplosion('mine_explosion', 400, 300) end",
     [](kd::CLevel&, const Said& said, const Said& atStart) {
         return Expect(atStart.Stops == 1 && said.Stops == 1, "the flood was not stopped once");
     }},
    {"log flood", kSmall, "", "local b = g_Level.GetBrick('b0') while true do b.SetPos(0/0, 0) end",
     [](kd::CLevel&, const Said& said, const Said&) {
         return Expect(said.NotANumber > 0, "no line said the place is no number") +
                Expect(said.Stops == 1, "not one report: " + std::to_string(said.Stops));
     }},
    {"dropped list", kSmall, "",
     "CreateScript(function()\n"
     "  local v = SafeBrickVectorT() local step = 16384\n"
     "  while step >= 1 do if pcall(v.resize, v.size() + step) then Wait(0) else step = math.floor(step / 2) end end\n"
     "  g_Level.GetBrick('b1').SetScore(v.size()) v = nil\n"
     "  local b, n = g_Level.GetBrick('b0'), 0\n"
     "  while true do Wait(0) local t = {} for i = 1, 1000 do t[i] = 'x' .. i end n = n + 1 b.SetScore(n) end\n"
     "end)",
     [](kd::CLevel& level, const Said& said, const Said&) {
         return Expect(ScoreOf(level, "b1") > 100000, "the list was not filled") +
                Expect(said.OutOfMemory == 0, "scripts ran out of memory " + std::to_string(said.OutOfMemory) + " times") +
                Expect(ScoreOf(level, "b0") >= 10, "the script did not go on after the list was dropped");
     }},
    {"Wait(NaN)", kSmall, "",
     "local b = g_Level.GetBrick('b0')\n"
     "CreateScript(function() local n = 0 while true do Wait(0) n = n + 1 b.SetScore(n) end end)\n"
     "for i = 1, 100000 do pcall(CreateScript, function() Wait(0/0) end) end",
     [](kd::CLevel& level, const Said& said, const Said&) {
         return Expect(said.Stops == 1, "not one report: " + std::to_string(said.Stops)) +
                Expect(ScoreOf(level, "b0") >= kFrames - 2, "the level's thread missed frames");
     }},
    {"moving bricks", kCrowd, "", "",
     [](kd::CLevel& level, const Said&, const Said&) {
         // The level lets only so many bricks move; the rest were made static.
         size_t moving = 0;
         for (const auto& brick : level.GetBricks())
             moving += brick->GetPhysicalState() != kd::CBrick::PhysicalStatic;
         const size_t left = level.EnumBricks();
         return Expect(moving == 0, std::to_string(moving) + " moving bricks did not die") +
                Expect(left == static_cast<size_t>(kCrowd.Count) - kd::limits::MaxMovingBricks,
                       std::to_string(static_cast<size_t>(kCrowd.Count) - left) + " bricks died, not the " +
                           std::to_string(kd::limits::MaxMovingBricks) + " that moved");
     }},
};

double MsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

/// The stock campaign, whose first level lends its background.
struct Stock
{
    kd::le::CCampaign Campaign;
    bool Ok = false;
    Stock()
    {
        Ok = Campaign.Load(std::string(kd::le::CCampaigns::StockFolder) + "/000001.tpk", false) &&
             Campaign.EnumLevels() > 0;
    }
};

/// The description of a case's level: hostile, or the plain one of its size.
void Describe(const Case& c, bool hostile, const kd::CBrickTemplate& brickTemplate, Stock& stock,
              kd::le::CLevelEntry& entry)
{
    entry.SetName(c.Name);
    entry.SetBackground(stock.Campaign.GetLevel(0)->GetBackground());
    kd::le::LevelData& data = entry.GetData();
    data.Layers.assign(1, kd::le::Layer());
    std::vector<kd::le::Brick>& bricks = data.Layers[0].Bricks;
    bricks.reserve(static_cast<size_t>(c.Bricks.Count));
    for (int i = 0; i < c.Bricks.Count; ++i)
    {
        kd::le::Brick d;
        d.SetTemplate(brickTemplate);
        d.Id = "b" + std::to_string(i);
        d.Size = c.Bricks.Size;
        d.Pos = Vec(20.0f + c.Bricks.Spacing.X * static_cast<float>(i % c.Bricks.Columns),
                    20.0f + c.Bricks.Spacing.Y * static_cast<float>(i / c.Bricks.Columns));
        d.PhysicalState = hostile ? c.Bricks.PhysicalState : kd::CBrick::PhysicalStatic;
        if (hostile && c.DestroyHook[0])
            d.Scripts[2] = c.DestroyHook;
        bricks.push_back(std::move(d));
    }
    data.Script = hostile ? c.LevelScript : "";
}

/// One frame as the application and the game window run it.
void Frame(kd::CLevel& level)
{
    kd::GetTimeManager().GetRoot()->Tick(kFrameMs);
    kd::physics::CPhysicsWorld& world = kd::physics::CPhysicsWorld::Instance();
    if (qv::core::CGroupTimer* physics = kd::GetTimeManager().GetTimer("physics"))
        world.Step(physics->GetFrameDelta());
    world.ProcessEvents();
    level.Update();
    level.HandleBallLoss();
}

Run Play(const Case& c, bool hostile, const kd::CBrickTemplate& brickTemplate, Stock& stock)
{
    Run run;
    kd::CGameWindow window;
    kd::CPlayer player{&window};
    player.SetCampaign(&stock.Campaign);
    boost::intrusive_ptr<kd::CLevel> level(new kd::CLevel(&window, &player));
    level->CreateShowTexts(nullptr, nullptr, nullptr);
    level->SetRect(qv::misc::Rect<float>(0.0f, 0.0f, 1024.0f, 768.0f)); // the playfield, as the game window sets it
    kd::le::CLevelEntry entry;
    Describe(c, hostile, brickTemplate, stock, entry);

    Seen() = Said();
    auto t0 = std::chrono::steady_clock::now();
    level->Init(entry);
    run.StartMs = MsSince(t0);
    const Said atStart = Seen();
    if (level->EnumBricks() != static_cast<unsigned>(c.Bricks.Count))
        run.Failed = "the level has " + std::to_string(level->EnumBricks()) + " bricks";
    for (int i = 0; i < kFrames; ++i)
    {
        t0 = std::chrono::steady_clock::now();
        Frame(*level);
        run.LongestMs = std::max(run.LongestMs, MsSince(t0));
    }
    if (hostile && run.Failed.empty())
        run.Failed = c.Check(*level, Seen(), atStart);
    level->Clear();
    kd::physics::CPhysicsWorld::Instance().Step(kFrameMs);
    kd::physics::CPhysicsWorld::Instance().ProcessEvents();
    return run;
}

uintmax_t LogSize(const std::filesystem::path& home)
{
    std::error_code ignored;
    for (const auto& e : std::filesystem::recursive_directory_iterator(home, ignored))
        if (e.path().filename() == "log.qvlog")
            return std::filesystem::file_size(e.path(), ignored);
    return 0;
}

int RunCases(const std::filesystem::path& home, const char* only)
{
    Stock stock;
    kd::BrickTemplatePtr brickTemplate = kd::FindBrickTemplate("red");
    if (!stock.Ok || !brickTemplate)
    {
        std::fprintf(stderr, "the stock campaign or the template \"red\" does not load\n");
        return 1;
    }
    std::printf("load at the start: %s\n", bench::Load().c_str());
    std::printf("%-14s %10s %10s %7s | %10s %10s %7s | %7s %9s  %s\n", "case", "start", "plain", "ratio", "longest",
                "plain", "ratio", "reports", "log bytes", "checks");
    int status = 0;
    for (const Case& c : kCases)
    {
        if (only && std::string(c.Name).find(only) == std::string::npos)
            continue;
        const uintmax_t logBefore = LogSize(home);
        const Run hostile = Play(c, true, *brickTemplate, stock);
        const Said said = Seen();
        const uintmax_t logAfter = LogSize(home);
        const Run plain = Play(c, false, *brickTemplate, stock);
        const bool met = hostile.LongestMs <= kFrameGoalMs && hostile.StartMs <= kStartGoalMs;
        std::printf("%-14s %7.1f ms %7.1f ms %6.2fx | %7.1f ms %7.1f ms %6.2fx | %7d %9ju  %s%s\n", c.Name,
                    hostile.StartMs, plain.StartMs, plain.StartMs / hostile.StartMs, hostile.LongestMs, plain.LongestMs,
                    plain.LongestMs / hostile.LongestMs, said.Reports, logAfter - logBefore,
                    hostile.Failed.empty() ? "ok" : hostile.Failed.c_str(), met ? "" : "  (goal NOT met)");
        std::fflush(stdout);
        if (!met || !hostile.Failed.empty())
            status = 1;
    }
    std::printf("load at the end: %s\n", bench::Load().c_str());
    std::printf("goal: no frame over %.0f ms and no level start over %.0f ms in any case: %s\n", kFrameGoalMs,
                kStartGoalMs, status == 0 ? "met" : "NOT met");
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    // --case=<part of a name> runs only the cases whose name holds it.
    const char* only = nullptr;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).rfind("--case=", 0) == 0)
            only = argv[i] + 7;
    qv::core::SetAlertCaptureHook([](const std::string&, const std::string&) {});
    qv::diag::CLog::Instance().SetObserver([](const char*, int, const std::string& text) {
        ++Seen().LogLines;
        if (text.find("is not a number") != std::string::npos)
            ++Seen().NotANumber;
    });
    qvbind::CHost::SetErrorReportObserver([](qvbind::CHost&, const std::string& text) {
        ++Seen().Reports;
        if (text.find("script stopped") != std::string::npos)
            ++Seen().Stops;
        if (text.find("not enough memory") != std::string::npos)
            ++Seen().OutOfMemory;
    });
    // The level API's refusals and the level scripts' Error go to the
    // standard error stream, and a flood of them is part of some cases.
    if (!std::freopen("/dev/null", "w", stderr))
        return 1;

    const int status = bench::WithRealGame("hostile", [only](const std::filesystem::path& home) {
        std::srand(1);
        return RunCases(home, only);
    });
    qvbind::CHost::SetErrorReportObserver(nullptr);
    qv::diag::CLog::Instance().SetObserver(nullptr);
    qv::core::SetAlertCaptureHook(nullptr);
    return status;
}
