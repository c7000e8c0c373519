// Code from level data: compiled alone, run with only the allowed libraries,
// stopped when it runs away.
#include "qv/lua/Lua.h"

#include "lua_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using qv::lua::CLua;

namespace {
bool RunBody(CLua& lua, const std::string& body, long limit = CLua::DefaultInstructionLimit)
{
    return lua.RunRestricted(body.data(), body.size(), "brick", limit);
}
} // namespace

TEST(Restricted, AllowedLibrariesWork)
{
    LuaReports reports;
    CLua lua("", false);
    EXPECT_TRUE(RunBody(lua, "local t = {} table.insert(t, math.floor(2.5)) "
                             "assert(string.format('%d', t[1]) == '2') assert(os.time() and os.clock() and os.date('%Y')) "
                             "local co = coroutine.wrap(function(a) coroutine.yield(a + 1) end) assert(co(1) == 2) "
                             "assert(pcall(error, 'x') == false) assert(select('#', 1, 2) == 2)"));
    EXPECT_TRUE(reports.Boxes.empty()) << reports.Boxes[0];
}

TEST(Restricted, DangerousNamesAreUnreachable)
{
    LuaReports reports;
    CLua lua("", false);
    const char* absent[] = {"io", "os.execute", "os.remove", "os.rename", "os.exit", "os.getenv", "package",
                            "require", "dofile", "loadfile", "loadstring", "load", "debug", "lfs",
                            "getfenv", "setfenv", "string.dump", "collectgarbage", "newproxy", "_G.io",
                            "__cast", "module"};
    for (const char* name : absent)
    {
        std::string body = std::string("assert(") + name + " == nil, '" + name + "')";
        EXPECT_TRUE(RunBody(lua, body)) << name;
    }
    EXPECT_TRUE(reports.Boxes.empty());
    // The string metatable cannot lead back to the real string table.
    EXPECT_TRUE(RunBody(lua, "assert(getmetatable('') == false)"));
    // Changing a library in the body leaves the state's own untouched.
    EXPECT_TRUE(RunBody(lua, "math.floor = nil"));
    EXPECT_TRUE(lua.Run(std::string("assert(math.floor)")));
    // The real globals still hold everything for the engine's own scripts.
    EXPECT_TRUE(lua.Run(std::string("assert(io and debug and lfs)")));
}

TEST(Restricted, BodyCannotEscapeItsWrapper)
{
    LuaReports reports;
    CLua lua("", false);
    lua.Run(std::string("escaped = false"));
    EXPECT_FALSE(RunBody(lua, "end escaped = true function x()"));
    EXPECT_FALSE(RunBody(lua, "]] escaped = true --[["));
    EXPECT_TRUE(RunBody(lua, "escaped = true")); // only its own environment
    lua_getglobal(lua.GetLuaState(), "escaped");
    EXPECT_FALSE(lua_toboolean(lua.GetLuaState(), -1));
    lua_pop(lua.GetLuaState(), 1);
    EXPECT_EQ(2u, reports.Boxes.size());
}

TEST(Restricted, RunawayBodiesAreStopped)
{
    CLua lua("", false);
    const char* bodies[] = {
        "while true do end",
        "while true do pcall(function() while true do end end) end",
        "while true do xpcall(function() while true do end end, function(e) return e end) end",
        "local co = coroutine.create(function() while true do end end) while true do coroutine.resume(co) end",
        "coroutine.wrap(function() while true do end end)()",
    };
    for (const char* body : bodies)
    {
        LuaReports reports;
        EXPECT_FALSE(RunBody(lua, body, 200000)) << body;
        ASSERT_EQ(1u, reports.Boxes.size()) << body;
        EXPECT_NE(std::string::npos, reports.Boxes[0].find("Lua Error|")) << body;
        EXPECT_NE(std::string::npos, reports.Boxes[0].find("script stopped")) << body;
    }
    EXPECT_TRUE(RunBody(lua, "local n = 0 for i = 1, 1000 do n = n + i end", 200000));
    EXPECT_EQ(0, lua_gettop(lua.GetLuaState()));
}

TEST(Restricted, PrecompiledBodiesAreRefused)
{
    LuaReports reports;
    CLua lua("", false);
    std::string body = "\x1bLua\x51 anything";
    EXPECT_FALSE(RunBody(lua, body));
    ASSERT_EQ(1u, reports.Boxes.size());
    EXPECT_NE(std::string::npos, reports.Boxes[0].find("precompiled"));
}

// A level state with a thousand brick hooks: each body keeps its own globals and
// its own copies of the libraries, so one brick that replaces pcall, math.floor
// or string.find changes nothing for the other bricks, and none can change the
// level's shared API.
TEST(Restricted, ThousandBrickHooksKeepTheirOwnEnvironments)
{
    LuaReports reports;
    CLua lua("", false);
    lua_State* L = lua.GetLuaState();
    lua.PushRestrictedEnvironment(); // the level adds its API
    lua_newtable(L);
    lua_pushnumber(L, 7);
    lua_setfield(L, -2, "Seven");
    lua_setfield(L, -2, "level");
    lua_pop(L, 1);

    const int Bricks = 1000;
    std::vector<int> hooks;
    for (int n = 0; n < Bricks; ++n)
    {
        std::string body = "local id = ... counter = id "
                           "assert(_G.counter == id and _G ~= level) "
                           "assert(not pcall(function() level.Seven = 1 end)) ";
        if (n == 0)
            body += "pcall = function() return 'mine' end math.floor = function() return -1 end string.find = nil ";
        body += "return function() counter = counter + 1 "
                "return counter, math.floor(2.5), pcall(error, 'x'), level.Seven, ('abc'):find('b') end";
        ASSERT_TRUE(lua.LoadRestricted(body.data(), body.size(), "brick")) << n;
        lua_pushinteger(L, n * 1000);
        ASSERT_TRUE(lua.CallRestricted(1, 1)) << n;
        hooks.push_back(luaL_ref(L, LUA_REGISTRYINDEX));
    }
    for (int n = Bricks - 1; n >= 0; --n)
    {
        lua_rawgeti(L, LUA_REGISTRYINDEX, hooks[static_cast<size_t>(n)]);
        ASSERT_TRUE(lua.CallRestricted(0, 5)) << n;
        EXPECT_EQ(n * 1000 + 1, lua_tointeger(L, -5)) << n;
        if (n == 0)
        {
            EXPECT_EQ(-1, lua_tointeger(L, -4));
            EXPECT_STREQ("mine", lua_tostring(L, -3));
        }
        else
        {
            EXPECT_EQ(2, lua_tointeger(L, -4)) << n;
            EXPECT_TRUE(lua_isboolean(L, -3) && !lua_toboolean(L, -3)) << n;
        }
        EXPECT_EQ(7, lua_tointeger(L, -2)) << n;
        EXPECT_EQ(2, lua_tointeger(L, -1)) << n; // the method form is never a body's copy
        lua_pop(L, 5);
        luaL_unref(L, LUA_REGISTRYINDEX, hooks[static_cast<size_t>(n)]);
    }
    EXPECT_TRUE(reports.Boxes.empty()) << reports.Boxes[0];
    // The state's own globals saw none of it.
    EXPECT_TRUE(lua.Run(std::string("assert(counter == nil and math.floor(2.5) == 2 and string.find('ab', 'b') == 2)")));
    EXPECT_EQ(0, lua_gettop(L));
}

namespace {
// What a level API function that runs another body (a hook) does.
int RunInnerBody(lua_State* L)
{
    CLua* lua = static_cast<CLua*>(lua_touserdata(L, lua_upvalueindex(1)));
    const char* body = "while true do end";
    if (!lua->LoadRestricted(body, std::strlen(body), "inner"))
        return 0;
    lua_pushboolean(L, lua->CallRestricted(0, 0, 2000000000));
    return 1;
}
} // namespace

// A body run from inside another body's run gets no more than the outer one has
// left, and the outer one pays for it: a hook cannot be used to escape the limit.
TEST(Restricted, RunInsideARunSharesTheOuterBudget)
{
    LuaReports reports;
    CLua lua("", false);
    lua_State* L = lua.GetLuaState();
    lua.PushRestrictedEnvironment();
    lua_pushlightuserdata(L, &lua);
    lua_pushcclosure(L, RunInnerBody, 1);
    lua_setfield(L, -2, "inner");
    lua_pop(L, 1);
    EXPECT_FALSE(RunBody(lua, "assert(inner() == false) for i = 1, 5000 do end error('the outer body went on')", 200000));
    ASSERT_EQ(2u, reports.Boxes.size()) << reports.Boxes[0];
    EXPECT_NE(std::string::npos, reports.Boxes[0].find("script stopped")) << reports.Boxes[0];
    EXPECT_NE(std::string::npos, reports.Boxes[1].find("script stopped")) << reports.Boxes[1];
    EXPECT_EQ(0, lua_gettop(L));
}
