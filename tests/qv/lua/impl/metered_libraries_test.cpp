// The counted string and table functions give exactly what Lua's own give:
// every case runs through both and the results (or error texts) must agree.
#include "qv/lua/impl/RestrictedBudget.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>

namespace {

// `same(f, ...)` calls f with the library's own functions and with the counted
// ones (both passed as a table) and fails naming the case when they disagree.
const char* const Compare = R"(
local own, counted = ...
local function pack(...) return {n = select('#', ...), ...} end
local function show(t)
  local parts = {}
  for i = 1, t.n do parts[#parts + 1] = type(t[i]) == 'string' and ('%q'):format(t[i]) or tostring(t[i]) end
  return table.concat(parts, ', ')
end
local failures = {}
function same(name, f)
  local a, b = show(pack(pcall(f, own))), show(pack(pcall(f, counted)))
  if a ~= b then failures[#failures + 1] = name .. ': ' .. a .. ' <> ' .. b end
end
function report() return table.concat(failures, '\n') end
)";

// Each pattern row is subject, pattern, start and plain flag; missing ones are passed as nil. The
// last row holds malformed patterns, whose error texts are compared. The gmatch loop stops after
// 21 matches, so an iterator that fails to advance cannot hang the test. Among the replacements,
// '%2' names a capture the pattern lacks, while false from a table or function keeps the word: the
// function turns the subject into 'HELLO WORLD from lua' with 4 matches. Keep to single quotes
// here, since a closing parenthesis followed by a double quote would end the C++ raw string.
const char* const Cases = R"(
local patterns = {
  {'hello world', 'o'}, {'hello world', 'o', 6}, {'hello world', 'o', -3}, {'hello', 'l', 100}, {'hello', '', 10},
  {'hello', 'xyz'}, {'a.b', '.', 1, true}, {'a.b', '%.'}, {'a+b', '+', 1, true}, {'', ''}, {'abc', '^b'}, {'abc', '^a'},
  {'abc', 'c$'}, {'abc', 'b$'}, {'a$b', '$b'}, {'key = value', '(%w+)%s*=%s*(%w+)'}, {'abc', '()b()'},
  {'aaa', 'a-'}, {'aaa', 'a-$'}, {'aaab', 'a*b'}, {'b', 'a*b'}, {'aab', 'a+b'}, {'b', 'a+b'}, {'ab', 'a?b'}, {'b', 'a?b'},
  {'THE (quick) fox', '%((%a+)%)'}, {'f(a(b)c)d', '%b()'}, {'x[[y]]z', '%b[]'}, {'THE quick', '%f[%a]%a+'},
  {'hello', '%f[%l]'}, {'abcabc', '(abc)%1'}, {'abab', '(a)(b)%2'}, {'123abc', '[%d]+'}, {'123abc', '[^%d]+'},
  {'a-z', '[a%-z]+'}, {'hello]', '[%]]'}, {'a1_B', '[%w_]+'}, {'x y\tz', '%s'}, {'x y', '%S+'}, {'\0a', '%z'},
  {'ABCdef', '%u+'}, {'ABCdef', '%l+'}, {'a,b;c', '%p'}, {'0x1F', '%x+', 3}, {'\1\2a', '%c+'}, {'hello', '[l-o]+'},
  {'hello', '.-(l+)'}, {'aXb', '%W'}, {'aa', '(a*(.)%w(%s*))'},
  {'x', '%'}, {'x', '[a'}, {'x', '(x'}, {'x', 'x)'}, {'x', '%1'}, {'x', '%b'}, {'x', '%fx'}, {'x', '(()'},
}
for i, c in ipairs(patterns) do
  same('find ' .. i, function(s) return s.find(c[1], c[2], c[3], c[4]) end)
  same('match ' .. i, function(s) return s.match(c[1], c[2], c[3]) end)
  same('gsub ' .. i, function(s) return s.gsub(c[1], c[2], '<%0>') end)
  same('gmatch ' .. i, function(s)
    local out = {}
    for a, b in s.gmatch(c[1], c[2]) do out[#out + 1] = tostring(a) .. '/' .. tostring(b) if #out > 20 then break end end
    return table.concat(out, ' ')
  end)
end
local subject = 'hello world from lua'
local replacements = {'%1-%1', '%%', '%0%0', 'x', '%2', 5, {hello = 'HI', world = false}, function(w) return #w > 4 and w:upper() end,
  function() return {} end, true}
for i, r in ipairs(replacements) do
  same('gsub replacement ' .. i, function(s) return s.gsub(subject, '(%w+)', r) end)
  same('gsub limited ' .. i, function(s) return s.gsub(subject, '(%w+)', r, 2) end)
end
same('gsub anchored', function(s) return s.gsub('aaa', '^a', 'b') end)
same('gsub empty matches', function(s) return s.gsub('abc', 'x*', '-') end)
same('gsub position capture', function(s) return s.gsub('abc', '()', '%1') end)
same('rep', function(s) return s.rep('ab', 3), s.rep('x', 0), s.rep('x', -1), s.rep('', 5), s.rep('x', 1) end)
same('rep errors', function(s) return s.rep() end)
same('find errors', function(s) return s.find() end)
same('gsub errors', function(s) return s.gsub('x', 'x') end)
same('gsub bad replacement', function(s) return s.gsub('x', 'x', function() return {} end) end)
same('insert', function(t) local a = {1, 2, 3} t.insert(a, 4) t.insert(a, 1, 0) return t.concat(a, ',') end)
same('remove', function(t) local a = {1, 2, 3} local x = t.remove(a, 1) return x, t.remove(a), t.concat(a, ',') end)
same('sort', function(t) local a = {3, 1, 2} t.sort(a) local b = {'b', 'a'} t.sort(b, function(x, y) return x > y end)
  return t.concat(a, ','), t.concat(b, ',') end)
same('sort error', function(t) return t.sort({1, 'x'}) end)
same('concat', function(t) return t.concat({1, 2, 3}, '-', 2, 3), t.concat({}, 'x'), t.concat({'a'}, ',', 1, 1) end)
same('concat error', function(t) return t.concat({1, {}, 3}) end)
same('maxn', function(t) return t.maxn({1, 2, [10] = 1, [2.5] = 1, x = 1}), t.maxn({}), t.maxn({[-1] = 1}) end)
same('maxn error', function(t) return t.maxn(1) end)
)";

} // namespace

// Disagreements are gathered in Lua and read once at the end, so a single run names every case
// that differs.
TEST(MeteredLibraries, AgreeWithLuasOwnFunctions)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    // Only compiled here. The chunk stays at the bottom of the stack, below the two tables, where
    // the lua_pcall further down expects a function under its two arguments.
    ASSERT_EQ(0, luaL_loadstring(L, Compare));
    // Own: string and table merged; counted: the same with the counted versions in.
    lua_newtable(L);
    lua_newtable(L);
    // The two libraries share no function name, so one flat table can hold both, and a case
    // reaches either through its single parameter.
    for (const char* lib : {"string", "table"})
    {
        lua_getglobal(L, lib);
        lua_pushnil(L);
        while (lua_next(L, -2))
        {
            // Above the tables own and counted lie the library, the key and the value. With copies
            // of key and value on top, counted is at -6, so the first lua_settable fills it.
            lua_pushvalue(L, -2);
            lua_pushvalue(L, -2);
            lua_settable(L, -6);
            // Here the value itself is used up: a key copy is slipped beneath it, own is then at
            // -6, and the original key is left on top, as lua_next needs it for the next step.
            lua_pushvalue(L, -2);
            lua_insert(L, -2);
            lua_settable(L, -6);
        }
        lua_pop(L, 1);
    }
    // Has to follow the copying, which would otherwise put Lua's own functions back. Index -1 is
    // counted; own, just below it, keeps the originals.
    qv::lua::impl::SetMeteredStringFunctions(L, -1);
    qv::lua::impl::SetMeteredTableFunctions(L, -1);
    // Defines the globals same and report, so it must run before Cases, which calls same
    // throughout.
    ASSERT_EQ(0, lua_pcall(L, 2, 0, 0)) << lua_tostring(L, -1);
    // An error inside a case is caught by the pcall in same and compared as a result, so a failure
    // here means the script itself is broken.
    ASSERT_EQ(0, luaL_dostring(L, Cases)) << lua_tostring(L, -1);
    lua_getglobal(L, "report");
    ASSERT_EQ(0, lua_pcall(L, 0, 1, 0));
    // An empty report means full agreement; otherwise each line gives the case name and both
    // results. The text belongs to Lua, so it is read before the state is closed.
    EXPECT_STREQ("", lua_tostring(L, -1));
    lua_close(L);
}
