// The Lua std library: std.string and std.wstring with their constructors,
// methods, operators, npos and iterators, and the numeric functions, driven by
// Lua scripts through a plain binding host (binding errors are Lua errors) and
// through the engine's Lua host (errors shown and logged, no abort).
#include "bind_test_support.h"
#include "lua_test_support.h"

#include "qv/lua/Lua.h"
#include "qv/lua/std/bind_std.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each test gets its own host, so globals set by one Exec call are there for later calls in the
// same test but not for other tests.
class StdLib : public ::testing::Test
{
protected:
    StdLib()
    {
        // The std library is bound through Declare before a test body runs, so scripts find `std`
        // in place. m_Host is a member and is already built when the constructor body uses it.
        m_Host.Declare([this] { qv::lua::BindStd(&m_Host.Host()); });
    }
    // A failed assert or a binding error comes back as the error text, so tests compare with ""
    // for success and search the text for failures.
    std::string Exec(const std::string& code) { return m_Host.Exec(code); }
    BindTestHost m_Host;
};

// Each script asserts its own expectations; Exec answers "" when all held.
struct ScriptCase
{
    // Printed with a failing script, since the code itself has no label.
    const char* Name;
    const char* Code;
};

// Methods are called with a dot because looking up `s.size` already yields a closure tied to s; a
// colon would pass the object a second time. Iterator ends are named `_end`, as `end` is a Lua
// keyword. In "methods" the string grows step by step: "xy", then two "z" give "xyzz", then two
// characters of "12345" from position 1 give "xyzz23". In "iterators" a reversed range is copied
// in reading order of the iterator: "aZq" from rbegin to rend goes in as "qZa".
const ScriptCase ScriptCases[] = {
    {"constructors", R"(
        assert(std.string().size() == 0)
        assert(tostring(std.string("abc")) == "abc")
        assert(tostring(std.string("abcdef", 3)) == "abc")
        assert(tostring(std.string("ab", 10)) == "ab")          -- never reads past the text
        local s = std.string("hello")
        assert(tostring(std.string(s)) == "hello")
        assert(tostring(std.string(s, 1)) == "ello")
        assert(tostring(std.string(s, 1, 3)) == "ell")
        assert(tostring(std.string(3, "x")) == "xxx")
        assert(tostring(std.string(nil)) == "")
        assert(tostring(std.wstring("wide")) == "wide")
    )"},
    {"npos and positions", R"(
        assert(std.string.npos == 4294967295)
        assert(std.wstring.npos == 4294967295)
        local s = std.string("abcabc")
        assert(s.find("zz", 0) == std.string.npos)
        assert(s.find("zz", 0) == 4294967295)
        assert(std.wstring("abc").find("q", 0) == 4294967295)
        assert(s.find("c", 0) == 2)
        assert(s.find("c", 2.9) == 2)
        assert(s.find("c", 3) == 5)
        assert(s.find("bcx", 0, 2) == 1)
        assert(s.find(std.string("ca"), 0) == 2)
        assert(s.rfind("abc", -1) == 3)
        assert(s.find_first_of("cb", 0) == 1)
        assert(s.find_first_not_of("ab", 0) == 2)
        assert(s.find_last_of("ab", std.string.npos) == 4)
        assert(s.find_last_not_of("c", -1) == 4)
        assert(s.at(true) == "b")
        assert(tostring(s.substr(1, -1)) == "bcabc")
    )"},
    {"methods", R"(
        local s = std.string("abc")
        assert(s.at(1) == "b")
        assert(std.wstring("xyz").at(2) == "z")
        assert(s.length() == 3 and s.size() == 3 and not s.empty())
        assert(s.c_str() == "abc")
        assert(s.capacity() >= 3 and s.max_size() > 0)
        local h = s.append("de")
        h.append("f")
        assert(tostring(s) == "abcdef")
        s.assign("xy")
        s.append(2, "z")
        s.append(std.string("12345"), 1, 2)
        assert(tostring(s) == "xyzz23")
        s.push_back("!")
        assert(tostring(s) == "xyzz23!")
        s.erase(0, 2)
        assert(tostring(s) == "zz23!")
        s.insert(0, "ab")
        s.insert(1, 2, "-")
        assert(tostring(s) == "a--bzz23!")
        s.replace(0, 3, "Q")
        assert(tostring(s) == "Qbzz23!")
        s.replace(0, 1, 3, "w")
        assert(tostring(s) == "wwwbzz23!")
        assert(s.compare("wwwbzz23!") == 0)
        assert(s.compare(std.string("a")) > 0)
        assert(s.compare(0, 3, "www") == 0)
        s.resize(2, ".")
        assert(tostring(s) == "ww")
        s.resize(4, ".")
        assert(tostring(s) == "ww..")
        s.reserve(100)
        s.clear()
        assert(s.empty())
        local t = std.string("abcd")
        local u = t.substr(1, 2)
        assert(tostring(u) == "bc" and tostring(t) == "abcd")
        local a, b = std.string("one"), std.string("two")
        a.swap(b)
        assert(tostring(a) == "two" and tostring(b) == "one")
        a.swap("lua")                                  -- a temporary built for the call
        assert(tostring(a) == "lua")
        local w = std.wstring("ab")
        w.push_back("c")
        w.append(w.begin(), w._end())
        assert(tostring(w) == "abcabc")
    )"},
    {"operators", R"(
        local a, b = std.string("ab"), std.string("cd")
        assert(tostring(a .. b) == "abcd")
        assert(tostring(a .. "x") == "abx")
        assert(tostring("x" .. a) == "xab")
        assert(tostring(a) == "ab" and tostring(b) == "cd")
        assert(tostring(a + b) == tostring(a .. b))
        assert(tostring(a + "zz") == "abzz")             -- implicit construction of the right operand
        assert(std.string("ab") == std.string("ab"))
        assert(not (a == b))
        assert(not (a == "ab"))                          -- Lua compares different types as unequal
        local wa = std.wstring("w")
        assert(tostring(wa .. "x") == "wx" and tostring("x" .. wa) == "xw")
        assert(std.wstring("q") == std.wstring("q"))
        local c = __const(std.string("k"))
        assert(tostring(c .. "!") == "k!" and c == std.string("k"))
    )"},
    {"method closures stay with their object", R"(
        local s = std.string("abcd")
        local h = s.begin(); h.inc()                    -- h now holds its own method closures
        assert(h.inc == h.inc)                          -- one closure per object and name
        local k = h + 1                                 -- k shares h's link to s
        k.inc()
        assert(h.value == "b" and k.value == "d")       -- k's inc moved k, not h
        local f = h.inc
        s = nil collectgarbage()                        -- both still keep the string alive
        f()
        assert(h.value == "c" and k.value == "d")
        assert(std.string("x").size ~= std.string("y").size)
    )"},
    {"iterators", R"(
        local s = std.string("abc")
        assert(s.begin().value == "a")
        assert(s.rbegin().value == "c")
        local h = s.begin(); h.inc(); assert(h.value == "b")
        local r = s.rbegin(); r.inc(); assert(r.value == "b")
        assert((s.begin() + 2).value == "c")
        assert((s._end() - 1).value == "c")
        assert((s.rbegin() + 2).value == "a")
        assert((s.rend() - 1).value == "a")
        h = s.begin()
        assert(h + true == h + 1 and h + false == h)
        assert((h + 2.9) == h + 2 and (h + 2) + (-2.9) == h)
        assert(h - (-1) == h + 1)
        local copy = h + 0
        assert(h == copy)
        copy.inc()
        assert(h.value == "a" and copy.value == "b")
        local e = std.string("")
        assert(e.begin() == e._end() and e.rbegin() == e.rend())
        assert(s.begin() < s._end() and s.rbegin() < s.rend())
        assert(not (s._end() < s.begin()) and s.rbegin() <= s.rbegin())
        assert(s.rbegin() + 1 > s.rbegin() and s.rend() >= s.rbegin())
        local z = s.begin() + 1
        z.value = "Z"
        assert(tostring(s) == "aZc" and z.value == "Z")
        local rv = s.rbegin()
        rv.value = "q"
        assert(tostring(s) == "aZq")
        local w = std.wstring("abc")
        local wh = w.begin()
        wh.value = "Q"
        assert(wh.value == "Q" and tostring(w) == "Qbc")
        assert(w.rbegin().value == "c")
        assert(__get_type(s.begin()) == "std.string.iterator")
        assert(__get_type(__const(std.string(s)).begin()) == "std.string.const_iterator")
        assert(__get_type(__const(std.string(s)).rend()) == "std.string.const_reverse_iterator")
        assert(__get_type(w.rbegin()) == "std.wstring.reverse_iterator")
        assert(std.string.iterator ~= nil and std.wstring.const_reverse_iterator ~= nil)
        assert(s.begin() ~= s.rend())                    -- different classes: unequal
        -- iterator-taking methods
        local t = std.string("hello")
        local it = t.erase(t.begin() + 1)
        assert(tostring(t) == "hllo" and it.value == "l")
        it = t.erase(t.begin(), t.begin() + 2)
        assert(tostring(t) == "lo" and it.value == "l")
        it = t.insert(t.begin() + 1, "X")
        assert(tostring(t) == "lXo" and it.value == "X")
        t.insert(t._end(), 2, "!")
        assert(tostring(t) == "lXo!!")
        t.insert(t.begin(), s.rbegin(), s.rend())
        assert(tostring(t) == "qZalXo!!")
        t.assign(s.begin(), s._end())
        assert(tostring(t) == "aZq")
        t.append(__const(s).rbegin(), __const(s).rend())
        assert(tostring(t) == "aZqqZa")
    )"},
    {"iterators keep their string alive", R"(
        local h = std.string("keep").begin() + 3
        collectgarbage("collect")
        collectgarbage("collect")
        assert(h.value == "p")
        local handle = std.string("abc").append("d")
        collectgarbage("collect")
        assert(tostring(handle) == "abcd")
        local it = handle.rbegin()
        handle = nil
        collectgarbage("collect")
        assert(it.value == "d")
    )"},
    {"math", R"(
        assert(std.abs(-2.5) == 2.5 and std.abs(true) == 1)
        assert(math.abs(std.atan2(1, 0) - math.pi / 2) < 1e-12)
        assert(std.atof("3.5abc") == 3.5 and std.atof("x") == 0)
        assert(std.sqrt(16) == 4 and std.pow(2, 10) == 1024)
        assert(std.floor(-1.5) == -2 and std.ceil(1.2) == 2)
        assert(std.exp(0) == 1 and std.log(1) == 0 and std.log10(100) == 2)
        assert(std.sin(0) == 0 and std.cos(0) == 1 and std.tan(0) == 0)
        assert(std.sinh(0) == 0 and std.cosh(0) == 1 and std.tanh(0) == 0)
        assert(std.asin(0) == 0 and std.acos(1) == 0 and std.atan(0) == 0)
        std.srand(7.9)
        local a = std.rand()
        std.srand(7)
        assert(std.rand() == a and a >= 0)
    )"},
};

// The scripts also fix how Lua values become C++ numbers. Fractions are cut toward zero, so find
// from 2.9 starts at 2 and h + 2 + (-2.9) is h again; true counts as 1; and -1 as a position or
// length behaves like npos, so substr(1, -1) runs to the end. npos is 4294967295, a 32-bit value,
// and a failed find must return that same number to compare equal with it in Lua.
TEST_F(StdLib, ScriptCases)
{
    // All scripts run in one Lua state. They keep their variables local, so one case can't hand
    // its strings to the next, and EXPECT lets the remaining cases run after a failure.
    for (const ScriptCase& c : ScriptCases)
        EXPECT_EQ("", Exec(c.Code)) << c.Name;
}

// The binding's reports: exact texts through the plain host's Lua errors.
TEST_F(StdLib, MismatchReports)
{
    // s is a global on purpose: each Exec runs a separate chunk, and a local would be gone when
    // the cases use it.
    Exec("s = std.string('ab')");
    struct Case
    {
        const char* Code;
        const char* Error;
    };
    // A report lists each candidate signature, then the types actually passed. The number 5 isn't
    // accepted as text for `..`, an empty string isn't a char, and find has no default position,
    // so one argument is too few. For 5 + s.begin() Lua finds no __add on the number and uses the
    // iterator's, but keeps the operand order, so the number is listed first.
    const Case cases[] = {
        {"local r = s .. 5",
         "Can't match method to call 'std.string.__concat', candidates are:\n"
         "__concat(const std.string&, const std.string&) const\n"
         "__concat(const std.string&, const char*) const\n"
         "__concat(const char*, const std.string&) const\n"
         "Parameters are:\n* custom class: std.string\n* number\nCaused by: no one can be used.\n"},
        {"s.push_back('')",
         "Can't match method to call 'std.string.push_back', candidates are:\npush_back(char)\n"
         "Parameters are:\n* string\nCaused by: no one can be used.\n"},
        {"s.find('a')",
         "Can't match method to call 'std.string.find', candidates are:\nfind(const char*, unsigned long) const\n"
         "find(const char*, unsigned long, unsigned long) const\nfind(const std.string&, unsigned long) const\n"
         "Parameters are:\n* string\nCaused by: no one can be used.\n"},
        {"std.rand(1)",
         "Can't match function to call std.rand, candidates are:\nstd.rand()\nParameters are:\n* number\n"
         "Caused by: no one can be used.\n"},
        {"local h = 5 + s.begin()",
         "Can't match method to call 'std.string.iterator.__add', candidates are:\n"
         "__add(const std.string.iterator&, int) const\n"
         "Parameters are:\n* number\n* custom class: std.string.iterator\nCaused by: no one can be used.\n"},
    };
    for (const Case& c : cases)
    {
        std::string error = Exec(c.Code);
        // The expected text is searched for within the error, so anything Lua or the host puts
        // around it, such as a chunk position, doesn't matter. On a mismatch both the script and
        // the full error are printed.
        EXPECT_NE(std::string::npos, error.find(c.Error)) << c.Code << "\n" << error;
    }
    // These three only have to fail; their wording isn't fixed here. Two characters don't make a
    // char, the string '3' isn't turned into an iterator offset, and the colon call hands inc an
    // argument it doesn't take.
    EXPECT_NE("", Exec("s.push_back('xy')"));
    EXPECT_NE("", Exec("local h = s.begin() + '3'"));
    EXPECT_NE("", Exec("s.begin():inc()"));
}

TEST_F(StdLib, PropertyWritesRefusedWithExactTexts)
{
    // Both are globals so that the cases and the final check see the same two strings, one
    // writable and one const.
    Exec("s = std.string('abc'); c = __const(std.string('abc'))");
    struct Case
    {
        const char* Code;
        const char* Error;
    };
    // Writes are refused at three different points. Iterators from a const string have a `value`
    // property without a setter. A writable iterator has one, but it takes exactly one character,
    // so 'xy', '' and the number 120, which isn't read as a character code, fail in conversion. An
    // iterator that is itself const is stopped before its setter is considered, with the message
    // of the index operator.
    const Case cases[] = {
        {"c.begin().value = 'x'", "FreePropertyClass::PerformNewIndexOperator: can't assign - no setter available.\n"},
        {"c.rbegin().value = 'x'", "FreePropertyClass::PerformNewIndexOperator: can't assign - no setter available.\n"},
        {"__const(std.wstring('a')).begin().value = 'x'",
         "FreePropertyClass::PerformNewIndexOperator: can't assign - no setter available.\n"},
        {"s.begin().value = 'xy'",
         "FreePropertyClass::PerformNewIndexOperator: can't convert params to call setter.\nParameters are:\n* string\n"},
        {"s.begin().value = ''",
         "FreePropertyClass::PerformNewIndexOperator: can't convert params to call setter.\nParameters are:\n* string\n"},
        {"s.begin().value = 120",
         "FreePropertyClass::PerformNewIndexOperator: can't convert params to call setter.\nParameters are:\n* number\n"},
        {"__const(s.begin()).value = 'x'",
         "MetaOperatorNewIndex: can't assign a value to a member 'value' of a const object.\n"},
    };
    for (const Case& c : cases)
    {
        std::string error = Exec(c.Code);
        EXPECT_NE(std::string::npos, error.find(c.Error)) << c.Code << "\n" << error;
    }
    // A refused write must not have changed either string, so this has to come before the
    // successful write below.
    EXPECT_EQ("", Exec("assert(tostring(s) == 'abc' and tostring(c) == 'abc')"));
    // One byte followed by a zero byte counts as one byte.
    EXPECT_EQ("", Exec("local h = s.begin(); h.value = 'Q\\0rest'; assert(tostring(s) == 'Qbc')"));
}

// Positions outside the string are script errors, never an abort or a stray access.
TEST_F(StdLib, OutOfRangePositionsAreScriptErrors)
{
    // The length is 3 throughout the failing cases: characters are at 0 to 2, and 3 is the end
    // position.
    Exec("s = std.string('abc')");
    // The message searched for is the one the C++ standard library gives with its range exception,
    // passed on as a Lua error.
    EXPECT_NE(std::string::npos, Exec("local c = s.at(3)").find("basic_string::at"));
    // Besides plain positions past the end, the list covers iterators at the end, before the
    // beginning and past the reverse end; rbegin() + 3 is rend() for three characters. An iterator
    // into another string is refused, as is a range whose first iterator comes after its last or
    // whose two ends belong to different strings. The last entry asks for 4294967295 copies and
    // must fail as a script error too.
    const char* const failing[] = {
        "local c = s.at(-1)",
        "s.insert(10, 'x')",
        "s.erase(4, 1)",
        "local t = s.substr(5, 1)",
        "s.replace(9, 1, 'x')",
        "local n = s.compare(7, 1, 'x')",
        "local t = std.string(s, 4)",
        "local v = (s._end()).value",
        "local v = (s.begin() - 1).value",
        "local v = (s.rend()).value",
        "local v = (s.rbegin() + 3).value",
        "local h = s.begin() + 100000; h.value = 'x'",
        "s.erase(s._end())",
        "s.insert(std.string('other').begin(), 'x')",
        "s.append(s.begin() + 2, s.begin())",
        "s.append(s.begin(), std.string('zz')._end())",
        "s.append(4294967295, 'x')",
    };
    // Any error text will do here; only an empty result, meaning the script ran through, counts as
    // a failure.
    for (const char* code : failing)
        EXPECT_NE("", Exec(code)) << code;
    // Several failing calls would modify s, so this also shows that none of them changed it before
    // raising its error.
    EXPECT_EQ("", Exec("assert(tostring(s) == 'abc')"));
    // A stale iterator after the string shrank is checked against the current length.
    EXPECT_NE("", Exec("local h = s.begin() + 2; s.clear(); local v = h.value"));
    // The clear in the previous script took effect before its error, so s is empty here. Three new
    // characters make position 2 valid again, and reading it gives 'z'.
    EXPECT_EQ("", Exec("s.assign('xyz'); local h = s.begin() + 2; assert(h.value == 'z')"));
}

TEST(StdLibLuaHost, OutOfRangeIsReportedAndTheGameGoesOn)
{
    // Declared before the Lua host and therefore destroyed after it, so reports can be collected
    // for the host's whole lifetime. Boxes keeps growing through the test, and the expected counts
    // below are running totals.
    LuaReports reports;
    qv::lua::CLua lua("", false);
    // Bindings are made between BeginDeclarations and EndDeclarations, and this must be finished
    // before the first Run uses `std`.
    qvbind::BeginDeclarations(&lua);
    qv::lua::BindStd(&lua);
    qvbind::EndDeclarations();
    // at(7) on three characters raises an error that ends the script, so Run answers false and one
    // box is recorded.
    EXPECT_FALSE(lua.Run("local s = std.string('abc'); local c = s.at(7)"));
    ASSERT_EQ(1u, reports.Boxes.size());
    // A recorded box holds "Lua Error", a bar and then the message, so one search checks both
    // parts.
    EXPECT_NE(std::string::npos, reports.Boxes[0].find("Lua Error|basic_string::at")) << reports.Boxes[0];
    // A binding mismatch is shown and the script goes on, the operation yielding nothing.
    EXPECT_TRUE(lua.Run("local s = std.string('abc'); r = s .. 5; done = true"));
    // Run answered true this time, yet the count rises from 1 to 2: the mismatch was shown without
    // ending the script.
    EXPECT_EQ(2u, reports.Boxes.size());
    // `done` is set after the failed concatenation and proves that the script went on. The
    // operation yielded nothing, so r was assigned nil, which leaves the global undefined.
    EXPECT_TRUE(lua.IsGlobalDefined("done"));
    EXPECT_FALSE(lua.IsGlobalDefined("r"));
    // The two-character write is refused with a third box, and the script goes on to set `ok`.
    EXPECT_TRUE(lua.Run("local s = std.string('abc'); local h = s.begin(); h.value = 'xy'; ok = tostring(s) == 'abc'"));
    EXPECT_TRUE(lua.IsGlobalDefined("ok"));
    EXPECT_EQ(3u, reports.Boxes.size());
    // Neither the aborted script nor the two that went on may leave values on the Lua stack, where
    // they would pile up with every further call.
    EXPECT_EQ(0, lua_gettop(lua.GetLuaState()));
}

TEST_F(StdLib, ZeroBytes)
{
    // Text conversion stops at a zero byte; so does text given for concatenation.
    EXPECT_EQ("", Exec("local s = std.string(3, '\\0'); assert(tostring(s) == '' and s.size() == 3)"));
    // A zero character is read through `value` as text as well, so it comes out as the empty
    // string, although the string holds two characters.
    EXPECT_EQ("", Exec("local s = std.string(2, '\\0'); assert(s.begin().value == '')"));
    // The right operand is cut at its zero byte before it is joined, so 'c' is lost: 'a' and 'b'
    // make size 2, not 4.
    EXPECT_EQ("", Exec("local s = std.string('a') .. 'b\\0c'; assert(tostring(s) == 'ab' and s.size() == 2)"));
}

} // namespace
