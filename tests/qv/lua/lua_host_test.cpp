// qv::lua::CLua: naming and registry, running text, loading scripts, error
// reports and collection pacing.
#include "qv/lua/Lua.h"

#include "bind_test_support.h"
#include "lua_test_support.h"

#include <gtest/gtest.h>

#include "qv/core/TimeManager.h"
#include "support/TestClock.h"
#include "qv/misc/GamePack.h"
#include "qv/misc/GamePackWriter.h"
#include "support/ScopedLanguage.h"
#include "support/TempFolder.h"

#include <memory>
#include <string>

using qv::lua::CLua;
using qv::misc::CGamePack;
using qv::misc::CGamePackWriter;

namespace {

std::string GlobalString(CLua& lua, const char* name)
{
    lua_State* L = lua.GetLuaState();
    lua_getglobal(L, name);
    std::string value = lua_isstring(L, -1) ? lua_tostring(L, -1) : "<none>";
    lua_pop(L, 1);
    return value;
}

// Scripts in a real game pack built for the test, read with the working
// directory in a fresh folder (the pack is dropped again afterwards).
class ScriptFolder : public ::testing::Test
{
protected:
    ScriptFolder() : m_Language("de"), m_Cwd(m_Root.Path()) {}
    // The body runs before the members are destroyed, so the pack is let go while its folder and
    // the working directory are still in place.
    ~ScriptFolder() override { CGamePack::Reopen(nullptr); }

    /// Adds a file to the pack (written out by UsePack); returns its path.
    std::string Write(const std::string& rel, const std::string& text)
    {
        EXPECT_TRUE(m_Writer.AddFile(rel, text)) << rel;
        return rel;
    }
    // Call it after the last Write, since files added later are not in the pack on disk. The pack
    // is written under m_Root but reopened by its bare name, which works because m_Cwd has made
    // that folder the working directory. A failed ASSERT here leaves this function, not the
    // calling test.
    void UsePack()
    {
        std::string error;
        ASSERT_TRUE(m_Writer.Write(m_Root / "game.pack", &error)) << error;
        ASSERT_TRUE(CGamePack::Reopen("game.pack").IsLoaded());
    }

    // Declared before m_Cwd because members are built in declaration order and m_Cwd is built from
    // m_Root.Path(). Destruction runs the other way, so the working directory guard goes before
    // the folder does.
    qvtest::TempFolder m_Root;
    qvtest::ScopedLanguage m_Language;
    qvtest::ScopedWorkingDirectory m_Cwd;
    CGamePackWriter m_Writer;
};

} // namespace

TEST(LuaHost, RegistryKeepsTheFirstStateOfAnId)
{
    // Held by pointer so that the test can end the first state at a chosen moment and look at the
    // registry afterwards.
    auto first = std::make_unique<CLua>("main", false);
    EXPECT_EQ(first.get(), CLua::GetLua("main"));
    {
        // A second state with a taken id is created all the same and knows its id, but GetLua goes
        // on answering with the first.
        CLua second("main", false);
        EXPECT_EQ(first.get(), CLua::GetLua("main"));
        EXPECT_EQ("main", second.GetId());
    }
    EXPECT_EQ(first.get(), CLua::GetLua("main")) << "destroying the second must not remove the first's entry";
    first.reset();
    EXPECT_EQ(nullptr, CLua::GetLua("main"));

    // An empty id means the state is not entered in the registry, so looking up "" finds nothing
    // even while this state is alive.
    CLua level("", false);
    EXPECT_EQ(nullptr, CLua::GetLua(""));
}

TEST(LuaHost, StatesHaveStandardLibrariesAndLfs)
{
    CLua lua("libs", false);
    EXPECT_TRUE(lua.Run("assert(io and os.execute and string and debug and lfs and lfs.currentdir)"));
    EXPECT_TRUE(lua.Run("assert(__get_type and __get_typeex and __get_rtti_type and __const and __cast)"));
    EXPECT_TRUE(lua.Run("assert(__cast_unsafe == nil)"));
    EXPECT_EQ(0, lua_gettop(lua.GetLuaState()));
}

TEST(LuaHost, RunReportsErrorsOnceAndExactly)
{
    LuaReports reports;
    CLua lua("run", false);
    EXPECT_TRUE(lua.Run(std::string("x = 1 + 1")));
    EXPECT_TRUE(reports.Boxes.empty());

    EXPECT_FALSE(lua.Run(std::string("x = = 1")));
    ASSERT_EQ(1u, reports.Boxes.size());
    // Finding the text at position 0 is a prefix check: caption, chunk name and line number are
    // fixed, while the parser's own wording after them is left open.
    EXPECT_EQ(0u, reports.Boxes[0].find("Lua Error|[string \"x = = 1\"]:1:"));

    reports.Boxes.clear();
    // AllLog is compared as a whole below, so the entries of the syntax error have to go first.
    reports.AllLog.clear();
    // The percent signs would be changed or read missing arguments if the message were ever used
    // as a format string. Level 0 keeps Lua from putting a position in front, so the text can be
    // compared exactly.
    EXPECT_FALSE(lua.Run(std::string("error('100% sure %s %d', 0)")));
    ASSERT_EQ(1u, reports.Boxes.size());
    EXPECT_EQ("Lua Error|100% sure %s %d", reports.Boxes[0]);
    // One entry of the log: its box's caption and text, an error of the host.
    EXPECT_EQ(std::vector<std::string>{"[lua][3]: " + qvtest::LuaErrorEntry("100% sure %s %d")}, reports.AllLog);
    EXPECT_EQ(0, lua_gettop(lua.GetLuaState()));
}

TEST(LuaHost, AnErrorReportObserverTakesReportsInPlaceOfTheBox)
{
    LuaReports reports;
    {
        ErrorReports observed;
        CLua lua("observed", false);
        EXPECT_FALSE(lua.Run(std::string("error('boom', 0)")));
        // A report made directly by the host goes the same way as one from a failed Run. The
        // percent sign sits in the argument, not in the format, and has to come through unchanged.
        lua.ReportError("%s", "direct 100%");
        EXPECT_FALSE(lua.Run(std::string("x = = 1")));
        ASSERT_EQ(3u, observed.Texts.size());
        EXPECT_EQ("boom", observed.Texts[0]);
        EXPECT_EQ("direct 100%", observed.Texts[1]);
        EXPECT_EQ(0u, observed.Texts[2].find("[string \"x = = 1\"]:1:"));
        EXPECT_TRUE(reports.Boxes.empty());
        EXPECT_EQ(3u, reports.LuaLog.size()); // still logged
    }
    // Without an observer the box is back.
    CLua lua("unobserved", false);
    EXPECT_FALSE(lua.Run(std::string("error('boom', 0)")));
    ASSERT_EQ(1u, reports.Boxes.size());
    EXPECT_EQ("Lua Error|boom", reports.Boxes[0]);
}

TEST(LuaHost, ErrorValueThatIsNotTextIsReportedAndPopped)
{
    LuaReports reports;
    CLua lua("nontext", false);
    EXPECT_FALSE(lua.Run(std::string("error({})")));
    ASSERT_EQ(1u, reports.Boxes.size());
    EXPECT_EQ("Lua Error|(error object is not a string)", reports.Boxes[0]);
    EXPECT_EQ(0, lua_gettop(lua.GetLuaState()));
    // A number is text.
    EXPECT_FALSE(lua.Run(std::string("error(42, 0)")));
    EXPECT_EQ("Lua Error|42", reports.Boxes.back());
}

TEST(LuaHost, WideTextRunsAsUtf8)
{
    CLua lua("wide", false);
    // The two characters outside ASCII cover two lengths of UTF-8: U+00E9 becomes the two bytes C3
    // A9 and U+4E16 the three bytes E4 B8 96.
    EXPECT_TRUE(lua.Run(std::wstring(L"name = \"caf\u00e9 \u4e16\"")));
    EXPECT_EQ("caf\xc3\xa9 \xe4\xb8\x96", GlobalString(lua, "name"));
}

TEST(LuaHost, OutOfMemoryIsALuaErrorNotTheEnd)
{
    LuaReports reports;
    CLua lua("oom", false);
    // Asks for about 1 GB in pieces of 1 MB. Appending i makes the pieces differ; Lua keeps equal
    // strings once, so without it the table would hold the same string a thousand times and memory
    // would not run out.
    EXPECT_FALSE(lua.Run(std::string("local t = {} for i = 1, 1000 do t[i] = string.rep('x', 1000000) .. i end")));
    ASSERT_EQ(1u, reports.Boxes.size());
    EXPECT_NE(std::string::npos, reports.Boxes[0].find("not enough memory"));
    // The failed chunk's table is unreachable by now, so a full collection gives its memory back
    // before the state is asked to allocate again.
    lua_gc(lua.GetLuaState(), LUA_GCCOLLECT, 0);
    EXPECT_TRUE(lua.Run(std::string("ok = string.rep('y', 1000)")));
}

TEST_F(ScriptFolder, LoadLuaScriptsTakesDirectChildrenContainingLua)
{
    Write("scripts/a.lua", "loaded = (loaded or '') .. 'a'");
    Write("scripts/notes.lua.txt", "loaded = (loaded or '') .. 'n'");
    Write("scripts/readme.txt", "loaded = (loaded or '') .. 'r'");
    Write("scripts/sub/b.lua", "loaded = (loaded or '') .. 'b'");
    Write("other/c.lua", "loaded = (loaded or '') .. 'c'");
    UsePack();
    CLua lua("folder", false);
    lua.LoadLuaScripts("scripts/");
    // The order in which the folder's files run is left open, so the letters are looked for one by
    // one. Two letters in all, one 'a' and one 'n', rule out readme.txt, the subfolder and the
    // other folder. The name notes.lua.txt counts because it contains ".lua", though it does not
    // end in it.
    std::string loaded = GlobalString(lua, "loaded");
    EXPECT_EQ(2u, loaded.size()) << loaded;
    EXPECT_NE(std::string::npos, loaded.find('a'));
    EXPECT_NE(std::string::npos, loaded.find('n'));
}

TEST_F(ScriptFolder, LoadScriptRunsAgainAndDropsResults)
{
    // The counter shows that the second load runs the file again, and the three returned values
    // would show up in lua_gettop if LoadScript left them on the stack.
    std::string path = Write("scripts/count.lua", "count = (count or 0) + 1 return 1, 2, 3");
    UsePack();
    CLua lua("count", false);
    lua.LoadScript(path.c_str());
    lua.LoadScript(path.c_str());
    EXPECT_EQ("2", GlobalString(lua, "count"));
    EXPECT_EQ(0, lua_gettop(lua.GetLuaState()));
}

TEST_F(ScriptFolder, SyntaxErrorInAFileIsReportedTwice)
{
    LuaReports reports;
    std::string path = Write("scripts/bad.lua", "x = = 1");
    UsePack();
    CLua lua("bad", false);
    lua.LoadScript(path.c_str());
    // The first report comes from the loader and names the file and the error code; the second is
    // the parser's message with the line. The path appears as [string "..."] because it serves as
    // the chunk name.
    ASSERT_EQ(2u, reports.Boxes.size());
    EXPECT_EQ("Lua Error|failed to load lua file: " + path + " (LUA_ERRSYNTAX)", reports.Boxes[0]);
    EXPECT_EQ(0u, reports.Boxes[1].find("Lua Error|[string \"" + path + "\"]:1:"));
    // Each report is one entry of the log, with its box's caption and text.
    ASSERT_EQ(2u, reports.LuaLog.size());
    EXPECT_EQ(qvtest::LuaErrorEntry("failed to load lua file: " + path + " (LUA_ERRSYNTAX)"), reports.LuaLog[0]);
    EXPECT_EQ(0u, reports.LuaLog[1].find(qvtest::LuaErrorEntry("[string \"" + path + "\"]:1:")));
}

TEST_F(ScriptFolder, RunTimeErrorAndMissingFile)
{
    LuaReports reports;
    std::string path = Write("scripts/boom.lua", "local x = nil\nx.y = 1");
    UsePack();
    CLua lua("boom", false);
    lua.LoadScript(path.c_str());
    ASSERT_EQ(1u, reports.Boxes.size());
    EXPECT_NE(std::string::npos, reports.Boxes[0].find(":2: attempt to index local 'x'"));
    reports.Boxes.clear();
    // A file that is in neither the pack nor the folder is passed over without a box.
    lua.LoadScript("scripts/missing.lua");
    EXPECT_TRUE(reports.Boxes.empty());
}

TEST_F(ScriptFolder, PrecompiledChunksAreRefused)
{
    LuaReports reports;
    CLua lua("binary", false);
    lua_State* L = lua.GetLuaState();
    ASSERT_TRUE(lua.Run(std::string("dumped = string.dump(function() ran = true end)")));
    lua_getglobal(L, "dumped");
    size_t n = 0;
    // Bytecode holds zero bytes, so the length is fetched along with the pointer, and the bytes
    // are copied into the pack's writer before the pop releases the string.
    const char* bytes = lua_tolstring(L, -1, &n);
    std::string path = Write("scripts/binary.lua", std::string(bytes, n));
    lua_pop(L, 1);
    UsePack();
    lua.LoadScript(path.c_str());
    EXPECT_EQ("<none>", GlobalString(lua, "ran"));
    ASSERT_EQ(1u, reports.Boxes.size());
    EXPECT_NE(std::string::npos, reports.Boxes[0].find("precompiled chunks are refused"));
}

TEST_F(ScriptFolder, TheLanguageCopyInThePackComesFirst)
{
    Write("!langs/de/scripts/greet.lua", "greeting = 'hallo'");
    Write("scripts/greet.lua", "greeting = 'hello'");
    Write("scripts/plain.lua", "plain = 'pack'");
    UsePack();
    // m_Root.Write puts a file on the disk, while the fixture's own Write adds to the pack. That
    // gives plain.lua two differing copies and leaves disk.lua outside the pack.
    m_Root.Write("scripts/plain.lua", "plain = 'disk'");
    m_Root.Write("scripts/disk.lua", "disk = 'disk'");
    CLua lua("langs", false);
    lua.LoadScript("scripts/greet.lua");
    lua.LoadScript("scripts/plain.lua");
    lua.LoadScript("scripts/disk.lua");
    EXPECT_EQ("hallo", GlobalString(lua, "greeting"));
    EXPECT_EQ("pack", GlobalString(lua, "plain")) << "a pack entry comes before the disk";
    EXPECT_EQ("disk", GlobalString(lua, "disk")) << "what the pack lacks is read from the disk";
}

TEST_F(ScriptFolder, WithoutAPackScriptsComeFromTheDisk)
{
    CGamePack::Reopen(nullptr);
    m_Root.Write("scripts/a.lua", "loaded = (loaded or '') .. 'a'");
    m_Root.Write("scripts/sub/b.lua", "loaded = (loaded or '') .. 'b'");
    CLua lua("disk", false);
    lua.LoadLuaScripts("scripts/");
    EXPECT_EQ("a", GlobalString(lua, "loaded"));
}

TEST_F(ScriptFolder, ChangedScriptsAreReloadedInReportOrderOnce)
{
    CGamePack::Reopen(nullptr);
    // The switch is static and so shared by all watchers; it is set here so that the reports below
    // are taken whatever state it was left in.
    qv::misc::CFileWatcher::DisableWatching(false);
    m_Root.Write("scripts/a.lua", "order = (order or '') .. 'a1'");
    m_Root.Write("scripts/b.lua", "order = (order or '') .. 'b1'");
    CLua lua("watching", true);
    ASSERT_NE(lua.GetFileWatcher(), nullptr);
    lua.LoadScript("scripts/a.lua");
    lua.LoadScript("scripts/b.lua");
    lua.LoadScript("scripts/later.lua"); // missing now: still watched
    EXPECT_EQ("a1b1", GlobalString(lua, "order"));

    // All three files change, but a.lua is not reported below, so an "a2" in the result would mean
    // a reload without a report.
    m_Root.Write("scripts/a.lua", "order = order .. 'a2'");
    m_Root.Write("scripts/b.lua", "order = order .. 'b2'");
    m_Root.Write("scripts/later.lua", "order = order .. 'L'");
    qv::misc::CFileWatcher& watcher = *lua.GetFileWatcher();
    // Reports are handed to the watcher directly. Of b, unwatched, later, b, the unknown file is
    // dropped because this state has not loaded it, and the second b adds nothing, which leaves b2
    // and then L.
    watcher.OnFileChanged(L"scripts/b.lua");
    watcher.OnFileChanged(L"scripts/unwatched.lua");
    watcher.OnFileChanged(L"scripts/later.lua");
    watcher.OnFileChanged(L"scripts/b.lua");
    lua.CheckFileChanges();
    EXPECT_EQ("a1b1b2L", GlobalString(lua, "order")) << "each changed file once, in report order";
    EXPECT_FALSE(watcher.IsFilesChanged());
    lua.CheckFileChanges();
    EXPECT_EQ("a1b1b2L", GlobalString(lua, "order")) << "the reports were cleared";

    // A switched-off watcher ignores reports; a state that does not watch has none.
    qv::misc::CFileWatcher::DisableWatching(true);
    watcher.OnFileChanged(L"scripts/a.lua");
    lua.CheckFileChanges();
    qv::misc::CFileWatcher::DisableWatching(false);
    EXPECT_EQ("a1b1b2L", GlobalString(lua, "order"));
    CLua quiet("quiet", false);
    EXPECT_EQ(quiet.GetFileWatcher(), nullptr);
    // Without a watcher the check has nothing to do and must not go through the null pointer.
    quiet.CheckFileChanges();
}

namespace {

/// The time manager's clock as the collection's pacing reads it
/// (g_CurrentTimeMs, which the manager's tick writes): a manager of the
/// test's own on a clock the test moves; the steady clock is put back when it
/// goes. The pacing is process-wide: each clock starts past any step an
/// earlier test made, and counts from there.
class CollectionClock
{
public:
    CollectionClock()
    {
        // Kept across instances: the first clock starts at 100000 ms, the second at 200000. The
        // tests move a clock by little more than 2000 ms, so a new one starts well over a second
        // past the last step and its first step is due at once.
        static double nextBase = 0.0;
        nextBase += 100000.0;
        m_Base = nextBase;
        s_Clock = 0.0;
        // The lambda captures nothing, which is why s_Clock is static; two of these clocks alive
        // together would move each other's time. The clock is set before the manager is made, so
        // the manager starts on test time.
        qv::core::CTimeManager::SetClock([] { return s_Clock; });
        m_Manager = std::make_unique<qv::core::CTimeManager>();
    }
    ~CollectionClock()
    {
        // The manager goes first, so it is not left running on the steady clock that comes back
        // next.
        m_Manager.reset();
        qvtest::UseSteadyClock();
    }
    CollectionClock(const CollectionClock&) = delete;
    CollectionClock& operator=(const CollectionClock&) = delete;

    /// Ticks the manager at `ms` past the clock's base. Its current time lags
    /// the clock by the manager's initial 20 ms offset.
    void TickAt(double ms)
    {
        // On the first clock, TickAt(1001) sets 101021 and the manager arrives at 101001. At this
        // size a float still resolves steps well below a millisecond, so 1000 and 1001 stay apart.
        s_Clock = m_Base + ms + 20.0;
        m_Manager->Tick();
        ASSERT_FLOAT_EQ(g_CurrentTimeMs, static_cast<float>(m_Base + ms));
    }

private:
    static inline double s_Clock = 0.0;
    double m_Base = 0.0;
    std::unique_ptr<qv::core::CTimeManager> m_Manager;
};

} // namespace

TEST(LuaHost, CollectionIsPacedByTheTimeManagerClock)
{
    CLua::SetGCStepSize(1000000); // one step runs a whole cycle, so finalizers show it
    CLua named("gc", false);
    CLua level("", false);
    // Stopping the collector leaves the finalizer to the explicit steps. The proxy is a userdata
    // with a metatable of its own, and it is garbage as soon as the do block ends; the flag starts
    // at false, so true means that a step has collected it.
    const char* arm = "collectgarbage('stop') collected = false "
                      "do local p = newproxy(true) getmetatable(p).__gc = function() collected = true end end";
    auto armBoth = [&] { ASSERT_TRUE(named.Run(std::string(arm))); ASSERT_TRUE(level.Run(std::string(arm))); };
    auto collected = [](CLua& l) {
        lua_getglobal(l.GetLuaState(), "collected");
        bool value = lua_toboolean(l.GetLuaState(), -1) != 0;
        lua_pop(l.GetLuaState(), 1);
        return value;
    };

    CollectionClock clock;
    clock.TickAt(0.0);
    // This step sets the time from which the next is counted. A step needs more than 1000 ms since
    // the last one: 1000 is refused and 1001 runs, then 2001 is refused (2001 - 1001 = 1000) and
    // 2002.5 runs.
    CLua::StepGarbageCollection();

    armBoth();
    clock.TickAt(1000.0);
    CLua::StepGarbageCollection();
    EXPECT_FALSE(collected(named)) << "1000 ms: not yet";
    clock.TickAt(1001.0);
    CLua::StepGarbageCollection();
    EXPECT_TRUE(collected(named));
    EXPECT_FALSE(collected(level)) << "states without an id are not stepped";

    armBoth();
    clock.TickAt(2001.0);
    CLua::StepGarbageCollection();
    EXPECT_FALSE(collected(named)) << "exactly 1000 ms after the last step";
    clock.TickAt(2002.5);
    CLua::StepGarbageCollection();
    EXPECT_TRUE(collected(named));
    // The step size is shared by all states, so the huge one must not stay behind for later tests.
    CLua::SetGCStepSize(5);
}

// A collection step runs the finalizers of what it frees, the scripts' own
// among them, and one may fail: the step is the engine's work on the state,
// so the failure is one report and the game goes on; later steps collect as
// before.
TEST(LuaHost, AFinalizerThatFailsInACollectionStepIsReported)
{
    LuaReports reports;
    CLua::SetGCStepSize(1000000);
    CLua lua("gc-fails", false);
    ASSERT_TRUE(lua.Run(std::string("collectgarbage('stop') collected = false "
                                    "do local p = newproxy(true) getmetatable(p).__gc = "
                                    "function() error('the finalizer failed', 0) end end")));
    CollectionClock clock;
    clock.TickAt(0.0);
    CLua::StepGarbageCollection();
    ASSERT_EQ(1u, reports.Boxes.size());
    EXPECT_EQ("Lua Error|the finalizer failed", reports.Boxes[0]);
    EXPECT_EQ(0, lua_gettop(lua.GetLuaState()));

    // The flag is still false from the first script, so only this second finalizer can set it. The
    // report count staying at 1 further down shows that the failed finalizer is not run again.
    ASSERT_TRUE(lua.Run(std::string("do local p = newproxy(true) getmetatable(p).__gc = "
                                    "function() collected = true end end")));
    // The cycle the failure broke off ends at the next step; the one after
    // it collects the new object.
    clock.TickAt(1001.0);
    CLua::StepGarbageCollection();
    clock.TickAt(2002.0);
    CLua::StepGarbageCollection();
    EXPECT_EQ(1u, reports.Boxes.size());
    EXPECT_TRUE(lua.Run(std::string("assert(collected)")));
    CLua::SetGCStepSize(5);
}
