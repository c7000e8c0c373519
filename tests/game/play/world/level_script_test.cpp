// The level's own Lua state: the shipped helpers, g_Level, the level script
// as the body of "level_init", script threads, and the sandbox that code from
// a campaign runs in.
#include "scripting/LevelApiFixture.h"

#include <unistd.h>

#include <iostream>
#include <sstream>

#include "qv/lua/Lua.h"
#include "qv/misc/GamePack.h"
#include "support/DrivenBudgetClocks.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace {

using namespace leveltest;
using kd::CLevelScriptContext;

/// The level's scripts with the game's data folder as the working folder.
class LevelScript : public LevelApiTest
{
protected:
    using LevelApiTest::LevelApiTest;
    bool IsGlobalFunction(const char* name)
    {
        lua_State* L = Level->GetScriptState()->GetLuaState();
        lua_getglobal(L, name);
        bool is = lua_isfunction(L, -1);
        lua_pop(L, 1);
        return is;
    }
    /// The level emptied and started again with a new state, a brick that
    /// keeps it in play and no errors yet.
    void StartAfresh()
    {
        Level->Clear();
        Level->CreateScriptState();
        Level->StartStages();
        Level->AddBrick(Make<kd::CBrick>());
        Errors.Lines.clear();
    }
};

TEST_F(LevelScript, TheScriptIsTheBodyOfLevelInitAndRunsWhenStarted)
{
    CLevelScriptContext& context = CLevelScriptContext::Instance();
    EXPECT_EQ(Level->GetScriptState(), context.GetLua());
    ASSERT_TRUE(context.DefineFunction("level_init", "Error('ran')"));
    EXPECT_EQ("", Out.Take()); // compiled, not run
    EXPECT_TRUE(IsGlobalFunction("level_init"));
    EXPECT_TRUE(context.CallFunction("CreateScript", [](lua_State* L) {
        lua_pushliteral(L, "level_init");
        return 1;
    }));
    EXPECT_EQ("ran\n", Out.Take());
    EXPECT_TRUE(Errors.Lines.empty()) << Errors.Lines[0];
}

TEST_F(LevelScript, ALevelWithoutAScriptDefinesNothing)
{
    Level->RunLevelScript("");
    EXPECT_FALSE(IsGlobalFunction("level_init"));
    Frame();
    EXPECT_TRUE(Errors.Lines.empty());
}

TEST_F(LevelScript, AThreadRunsToItsFirstWaitAndOnByTheScriptTimer)
{
    Level->RunLevelScript("Error('a') Wait(0) Error('b') Wait(100) Error('c')");
    EXPECT_EQ("a\n", Out.Take());
    Frame();
    EXPECT_EQ("b\n", Out.Take());
    for (int i = 0; i < 4; ++i)
        Frame();
    EXPECT_EQ("", Out.Take()); // 80 ms of the 100 passed
    Frame();
    Frame();
    EXPECT_EQ("c\n", Out.Take());
    Frame();
    EXPECT_EQ("", Out.Take());
    EXPECT_TRUE(Errors.Lines.empty());
}

TEST_F(LevelScript, ScriptsReachTheLevelAndStartTheirOwnFunctions)
{
    Level->AddBrick(Make<kd::CBrick>());
    Level->RunLevelScript("function helper(x) Error('helper ' .. x) end\n"
                          "CreateScript('helper', 'one')\n"
                          "if g_Level.GetCurrentStage() == CLevel.LevelStageStartNewLevel then Error('stage 0') end\n"
                          "Wait(0)\n"
                          "g_Level.SetComplete()");
    EXPECT_EQ("helper one\nstage 0\n", Out.Take());
    for (int i = 0; i < 4; ++i)
        Frame();
    EXPECT_EQ(kd::LevelStageStopBalls, Level->GetCurrentStage()); // the warp ends play
    EXPECT_EQ(std::vector<std::string>{"warp"}, Window.Infos);
    EXPECT_TRUE(Errors.Lines.empty()) << Errors.Lines[0];
}

TEST_F(LevelScript, ScriptsSeeOnlyTheSandbox)
{
    Level->RunLevelScript("assert(io == nil and os.execute == nil and os.remove == nil and os.getenv == nil)\n"
                          "assert(require == nil and package == nil and dofile == nil and loadfile == nil)\n"
                          "assert(loadstring == nil and load == nil and debug == nil and lfs == nil)\n"
                          "assert(qv == nil and getfenv == nil and setfenv == nil and string.dump == nil)\n"
                          "assert(ManageThreads == nil and MakeScriptStarter == nil and ReportScriptError == nil)\n"
                          "assert(math.floor(2.5) == 2 and string.len('ab') == 2 and os.time() ~= nil)\n"
                          "Error('sandboxed')");
    EXPECT_EQ("sandboxed\n", Out.Take());
    EXPECT_TRUE(Errors.Lines.empty()) << Errors.Lines[0];
}

TEST_F(LevelScript, HostileScriptsAreStoppedWithALoggedErrorAndTheLevelGoesOn)
{
    const std::string bytecode = std::string("\x1bLua\x51", 5) + std::string(40, '\0');
    struct Case
    {
        std::string Script;
        const char* Report;
    } cases[] = {
        {"os.execute('touch /tmp/level_script_test')", "execute"},
        {"local f = io.open('/etc/passwd') Error(f:read('*a'))", "io"},
        {"require('os')", "require"},
        {"loadstring('\\27LuaQ')()", "loadstring"},
        {bytecode, "precompiled"},
        {"while true do end", "script stopped"},
        {"Wait(0) while true do end", "script stopped"},
        {"end os.execute('touch /tmp/level_script_test') function x()", "level_init"},
        {"CreateScript('dofile', '/etc/passwd')", "no function dofile"},
        {"local t = {} setmetatable(t, {__index = function(t, k) return t[k] end}) Error(t.x)", "stack overflow"},
    };
    for (const Case& c : cases)
    {
        StartAfresh();
        Level->RunLevelScript(c.Script);
        for (int i = 0; i < 3; ++i)
            Frame();
        EXPECT_TRUE(Errors.Contains(c.Report)) << c.Script << "\n" << Joined(Errors.Lines);
        EXPECT_TRUE(Errors.Contains("report: ")) << c.Script; // shown as a "Lua Error"
        EXPECT_EQ("", Out.Take()) << c.Script;
        EXPECT_EQ(kd::LevelStageGameplay, Level->GetCurrentStage()) << c.Script;
        // The state still serves the next script.
        Errors.Lines.clear();
        Level->RunLevelScript("Wait(0) Error('alive')");
        Frame();
        EXPECT_EQ("alive\n", Out.Take()) << c.Script;
        EXPECT_TRUE(Errors.Lines.empty()) << c.Script << "\n" << Joined(Errors.Lines);
    }
    EXPECT_NE(0, access("/tmp/level_script_test", F_OK));
}

// An error of a script thread is reported once, naming the script and its
// line with the error's text. A member the level does not have is reported
// by the binding, which gives nil; Lua's error for then calling or indexing
// that nil is the same error in other words and is not reported again.
TEST_F(LevelScript, EachErrorOfAThreadIsReportedOnceWithItsScriptAndText)
{
    struct Case
    {
        const char* Script;
        const char* Report; ///< the start of the one report
        const char* Out;
    } cases[] = {
        {"Wait(0) g_Level.NoSuchField(1)",
         "[string \"level_init\"]:1: MetaOperatorIndex: error - unknown symbol NoSuchField.", ""},
        {"Wait(0)\nlocal n = 2\ng_Level:NoSuchMethod(n)",
         "[string \"level_init\"]:3: MetaOperatorIndex: error - unknown symbol NoSuchMethod.", ""},
        {"Wait(0) Error(g_Level.NoSuchTable.x)",
         "[string \"level_init\"]:1: MetaOperatorIndex: error - unknown symbol NoSuchTable.", ""},
        {"Wait(0) Error(1 + g_Level.NoSuchNumber)",
         "[string \"level_init\"]:1: MetaOperatorIndex: error - unknown symbol NoSuchNumber.", ""},
        {"Wait(0)\nerror('plain failure')", "[string \"level_init\"]:2: plain failure", ""},
        {"Wait(0)\nlocal f = g_Level.NoSuchHere\nError('read')",
         "[string \"level_init\"]:2: MetaOperatorIndex: error - unknown symbol NoSuchHere.", "read\n"},
        // Refused by the binding, the call does nothing and the thread goes on.
        {"Wait(0) g_Level.EnumBricks(1, 2, 3) Error('went on')",
         "[string \"level_init\"]:1: Can't match method to call 'CLevel.EnumBricks'", "went on\n"},
    };
    for (const Case& c : cases)
    {
        StartAfresh();
        Level->RunLevelScript(c.Script);
        for (int i = 0; i < 3; ++i)
            Frame();
        const std::vector<std::string> reports = Errors.Reports();
        ASSERT_EQ(reports.size(), 1u) << c.Script << "\n" << Joined(Errors.Lines);
        EXPECT_EQ(reports[0].rfind(c.Report, 0), 0u) << c.Script << "\n" << reports[0];
        EXPECT_EQ(Out.Take(), c.Out) << c.Script;
    }
    // Two errors of one line are two reports: the nil kept, then called.
    StartAfresh();
    Level->RunLevelScript("Wait(0) local f = g_Level.NoSuchKept f()");
    Frame();
    const std::vector<std::string> reports = Errors.Reports();
    ASSERT_EQ(reports.size(), 2u) << Joined(Errors.Lines);
    EXPECT_EQ(reports[1], "[string \"level_init\"]:1: attempt to call local 'f' (a nil value)");
}

// A frame whose threads fail, one of them without end: each error is
// reported once, the one thread stopped once, and the threads the stop left
// without their turn run in the next frame.
TEST_F(LevelScript, AThreadStoppedForRunningTooLongLeavesTheOtherErrorsOfItsFrameReported)
{
    Level->RunLevelScript("CreateScript(function() Wait(0) error('first failure') end)\n"
                          "CreateScript(function() Wait(0) while true do end end)\n"
                          "CreateScript(function() Wait(0) error('third failure') end)\n"
                          "Wait(0) Wait(0) error('level failure')");
    Frame();
    EXPECT_EQ(Joined(Errors.Reports()), "[string \"level_init\"]:1: first failure "
                                             "script stopped: it ran too long without finishing");
    Errors.Lines.clear();
    Frame();
    EXPECT_EQ(Joined(Errors.Reports()), "[string \"level_init\"]:4: level failure "
                                             "[string \"level_init\"]:3: third failure");
    Errors.Lines.clear();
    Frame();
    EXPECT_TRUE(Errors.Lines.empty()) << Joined(Errors.Lines);
}

// Where a player reads the first report in a box, the box stays up for a
// while in the middle of the frame's script work: that is no time the
// script ran. It goes on, and no stop is reported.
TEST_F(LevelScript, AReportBoxReadForLongerThanTheFramesBudgetStopsNoScript)
{
    const std::vector<std::string> boxes =
        FrameWithAReportBoxReadLong("CreateScript(function()\n"
                                    "  Wait(0) g_Level.EnumBricks(1, 2, 3)\n"
                                    "  for i = 1, 10000 do end\n"
                                    "  Error('went on')\n"
                                    "end)\n"
                                    "CreateScript(function() Wait(0) g_Level.NoSuchField(1) end)");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("Lua Error: [string \"level_init\"]:2: Can't match method to call", 0), 0u) << boxes[0];
    // The other thread's report, after the box, goes to standard error.
    const std::string second = "[string \"level_init\"]:6: MetaOperatorIndex: error - unknown symbol NoSuchField.\n";
    EXPECT_EQ(Out.Take(), "went on\nLua Error: " + second + "\n");
    ASSERT_EQ(Errors.Lines.size(), 2u) << Joined(Errors.Lines); // the log's line of each report
    EXPECT_EQ(Errors.Lines[1], "lua: " + qvtest::LuaErrorEntry(second));
}

// What the scripts below wrote to `stream`: at most its limit, ending with
// the line that says it stopped there, so the script's last line is missing.
void ExpectStoppedAtItsLimit(const std::string& text, const std::string& stream)
{
    const std::string stop =
        stream + " stops here: it reached its limit of " + std::to_string(qv::diag::MaxErrorBytes) + " bytes\n";
    EXPECT_LE(text.size(), qv::diag::MaxErrorBytes);
    ASSERT_GT(text.size(), stop.size());
    EXPECT_EQ(text.substr(text.size() - stop.size()), stop);
    EXPECT_EQ(text.find("after 20 MB"), std::string::npos);
}

// A level script that writes long texts, each its own, many times a frame
// and frame after frame: standard error takes what it may take in a run and
// says where it stops, each line cut to its longest.
TEST_F(LevelScript, ScriptsWritingWithoutEndFillStandardErrorOnlyToItsLimit)
{
    Level->RunLevelScript("for frame = 1, 20 do\n"
                          "  for i = 1, 100 do Error(string.rep('e', 10000) .. frame .. ':' .. i) end\n"
                          "  Wait(0)\n"
                          "end\n"
                          "Error('after 20 MB')");
    for (int i = 0; i < 22; ++i)
        Frame();
    EXPECT_TRUE(Errors.Lines.empty()) << Joined(Errors.Lines);
    const std::string text = Out.Take();
    ExpectStoppedAtItsLimit(text, "standard error");
    const std::string first = std::string(qv::diag::MaxErrorEntryBytes, 'e') + " ... (" +
                              std::to_string(10000 + 3 - qv::diag::MaxErrorEntryBytes) + " more bytes cut)\n";
    EXPECT_EQ(text.rfind(first + first, 0), 0u) << "each line cut, and two cut alike are two lines";
}

// What a level script prints goes to standard output under the same rules:
// Lua's own print would write every byte, so a campaign printing without end
// could fill the disk the game's output goes to.
TEST_F(LevelScript, ScriptsPrintingWithoutEndFillStandardOutputOnlyToItsLimit)
{
    std::string text;
    {
        // Ended before anything is checked: a failure's text goes to standard output too.
        CapturedStdout printed;
        Level->RunLevelScript("print('one', 2, nil, true)\n"
                              "print('one', 2, nil, true)\n"
                              "print('two\\nlines')\n"
                              "for frame = 1, 20 do\n"
                              "  for i = 1, 100 do print(string.rep('p', 10000) .. frame .. ':' .. i) end\n"
                              "  Wait(0)\n"
                              "end\n"
                              "print('after 20 MB')");
        for (int i = 0; i < 22; ++i)
            Frame();
        text = printed.Take();
    }
    EXPECT_TRUE(Errors.Lines.empty()) << Joined(Errors.Lines);
    EXPECT_EQ(text.rfind("one\t2\tnil\ttrue\nlast line repeated 1 more times\ntwo\nlines\n", 0), 0u)
        << text.substr(0, 200);
    ExpectStoppedAtItsLimit(text, "standard output");
    EXPECT_EQ(Out.Take(), "") << "printing writes nothing to standard error";
}

TEST_F(LevelScript, ParkedThreadsAreLimitedAndTheLevelsOtherScriptsGoOn)
{
    Level->AddBrick(Make<kd::CBrick>()); // keeps the level in play
    // Threads that end in their first turn leave at once: more of them than
    // the limit start in one go. Then one thread that outlives the flood and
    // needs memory at its end, and a flood that parks 200,000 threads, 10,000
    // a frame.
    Level->RunLevelScript("for i = 1, 6000 do CreateScript(function() end) end\n"
                          "Error('short ones done')\n"
                          "CreateScript(function()\n"
                          "  for i = 1, 30 do Wait(0) end\n"
                          "  local t = {} for k = 1, 1000 do t[k] = 'x' .. k end\n"
                          "  Error('alive ' .. #t)\n"
                          "end)\n"
                          "for round = 1, 20 do\n"
                          "  for i = 1, 10000 do CreateScript(function() Wait(1e9) end) end\n"
                          "  Wait(0)\n"
                          "end\n"
                          "Error('parked them all')");
    EXPECT_EQ("short ones done\n", Out.Take());
    EXPECT_TRUE(Errors.Contains("CreateScript: the level already holds 5000 script threads"))
        << Joined(Errors.Lines);
    EXPECT_TRUE(Errors.Contains("report: ")); // shown as a "Lua Error"
    for (int i = 0; i < 35; ++i)
        Frame();
    EXPECT_EQ("alive 1000\n", Out.Take()); // the flood ended at the refusal
    EXPECT_EQ(kd::LevelStageGameplay, Level->GetCurrentStage());
}

// A wait that never ends (not a number, or an infinite time) is refused with
// a report and ends its thread, so it can neither park a thread for good nor
// fill the level's thread limit; a negative wait, like Wait(0), lasts until
// the next frame.
TEST_F(LevelScript, WaitsThatNeverEndAreRefusedAndEndTheirThread)
{
    struct Case
    {
        const char* Wait;
        bool Wakes;
    } cases[] = {
        {"Wait(0/0)", false}, {"Wait(math.huge)", false}, {"Wait(-math.huge)", false},
        {"coroutine.yield(0/0)", false}, {"Wait(-5)", true}, {"Wait(0)", true}, {"Wait()", true},
    };
    for (const Case& c : cases)
    {
        StartAfresh();
        Level->RunLevelScript(std::string("Error('before') ") + c.Wait + " Error('woke')");
        Frame();
        Frame();
        EXPECT_EQ(c.Wakes ? "before\nwoke\n" : "before\n", Out.Take()) << c.Wait;
        EXPECT_EQ(!c.Wakes, Errors.Contains("is not a time the thread can wake from")) << c.Wait << "\n"
                                                                                    << Joined(Errors.Lines);
    }
    // Six thousand threads that ask for such a wait take no place among the
    // level's threads: the next one still starts. Each refusal is reported
    // (a thousand a frame, which the frame's budget pays for).
    Errors.Lines.clear();
    Level->RunLevelScript("for i = 1, 6000 do\n"
                          "  CreateScript(function() Wait(0/0) end)\n"
                          "  if i % 1000 == 0 then Wait(0) end\n"
                          "end\n"
                          "CreateScript(function() Wait(0) Error('room') end)");
    for (int i = 0; i < 7; ++i)
        Frame();
    EXPECT_EQ("room\n", Out.Take());
    EXPECT_FALSE(Errors.Contains("already holds")) << Joined(Errors.Lines);
    size_t refusals = 0;
    for (const std::string& report : Errors.Reports())
        refusals += report.find("is not a time the thread can wake from") != std::string::npos;
    EXPECT_EQ(refusals, 6000u);
}

// A script fills all the memory level scripts may hold with a list, frame
// after frame (a frame's budget pays for a few megabytes of it), then drops
// it: the list's share is given back (Lua 5.1 does not collect when memory
// runs out, and the list's bytes are not Lua's), so the level's later
// scripts and hooks run instead of failing for want of memory.
TEST_F(LevelScript, ADroppedFullListIsGivenBackAndTheLevelsScriptsGoOn)
{
    auto keeper = Make<kd::CBrick>();
    Level->AddBrick(keeper);
    Level->RunLevelScript("local filling = true\n"
                          "CreateScript(function()\n"
                          "  local v = SafeBrickVectorT()\n"
                          "  local step = 32768\n"
                          "  while step >= 1 do\n"
                          "    if pcall(v.resize, v.size() + step) then Wait(0) else step = math.floor(step / 2) end\n"
                          "  end\n"
                          "  v = nil filling = false\n"
                          "  Error('filled')\n"
                          "end)\n"
                          "while filling do Wait(0) end\n"
                          "local t = {} for i = 1, 1000 do t[i] = 'x' .. i end\n"
                          "Error('alive ' .. #t)\n"
                          "CreateScript(function() Wait(0) Error('later thread') end)");
    int frames = 0;
    for (; frames < 40 && Out.Take().find("filled") == std::string::npos; ++frames)
        Frame();
    EXPECT_GT(frames, 2) << "a frame's budget filled it";
    Frame(); // the level's thread sees the list filled and dropped
    Frame();
    EXPECT_EQ("alive 1000\nlater thread\n", Out.Take());
    EXPECT_FALSE(Errors.Contains("not enough memory")) << Joined(Errors.Lines);
    EXPECT_TRUE(Errors.Lines.empty()) << Joined(Errors.Lines);
}

// The level's threads go on while its scripts hold all the memory they may:
// a frame's thread management takes none, so a thread that waits frame after
// frame with the share full is still run (it counts the frames in its brick's
// score through a handle it took before).
TEST_F(LevelScript, ThreadsGoOnWhileTheScriptsHoldAllTheyMay)
{
    auto counter = Make<kd::CBrick>();
    counter->SetScore(-1);
    Level->AddBrick(counter);
    Level->RunLevelScript("CreateScript(function()\n"
                          "  local c = g_Level.GetAllBricks() while c.GetScore() ~= -1 do c.Next() end\n"
                          "  held = SafeBrickVectorT() local step = 32768\n"
                          "  while step >= 1 do\n"
                          "    if pcall(held.resize, held.size() + step) then Wait(0) else step = math.floor(step / 2) end\n"
                          "  end\n"
                          "  local n = 0\n"
                          "  while true do n = n + 1 c.SetScore(n) Wait(0) end\n"
                          "end)");
    int frames = 0;
    for (; frames < 60 && counter->GetScore() <= 0; ++frames)
        Frame();
    ASSERT_GT(counter->GetScore(), 0) << "the list never filled the share\n" << Joined(Errors.Lines);
    const int32_t before = counter->GetScore();
    for (int f = 0; f < 10; ++f)
        Frame();
    EXPECT_EQ(counter->GetScore(), before + 10) << "the thread did not run every frame\n" << Joined(Errors.Lines);
    EXPECT_TRUE(Errors.Lines.empty()) << Joined(Errors.Lines);
}

// What the engine does to start a hook before it runs (its arguments made:
// a brick's records, the object it met) is the hook's work, charged to the
// frame's budget with its run: arguments whose making takes more of the
// game's thread than a frame's scripts may take spend the budget, and the
// hook is not run, with the one report that says so. Arguments made in a
// few milliseconds of work, or while the thread is off its core for as long,
// leave the hook its turn.
TEST_F(LevelScript, MakingAHooksArgumentsIsChargedToTheFramesBudget)
{
    struct ArgumentsCase
    {
        const char* What;
        double WorkedMs;  ///< work on the thread's core while the arguments are made
        double OffCoreMs; ///< wall time off its core meanwhile
        bool Runs;
    };
    const ArgumentsCase cases[] = {
        {"arguments made in 30 ms of work", 30, 0, false},
        {"arguments made in 5 ms of work", 5, 0, true},
        {"arguments made while the thread is 30 ms off its core", 0, 30, true},
    };
    CLevelScriptContext& context = CLevelScriptContext::Instance();
    const std::chrono::microseconds frameTime = context.GetFrameTime();
    context.SetFrameTime(std::chrono::milliseconds(25));
    qvtest::DrivenBudgetClocks clocks;
    ASSERT_TRUE(context.DefineFunction("hook", "Error('ran with ' .. tostring(...))"));
    for (const ArgumentsCase& c : cases)
    {
        Frame(); // its update opens a new budget of 25 ms
        Out.Take();
        Errors.Lines.clear();
        const bool ran = context.CallFunction("hook", [&c](lua_State* L) {
            qvtest::DrivenBudgetClocks::Worked(c.WorkedMs);
            qvtest::DrivenBudgetClocks::OffCore(c.OffCoreMs);
            lua_pushinteger(L, 7);
            return 1;
        });
        EXPECT_EQ(ran, c.Runs) << c.What;
        EXPECT_EQ(Out.Take().find("ran with 7\n") != std::string::npos, c.Runs) << c.What;
        const std::vector<std::string> reports = Errors.Reports();
        if (c.Runs)
            EXPECT_TRUE(reports.empty()) << c.What << ": " << Joined(reports);
        else
        {
            EXPECT_EQ(reports.size(), 1u) << c.What << ": " << Joined(reports);
            EXPECT_TRUE(!reports.empty() && reports[0].rfind("script not run", 0) == 0) << c.What << ": " << Joined(reports);
        }
    }
    context.SetFrameTime(frameTime);
}

TEST_F(LevelScript, TheContextWithoutAStateDoesNothing)
{
    Level->Clear();
    CLevelScriptContext& context = CLevelScriptContext::Instance();
    EXPECT_EQ(nullptr, context.GetLua());
    context.ManageThreads();
    EXPECT_FALSE(context.CallFunction("CreateScript"));
    EXPECT_FALSE(context.DefineFunction("level_init", "x = 1"));
    EXPECT_TRUE(Errors.Lines.empty());
    context.Error("");
    EXPECT_EQ("\n", Out.Take());
}

/// A working folder without "scripts/helpers.lua".
const std::string& EmptyFolder()
{
    static qvtest::TempFolder folder;
    static const std::string path = folder.Path();
    return path;
}

class LevelScriptWithoutHelpers : public LevelScript
{
protected:
    LevelScriptWithoutHelpers() : LevelScript(EmptyFolder()) {}
};

TEST_F(LevelScriptWithoutHelpers, TheMissingHelpersAreLoggedAndTheLevelGoesOn)
{
    Level->AddBrick(Make<kd::CBrick>());
    // Logged when the state was made (in SetUp): make it again to see it.
    Level->CreateScriptState();
    EXPECT_TRUE(Errors.Contains("scripts/helpers.lua does not define CreateScript"));
    Errors.Lines.clear();
    Level->RunLevelScript("Error('never')");
    EXPECT_TRUE(Errors.Contains("can't find function CreateScript"));
    Frame();
    EXPECT_TRUE(Errors.Contains("can't find function ManageThreads"));
    Frame();
    EXPECT_EQ(kd::LevelStageGameplay, Level->GetCurrentStage());
    EXPECT_EQ("", Out.Take());
}

} // namespace
