// A level script that takes all the memory level scripts may hold of the
// script pool, played through the real game on the shipped data set: a level
// of 300 bricks, each with a destroy hook, whose script then makes the engine
// work on its state (records of the bricks pushed for their hooks, the hooks'
// threads started, each frame's resume). The engine's own part of the pool
// stays its own and its calls into the state are protected, so the level
// plays on, its failures are reported, and the process never ends on Lua's
// "unprotected error" (the test build runs under AddressSanitizer, which also
// sees any read of freed memory on the way).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../RealGameRun.h"
#include "game/campaign/BrickTemplate.h"
#include "game/campaign/LevelData.h"
#include "game/campaign/ObjectDescriptions.h"
#include "game/play/bricks/Brick.h"
#include "game/play/world/Level.h"
#include "qv/lua/Lua.h"
#include "qv/lua/impl/RestrictedBudget.h"
#include "qv/lua/qvbind/Bind.h"
#include "qv/lua/qvbind/Host.h"
#include "qv/lua/qvbind/impl/ScriptPool.h"
#include "support/ErrorReports.h"
#include "support/FilledShareScript.h"
#include "support/PoolLeftovers.h"

namespace {

constexpr int kBricks = 300;

/// A level of `kBricks` static bricks "b0" ... "b299" of the template "red",
/// each with the destroy hook `hook`, and the level script `script`, on the
/// stock campaign's first background.
void Describe(kd::le::CCampaign& stock, const std::string& hook, const std::string& script,
              kd::le::CLevelEntry& entry)
{
    entry.SetName("memory");
    entry.SetBackground(stock.GetLevel(0)->GetBackground());
    kd::le::LevelData& data = entry.GetData();
    data.Layers.assign(1, kd::le::Layer());
    for (int i = 0; i < kBricks; ++i)
    {
        kd::le::Brick d;
        d.SetTemplate(*kd::FindBrickTemplate("red"));
        d.Id = "b" + std::to_string(i);
        d.Size = qv::misc::Vector<float>(24.0f, 12.0f);
        d.Pos = qv::misc::Vector<float>(20.0f + 30.0f * static_cast<float>(i % 30),
                                        20.0f + 16.0f * static_cast<float>(i / 30));
        d.PhysicalState = kd::CBrick::PhysicalStatic;
        d.Scripts[2] = hook;
        data.Layers[0].Bricks.push_back(std::move(d));
    }
    data.Script = script;
}

// Threads started until the level refuses more, and the garbage of their
// refused starts, frame after frame.
const char* const kThreadFlood =
    "for f = 1, 8 do for i = 1, 100000 do if not pcall(CreateScript, function() Wait(1e9) end) then end end Wait(0) end\n";

/// While it lives, the state refuses every block it asks for, as a state
/// does when the script pool has nothing left for it (frees and shrinks still
/// go through): the engine's own work on the state meets an out-of-memory
/// error wherever it allocates.
class NoMemoryFor
{
public:
    explicit NoMemoryFor(lua_State* L) : m_L(L), m_Real(lua_getallocf(L, &m_RealData)) { lua_setallocf(L, Refuse, this); }
    ~NoMemoryFor() { lua_setallocf(m_L, m_Real, m_RealData); }
    NoMemoryFor(const NoMemoryFor&) = delete;
    NoMemoryFor& operator=(const NoMemoryFor&) = delete;

private:
    static void* Refuse(void* self, void* block, size_t osize, size_t nsize)
    {
        NoMemoryFor& me = *static_cast<NoMemoryFor*>(self);
        if (nsize == 0 || (block && nsize <= osize))
            return me.m_Real(me.m_RealData, block, osize, nsize);
        return nullptr;
    }
    lua_State* m_L;
    void* m_RealData = nullptr;
    lua_Alloc m_Real;
};

TEST(LevelScriptMemory, AScriptThatTakesAllItMayHoldLeavesTheEngineItsPartAndTheLevelPlaysOn)
{
    struct Outcome
    {
        unsigned Bricks = 0;
        std::string Texts;
        size_t MostPoolUsed = 0;
        /// The least of the pool in use before a frame in which bricks died.
        size_t LeastPoolWhenBricksDied = SIZE_MAX;
        bool PlaysOn = false;
    };
    Outcome filled, flood;
    size_t reportsWithoutMemory = 0;
    std::vector<std::string> problems;
    ASSERT_NO_FATAL_FAILURE(gametest::RunRealGame(
        [&]() {
            gametest::StockLevel stock;
            kd::CLevel& level = *stock.Level;
            auto start = [&](const char* script) {
                kd::le::CLevelEntry entry;
                Describe(stock.Campaign, "local x = 1", script, entry);
                level.Init(entry);
            };
            auto kill = [&](int j) {
                if (kd::CBrick* victim = gametest::BrickOf(level, "b" + std::to_string(j + 1)))
                    victim->SetDead(true);
            };

            // The script kills its bricks itself once it took its share.
            {
                ErrorReports reports;
                start(qvtest::FilledShareScript);
                // It needs about 320 frames.
                for (int f = 0; f < 1000; ++f)
                {
                    const size_t poolBefore = qvbind::CHost::GetPoolUsedBytes();
                    const unsigned bricksBefore = level.EnumBricks();
                    gametest::StepLevelFrame(level);
                    filled.MostPoolUsed = std::max(filled.MostPoolUsed, qvbind::CHost::GetPoolUsedBytes());
                    if (level.EnumBricks() < bricksBefore)
                        filled.LeastPoolWhenBricksDied = std::min(filled.LeastPoolWhenBricksDied, poolBefore);
                }
                filled.Bricks = level.EnumBricks();
                filled.Texts = reports.Joined();
                // The level's scripts run again once the script let go of what it took.
                level.RunLevelScript("g_Level.GetBrick('b0').SetScore(4321)");
                gametest::StepLevelFrame(level);
                if (kd::CBrick* b0 = gametest::BrickOf(level, "b0"))
                    filled.PlaysOn = b0->GetScore() == 4321;
                level.Clear();
            }

            // The flood runs, and what it started holds the level's threads.
            // Then a brick dies in a frame in which the state has no memory
            // at all: its record, pushed for its hook, cannot be made; then
            // more bricks die as usual.
            {
                ErrorReports reports;
                start(kThreadFlood);
                for (int f = 0; f < 10; ++f)
                    gametest::StepLevelFrame(level);
                const size_t before = reports.Texts.size();
                kill(1);
                {
                    NoMemoryFor none(level.GetScriptState()->GetLuaState());
                    gametest::StepLevelFrame(level);
                }
                reportsWithoutMemory = reports.Texts.size() - before;
                for (int j = 2; j <= 80; ++j)
                {
                    kill(j);
                    gametest::StepLevelFrame(level);
                }
                flood.Bricks = level.EnumBricks();
                flood.Texts = reports.Joined();
                level.Clear();
            }
        },
        qv::diag::LogError, problems));

    // What level scripts may hold of the pool, and a margin for what the
    // engine takes of it meanwhile (the level's records pushed for the hooks).
    const size_t share = qvbind::CHost::GetPoolSize() / 4 * 3, margin = 1u << 20;
    EXPECT_EQ(filled.Bricks, static_cast<unsigned>(kBricks - 80)) << "the bricks the script killed did not all die";
    // Each died in a frame that began with the share full of the script's
    // tables (less what the engine's own scripts hold).
    EXPECT_GE(filled.LeastPoolWhenBricksDied, share - 2 * margin) << "a brick died before the share was full";
    EXPECT_TRUE(filled.PlaysOn) << "a script run after did not run\n" << filled.Texts;
    EXPECT_LE(filled.MostPoolUsed, share + margin) << "the script's bound calls took the engine's part of the pool";

    EXPECT_EQ(flood.Bricks, static_cast<unsigned>(kBricks - 80)) << "the bricks killed did not all die";
    EXPECT_GE(reportsWithoutMemory, 1u) << "the frame without memory reported nothing";
    EXPECT_NE(flood.Texts.find("not enough memory"), std::string::npos) << flood.Texts;
}

} // namespace

namespace {

// Fills its share with texts of about 4 KB, 400 a frame (the slots first),
// until it is told to `stop` (a few megabytes short of the share); then keeps
// a text of a megabyte a frame until one is refused (`big`): past a share
// that no collection has found full yet, the heap lends a block while the
// collection it asks for may make room, a sixteenth of the pool at most, and
// the script keeps the texts, with all the heap lent its state for them.
const char* const kLoanHog =
    "Wait(0)\n"
    "hog, stop, big = {}, false, false\n"
    "for f = 1, 20 do for i = (f - 1) * 3000 + 1, f * 3000 do hog[i] = false end Wait(0) end\n"
    "local hn, pad = 0, string.rep('x', 4000)\n"
    "local fill = function() for i = 1, 400 do hn = hn + 1 hog[hn] = hn .. pad end end\n"
    "while not stop do pcall(fill) Wait(0) end\n"
    "local texts = {}\n"
    "while not big do\n"
    "  local ok, text = pcall(string.rep, 'y', 1024 * 1024) if ok then texts[#texts + 1] = text else big = true end\n"
    "  Wait(0)\n"
    "end\n"
    "while true do Wait(0) end\n";

// The main state's chunk: 150,000 tables.
const char* const kMainChunk = "local t = {} for i = 1, 150000 do t[i] = {} end return #t";

/// Runs `run` while the script pool has no room left, as when other states
/// hold it: every block it has is taken, and given back afterwards.
template <class Run>
void WithoutPoolRoom(Run&& run)
{
    qvtest::PoolLeftovers leftovers;
    leftovers.Take();
    run();
}

/// Sets the global `name` of the level script's own environment to true.
void TellLevelScript(kd::CLevel& level, const char* name)
{
    lua_State* L = level.GetScriptState()->GetLuaState();
    const int top = lua_gettop(L);
    lua_getglobal(L, "level_init");
    if (lua_isfunction(L, -1))
    {
        lua_getfenv(L, -1);
        lua_pushboolean(L, 1);
        lua_setfield(L, -2, name);
    }
    lua_settop(L, top);
}

/// Whether the global `name` of the level script's own environment is true.
bool LevelScriptSays(kd::CLevel& level, const char* name)
{
    lua_State* L = level.GetScriptState()->GetLuaState();
    const int top = lua_gettop(L);
    bool says = false;
    lua_getglobal(L, "level_init");
    if (lua_isfunction(L, -1))
    {
        lua_getfenv(L, -1);
        lua_getfield(L, -1, name);
        says = lua_toboolean(L, -1) != 0;
    }
    lua_settop(L, top);
    return says;
}

} // namespace

// What the heap lends one state is never taken from what another may borrow:
// engine work of the main state that the pool has no room for (a chunk run
// protected, as the engine runs its work on a state) borrows what it needs
// beside a level whose script holds its share and all the heap lent it past
// the share, as it does beside a plain level.
TEST(LevelScriptMemory, TheMainStateBorrowsTheSameBesideALevelThatHoldsAllItMay)
{
    struct Outcome
    {
        bool Ok = false;
        size_t Lent = 0;
    };
    Outcome plain, beside;
    size_t levelLent = 0;
    std::string texts;
    std::vector<std::string> problems;
    ASSERT_NO_FATAL_FAILURE(gametest::RunRealGame(
        [&]() {
            gametest::StockLevel stock;
            kd::CLevel& level = *stock.Level;
            qv::lua::CLua* main = qv::lua::CLua::GetLua("main");
            if (!main)
                return;
            auto runChunk = [main](Outcome& out) {
                lua_State* L = main->GetLuaState();
                qvbind::CurrentHostScope scope(main);
                bool counted = false;
                WithoutPoolRoom([&] {
                    out.Ok = main->RunProtected([L, main, &counted, &out] {
                        if (luaL_loadstring(L, kMainChunk) == 0 && lua_pcall(L, 0, 1, 0) == 0)
                            counted = lua_tonumber(L, -1) == 150000;
                        lua_pop(L, 1);
                        out.Lent = main->GetStateLentBytes();
                    });
                });
                out.Ok = out.Ok && counted;
                lua_gc(L, LUA_GCCOLLECT, 0);
            };
            ErrorReports reports;
            {
                kd::le::CLevelEntry entry;
                Describe(stock.Campaign, "local x = 1", "x = 1", entry);
                level.Init(entry);
                gametest::StepLevelFrame(level);
                runChunk(plain);
                level.Clear();
            }
            {
                kd::le::CLevelEntry entry;
                Describe(stock.Campaign, "local x = 1", kLoanHog, entry);
                level.Init(entry);
                qv::lua::CLua& lua = *level.GetScriptState();
                const size_t nearlyFull = qvbind::CHost::GetPoolSize() / 4 * 3 - (size_t(3) << 20);
                bool stopped = false;
                for (int f = 0; f < 1000 && !LevelScriptSays(level, "big"); ++f)
                {
                    gametest::StepLevelFrame(level);
                    if (!stopped && qvbind::CHost::GetPoolUsedBytes() >= nearlyFull)
                        TellLevelScript(level, "stop");
                    stopped = stopped || qvbind::CHost::GetPoolUsedBytes() >= nearlyFull;
                }
                levelLent = lua.GetStateLentBytes();
                runChunk(beside);
                level.Clear();
            }
            texts = reports.Joined();
        },
        qv::diag::LogError, problems));
    EXPECT_TRUE(plain.Ok) << "the main state's chunk failed beside a plain level\n" << texts;
    EXPECT_GE(plain.Lent, size_t(12) << 20) << "the chunk did not borrow";
    // All the loans the share lets a body keep: texts past it until the collection found it full.
    EXPECT_GE(levelLent, size_t(1) << 20) << "the level's script did not hold the heap's loans\n" << texts;
    EXPECT_TRUE(beside.Ok) << "the main state's chunk failed beside a level that holds all it may\n" << texts;
}

namespace {

// The main state's chunk: tables kept by a global until one is refused.
const char* const kMainFill = "while true do hog = { hog } end";

/// A widget of the application's own tree (its root container, which the
/// game's update updates every frame after the window tree's update): each
/// frame it runs the first of its steps that is not done yet. So the steps
/// run between real frames of the game, in the engine's own frames, outside
/// any call from Lua, as a window's update calls its handler.
class FrameSteps : public qv::gui::CWidget
{
public:
    /// A step answers true when it is done.
    typedef std::function<bool()> Step;
    explicit FrameSteps(std::vector<Step> steps)
        : qv::gui::CWidget(qv::StringA88("frame_steps"), 0, 0), m_Steps(std::move(steps))
    {
    }
    void DoUpdate() override
    {
        if (m_Next < m_Steps.size() && m_Steps[m_Next]())
            ++m_Next;
        // A step that never ends ends the run all the same.
        if (m_Next == m_Steps.size() || ++m_Frames > 3000)
        {
            if (!m_Quit)
            {
                SDL_Event quit;
                SDL_zero(quit);
                quit.type = SDL_QUIT;
                SDL_PushEvent(&quit);
            }
            m_Quit = true;
        }
    }
private:
    std::vector<Step> m_Steps;
    size_t m_Next = 0;
    int m_Frames = 0;
    bool m_Quit = false;
};

/// The global number `name` of the main state, read as engine work is done.
double MainNumber(qv::lua::CLua& main, const char* name)
{
    lua_State* L = main.GetLuaState();
    double value = -1;
    main.RunProtected([L, name, &value] {
        lua_getglobal(L, name);
        value = lua_isnumber(L, -1) ? lua_tonumber(L, -1) : -1;
    });
    return value;
}

} // namespace

// The main state is filled, by a chunk of its own, until it is refused a
// table, and what little room the pool has left is taken as well: no block
// the main state asks for fits any more. The main menu's frames call its
// script's update handler, a level opens in a game window and plays (the
// window publishes the level into the main state; the level's own state is
// made and bound while the pool has no room), and the window goes again:
// every call the engine makes into a state is protected, so the chunk's
// failure is reported, the menu's frames report nothing and still run the
// handler (what the engine's work asks for is lent), the level plays, what
// failed for want of memory on the way is reported, and the game goes on to
// its normal end (never Lua's panic). Once the memory is free, chunks,
// handlers and a level run as before, without a report.
TEST(LevelScriptMemory, TheMainStateWithNoMemoryLeftReportsAndTheGameGoesOn)
{
    struct Outcome
    {
        bool FillFailed = false;
        std::string FillReports;
        double UpdatesBefore = -1, UpdatesFull = -1, UpdatesAfter = -1;
        size_t MenuReports = 0;
        bool LevelPlayed = false, LevelPlayedAfter = false, Scripted = false, ScriptedAfter = false;
        std::string LevelReports, ReportsAfter;
        bool ChunkAfter = false;
        bool AllDone = false;
    };
    Outcome out;
    std::vector<std::string> problems;
    ErrorReports reports;
    std::unique_ptr<qvtest::PoolLeftovers> leftovers;
    boost::intrusive_ptr<FrameSteps> steps;
    int frames = 0;
    size_t mark = 0;
    auto since = [&reports](size_t from) {
        std::string texts;
        for (size_t n = from; n < reports.Texts.size(); ++n)
            texts += reports.Texts[n] + "\n";
        return texts;
    };
    // Opens the stock campaign's first level in a game window, plays its
    // opening and some frames of play (`played`); then a level of bricks
    // with destroy hooks whose script marks a brick (`scripted`: it did), of
    // which some die; and closes the window again.
    auto playLevel = [](bool& played, bool& scripted) {
        gametest::StockLevel stock;
        stock.Open(0);
        played = gametest::PlayOpening(*stock.Level);
        for (int f = 0; f < 30; ++f)
            gametest::StepLevelFrame(*stock.Level);
        played = played && stock.Level->GetCurrentStage() == kd::LevelStageGameplay;
        kd::le::CLevelEntry entry;
        Describe(stock.Campaign, "local x = 1", "g_Level.GetBrick('b0').SetScore(4321)", entry);
        stock.Level->Init(entry);
        for (int f = 0; f < 10; ++f)
        {
            for (int j = 1; f == 2 && j <= 5; ++j)
                if (kd::CBrick* brick = gametest::BrickOf(*stock.Level, "b" + std::to_string(j)))
                    brick->SetDead(true);
            gametest::StepLevelFrame(*stock.Level);
        }
        kd::CBrick* b0 = gametest::BrickOf(*stock.Level, "b0");
        scripted = b0 && b0->GetScore() == 4321;
    };
    ASSERT_NO_FATAL_FAILURE(gametest::RunRealGame(
        [&]() {
            qv::lua::CLua* main = qv::lua::CLua::GetLua("main");
            kd::CKDApp* app = kd::CKDApp::GetKDApp();
            ASSERT_TRUE(main && app);
            // The menu's update handler counts its calls.
            ASSERT_TRUE(main->Run(std::string("menu_updates = 0 local update = main_menu.DoUpdate "
                                              "function main_menu.DoUpdate(win) menu_updates = menu_updates + 1 "
                                              "return update(win) end")));
            steps.reset(new FrameSteps({
                [&, main] {
                    // The menu is up and its handler runs.
                    out.UpdatesBefore = MainNumber(*main, "menu_updates");
                    if (out.UpdatesBefore < 2)
                        return false;
                    mark = reports.Texts.size();
                    out.FillFailed = !main->Run(std::string(kMainFill));
                    out.FillReports = since(mark);
                    leftovers.reset(new qvtest::PoolLeftovers());
                    leftovers->Take();
                    mark = reports.Texts.size();
                    frames = 0;
                    return true;
                },
                [&, main] {
                    // Frames of the menu with no memory for the main state.
                    if (++frames < 10)
                        return false;
                    out.UpdatesFull = MainNumber(*main, "menu_updates");
                    out.MenuReports = reports.Texts.size() - mark;
                    mark = reports.Texts.size();
                    playLevel(out.LevelPlayed, out.Scripted);
                    out.LevelReports = since(mark);
                    frames = 0;
                    return true;
                },
                [&, main] {
                    // The menu's frames after the game window went.
                    if (++frames < 3)
                        return false;
                    leftovers.reset();
                    lua_State* L = main->GetLuaState();
                    main->RunProtected([L] {
                        lua_pushnil(L);
                        lua_setglobal(L, "hog");
                        lua_gc(L, LUA_GCCOLLECT, 0);
                    });
                    mark = reports.Texts.size();
                    out.ChunkAfter = main->Run(std::string("local t = {} for i = 1, 100000 do t[i] = {} end"));
                    playLevel(out.LevelPlayedAfter, out.ScriptedAfter);
                    out.UpdatesAfter = MainNumber(*main, "menu_updates");
                    frames = 0;
                    return true;
                },
                [&, main] {
                    if (++frames < 3)
                        return false;
                    out.UpdatesAfter = MainNumber(*main, "menu_updates") - out.UpdatesAfter;
                    out.ReportsAfter = since(mark);
                    out.AllDone = true;
                    return true;
                },
            }));
            app->GetAppWidget().AddWidget(steps);
        },
        qv::diag::LogError, problems, false));
    leftovers.reset();
    steps.reset();

    ASSERT_TRUE(out.AllDone) << "the steps did not all run\n" << reports.Joined();
    EXPECT_TRUE(out.FillFailed) << "the main state's chunk was not refused a table";
    EXPECT_NE(out.FillReports.find("not enough memory"), std::string::npos) << out.FillReports;
    EXPECT_EQ(std::count(out.FillReports.begin(), out.FillReports.end(), '\n'), 1) << out.FillReports;
    EXPECT_EQ(out.MenuReports, 0u) << "the menu's frames reported\n" << reports.Joined();
    EXPECT_GE(out.UpdatesFull - out.UpdatesBefore, 9) << "the menu's update handler did not run every frame";
    EXPECT_TRUE(out.LevelPlayed) << out.LevelReports;
    // What failed on the way (the window's sweep of the main state, say, which
    // needs more than a state may borrow when it holds a pool of tables) was
    // refused memory, and said so.
    size_t lines = 0, memory = 0;
    for (size_t at = 0, end; (end = out.LevelReports.find('\n', at)) != std::string::npos; at = end + 1, ++lines)
        memory += out.LevelReports.substr(at, end - at).find("not enough memory") != std::string::npos;
    EXPECT_EQ(lines, memory) << out.LevelReports;
    EXPECT_TRUE(out.ChunkAfter) << "the main state's chunk failed once its memory was free";
    EXPECT_TRUE(out.LevelPlayedAfter);
    EXPECT_TRUE(out.ScriptedAfter) << "the level's script did not run once the memory was free";
    EXPECT_GE(out.UpdatesAfter, 2) << "the menu's update handler did not run once the memory was free";
    EXPECT_EQ(out.ReportsAfter, "") << "reports once the memory was free";
}
