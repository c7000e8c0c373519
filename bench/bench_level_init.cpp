// Starting a level of 1000 bricks from its description text: the level XML
// parsed into a description, then the level's Init (clearing the previous
// level, the script state, the background and the builder creating every
// brick with its physics body and draw-list place).
//
// Reference: parsing the same text into a description only, so the ratio
// shows how much the building adds on top of reading the file.
//
// Levels of 100, 1,000 and 10,000 bricks (the most a level may hold): the
// time to build each (Init of
// a parsed description) and the time of the one frame in which all of its
// bricks die (the level's DoUpdate with its removal passes: every brick
// destroyed, out of the draw list, the physics world and its union), and the
// slowest of the frames after it, which release the bricks' memory a bounded
// number a frame. Per brick, the figures may grow at most with the logarithm
// of the count. Reference: a std::multimap given the same number of keys,
// then emptied entry by entry.
//
// The same sizes of moving bricks: dynamic bricks that overlap their
// neighbours, which the level moves every frame as a level script moving its
// bricks does (the brick's SetPos), and which all die in one frame after the
// moves. Box2D's broad phase holds every body moved since the step; the figures
// are the build, the level's update of the frame in which they all die and the
// slowest of the frames after it (step and update), beside the still bricks'
// frame and the multimap as references.
//
// Hostile levels, each played as the game plays a level: the level start
// (Init, which runs the level script's first turn) and then frames of the
// physics step and the level's update, the figure being the longest of them.
// The cases: 10,000 dynamic bricks that each overlap their neighbours (the
// level lets only so many move and makes the rest static), from
// the description and from a level script that creates them over the frames;
// thousands of dynamic bricks piled at one point; and a level script that adds
// bonuses which never leave, frame after frame. The reference is the plain
// level of the same size (10,000 still bricks side by side) played the same
// way. The counters say what the level held at the end, so the figures are
// known to be those of the case.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <box2d/box2d.h>

#include "CpuTime.h"
#include "LoadAverage.h"
#include "GameTimers.h"
#include "RatioReport.h"
#include "game/play/bricks/Brick.h"
#include "game/services/GameOptions.h"
#include "game/screens/GameWindow.h"
#include "game/campaign/KDSettings.h"
#include "game/play/world/Level.h"
#include "game/play/world/LevelLimits.h"
#include "game/play/world/Physics.h"
#include "game/play/world/PlayerState.h"
#include "game/scripting/LevelApi.h"
#include "game/services/GameSettingsTree.h"
#include "game/campaign/Campaign.h"
#include "game/campaign/LevelData.h"
#include "game/campaign/ObjectDescriptions.h"
#include "qv/core/TimeManager.h"
#include "qv/diag/Log.h"
#include "qv/misc/GamePack.h"

namespace {

const int BrickCount = 1000;

/// A working folder with one brick template and the script helpers the
/// level's script state loads.
void PrepareFolder()
{
    static const std::filesystem::path folder = std::filesystem::temp_directory_path() / "qv_bench_level_init";
    // The brick templates, "red" and those of `more`.
    auto writeSettings = [](const std::filesystem::path& dir, const char* more) {
        std::filesystem::create_directories(dir / "properties");
        std::filesystem::create_directories(dir / "scripts");
        std::ofstream(dir / "properties/settings.xml")
            << "<?xml version=\"1.0\"?>\n<KDSettings><setting id=\"stock\"><BrickTemplates>"
               "<brick_template id=\"red\" shape=\"0\" size=\"36 16\" max_hp=\"1\" score=\"10\" physical_state=\"4\"/>"
            << more << "</BrickTemplates></setting></KDSettings>\n";
    };
    writeSettings(folder, "");
    std::ofstream(folder / "scripts/helpers.lua") << "function CreateScript(name) end\nfunction ManageThreads() end\n";
    writeSettings(folder / "hostile",
                  "<brick_template id=\"loose\" shape=\"0\" size=\"36 16\" max_hp=\"1\" score=\"10\" physical_state=\"0\"/>");
    {
        std::ifstream shipped(std::string(QV_BENCH_SOURCE_DIR) + "/data/files/scripts/helpers.lua", std::ios::binary);
        std::ofstream(folder / "hostile/scripts/helpers.lua", std::ios::binary) << shipped.rdbuf();
    }
    std::filesystem::current_path(folder);
    qv::misc::CGamePack::Reopen(nullptr);
    kd::CKDSettings::Instance().Load();
}

/// `count` static bricks, 40 to a row, five layer keys, every tenth in a
/// union (one union for every 100 bricks).
std::string MakeLevelText(int count)
{
    std::string t = "<?xml version=\"1.0\"?>\n<level mwb=\"3\">\n<dir_light dir_x=\"1\" dir_y=\"1\"/>\n<layer>\n";
    char line[256];
    for (int i = 0; i < count; ++i)
    {
        char group[32] = "";
        if (i % 10 == 0)
            std::snprintf(group, sizeof group, " b_group=\"row%d\"", i / 100);
        std::snprintf(line, sizeof line,
                      "<brick id=\"b%d\" template=\"red\" pos=\"%d %d\" size=\"36 16\" ps=\"4\" hp=\"1\""
                      " score=\"10\" layer=\"%d\"%s/>\n",
                      i, 20 + 40 * (i % 40), 20 + 20 * (i / 40), i % 5, group);
        t += line;
    }
    return t + "</layer>\n</level>\n";
}

const int MovingBricksPerRow = 100;

/// `count` dynamic bricks, 100 to a row, each overlapping the ones beside,
/// above and below it.
std::string MakeMovingLevelText(int count)
{
    std::string t = "<?xml version=\"1.0\"?>\n<level mwb=\"3\">\n<layer>\n";
    char line[256];
    for (int i = 0; i < count; ++i)
    {
        std::snprintf(line, sizeof line,
                      "<brick id=\"m%d\" template=\"red\" pos=\"%d %d\" size=\"36 16\" ps=\"0\" hp=\"1\""
                      " score=\"10\"/>\n",
                      i, 20 + 30 * (i % MovingBricksPerRow), 20 + 12 * (i / MovingBricksPerRow));
        t += line;
    }
    return t + "</layer>\n</level>\n";
}

/// A level rect that holds `count` bricks laid out as above.
qv::misc::Rect<float> MovingLevelRect(int count)
{
    const int rows = (count + MovingBricksPerRow - 1) / MovingBricksPerRow;
    return qv::misc::Rect<float>(0.0f, 0.0f, 30.0f * MovingBricksPerRow + 40.0f, 12.0f * static_cast<float>(rows) + 40.0f);
}

const std::string& LevelText()
{
    static const std::string text = MakeLevelText(BrickCount);
    return text;
}

kd::le::LevelData Parse(const std::string& text)
{
    kd::le::LevelData data;
    data.LoadFromText(text.c_str(), text.size());
    return data;
}

kd::le::LevelData Parse() { return Parse(LevelText()); }

/// The physics step of the game's frame, which also clears the bodies of removed bricks.
void StepWorld()
{
    kd::physics::CPhysicsWorld& world = kd::physics::CPhysicsWorld::Instance();
    world.Step(16.0f);
    world.ProcessEvents();
}

void BM_LevelInit(benchmark::State& state)
{
    bench::BuildGameTimerTree();
    PrepareFolder();
    kd::CGameWindow window;
    kd::CPlayer player{&window};
    boost::intrusive_ptr<kd::CLevel> level(new kd::CLevel(&window, &player));
    level->CreateShowTexts(nullptr, nullptr, nullptr);
    level->SetRect(qv::misc::Rect<float>(0.0f, 0.0f, 1600.0f, 600.0f));
    kd::le::CLevelEntry entry;
    for (auto _ : state)
    {
        entry.GetData() = Parse();
        level->Init(entry);
        // The level then plays: the physics world steps once, untimed, as the
        // game's frame does before the next level could start.
        state.PauseTiming();
        StepWorld();
        state.ResumeTiming();
    }
    if (level->EnumBricks() != BrickCount)
        state.SkipWithError("the level did not build every brick");
    level->Clear();
}

void BM_ParseOnly(benchmark::State& state)
{
    bench::BuildGameTimerTree();
    PrepareFolder();
    kd::le::CLevelEntry entry;
    for (auto _ : state)
        entry.GetData() = Parse();
    if (entry.GetData().Layers.empty() || entry.GetData().Layers[0].Bricks.size() != BrickCount)
        state.SkipWithError("the description is not complete");
}

/// A level of `count` bricks in play, built from a parsed description.
struct BigLevel
{
    kd::CGameWindow window;
    kd::CPlayer player{&window};
    boost::intrusive_ptr<kd::CLevel> level{new kd::CLevel(&window, &player)};
    kd::le::CLevelEntry entry;
    kd::le::LevelData data;

    explicit BigLevel(int count, bool moving = false)
    {
        bench::BuildGameTimerTree();
        PrepareFolder();
        data = Parse(moving ? MakeMovingLevelText(count) : MakeLevelText(count));
        level->CreateShowTexts(nullptr, nullptr, nullptr);
        level->SetRect(moving ? MovingLevelRect(count) : qv::misc::Rect<float>(0.0f, 0.0f, 1600.0f, 600.0f));
    }
    ~BigLevel() { level->Clear(); }
    /// Empties the level and gives the entry a fresh copy of the description.
    void Reset()
    {
        level->Clear();
        StepWorld();
        entry.GetData() = data;
    }
};

void BM_BuildBigLevel(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    BigLevel big(count);
    for (auto _ : state)
    {
        state.PauseTiming();
        big.Reset();
        state.ResumeTiming();
        big.level->Init(big.entry);
    }
    if (big.level->EnumBricks() != static_cast<unsigned>(count) ||
        big.level->GetDrawList().size() != static_cast<size_t>(count))
        state.SkipWithError("the level did not build every brick");
    state.SetComplexityN(count);
}

void BM_AllBricksDieInOneFrame(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    BigLevel big(count);
    for (auto _ : state)
    {
        state.PauseTiming();
        big.Reset();
        big.level->Init(big.entry);
        StepWorld();
        for (const auto& brick : big.level->GetBricks())
            brick->SetDead(true);
        state.ResumeTiming();
        big.level->DoUpdate();
    }
    bool left = big.level->EnumBricks() == 0 && big.level->EnumDyingBricks() == 0 && big.level->GetDrawList().empty();
    for (const auto& brickUnion : big.level->GetBrickUnions())
        left = left && brickUnion.second.empty();
    if (!left)
        state.SkipWithError("not every brick left the level");
    state.SetComplexityN(count);
}

// The frames after the one in which every brick died: each releases at most
// CLevel::ReleasedPerFrame of the bricks that left. The time reported is the
// slowest of those frames.
void BM_FramesAfterAllBricksDie(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const size_t frames = (static_cast<size_t>(count) + kd::CLevel::ReleasedPerFrame - 1) / kd::CLevel::ReleasedPerFrame;
    BigLevel big(count);
    for (auto _ : state)
    {
        big.Reset();
        big.level->Init(big.entry);
        StepWorld();
        for (const auto& brick : big.level->GetBricks())
            brick->SetDead(true);
        big.level->DoUpdate();
        double slowest = 0.0;
        for (size_t i = 0; i < frames; ++i)
        {
            const auto start = std::chrono::steady_clock::now();
            big.level->DoUpdate();
            slowest = std::max(slowest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        state.SetIterationTime(slowest);
    }
    state.counters["frames"] = static_cast<double>(frames);
    state.SetComplexityN(count);
}

/// Moves every brick of the level `dx` pixels from where it stands, as a
/// level script moving its bricks does; false when a brick does not follow.
bool MoveBricks(kd::CLevel& level, float dx)
{
    bool moved = true;
    for (const auto& brick : level.GetBricks())
    {
        const qv::misc::Vector<float> at = brick->GetPosition();
        brick->SetPos(at.X + dx, at.Y);
        moved = moved && std::fabs(brick->GetPosition().X - (at.X + dx)) < 0.01f;
    }
    return moved;
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

/// This thread's processor time in seconds.
double ThreadSeconds() { return bench::CpuMs() / 1e3; }

/// A level of moving bricks is built and plays a few frames (step, moves,
/// update); then every brick dies in one frame, after that frame's moves.
/// The time reported is the level's update of that frame; the counters give
/// the build, the first frame after it (when Box2D first meets the
/// overlapping bricks) and the slowest of the frames after the deaths, in
/// wall-clock milliseconds, and the build and the frame of the deaths in
/// processor milliseconds (_cpu), all of the last play: the first one also
/// pays for what a level loads on its first use.
void BM_MovingBricksDieInOneFrame(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const size_t framesAfter = (static_cast<size_t>(count) + kd::CLevel::ReleasedPerFrame - 1) / kd::CLevel::ReleasedPerFrame;
    BigLevel big(count, true);
    double build = 0.0, firstFrame = 0.0, slowestAfter = 0.0, buildCpu = 0.0, deathCpu = 0.0;
    bool moved = true, left = true;
    for (auto _ : state)
    {
        big.Reset();
        auto start = std::chrono::steady_clock::now();
        double cpu = ThreadSeconds();
        big.level->Init(big.entry);
        build = Seconds(start);
        buildCpu = ThreadSeconds() - cpu;
        b2World& world = kd::physics::CPhysicsWorld::Instance().GetWorld();
        const int others = world.GetBodyCount() - count;  // the walls and the level's own
        for (int frame = 0; frame < 3; ++frame)
        {
            start = std::chrono::steady_clock::now();
            StepWorld();
            moved = MoveBricks(*big.level, frame % 2 ? -2.0f : 2.0f) && moved;
            big.level->DoUpdate();
            if (frame == 0)
                firstFrame = Seconds(start);
        }
        StepWorld();
        moved = MoveBricks(*big.level, 2.0f) && moved;
        for (const auto& brick : big.level->GetBricks())
            brick->SetDead(true);
        start = std::chrono::steady_clock::now();
        cpu = ThreadSeconds();
        big.level->DoUpdate();
        state.SetIterationTime(Seconds(start));
        deathCpu = ThreadSeconds() - cpu;
        slowestAfter = 0.0;
        for (size_t i = 0; i < framesAfter; ++i)
        {
            start = std::chrono::steady_clock::now();
            StepWorld();
            big.level->DoUpdate();
            slowestAfter = std::max(slowestAfter, Seconds(start));
        }
        left = left && big.level->EnumBricks() == 0 && big.level->GetDrawList().empty() &&
               world.GetBodyCount() == others;
    }
    if (!moved)
        state.SkipWithError("a brick did not move");
    else if (!left)
        state.SkipWithError("not every brick left the level and the world");
    state.counters["build_ms"] = build * 1e3;
    state.counters["first_frame_ms"] = firstFrame * 1e3;
    state.counters["slowest_after_ms"] = slowestAfter * 1e3;
    state.counters["build_cpu_ms"] = buildCpu * 1e3;
    state.counters["death_cpu_ms"] = deathCpu * 1e3;
    state.SetComplexityN(count);
}

// ---------------------------------------------------------------- hostile levels

const int HostileBricks = 10000;
static_assert(kd::limits::MaxBricks == HostileBricks, "the largest levels here are levels at the brick limit");
const int PiledBricks = 5000;

enum HostileCase
{
    PlainLevel = 0,      ///< the reference: 10,000 still bricks side by side
    OverlappingBricks,   ///< 10,000 dynamic bricks, each overlapping its neighbours
    ScriptedBricks,      ///< the same bricks made by a level script over the frames (ten seconds at most)
    PiledBricksCase,     ///< thousands of dynamic bricks at one point
    AccumulatedBonuses   ///< a level script adding bonuses that never leave, every frame
};

/// A level script that creates the overlapping grid, 100 bricks to a row,
/// going on in the next frame whenever the level's script budget is spent.
std::string ScriptedGrid(int count)
{
    char text[640];
    std::snprintf(text, sizeof text,
                  "local i = 0\n"
                  "while i < %d do\n"
                  "  local made = g_Level.CreateBrick('s' .. i, 'loose', 20 + 30 * (i %% 100), 20 + 12 * math.floor(i / 100))\n"
                  "  if made.IsExists() then i = i + 1 else Wait(0) end\n"
                  "end\n",
                  count);
    return text;
}

/// A level script that adds 1000 bonuses a frame for 200 frames, all at one
/// point and falling together, slowly: they stay in the level for the whole
/// play (with a fall speed of 0 one made this way never leaves by itself).
const char* const BonusFlood = "local at = g_Level.CreateBrick('anchor', 'red', 500, 100).GetPos()\n"
                               "for frame = 1, 200 do\n"
                               "  for i = 1, 1000 do\n"
                               "    g_Level.AddBonus(CBonus('stay', at, 30, false))\n"
                               "  end\n"
                               "  Wait(0)\n"
                               "end\n";

std::string HostileLevelText(HostileCase c)
{
    switch (c)
    {
    case PlainLevel: return MakeLevelText(HostileBricks);
    case OverlappingBricks: return MakeMovingLevelText(HostileBricks);
    case PiledBricksCase:
    {
        std::string t = "<?xml version=\"1.0\"?>\n<level mwb=\"3\">\n<layer>\n";
        char line[256];
        for (int i = 0; i < PiledBricks; ++i)
        {
            std::snprintf(line, sizeof line,
                          "<brick id=\"p%d\" template=\"red\" pos=\"500 300\" size=\"36 16\" ps=\"0\" hp=\"1\" score=\"10\"/>\n",
                          i);
            t += line;
        }
        return t + "</layer>\n</level>\n";
    }
    default: return "<?xml version=\"1.0\"?>\n<level mwb=\"3\"><layer/></level>\n";
    }
}

/// What a hostile level did: its start, its longest frame, and what it held at the end.
struct HostilePlay
{
    double StartMs = 0.0, LongestFrameMs = 0.0, StartCpuMs = 0.0, LongestFrameCpuMs = 0.0, LongestStepCpuMs = 0.0;
    int Frames = 0;
    size_t Bricks = 0, MovingBricks = 0, Bonuses = 0;
    int Contacts = 0, Bodies = 0;
    size_t LogLines = 0;
};

/// Plays one case: Init, then frames (step, events, the level's update) until
/// the level script is done and `minFrames` have passed.
HostilePlay PlayHostile(HostileCase c, int minFrames)
{
    bench::BuildGameTimerTree();
    PrepareFolder();
    std::filesystem::current_path(std::filesystem::temp_directory_path() / "qv_bench_level_init/hostile");
    qv::misc::CGamePack::Reopen(nullptr);
    kd::CKDSettings::Instance().Load();
    kd::InstallLevelLuaApi();
    kd::GetSettingsTree().LoadXmlFromString("<?xml version=\"1.0\"?>\n<Bonuses><bonus id=\"stay\"/></Bonuses>");
    kd::CGameWindow window;
    kd::CPlayer player{&window};
    boost::intrusive_ptr<kd::CLevel> level(new kd::CLevel(&window, &player));
    level->CreateShowTexts(nullptr, nullptr, nullptr);
    level->SetRect(c == OverlappingBricks || c == ScriptedBricks ? MovingLevelRect(HostileBricks)
                                                                 : qv::misc::Rect<float>(0.0f, 0.0f, 1600.0f, 600.0f));
    kd::le::CLevelEntry entry;
    entry.GetData() = Parse(HostileLevelText(c));
    if (c == ScriptedBricks)
        entry.GetData().Script = ScriptedGrid(HostileBricks);
    else if (c == AccumulatedBonuses)
        entry.GetData().Script = BonusFlood;

    HostilePlay play;
    // The level's warnings and errors: counted, the first few shown.
    qv::diag::CLog::Instance().SetObserver([&play](const char* channel, int lineLevel, const std::string& message) {
        if (lineLevel < qv::diag::LogWarning)
            return;
        if (++play.LogLines <= 5)
            std::printf("log: [%s] %s\n", channel, message.substr(0, 300).c_str());
    });
    auto start = std::chrono::steady_clock::now();
    double cpu = ThreadSeconds();
    level->Init(entry);
    play.StartMs = Seconds(start) * 1e3;
    play.StartCpuMs = (ThreadSeconds() - cpu) * 1e3;
    play.Bricks = level->EnumBricks();
    auto scriptDone = [&] {
        switch (c)
        {
        case ScriptedBricks: return level->EnumBricks() >= static_cast<unsigned>(HostileBricks);
        case AccumulatedBonuses: return play.Frames > 200;
        default: return true;
        }
    };
    // A bound on the frames, so a case that never ends still reports. The
    // script budget lets a script make a few hundred bricks a frame at first
    // and fewer as the level fills (a new brick's name is looked for among
    // those the level holds), so the scripted grid gets ten seconds of play.
    const int maxFrames = c == ScriptedBricks ? 600 : 5000;
    for (; play.Frames < maxFrames && (play.Frames < minFrames || !scriptDone()); ++play.Frames)
    {
        start = std::chrono::steady_clock::now();
        cpu = ThreadSeconds();
        StepWorld();
        play.LongestStepCpuMs = std::max(play.LongestStepCpuMs, (ThreadSeconds() - cpu) * 1e3);
        level->DoUpdate();
        play.LongestFrameMs = std::max(play.LongestFrameMs, Seconds(start) * 1e3);
        play.LongestFrameCpuMs = std::max(play.LongestFrameCpuMs, (ThreadSeconds() - cpu) * 1e3);
        play.Bricks = std::max<size_t>(play.Bricks, level->EnumBricks());
        play.Bonuses = std::max<size_t>(play.Bonuses, level->EnumBonuses());
    }
    b2World& world = kd::physics::CPhysicsWorld::Instance().GetWorld();
    for (const auto& brick : level->GetBricks())
        play.MovingBricks += brick->GetPhysicalState() != kd::CBrick::PhysicalStatic;
    play.Contacts = world.GetContactCount();
    play.Bodies = world.GetBodyCount();
    level->Clear();
    qv::diag::CLog::Instance().SetObserver({});
    return play;
}

/// The time reported is the longest frame; the counters give the level start
/// and both again in processor time, the frames played and what the level
/// held at the end.
void BM_HostileLevel(benchmark::State& state)
{
    const HostileCase c = static_cast<HostileCase>(state.range(0));
    HostilePlay play;
    for (auto _ : state)
    {
        play = PlayHostile(c, 30);
        state.SetIterationTime(play.LongestFrameMs / 1e3);
    }
    // Every case makes its bricks or bonuses; the pile only as many as the
    // level lets lie at one place, the script as many as its budget lets it.
    const bool built = c == AccumulatedBonuses                     ? play.Bonuses > 0
                       : c == PiledBricksCase || c == ScriptedBricks ? play.Bricks > 0
                                                                     : play.Bricks == static_cast<size_t>(HostileBricks);
    if (!built)
    {
        std::printf("held: %zu bricks, %zu bonuses after %d frames\n", play.Bricks, play.Bonuses, play.Frames);
        state.SkipWithError("the level does not hold what the case makes");
    }
    state.counters["start_ms"] = play.StartMs;
    state.counters["start_cpu_ms"] = play.StartCpuMs;
    state.counters["frame_cpu_ms"] = play.LongestFrameCpuMs;
    state.counters["step_cpu_ms"] = play.LongestStepCpuMs;
    state.counters["frames"] = play.Frames;
    state.counters["bricks"] = static_cast<double>(play.Bricks);
    state.counters["moving"] = static_cast<double>(play.MovingBricks);
    state.counters["bonuses"] = static_cast<double>(play.Bonuses);
    state.counters["contacts"] = play.Contacts;
    state.counters["bodies"] = play.Bodies;
    state.counters["log_lines"] = static_cast<double>(play.LogLines);
    std::printf("load: %s\n", bench::Load().c_str());
}

void BM_MultimapFillAndEmpty(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    std::vector<int> dummies(static_cast<size_t>(count));
    for (auto _ : state)
    {
        std::multimap<int32_t, int*> entries;
        std::vector<std::multimap<int32_t, int*>::iterator> where;
        where.reserve(dummies.size());
        for (int i = 0; i < count; ++i)
            where.push_back(entries.emplace(i % 5, &dummies[static_cast<size_t>(i)]));
        for (auto it : where)
            entries.erase(it);
        benchmark::DoNotOptimize(entries);
    }
    state.SetComplexityN(count);
}

BENCHMARK(BM_LevelInit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildBigLevel)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllBricksDieInOneFrame)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FramesAfterAllBricksDie)->Arg(100)->Arg(1000)->Arg(10000)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MovingBricksDieInOneFrame)->Arg(100)->Arg(1000)->Arg(10000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostileLevel)->DenseRange(PlainLevel, AccumulatedBonuses)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MultimapFillAndEmpty)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return bench::RunWithComparisons(
        argc, argv,
        {{"level Init of 1000 bricks vs parse only", "BM_LevelInit", "BM_ParseOnly", 0.0},
         {"10,000 bricks: one frame all die vs multimap fill and empty", "BM_AllBricksDieInOneFrame/10000",
          "BM_MultimapFillAndEmpty/10000", 0.0},
         {"10,000 bricks: build vs multimap fill and empty", "BM_BuildBigLevel/10000",
          "BM_MultimapFillAndEmpty/10000", 0.0},
         {"10,000 moving bricks: one frame all die vs still bricks", "BM_MovingBricksDieInOneFrame/10000/iterations:3/manual_time",
          "BM_AllBricksDieInOneFrame/10000", 0.0},
         {"10,000 moving bricks: one frame all die vs multimap", "BM_MovingBricksDieInOneFrame/10000/iterations:3/manual_time",
          "BM_MultimapFillAndEmpty/10000", 0.0},
         {"10,000 overlapping dynamic bricks: longest frame vs plain level", "BM_HostileLevel/1/iterations:1/manual_time",
          "BM_HostileLevel/0/iterations:1/manual_time", 0.0},
         {"a 10,000-brick grid by a script: longest frame vs plain level", "BM_HostileLevel/2/iterations:1/manual_time",
          "BM_HostileLevel/0/iterations:1/manual_time", 0.0},
         {"5,000 piled dynamic bricks: longest frame vs plain level", "BM_HostileLevel/3/iterations:1/manual_time",
          "BM_HostileLevel/0/iterations:1/manual_time", 0.0},
         {"bonuses added every frame: longest frame vs plain level", "BM_HostileLevel/4/iterations:1/manual_time",
          "BM_HostileLevel/0/iterations:1/manual_time", 0.0}});
}
