// Values between Lua and bound free functions: overload choice by cost,
// boundary conversions, report texts, parameter descriptions and constants.
#include "bind_test_support.h"
#include "lua_test_support.h"

#include "qv/lua/Lua.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qvbind;

namespace {

// On is 7 while its position is 1, so a check for 7 tells the enumerator's value from its index.
enum class SwitchMode { Off = 0, On = 7 };

// PickNarrow and Nothing record here what reached C++. The value outlives the fixture, so a test
// must read it right after the call that sets it.
std::string g_Last;
// Join and WideEcho write here. WideEcho also returns a pointer into it, which stays valid until
// the next write.
std::wstring g_Wide;

const char* PickNumber(double) { return "number"; }
const char* PickBool(bool) { return "bool"; }
// Tells a null pointer from an empty text: null records "narrow:null", empty records "narrow:".
// Both return the same word, so the difference shows in g_Last alone.
const char* PickNarrow(const char* s) { g_Last = s ? std::string("narrow:") + s : "narrow:null"; return "narrow"; }
const char* PickWide(const wchar_t*) { return "wide"; }
unsigned EchoUnsigned(unsigned v) { return v; }
unsigned long EchoUnsignedLong(unsigned long v) { return v; }
long EchoLong(long v) { return v; }
int EchoInt(int v) { return v; }
float EchoFloat(float v) { return v; }
bool EchoBool(bool v) { return v; }
int EchoMode(SwitchMode m) { return static_cast<int>(m); }
SwitchMode MakeMode(int v) { return static_cast<SwitchMode>(v); }
unsigned long Npos() { return static_cast<unsigned long>(-1); }
// The cast through unsigned char keeps bytes above 127 positive where char is signed.
int CharCode(char c) { return static_cast<unsigned char>(c); }
int WideCode(wchar_t c) { return static_cast<int>(c); }
// For an empty text this reads the terminator, so the result is character 0, which Lua receives as
// ''.
char FirstChar(const char* s) { return s[0]; }
wchar_t WideChar(int code) { return static_cast<wchar_t>(code); }
int WideLength(const wchar_t* s) { return static_cast<int>(std::wcslen(s)); }
const wchar_t* WideEcho(const wchar_t* s) { g_Wide = s; return g_Wide.c_str(); }
const char* Null() { return nullptr; }
void Nothing() { g_Last = "nothing"; }
// Needs both pointers alive at once. If the two arguments shared one conversion buffer, the joined
// text would repeat one of them.
int Join(const wchar_t* a, const wchar_t* b) { g_Wide = std::wstring(a) + L"|" + b; return static_cast<int>(g_Wide.size()); }
// Gives each parameter its own share of the sum, so a swapped or lost argument changes the total.
// The additions run in double, so adding e does not wrap.
double Five(int a, double b, bool c, const char* d, unsigned e) { return a + b + (c ? 100 : 0) + std::string(d).size() * 1000 + e; }
// The tests call this with arguments that don't match. What counts is its signature, which the
// report prints.
const char* Screen(bool, bool, unsigned long, unsigned long) { return "screen"; }
int AmbiguousInt(int) { return 1; }
int AmbiguousFloat(float) { return 2; }
int Zero() { return 0; }

// Builds the table qv.t that the fixture's scripts use. Functions added under one name, such as
// "pick", "text" and "amb", become overloads of each other.
void DeclareAll(BindTestHost& t)
{
    t.Declare([] {
        i::Namespace* qv = NewNamespace("qv");
        i::Namespace* ns = NewNamespace("t");
        AddFunction(ns, Function("pick", &PickNumber));
        AddFunction(ns, Function("pick", &PickBool));
        AddFunction(ns, Function("text", &PickNarrow));
        AddFunction(ns, Function("text", &PickWide));
        AddFunction(ns, Function("wtext", &PickWide));
        AddFunction(ns, Function("u", &EchoUnsigned));
        AddFunction(ns, Function("ul", &EchoUnsignedLong));
        AddFunction(ns, Function("l", &EchoLong));
        AddFunction(ns, Function("i", &EchoInt));
        AddFunction(ns, Function("f", &EchoFloat));
        AddFunction(ns, Function("b", &EchoBool));
        AddFunction(ns, Function("mode", &EchoMode));
        AddFunction(ns, Function("makemode", &MakeMode));
        AddFunction(ns, Function("getnpos", &Npos));
        AddFunction(ns, Function("char", &CharCode));
        AddFunction(ns, Function("wchar", &WideCode));
        AddFunction(ns, Function("first", &FirstChar));
        AddFunction(ns, Function("widechar", &WideChar));
        AddFunction(ns, Function("wlen", &WideLength));
        AddFunction(ns, Function("wecho", &WideEcho));
        AddFunction(ns, Function("null", &Null));
        AddFunction(ns, Function("nothing", &Nothing));
        AddFunction(ns, Function("join", &Join));
        AddFunction(ns, Function("five", &Five));
        AddFunction(ns, Function("screen", &Screen));
        AddFunction(ns, Function("amb", &AmbiguousInt));
        AddFunction(ns, Function("amb", &AmbiguousFloat));
        AddFunction(ns, Function("zero", &Zero));
        AddConstant(ns, Constant("answer", 42));
        AddConstant(ns, Constant("half", 0.5));
        AddConstant(ns, Constant("on", SwitchMode::On));
        AddConstant(ns, Constant("npos", static_cast<unsigned long>(-1)));
        AddConstant(ns, Constant("name", "qv"));
        AddNamespace(qv, ns);
        // The lambda captures nothing, so it reaches the host through the declaring pass; this has
        // to run before Declare ends that pass.
        CHost::GetDeclaringHost()->Insert(qv);
    });
}

class BindValues : public ::testing::Test
{
protected:
    // Googletest makes a new fixture for each test, so every test gets its own host and Lua state,
    // and a script that overwrites qv.t cannot affect the next test.
    void SetUp() override { DeclareAll(m_T); }
    // An empty result means the script ran to its end. A failed Lua assert comes back as its error
    // text, which makes EXPECT_EQ("", ...) check the asserts too.
    std::string Run(const std::string& code) { return m_T.Exec(code); }
    BindTestHost m_T;
};

} // namespace

TEST_F(BindValues, OverloadChoiceByCost)
{
    // A number can also convert to bool, so both overloads are candidates for pick(1) and the
    // lower cost has to decide. Equal costs would end in an ambiguity report.
    EXPECT_EQ("", Run("assert(qv.t.pick(1) == 'number') assert(qv.t.pick(true) == 'bool')"));
    // A narrow text parameter beats a wide one for the same Lua string (1 against 2).
    EXPECT_EQ("", Run("assert(qv.t.text('x') == 'narrow')"));
    EXPECT_EQ("narrow:x", g_Last);
    // nil matches a text parameter as the empty text, never a null pointer.
    EXPECT_EQ("", Run("assert(qv.t.text(nil) == 'narrow')"));
    EXPECT_EQ("narrow:", g_Last);
    EXPECT_EQ("", Run("assert(qv.t.wtext(nil) == 'wide') assert(qv.t.wlen(nil) == 0)"));
    // Exact argument counts: no optional parameters, no extra ones.
    EXPECT_NE("", Run("qv.t.zero(1)"));
    EXPECT_EQ("", Run("assert(qv.t.zero() == 0)"));
}

TEST_F(BindValues, NumberBoundaries)
{
    // The expected value is the 32-bit wrap of -1, 2^32 - 1, for unsigned long as well as for
    // unsigned.
    EXPECT_EQ("", Run("assert(qv.t.u(-1) == 4294967295)"));
    EXPECT_EQ("", Run("assert(qv.t.ul(-1) == 4294967295)"));
    EXPECT_EQ("", Run("assert(qv.t.ul(4294967295) == 4294967295)"));
    EXPECT_EQ("", Run("assert(qv.t.l(-1) == -1)"));
    // A function result and a constant must give scripts the same number, so that the two can be
    // compared in Lua.
    EXPECT_EQ("", Run("assert(qv.t.getnpos() == 4294967295 and qv.t.npos == 4294967295)"));
    // Fractions are cut toward zero, not rounded down: -2.9 gives -2, not -3.
    EXPECT_EQ("", Run("assert(qv.t.i(2.9) == 2 and qv.t.i(-2.9) == -2)"));
    EXPECT_EQ("", Run("assert(qv.t.i(true) == 1 and qv.t.i(false) == 0)"));
    EXPECT_EQ("", Run("assert(qv.t.f(0.5) == 0.5 and qv.t.f(true) == 1)"));
    EXPECT_EQ("", Run("assert(qv.t.mode(7) == 7 and qv.t.makemode(7) == 7)"));
    // Getting -1 rather than 2147483647 shows that the limit applies in a type wider than int,
    // before the low 32 bits are taken.
    EXPECT_EQ("", Run("assert(qv.t.i(0/0) == 0 and qv.t.i(1e300) == -1)")); // saturated, then narrowed: never undefined
    // Strings never match number parameters.
    EXPECT_NE("", Run("qv.t.i('5')"));
}

TEST_F(BindValues, BooleansFromNumbersAreTruncatedThenTrueWhenNotZero)
{
    // Both values truncate to 0 before the test against zero, so a nonzero fraction below 1 in
    // size counts as false.
    EXPECT_EQ("", Run("assert(qv.t.b(0.5) == false and qv.t.b(-0.9) == false)"));
    EXPECT_EQ("", Run("assert(qv.t.b(-1) == true and qv.t.b(-2) == true and qv.t.b(1.5) == true)"));
    // Differs from Lua's own rule, where 0 is true in a condition.
    EXPECT_EQ("", Run("assert(qv.t.b(0) == false)"));
    EXPECT_EQ("", Run("assert(qv.t.b(true) == true and qv.t.b(false) == false)"));
}

// The doubled backslashes leave the decimal escapes for Lua to decode into UTF-8 bytes. The
// expected length of 3 counts one wchar_t per character, which needs a 32-bit wchar_t; in UTF-16
// the last character takes two units and the length would be 4.
TEST_F(BindValues, TextsAboveAsciiRoundTrip)
{
    // "é€😀" and a text far longer than any fixed buffer.
    EXPECT_EQ("", Run("local s = '\\195\\169\\226\\130\\172\\240\\159\\152\\128' assert(qv.t.wlen(s) == 3) assert(qv.t.wecho(s) == s)"));
    EXPECT_EQ(std::wstring(L"\u00e9\u20ac\U0001F600"), g_Wide);
    EXPECT_EQ("", Run("local s = string.rep('\\195\\169', 3000) assert(qv.t.wlen(s) == 3000) assert(qv.t.wecho(s) == s)"));
    // Two wide texts of one call stay distinct and intact.
    EXPECT_EQ("", Run("assert(qv.t.join('ab', '\\195\\169') == 4)"));
    // Length 4 is "ab", the bar and one wide character, although the second argument arrived as
    // two bytes.
    EXPECT_EQ(std::wstring(L"ab|\u00e9"), g_Wide);
    // Characters: exactly one (UTF-8) character.
    EXPECT_EQ("", Run("assert(qv.t.char('A') == 65) assert(qv.t.wchar('\\195\\169') == 233)"));
    // A character parameter refuses longer and empty texts rather than taking the first byte or
    // character 0.
    EXPECT_NE("", Run("qv.t.char('ab')"));
    EXPECT_NE("", Run("qv.t.char('')"));
    EXPECT_NE("", Run("qv.t.wchar('ab')"));
    EXPECT_EQ("", Run("assert(qv.t.first('xy') == 'x') assert(qv.t.first('') == '')"));
    EXPECT_EQ("", Run("assert(qv.t.widechar(233) == '\\195\\169') assert(qv.t.widechar(0) == '')"));
}

TEST_F(BindValues, NullAndVoidResults)
{
    // A null text still returns one value, nil, while a void function returns none. Comparing with
    // nil could not tell them apart, so select counts the results.
    EXPECT_EQ("", Run("assert(qv.t.null() == nil) assert(select('#', qv.t.nothing()) == 0)"));
    EXPECT_EQ("nothing", g_Last);
}

TEST_F(BindValues, FiveParameters)
{
    // Traced through Five: 1 + 0.5 + 100 is 101.5, the three letters add 3000, and -1 arrives as
    // 4294967295.
    EXPECT_EQ("", Run("assert(qv.t.five(1, 0.5, true, 'abc', -1) == 1 + 0.5 + 100 + 3000 + 4294967295)"));
    EXPECT_NE("", Run("qv.t.five(1, 0.5, true, 'abc')"));
}

TEST_F(BindValues, ReportTexts)
{
    // The comparison is exact, so the report carries no chunk name or line prefix. It lists every
    // argument in call order, not just the one that failed.
    EXPECT_EQ("Can't match function to call qv.t.screen, candidates are:\n"
              "qv.t.screen(bool, bool, unsigned long, unsigned long)\n"
              "Parameters are:\n* number\n* string\n* lua type: nil\n* boolean\n"
              "Caused by: no one can be used.\n",
              Run("qv.t.screen(1, 'x', nil, true)"));
    // Both overloads take a number at the same cost. Declaration order does not break the tie; the
    // call is refused.
    EXPECT_EQ("Can't match function to call qv.t.amb, candidates are:\n"
              "qv.t.amb(int)\nqv.t.amb(float)\n"
              "Parameters are:\n* number\n"
              "Caused by: ambiguity.\n",
              Run("qv.t.amb(1)"));
    EXPECT_EQ("Can't match function to call qv.t.zero, candidates are:\n"
              "qv.t.zero()\n"
              "Parameters are:\n* table\n"
              "Caused by: no one can be used.\n",
              Run("qv.t.zero({})"));
}

TEST_F(BindValues, ParameterDescriptions)
{
    // The extra parentheses keep the commas of the template list from splitting the macro's
    // arguments.
    EXPECT_EQ("bool, char, short, int, unsigned, long, unsigned long, float, double",
              (i::DescribeParamList<bool, char, short, int, unsigned, long, unsigned long, float, double>(&m_T.Host()).str()));
    EXPECT_EQ("const char*, const wchar_t*, const char&, const wchar_t&, wchar_t",
              (i::DescribeParamList<const char*, const wchar_t*, const char&, const wchar_t&, wchar_t>(&m_T.Host()).str()));
    EXPECT_EQ("", i::DescribeParamList<>(&m_T.Host()).str());
    // An enum without a declared name falls back to its typeid name. That text depends on the
    // compiler, so the test compares with typeid instead of a literal.
    EXPECT_EQ(typeid(SwitchMode).name(), i::DescribeParamList<SwitchMode>(&m_T.Host()).str());
}

TEST_F(BindValues, Constants)
{
    EXPECT_EQ("", Run("assert(qv.t.answer == 42 and qv.t.half == 0.5 and qv.t.on == 7 and qv.t.name == 'qv')"));
    // Published once: the Lua value is what scripts see from then on.
    EXPECT_EQ("", Run("qv.t.answer = 1 assert(qv.t.answer == 1)"));
}

// The cost of a call is the product of its parameter costs, with 1 as the neutral value. A product
// that grows too large, such as 1000 * 1000, counts as no match, and so does any product with an
// impossible factor.
TEST(BindCosts, ProductWithCutOff)
{
    EXPECT_EQ(6, i::MultiplyCost(2, 3));
    EXPECT_EQ(999999, i::MultiplyCost(999999, 1));
    EXPECT_EQ(i::CantBeConverted, i::MultiplyCost(1000, 1000));
    EXPECT_EQ(i::CantBeConverted, i::MultiplyCost(1, i::CantBeConverted));

    BindTestHost t;
    lua_State* L = t.L();
    // Positions 1 to 3 hold a number, a boolean and a string. Matched to int, int and wide text
    // they cost 1, 2 and 2, hence the 4 below.
    lua_pushnumber(L, 1);
    lua_pushboolean(L, 1);
    lua_pushstring(L, "x");
    // amount 0: exactly as many values as parameters.
    EXPECT_EQ(4, (i::MatchParamList<int, int, const wchar_t*>(L, 1, 0, true)));
    EXPECT_EQ(i::CantBeConverted, (i::MatchParamList<int, int>(L, 1, 0, true)));
    // The count fits here, but the boolean at position 2 has no conversion to a text parameter,
    // and one such parameter rules out the whole list.
    EXPECT_EQ(i::CantBeConverted, (i::MatchParamList<int, const char*, const char*>(L, 1, 0, true)));
    // amount k > 0: at least k values, only the first ones examined.
    EXPECT_EQ(1, (i::MatchParamList<int>(L, 1, 1, false)));
    // Position 4 is past the top of the stack, so no values meet no parameters and the empty
    // product is 1. From position 3 one value is left over, which fails.
    EXPECT_EQ(1, (i::MatchParamList<>(L, 4, 0, true)));
    EXPECT_EQ(i::CantBeConverted, (i::MatchParamList<>(L, 3, 0, true)));
    EXPECT_EQ("* number\n* boolean\n* string\n", i::GetParametersInfo(L, 1));
    EXPECT_EQ("None\n", i::GetParametersInfo(L, 4));
    lua_settop(L, 0);
}

// Uses the CLua host, where a mismatch goes to a report box instead of raising a Lua error as the
// plain host does.
TEST(BindLuaHost, ReportedMismatchShowsAndTheScriptGoesOn)
{
    // Declared before the host, so it is destroyed after it.
    LuaReports reports;
    qv::lua::CLua lua("", false);
    BeginDeclarations(&lua);
    i::Namespace* ns = NewNamespace("t");
    AddFunction(ns, Function("zero", &Zero));
    lua.Insert(ns);
    EndDeclarations();
    EXPECT_TRUE(lua.Run("r = t.zero(1); done = true"));
    // ASSERT stops the test here, because the next check reads Boxes[0].
    ASSERT_EQ(1u, reports.Boxes.size());
    EXPECT_EQ("Lua Error|Can't match function to call t.zero, candidates are:\nt.zero()\nParameters are:\n* number\n"
              "Caused by: no one can be used.\n",
              reports.Boxes[0]);
    EXPECT_TRUE(lua.IsGlobalDefined("done"));
    // The refused call gives r no value, so the global stays undefined while the statement after
    // it still runs.
    EXPECT_FALSE(lua.IsGlobalDefined("r"));
}
