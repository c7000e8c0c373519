// Hostile level and brick scripts, as a campaign author could write them: every
// attack is stopped with one "Lua Error" report, and the state stays usable and
// clean afterwards. Limits are kept small so the whole table runs in seconds.
#include "qv/lua/Lua.h"
#include "qv/lua/std/bind_std.h"

#include "lua_test_support.h"

#include <gtest/gtest.h>

#include <string>

using qv::lua::CLua;

namespace {

// What the level does with its state: the engine's std namespace published in
// the real globals, and offered to bodies through the shared environment.
void AddStdToBodies(CLua& lua)
{
    lua_State* L = lua.GetLuaState();
    ASSERT_TRUE(qvbind::BeginDeclarations(&lua));
    qv::lua::BindStd(&lua);
    qvbind::EndDeclarations();
    lua.PushRestrictedEnvironment();
    lua_getglobal(L, "std");
    lua_setfield(L, -2, "std");
    lua_pop(L, 1);
}

// The state still runs bodies and the engine's own code, and its globals are whole.
void ExpectHostClean(CLua& lua, const std::string& name)
{
    lua_State* L = lua.GetLuaState();
    EXPECT_EQ(0, lua_gettop(L)) << name;
    LuaReports reports;
    EXPECT_TRUE(RunBody(lua, "local t = {} for i = 1, 100 do t[i] = ('x'):rep(i) end assert(#t[100] == 100) "
                             "assert(pcall(error, 'e') == false) assert(string.find('abc', 'b') == 2)",
                        CLua::DefaultInstructionLimit))
        << name;
    EXPECT_TRUE(lua.Run(std::string("assert(io and debug and lfs and string.dump and os.execute and load)")))
        << name;
    EXPECT_TRUE(lua.Run(std::string("assert(std == nil or (std.floor(2.5) == 2 and std.string.npos == 4294967295))")))
        << name;
    EXPECT_TRUE(reports.Boxes.empty()) << name << ": " << (reports.Boxes.empty() ? "" : reports.Boxes[0]);
}

struct Attack
{
    const char* Name;
    const char* Body;
    const char* Report; // a part of the "Lua Error" text
    long Limit;
};

constexpr long Small = 300000;  // instructions: a runaway stops within milliseconds
constexpr long Large = 2000000000; // big enough that memory, not time, gives out first

const Attack Attacks[] = {
    // Escapes to the system and to the real globals.
    {"io", "io.open('/tmp/qv_restricted_escape', 'w')", "global 'io'", Small},
    {"os.execute", "os.execute('true')", "field 'execute'", Small},
    {"os.remove", "os.remove('/tmp/qv_restricted_escape')", "field 'remove'", Small},
    {"os.rename", "os.rename('a', 'b')", "field 'rename'", Small},
    {"os.exit", "os.exit(1)", "field 'exit'", Small},
    {"os.getenv", "return os.getenv('HOME')", "field 'getenv'", Small},
    {"package.loadlib", "package.loadlib('libc.so.6', 'system')", "global 'package'", Small},
    {"require", "require('io')", "global 'require'", Small},
    {"dofile", "dofile('/etc/passwd')", "global 'dofile'", Small},
    {"loadfile", "loadfile('/etc/passwd')", "global 'loadfile'", Small},
    {"loadstring", "loadstring('return io')()", "global 'loadstring'", Small},
    {"load", "load(function() return nil end)", "global 'load'", Small},
    {"debug", "debug.getregistry()", "global 'debug'", Small},
    {"lfs", "lfs.dir('/')", "global 'lfs'", Small},
    {"module", "module('evil')", "global 'module'", Small},
    {"getfenv", "getfenv(0).io.open('x')", "global 'getfenv'", Small},
    {"setfenv on a library function", "setfenv(print, {})", "global 'setfenv'", Small},
    {"collectgarbage", "collectgarbage('stop')", "global 'collectgarbage'", Small},
    {"newproxy", "newproxy(true)", "global 'newproxy'", Small},
    {"__cast_unsafe", "__cast_unsafe(1, 'std.string')", "global '__cast_unsafe'", Small},
    {"_G.io", "_G.io.open('x')", "field 'io'", Small},
    {"rawget on _G", "rawget(_G, 'io').open('x')", "attempt to index", Small},
    {"_G._G", "assert(_G._G == _G) _G._G.debug.getinfo(1)", "field 'debug'", Small},
    // Bytecode.
    {"string.dump", "string.dump(function() end)", "field 'dump'", Small},
    {"string.dump through the string metatable", "local dump = ('').dump assert(dump, 'no dump') dump(print)",
     "no dump", Small},
    {"string.dump through a method call", "('x'):dump()", "method 'dump'", Small},
    {"precompiled body", "\x1bLua\x51\x00\x01\x04\x08\x04\x08\x00", "precompiled chunks are refused", Small},
    // Metatables.
    {"string metatable", "getmetatable('').__index.dump(print)", "attempt to index", Small},
    {"string metatable replaced", "setmetatable('', {})", "table expected", Small},
    {"environment metatable", "getmetatable(_G).__index = nil", "attempt to index", Small},
    {"environment metatable removed", "setmetatable(_G, nil)", "protected metatable", Small},
    {"library metatable", "setmetatable(math, {__index = function(_, k) return os[k] end}) "
                          "assert(math.execute, 'no execute')",
     "no execute", Small},
    {"bound object metatable", "local mt = getmetatable(std.string('x')) mt.__gc = function() while true do end end",
     "attempt to", Small},
    {"namespace metatable", "getmetatable(std).__newindex = nil", "attempt to index", Small},
    {"class constructor replaced", "getmetatable(std.string).__call = print", "attempt to index", Small},
    // Shared namespaces are read-only.
    {"std function replaced", "std.floor = function() return 0 end", "read-only", Small},
    {"std class constant replaced", "std.string.npos = 0", "read-only", Small},
    // Coroutine tricks.
    {"nested coroutines", "local function f() local co = coroutine.create(f) coroutine.resume(co) end f()",
     "coroutines nested too deeply", Small},
    {"nested coroutine.wrap", "local function f() coroutine.wrap(f)() end f()", "coroutines nested too deeply", Small},
    {"nested coroutines with pcall in each",
     "local function f() pcall(function() local co = coroutine.create(f) coroutine.resume(co) end) end f()",
     "coroutines nested too deeply", Small},
    {"deep C recursion in every nested coroutine",
     "local function nest() local function deep(n) if n == 0 then coroutine.resume(coroutine.create(nest)) "
     "else pcall(deep, n - 1) end end deep(180) end nest()",
     "coroutines nested too deeply", Large},
    {"coroutine swallows the stop", "local co = coroutine.create(function() while true do end end) "
                                    "while true do coroutine.resume(co) end",
     "script stopped", Small},
    {"coroutine resumes itself", "local co co = coroutine.create(function() assert(coroutine.resume(co)) end) "
                                 "assert(coroutine.resume(co))",
     "cannot resume running coroutine", Small},
    {"coroutine resumes the one that resumed it",
     "local outer outer = coroutine.create(function() "
     "local inner = coroutine.create(function() assert(coroutine.resume(outer)) end) assert(coroutine.resume(inner)) end) "
     "assert(coroutine.resume(outer))",
     "cannot resume normal coroutine", Small},
    {"yield outside a coroutine", "coroutine.yield(1)", "yield", Small},
    // Time bombs.
    {"endless loop", "while true do end", "script stopped", Small},
    {"pcall swallows the stop", "while true do pcall(function() while true do end end) end", "script stopped", Small},
    {"xpcall with a looping handler", "xpcall(function() while true do end end, function() while true do end end)",
     "script stopped", Small},
    {"error with a looping handler", "xpcall(function() error('x') end, function() while true do end end)",
     "script stopped", Small},
    {"xpcall handler fails again", "xpcall(function() error('x') end, function() error('y') end) error('handled')",
     "handled", Small},
    {"pattern backtracking", "string.find(('a'):rep(3000), ('a-'):rep(12) .. 'b')", "script stopped", Small},
    {"pattern backtracking as a method", "(('a'):rep(3000)):match(('a*'):rep(12) .. 'b')", "script stopped", Small},
    {"pattern backtracking in gsub", "(('a'):rep(3000)):gsub(('.-'):rep(12) .. 'b', '')", "script stopped", Small},
    {"pattern backtracking in gmatch", "for x in (('a'):rep(3000)):gmatch(('a?'):rep(40) .. 'b') do end",
     "script stopped", Small},
    {"long pattern", "string.find(('a'):rep(100000), ('a?'):rep(100000))", "pattern too complex", Large},
    {"plain search", "local s, p = ('a'):rep(100000), ('a'):rep(50000) .. 'b' while true do s:find(p, 1, true) end",
     "script stopped", Small},
    {"empty text repeated", "while true do string.rep('', 1e15) end", "script stopped", Small},
    {"concatenation", "local s = ('x'):rep(1000000) while true do local t = s .. s end", "script stopped", Small},
    {"shifting a long table", "local t = {} for i = 1, 20000 do t[i] = i end "
                              "while true do table.insert(t, 1, 0) table.remove(t, 1) end",
     "script stopped", Small},
    {"sorting a long table", "local t = {} for i = 1, 20000 do t[i] = -i end while true do table.sort(t) end",
     "script stopped", Small},
    {"gsub callback loops", "(('x'):rep(10)):gsub('.', function() while true do end end)", "script stopped", Small},
    {"looping __tostring in the error", "error(setmetatable({}, {__tostring = function() while true do end end}))",
     "error object is not a string", Small},
    {"looping __index", "local t = setmetatable({}, {__index = function() while true do end end}) return t.x",
     "script stopped", Small},
    {"bound calls in a loop", "while true do std.floor(1.5) end", "script stopped", Small},
    // Recursion.
    {"Lua recursion", "local function f() return 1 + f() end f()", "stack overflow", Small * 10},
    {"recursion through pcall", "local function f() assert(pcall(f)) end f()", "stack overflow", Small},
    {"recursion through __index", "local t t = setmetatable({}, {__index = function(_, k) return t[k] end}) return t.x",
     "stack overflow", Small},
    {"recursion through gsub", "local function f(s) return (s:gsub('.', f)) end f('xx')", "stack overflow", Small},
    // Memory bombs.
    {"growing table", "local t = {} while true do t[#t + 1] = {1, 2, 3, 4, 5, 6, 7, 8} end", "not enough memory",
     Large},
    {"doubling a text", "local s = 'x' while true do s = s .. s end", "not enough memory", Large},
    {"huge string.rep", "local s = string.rep('x', 1e9)", "", Large},
    {"unpack of a huge range", "unpack({}, 1, 1e8)", "too many results", Small},
    // Each sum is a new string the body keeps until it is collected.
    {"doubling a bound string", "local s = std.string('x') for i = 1, 40 do s = s + s end",
     "not enough memory", Large},
    {"doubling a bound string by append", "local s = std.string('x') for i = 1, 40 do s.append(s) end",
     "may hold", Large},
    {"concatenating bound strings", "local s = std.string('x') for i = 1, 40 do s = s .. s.c_str() end",
     "", Large},
    {"huge bound string", "std.string(4294967294, 'x')", "may hold", Large},
    {"huge bound resize", "std.string('x').resize(4294967294, 'x')", "may hold", Large},
    {"huge bound reserve", "std.string('x').reserve(4000000000)", "may hold", Large},
};

} // namespace

TEST(RestrictedHostile, EveryAttackIsStoppedWithOneReport)
{
    CLua lua("", false);
    AddStdToBodies(lua);
    for (const Attack& attack : Attacks)
    {
        {
            LuaReports reports;
            std::string body = attack.Body;
            if (body[0] == '\x1b')
                body.assign(attack.Body, 12);
            EXPECT_FALSE(RunBody(lua, body, attack.Limit)) << attack.Name;
            ASSERT_EQ(1u, reports.Boxes.size()) << attack.Name << ": " << (reports.Boxes.empty() ? "" : reports.Boxes[0]);
            EXPECT_EQ(0u, reports.Boxes[0].find("Lua Error|")) << attack.Name;
            EXPECT_NE(std::string::npos, reports.Boxes[0].find(attack.Report)) << attack.Name << ": " << reports.Boxes[0];
            EXPECT_EQ(1u, reports.LuaLog.size()) << attack.Name;
        }
        ExpectHostClean(lua, attack.Name);
    }
}

// Memory a body took is given back once it is gone, and the engine's own code
// keeps a quarter of the pool even while a body holds all it may.
TEST(RestrictedHostile, MemoryBombsLeaveThePoolUsable)
{
    CLua lua("", false);
    AddStdToBodies(lua);
    lua_State* L = lua.GetLuaState();
    lua_gc(L, LUA_GCCOLLECT, 0);
    size_t before = qvbind::CHost::GetPoolUsedBytes();
    {
        LuaReports reports;
        // The body keeps what it built in its own global, so the memory stays taken.
        EXPECT_FALSE(RunBody(lua, "keep = {} while true do keep[#keep + 1] = ('x'):rep(100) .. #keep end", Large));
        ASSERT_EQ(1u, reports.Boxes.size());
        EXPECT_NE(std::string::npos, reports.Boxes[0].find("not enough memory"));
    }
    EXPECT_LE(qvbind::CHost::GetPoolUsedBytes(), qvbind::CHost::GetPoolSize() / 4 * 3 + 4096);
    // The engine's scripts still allocate what they need.
    EXPECT_TRUE(lua.Run(std::string("local t = {} for i = 1, 10000 do t[i] = {i} end")));
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_LT(qvbind::CHost::GetPoolUsedBytes(), before + (1u << 20));
}

// Bound calls made while the body holds all it may: a result a call pushes is
// never refused inside the call, where the raise would skip the destructors of
// its C++ locals (ASan's leak check sees those); memory runs out for the body
// only where a raise is safe, as an ordinary "not enough memory".
TEST(RestrictedHostile, BoundCallsAtTheMemoryLimitKeepTheirLocals)
{
    CLua lua("", false);
    AddStdToBodies(lua);
    LuaReports reports;
    EXPECT_TRUE(RunBody(lua,
                        "local s = std.string(('y'):rep(200)) "
                        "local function calls() for i = 1, 50 do local b, c, d = s .. 'z', std.string('abc'), s.c_str() end end "
                        "calls() local keep = {} "
                        "assert(not pcall(function() while true do keep[#keep + 1] = ('x'):rep(64) .. #keep end end)) "
                        "local ok, message = pcall(calls) "
                        "keep = nil "
                        "assert(ok or message == 'not enough memory', message)",
                        Large));
    EXPECT_TRUE(reports.Boxes.empty()) << reports.Boxes[0];
    ExpectHostClean(lua, "after the memory limit");
}

// The engine's namespaces reach bodies as read-only views: everything reads and
// calls as usual, writes are refused, and what one body forces into its own
// view (rawset) stays its own.
TEST(RestrictedHostile, SharedNamespacesAreReadOnlyViews)
{
    LuaReports reports;
    CLua lua("", false);
    AddStdToBodies(lua);

    EXPECT_TRUE(RunBody(lua, "assert(std.floor(2.5) == 2 and std.string.npos == 4294967295) "
                             "local s = std.string('abc') assert(s.size() == 3 and s.c_str() == 'abc') "
                             "assert(std.string == std.string and getmetatable(std) == false) "
                             "assert(not pcall(function() std.floor = nil end)) "
                             "assert(not pcall(function() std.string.npos = 0 end)) "
                             "rawset(std, 'floor', function() return 'mine' end) assert(std.floor(1.5) == 'mine')",
                        CLua::DefaultInstructionLimit));
    EXPECT_TRUE(RunBody(lua, "assert(std.floor(2.5) == 2, 'another body sees the change')", CLua::DefaultInstructionLimit));
    EXPECT_TRUE(reports.Boxes.empty()) << reports.Boxes[0];
    EXPECT_TRUE(lua.Run(std::string("assert(std.floor(2.5) == 2 and std.string.npos == 4294967295)")));
}
