// What a level script can make the engine keep in C++ memory, entry by entry
// of the level API, played through the real game on the shipped data set.
// Each row is a level script that keeps many results of one entry (handles,
// list elements, objects it made or keeps alive, objects the level keeps for
// it) frame after frame, each step under pcall, until the step is refused or
// the row kept as many as it asks. The process's heap outside the script pool
// (the blocks the heap lent Lua included) must grow by no more than the row's
// allowance per result kept, and never by more than the level scripts' share
// of the pool: what a script keeps is charged to that share or bounded by the
// level's own limits. A row whose heap passes the share is stopped there.
// The rows of results a script keeps without bound (objects by value, element
// references, records of objects the level keeps) keep them until the share
// refuses one with "not enough memory", and the pool in use and the heap's
// growth then hold no more than the share (and the little a collection under
// way lets scripts pass it by): every record is paid from the share, none
// kept past it on the heap. The rows give their bricks identifiers of the
// longest allowed length wherever an entry copies one.
#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define KEPT_HEAP_FROM_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KEPT_HEAP_FROM_ASAN 1
#endif
#endif
#if defined(KEPT_HEAP_FROM_ASAN)
// GCC ships no sanitizer headers; its libasan has the function all the same.
#if __has_include(<sanitizer/allocator_interface.h>)
#include <sanitizer/allocator_interface.h>
#else
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif
#else
#include <malloc.h>
#endif

#include "../RealGameRun.h"
#include "game/campaign/BrickTemplate.h"
#include "game/campaign/DataLimits.h"
#include "game/campaign/LevelData.h"
#include "game/campaign/ObjectDescriptions.h"
#include "game/play/bricks/Bonus.h"
#include "game/play/bricks/Brick.h"
#include "game/play/bricks/SafeBrick.h"
#include "game/play/paddle/Ball.h"
#include "game/play/world/Level.h"
#include "game/play/world/Physics.h"
#include "qv/lua/Lua.h"
#include "qv/lua/impl/RestrictedBudget.h"
#include "qv/lua/qvbind/Host.h"
#include "qv/lua/qvbind/Declarations.h"
#include "support/ErrorReports.h"

// Named: the program compiles a few test files to a unit.
namespace levelkept {
namespace {

/// Bytes of the process's heap in use.
size_t HeapInUse()
{
#if defined(KEPT_HEAP_FROM_ASAN)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

/// The heap in use outside the script pool, the blocks it lent Lua included.
long long HeapOutsidePool() { return static_cast<long long>(HeapInUse()); }

/// A brick identifier of the longest allowed length, starting with `head`.
std::string LongId(const std::string& head) { return head + std::string(kd::le::MaxBrickIdBytes - head.size(), 'x'); }

constexpr int kUnionBricks = 300;
/// A row that keeps its results until the share refuses one.
constexpr long kUntilRefused = 0;

/// One entry, or one path shared by entries, of what a level script can keep.
struct KeptRow
{
    const char* Name;
    /// Lua run once before the heap is measured: makes what the keeping uses.
    const char* Setup;
    /// Lua run once a frame under pcall: keeps results in the global table
    /// `held` and adds each one it kept to the global `n` as it keeps it.
    const char* Step;
    /// Results kept at most (the row ends earlier once a step is refused);
    /// kUntilRefused: as many as the share takes.
    long Most;
    /// Bytes of heap the row may take per result kept: little where a result
    /// is a small object, an object's full size where the object is to be
    /// charged at it or bounded by the level (such a row fails past the share).
    size_t PerResult;
};

// What every row's script has besides `LONGEST`, the longest identifier a
// brick may have (in bytes): `ID`, the identifier of that length of the
// level's brick first in the brick list, and `brick`, a handle on it;
// `Id(i)`, a new identifier of that length; `Make()`, a new brick of such an
// identifier at a place on the playfield of its own (a few overlap at each).
const char* const kPrelude =
    "ID = 'k' .. string.rep('x', LONGEST - 1)\n"
    "brick = g_Level.GetBrick(ID)\n"
    "held, n, made, phase, refusal = {}, 0, 0, 0, false\n"
    "function Id(i) local head = 'm' .. i return head .. string.rep('x', LONGEST - #head) end\n"
    "function At(i) return 20 + (i % 100) * 9, 150 + (math.floor(i / 100) % 40) * 9 end\n"
    "function Make() local b = g_Level.CreateBrick(Id(made), 'red', At(made)) made = made + 1 "
    "if not b.IsExists() then error('the level made no brick') end return b end\n";

// Runs the row's steps, one a frame, and tells the test through its globals:
// `phase` is 1 once the setup ran and 2 once the keeping ended, `n` counts
// the results kept, `refusal` is the error of the step refused (set in
// place: a full share has no room for a new global).
const char* const kDriver =
    "phase = 1 Wait(0)\n"
    "while MOST == 0 or n < MOST do\n"
    "  local ok, why = pcall(Step)\n"
    "  if not ok then refusal = why break end\n"
    "  Wait(0)\n"
    "end\n"
    "phase = 2\n";

const KeptRow kRows[] = {
    // ---- handles, cursors and lists of handles: each has its own copy of its brick's identifier
    // A handle by value on the heap (CLevel.CreateBrick hands out the same).
    {"CLevel.GetBrick handles", "",
     "for i = 1, 1000 do held[n + 1] = g_Level.GetBrick(ID) n = n + 1 end", kUntilRefused, 256},
    // A cursor by value, with a handle on its brick.
    {"CLevel.GetAllBricks cursors", "",
     "for i = 1, 1000 do held[n + 1] = g_Level.GetAllBricks() n = n + 1 end", kUntilRefused, 256},
    {"CSafeBrickIterator + count cursors", "cursor = g_Level.GetAllBricks()",
     "for i = 1, 1000 do held[n + 1] = cursor + 0 n = n + 1 end", kUntilRefused, 256},
    // A new list per call, returned by value.
    {"CLevel.PrivateGetBrickUnion copies", "",
     "for i = 1, 10 do held[#held + 1] = g_Level.PrivateGetBrickUnion('u') n = n + 300 end", kUntilRefused, 256},
    // Lists the script fills: a node is charged per element, its identifier is not.
    {"SafeBrickVectorT.assign(count, value)", "",
     "local l = SafeBrickVectorT() l.assign(10000, brick) held[#held + 1] = l n = n + 10000", 300000, 256},
    {"SafeBrickVectorT.assign(first, last)", "source = SafeBrickVectorT(1000, brick)",
     "for i = 1, 4 do local l = SafeBrickVectorT() l.assign(source.begin(), source._end()) held[#held + 1] = l "
     "n = n + 1000 end", 300000, 256},
    {"SafeBrickVectorT.push_back", "list = SafeBrickVectorT()",
     "for i = 1, 2000 do list.push_back(brick) n = n + 1 end", 300000, 256},
    {"SafeBrickVectorT.push_front", "list = SafeBrickVectorT()",
     "for i = 1, 2000 do list.push_front(brick) n = n + 1 end", 300000, 256},
    {"SafeBrickVectorT.insert(position, value)", "list = SafeBrickVectorT() last = list._end()",
     "for i = 1, 1000 do list.insert(last, brick) n = n + 1 end", 300000, 256},
    {"SafeBrickVectorT.insert(position, count, value)", "list = SafeBrickVectorT()",
     "for i = 1, 10 do list.insert(list._end(), 1000, brick) n = n + 1000 end", 300000, 256},
    {"SafeBrickVectorT.insert(position, first, last)",
     "list, source = SafeBrickVectorT(), SafeBrickVectorT(1000, brick)",
     "for i = 1, 4 do list.insert(list._end(), source.begin(), source._end()) n = n + 1000 end", 300000, 256},
    {"SafeBrickVectorT.resize(count, value)", "",
     "for i = 1, 10 do local l = SafeBrickVectorT() l.resize(1000, brick) held[#held + 1] = l n = n + 1000 end",
     300000, 256},
    {"SafeBrickVectorT(count, value)", "",
     "for i = 1, 10 do held[#held + 1] = SafeBrickVectorT(1000, brick) n = n + 1000 end", 300000, 256},
    {"SafeBrickVectorT(list) copies", "source = SafeBrickVectorT(1000, brick)",
     "for i = 1, 10 do held[#held + 1] = SafeBrickVectorT(source) n = n + 1000 end", 300000, 256},
    // A handle written over an element in place: the element was charged without an identifier.
    {"SafeBrickVectorT iterator value writes",
     "list = SafeBrickVectorT() for f = 1, 10 do list.resize(list.size() + 10000) Wait(0) end at = list.begin()",
     "for i = 1, 1000 do at.value = brick at.inc() n = n + 1 end", 100000, 256},
    // ---- small objects: by value or made by the script, each with its record in the pool
    // Elements without an identifier (SafeBrickVectorT(count); resize, merge and swap with a count alike).
    {"SafeBrickVectorT(count) default elements", "",
     "for i = 1, 10 do held[#held + 1] = SafeBrickVectorT(1000) n = n + 1000 end", 200000, 256},
    {"SafeBrickVectorT() empty lists", "",
     "for i = 1, 1000 do held[n + 1] = SafeBrickVectorT() n = n + 1 end", 50000, 256},
    {"SafeBrickVectorT positions (begin, _end, rbegin, rend, erase, insert)", "list = SafeBrickVectorT(1, brick)",
     "for i = 1, 1000 do held[n + 1] = list.begin() n = n + 1 end", kUntilRefused, 256},
    // An element reference follows its element with a watch on the heap.
    {"SafeBrickVectorT element references (front, back)", "list = SafeBrickVectorT(1, brick)",
     "for i = 1, 1000 do held[n + 1] = list.front() n = n + 1 end", kUntilRefused, 256},
    {"SafeBrickVectorT positions' values", "list = SafeBrickVectorT(1, brick) at = list.begin()",
     "for i = 1, 1000 do held[n + 1] = at.value n = n + 1 end", kUntilRefused, 256},
    {"CLevel list positions (GetBricks, GetBalls, GetInvisibleBalls)", "",
     "for i = 1, 1000 do held[n + 1] = g_Level.GetBricks() n = n + 1 end", kUntilRefused, 256},
    {"CLevel list position Get", "position = g_Level.GetBricks()",
     "for i = 1, 1000 do held[n + 1] = position.Get() n = n + 1 end", kUntilRefused, 256},
    {"FloatVector by value (GetPos, GetSize, GetVel, GetRestrainDirection)", "",
     "for i = 1, 1000 do held[n + 1] = brick.GetPos() n = n + 1 end", kUntilRefused, 256},
    {"FloatVector operators", "v = brick.GetPos()",
     "for i = 1, 1000 do held[n + 1] = v + v n = n + 1 end", kUntilRefused, 256},
    {"Color by value (GetColor, operators)", "",
     "for i = 1, 1000 do held[n + 1] = brick.GetColor() n = n + 1 end", kUntilRefused, 256},
    {"FloatRect by value (GetUnion, GetIntersection)", "r = g_Level.GetRect()",
     "for i = 1, 1000 do held[n + 1] = r.GetUnion(r) n = n + 1 end", kUntilRefused, 256},
    // ---- more records of objects the level keeps: each record is paid, not only an object's first
    {"CLevel.GetBrickTest records of one brick", "",
     "for i = 1, 1000 do held[n + 1] = g_Level.GetBrickTest(ID) n = n + 1 end", kUntilRefused, 256},
    {"CLevel.GetBoard", "", "for i = 1, 1000 do held[n + 1] = g_Level.GetBoard() n = n + 1 end", kUntilRefused, 256},
    {"CLevel.GetPlayer", "", "for i = 1, 1000 do held[n + 1] = g_Level.GetPlayer() n = n + 1 end", kUntilRefused,
     256},
    {"CLevelObject.GetLevel", "", "for i = 1, 1000 do held[n + 1] = brick.GetLevel() n = n + 1 end", kUntilRefused,
     256},
    // ---- counted objects the script makes or keeps alive outside the level, at their full size
    // The bricks die and leave the level; what the script holds keeps each whole.
    {"CBrickPtrT keeps dead bricks (the pointer classes)", "",
     "for i = 1, 50 do Make() local b = g_Level.GetBrickTest(Id(made - 1)) held[n + 1] = CBrickPtrT(b) "
     "b.SetDead(true) n = n + 1 end", 30000, 4096},
    // A pointer that gets its brick by a swap holds it as one made with it
    // does, and the pointer that gave it up holds nothing: an empty pointer
    // swapped with a full one keeps the dead brick whole, paid from the share
    // (the handle it was made from is garbage at once).
    {"CBrickPtrT.swap carries dead bricks into empty pointers", "",
     "for i = 1, 50 do Make() local b = g_Level.GetBrickTest(Id(made - 1)) local p, q = CBrickPtrT(b), CBrickPtrT(nil) "
     "p.swap(q) held[n + 1] = q b.SetDead(true) n = n + 1 end", kUntilRefused, 4096},
    // A pointer made from a handle takes the handle's brick, never the
    // handle: Lua goes on owning the handle and frees it with its record.
    // The script keeps nothing here.
    {"CBrickPtrT(handle) calls", "",
     "for i = 1, 1000 do local p = CBrickPtrT(g_Level.GetBrick(ID)) n = n + 1 end", 100000, 0},
    {"CLevel list positions keep dead bricks", "",
     "for i = 1, 20 do Make() end local c = g_Level.GetAllBricks() "
     "for i = 1, 20 do local p = g_Level.GetBricks() for j = 2, i do p.Next() end held[n + 1] = p n = n + 1 end "
     "for i = 1, 20 do c.SetDead(true) c.Next() end", 30000, 4096},
    {"CLevel list position Get keeps dead bricks", "",
     "for i = 1, 50 do Make() end local p = g_Level.GetBricks() "
     "for i = 1, 50 do local b = p.Get() held[n + 1] = b b.SetDead(true) n = n + 1 p.Next() end", 30000, 4096},
    {"CBall.Clone", "while g_Level.EnumBalls() == 0 do Wait(0) end ball = g_Level.GetBalls().Get()",
     "for i = 1, 100 do held[n + 1] = ball.Clone() n = n + 1 end", 30000, 16384},
    {"CBonus constructor", "at = brick.GetPos()",
     "for i = 1, 100 do held[n + 1] = CBonus('extra_life', at, 1, false) n = n + 1 end", 30000, 8192},
    // ---- what the level keeps for the script, at its full size
    // Bound by the level's limits.
    {"CLevel.CreateBrick bricks", "",
     "for i = 1, 25 do Make() n = n + 1 end", 5000, 4096},
    {"CLevel.CreateBonus bonuses", "",
     "for i = 1, 50 do if not g_Level.CreateBonus('extra_life', 500, 100, 0.1) then error('refused') end n = n + 1 end",
     5000, 8192},
    {"CLevel.AddBall balls", "while g_Level.EnumBalls() == 0 do Wait(0) end ball = g_Level.GetBalls().Get()",
     "local before = g_Level.EnumBalls() g_Level.AddBall(ball.Clone()) "
     "if g_Level.EnumBalls() == before then error('refused') end n = n + 1", 1000, 16384},
    {"scripted brick effects (AddPhasing, MoveTo, MoveByDelta, Rotate, ApplyForceOverTime)", "",
     "if not c or c.IsEnd() then c = g_Level.GetAllBricks() end for i = 1, 100 do if c.IsEnd() then break end "
     "c.AddPhasing(100, 1000, 100, 0) c.MoveByDelta(1, 0, 1000) c.Rotate(0, 0, 1, 1000) "
     "c.ApplyForceOverTime(1, 0, 10, 1000) n = n + 4 c.Next() end", 20000, 256},
    // Bound by the level's limits of joints and of explosions (whose bursts of
    // sparks go once their particles are gone).
    {"CBrick.Connect joints", "a = Make() a.SetPhysicalState(CBrick.PhysicalDynamic)",
     "for i = 1, 250 do a.Connect(brick) n = n + 1 end", 200000, 1024},
    {"CLevel.AddExplosion effects", "",
     "for i = 1, 150 do if not g_Level.AddExplosion('level_blast', 900, 700) then error('refused') end n = n + 1 end",
     60000, 8192},
};

/// The level every row plays: `kUnionBricks` bricks of the union "u" with
/// identifiers of the longest allowed length, and the brick "k" of such an
/// identifier first in the brick list; the script `script` on the stock
/// campaign's first background.
void Describe(kd::le::CCampaign& stock, const std::string& script, kd::le::CLevelEntry& entry)
{
    entry.SetName("kept");
    entry.SetBackground(stock.GetLevel(0)->GetBackground());
    kd::le::LevelData& data = entry.GetData();
    data.Layers.assign(1, kd::le::Layer());
    auto add = [&](const std::string& id, const std::string& group, float x, float y) {
        kd::le::Brick d;
        d.SetTemplate(*kd::FindBrickTemplate("red"));
        d.Id = id;
        d.BGroup = group;
        d.Size = qv::misc::Vector<float>(24.0f, 12.0f);
        d.Pos = qv::misc::Vector<float>(x, y);
        d.PhysicalState = kd::CBrick::PhysicalStatic;
        data.Layers[0].Bricks.push_back(std::move(d));
    };
    for (int i = 0; i < kUnionBricks; ++i)
        add(LongId("u" + std::to_string(i) + "_"), "u", 20.0f + 30.0f * static_cast<float>(i % 30),
            20.0f + 16.0f * static_cast<float>(i / 30));
    // Built bricks go to the front of the list: the last described comes first.
    add(LongId("k"), "", 100.0f, 600.0f);
    data.Script = script;
}

/// `read` of the value the level script keeps under `name` in its
/// environment (nil when none), on top of the level state's stack.
template <class Read>
auto ReadScriptGlobal(kd::CLevel& level, const char* name, Read read)
{
    lua_State* L = level.GetScriptState()->GetLuaState();
    const int top = lua_gettop(L);
    lua_getglobal(L, "level_init");
    if (lua_isfunction(L, -1))
    {
        lua_getfenv(L, -1);
        lua_pushstring(L, name);
        lua_rawget(L, -2);
    }
    else
        lua_pushnil(L);
    auto value = read(L);
    lua_settop(L, top);
    return value;
}

/// A number the level script keeps under `name` in its environment (0 for none).
long ScriptNumber(kd::CLevel& level, const char* name)
{
    return ReadScriptGlobal(level, name, [](lua_State* L) { return static_cast<long>(lua_tonumber(L, -1)); });
}

/// The object of the record the level script keeps under `name` in its
/// environment (null when none).
void* ScriptObject(kd::CLevel& level, const char* name)
{
    return ReadScriptGlobal(level, name, [](lua_State* L) -> void* {
        const qvbind::i::ObjectRecord* record = qvbind::i::ToObjectRecord(L, -1);
        return record ? record->Object : nullptr;
    });
}

/// What one row's play showed.
struct RowOutcome
{
    long Kept = 0;
    /// The heap outside the script pool once the row ended, less before its keeping.
    long long Growth = 0;
    /// The keeping ended (refused, or as many kept as the row asks).
    bool Ended = false;
    /// The error of the step refused ("" when none was).
    std::string Refusal;
    /// The script pool's bytes in use once the row ended (all states).
    long long PoolUsed = 0;
    /// What the C++ memory scripts keep was charged once the row ended, and
    /// what the heap had lent the level's state then.
    long long Charged = 0;
    long long Lent = 0;
    /// What was charged before the level started, and once it was cleared.
    long long ChargedBefore = 0;
    long long ChargedAfter = 0;
    /// The heap outside the pool grew past the share between two frames.
    bool PassedShare = false;
    int Frames = 0;
    double SlowestFrameMs = 0.0;
    double Seconds = 0.0;
    std::string Reports;
};

/// Plays `row` on a new start of the level, until its keeping ended, its heap
/// passed `share` or 1,500 frames went by; then the level is cleared, and
/// what the row kept goes with the level's script state.
RowOutcome PlayRow(gametest::StockLevel& stock, const KeptRow& row, long long share)
{
    typedef std::chrono::steady_clock Clock;
    const Clock::time_point started = Clock::now();
    RowOutcome out;
    ErrorReports reports;
    kd::le::CLevelEntry entry;
    Describe(stock.Campaign,
             "LONGEST = " + std::to_string(kd::le::MaxBrickIdBytes) + "\nMOST = " + std::to_string(row.Most) + "\n" +
                 kPrelude + row.Setup + "\nfunction Step() " + row.Step + " end\n" + kDriver,
             entry);
    kd::CLevel& level = *stock.Level;
    out.ChargedBefore = static_cast<long long>(qv::lua::impl::KeptCharges());
    level.Init(entry);
    long long base = 0;
    bool measuring = false;
    for (int frame = 0; frame < 1500 && !out.Ended; ++frame)
    {
        const Clock::time_point frameStart = Clock::now();
        gametest::StepLevelFrame(level);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - frameStart).count();
        if (!measuring)
        {
            // The setup ran: the keeping starts with the next frame.
            measuring = ScriptNumber(level, "phase") >= 1;
            base = HeapOutsidePool();
            continue;
        }
        ++out.Frames;
        out.SlowestFrameMs = std::max(out.SlowestFrameMs, ms);
        if (HeapOutsidePool() - base > share)
        {
            out.PassedShare = true;
            break;
        }
        out.Ended = ScriptNumber(level, "phase") == 2;
    }
    // Only what the script still holds counts: its garbage goes first.
    qv::lua::CLua& lua = *level.GetScriptState();
    qvbind::CurrentHostScope scope(&lua);
    lua.RunProtected([&lua] { lua_gc(lua.GetLuaState(), LUA_GCCOLLECT, 0); });
    out.Growth = HeapOutsidePool() - base;
    out.PoolUsed = static_cast<long long>(qvbind::CHost::GetPoolUsedBytes());
    out.Charged = static_cast<long long>(qv::lua::impl::KeptCharges());
    out.Lent = static_cast<long long>(lua.GetStateLentBytes());
    out.Kept = ScriptNumber(level, "n");
    out.Refusal = ReadScriptGlobal(level, "refusal", [](lua_State* L) {
        const char* text = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : nullptr;
        return std::string(text ? text : "");
    });
    out.Reports = reports.Joined();
    level.Clear();
    out.ChargedAfter = static_cast<long long>(qv::lua::impl::KeptCharges());
    out.Seconds = std::chrono::duration<double>(Clock::now() - started).count();
    return out;
}

TEST(LevelKeptMemory, WhatALevelScriptKeepsIsChargedToItsShareOrBoundedByTheLevel)
{
    const long long share = static_cast<long long>(qvbind::CHost::GetPoolSize() / 4 * 3);
    // What scripts may pass their share by while a collection is under way,
    // and what the engine's own work over a row's frames takes of the heap.
    const long long slack = static_cast<long long>(qvbind::CHost::GetPoolSize() / 16), engine = 256 << 10;
    std::vector<RowOutcome> outcomes;
    std::vector<std::string> problems;
    ASSERT_NO_FATAL_FAILURE(gametest::RunRealGame(
        [&]() {
            gametest::StockLevel stock;
            for (const KeptRow& row : kRows)
                outcomes.push_back(PlayRow(stock, row, share));
        },
        qv::diag::LogError, problems));
    ASSERT_EQ(outcomes.size(), std::size(kRows));

    for (size_t i = 0; i < outcomes.size(); ++i)
    {
        const KeptRow& row = kRows[i];
        const RowOutcome& out = outcomes[i];
        const double perResult = out.Kept > 0 ? static_cast<double>(out.Growth) / static_cast<double>(out.Kept) : 0.0;
        std::printf("%s: kept %ld, heap %+lld bytes (%.1f a result), pool in use %lld, %d frames (slowest %.1f ms), "
                    "%.2f s%s\n",
                    row.Name, out.Kept, out.Growth, perResult, out.PoolUsed, out.Frames, out.SlowestFrameMs, out.Seconds,
                    out.PassedShare ? ", stopped past the share" : "");
        SCOPED_TRACE(row.Name);
        if (out.PassedShare)
        {
            ADD_FAILURE() << "the heap outside the script pool grew past the level scripts' share of the pool ("
                          << share << " bytes) with " << out.Kept << " results kept, " << perResult << " bytes each";
            continue;
        }
        EXPECT_TRUE(out.Ended) << "the row's script did not end its keeping\n" << out.Reports;
        EXPECT_GT(out.Kept, 0) << out.Reports;
        EXPECT_LE(out.Growth, share) << out.Kept << " results kept";
        EXPECT_LE(out.Growth, static_cast<long long>(row.PerResult) * out.Kept + engine)
            << "the heap outside the script pool grew by " << perResult << " bytes a result kept (" << out.Kept
            << " kept), more than the " << row.PerResult << " allowed";
        EXPECT_EQ(out.ChargedAfter, out.ChargedBefore) << "what the level's scripts were charged did not all go back";
        if (row.Most != kUntilRefused)
            continue;
        EXPECT_LE(out.Growth, out.Charged + out.Lent + engine)
            << "the heap kept for the script (" << out.Growth << " bytes) was not charged to its share (" << out.Charged
            << " bytes charged, " << out.Lent << " lent)";
        EXPECT_NE(out.Refusal.find("not enough memory"), std::string::npos)
            << "the share did not refuse a result: " << (out.Refusal.empty() ? "none refused" : out.Refusal) << "\n"
            << out.Reports;
        EXPECT_LE(out.PoolUsed + out.Growth, share + slack + engine)
            << "what the script keeps passed its share: " << out.PoolUsed << " bytes of the pool in use and the heap "
            << "grown by " << out.Growth << " with " << out.Kept << " results kept";
    }
}

// A brick's identifier is one text that the brick and every handle on it
// share, of at most kd::le::MaxBrickIdBytes bytes wherever it comes from:
// a level description past it is refused brick by brick (logged, the level
// built without that brick), a level script's CreateBrick past it is the
// script's error; the level plays on.
TEST(LevelKeptMemory, ABrickAndItsHandlesShareOneIdOfBoundedLength)
{
    const std::string longest = LongId("k"), tooLong = LongId("t") + "x";
    std::vector<std::string> problems;
    size_t handles = 0, sharing = 0, tooLongLines = 0;
    bool built = false, refusedBuilt = false, madeLongest = false, scriptGoesOn = false;
    std::string reportsText;
    ASSERT_NO_FATAL_FAILURE(gametest::RunRealGame(
        [&]() {
            gametest::StockLevel stock;
            kd::le::CLevelEntry entry;
            Describe(stock.Campaign,
                     "local ok, message = pcall(g_Level.CreateBrick, string.rep('c', LONGEST + 1), 'red', 500, 500)\n"
                     "refusal = message\n"
                     "made = g_Level.CreateBrick(string.rep('c', LONGEST), 'red', 600, 500)\n"
                     "list = SafeBrickVectorT() list.assign(10000, g_Level.GetBrick(ID))\n"
                     "g_Level.GetBrick(ID).SetScore(list.size())\n",
                     entry);
            entry.GetData().Script = "LONGEST = " + std::to_string(kd::le::MaxBrickIdBytes) + "\nID = '" + longest +
                                     "'\n" + entry.GetData().Script;
            kd::le::Brick refused;
            refused.SetTemplate(*kd::FindBrickTemplate("red"));
            refused.Id = tooLong;
            refused.Pos = qv::misc::Vector<float>(700.0f, 600.0f);
            entry.GetData().Layers[0].Bricks.push_back(refused);
            ErrorReports reports;
            kd::CLevel& level = *stock.Level;
            level.Init(entry);
            gametest::StepLevelFrame(level);
            reportsText = reports.Joined();
            kd::CBrick* brick = gametest::BrickOf(level, longest);
            built = brick && brick->GetScore() == 10000;
            refusedBuilt = gametest::BrickOf(level, tooLong) != nullptr;
            madeLongest = gametest::BrickOf(level, std::string(kd::le::MaxBrickIdBytes, 'c')) != nullptr;
            // Every handle of the list shares the brick's one text.
            if (const auto* list = static_cast<const kd::SafeBrickList*>(ScriptObject(level, "list")); brick && list)
                for (const kd::CSafeBrick& handle : *list)
                {
                    ++handles;
                    sharing += handle.GetSharedId().SharesTextWith(brick->GetSharedId());
                }
            const std::string refusal = ReadScriptGlobal(level, "refusal", [](lua_State* L) {
                const char* text = lua_tostring(L, -1);
                return std::string(text ? text : "");
            });
            scriptGoesOn = refusal.find("more than the " + std::to_string(kd::le::MaxBrickIdBytes)) != std::string::npos;
            level.Clear();
        },
        qv::diag::LogError, problems));
    const std::string refusedLine = "has an id of " + std::to_string(tooLong.size()) + " bytes, more than the";
    for (const std::string& line : problems)
        tooLongLines += line.find(refusedLine) != std::string::npos;
    EXPECT_TRUE(built) << "the brick of the longest id was not built, or the script did not run\n" << reportsText;
    EXPECT_FALSE(refusedBuilt) << "a brick of a longer id was built";
    EXPECT_EQ(tooLongLines, 1u) << "the refused brick was not logged once";
    EXPECT_TRUE(scriptGoesOn) << "CreateBrick of a longer id did not raise the script error, or the script stopped";
    EXPECT_TRUE(madeLongest) << "CreateBrick of the longest id made nothing";
    EXPECT_EQ(handles, 10000u);
    EXPECT_EQ(sharing, handles) << "handles hold copies of the id";
}

// Balls and bonuses a script keeps outside the level (made by it, or let go
// by the level) take no part in the physics world's steps and contacts,
// whatever their number: only what the level holds does. A ball the script
// adds comes back into play.
TEST(LevelKeptMemory, ObjectsAScriptKeepsOutsideTheLevelTakeNoPartInItsPhysics)
{
    typedef boost::intrusive_ptr<kd::CBall> BallPtr;
    std::vector<std::string> problems;
    struct Seen
    {
        bool Found = false, Enabled = true, InLevel = false;
    } clone, bonus, added, lost;
    ASSERT_NO_FATAL_FAILURE(gametest::RunRealGame(
        [&]() {
            gametest::StockLevel stock;
            kd::le::CLevelEntry entry;
            Describe(stock.Campaign,
                     "while g_Level.EnumBalls() == 0 do Wait(0) end\n"
                     "local ball = g_Level.GetBalls().Get()\n"
                     "clone = ball.Clone() bonus = CBonus('extra_life', g_Level.GetAllBricks().GetPos(), 1, false)\n"
                     "added = ball.Clone() g_Level.AddBall(added)\n"
                     "lost = ball.Clone() g_Level.AddBall(lost) Wait(0) lost.SetDead(true) Wait(0) phase = 1\n",
                     entry);
            kd::CLevel& level = *stock.Level;
            level.Init(entry);
            for (int f = 0; f < 400 && ScriptNumber(level, "phase") != 1; ++f)
                gametest::StepLevelFrame(level);
            gametest::StepLevelFrame(level);
            auto see = [&level](kd::CLevelObject* object, kd::physics::CPhysicsBody& body, Seen& seen) {
                seen.Found = true;
                seen.Enabled = body.GetBody() && body.GetBody()->IsEnabled();
                for (const auto& ball : level.GetBalls())
                    seen.InLevel = seen.InLevel || ball.get() == object;
            };
            for (auto [name, seen] : {std::make_pair("clone", &clone), std::make_pair("added", &added),
                                      std::make_pair("lost", &lost)})
                if (auto* pointer = static_cast<BallPtr*>(ScriptObject(level, name)); pointer && *pointer)
                    see(pointer->get(), (*pointer)->GetBody(), *seen);
            if (auto* object = static_cast<kd::CBonus*>(ScriptObject(level, "bonus")))
                see(object, object->GetBody(), bonus);
            level.Clear();
        },
        qv::diag::LogError, problems));
    ASSERT_TRUE(clone.Found && bonus.Found && added.Found && lost.Found) << "the script did not make them all";
    EXPECT_FALSE(clone.Enabled) << "a ball the script keeps takes part in the steps";
    EXPECT_FALSE(bonus.Enabled) << "a bonus the script keeps takes part in the steps";
    EXPECT_FALSE(lost.Enabled) << "a ball the level let go of takes part in the steps";
    EXPECT_FALSE(lost.InLevel);
    EXPECT_TRUE(added.Enabled) << "a ball the script added is not in play";
    EXPECT_TRUE(added.InLevel);
}

} // namespace
} // namespace levelkept
