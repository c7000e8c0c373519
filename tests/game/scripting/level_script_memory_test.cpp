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
    std::vector<void*> filler;
    for (size_t block = size_t(1) << 20; block >= 16; block /= 2)
        while (void* p = qvbind::MyAlloc(block))
            filler.push_back(p);
    run();
    for (void* p : filler)
        qvbind::MyFree(p);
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
