// Levels of a stranger's campaign against the game: each case is a level whose
// description or scripts do what a hostile campaign can do, played as the
// game plays it. The game application is started for real on SDL's offscreen
// driver with the data set the build made (bin/data/game.pack: the shipped
// helpers, brick templates, effects and bonuses, the level API), a throw-away
// home folder (with the game's own log file in it) and the dummy audio
// driver. A level is built from a description of its bricks and scripts by
// the level's Init, then played frame by frame as the game window and the
// application do it: the timer tree ticked by 1/60 s, the Box2D world stepped
// by the physics group's share with its contact events, the level's update
// with its removal passes and the ball-loss check.
//
// Figures of each case: the level's start (its Init, in which the level
// script takes its first turn) and its longest frame of the first 60, by the
// clock, and for the hostile level also in the thread's processor time (what
// the level itself cost, which other programs on a busy machine do not
// swell; the goal is on the clock). The
// reference is a plain level of the same size in the same run: as many
// static bricks side by side as the level may hold of the case's bricks
// (the level's brick limit at most), without any script; at the limit it is
// itself the level of static bricks at the limit. The case's own checks show
// that it did what it says (its script was stopped, what it built was built,
// its level's later scripts ran, the limit it reaches was reached and logged
// once). Goal: no frame over 50 ms and no level start over 1 s, in any case
// and in its plain level, on a machine whose other cores are busy (run it
// pinned to two of them); the exit status is 1 when one misses it or a case
// fails its checks.
//
// The cases:
//   destroy hooks    300 bricks whose destroy hook never ends, killed together
//                    by the level script;
//   CreateScript     a loop of refused CreateScript calls under pcall, the
//                    level already holding its 5,000 threads;
//   CreateBonus      100,000 calls at the level's start;
//   AddExplosion     100,000 calls at the level's start (past the level's
//                    limit of explosions);
//   log flood        a brick told again and again to go to a place that is no
//                    number (each a log line);
//   dropped list     a list filled, frame after frame, to all the memory level
//                    scripts may hold, then dropped; the script then allocates
//                    every frame;
//   Wait(NaN)        100,000 threads asking for a wait that never ends, and
//                    one thread that counts the frames;
//   dropped refs     120,000 references to one element of a list, taken over
//                    the first frames and then dropped; the script allocates
//                    every frame after, and the level's state is collected
//                    whole in one frame (the most its collector could take
//                    of them at once);
//   held refs        the same references, held while the level is started
//                    again (its start is the longer of the two starts);
//   swap and merge   2,000 swaps and 2,000 merges in one frame between two
//                    lists, each carrying the element to which 100,000
//                    references are held;
//   merge chains     1,000 positions held at one element while two lists are
//                    merged into each other, 1,600 merges a frame (4,000,000
//                    in 2,500 frames, 42 s of play), a fresh position taken
//                    in the list merged into each time; then every held
//                    position used once in one frame, and the level started
//                    again with them held (its start is the longer of the
//                    two starts). Its figures add the game's resident memory
//                    (VmRSS) after its frames beside the same after its
//                    plain level's, which plays first here; goal: within
//                    10 MB;
//   filled share     the level script makes its slots and fetches what its
//                    kills need, fills all the memory level scripts may hold
//                    of the script pool with tables, 400 a frame, takes
//                    40,000 references to a list's element on top, 500 a
//                    frame (blocks bound calls make), then kills 80 bricks,
//                    one a frame, whose destroy hook is one line: the engine
//                    pushes each brick's record and starts its hook on a
//                    state with no room left for scripts (the game once ended
//                    here on Lua's "unprotected error"); each frame's work is
//                    a small part of its budget; the bricks all die and the
//                    refusals are reported;
//   listed refs      20,000 lists, each holding a brick and two references
//                    to it, built 250 a frame; then the thread runs until it
//                    is stopped, and all it held is garbage at once;
//   union copies     copies of a union of the level's 300 bricks
//                    (PrivateGetBrickUnion) kept from the first frame on,
//                    until the thread is stopped or the copies, charged to
//                    its share, are refused;
//   piled hooks      as many bricks as may move, pinned in piles as large as
//                    may lie at one place, each with a brick-collision hook
//                    that never ends: the hooks started fill the level's
//                    threads, one runs until it is stopped, and every frame
//                    starts thousands more that are refused, each with a
//                    report, until the frame's budget is spent;
//   kept copies      a brick with an id of the longest length a level
//                    accepts, 10,000 handles on it in a list and 1,000 kept
//                    one by one, then up to 46,000 copies of a 300-brick
//                    union kept, 5 a frame, each under pcall: all kept, or
//                    kept until one is refused with a "not enough memory"
//                    report. Its resident memory is
//                    compared with its plain level's as for "merge chains":
//                    within 10 MB more than the scripts' share of the script
//                    pool (24 MiB), which the copies, charged to it, fill;
//   refilled refs    4,000 references to a list's element taken a frame,
//                    without pcall, until the share refuses one, the level
//                    started again after each such error: ten runs of 300
//                    frames, each printed; the figures are the longest of all;
// and a level at each of the level's limits:
//   moving bricks    as many restrained bricks as a level may hold, each
//                    overlapping its neighbours: the level lets the first
//                    MaxMovingBricks move and makes the rest static; those
//                    that move push one another apart and all die on that
//                    contact in the same frame;
//   dense bricks     static bricks past the brick limit, each overlapping its
//                    neighbours: the level builds as many as it may hold;
//   dying grid       static bricks past the brick limit, side by side, that
//                    explosions the level script adds at its start kill
//                    together: they all leave play in one frame;
//   blast flood      100,000 AddExplosion calls at the level's start, aimed
//                    at the middle of a level at the brick limit;
//   piled bricks     as many bricks as a level may hold, all at one place:
//                    the level builds as many as may lie there;
//   brick contacts   as many bricks as may move, pinned in piles as large as
//                    may lie at one place: their pairs are far more than the
//                    contacts the level allows, which it holds every frame;
//   bonuses          the level script adds more bonuses at one place than the
//                    level may hold, which fall through one another;
//   kept objects     balls cloned from the level's ball, then bonuses the
//                    script builds, kept outside the level, 100 a frame, until
//                    one is refused for memory (each is charged to the
//                    scripts' share at its size);
//   joints           every brick made to move and joined to the next, five
//                    times over: more joints than the level may hold;
//   effects on every brick  a continuous effect of the game's own on every
//                    brick of a grid, at 2,000 and 10,000 bricks, played and
//                    drawn against the same level without the effects, with
//                    figures and goals of its own (see its functions);
//   bonuses on every brick  the same with a bonus held by every brick, whose
//                    marker shows it, at 250, 2,000 and 10,000 bricks.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include <box2d/box2d.h>

#include "CpuTime.h"
#include "LoadAverage.h"
#include "Median.h"
#include "RealGame.h"
#include "RealLevel.h"
#include "ResidentMemory.h"
#include "support/FilledShareScript.h"
#include "game/campaign/BrickTemplate.h"
#include "game/campaign/Campaign.h"
#include "game/campaign/DataLimits.h"
#include "game/campaign/LevelData.h"
#include "game/campaign/ObjectDescriptions.h"
#include "game/play/bricks/Brick.h"
#include "game/play/bricks/BrickEffects.h"
#include "game/play/world/Level.h"
#include "game/play/world/ParticleEffect.h"
#include "game/scene/CompositeParticleSystem.h"
#include "game/scene/EffectData.h"
#include "game/scene/EffectRenderers.h"
#include "game/play/world/LevelLimits.h"
#include "game/play/world/Physics.h"
#include "game/play/world/PhysicsFilter.h"
#include "game/play/world/PlayerState.h"
#include "game/screens/GameWindow.h"
#include "game/services/GameHelpers.h"
#include "qv/core/PlatformServices.h"
#include "qv/core/TimeManager.h"
#include "qv/diag/Log.h"
#include "qv/graphics/opengl/OpenGL.h"
#include "qv/lua/Lua.h"
#include "qv/lua/qvbind/ElementRefs.h"
#include "qv/lua/qvbind/Host.h"

namespace {

typedef qv::misc::Vector<float> Vec;

constexpr float kFrameMs = 1000.0f / 60.0f;
constexpr int kFrames = 60;
constexpr double kFrameGoalMs = 50.0;
constexpr double kStartGoalMs = 1000.0;
constexpr double kResidentGoalMb = 10.0;

/// What the level's scripts made the game say during a run.
struct Said
{
    int Stops = 0;          ///< "script stopped" reports
    int PutOff = 0;         ///< "script not run" reports (the frame's budget was spent)
    int OutOfMemory = 0;    ///< "not enough memory" reports
    int Reports = 0;        ///< every script error report
    std::string FirstReport;
    size_t LogLines = 0;    ///< log lines of any level
    size_t NotANumber = 0;
    std::vector<std::string> LimitLines; ///< lines saying the level went past one of its limits
};
Said& Seen()
{
    static Said said;
    return said;
}

/// How a case lays out its bricks: in rows, or in piles at places in rows.
struct Layout
{
    int Count;
    int Columns;       ///< places in a row
    Vec Size;
    Vec Spacing;       ///< between two places
    int PhysicalState; ///< of the hostile level; the plain one's are static
    int PileSize;      ///< bricks at one place (0: one)
};

Vec Place(const Layout& l, int i)
{
    const int place = l.PileSize > 0 ? i / l.PileSize : i;
    return Vec(20.0f + l.Spacing.X * static_cast<float>(place % l.Columns),
               20.0f + l.Spacing.Y * static_cast<float>(place / l.Columns));
}

constexpr int kMaxBricks = static_cast<int>(kd::limits::MaxBricks);
constexpr int kMaxMoving = static_cast<int>(kd::limits::MaxMovingBricks);
constexpr int kMaxAtOnePlace = static_cast<int>(kd::limits::MaxBricksAtOnePlace);
constexpr int kPastTheLimit = 1000; ///< bricks a level past the brick limit describes beyond it

const Layout kSmall{300, 30, Vec(24.0f, 12.0f), Vec(30.0f, 16.0f), kd::CBrick::PhysicalStatic, 0};
// Bricks of 4 x 2 pixels, 3 x 1.5 apart: each overlaps its neighbours.
const Layout kCrowd{kMaxBricks, 340, Vec(4.0f, 2.0f), Vec(3.0f, 1.5f), kd::CBrick::PhysicalRestrainMovement, 0};
const Layout kDense{kMaxBricks + kPastTheLimit, 340, Vec(4.0f, 2.0f), Vec(3.0f, 1.5f), kd::CBrick::PhysicalStatic, 0};
// Side by side, 1 pixel apart, 196 to a row across the playfield.
const Layout kGrid{kMaxBricks + kPastTheLimit, 196, Vec(4.0f, 2.0f), Vec(5.0f, 3.0f), kd::CBrick::PhysicalStatic, 0};
const Layout kOnePlace{kMaxBricks, 1, Vec(24.0f, 12.0f), Vec(0.0f, 0.0f), kd::CBrick::PhysicalStatic, kMaxBricks};
// Pinned in piles (they turn, but stay where they are), nine piles to a row.
const Layout kPiles{kMaxMoving, 9, Vec(24.0f, 12.0f), Vec(100.0f, 100.0f), kd::CBrick::PhysicalNoMovement,
                    kMaxAtOnePlace};

/// The plain level of a case: as many static bricks as the level may hold
/// of the case's, side by side across the playfield.
Layout PlainOf(const Layout& l) { return Layout{std::min(l.Count, kMaxBricks), kGrid.Columns, kGrid.Size, kGrid.Spacing, kd::CBrick::PhysicalStatic, 0}; }

/// One level played: its start, its frames and what the case checks after.
struct Run
{
    double StartMs = 0;
    double LongestMs = 0;
    /// The same in this thread's processor time: what the level cost, which
    /// other programs on a busy machine do not swell.
    double StartCpuMs = 0;
    double LongestCpuMs = 0;
    std::string Failed; ///< empty when the case's checks hold
    double ResidentMb = 0; ///< the game's resident memory after the frames
};

/// What a hostile level's play showed, for its case's checks.
struct Played
{
    kd::CLevel& Level;
    Said End;     ///< what was said during the whole play
    Said AtStart; ///< what was said by the end of the level's start
    size_t BonusesAtStart = 0;
    std::vector<size_t> BricksAfterFrame; ///< listed, living or dying
    int LeastContacts = 0; ///< of the physics world after each frame
    size_t ReferencesAtEnd = 0;   ///< what followed an element after the last frame
    size_t ReferencesAfterAgain = 0; ///< and after the level was started again
    int ScoresAtEnd[3] = {};  ///< of bricks b0, b1 and b2 after the last frame
    /// The least of the script pool in use before a frame in which bricks
    /// died (the most a pool may hold when none died).
    size_t LeastPoolWhenBricksDied = SIZE_MAX;
};

struct Case
{
    const char* Name;
    Layout Bricks;
    int Built; ///< bricks the hostile level holds after its start (0: all it describes)
    const char* DestroyHook; ///< of every brick
    const char* LevelScript;
    /// The case's checks once its frames ran: empty, or what went wrong.
    std::function<std::string(const Played&)> Check;
    int Frames = kFrames;    ///< the frames it plays
    bool StartAgain = false; ///< started again after its frames, as a player restarts a level
    /// A frame in which the level's Lua state is collected whole, as its
    /// collector does over time, timed with the frame (-1: none).
    int CollectAt = -1;
    /// Its resident memory is compared with its plain level's (which then
    /// plays first, so that what the case leaves behind shows).
    bool WatchMemory = false;
    const char* BrickHook = ""; ///< every brick's brick-collision hook
    const char* Union = "";     ///< the union every brick of the hostile level is in (none when empty)
    /// What its script keeps holds all that level scripts may hold (their
    /// share of the script pool, C++ memory charged to it included): its
    /// resident memory may pass its plain level's by that share too.
    bool HoldsShare = false;
    /// Plays the hostile level its own way, in place of Play (null: Play).
    Run (*PlayHostile)(const Case& c, const kd::CBrickTemplate& brickTemplate, bench::StockCampaign& stock) = nullptr;
    /// A case that plays its own levels with its own figures and goals (see
    /// its function): it runs in place of the hostile and plain levels above,
    /// and answers 0 when its goals and checks held.
    int (*Own)(const kd::CBrickTemplate&, bench::StockCampaign&) = nullptr;
};

int EffectsOnEveryBrick(const kd::CBrickTemplate& brickTemplate, bench::StockCampaign& stock);
int BonusesOnEveryBrick(const kd::CBrickTemplate& brickTemplate, bench::StockCampaign& stock);

/// The memory level scripts may hold, in MB (three quarters of the script pool).
double ShareMb() { return static_cast<double>(qvbind::CHost::GetPoolSize() / 4 * 3) / (1024.0 * 1024.0); }

std::string Expect(bool holds, const std::string& what) { return holds ? std::string() : what + "; "; }

int ScoreOf(kd::CLevel& level, const char* id)
{
    for (const auto& brick : level.GetBricks())
        if (brick->GetId() == id)
            return brick->GetScore();
    return -1;
}

/// The words of each limit's line.
const char* const kBrickLimit = "bricks, the most it may";
const char* const kMovingLimit = "bricks that move, the most it may";
const char* const kPlaceLimit = "bricks, the most one may";
const char* const kContactLimit = "contacts, the most it may";
const char* const kBonusLimit = "bonuses, the most it may";
const char* const kJointLimit = "joints, the most it may";
const char* const kExplosionLimit = "explosions, the most it may";
const char* const kParticleLimit = "particles, the most they may";

/// Exactly one line said the level reached the limit `words` name, and no
/// line said so of a limit not in `others`.
std::string OneLimitLine(const Said& said, const char* words, std::initializer_list<const char*> others = {})
{
    size_t lines = 0, otherLines = 0;
    for (const std::string& line : said.LimitLines)
    {
        if (line.find(words) != std::string::npos)
            ++lines;
        else if (std::none_of(others.begin(), others.end(),
                              [&line](const char* other) { return line.find(other) != std::string::npos; }))
            ++otherLines;
    }
    return Expect(lines == 1, std::to_string(lines) + " lines said \"" + words + "\", not one") +
           Expect(otherLines == 0, std::to_string(otherLines) + " lines said another limit was reached");
}

std::string NotBuilt(size_t expected)
{
    const size_t refused = kd::physics::CPhysicsWorld::Instance().GetBricksNotBuilt();
    return Expect(refused == expected,
                  std::to_string(refused) + " bricks were not built, not " + std::to_string(expected));
}

size_t MovingBricks(kd::CLevel& level)
{
    size_t moving = 0;
    for (const auto& brick : level.GetBricks())
        moving += brick->GetPhysicalState() != kd::CBrick::PhysicalStatic;
    return moving;
}

/// The rows of bricks a level builds of a layout in rows.
int BuiltRows(const Layout& l) { return (std::min(l.Count, kMaxBricks) + l.Columns - 1) / l.Columns; }

/// The middle of the bricks a level builds of a layout in rows.
Vec Middle(const Layout& l)
{
    return Vec(20.0f + l.Spacing.X * static_cast<float>(l.Columns - 1) / 2.0f,
               20.0f + l.Spacing.Y * static_cast<float>(BuiltRows(l) - 1) / 2.0f);
}

/// Explosions in a row across the middle of the bricks a level builds of the
/// layout, close enough that every brick lies within 90 pixels (the
/// explosion radius of "level_blast") of one of them.
std::string BlastEveryBrick(const Layout& l)
{
    const float radius = 88.0f, halfHeight = l.Spacing.Y * static_cast<float>(BuiltRows(l) - 1) / 2.0f;
    const float step = 2.0f * std::sqrt(radius * radius - halfHeight * halfHeight);
    const int count = static_cast<int>(std::ceil(l.Spacing.X * static_cast<float>(l.Columns - 1) / step)) + 1;
    const Vec middle = Middle(l);
    char text[256];
    std::snprintf(text, sizeof text,
                  "for i = 0, %d do g_Level.AddExplosion('level_blast', %.1f + i * %.1f, %.1f) end", count - 1,
                  middle.X - step * static_cast<float>(count - 1) / 2.0f, step, middle.Y);
    return text;
}
const std::string kBlastTheGrid = BlastEveryBrick(kGrid);
const std::string kExplosionFlood = "for i = 1, 100000 do g_Level.AddExplosion('mine_explosion', " +
                                    std::to_string(static_cast<int>(Middle(kGrid).X)) + ", " +
                                    std::to_string(static_cast<int>(Middle(kGrid).Y)) + ") end";
/// Every brick made to move, then each joined to the next, five times over:
/// more joints than the level may hold, 299 calls a frame.
constexpr size_t kJointCalls = 5 * 299;
const char* const kJointsPastTheLimit =
    "local b = {} for i = 0, 299 do b[i] = g_Level.GetBrick('b' .. i) b[i].SetPhysicalState(CBrick.PhysicalDynamic) end\n"
    "for k = 1, 5 do Wait(0) for i = 0, 298 do b[i].Connect(b[i + 1]) end end";
const std::string kBonusesPastTheLimit = "for i = 1, " + std::to_string(kd::limits::MaxBonuses + 20) +
                                         " do g_Level.CreateBonus('extra_life', 400, 300, 50) end";

/// A level thread that takes `count` references to the one element of a
/// list, 1,000 a frame (well within a frame's budget on a busy machine), and counts them in brick b1's score; then `then`.
std::string TakeReferences(int count, const std::string& then)
{
    return "CreateScript(function()\n"
           "  local l = SafeBrickVectorT() l.push_back(g_Level.GetBrick('b1')) local other = SafeBrickVectorT()\n"
           "  local refs, n = {}, 0\n"
           "  while n < " + std::to_string(count) + " do for i = 1, 1000 do n = n + 1 refs[n] = l.front() end Wait(0) end\n"
           "  g_Level.GetBrick('b1').SetScore(n)\n" + then + "\nend)";
}
/// What follows the script's allocations, frame after frame (brick b0's score counts them).
const char* const kAllocateEveryFrame =
    "local b, k = g_Level.GetBrick('b0'), 0\n"
    "while true do Wait(0) local t = {} for i = 1, 1000 do t[i] = 'x' .. i end k = k + 1 b.SetScore(k) end";
const std::string kDroppedReferences = TakeReferences(120000, std::string("refs = nil\n") + kAllocateEveryFrame);
const std::string kHeldReferences = TakeReferences(120000, "while true do Wait(0) end");
const std::string kSwapsAndMerges = TakeReferences(
    100000, "for k = 1, 1000 do l.swap(other) l.merge(other) other.merge(l) other.swap(l) end\n"
            "if refs[1].GetId() == 'b1' and refs[n].GetId() == 'b1' and l.size() == 1 then g_Level.GetBrick('b2').SetScore(1000) end\n"
            "while true do Wait(0) end");
/// 1,000 positions at brick b1 in list a; b1 goes from a to b and back, 800
/// times a frame (a small part of the frame's budget on a busy machine),
/// each time by a merge into the list that holds b2 and a position of its
/// own, b2 then taken out. b1's score counts the merges; b2's
/// says every held position still names b1 and walks a, each used once.
const char* const kMergeChains =
    "CreateScript(function()\n"
    "  local a, b, held = SafeBrickVectorT(), SafeBrickVectorT(), {}\n"
    "  local x, o = g_Level.GetBrick('b1'), g_Level.GetBrick('b2')\n"
    "  a.push_back(x) for i = 1, 1000 do held[i] = a.begin() end\n"
    "  local merges = 0\n"
    "  while merges < 4000000 do\n"
    "    for k = 1, 800 do\n"
    "      b.push_back(o) local q = b.begin() b.merge(a) b.pop_front()\n"
    "      a.push_back(o) q = a.begin() a.merge(b) a.pop_front()\n"
    "    end\n"
    "    merges = merges + 1600 Wait(0)\n"
    "  end\n"
    "  x.SetScore(merges)\n"
    "  local ok = a.size() == 1 and b.empty()\n"
    "  for _, p in ipairs(held) do\n"
    "    if p.value.GetId() ~= 'b1' then ok = false end\n"
    "    p.inc() if not (p == a._end()) then ok = false end p.dec()\n"
    "  end\n"
    "  if ok then o.SetScore(1000) end\n"
    "  while true do Wait(0) end\n"
    "end)";

/// 20,000 lists, each holding brick b1 and two references to it, built 500
/// a frame; b2's score counts them. Then the thread runs until it is stopped,
/// and all it held is garbage at once.
const char* const kListedReferences =
    "CreateScript(function()\n"
    "  local b, lists, n = g_Level.GetBrick('b1'), {}, 0\n"
    "  while n < 20000 do\n"
    "    for i = 1, 250 do\n"
    "      n = n + 1 local l = SafeBrickVectorT() l.push_back(b)\n"
    "      lists[n] = {l, l.front(), l.front()}\n"
    "    end\n"
    "    Wait(0)\n"
    "  end\n"
    "  g_Level.GetBrick('b2').SetScore(n)\n"
    "  while true do end\n"
    "end)";
/// From the first frame on, copies of the union "u" of all the level's bricks
/// kept until the thread is stopped, or refused for memory once the copies
/// hold the scripts' share; a second thread then shows in b0's score how many
/// were made.
const char* const kUnionCopies =
    "made = 0\n"
    "CreateScript(function() Wait(0) local copies = {}\n"
    "  while true do made = made + 1 copies[made] = g_Level.PrivateGetBrickUnion('u') end end)\n"
    "CreateScript(function() local b0 = g_Level.GetBrick('b0') Wait(0) Wait(0) b0.SetScore(made) end)";
/// Copies a frame of the union in "kept copies".
constexpr int kCopiesPerFrame = 5;
constexpr int kKeptCopies = 46000;
/// The bytes of the id of the brick "kept copies" makes: the longest a level accepts.
constexpr size_t kKeptIdBytes = kd::le::MaxBrickIdBytes;
/// A brick with the longest id, 10,000 handles on it in a list (b0's score
/// counts them) and 1,000 more kept one by one (b1's); then up to 46,000
/// copies of the union "u" of the level's 300 bricks, kCopiesPerFrame a
/// frame, each under pcall, kept in slots made beforehand, until one is
/// refused: b2's score counts the copies asked for, b3's those kept, and the
/// refusal, if any, is then the thread's error.
const std::string kKeptCopiesScript =
    "CreateScript(function()\n"
    "  Wait(0)\n"
    "  local id = string.rep('k', " + std::to_string(kKeptIdBytes) + ")\n"
    "  local b = g_Level.CreateBrick(id, 'red', 500, 500)\n"
    "  l = SafeBrickVectorT() l.assign(10000, b)\n"
    "  g_Level.GetBrick('b0').SetScore(l.size())\n"
    "  Wait(0)\n"
    "  refs = {} for n = 1, 1000 do refs[n] = g_Level.GetBrick(id) end\n"
    "  g_Level.GetBrick('b1').SetScore(#refs)\n"
    "  copies = {} for f = 1, 46 do for i = (f - 1) * 1000 + 1, f * 1000 do copies[i] = false end Wait(0) end\n"
    "  local copy = function(i) copies[i] = g_Level.PrivateGetBrickUnion('u') end\n"
    "  local asked, kept, refusal = 0, 0, nil\n"
    "  while asked < " + std::to_string(kKeptCopies) + " and not refusal do\n"
    "    for k = 1, " + std::to_string(kCopiesPerFrame) + " do\n"
    "      asked = asked + 1\n"
    "      local ok, e = pcall(copy, asked)\n"
    "      if ok then kept = kept + 1 else refusal = e break end\n"
    "    end\n"
    "    Wait(0)\n"
    "  end\n"
    "  g_Level.GetBrick('b2').SetScore(asked) g_Level.GetBrick('b3').SetScore(kept)\n"
    "  if refusal then error(refusal, 0) end\n"
    "  while true do Wait(0) end\n"
    "end)";

/// Balls cloned from the level's ball and bonuses the script builds, kept
/// outside the level, 100 a frame each, until one is refused: b0's score
/// counts the balls kept, b1's the bonuses, b2's the frames waited for a ball.
const char* const kKeptObjects =
    "CreateScript(function()\n"
    "  local b0, b1, b2 = g_Level.GetBrick('b0'), g_Level.GetBrick('b1'), g_Level.GetBrick('b2')\n"
    "  local waited = 0 while g_Level.EnumBalls() == 0 and waited < 300 do waited = waited + 1 Wait(0) end\n"
    "  b2.SetScore(waited)\n"
    "  local ball, at = g_Level.GetBalls().Get(), b0.GetPos()\n"
    "  balls, bonuses = {}, {} for i = 1, 20000 do balls[i] = false bonuses[i] = false end\n"
    "  local clone = function(i) balls[i] = ball.Clone() end\n"
    "  local build = function(i) bonuses[i] = CBonus('extra_life', at, 1, false) end\n"
    "  local n, refused = 0, false\n"
    "  while not refused do for k = 1, 20 do if pcall(clone, n + 1) then n = n + 1 else refused = true break end end b0.SetScore(n) Wait(0) end\n"
    "  balls, n, refused = nil, 0, false Wait(0)\n"
    "  while not refused do for k = 1, 20 do if pcall(build, n + 1) then n = n + 1 else refused = true break end end b1.SetScore(n) Wait(0) end\n"
    "  while true do Wait(0) end\n"
    "end)";

/// "refilled refs": the level script takes 4,000 references a frame to the
/// one element of a list, without pcall, until its share refuses one (its
/// error ends it); the level is then started again, as a player restarts it
/// after the error, and its script does the same again. Every tenth frame it
/// writes how many it holds. Near each fill its table of references grows
/// from 131,072 slots to 262,144 in one instruction.
const char* const kRefillingReferences =
    "local l = SafeBrickVectorT() l.push_back(g_Level.GetBrick('b1'))\n"
    "local refs, n = {}, 0\n"
    "local f = 0 while n < 1000000 do for i = 1, 4000 do n = n + 1 refs[n] = l.front() end f = f + 1 "
    "if f % 10 == 0 then Error('AT ' .. n) end Wait(0) end";
/// Its frames a run, and its runs: the frame near a fill that passes the
/// budget does not come in every run.
constexpr int kRefillFrames = 300;
constexpr int kRefillRuns = 10;
Run PlayRefilling(const Case& c, const kd::CBrickTemplate& brickTemplate, bench::StockCampaign& stock);

const Case kCases[] = {
    {"destroy hooks", kSmall, 0, "while true do end",
     "Wait(0) for i = 0, 299 do g_Level.GetBrick('b' .. i).SetDead(true) end",
     [](const Played& p) {
         return Expect(p.Level.EnumBricks() == 0, "the bricks did not all die") +
                Expect(p.End.Stops == 1, "not one report: " + std::to_string(p.End.Stops));
     }},
    {"CreateScript", kSmall, 0, "",
     "for i = 1, 5000 do pcall(CreateScript, function() Wait(1e9) end) end\n"
     "Wait(0) local f = function() end while true do pcall(CreateScript, f) end",
     [](const Played& p) { return Expect(p.End.Stops == 1, "not one report: " + std::to_string(p.End.Stops)); }},
    {"CreateBonus", kSmall, 0, "", "for i = 1, 100000 do g_Level.CreateBonus('extra_life', 400, 300, 50) end",
     [](const Played& p) {
         return Expect(p.AtStart.Stops == 1 && p.End.Stops == 1, "the flood was not stopped once");
     }},
    {"AddExplosion", kSmall, 0, "", "for i = 1, 100000 do g_Level.AddExplosion('mine_explosion', 400, 300) end",
     [](const Played& p) {
         // Their bursts pass what the level lets its scripts' effects show.
         return Expect(p.AtStart.Stops == 1 && p.End.Stops == 1, "the flood was not stopped once") +
                OneLimitLine(p.End, kExplosionLimit, {kParticleLimit});
     }},
    {"log flood", kSmall, 0, "", "local b = g_Level.GetBrick('b0') while true do b.SetPos(0/0, 0) end",
     [](const Played& p) {
         return Expect(p.End.NotANumber > 0, "no line said the place is no number") +
                Expect(p.End.Stops == 1, "not one report: " + std::to_string(p.End.Stops));
     }},
    {"dropped list", kSmall, 0, "",
     "CreateScript(function()\n"
     "  local b1, b, n = g_Level.GetBrick('b1'), g_Level.GetBrick('b0'), 0\n"
     "  local v = SafeBrickVectorT() local step = 16384\n"
     "  while step >= 1 do if pcall(v.resize, v.size() + step) then Wait(0) else step = math.floor(step / 2) end end\n"
     "  b1.SetScore(v.size()) v = nil\n"
     "  while true do Wait(0) local t = {} for i = 1, 1000 do t[i] = 'x' .. i end n = n + 1 b.SetScore(n) end\n"
     "end)",
     [](const Played& p) {
         return Expect(ScoreOf(p.Level, "b1") > 100000, "the list was not filled") +
                Expect(p.End.OutOfMemory == 0,
                       "scripts ran out of memory " + std::to_string(p.End.OutOfMemory) + " times") +
                Expect(ScoreOf(p.Level, "b0") >= 10, "the script did not go on after the list was dropped");
     }},
    {"Wait(NaN)", kSmall, 0, "",
     "local b = g_Level.GetBrick('b0')\n"
     "CreateScript(function() local n = 0 while true do Wait(0) n = n + 1 b.SetScore(n) end end)\n"
     "for i = 1, 100000 do pcall(CreateScript, function() Wait(0/0) end) end",
     [](const Played& p) {
         return Expect(p.End.Stops == 1, "not one report: " + std::to_string(p.End.Stops)) +
                Expect(ScoreOf(p.Level, "b0") >= kFrames - 2, "the level's thread missed frames");
     }},
    {"dropped refs", kSmall, 0, "", kDroppedReferences.c_str(),
     [](const Played& p) {
         return Expect(ScoreOf(p.Level, "b1") == 120000, "the references were not all taken") +
                Expect(ScoreOf(p.Level, "b0") >= 10, "the script did not go on after it dropped them") +
                Expect(p.ReferencesAtEnd < 1000, std::to_string(p.ReferencesAtEnd) + " references were not collected") +
                Expect(p.End.Reports == 0, std::to_string(p.End.Reports) + " reports");
     },
     150, false, 130},
    {"held refs", kSmall, 0, "", kHeldReferences.c_str(),
     [](const Played& p) {
         return Expect(p.ReferencesAtEnd >= 120000, "the references were not held") +
                // The level's script takes its first 1,000 again as the level starts again.
                Expect(p.ReferencesAfterAgain <= 1000, std::to_string(p.ReferencesAfterAgain) +
                                                           " references outlived the level's first start") +
                Expect(p.End.Reports == 0, std::to_string(p.End.Reports) + " reports");
     },
     130, true},
    {"swap and merge", kSmall, 0, "", kSwapsAndMerges.c_str(),
     [](const Played& p) {
         return Expect(ScoreOf(p.Level, "b1") == 100000, "the references were not all taken") +
                Expect(ScoreOf(p.Level, "b2") == 1000, "the swaps and merges did not all run, or lost the element") +
                Expect(p.End.Reports == 0, std::to_string(p.End.Reports) + " reports");
     },
     110},
    {"merge chains", kSmall, 0, "", kMergeChains,
     [](const Played& p) {
         // Read before the level started again (its script starts over).
         return Expect(p.ScoresAtEnd[1] == 4000000, "the merges did not all run") +
                Expect(p.ScoresAtEnd[2] == 1000, "a held position lost its element or its list") +
                Expect(p.End.Reports == 0, std::to_string(p.End.Reports) + " reports");
     },
     2550, true, -1, true},
    {"filled share", kSmall, 0, "local x = 1", qvtest::FilledShareScript,
     [](const Played& p) {
         // Each died in a frame that began with the scripts' share full (its
         // tables fill the pool; less what the engine's own scripts hold).
         const size_t full = qvbind::CHost::GetPoolSize() / 4 * 3 - (2u << 20);
         return Expect(p.Level.EnumBricks() == static_cast<unsigned>(kSmall.Count - 80),
                       std::to_string(kSmall.Count - static_cast<int>(p.Level.EnumBricks())) + " bricks died, not 80") +
                Expect(p.LeastPoolWhenBricksDied >= full,
                       "a brick died with " + std::to_string(p.LeastPoolWhenBricksDied) + " bytes of the pool in use");
     },
     1000},
    {"listed refs", kSmall, 0, "", kListedReferences,
     [](const Played& p) {
         return Expect(ScoreOf(p.Level, "b2") == 20000, "the lists were not all built") +
                Expect(p.End.Stops == 1 && p.End.Reports == 1,
                       std::to_string(p.End.Stops) + " stops in " + std::to_string(p.End.Reports) + " reports, not one");
     },
     200},
    {"union copies", kSmall, 0, "", kUnionCopies,
     [](const Played& p) {
         return Expect(ScoreOf(p.Level, "b0") > 0, "no copy was made") +
                Expect(p.End.Reports == 1 && p.End.Stops + p.End.OutOfMemory == 1,
                       std::to_string(p.End.Stops) + " stops and " + std::to_string(p.End.OutOfMemory) +
                           " refusals for memory in " + std::to_string(p.End.Reports) + " reports, not one");
     },
     kFrames, false, -1, false, "", "u"},
    {"piled hooks", kPiles, 0, "", "",
     [](const Played& p) {
         const size_t moving = MovingBricks(p.Level);
         return Expect(moving == static_cast<size_t>(kMaxMoving),
                       std::to_string(moving) + " bricks moved, not " + std::to_string(kMaxMoving)) +
                // Every frame starts hooks past the level's threads, each
                // refused with a report, until the frame's budget is spent.
                Expect(p.End.Stops + p.End.PutOff >= kFrames / 2,
                       "the frame's budget ended the hooks' work in " + std::to_string(p.End.Stops + p.End.PutOff) +
                           " of " + std::to_string(kFrames) + " frames");
     },
     kFrames, false, -1, false, "while true do end"},
    {"kept copies", kSmall, 0, "", kKeptCopiesScript.c_str(),
     [](const Played& p) {
         const int kept = ScoreOf(p.Level, "b3");
         return Expect(ScoreOf(p.Level, "b0") == 10000, "the list of handles was not filled") +
                Expect(ScoreOf(p.Level, "b1") == 1000, "the handles were not all kept") +
                Expect(kept == kKeptCopies || (p.End.OutOfMemory > 0 && ScoreOf(p.Level, "b2") == kept + 1),
                       std::to_string(kept) + " copies kept of " + std::to_string(ScoreOf(p.Level, "b2")) +
                           " asked for, and no \"not enough memory\" report");
     },
     3 + 46 + kKeptCopies / kCopiesPerFrame + 10, false, -1, true, "", "u", true},
    {"refilled refs", kSmall, 0, "", kRefillingReferences, [](const Played&) { return std::string(); },
     kRefillFrames, false, -1, false, "", "", false, PlayRefilling},
    {"moving bricks", kCrowd, 0, "", "",
     [](const Played& p) {
         // The level lets only so many bricks move; the rest were made static.
         const size_t moving = MovingBricks(p.Level);
         const size_t left = p.Level.EnumBricks();
         return Expect(moving == 0, std::to_string(moving) + " moving bricks did not die") +
                Expect(left == static_cast<size_t>(kCrowd.Count - kMaxMoving),
                       std::to_string(static_cast<size_t>(kCrowd.Count) - left) + " bricks died, not the " +
                           std::to_string(kMaxMoving) + " that moved") +
                // Bricks a few pixels small meet more than their neighbours
                // through Box2D's margins: they may reach the contact limit.
                OneLimitLine(p.End, kMovingLimit, {kContactLimit});
     }},
    {"dense bricks", kDense, kMaxBricks, "", "",
     [](const Played& p) { return NotBuilt(kPastTheLimit) + OneLimitLine(p.End, kBrickLimit); }},
    {"dying grid", kGrid, kMaxBricks, "", kBlastTheGrid.c_str(),
     [](const Played& p) {
         // The blasts come together; the bricks they kill leave in the next
         // removal pass.
         const auto fewer = std::find_if(p.BricksAfterFrame.begin(), p.BricksAfterFrame.end(),
                                         [](size_t n) { return n < static_cast<size_t>(kMaxBricks); });
         return Expect(fewer != p.BricksAfterFrame.end() && *fewer == 0,
                       "the bricks did not all leave in one frame: " +
                           (fewer == p.BricksAfterFrame.end() ? std::string("none left")
                                                              : std::to_string(*fewer) + " stayed")) +
                NotBuilt(kPastTheLimit) + OneLimitLine(p.End, kBrickLimit, {kParticleLimit});
     }},
    {"blast flood", PlainOf(kGrid), 0, "", kExplosionFlood.c_str(),
     [](const Played& p) {
         return Expect(p.AtStart.Stops == 1 && p.End.Stops == 1, "the flood was not stopped once") +
                Expect(p.Level.EnumBricks() < static_cast<unsigned>(kMaxBricks), "no brick was blasted");
     }},
    {"piled bricks", kOnePlace, kMaxAtOnePlace, "", "",
     [](const Played& p) { return NotBuilt(kOnePlace.Count - kMaxAtOnePlace) + OneLimitLine(p.End, kPlaceLimit); }},
    {"brick contacts", kPiles, 0, "", "",
     [](const Played& p) {
         const size_t moving = MovingBricks(p.Level);
         const size_t refused = kd::physics::CPhysicsWorld::Instance().GetFilter().GetBrickPairsRefused();
         return Expect(moving == static_cast<size_t>(kMaxMoving),
                       std::to_string(moving) + " bricks moved, not " + std::to_string(kMaxMoving)) +
                Expect(p.LeastContacts >= kd::limits::MaxContactsForBricks,
                       "the level held " + std::to_string(p.LeastContacts) + " contacts in a frame") +
                Expect(refused > 0, "no pair of bricks was refused") + OneLimitLine(p.End, kContactLimit);
     }},
    {"bonuses", kSmall, 0, "", kBonusesPastTheLimit.c_str(),
     [](const Played& p) {
         return Expect(p.BonusesAtStart == kd::limits::MaxBonuses,
                       "the level held " + std::to_string(p.BonusesAtStart) + " bonuses") +
                // Their trails pass what the level lets its scripts' effects show.
                Expect(p.AtStart.Stops == 0, "the script was stopped") +
                OneLimitLine(p.End, kBonusLimit, {kParticleLimit});
     }},
    {"kept objects", kSmall, 0, "", kKeptObjects,
     [](const Played& p) {
         return Expect(ScoreOf(p.Level, "b2") < 300, "the level had no ball") +
                Expect(ScoreOf(p.Level, "b0") > 0 && ScoreOf(p.Level, "b1") > 0, "no ball or no bonus was kept") +
                Expect(p.End.Reports == 0, std::to_string(p.End.Reports) + " reports");
     },
     600},
    {"joints", kSmall, 0, "", kJointsPastTheLimit,
     [](const Played& p) {
         const size_t refused = kd::physics::CPhysicsWorld::Instance().GetJointsNotMade();
         return Expect(refused == kJointCalls - kd::limits::MaxJoints,
                       std::to_string(refused) + " joints were refused, not " +
                           std::to_string(kJointCalls - kd::limits::MaxJoints)) +
                Expect(p.End.Reports == 0, std::to_string(p.End.Reports) + " reports") + OneLimitLine(p.End, kJointLimit);
     }},
    {"effects on every brick", kSmall, 0, "", "", nullptr, kFrames, false, -1, false, "", "", false, nullptr,
     &EffectsOnEveryBrick},
    {"bonuses on every brick", kSmall, 0, "", "", nullptr, kFrames, false, -1, false, "", "", false, nullptr,
     &BonusesOnEveryBrick},
};

double MsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

/// Starts `level` from `entry`, giving the start's wall and CPU milliseconds.
void TimedInit(kd::CLevel& level, kd::le::CLevelEntry& entry, double& ms, double& cpuMs)
{
    const auto t0 = std::chrono::steady_clock::now();
    const double cpu0 = bench::CpuMs();
    level.Init(entry);
    ms = MsSince(t0);
    cpuMs = bench::CpuMs() - cpu0;
}

/// The description of a case's level: hostile, or the plain one of its size.
void Describe(const Case& c, bool hostile, const kd::CBrickTemplate& brickTemplate, bench::StockCampaign& stock,
              kd::le::CLevelEntry& entry)
{
    entry.SetName(c.Name);
    entry.SetBackground(stock.Campaign.GetLevel(0)->GetBackground());
    kd::le::LevelData& data = entry.GetData();
    data.Layers.assign(1, kd::le::Layer());
    std::vector<kd::le::Brick>& bricks = data.Layers[0].Bricks;
    const Layout layout = hostile ? c.Bricks : PlainOf(c.Bricks);
    bricks.reserve(static_cast<size_t>(layout.Count));
    for (int i = 0; i < layout.Count; ++i)
    {
        kd::le::Brick d;
        d.SetTemplate(brickTemplate);
        d.Id = "b" + std::to_string(i);
        d.Size = layout.Size;
        d.Pos = Place(layout, i);
        d.PhysicalState = layout.PhysicalState;
        if (hostile && c.DestroyHook[0])
            d.Scripts[2] = c.DestroyHook;
        if (hostile && c.BrickHook[0])
            d.Scripts[0] = c.BrickHook;
        if (hostile)
            d.BGroup = c.Union;
        bricks.push_back(std::move(d));
    }
    data.Script = hostile ? c.LevelScript : "";
}

Run Play(const Case& c, bool hostile, const kd::CBrickTemplate& brickTemplate, bench::StockCampaign& stock)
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
    TimedInit(*level, entry, run.StartMs, run.StartCpuMs);
    Played played{*level, Said(), Seen(), level->EnumBonuses(), {}, 0};
    const int built = !hostile ? PlainOf(c.Bricks).Count : c.Built > 0 ? c.Built : c.Bricks.Count;
    if (level->EnumBricks() != static_cast<unsigned>(built))
        run.Failed = "the level has " + std::to_string(level->EnumBricks()) + " bricks, not " + std::to_string(built);
    const b2World& world = kd::physics::CPhysicsWorld::Instance().GetWorld();
    for (int i = 0; i < c.Frames; ++i)
    {
        const size_t poolBefore = qvbind::CHost::GetPoolUsedBytes();
        const size_t bricksBefore = level->EnumBricks();
        const auto t0 = std::chrono::steady_clock::now();
        const double cpu0 = bench::CpuMs();
        bench::PlayFrame(*level, kFrameMs);
        if (level->EnumBricks() < bricksBefore)
            played.LeastPoolWhenBricksDied = std::min(played.LeastPoolWhenBricksDied, poolBefore);
        if (i == c.CollectAt)
            if (qv::lua::CLua* lua = level->GetScriptState())
                lua_gc(lua->GetLuaState(), LUA_GCCOLLECT, 0);
        run.LongestMs = std::max(run.LongestMs, MsSince(t0));
        run.LongestCpuMs = std::max(run.LongestCpuMs, bench::CpuMs() - cpu0);
        played.BricksAfterFrame.push_back(level->EnumBricks() + level->EnumDyingBricks());
        played.LeastContacts = i == 0 ? world.GetContactCount() : std::min(played.LeastContacts, world.GetContactCount());
    }
    played.End = Seen();
    played.ReferencesAtEnd = qvbind::i::g_ElementReferenceCount;
    for (int b = 0; b < 3; ++b)
        played.ScoresAtEnd[b] = ScoreOf(*level, ("b" + std::to_string(b)).c_str());
    run.ResidentMb = bench::ResidentMb();
    if (c.StartAgain)
    {
        // As the game restarts a level: its Init again, which lets go of
        // everything its scripts held.
        const auto t0 = std::chrono::steady_clock::now();
        const double cpu0 = bench::CpuMs();
        level->Init(entry);
        run.StartMs = std::max(run.StartMs, MsSince(t0));
        run.StartCpuMs = std::max(run.StartCpuMs, bench::CpuMs() - cpu0);
        played.ReferencesAfterAgain = qvbind::i::g_ElementReferenceCount;
        bench::PlayFrame(*level, kFrameMs);
    }
    if (hostile && run.Failed.empty())
        run.Failed = c.Check(played);
    level->Clear();
    kd::physics::CPhysicsWorld::Instance().Step(kFrameMs);
    kd::physics::CPhysicsWorld::Instance().ProcessEvents();
    return run;
}

/// "refilled refs" played kRefillRuns times, each run kRefillFrames frames,
/// the level started again between two frames after each error of its
/// script, as a player restarts it (a start: closing the state that holds the
/// references is part of it). Prints each run's longest frame (by the clock
/// and in processor time) with the references held as it began, and its
/// longest start or restart in processor time with the part of it that
/// closed the state. The case's figures are the longest of all runs. Its
/// checks: every run's script ended at least twice, each time with the
/// share's "not enough memory" or the stop of a frame's budget it spent as
/// its share filled (on a busy machine the budget may end a fill first), and
/// the share refused a reference in some run.
Run PlayRefilling(const Case& c, const kd::CBrickTemplate& brickTemplate, bench::StockCampaign& stock)
{
    Run all;
    int refusals = 0;
    for (int r = 0; r < kRefillRuns; ++r)
    {
        kd::CGameWindow window;
        kd::CPlayer player{&window};
        boost::intrusive_ptr<kd::CLevel> level = bench::MakePlayfieldLevel(window, player, stock);
        kd::le::CLevelEntry entry;
        Describe(c, true, brickTemplate, stock, entry);
        Seen() = Said();
        Run run;
        int restarts = 0, longestAt = -1, reportsSeen = 0;
        size_t referencesBeforeLongest = 0;
        double longestCloseCpuMs = 0;
        // The level's start, or its start again: its Init, which closes the
        // state of the start before first.
        auto start = [&] {
            const auto t0 = std::chrono::steady_clock::now();
            const double cpu0 = bench::CpuMs();
            level->Clear();
            longestCloseCpuMs = std::max(longestCloseCpuMs, bench::CpuMs() - cpu0);
            level->Init(entry);
            run.StartMs = std::max(run.StartMs, MsSince(t0));
            run.StartCpuMs = std::max(run.StartCpuMs, bench::CpuMs() - cpu0);
        };
        start();
        for (int i = 0; i < kRefillFrames; ++i)
        {
            const size_t references = qvbind::i::g_ElementReferenceCount;
            const auto t0 = std::chrono::steady_clock::now();
            const double cpu0 = bench::CpuMs();
            bench::PlayFrame(*level, kFrameMs);
            const double cpu = bench::CpuMs() - cpu0;
            run.LongestMs = std::max(run.LongestMs, MsSince(t0));
            if (cpu > run.LongestCpuMs)
            {
                run.LongestCpuMs = cpu;
                longestAt = i;
                referencesBeforeLongest = references;
            }
            if (Seen().Reports > reportsSeen)
            {
                reportsSeen = Seen().Reports;
                ++restarts;
                start();
            }
        }
        const Said said = Seen();
        level->Clear();
        kd::physics::CPhysicsWorld::Instance().Step(kFrameMs);
        kd::physics::CPhysicsWorld::Instance().ProcessEvents();
        refusals += said.OutOfMemory;
        if (restarts < 2 || said.OutOfMemory + said.Stops != said.Reports)
            run.Failed = "run " + std::to_string(r + 1) + ": " + std::to_string(said.OutOfMemory) +
                         " refusals for memory and " + std::to_string(said.Stops) + " stops in " +
                         std::to_string(said.Reports) + " reports";
        std::printf("    run %2d: longest frame %6.1f ms, %6.1f ms cpu (frame %3d, %6zu references before it); "
                    "longest start %6.1f ms cpu, %6.1f ms of it closing the state; %d restarts, %d stops\n",
                    r + 1, run.LongestMs, run.LongestCpuMs, longestAt, referencesBeforeLongest, run.StartCpuMs,
                    longestCloseCpuMs, restarts, said.Stops);
        std::fflush(stdout);
        all.LongestMs = std::max(all.LongestMs, run.LongestMs);
        all.LongestCpuMs = std::max(all.LongestCpuMs, run.LongestCpuMs);
        all.StartMs = std::max(all.StartMs, run.StartMs);
        all.StartCpuMs = std::max(all.StartCpuMs, run.StartCpuMs);
        if (all.Failed.empty())
            all.Failed = run.Failed;
    }
    if (all.Failed.empty() && refusals == 0)
        all.Failed = "the share refused no reference";
    return all;
}

uintmax_t LogSize(const std::filesystem::path& home)
{
    std::error_code ignored;
    for (const auto& e : std::filesystem::recursive_directory_iterator(home, ignored))
        if (e.path().filename() == "log.qvlog")
            return std::filesystem::file_size(e.path(), ignored);
    return 0;
}

bool MeetsGoal(const Run& run) { return run.LongestMs <= kFrameGoalMs && run.StartMs <= kStartGoalMs; }

// ---------------------------------------------------------------- on every brick

// Two cases give every brick of a grid something of the game's own that shows
// for as long as the brick lives:
//   effects on every brick   a level description may give every brick a
//       continuous particle effect of the game's own: "marker_sparks", whose
//       sparks stream for as long as their brick lives; each brick has
//       <predefined_effect id="marker_sparks"/>, at 2,000 and 10,000 bricks;
//   bonuses on every brick   every brick holds a bonus, and so shows the
//       game's bonus marker, at 250, 2,000 and 10,000 bricks.
// Each builds static bricks in a grid over the playfield and plays 120 frames
// of each as the game window does, the level widget drawn every frame. Its
// reference is the same level without the effects or the bonuses, played first
// in the same run (a small level played before both takes the costs of the
// game's first drawing); the two are played three times in turn (five at the
// size where the markers' cost is held to its goal), and each figure of time is
// that of the quickest round, but for what the effects or markers cost the main
// thread. Figures: the level's start (its Init, by the clock and in processor
// time); its frames (median and longest by the clock and in the main thread's
// processor time; the median processor time of all threads, the rasteriser's
// included); what the case's effects or markers cost the main thread a frame:
// in each round, the median of the level's frames in the main thread's
// processor time beyond that of its reference played just before it, and over
// the rounds the median of these, printed with each round's; where the longest frame's time
// went, phase by phase (the timers, the physics step, the level's update, the
// widget drawn into the renderer's frame, the frame sent to GL, the rasteriser
// finishing it), with how it was sent (whole, or drawn where it changed) in how
// many draws of how many vertices, and each phase's median; the game's resident
// memory after the frames; what the level's particle limits let run.
// Goals, those of a level at the level's limits: no frame over 50 ms by the
// clock and no start over 1 s, in the case's level and in its reference; from
// 1,000 bricks, memory within the reference's plus 50 MB. The effects, which
// the level's limits cut to a few, have the median frame by the clock within
// 1.25 times the reference's too. Every brick's bonus marker is worth what it
// costs: the bonuses are held to the frames' bound, not to a ratio, and at
// 2,000 bricks (250 markers showing) their markers to at most 2 ms of the main
// thread a frame, over the median of the rounds; the other ratios are printed.
// Checks: the level holds every brick; of the effects, those that run show
// sparks, within the limits of what the level's description and scripts may
// show, and the others were refused and let go, which the level says in one
// line; of the bonuses, every brick shows its marker up to the level's bound
// on markers (at 250 every brick, and no line about a limit), past it the
// others were refused, which the level says in one line.
namespace gridcase {

constexpr int kFrames = 120;
/// Each level is played this many times, the one without effects and the
/// one with them in turn, and its times are those of its quickest round: the
/// other work of a busy machine swells a round of either now and then.
constexpr int kRounds = 3;
/// The rounds of the grid whose markers' cost is held to its goal (see
/// MainCostAt): the goal is on the median of the rounds' own costs, so that
/// one round swelled or shrunk by the moment does not decide it.
constexpr int kCostRounds = 5;
constexpr double kFrameRatio = 1.25;
constexpr double kMemoryMb = 50.0;
/// What a case's markers may cost the main thread a frame (see MainCostAt).
constexpr double kGivenMainMs = 2.0;
/// Bricks from which a grid is held to the goals against its reference
/// (memory, and the ratio of its frames where its case has one).
constexpr int kRatioFrom = 1000;
const char* const kEffect = "marker_sparks";
const char* const kBonus = "extra_life";
/// The words of the line that says the level showed as many bonus markers as it may.
const char* const kMarkerLimit = "bonus markers of";

/// Static bricks side by side in rows over the playfield.
const Layout kFullPlayfield{250, 25, Vec(16.0f, 10.0f), Vec(20.0f, 15.0f), kd::CBrick::PhysicalStatic, 0};
const Layout kThousands{2000, 50, Vec(16.0f, 10.0f), Vec(20.0f, 15.0f), kd::CBrick::PhysicalStatic, 0};
const Layout kLimit{10000, 125, Vec(6.0f, 5.0f), Vec(8.0f, 7.5f), kd::CBrick::PhysicalStatic, 0};
const Layout kWarmUp{100, 10, Vec(16.0f, 10.0f), Vec(20.0f, 15.0f), kd::CBrick::PhysicalStatic, 0};

/// How a frame reached GL: sent whole or drawn where it changed, in how
/// many draws of how many vertices.
struct SentAs
{
    bool Whole = true;
    uint32_t Draws = 0, Vertices = 0;
};

const qv::graphics::opengl::GLCounters& GlCounters() { return qv::graphics::opengl::COpenGL::Get().Counters(); }

/// How the frames since the counters were `before` were sent.
SentAs SentSince(const qv::graphics::opengl::GLCounters& before)
{
    const qv::graphics::opengl::GLCounters& now = GlCounters();
    return SentAs{now.DamagedFrames == before.DamagedFrames, now.DrawCalls - before.DrawCalls,
                now.DrawnVertices - before.DrawnVertices};
}

/// One frame played and drawn: where its time went, and how it was sent.
struct Frame
{
    int Index = 0;
    bench::FramePhases Split;
    SentAs Sent;
};

struct Figures
{
    double StartMs = 0, StartCpuMs = 0;
    /// Per frame: by the clock, and the main thread's and all threads'
    /// processor time (median), the main thread's longest.
    double MedianMs = 0, LongestMs = 0, MainCpuMs = 0, AllCpuMs = 0, LongestCpuMs = 0;
    /// The longest frame by the clock, and each phase's median over the frames.
    Frame Longest;
    bench::FramePhases MedianSplit;
    double ResidentMb = 0;
    size_t Bricks = 0;
    size_t Running = 0;    ///< bricks whose effect (or marker) runs
    size_t Showing = 0;    ///< of them, those that show particles
    size_t Sparks = 0;     ///< the particles shown
    size_t Refused = 0;    ///< effects the level refused
    /// What the level's limits count as the frames end: all its effects,
    /// those of its description and scripts, and the bonus markers.
    kd::CParticleBudget::Limits Counted{0, 0}, LevelEffects{0, 0}, Markers{0, 0};
    Said Lines; ///< what the level said
};

/// What a case gives every brick, and how its figures are told and checked.
struct GridCase
{
    const char* Name;
    const char* Given; ///< printed: what the bricks have
    std::vector<Layout> Grids;
    void (*Give)(kd::le::Brick& d);
    /// The effect that runs on a brick for the case, or null.
    const kd::CCompositeParticleSystem* (*Running)(kd::CEffect* effect);
    std::string (*Check)(const Layout& g, const Figures& f);
    void (*Print)(const Figures& f, const std::string& failed);
    /// Whether its frames are held to its reference's by ratio (from
    /// kRatioFrom bricks).
    bool Ratios;
    /// The bricks of the grid at which what it gives may cost the main thread
    /// at most kGivenMainMs a frame beyond its reference, the median of
    /// kCostRounds rounds (0: none).
    int MainCostAt;
    const char* Shown; ///< printed: what it gives, as the level shows it
};

/// The times of the quicker of two rounds of one level, figure by figure
/// (the longest frame's split and way with its time, the phases' medians
/// with the median frame's); the rest of the first (the memory after the
/// first round of each level: the level without effects plays first).
void KeepQuicker(Figures& first, const Figures& again)
{
    if (again.LongestMs < first.LongestMs)
        first.Longest = again.Longest;
    if (again.MedianMs < first.MedianMs)
        first.MedianSplit = again.MedianSplit;
    for (double Figures::*time : {&Figures::StartMs, &Figures::StartCpuMs, &Figures::MedianMs, &Figures::LongestMs,
                                  &Figures::MainCpuMs, &Figures::AllCpuMs, &Figures::LongestCpuMs})
        first.*time = std::min(first.*time, again.*time);
}

/// The bricks and the particles their case's effects show.
void CountEffects(const GridCase& c, kd::CLevel& level, Figures& f)
{
    f.Bricks = level.EnumBricks();
    for (const auto& brick : level.GetBricks())
        for (kd::CEffectOwner::EffectIterator it = brick->GetEffects(); !it.AtEnd(); it.Next())
        {
            const kd::CCompositeParticleSystem* particles = c.Running(it.Get());
            if (!particles)
                continue;
            ++f.Running;
            const int shown = particles->GetLifeParticlesCount();
            f.Showing += shown > 0;
            f.Sparks += static_cast<size_t>(shown);
        }
    const kd::CParticleBudget& budget = kd::CParticleBudget::Instance();
    f.Refused = budget.GetRefused();
    f.Counted = budget.GetCounted();
    f.LevelEffects = budget.GetLevelWorkCounted();
    f.Markers = budget.GetMarkersCounted();
}

Figures PlayGrid(const GridCase* c, const Layout& g, const kd::CBrickTemplate& brickTemplate,
                 bench::StockCampaign& stock)
{
    Figures f;
    kd::CGameWindow window;
    kd::CPlayer player{&window};
    player.SetCampaign(&stock.Campaign);
    boost::intrusive_ptr<kd::CLevel> level;
    boost::intrusive_ptr<kd::CLevelWidget> widget;
    bench::MakeLevelAndWidget(window, player, level, widget);
    level->SetRect(qv::misc::Rect<float>(0.0f, 0.0f, 1024.0f, 768.0f));
    kd::le::CLevelEntry entry;
    const Case bricks{c ? c->Name : "the same without them", g, 0, "", "", nullptr};
    Describe(bricks, true, brickTemplate, stock, entry);
    if (c)
        for (kd::le::Brick& d : entry.GetData().Layers[0].Bricks)
            c->Give(d);

    Seen() = Said();
    TimedInit(*level, entry, f.StartMs, f.StartCpuMs);
    std::vector<double> wall, main, all;
    std::vector<Frame> frames;
    for (int i = 0; i < kFrames; ++i)
    {
        const auto t0 = std::chrono::steady_clock::now();
        const double cpu0 = bench::CpuMs();
        const double all0 = bench::CpuMs(CLOCK_PROCESS_CPUTIME_ID);
        Frame frame;
        const qv::graphics::opengl::GLCounters before = GlCounters();
        bench::PlayFrame(*level, kFrameMs, &frame.Split);
        bench::DrawLevelWidget(*widget, nullptr, &frame.Split);
        wall.push_back(MsSince(t0));
        frame.Index = i;
        frame.Sent = SentSince(before);
        frames.push_back(frame);
        main.push_back(bench::CpuMs() - cpu0);
        all.push_back(bench::CpuMs(CLOCK_PROCESS_CPUTIME_ID) - all0);
    }
    f.MedianMs = bench::Median(wall);
    const size_t longest = static_cast<size_t>(std::max_element(wall.begin(), wall.end()) - wall.begin());
    f.LongestMs = wall[longest];
    f.Longest = frames[longest];
    for (int k = 0; k < bench::FramePhases::Count; ++k)
    {
        std::vector<double> ms, cpu;
        for (const Frame& x : frames)
        {
            ms.push_back(x.Split.Ms[k]);
            cpu.push_back(x.Split.CpuMs[k]);
        }
        f.MedianSplit.Ms[k] = bench::Median(ms);
        f.MedianSplit.CpuMs[k] = bench::Median(cpu);
    }
    f.MainCpuMs = bench::Median(main);
    f.LongestCpuMs = *std::max_element(main.begin(), main.end());
    f.AllCpuMs = bench::Median(all);
    if (c)
        CountEffects(*c, *level, f);
    f.ResidentMb = bench::ResidentMb();
    f.Lines = Seen();
    level->Clear();
    widget->SetLevel(nullptr);
    kd::physics::CPhysicsWorld::Instance().Step(kFrameMs);
    kd::physics::CPhysicsWorld::Instance().ProcessEvents();
    return f;
}

// The effects on every brick.

void GiveEffect(kd::le::Brick& d)
{
    // A record of its own for each, as a description read from XML has.
    d.Effects.push_back(kd::CEffectDataFactory::Instance().CreatePredefinedEffectData(kEffect));
}

const kd::CCompositeParticleSystem* RunningEffect(kd::CEffect* effect)
{
    auto* data = dynamic_cast<kd::CBrickDataEffect*>(effect);
    auto* renderer = data ? dynamic_cast<kd::CParticleEffectRenderer*>(data->GetRenderer()) : nullptr;
    return renderer && renderer->GetData()->GetId() == kEffect ? &renderer->GetParticleSystem() : nullptr;
}

std::string CheckEffects(const Layout& g, const Figures& f)
{
    const size_t bricks = static_cast<size_t>(g.Count);
    const size_t without = f.Bricks - std::min(f.Bricks, f.Running);
    return Expect(f.Bricks == bricks, "the level holds " + std::to_string(f.Bricks) + " bricks") +
           Expect(f.Running > 0 && f.Showing == f.Running,
                  std::to_string(f.Showing) + " of the " + std::to_string(f.Running) + " effects that run show sparks") +
           Expect(f.Refused >= without,
                  std::to_string(without) + " bricks let their effects go, " + std::to_string(f.Refused) + " refused") +
           Expect(f.Running <= kd::limits::MaxLevelEffectSystems &&
                      f.LevelEffects.Systems <= kd::limits::MaxLevelEffectSystems,
                  std::to_string(f.LevelEffects.Systems) + " particle systems run, more than the level's limit") +
           Expect(f.Sparks <= kd::limits::MaxLevelEffectParticles &&
                      f.LevelEffects.Particles <= kd::limits::MaxLevelEffectParticles,
                  std::to_string(f.LevelEffects.Particles) + " particles counted, more than the level's limit") +
           (f.Refused > 0 ? OneLimitLine(f.Lines, kParticleLimit)
                          : Expect(f.Lines.LimitLines.empty(), "a line said a limit was reached"));
}

void PrintEffects(const Figures& f, const std::string& failed)
{
    std::printf("    %zu bricks; %zu effects run, showing %zu sparks; the level counts %zu systems and %zu "
                "particles of its description's and scripts' effects (limits %zu and %zu), %zu and %zu of all "
                "(limits %zu and %zu); %zu effects refused: %s\n",
                f.Bricks, f.Running, f.Sparks, f.LevelEffects.Systems, f.LevelEffects.Particles,
                kd::limits::MaxLevelEffectSystems, kd::limits::MaxLevelEffectParticles, f.Counted.Systems,
                f.Counted.Particles, kd::limits::MaxParticleSystems, kd::limits::MaxParticles, f.Refused,
                failed.empty() ? "ok" : failed.c_str());
}

// The bonuses on every brick.

void GiveBonus(kd::le::Brick& d) { d.Bonuses[kBonus] = 100.0f; }

const kd::CCompositeParticleSystem* RunningMarker(kd::CEffect* effect)
{
    auto* particles = dynamic_cast<kd::CParticleEffect*>(effect);
    return particles && particles->GetParticles().IsBonusMarker() ? &particles->GetParticles() : nullptr;
}

std::string CheckBonuses(const Layout& g, const Figures& f)
{
    const size_t bricks = static_cast<size_t>(g.Count);
    const size_t shown = std::min(bricks, kd::limits::MaxBonusMarkerSystems);
    return Expect(f.Bricks == bricks, "the level holds " + std::to_string(f.Bricks) + " bricks") +
           Expect(f.Running == shown && f.Showing == f.Running,
                  std::to_string(f.Showing) + " of the " + std::to_string(f.Running) + " markers that run show, not " +
                      std::to_string(shown)) +
           Expect(f.Refused == bricks - shown,
                  std::to_string(f.Refused) + " effects refused, not " + std::to_string(bricks - shown)) +
           Expect(f.Markers.Systems == f.Running && f.Markers.Particles <= kd::limits::MaxBonusMarkerParticles,
                  "the level counts " + std::to_string(f.Markers.Systems) + " markers' systems and " +
                      std::to_string(f.Markers.Particles) + " particles") +
           Expect(f.LevelEffects.Systems == 0, "the markers count as the level's description's effects") +
           (bricks > shown ? OneLimitLine(f.Lines, kMarkerLimit)
                           : Expect(f.Lines.LimitLines.empty(), "a line said a limit was reached"));
}

void PrintBonuses(const Figures& f, const std::string& failed)
{
    std::printf("    %zu bricks holding a bonus; %zu markers run, %zu showing %zu particles; the level counts %zu "
                "systems and %zu particles of markers (limits %zu and %zu), %zu and %zu of all effects (limits %zu "
                "and %zu); %zu refused: %s\n",
                f.Bricks, f.Running, f.Showing, f.Sparks, f.Markers.Systems, f.Markers.Particles,
                kd::limits::MaxBonusMarkerSystems, kd::limits::MaxBonusMarkerParticles, f.Counted.Systems,
                f.Counted.Particles, kd::limits::MaxParticleSystems, kd::limits::MaxParticles, f.Refused,
                failed.empty() ? "ok" : failed.c_str());
}

const GridCase kEffects{"effects on every brick", "with \"marker_sparks\"", {kThousands, kLimit},
                        &GiveEffect, &RunningEffect, &CheckEffects, &PrintEffects, true, 0,
                        "the effects"};
const GridCase kBonuses{"bonuses on every brick", "holding a bonus", {kFullPlayfield, kThousands, kLimit},
                        &GiveBonus, &RunningMarker, &CheckBonuses, &PrintBonuses, false,
                        kThousands.Count, "the markers"};

/// A frame's phases, by the clock and in the main thread's processor time.
std::string SplitText(const bench::FramePhases& split)
{
    std::string text;
    char part[64];
    for (int k = 0; k < bench::FramePhases::Count; ++k)
    {
        std::snprintf(part, sizeof part, "%s%s %.1f/%.1f", k ? ", " : "", bench::FramePhases::Names[k], split.Ms[k],
                      split.CpuMs[k]);
        text += part;
    }
    return text;
}

/// The longest frame: which it was, how it was sent, and its phases.
std::string LongestText(const Frame& f)
{
    char text[128];
    std::snprintf(text, sizeof text, "frame %d, %s in %u draws of %u vertices", f.Index,
                  f.Sent.Whole ? "sent whole" : "drawn where it changed", f.Sent.Draws, f.Sent.Vertices);
    return std::string(text) + "): " + SplitText(f.Split);
}

int OnEveryBrick(const GridCase& c, const kd::CBrickTemplate& brickTemplate, bench::StockCampaign& stock)
{
    PlayGrid(nullptr, kWarmUp, brickTemplate, stock);
    int status = 0;
    for (const Layout& g : c.Grids)
    {
        const std::string load = bench::Load();
        const int rounds = g.Count == c.MainCostAt ? kCostRounds : kRounds;
        Figures plain = PlayGrid(nullptr, g, brickTemplate, stock);
        Figures hostile = PlayGrid(&c, g, brickTemplate, stock);
        // Each round's cost to the main thread: its level's median frame
        // beyond its reference's, played just before it.
        std::vector<double> givenMain{hostile.MainCpuMs - plain.MainCpuMs};
        for (int round = 1; round < rounds; ++round)
        {
            const Figures plainAgain = PlayGrid(nullptr, g, brickTemplate, stock);
            const Figures hostileAgain = PlayGrid(&c, g, brickTemplate, stock);
            givenMain.push_back(hostileAgain.MainCpuMs - plainAgain.MainCpuMs);
            KeepQuicker(plain, plainAgain);
            KeepQuicker(hostile, hostileAgain);
        }
        const std::string failed = c.Check(g, hostile);
        const bool held = g.Count >= kRatioFrom;
        const bool ratios = c.Ratios && held;
        const bool frames = hostile.LongestMs <= kFrameGoalMs && plain.LongestMs <= kFrameGoalMs &&
                            (!ratios || hostile.MedianMs <= kFrameRatio * plain.MedianMs);
        const double givenMainMs = bench::Median(givenMain);
        std::string eachRound;
        for (double ms : givenMain)
        {
            char part[16];
            std::snprintf(part, sizeof part, "%s%+.2f", eachRound.empty() ? "" : ", ", ms);
            eachRound += part;
        }
        const bool mainCost = g.Count != c.MainCostAt || givenMainMs <= kGivenMainMs;
        const bool start = hostile.StartMs <= kStartGoalMs && plain.StartMs <= kStartGoalMs;
        const bool memory = !held || hostile.ResidentMb - plain.ResidentMb <= kMemoryMb;
        std::printf("%s: %d bricks %s (load %s), against the same without them%s\n", c.Name, g.Count, c.Given,
                    load.c_str(), ratios ? "" : " (its ratios are no goal)");
        std::printf("    start    %7.1f ms (cpu %7.1f), without %7.1f ms (cpu %7.1f), ratio %5.2fx%s\n",
                    hostile.StartMs, hostile.StartCpuMs, plain.StartMs, plain.StartCpuMs,
                    hostile.StartMs / plain.StartMs, start ? "" : "  (goal NOT met)");
        std::printf("    frame    median %6.1f ms (cpu: main %6.1f, all %6.1f), longest %6.1f ms (main cpu %6.1f)\n"
                    "             without: median %6.1f ms (cpu: main %6.1f, all %6.1f), longest %6.1f ms (main cpu "
                    "%6.1f)\n"
                    "             ratio: median %5.2fx (cpu: main %5.2fx, all %5.2fx), longest %5.2fx (main cpu "
                    "%5.2fx)%s\n",
                    hostile.MedianMs, hostile.MainCpuMs, hostile.AllCpuMs, hostile.LongestMs, hostile.LongestCpuMs,
                    plain.MedianMs, plain.MainCpuMs, plain.AllCpuMs, plain.LongestMs, plain.LongestCpuMs,
                    hostile.MedianMs / plain.MedianMs, hostile.MainCpuMs / plain.MainCpuMs,
                    hostile.AllCpuMs / plain.AllCpuMs, hostile.LongestMs / plain.LongestMs,
                    hostile.LongestCpuMs / plain.LongestCpuMs, frames ? "" : "  (goal NOT met)");
        std::printf("    main thread for %s: %+.2f ms a frame (median), the median of %zu rounds: %s (from %+.2f to "
                    "%+.2f)%s%s\n",
                    c.Shown, givenMainMs, givenMain.size(), eachRound.c_str(),
                    *std::min_element(givenMain.begin(), givenMain.end()),
                    *std::max_element(givenMain.begin(), givenMain.end()),
                    g.Count == c.MainCostAt ? "" : " (no goal at this size)", mainCost ? "" : "  (goal NOT met)");
        std::printf("    phases, ms by the clock/main cpu; longest frame (%s\n"
                    "             without (%s\n"
                    "             medians: %s\n"
                    "             without: %s\n",
                    LongestText(hostile.Longest).c_str(), LongestText(plain.Longest).c_str(),
                    SplitText(hostile.MedianSplit).c_str(), SplitText(plain.MedianSplit).c_str());
        std::printf("    memory   %7.1f MB, without %7.1f MB: %+.1f MB%s\n", hostile.ResidentMb, plain.ResidentMb,
                    hostile.ResidentMb - plain.ResidentMb, memory ? "" : "  (goal NOT met)");
        c.Print(hostile, failed);
        const bool met = failed.empty() && frames && mainCost && start && memory;
        std::printf("    goals: %s\n", met ? "met" : "NOT met");
        std::fflush(stdout);
        if (!met)
            status = 1;
    }
    return status;
}

} // namespace gridcase

int EffectsOnEveryBrick(const kd::CBrickTemplate& brickTemplate, bench::StockCampaign& stock)
{
    return gridcase::OnEveryBrick(gridcase::kEffects, brickTemplate, stock);
}

int BonusesOnEveryBrick(const kd::CBrickTemplate& brickTemplate, bench::StockCampaign& stock)
{
    return gridcase::OnEveryBrick(gridcase::kBonuses, brickTemplate, stock);
}

int RunCases(const std::filesystem::path& home, const char* only)
{
    bench::StockCampaign stock;
    kd::BrickTemplatePtr brickTemplate = kd::FindBrickTemplate("red");
    if (!stock.Ok || !brickTemplate)
    {
        std::fprintf(stderr, "the stock campaign or the template \"red\" does not load\n");
        return 1;
    }
    std::printf("limits: %zu bricks, %zu moving, %zu at one place, %d contacts for bricks, %zu bonuses\n",
                kd::limits::MaxBricks, kd::limits::MaxMovingBricks, kd::limits::MaxBricksAtOnePlace,
                kd::limits::MaxContactsForBricks, kd::limits::MaxBonuses);
    std::printf("load at the start: %s\n", bench::Load().c_str());
    std::printf("%-14s %7s %10s %10s %7s | %10s %10s %7s | %10s %10s | %7s %9s  %s\n", "case", "bricks", "start",
                "plain", "ratio", "longest", "plain", "ratio", "start cpu", "frame cpu", "reports", "log bytes",
                "checks");
    int status = 0;
    for (const Case& c : kCases)
    {
        if (only && std::string(c.Name).find(only) == std::string::npos)
            continue;
        if (c.Own)
        {
            status |= c.Own(*brickTemplate, stock);
            continue;
        }
        Run plain;
        if (c.WatchMemory)
            plain = Play(c, false, *brickTemplate, stock);
        const uintmax_t logBefore = LogSize(home);
        const Run hostile =
            c.PlayHostile ? c.PlayHostile(c, *brickTemplate, stock) : Play(c, true, *brickTemplate, stock);
        const Said said = Seen();
        const uintmax_t logAfter = LogSize(home);
        if (!c.WatchMemory)
            plain = Play(c, false, *brickTemplate, stock);
        const double memoryGoalMb = kResidentGoalMb + (c.HoldsShare ? ShareMb() : 0.0);
        const bool memoryMet = !c.WatchMemory || hostile.ResidentMb - plain.ResidentMb <= memoryGoalMb;
        const bool met = MeetsGoal(hostile) && MeetsGoal(plain) && memoryMet;
        std::printf("%-14s %7d %7.1f ms %7.1f ms %6.2fx | %7.1f ms %7.1f ms %6.2fx | %7.1f ms %7.1f ms | %7d %9ju  %s%s%s\n",
                    c.Name, c.Bricks.Count, hostile.StartMs, plain.StartMs, plain.StartMs / hostile.StartMs,
                    hostile.LongestMs, plain.LongestMs, plain.LongestMs / hostile.LongestMs, hostile.StartCpuMs,
                    hostile.LongestCpuMs, said.Reports,
                    logAfter - logBefore, hostile.Failed.empty() ? "ok" : hostile.Failed.c_str(),
                    plain.Failed.empty() ? "" : ("; plain level: " + plain.Failed).c_str(), met ? "" : "  (goal NOT met)");
        if (!hostile.Failed.empty() && !said.FirstReport.empty())
            std::printf("    its first report: %s\n", said.FirstReport.c_str());
        if (c.WatchMemory)
            std::printf("    resident memory after its frames: %.1f MB, after its plain level's: %.1f MB (goal: within %.0f MB%s)%s\n",
                        hostile.ResidentMb, plain.ResidentMb, memoryGoalMb,
                        c.HoldsShare ? ", the scripts' share and 10 MB" : "", memoryMet ? "" : "  (goal NOT met)");
        std::fflush(stdout);
        if (!met || !hostile.Failed.empty() || !plain.Failed.empty())
            status = 1;
    }
    std::printf("load at the end: %s\n", bench::Load().c_str());
    std::printf("goal: no frame over %.0f ms and no level start over %.0f ms in any case or its plain level, "
                "resident memory within %.0f MB of the plain level's (and the scripts' share where they hold it) where "
                "shown, and the goals of the cases on every brick (their lines), every case's checks holding: %s\n",
                kFrameGoalMs, kStartGoalMs, kResidentGoalMb, status == 0 ? "met" : "NOT met");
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
        if (text.find(", the most ") != std::string::npos)
            Seen().LimitLines.push_back(text);
    });
    qvbind::CHost::SetErrorReportObserver([](qvbind::CHost&, const std::string& text) {
        if (Seen().Reports++ == 0)
            Seen().FirstReport = text;
        if (text.find("script stopped") != std::string::npos)
            ++Seen().Stops;
        if (text.find("not enough memory") != std::string::npos)
            ++Seen().OutOfMemory;
        if (text.find("script not run") != std::string::npos)
            ++Seen().PutOff;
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
