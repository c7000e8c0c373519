// The restricted environment for code that comes from level data (a level's
// script and its bricks' scripts may come from a shared user campaign).
//
// Each body is compiled on its own and runs with an environment table of its
// own. What it reads and does not hold itself comes from one shared table of
// allowed globals: the safe base functions, copies of math, string, table,
// coroutine and os.time/clock/date/difftime, and what the level adds there.
// None of the dangerous names exist in it: no io, no os.execute/remove/rename/
// exit/getenv, no package/require/dofile/loadfile/loadstring/load, no debug,
// no lfs, no getfenv/setfenv (they would hand out the real globals) and no
// string.dump. A body never gets hold of a shared table itself: a library it
// touches is copied into its own environment on first use (so replacing
// math.floor changes only that body), and any other shared table (the
// engine's namespaces, the level API) reaches it as a read-only view.
//
// A body's work is counted: a count hook charges its instructions, and the
// string and table functions, the allocations it makes, its calls into bound
// code and the log lines they make charge theirs (impl/RestrictedBudget.h),
// so it is stopped when it runs away, with a "Lua Error" report. Under a
// budget the state opened (a level opens one a frame) every run shares it,
// and the hook also watches the budget's clocks (BudgetClock.h), so the runs
// together take no more than the budget's CPU time (nor, as a backstop, more
// than a multiple of it in wall time). Coroutines the body creates carry the
// hook too and nest only so deep. Error handlers of xpcall run after the
// failed call has unwound, with the hook on, and never after the stop.
#include "qv/lua/Lua.h"

#include "qv/diag/Log.h"
#include "qv/lua/LuaGate.h"
#include "qv/lua/impl/RestrictedBudget.h"
#include "qv/lua/qvbind/KeptMemory.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace qv {
namespace lua {

const char* const impl::StoppedMessage = "script stopped: it ran too long without finishing";
const char* const impl::PutOffMessage = "script not run: the scripts before it spent what they may run at once";

namespace {

typedef std::chrono::nanoseconds Duration;

// Instructions between two hook calls; also the work charged between two
// readings of the wall clock under a time limit.
constexpr int HookPeriod = 1000;
// Coroutines a body may have resumed inside one another. Every level adds a
// full C call chain of the interpreter, so an unbounded nesting overflows the C stack.
constexpr int MaxCoroutineNesting = 32;
// Instruction equivalents charged per call into bound code, per 16 bytes a
// body allocates or makes bound code hold, and per log line its calls make
// (formatted, escaped, written and, for an error, flushed at once).
constexpr size_t BoundCallCost = 50;
constexpr size_t BytesPerInstruction = 16;
constexpr size_t LogLineCost = 2000;
// A bound container's growth is paid twice per byte: its elements are heap
// blocks of their own (a list node is an allocation on fresh pages), which
// cost far more to make and free than the bytes of one Lua block, and one
// call may add many at once, where no hook can stop it.
constexpr size_t ContainerInstructionsPerByte = 2;

// The restricted run in progress (main thread only).
long g_InstructionsLeft = 0;
int g_RestrictedDepth = 0;
int g_ResumeDepth = 0;
// The main thread of the outermost run's state.
lua_State* g_RunState = nullptr;
// Under a budget's time limit: when the run's CPU time and its wall time (the
// backstop) are up, the last reading of the CPU clock with the wall time it
// was read at, and the work charged since the wall clock was last read.
bool g_HasDeadline = false;
BudgetTime g_Deadline;
BudgetTime g_CpuRead;
long g_WorkSinceClock = 0;
// The stop of the budget in use was reported: a budget has one stop report.
bool g_StopReported = false;
// Texts held by bound objects that the run in progress made.
size_t g_BoundBytes = 0;
// What bound containers hold for the bodies that made them grow: container ->
// bytes charged. Unlike texts, a container keeps its charge across runs,
// until it shrinks or goes.
std::unordered_map<const void*, size_t>& ContainerCharges()
{
    static std::unordered_map<const void*, size_t> charges;
    return charges;
}
// What the containers were charged and what the records, the counted objects
// and the shared texts that scripts keep were charged (ChargeHeld), in all.
size_t g_ContainerBytes = 0;
// The host of the outermost run in progress: its state's loans are the bodies'.
const qvbind::CHost* g_RunHost = nullptr;
// Why the run in progress was stopped.
const char* g_StopReason = nullptr;
// Time the outermost run in progress did not pay for (boxes the player read).
BudgetTime g_UnchargedTime;
// True while a body's code runs (false while the engine works between a
// body's call and its return, where a refused allocation would raise over C++ locals).
bool g_BodyRunning = false;
// The bodies went over their share of the pool by an allocation that garbage
// may have made room for: the collector runs at the next instruction hook.
bool g_CollectionWanted = false;
// A collection for the shortage in progress left the share full: allocations
// past it are refused until the bodies hold less again.
bool g_ShareFull = false;
// What the bodies held after the last collection at the end of a run.
size_t g_HeldAfterCollection = 0;
// A collection for the bodies' share under way, done in slices of the
// budget's CPU time so that no run and no frame waits for a whole one (a filled
// share takes tens of milliseconds to collect): the main thread of its state,
// and the ends of the collector's cycles it still waits for. The cycle under
// way when it began may have marked garbage as in use, so it is through at
// the end of the cycle after that one, or at the end of that one when it left
// room enough (CycleEndMayEndCollection).
lua_State* g_CollectingState = nullptr;
int g_CycleEndsToGo = 0;
// Under a budget: what collections may still take of its time, and the time
// it must have left for a slice to begin (half of what it opened with), so
// that a slice never comes on top of much script work in the same frame.
Duration g_CollectionLeft{};
Duration g_CollectionFloor{};
// Collections may take this part of a budget's time.
constexpr int CollectionPartOfBudget = 4;
// How a slice steps the collector: the kilobytes of Lua's own reckoning each
// lua_gc step is asked for, and the collector's work per kilobyte meanwhile
// (its step multiplier, in percent). Lua 5.1 keeps a debt of what its
// collector fell behind the allocations by (a table of a hundred thousand
// slots grown in one instruction owes megabytes once the next allocation
// looks at the collector), and one lua_gc step pays all of it before it
// returns: at a state's own 200% that was the rest of the cycle, finalizers
// and all, tens of milliseconds for a state that holds its share in records,
// with no reading of the clocks in between. At 1% a kilobyte is one step of
// the collector's own (one object marked, 40 swept or one finalizer run): a
// slice's steps are short, a debt of megabytes takes a few milliseconds, and
// the longest step is what the collector does at once in one step of its own
// (its atomic step, the marking of one large table), which follows what the
// state holds.
constexpr int CollectionStepKb = 64;
constexpr int CollectionStepMultiplier = 1;

// What the bodies of a run may hold of the script pool: the pool serves every
// state, and the engine's own scripts must still run after a body filled its share.
size_t BodyPoolShare() { return qvbind::CHost::GetPoolSize() / 4 * 3; }
// How far below their share the bodies must come before a full share is
// looked at again.
size_t ShareSlack() { return qvbind::CHost::GetPoolSize() / 16; }

// The blocks the heap lent the state of the run in progress (the bodies'):
// another state's loans are its own.
size_t BodiesLoans() { return g_RunHost ? g_RunHost->GetStateLentBytes() : qvbind::CHost::GetLentBytes(); }

// What the bodies hold: the pool's used bytes, the blocks lent by the heap,
// the texts bound objects made in this run hold and what the C++ memory they
// keep was charged.
size_t BodiesHold() { return qvbind::CHost::GetPoolUsedBytes() + BodiesLoans() + g_BoundBytes + g_ContainerBytes; }

// What the bodies hold that a collection may give back: the pool's used
// bytes, the heap's loans, and what the C++ memory they keep was charged.
size_t HeldForCollections() { return qvbind::CHost::GetPoolUsedBytes() + BodiesLoans() + g_ContainerBytes; }

// Whether the bodies may hold `bytes` more, `below` under their share.
bool ShareHasRoom(size_t bytes, size_t below = 0)
{
    size_t limit = BodyPoolShare() - below;
    size_t used = BodiesHold();
    return bytes <= limit && used <= limit - bytes;
}

// Whether CPU time has come to `end.Cpu` or wall time to `end.Wall`; `last` is
// the last reading of the CPU clock with the wall time it was read at. Reads
// the wall clock, and the CPU clock (a system call) only when the wall time
// passed since `last` may have brought CPU time there: it passes no faster.
bool IsTimeUp(const BudgetTime& end, BudgetTime& last)
{
    const Duration wall = BudgetWallTime();
    if (wall >= end.Wall)
        return true;
    if (last.Cpu + (wall - last.Wall) < end.Cpu)
        return false;
    last.Cpu = BudgetCpuTime();
    last.Wall = wall;
    return last.Cpu >= end.Cpu;
}

// Whether the end of the collector's first cycle may end a collection for the
// share: what that cycle kept of the garbage (it had found it in use before it
// was dropped) matters only when the share is short of room, so the cycle
// after it goes over everything the bodies hold again only when the first left
// less than a sixteenth of the pool free. Most collections begin with the
// collector idle, where the first cycle finds all that was dropped; and a
// share found full is only ever found so after both cycles.
bool CycleEndMayEndCollection() { return g_CycleEndsToGo == 2 && ShareHasRoom(0, ShareSlack()); }

// Begins a collection of `state` for the bodies' share, unless one is under way.
void BeginCollection(lua_State* state)
{
    if (g_CollectingState == state)
        return;
    g_CollectingState = state;
    g_CycleEndsToGo = 2;
}

// Works on the collection of `state` on its thread L (whose stack the
// finalizers use) for at most `slice` of CPU time, and not past the run's
// wall-time backstop (the step under way when either is up goes on to its
// end; the clocks are read after each), beginning it if none is under way;
// without a time limit (`timed` false) it collects the state whole at once.
// True once the collection is through. Only where Lua may run code: never
// inside the allocator, which Lua 5.1 calls with its structures half made.
bool CollectInSlice(lua_State* L, lua_State* state, bool timed, Duration slice)
{
    bool bodyRunning = g_BodyRunning;
    g_BodyRunning = false; // the collector's own allocations are never refused
    if (!timed)
    {
        lua_gc(L, LUA_GCCOLLECT, 0);
        g_CollectingState = nullptr;
    }
    else
    {
        BeginCollection(state);
        const BudgetTime start = ReadBudgetClocks();
        BudgetTime end = g_Deadline;
        end.Cpu = start.Cpu + slice;
        BudgetTime last = start;
        const int stepMultiplier = lua_gc(L, LUA_GCSETSTEPMUL, CollectionStepMultiplier);
        do
        {
            if (lua_gc(L, LUA_GCSTEP, CollectionStepKb))
                g_CycleEndsToGo = CycleEndMayEndCollection() ? 0 : g_CycleEndsToGo - 1;
        } while (g_CycleEndsToGo > 0 && !IsTimeUp(end, last));
        lua_gc(L, LUA_GCSETSTEPMUL, stepMultiplier);
        g_CollectionLeft -= BudgetCpuTime() - start.Cpu;
        if (g_CycleEndsToGo == 0)
            g_CollectingState = nullptr;
    }
    g_BodyRunning = bodyRunning;
    return g_CollectingState != state;
}

// The slice of its CPU time a collection may take when the budget has `left`.
Duration CollectionSlice(Duration left) { return std::min(g_CollectionLeft, left - g_CollectionFloor); }

// Collects the run's state for the shortage, on thread L, inside the run:
// under the budget's time limit a slice of it (the next allocation past the
// share asks for the next one, and the end of the run goes on with it), else whole.
void CollectForShare(lua_State* L)
{
    g_CollectionWanted = false;
    bool through;
    if (!g_HasDeadline)
        through = CollectInSlice(L, g_RunState, false, Duration::zero());
    else
    {
        const Duration slice = CollectionSlice(g_Deadline.Cpu - BudgetCpuTime());
        if (slice <= Duration::zero())
        {
            BeginCollection(g_RunState);
            return;
        }
        through = CollectInSlice(L, g_RunState, true, slice);
    }
    if (through)
    {
        g_ShareFull = !ShareHasRoom(0);
        g_HeldAfterCollection = HeldForCollections();
    }
}

// Whether the bodies hold more than half their share, dropped containers
// included, and a good part more than after the last collection, so that a
// level's many short runs do not each pay for collecting what is still in
// use: as much as was in use then (as Lua's own pause), so that collections,
// each going over all that is in use, cost in proportion to what the runs
// drop, but no more than half the room that collection left, so that the
// next one is through before the share is full; an eighth of the share at least.
bool DroppedEnoughToCollect()
{
    const size_t holding = HeldForCollections();
    if (holding < g_HeldAfterCollection)
        g_HeldAfterCollection = holding;
    const size_t share = BodyPoolShare();
    const size_t inUse = std::min(g_HeldAfterCollection, share);
    const size_t growth = std::max(share / 8, std::min(inUse, (share - inUse) / 2));
    return holding > share / 2 && holding - g_HeldAfterCollection > growth;
}

void CountHook(lua_State* L, lua_Debug*)
{
    if (g_RestrictedDepth == 0)
        return; // a body's coroutine resumed outside any restricted run
    if (g_CollectionWanted)
        CollectForShare(L);
    else if (g_ShareFull && ShareHasRoom(0, ShareSlack()))
        g_ShareFull = false; // the bodies let go of a good part since
    else if (g_CollectingState != g_RunState && !ShareHasRoom(0, BodyPoolShare() / 4) && DroppedEnoughToCollect())
        CollectForShare(L); // begun here, where Lua may collect, before the share is full: past it
                            // an allocation is lent a sixteenth of the pool at most
    if (!impl::ChargeWork(HookPeriod))
        impl::Stop(L, impl::StoppedMessage);
}

// Until a collection for the share has found it full (the one asked for at
// the next hook, or one going on in slices), the bodies may go past it by a
// little, a sixteenth of the pool at most, loans counted, rather than be
// refused what the collection may give back.
bool MayPassShareUntilCollected(size_t bytes)
{
    return !g_ShareFull && bytes <= ShareSlack() && BodiesHold() <= BodyPoolShare() + ShareSlack() - bytes;
}

// An allocation made while a body runs. Past the share, Lua 5.1 would raise
// "not enough memory" at once, never collecting first, and it cannot collect
// inside its allocator: the block is lent by the heap instead (never taken
// from the pool's part for the engine's scripts), and the collector runs at
// the next hook. Allocations past the share are refused once a collection
// has left it full, and, until then, past the little it lets the bodies have.
qvbind::CHost::AllocationVerdict MeterAllocation(size_t bytes)
{
    typedef qvbind::CHost::AllocationVerdict Verdict;
    if (g_RestrictedDepth == 0 || !g_BodyRunning)
        return Verdict::Allow;
    if (!impl::ChargeWork(bytes / BytesPerInstruction))
        return Verdict::Refuse;
    if (ShareHasRoom(bytes))
        return Verdict::Allow;
    if (!MayPassShareUntilCollected(bytes))
        return Verdict::Refuse;
    g_CollectionWanted = true;
    return Verdict::Lend;
}

const char* StopText() { return g_StopReason ? g_StopReason : impl::StoppedMessage; }

// Charges a call from Lua into bound code; once the budget is spent, the text
// of the stop, which the gate raises in place of the call.
const char* MeterBoundCall() { return impl::ChargeWork(BoundCallCost) ? nullptr : StopText(); }

void MeterLogLine() { impl::ChargeWork(LogLineCost); }

// coroutine.create for bodies: the new thread counts instructions too.
int RestrictedCoroutineCreate(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TFUNCTION);
    lua_State* thread = lua_newthread(L);
    lua_pushvalue(L, 1);
    lua_xmove(L, thread, 1);
    lua_sethook(thread, CountHook, LUA_MASKCOUNT, HookPeriod);
    return 1;
}

// A protected call made by a body. A failure inside bound code may have
// skipped the gate's own bookkeeping; the depth the call started with holds again.
int ProtectedCall(lua_State* L, int nargs, int nresults)
{
    int gateDepth = g_GateDepth;
    lua_State* gateState = g_GateState;
    bool gateOutOfMemory = g_GateOutOfMemory;
    int status = lua_pcall(L, nargs, nresults, 0);
    g_GateDepth = gateDepth;
    g_GateState = gateState;
    g_GateOutOfMemory = gateOutOfMemory;
    return status;
}

// print for bodies: the arguments through tostring, tab-separated, as Lua's
// own print writes them, but as one entry of the metered standard output, so
// a script that prints without end cannot fill the disk it goes to.
int RestrictedPrint(lua_State* L)
{
    const int n = lua_gettop(L);
    lua_getglobal(L, "tostring");
    for (int i = 1; i <= n; ++i)
    {
        if (i > 1)
            lua_pushliteral(L, "\t");
        lua_pushvalue(L, n + 1);
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        if (!lua_isstring(L, -1))
            return luaL_error(L, LUA_QL("tostring") " must return a string to " LUA_QL("print"));
    }
    // The line is made on the Lua stack: no C++ object lives while Lua may raise.
    lua_concat(L, n > 0 ? 2 * n - 1 : 0);
    return CallFromLua(L, [L]() {
        size_t length = 0;
        const char* text = lua_tolstring(L, -1, &length);
        diag::WriteOutputText(std::string(text ? text : "", length));
        return 0;
    });
}

// pcall, xpcall and coroutine.resume for bodies: once the budget is spent, the
// stop cannot be caught and the body cannot go on looping.
int RestrictedPcall(lua_State* L)
{
    luaL_checkany(L, 1);
    int status = ProtectedCall(L, lua_gettop(L) - 1, LUA_MULTRET);
    if (impl::BudgetSpent())
        return impl::RaiseStop(L);
    lua_pushboolean(L, status == 0);
    lua_insert(L, 1);
    return lua_gettop(L);
}

// The handler is not installed as Lua's error function: Lua runs that one
// inside the failing frame, also when the failure is the hook's stop, where
// hooks are off and a looping handler would never end. It runs here instead,
// once the call has unwound, as an ordinary counted call.
int RestrictedXpcall(lua_State* L)
{
    luaL_checkany(L, 2);
    lua_settop(L, 2);
    lua_pushvalue(L, 1);
    int status = ProtectedCall(L, 0, LUA_MULTRET); // function, handler, results or the error
    if (impl::BudgetSpent())
        return impl::RaiseStop(L);
    if (status == 0)
    {
        lua_pushboolean(L, 1);
        lua_replace(L, 2);
        lua_remove(L, 1);
        return lua_gettop(L);
    }
    lua_remove(L, 1); // handler, error
    ProtectedCall(L, 1, 1);
    if (impl::BudgetSpent())
        return impl::RaiseStop(L);
    lua_pushboolean(L, 0);
    lua_insert(L, 1);
    return 2;
}

// Why the coroutine cannot be resumed now, or null when it can.
const char* CannotResume(lua_State* L, lua_State* co)
{
    if (co == L)
        return "cannot resume running coroutine";
    if (lua_status(co) == LUA_YIELD)
        return nullptr;
    if (lua_status(co) != 0)
        return "cannot resume dead coroutine";
    lua_Debug ar;
    if (lua_getstack(co, 0, &ar) > 0)
        return "cannot resume normal coroutine"; // it resumed the one now running
    if (lua_gettop(co) == 0)
        return "cannot resume dead coroutine";
    return nullptr;
}

int RestrictedResume(lua_State* L)
{
    lua_State* co = lua_tothread(L, 1);
    luaL_argcheck(L, co, 1, "coroutine expected");
    int nargs = lua_gettop(L) - 1;
    if (const char* refusal = CannotResume(L, co))
    {
        lua_pushboolean(L, 0);
        lua_pushstring(L, refusal);
        return 2;
    }
    if (g_ResumeDepth >= MaxCoroutineNesting)
        return impl::Stop(L, "script stopped: coroutines nested too deeply");
    if (!lua_checkstack(co, nargs))
        return luaL_error(L, "too many arguments to resume");
    lua_xmove(L, co, nargs);
    int gateDepth = g_GateDepth;
    lua_State* gateState = g_GateState;
    bool gateOutOfMemory = g_GateOutOfMemory;
    ++g_ResumeDepth;
    int status = lua_resume(co, nargs);
    --g_ResumeDepth;
    g_GateDepth = gateDepth;
    g_GateState = gateState;
    g_GateOutOfMemory = gateOutOfMemory;
    if (impl::BudgetSpent())
        return impl::RaiseStop(L);
    if (status == 0 || status == LUA_YIELD)
    {
        int nres = lua_gettop(co);
        if (!lua_checkstack(L, nres + 1))
            return luaL_error(L, "too many results to resume");
        lua_pushboolean(L, 1);
        lua_xmove(co, L, nres);
        return nres + 1;
    }
    lua_pushboolean(L, 0);
    lua_xmove(co, L, 1);
    return 2;
}

const char* const BaseNames[] = {"assert", "error", "ipairs", "next", "pairs", "rawequal",
                                 "rawget", "rawset", "select", "tonumber", "tostring", "type", "unpack",
                                 "getmetatable", "setmetatable", "_VERSION"};
const char* const CopiedLibraries[] = {"math", "string", "table"};
const char* const OsNames[] = {"time", "clock", "date", "difftime"};

// Copies the table at index into a new table at the top, leaving out the name in skip.
void PushTableCopy(lua_State* L, int index, const char* skip)
{
    index = index < 0 ? lua_gettop(L) + index + 1 : index;
    lua_newtable(L);
    if (!lua_istable(L, index))
        return;
    lua_pushnil(L);
    while (lua_next(L, index))
    {
        if (skip && lua_type(L, -2) == LUA_TSTRING && std::strcmp(lua_tostring(L, -2), skip) == 0)
        {
            lua_pop(L, 1);
            continue;
        }
        lua_pushvalue(L, -2);
        lua_insert(L, -2);
        lua_rawset(L, -4);
    }
}

// Copies globals[lib] into a new table at the top.
void PushLibraryCopy(lua_State* L, const char* lib, const char* skip)
{
    lua_getglobal(L, lib);
    PushTableCopy(L, -1, skip);
    lua_remove(L, -2);
}

const char* const CoroutineWrap =
    "local create, resume, error = ...\n"
    "local function pass(ok, ...) if not ok then error((...), 2) end return ... end\n"
    "return function(f) local co = create(f) return function(...) return pass(resume(co, ...)) end end\n";

// ---------------------------------------------------------------- read-only views

int RefuseChange(lua_State* L)
{
    return luaL_error(L, "attempt to change the shared table field '%s': it is read-only for level scripts",
                      lua_isstring(L, 2) ? lua_tostring(L, 2) : "?");
}

void PushView(lua_State* L, int original, int metatables);

// For an __index handler (table, key): pushes from[key], read raw or not; true when it is a table.
bool PushShared(lua_State* L, int from, bool raw)
{
    lua_settop(L, 2);
    lua_pushvalue(L, 2);
    if (raw)
        lua_rawget(L, from);
    else
        lua_gettable(L, from);
    return lua_istable(L, -1);
}

// For an __index handler (table, key): keeps the value on top in the table
// under the key, so the handler is not asked again, and returns it.
int KeepAsOwn(lua_State* L)
{
    lua_pushvalue(L, 2);
    lua_pushvalue(L, -2);
    lua_rawset(L, 1);
    return 1;
}

// __index of a view; upvalue 1: the shared table, upvalue 2: the view metatables by shared table.
int ViewIndex(lua_State* L)
{
    if (!PushShared(L, lua_upvalueindex(1), false))
        return 1;
    // A nested shared table (a class of a namespace): the body's own view of it, kept in this view.
    PushView(L, -1, lua_upvalueindex(2));
    return KeepAsOwn(L);
}

// __call of a view: calls the shared table (a class's constructors) with the arguments.
int ViewCall(lua_State* L)
{
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_replace(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

// Pushes a new, empty view of the shared table at `original`: reads reach the
// table, writes are refused, its metatable stays hidden. The metatable is made
// once per shared table and kept in the table at `metatables`.
void PushView(lua_State* L, int original, int metatables)
{
    original = original < 0 ? lua_gettop(L) + original + 1 : original;
    lua_newtable(L);
    lua_pushvalue(L, original);
    lua_rawget(L, metatables);
    if (lua_isnil(L, -1))
    {
        lua_pop(L, 1);
        lua_createtable(L, 0, 4);
        lua_pushvalue(L, original);
        lua_pushvalue(L, metatables);
        lua_pushcclosure(L, ViewIndex, 2);
        lua_setfield(L, -2, "__index");
        lua_pushcfunction(L, RefuseChange);
        lua_setfield(L, -2, "__newindex");
        lua_pushvalue(L, original);
        lua_pushcclosure(L, ViewCall, 1);
        lua_setfield(L, -2, "__call");
        lua_pushboolean(L, 0);
        lua_setfield(L, -2, "__metatable");
        lua_pushvalue(L, original);
        lua_pushvalue(L, -2);
        lua_rawset(L, metatables);
    }
    lua_setmetatable(L, -2);
    lua_remove(L, original);
}

// __index of a body's environment; upvalue 1: the shared globals, 2: the set
// of library tables copied per body, 3: the view metatables.
int BodyIndex(lua_State* L)
{
    if (!PushShared(L, lua_upvalueindex(1), true))
        return 1;
    lua_pushvalue(L, -1);
    lua_rawget(L, lua_upvalueindex(2));
    bool library = lua_toboolean(L, -1);
    lua_pop(L, 1);
    if (library)
    {
        PushTableCopy(L, -1, nullptr);
        lua_remove(L, -2);
    }
    else
        PushView(L, -1, lua_upvalueindex(3));
    return KeepAsOwn(L); // the body's own from now on
}

} // namespace

// ---------------------------------------------------------------- budget

bool impl::InRestrictedRun() { return g_RestrictedDepth > 0; }

bool impl::BudgetSpent() { return g_RestrictedDepth > 0 && g_InstructionsLeft <= 0; }

bool impl::ChargeWork(size_t instructions)
{
    if (g_RestrictedDepth == 0)
        return true;
    if (instructions > static_cast<size_t>(LONG_MAX / 2))
        instructions = LONG_MAX / 2;
    g_InstructionsLeft -= static_cast<long>(instructions);
    if (g_InstructionsLeft < LONG_MIN / 2)
        g_InstructionsLeft = LONG_MIN / 2;
    if (g_HasDeadline && g_InstructionsLeft > 0)
    {
        g_WorkSinceClock += static_cast<long>(instructions);
        if (g_WorkSinceClock >= HookPeriod)
        {
            g_WorkSinceClock = 0;
            if (IsTimeUp(g_Deadline, g_CpuRead))
                g_InstructionsLeft = 0; // the time is spent: so is the budget
        }
    }
    return g_InstructionsLeft > 0;
}

namespace {
// Whether the bodies may hold `bytes` more; when not, the garbage of the run's
// state is collected first (a slice of it under a budget) and the question
// asked once more. While that collection is still under way, what it may
// give back is not known yet: the bodies may pass their share by a little
// (MayPassShareUntilCollected). Called by bound code, inside a gate, where Lua
// may run code.
bool ShareHasRoomAfterCollecting(size_t bytes)
{
    if (ShareHasRoom(bytes))
        return true;
    if (lua_State* L = g_GateState ? g_GateState : g_RunState)
        CollectForShare(L);
    return ShareHasRoom(bytes) || (g_CollectingState && MayPassShareUntilCollected(bytes));
}
} // namespace

bool impl::ChargeBoundMemory(size_t bytes)
{
    if (g_RestrictedDepth == 0)
        return true;
    if (!ShareHasRoomAfterCollecting(bytes))
        return false;
    g_BoundBytes += bytes;
    return ChargeWork(bytes / BytesPerInstruction + 1);
}

bool impl::ChargeContainerGrowth(const void* container, size_t bytes)
{
    if (g_RestrictedDepth == 0)
        return true;
    if (!ShareHasRoomAfterCollecting(bytes) || !ChargeWork(bytes * ContainerInstructionsPerByte + 1))
        return false;
    ContainerCharges()[container] += bytes;
    g_ContainerBytes += bytes;
    return true;
}

void impl::SettleContainer(const void* container, size_t bytes)
{
    auto& charges = ContainerCharges();
    if (charges.empty())
        return;
    auto it = charges.find(container);
    if (it == charges.end() || it->second <= bytes)
        return;
    g_ContainerBytes -= it->second - bytes;
    if (bytes == 0)
        charges.erase(it);
    else
        it->second = bytes;
}

namespace {
// What one entry of the containers' charges takes on the heap.
constexpr size_t ChargeEntryBytes = qvbind::i::HeapBlockBytes(3 * sizeof(void*));
} // namespace

bool impl::ChargeKept(const void* container, size_t bytes)
{
    auto& charges = ContainerCharges();
    auto found = charges.find(container);
    const size_t charged = found == charges.end() ? 0 : found->second;
    if (found == charges.end())
        bytes += ChargeEntryBytes; // the charge's own entry
    if (charged >= bytes)
        return true;
    const size_t more = bytes - charged;
    bool room = true;
    if (g_RestrictedDepth > 0)
    {
        ChargeWork(more / BytesPerInstruction + 1);
        room = ShareHasRoomAfterCollecting(more);
    }
    // Looked up again: the collection may have settled other containers.
    ContainerCharges()[container] += more;
    g_ContainerBytes += more;
    return room;
}

bool impl::ChargeHeld(size_t bytes)
{
    bool room = true;
    if (g_RestrictedDepth > 0)
    {
        ChargeWork(bytes / BytesPerInstruction + 1);
        room = ShareHasRoomAfterCollecting(bytes);
    }
    // After the collection, whose finalizers give back what they held.
    g_ContainerBytes += bytes;
    return room;
}

void impl::GiveBackHeld(size_t bytes) { g_ContainerBytes -= bytes; }

size_t impl::KeptCharges() { return g_ContainerBytes; }

void impl::SwapContainerCharges(const void* a, const void* b)
{
    auto& charges = ContainerCharges();
    auto ia = charges.find(a), ib = charges.find(b);
    size_t ca = ia == charges.end() ? 0 : ia->second;
    size_t cb = ib == charges.end() ? 0 : ib->second;
    if (ca == cb)
        return;
    if (ia != charges.end())
        charges.erase(ia);
    charges.erase(b);
    if (cb)
        charges[a] = cb;
    if (ca)
        charges[b] = ca;
}

void impl::MoveContainerCharge(const void* from, const void* to)
{
    auto& charges = ContainerCharges();
    auto it = charges.find(from);
    if (it == charges.end())
        return;
    size_t moved = it->second;
    charges.erase(it);
    charges[to] += moved;
}

int impl::RaiseStop(lua_State* L) { return luaL_error(L, "%s", g_StopReason ? g_StopReason : StoppedMessage); }

int impl::Stop(lua_State* L, const char* reason)
{
    if (g_RestrictedDepth > 0)
    {
        g_InstructionsLeft = 0;
        if (!g_StopReason)
            g_StopReason = reason;
    }
    return luaL_error(L, "%s", reason);
}

// ---------------------------------------------------------------- reports

namespace {

// A member bound code reported as unknown, at a place of a body.
struct UnknownMember
{
    std::string Place;
    std::string Name;
};
// Those of the last outermost run (a few are enough to tell what repeats them).
constexpr size_t MaxUnknownMembers = 64;
std::vector<UnknownMember>& UnknownMembers()
{
    static std::vector<UnknownMember> members;
    return members;
}

const char UnknownSymbol[] = "MetaOperatorIndex: error - unknown symbol ";

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Whether `text` (what follows a place) is Lua's error for using the nil a
// field or method named `name` gave: "attempt to <what> field|method 'name' (a nil value)".
bool IsUseOfNil(const std::string& text, const std::string& name)
{
    const std::string nil = "'" + name + "' (a nil value)";
    return text.compare(0, 11, "attempt to ") == 0 && (EndsWith(text, " field " + nil) || EndsWith(text, " method " + nil));
}

} // namespace

std::string impl::PlaceOfBoundCall(lua_State* state)
{
    lua_State* L = g_GateState;
    if (g_RestrictedDepth == 0 || !L || g_RunState != state)
        return std::string();
    // Level 0 is the bound function itself; the call came from the first Lua
    // function above it (a pcall or other C function may stand between).
    lua_Debug ar;
    for (int level = 1; level <= 8 && lua_getstack(L, level, &ar); ++level)
        if (lua_getinfo(L, "Sl", &ar) && ar.currentline > 0)
            return std::string(ar.short_src) + ":" + std::to_string(ar.currentline) + ": ";
    return std::string();
}

bool impl::IsNewReport(const std::string& text)
{
    std::vector<UnknownMember>& members = UnknownMembers();
    for (const UnknownMember& m : members)
        if (text.compare(0, m.Place.size(), m.Place) == 0 && IsUseOfNil(text.substr(m.Place.size()), m.Name))
            return false;
    const size_t at = text.find(UnknownSymbol);
    if (g_RestrictedDepth > 0 && at != std::string::npos && at > 0 && members.size() < MaxUnknownMembers)
    {
        std::string name = text.substr(at + sizeof UnknownSymbol - 1);
        while (!name.empty() && (name.back() == '\n' || name.back() == '.'))
            name.pop_back();
        members.push_back(UnknownMember{text.substr(0, at), name});
    }
    return true;
}

impl::CUnchargedTime::CUnchargedTime() : m_Active(g_RestrictedDepth > 0 && g_HasDeadline)
{
    if (!m_Active)
        return;
    // Work charged meanwhile (the box's log line) must not read the clocks
    // against a deadline that has not moved yet.
    g_HasDeadline = false;
    m_Start = ReadBudgetClocks();
}

impl::CUnchargedTime::~CUnchargedTime()
{
    if (!m_Active)
        return;
    const BudgetTime now = ReadBudgetClocks();
    const BudgetTime taken = now - m_Start;
    g_Deadline += taken;
    g_UnchargedTime += taken;
    g_CpuRead = now;
    g_HasDeadline = true;
}

// ---------------------------------------------------------------- environments

void CLua::PushRestrictedEnvironment()
{
    lua_State* L = m_State;
    if (m_RestrictedEnvRef != LUA_NOREF)
    {
        lua_rawgeti(L, LUA_REGISTRYINDEX, m_RestrictedEnvRef);
        return;
    }
    // Bodies keep objects of the state's classes: what those keep of C++
    // memory is paid from the bodies' share, as their Lua memory is.
    ChargeKeptMemory();
    lua_newtable(L);
    int env = lua_gettop(L);
    lua_newtable(L);
    int libraries = lua_gettop(L); // the tables each body gets a copy of
    for (const char* name : BaseNames)
    {
        lua_getglobal(L, name);
        lua_setfield(L, env, name);
    }
    lua_pushcfunction(L, RestrictedPrint);
    lua_setfield(L, env, "print");
    lua_pushcfunction(L, RestrictedPcall);
    lua_setfield(L, env, "pcall");
    lua_pushcfunction(L, RestrictedXpcall);
    lua_setfield(L, env, "xpcall");
    for (const char* lib : CopiedLibraries)
    {
        PushLibraryCopy(L, lib, std::strcmp(lib, "string") == 0 ? "dump" : nullptr);
        if (std::strcmp(lib, "string") == 0)
            impl::SetMeteredStringFunctions(L, -1);
        else if (std::strcmp(lib, "table") == 0)
            impl::SetMeteredTableFunctions(L, -1);
        lua_pushvalue(L, -1);
        lua_setfield(L, env, lib);
        lua_pushboolean(L, 1);
        lua_rawset(L, libraries);
    }
    lua_newtable(L);
    lua_getglobal(L, "os");
    for (const char* name : OsNames)
    {
        lua_getfield(L, -1, name);
        lua_setfield(L, -3, name);
    }
    lua_pop(L, 1);
    lua_pushvalue(L, -1);
    lua_setfield(L, env, "os");
    lua_pushboolean(L, 1);
    lua_rawset(L, libraries);

    // coroutine: the library's own functions, with create, resume and wrap that
    // install the hook and bound the nesting.
    PushLibraryCopy(L, "coroutine", nullptr);
    lua_pushcfunction(L, RestrictedCoroutineCreate);
    lua_setfield(L, -2, "create");
    lua_pushcfunction(L, RestrictedResume);
    lua_setfield(L, -2, "resume");
    if (luaL_loadstring(L, CoroutineWrap) == 0)
    {
        lua_pushcfunction(L, RestrictedCoroutineCreate);
        lua_getfield(L, -3, "resume");
        lua_getglobal(L, "error");
        if (lua_pcall(L, 3, 1, 0) == 0)
            lua_setfield(L, -2, "wrap");
        else
            lua_pop(L, 1);
    }
    else
        lua_pop(L, 1);
    lua_pushvalue(L, -1);
    lua_setfield(L, env, "coroutine");
    lua_pushboolean(L, 1);
    lua_rawset(L, libraries);

    // Strings share one metatable whose __index served the real string table
    // (string.dump and the uncounted pattern functions) to ("").name: it serves
    // the counted copy now, and stays hidden.
    lua_pushliteral(L, "");
    if (lua_getmetatable(L, -1))
    {
        lua_getfield(L, env, "string");
        lua_setfield(L, -2, "__index");
        lua_pushboolean(L, 0);
        lua_setfield(L, -2, "__metatable");
        lua_pop(L, 1);
    }
    lua_pop(L, 1);

    // The metatable of every body's environment.
    lua_createtable(L, 0, 2);
    lua_pushvalue(L, env);
    lua_pushvalue(L, libraries);
    lua_newtable(L); // view metatables by shared table
    lua_pushcclosure(L, BodyIndex, 3);
    lua_setfield(L, -2, "__index");
    lua_pushboolean(L, 0);
    lua_setfield(L, -2, "__metatable");
    m_BodyMetatableRef = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pop(L, 1); // libraries

    lua_pushvalue(L, env);
    m_RestrictedEnvRef = luaL_ref(L, LUA_REGISTRYINDEX);
}

bool CLua::LoadRestricted(const char* code, size_t length, const char* chunkName)
{
    lua_State* L = m_State;
    if (length > 0 && code[0] == LUA_SIGNATURE[0])
    {
        ReportError("%s: precompiled chunks are refused", chunkName);
        return false;
    }
    if (luaL_loadbuffer(L, code, length, chunkName) != 0)
    {
        OnError();
        return false;
    }
    PushRestrictedEnvironment();
    lua_pop(L, 1);
    lua_createtable(L, 0, 1);
    lua_pushvalue(L, -1);
    lua_setfield(L, -2, "_G"); // _G is the body's own environment, never the real globals
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_BodyMetatableRef);
    lua_setmetatable(L, -2);
    lua_setfenv(L, -2);
    return true;
}

void CLua::OpenScriptBudget(long instructions, std::chrono::microseconds time)
{
    // Far beyond any frame, and short of what the wall time's multiple overflows.
    const Duration longest = Duration::max() / (4 * BudgetWallTimes);
    const Duration cpu = time < std::chrono::duration_cast<std::chrono::microseconds>(longest) ? Duration(time) : longest;
    m_Budget.Open = true;
    m_Budget.Instructions = instructions;
    m_Budget.Time.Cpu = cpu;
    m_Budget.Time.Wall = cpu * BudgetWallTimes;
    m_Budget.Opened = cpu;
    m_Budget.Collection = m_Budget.Opened / CollectionPartOfBudget;
    m_Budget.Reported = false;
}

bool CLua::IsScriptBudgetSpent() const
{
    return m_Budget.Open &&
           (m_Budget.Instructions <= 0 || m_Budget.Time.Cpu <= Duration::zero() || m_Budget.Time.Wall <= Duration::zero());
}

namespace {
// Where an outermost run under a budget with `left` is charged from: the
// engine's work for the call since `chargedFrom` is charged with the run,
// unless the wall time it took says it may have spent the budget on its own:
// then it is charged to `left` first, so that the budget spent is found
// before the run begins. Without `chargedFrom`, the run's start.
BudgetTime RunStart(BudgetTime& left, const BudgetTime* chargedFrom)
{
    if (!chargedFrom)
        return ReadChargeClocks();
    const Duration wall = BudgetWallTime();
    if (wall - chargedFrom->Wall < std::min(left.Cpu, left.Wall))
        return *chargedFrom;
    BudgetTime now;
    now.Cpu = BudgetCpuTime();
    now.Wall = wall;
    left -= now - *chargedFrom;
    return now;
}
} // namespace

bool CLua::CallRestricted(int nargs, int nresults, long instructionLimit, const BudgetTime* chargedFrom)
{
    lua_State* L = m_State;
    bool outermost = g_RestrictedDepth == 0;
    // Where the run's time is charged from (outermost runs under a budget).
    BudgetTime runStart;
    if (outermost && m_Budget.Open && !IsScriptBudgetSpent())
        runStart = RunStart(m_Budget.Time, chargedFrom);
    if (outermost ? IsScriptBudgetSpent() : impl::BudgetSpent())
    {
        // Put off until the next budget. Inside a run, the stop that spent
        // the budget is that run's to report.
        lua_pop(L, nargs + 1);
        if (outermost && !m_Budget.Reported)
        {
            m_Budget.Reported = true;
            ReportError("%s", impl::PutOffMessage);
        }
        return false;
    }
    qvbind::CurrentHostScope scope(this);
    if (!scope.Pushed())
    {
        lua_pop(L, nargs + 1);
        ReportError("%s", "host stack overflow");
        return false;
    }
    long savedLeft = g_InstructionsLeft;
    int savedResumeDepth = g_ResumeDepth;
    int savedGateDepth = g_GateDepth;
    lua_State* savedGateState = g_GateState;
    bool savedGateOutOfMemory = g_GateOutOfMemory;
    if (outermost)
    {
        if (m_Budget.Open && m_Budget.Instructions < instructionLimit)
            instructionLimit = m_Budget.Instructions;
        g_InstructionsLeft = instructionLimit;
        g_HasDeadline = m_Budget.Open;
        g_Deadline = runStart + m_Budget.Time;
        g_CpuRead = runStart;
        g_WorkSinceClock = 0;
        g_StopReported = m_Budget.Open && m_Budget.Reported;
        g_RunState = L;
        g_BoundBytes = 0;
        g_ResumeDepth = 0;
        g_StopReason = nullptr;
        g_UnchargedTime = BudgetTime();
        UnknownMembers().clear();
        g_CollectionWanted = false;
        g_ShareFull = false;
        g_CollectionLeft = m_Budget.Collection;
        g_CollectionFloor = m_Budget.Opened / 2;
        qvbind::CHost::SetAllocationMeter(MeterAllocation);
        g_BoundCallMeter = MeterBoundCall;
        g_RunHost = this;
        diag::SetLineMeter(MeterLogLine);
    }
    else if (instructionLimit < g_InstructionsLeft)
        g_InstructionsLeft = instructionLimit; // a run inside a run never gets more than is left
    long startLeft = g_InstructionsLeft;
    bool outerBodyRunning = g_BodyRunning;
    ++g_RestrictedDepth;
    g_GateDepth = 0; // the body's own allocations may be refused
    g_GateState = nullptr;
    // A run that starts with the share full (of what earlier runs dropped, as
    // a rule) has its state collected first, where Lua may collect: its body
    // could not pass the share by more than a little before the hook that
    // would begin the collection. A share with room costs one comparison.
    if (outermost && !ShareHasRoom(0))
        CollectForShare(L);
    lua_sethook(L, CountHook, LUA_MASKCOUNT, HookPeriod);
    g_BodyRunning = true;
    int status = lua_pcall(L, nargs, nresults, 0);
    g_BodyRunning = false;
    bool stopped = impl::BudgetSpent();
    const char* stopReason = StopText();
    --g_RestrictedDepth;
    g_GateDepth = savedGateDepth;
    g_GateState = savedGateState;
    g_GateOutOfMemory = savedGateOutOfMemory;
    // Whether the stop, if any, spent the budget the outermost run shares.
    bool spent = false;
    // When an outermost run under a budget ended (its report's time is charged from there).
    BudgetTime runEnd;
    if (outermost)
    {
        // What a body filled its share with is garbage now at the latest
        // (Lua 5.1 never collects when an allocation fails): collect when a
        // block was lent for want of room, or when the bodies dropped enough
        // (DroppedEnoughToCollect).
        // Under a budget, the collection goes on in slices at the ends of runs
        // (and in the hook when a body is short of room): a quarter of the
        // budget's time at most, and only while half of it is left, so none
        // comes after a stop or much script work; what is left of it waits
        // for the next frames' budgets.
        if (g_CollectionWanted || DroppedEnoughToCollect())
            BeginCollection(L);
        if (g_CollectingState == L)
        {
            bool through = false;
            if (!m_Budget.Open)
                through = CollectInSlice(L, L, false, Duration::zero());
            else
            {
                const Duration slice =
                    CollectionSlice(m_Budget.Time.Cpu - (BudgetCpuTime() - runStart.Cpu - g_UnchargedTime.Cpu));
                if (slice > Duration::zero())
                    through = CollectInSlice(L, L, true, slice);
            }
            if (through)
                g_HeldAfterCollection = HeldForCollections();
        }
        lua_sethook(L, nullptr, 0, 0);
        qvbind::CHost::SetAllocationMeter(nullptr);
        g_BoundCallMeter = nullptr;
        diag::SetLineMeter(nullptr);
        if (m_Budget.Open)
        {
            runEnd = ReadChargeClocks();
            m_Budget.Instructions -= startLeft - g_InstructionsLeft;
            m_Budget.Time -= runEnd - runStart - g_UnchargedTime;
            m_Budget.Collection = g_CollectionLeft;
            spent = IsScriptBudgetSpent();
        }
        else
            spent = stopped;
        g_InstructionsLeft = 0;
        g_HasDeadline = false;
        g_RunState = nullptr;
        g_RunHost = nullptr;
        g_BoundBytes = 0;
        g_ResumeDepth = savedResumeDepth;
        g_StopReason = nullptr;
        g_CollectionWanted = false;
        g_ShareFull = false;
    }
    else
    {
        g_InstructionsLeft = savedLeft - (startLeft - g_InstructionsLeft); // the outer run pays for the inner one
        spent = g_InstructionsLeft <= 0;
    }
    bool ok = status == 0;
    // The run's own report is its scripts' work too, charged to the budget as
    // a log line and by its time (not a box's, up while the player reads it),
    // so that a flood of failing runs in a frame ends with the budget.
    const bool charged = outermost && m_Budget.Open;
    const bool boxShownBefore = m_ReportBoxShown;
    bool reported = false;
    if (stopped)
    {
        // The error value may be a memory error that the spent budget caused:
        // the stop is what is reported, once for the budget.
        if (!ok)
            lua_pop(L, 1);
        if (!g_StopReported)
        {
            lua_pushstring(L, stopReason);
            OnError();
            reported = true;
        }
        if (spent)
            g_StopReported = true;
    }
    else if (!ok)
    {
        OnError();
        reported = true;
    }
    if (charged && reported)
    {
        m_Budget.Instructions -= static_cast<long>(LogLineCost);
        if (!m_ReportBoxShown || (m_OneReportBox && boxShownBefore))
            m_Budget.Time -= ReadChargeClocks() - runEnd;
    }
    if (outermost)
    {
        if (m_Budget.Open && g_StopReported)
            m_Budget.Reported = true;
        g_StopReported = false;
        UnknownMembers().clear();
    }
    g_BodyRunning = outerBodyRunning;
    return ok;
}

bool CLua::RunRestricted(const char* code, size_t length, const char* chunkName, long instructionLimit)
{
    // Making the body's environment and its function is the engine's work on
    // the state: all of it one protected run, the body's own run inside.
    bool ok = false;
    RunProtected([this, code, length, chunkName, instructionLimit, &ok] {
        if (LoadRestricted(code, length, chunkName))
            ok = CallRestricted(0, 0, instructionLimit);
    });
    return ok;
}

} // namespace lua
} // namespace qv
