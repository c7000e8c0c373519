// qvbind::CHost: publication of namespaces, the global function dispatcher
// and its report texts, temporaries, the host stack, IsGlobalDefined and the
// Lua-side type functions.
#include "qv/lua/qvbind/Host.h"

#include "bind_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qvbind;

namespace {

// Drives a binding host through real Lua chunks with stub functions and constants, and checks what
// scripts can see, call and read in error texts. Publish fills a host between BeginDeclarations
// and EndDeclarations; Exec then runs a chunk with that host current and hands back the error
// text. The stubs append to this shared log when they are called and when their temporaries die,
// so a test can compare the order; tests that read the log clear it first.
std::vector<std::string> g_Calls;

// Returns the cost of the conversion, lower being better: a number costs 1, a boolean 2, anything
// else can't be converted. With MatchBool as its mirror image, f(1) scores 1 against 2 and f(true)
// scores 2 against 1, so neither call ties.
int MatchNumber(lua_State* L, int start, int, bool)
{
    // Exactly one argument is accepted, counted from start to the top of the stack; a call with
    // none gives 0 here and is rejected.
    if (lua_gettop(L) - start + 1 != 1) return i::CantBeConverted;
    return lua_type(L, start) == LUA_TNUMBER ? 1 : lua_type(L, start) == LUA_TBOOLEAN ? 2 : i::CantBeConverted;
}
int MatchBool(lua_State* L, int start, int, bool)
{
    if (lua_gettop(L) - start + 1 != 1) return i::CantBeConverted;
    return lua_type(L, start) == LUA_TBOOLEAN ? 1 : lua_type(L, start) == LUA_TNUMBER ? 2 : i::CantBeConverted;
}
i::ShortString DescribeNumber(CHost*) { return "double"; }
i::ShortString DescribeBool(CHost*) { return "bool"; }

struct Temp { std::string name; };

// An overload that logs its tag and returns it to Lua, so the script can tell which candidate was
// chosen. It can also hand the host some temporaries, whose release then shows in the log.
class TestFunction : public i::GenericFunction
{
public:
    TestFunction(const char* name, i::ParamMatcher m, i::ParamDescriber d, const char* tag, int temporaries = 0)
        : GenericFunction(name, m, d, nullptr), m_Tag(tag), m_Temporaries(temporaries) {}
    int Call(CHost* host, lua_State* L) override
    {
        // Temporaries are made before the tag is logged, named tag0, tag1 and so on. The host gets
        // a deleter with each, which logs the name before freeing the object.
        for (int n = 0; n < m_Temporaries; ++n)
            host->PushImplicitCreatedObject(new Temp{m_Tag + std::to_string(n)}, [](void* p) {
                g_Calls.push_back("destroy " + static_cast<Temp*>(p)->name);
                delete static_cast<Temp*>(p);
            });
        g_Calls.push_back(m_Tag);
        lua_pushstring(L, m_Tag.c_str());
        return 1;
    }
    std::string m_Tag;
    int m_Temporaries;
};

class TestConstant : public i::GenericConstant
{
public:
    TestConstant(const char* name, double v) : GenericConstant(name), m_Value(v) {}
    void Push(lua_State* L) override { lua_pushnumber(L, m_Value); }
    double m_Value;
};

// Runs Lua text under the host; returns "" or the error text.
std::string Exec(CHost& host, const char* code)
{
    lua_State* L = host.GetLuaState();
    // A missing assert means the base library isn't loaded yet, so it is opened on the first Exec
    // for a state and skipped on later ones.
    lua_getglobal(L, "assert");
    bool hasBase = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (!hasBase)
    {
        // Lua 5.1 library openers must be called through Lua as C functions, not directly from
        // C++.
        lua_pushcfunction(L, luaopen_base);
        lua_call(L, 0, 0);
        lua_settop(L, 0);
    }
    // Makes the host current while the chunk runs; the scope ends with this function, which is why
    // the tests can expect a depth of 0 afterwards.
    CurrentHostScope scope(&host);
    std::string error;
    // A load failure skips the call; either failure leaves one message on the stack.
    if (luaL_loadstring(L, code) || lua_pcall(L, 0, 0, 0))
    {
        // Copied into the string before the pop, since Lua may collect the message once it is off
        // the stack.
        error = lua_tostring(L, -1);
        lua_pop(L, 1);
    }
    return error;
}

void Publish(CHost& host)
{
    // A failed ASSERT returns from this helper alone, so the calling test would carry on with
    // nothing published.
    ASSERT_TRUE(BeginDeclarations(&host));
    i::Namespace* qv = NewNamespace("qv");
    i::Namespace* core = NewNamespace("core");
    // This overload makes two temporaries and the boolean one none, so the log shows whose
    // temporaries were released.
    AddFunction(core, HostNew<TestFunction>("f", MatchNumber, DescribeNumber, "num", 2));
    AddFunction(core, HostNew<TestFunction>("f", MatchBool, DescribeBool, "bool"));
    // Two overloads with the same matcher always cost the same, which forces the ambiguity report.
    AddFunction(core, HostNew<TestFunction>("g", MatchNumber, DescribeNumber, "g1"));
    AddFunction(core, HostNew<TestFunction>("g", MatchNumber, DescribeNumber, "g2"));
    AddConstant(core, HostNew<TestConstant>("answer", 42));
    AddNamespace(qv, core);
    host.Insert(qv);
    EndDeclarations();
}

} // namespace

TEST(BindingHost, PublishesNamespacesAndMergesTables)
{
    CHost host;
    Publish(host);
    // A second round of declarations naming qv again must add to the existing table: the first
    // round's core has to remain reachable beside graphics.
    ASSERT_TRUE(BeginDeclarations(&host));
    i::Namespace* qv = NewNamespace("qv");
    i::Namespace* gfx = NewNamespace("graphics");
    AddConstant(gfx, HostNew<TestConstant>("pi", 3));
    AddNamespace(qv, gfx);
    host.Insert(qv);
    host.Insert(NewNamespace("empty")); // nothing in it: no table
    EndDeclarations();

    EXPECT_TRUE(host.IsGlobalDefined("qv.core.f"));
    EXPECT_TRUE(host.IsGlobalDefined(std::string("qv.core.answer")));
    EXPECT_TRUE(host.IsGlobalDefined("qv.graphics.pi"));
    EXPECT_FALSE(host.IsGlobalDefined("empty"));
    // The path goes on past a number, which has no fields, so the lookup must answer false rather
    // than raise.
    EXPECT_FALSE(host.IsGlobalDefined("qv.core.answer.x"));
    EXPECT_FALSE(host.IsGlobalDefined("qv.nothing"));
    EXPECT_EQ("", Exec(host, "assert(qv.core.answer == 42 and qv.graphics.pi == 3)"));
    EXPECT_EQ(0, CHost::GetCurrentHostDepth());
    EXPECT_EQ(0, lua_gettop(host.GetLuaState()));
    lua_close(host.GetLuaState());
}

TEST(BindingHost, DispatcherPicksTheCheapestOverloadAndReleasesTemporaries)
{
    CHost host;
    Publish(host);
    g_Calls.clear();
    EXPECT_EQ("", Exec(host, "assert(qv.core.f(1) == 'num') assert(qv.core.f(true) == 'bool')"));
    // Temporaries die after the call has logged its tag, last made first, and before the next call
    // starts.
    std::vector<std::string> expected = {"num", "destroy num1", "destroy num0", "bool"};
    EXPECT_EQ(expected, g_Calls);
    EXPECT_EQ(0u, host.GetImplicitCreatedStackSize());
    lua_close(host.GetLuaState());
}

TEST(BindingHost, DispatcherReportTexts)
{
    CHost host;
    Publish(host);
    g_Calls.clear();
    EXPECT_EQ("Can't match function to call qv.core.f, candidates are:\n"
              "qv.core.f(double)\nqv.core.f(bool)\n"
              "Parameters are:\n* string\n"
              "Caused by: no one can be used.\n",
              Exec(host, "qv.core.f('x')"));
    EXPECT_EQ("Can't match function to call qv.core.g, candidates are:\n"
              "qv.core.g(double)\nqv.core.g(double)\n"
              "Parameters are:\n* number\n"
              "Caused by: ambiguity.\n",
              Exec(host, "qv.core.g(1)"));
    // Neither a failed match nor an ambiguous one may run a candidate.
    EXPECT_TRUE(g_Calls.empty());
    // The plain host's report is an ordinary Lua error that pcall catches.
    EXPECT_EQ("", Exec(host, "local ok, e = pcall(qv.core.f) assert(not ok and type(e) == 'string')"));
    lua_close(host.GetLuaState());
}

TEST(BindingHost, HostStackIsBounded)
{
    CHost host;
    for (int n = 0; n < CHost::HostStackDepth; ++n)
        ASSERT_TRUE(CHost::PushCurrentHost(&host));
    // The refused push must take no slot: the same number of pops as successful pushes empties the
    // stack below.
    EXPECT_FALSE(CHost::PushCurrentHost(&host));
    EXPECT_FALSE(BeginDeclarations(&host));
    for (int n = 0; n < CHost::HostStackDepth; ++n)
        CHost::PopCurrentHost();
    EXPECT_EQ(nullptr, CHost::GetCurrentHost());
    lua_close(host.GetLuaState());
}

TEST(BindingHost, LuaSideTypeFunctions)
{
    CHost host;
    ASSERT_TRUE(BeginDeclarations(&host));
    static const char identity[] = "4CClI5ThingE";
    i::Namespace* ns = NewNamespace("qv");
    // The class's callback does nothing, so a record marked as owning a local int never frees it.
    AddClass(ns, HostNew<i::GenericClass>("Thing", [](lua_State*) { return 0; }, identity));
    host.Insert(ns);
    EndDeclarations();
    i::GenericClass* thing = host.FindGenericClassByName("qv.Thing");
    ASSERT_NE(nullptr, thing);
    EXPECT_EQ(thing, host.FindGenericClass(identity));

    int object = 7;
    lua_State* L = host.GetLuaState();
    // The flags are owned, then const: true and false here read back as "qv.Thing owned".
    thing->PushRecord(L, &object, true, false);
    lua_setglobal(L, "obj");
    EXPECT_EQ("", Exec(host, "assert(__get_type(obj) == 'qv.Thing')"));
    EXPECT_EQ("", Exec(host, "assert(__get_typeex(obj) == 'qv.Thing owned')"));
    EXPECT_EQ("", Exec(host, "assert(__get_rtti_type(obj) == '4CClI5ThingE')"));
    EXPECT_EQ("", Exec(host, "assert(__get_type(1) == 'number' and __get_type() == 'nil')"));
    EXPECT_EQ("", Exec(host, "assert(qv.Thing.__QVBIND_LUANAMESPACEDESCRIPTIONTAG == 'qv.Thing')"));
    // This changes obj itself, so the later checks depend on it: passing false doesn't lift the
    // const mark, and the cast that follows yields a const record that isn't owned.
    EXPECT_EQ("", Exec(host, "__const(obj) assert(__get_typeex(obj) == 'qv.Thing const owned')"));
    EXPECT_EQ("", Exec(host, "__const(obj, false) assert(__get_typeex(obj) == 'qv.Thing const owned')"));
    EXPECT_EQ("", Exec(host, "local c = __cast(obj, qv.Thing) assert(__get_typeex(c) == 'qv.Thing const')"));
    EXPECT_EQ("LuaCast: can't target generic class for qv.Other", Exec(host, "__cast(obj, 'qv.Other')"));
    EXPECT_EQ("LuaCast: missings parameters", Exec(host, "__cast(1, 'qv.Thing')"));
    // False rather than nil shows that the metatable exists but is hidden by its __metatable
    // field.
    EXPECT_EQ("", Exec(host, "assert(getmetatable(obj) == false)"));
    lua_close(L);
}

TEST(BindingHost, ReportsReachTheObserverAndStillRaise)
{
    CHost host;
    Publish(host);
    ErrorReports reports;
    std::string error = Exec(host, "qv.core.f('x')");
    ASSERT_EQ(1u, reports.Texts.size());
    EXPECT_EQ(error, reports.Texts[0]);
    EXPECT_EQ(0u, error.find("Can't match function to call qv.core.f"));
    lua_close(host.GetLuaState());
}

TEST(BindingHost, ANamespaceWithAClassPublishedBeforeIsRefusedWhole)
{
    static const char dup[] = "4CClI3DupE";
    static const char twin[] = "4CClI4TwinE";
    lua_CFunction gc = [](lua_State*) { return 0; };
    CHost host;
    ErrorReports reports;
    // One declaration scope stays open across both refused inserts, so a refusal must leave it
    // usable for the next case.
    ASSERT_TRUE(BeginDeclarations(&host));
    i::Namespace* first = NewNamespace("qv");
    AddClass(first, HostNew<i::GenericClass>("Dup", gc, dup));
    AddFunction(first, HostNew<TestFunction>("first", MatchNumber, DescribeNumber, "first"));
    host.Insert(first);
    struct Case
    {
        const char* existing; // a class already published, or null
        const char* expected;
    };
    const Case cases[] = {
        // the same class again, with a function and a constant: nothing of it is published
        {dup, "Class was already inserted into host: qv.Dup. The declarations are refused.\n"},
        // one new class twice in one namespace
        {nullptr, "Class was already inserted into host: qv.Twin. The declarations are refused.\n"},
    };
    for (const Case& c : cases)
    {
        i::Namespace* again = NewNamespace("qv");
        if (c.existing)
            AddClass(again, HostNew<i::GenericClass>("Dup", gc, dup));
        else
        {
            AddClass(again, HostNew<i::GenericClass>("Twin", gc, twin));
            AddClass(again, HostNew<i::GenericClass>("Twin", gc, twin));
        }
        // Had this been published, qv.first(1) would have two overloads of cost 1 and fail as
        // ambiguous, which the check at the end would catch.
        AddFunction(again, HostNew<TestFunction>("first", MatchNumber, DescribeNumber, "second"));
        AddFunction(again, HostNew<TestFunction>("second", MatchNumber, DescribeNumber, "second"));
        AddConstant(again, HostNew<TestConstant>("answer", 42));
        // The plain host's report raises; the host is whole when it does.
        try
        {
            host.Insert(again);
            ADD_FAILURE() << "no report";
        }
        catch (const CScriptError& e)
        {
            EXPECT_EQ(c.expected, std::string(e.what()));
        }
    }
    EndDeclarations();
    EXPECT_EQ(2u, reports.Texts.size());
    // Even the first of the two Twins must not stay registered.
    EXPECT_EQ(nullptr, host.FindGenericClass(twin));
    EXPECT_FALSE(host.IsGlobalDefined("qv.second"));
    EXPECT_FALSE(host.IsGlobalDefined("qv.answer"));
    EXPECT_FALSE(host.IsGlobalDefined("qv.Twin"));
    // The first publication is untouched: its function has one overload, not an ambiguous pair.
    g_Calls.clear();
    EXPECT_EQ("", Exec(host, "assert(qv.first(1) == 'first')"));
    EXPECT_EQ(0, CHost::GetCurrentHostDepth());
    EXPECT_EQ(0, lua_gettop(host.GetLuaState()));
    lua_close(host.GetLuaState());
}
