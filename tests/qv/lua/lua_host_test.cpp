// qv::lua::CLua: naming and registry, running text, loading scripts, error
// reports and collection pacing.
#include "qv/lua/Lua.h"

#include "lua_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using qv::lua::CLua;

namespace {

std::string GlobalString(CLua& lua, const char* name)
{
    lua_State* L = lua.GetLuaState();
    lua_getglobal(L, name);
    std::string value = lua_isstring(L, -1) ? lua_tostring(L, -1) : "<none>";
    lua_pop(L, 1);
    return value;
}

class ScriptFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/qv_lua_test_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Root = pattern;
        mkdir((m_Root + "/scripts").c_str(), 0700);
        mkdir((m_Root + "/scripts/sub").c_str(), 0700);
    }
    void TearDown() override { std::system(("rm -rf '" + m_Root + "'").c_str()); }
    std::string Write(const std::string& rel, const std::string& text)
    {
        std::string path = m_Root + "/" + rel;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::string m_Root;
};

} // namespace

TEST(LuaHost, RegistryKeepsTheFirstStateOfAnId)
{
    auto first = std::make_unique<CLua>("main", false);
    EXPECT_EQ(first.get(), CLua::GetLua("main"));
    {
        CLua second("main", false);
        EXPECT_EQ(first.get(), CLua::GetLua("main"));
        EXPECT_EQ("main", second.GetId());
    }
    EXPECT_EQ(first.get(), CLua::GetLua("main")) << "destroying the second must not remove the first's entry";
    first.reset();
    EXPECT_EQ(nullptr, CLua::GetLua("main"));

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
    EXPECT_EQ(0u, reports.Boxes[0].find("Lua Error|[string \"x = = 1\"]:1:"));

    reports.Boxes.clear();
    reports.LuaLog.clear();
    EXPECT_FALSE(lua.Run(std::string("error('100% sure %s %d', 0)")));
    ASSERT_EQ(1u, reports.Boxes.size());
    EXPECT_EQ("Lua Error|100% sure %s %d", reports.Boxes[0]);
    ASSERT_EQ(1u, reports.LuaLog.size());
    EXPECT_EQ("100% sure %s %d", reports.LuaLog[0]);
    EXPECT_EQ(0, lua_gettop(lua.GetLuaState()));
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
    EXPECT_TRUE(lua.Run(std::wstring(L"name = \"caf\u00e9 \u4e16\"")));
    EXPECT_EQ("caf\xc3\xa9 \xe4\xb8\x96", GlobalString(lua, "name"));
}

TEST(LuaHost, OutOfMemoryIsALuaErrorNotTheEnd)
{
    LuaReports reports;
    CLua lua("oom", false);
    EXPECT_FALSE(lua.Run(std::string("local t = {} for i = 1, 1000 do t[i] = string.rep('x', 1000000) .. i end")));
    ASSERT_EQ(1u, reports.Boxes.size());
    EXPECT_NE(std::string::npos, reports.Boxes[0].find("not enough memory"));
    lua_gc(lua.GetLuaState(), LUA_GCCOLLECT, 0);
    EXPECT_TRUE(lua.Run(std::string("ok = string.rep('y', 1000)")));
}

TEST_F(ScriptFolder, LoadLuaScriptsTakesDirectChildrenContainingLua)
{
    Write("scripts/a.lua", "loaded = (loaded or '') .. 'a'");
    Write("scripts/notes.lua.txt", "loaded = (loaded or '') .. 'n'");
    Write("scripts/readme.txt", "loaded = (loaded or '') .. 'r'");
    Write("scripts/sub/b.lua", "loaded = (loaded or '') .. 'b'");
    CLua lua("folder", false);
    lua.LoadLuaScripts((m_Root + "/scripts/").c_str());
    std::string loaded = GlobalString(lua, "loaded");
    EXPECT_EQ(2u, loaded.size()) << loaded;
    EXPECT_NE(std::string::npos, loaded.find('a'));
    EXPECT_NE(std::string::npos, loaded.find('n'));
}

TEST_F(ScriptFolder, LoadScriptRunsAgainAndDropsResults)
{
    std::string path = Write("scripts/count.lua", "count = (count or 0) + 1 return 1, 2, 3");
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
    CLua lua("bad", false);
    lua.LoadScript(path.c_str());
    ASSERT_EQ(2u, reports.Boxes.size());
    EXPECT_EQ("Lua Error|failed to load lua file: " + path + " (LUA_ERRSYNTAX)", reports.Boxes[0]);
    EXPECT_EQ(0u, reports.Boxes[1].find("Lua Error|[string \"" + path.substr(0, 10)));
}

TEST_F(ScriptFolder, RunTimeErrorAndMissingFile)
{
    LuaReports reports;
    std::string path = Write("scripts/boom.lua", "local x = nil\nx.y = 1");
    CLua lua("boom", false);
    lua.LoadScript(path.c_str());
    ASSERT_EQ(1u, reports.Boxes.size());
    EXPECT_NE(std::string::npos, reports.Boxes[0].find(":2: attempt to index local 'x'"));
    reports.Boxes.clear();
    lua.LoadScript((m_Root + "/scripts/missing.lua").c_str());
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
    const char* bytes = lua_tolstring(L, -1, &n);
    std::string path = Write("scripts/binary.lua", std::string(bytes, n));
    lua_pop(L, 1);
    lua.LoadScript(path.c_str());
    EXPECT_EQ("<none>", GlobalString(lua, "ran"));
    ASSERT_EQ(1u, reports.Boxes.size());
    EXPECT_NE(std::string::npos, reports.Boxes[0].find("precompiled chunks are refused"));
}

TEST(LuaHost, CollectionIsPacedByTheTimeManagerClock)
{
    CLua::SetGCStepSize(1000000); // one step runs a whole cycle, so finalizers show it
    CLua named("gc", false);
    CLua level("", false);
    const char* arm = "collectgarbage('stop') collected = false "
                      "do local p = newproxy(true) getmetatable(p).__gc = function() collected = true end end";
    auto armBoth = [&] { ASSERT_TRUE(named.Run(std::string(arm))); ASSERT_TRUE(level.Run(std::string(arm))); };
    auto collected = [](CLua& l) {
        lua_getglobal(l.GetLuaState(), "collected");
        bool value = lua_toboolean(l.GetLuaState(), -1) != 0;
        lua_pop(l.GetLuaState(), 1);
        return value;
    };

    armBoth();
    qv::lua::services::SetCurrentTimeMs(1000.0f);
    CLua::StepGarbageCollection();
    EXPECT_FALSE(collected(named)) << "1000 ms: not yet";
    qv::lua::services::SetCurrentTimeMs(1001.0f);
    CLua::StepGarbageCollection();
    EXPECT_TRUE(collected(named));
    EXPECT_FALSE(collected(level)) << "states without an id are not stepped";

    armBoth();
    qv::lua::services::SetCurrentTimeMs(2001.0f);
    CLua::StepGarbageCollection();
    EXPECT_FALSE(collected(named)) << "exactly 1000 ms after the last step";
    qv::lua::services::SetCurrentTimeMs(2002.5f);
    CLua::StepGarbageCollection();
    EXPECT_TRUE(collected(named));
    CLua::SetGCStepSize(5);
}
