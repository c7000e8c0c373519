// A level script's walk over every element of a list, with each kind of
// position scripts keep in the level's lists: the cost of a walk over 10,000
// elements against the same walk over 1,000 (the reference, in the same run).
// A position that checks itself in constant time makes the walk cost in
// proportion to its length, a ratio near 10; one that finds its entry again by
// walking the list from its start makes it quadratic, a ratio near 100.
//
// The game application is started for real on SDL's offscreen driver with
// the data set the build made (bin/data/game.pack: the shipped helpers and
// brick templates, the level API), as the hostile-level benchmark starts it.
// Each case walks, five times, over every element of a level of that many
// still bricks side by side, all in one brick union, built by the level's
// Init (a level of its own for each case and size), with
//   (a) the brick cursor of GetAllBricks,
//   (b) the object iterator of GetBricks,
//   (c) the positions of a list of its own (SafeBrickVectorT, the union's
//       handles).
// The level is played frame by frame as the game plays it;
// a walk goes on over as many frames as it needs, a few milliseconds of each
// (a frame's script budget would stop a long walk), and the script measures
// the processor time of its walking only, with os.clock. Figures: the median
// walk of each size and their ratio. Checks: each walk visited every element
// of its list (a walk that a frame's budget stopped never reports).
//
// Goal: a ratio of at most 20 for each case; the exit status is 1 when one
// misses it or fails a check.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "LoadAverage.h"
#include "Median.h"
#include "RealGame.h"
#include "RealLevel.h"
#include "game/campaign/BrickTemplate.h"
#include "game/campaign/Campaign.h"
#include "game/campaign/LevelData.h"
#include "game/campaign/ObjectDescriptions.h"
#include "game/play/bricks/Brick.h"
#include "game/play/world/Level.h"
#include "game/play/world/Physics.h"
#include "game/play/world/PlayerState.h"
#include "game/screens/GameWindow.h"
#include "game/services/GameHelpers.h"
#include "qv/core/PlatformServices.h"
#include "qv/core/TimeManager.h"
#include "qv/lua/Lua.h"
#include "qv/lua/qvbind/Host.h"

namespace {

constexpr float kFrameMs = 1000.0f / 60.0f;
constexpr int kWalks = 5;
constexpr int kSmall = 1000;
constexpr int kLarge = 10000;
constexpr double kGoal = 20.0;
/// Frames a level may take for all its walks: quadratic walks over 10,000
/// elements take a few thousand.
constexpr int kMaxFrames = 20000;

/// One kind of position: how the script makes it at the first element, asks
/// whether it is past the last and steps to the next element.
struct Case
{
    const char* Key;
    const char* Name;
    const char* Start;
    const char* More;
    const char* Step;
};

const Case kCases[] = {
    {"a", "GetAllBricks cursor", "local it = g_Level.GetAllBricks()", "not it.IsEnd()", "it.Next()"},
    {"b", "GetBricks iterator", "local it = g_Level.GetBricks()", "not it.IsEnd()", "local v = it.Get() it.Next()"},
    {"c", "SafeBrickVectorT positions", "local p = own.begin()", "p ~= own._end()", "local v = p.value p.inc()"},
};

/// The level script of a case: kWalks walks. A walk steps in blocks of 10
/// for at most 2 ms of a frame, then waits for the next one; only the blocks
/// are timed. The results go to the global `results` of the level script's
/// own environment: results.counts and results.times (seconds) of each walk,
/// and results.done.
std::string LevelScript(const Case& c)
{
    return std::string("local own = g_Level.PrivateGetBrickUnion('all')\n"
                       "results = {counts = {}, times = {}}\n"
                       "for r = 1, ") + std::to_string(kWalks) + " do\n"
           "  Wait(0)\n"
           "  " + c.Start + "\n"
           "  local n, spent = 0, 0\n"
           "  while true do\n"
           "    local t0 = os.clock()\n"
           "    repeat\n"
           "      local k = 0\n"
           "      while k < 10 and " + c.More + " do " + c.Step + " k = k + 1 end\n"
           "      n = n + k\n"
           "    until k < 10 or os.clock() - t0 > 0.002\n"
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
};
Said& Seen()
{
    static Said said;
    return said;
}

/// `count` still bricks of 4 x 2 pixels, 1 pixel apart, 196 to a row, all in
/// the union "all".
void Describe(int count, const kd::CBrickTemplate& brickTemplate, bench::StockCampaign& stock,
              kd::le::CLevelEntry& entry)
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
        bricks.push_back(std::move(d));
    }
}

/// What a case's walks over one list gave.
struct Walks
{
    std::vector<double> Counts;
    std::vector<double> Seconds;
};

/// The numbers 1..kWalks of the table on top of the stack.
std::vector<double> Numbers(lua_State* L)
{
    std::vector<double> numbers;
    for (int i = 1; lua_istable(L, -1) && i <= kWalks; ++i)
    {
        lua_rawgeti(L, -1, i);
        if (lua_isnumber(L, -1))
            numbers.push_back(lua_tonumber(L, -1));
        lua_pop(L, 1);
    }
    return numbers;
}

/// Reads the script's results into `walks`; whether it has finished.
bool ReadResults(kd::CLevel& level, Walks& walks)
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
        lua_getfield(L, -1, "results");
        if (lua_istable(L, -1))
        {
            lua_getfield(L, -1, "counts");
            walks.Counts = Numbers(L);
            lua_getfield(L, -2, "times");
            walks.Seconds = Numbers(L);
            lua_getfield(L, -3, "done");
            done = lua_toboolean(L, -1) != 0;
        }
    }
    lua_settop(L, top);
    return done;
}

/// A level of `count` bricks played until its script has walked as the case
/// walks; what went wrong ("" when nothing).
std::string Play(const Case& c, int count, const kd::CBrickTemplate& brickTemplate, bench::StockCampaign& stock,
                 Walks& walks)
{
    kd::CGameWindow window;
    kd::CPlayer player{&window};
    player.SetCampaign(&stock.Campaign);
    boost::intrusive_ptr<kd::CLevel> level(new kd::CLevel(&window, &player));
    level->CreateShowTexts(nullptr, nullptr, nullptr);
    level->SetRect(qv::misc::Rect<float>(0.0f, 0.0f, 1024.0f, 768.0f));
    kd::le::CLevelEntry entry;
    Describe(count, brickTemplate, stock, entry);
    entry.GetData().Script = LevelScript(c);
    Seen() = Said();
    level->Init(entry);
    std::string failed;
    if (level->EnumBricks() != static_cast<unsigned>(count))
        failed = "the level has " + std::to_string(level->EnumBricks()) + " bricks; ";
    bool done = false;
    int frames = 0;
    for (; failed.empty() && !done && Seen().Stops == 0 && frames < kMaxFrames; ++frames)
    {
        bench::PlayFrame(*level, kFrameMs);
        done = ReadResults(*level, walks);
    }
    if (Seen().Stops > 0)
        failed += "the frame's budget stopped the script; ";
    else if (failed.empty() && !done)
        failed = "the walks did not finish in " + std::to_string(frames) + " frames; ";
    level->Clear();
    kd::physics::CPhysicsWorld::Instance().Step(kFrameMs);
    kd::physics::CPhysicsWorld::Instance().ProcessEvents();
    return failed.empty() ? failed : std::to_string(count) + " bricks: " + failed;
}

/// "" when every walk of `w` visited `count` elements and all were timed.
std::string CheckWalks(const Walks& w, int count)
{
    if (w.Counts.size() != static_cast<size_t>(kWalks) || w.Seconds.size() != static_cast<size_t>(kWalks))
        return "not every walk over " + std::to_string(count) + " finished";
    for (double n : w.Counts)
        if (n != count)
            return "a walk over " + std::to_string(count) + " visited " + std::to_string(static_cast<long>(n));
    return "";
}

int RunCases()
{
    bench::StockCampaign stock;
    kd::BrickTemplatePtr brickTemplate = kd::FindBrickTemplate("red");
    if (!stock.Ok || !brickTemplate)
    {
        std::printf("the stock campaign or the template \"red\" does not load\n");
        return 1;
    }
    std::printf("load at the start: %s\n", bench::Load().c_str());
    std::printf("walks over every element (median of %d, the script's processor time); reference: %d elements\n",
                kWalks, kSmall);
    std::printf("%-28s %12s %12s %9s %9s %7s  %s\n", "case", "1,000", "10,000", "per elem", "ratio", "goal",
                "checks");
    int status = 0;
    for (const Case& c : kCases)
    {
        Walks small, large;
        std::string checks = Play(c, kSmall, *brickTemplate, stock, small);
        checks += Play(c, kLarge, *brickTemplate, stock, large);
        for (const std::string& check : {CheckWalks(small, kSmall), CheckWalks(large, kLarge)})
            checks += check.empty() ? "" : check + "; ";
        const double smallMs = bench::Median(small.Seconds) * 1e3, largeMs = bench::Median(large.Seconds) * 1e3;
        const double ratio = smallMs > 0.0 ? largeMs / smallMs : 0.0;
        const bool met = checks.empty() && ratio > 0.0 && ratio <= kGoal;
        std::printf("%-28s %9.3f ms %9.3f ms %6.0f ns %8.1fx %7s  %s%s\n", c.Name, smallMs, largeMs,
                    largeMs * 1e6 / kLarge, ratio, ("<= " + std::to_string(static_cast<int>(kGoal))).c_str(),
                    checks.empty() ? "ok" : checks.c_str(),
                    met ? "" : "  (goal NOT met)");
        std::fflush(stdout);
        if (!met)
            status = 1;
    }
    std::printf("load at the end: %s\n", bench::Load().c_str());
    std::printf("goal: every walk grows at most %.0f times from %d to %d elements: %s\n", kGoal, kSmall,
                kLarge, status == 0 ? "met" : "NOT met");
    return status;
}

} // namespace

int main()
{
    qv::core::SetAlertCaptureHook([](const std::string&, const std::string&) {});
    qvbind::CHost::SetErrorReportObserver([](qvbind::CHost&, const std::string& text) {
        if (text.find("script stopped") != std::string::npos)
            ++Seen().Stops;
    });
    const int status = bench::WithRealGame("position_walk", [](const std::filesystem::path&) { return RunCases(); });
    qvbind::CHost::SetErrorReportObserver(nullptr);
    qv::core::SetAlertCaptureHook(nullptr);
    return status;
}
