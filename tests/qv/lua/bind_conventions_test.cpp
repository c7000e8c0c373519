// The call conventions every engine binding follows, shown through test-only
// bound functions on a host that has the engine's whole API: argument costs
// and conversions, reports of unmatched and ambiguous calls, ownership of
// objects handed to Lua, and classes that no registration declares.
#include "BindingFixture.h"

namespace {

bool BoolOf(bool value) { return value; }
unsigned long UnsignedLongOf(unsigned long value) { return value; }
int IntOf(int value) { return value; }
float FloatOf(float value) { return value; }

/// Counts its destructions, so a collection that deletes twice (or never) shows.
struct Tracked
{
    static int Destroyed;
    int Value = 0;
    Tracked() = default;
    explicit Tracked(int value) : Value(value) {}
    ~Tracked() { ++Destroyed; }
    int Get() const { return Value; }
};
int Tracked::Destroyed = 0;

Tracked g_EngineOwned(7);
Tracked* EngineOwned() { return &g_EngineOwned; }
Tracked MakeTracked(int value) { return Tracked(value); }

/// A class that no registration of the host declares.
struct Undeclared
{
};
Undeclared g_Undeclared;
Undeclared* UndeclaredPointer() { return &g_Undeclared; }
Undeclared UndeclaredValue() { return Undeclared(); }
int TakesUndeclared(Undeclared* value) { return value ? 1 : 0; }

class BindConventions : public qvtest::BindingTest
{
protected:
    BindConventions()
    {
        Tracked::Destroyed = 0;
        Declare([](qvbind::CHost& host) {
            using namespace qvbind;
            i::Namespace* conv = NewNamespace("conv");
            AddFunction(conv, Function("bool", &BoolOf));
            AddFunction(conv, Function("ulong", &UnsignedLongOf));
            AddFunction(conv, Function("int", &IntOf));
            AddFunction(conv, Function("float", &FloatOf));
            AddFunction(conv, Function("engineOwned", &EngineOwned));
            AddFunction(conv, Function("makeTracked", &MakeTracked));
            AddFunction(conv, Function("undeclaredPointer", &UndeclaredPointer));
            AddFunction(conv, Function("undeclaredValue", &UndeclaredValue));
            AddFunction(conv, Function("takesUndeclared", &TakesUndeclared));
            AddClass(conv, &(*Class<Tracked>("Tracked")).Constructor<int>().Method("Get", &Tracked::Get));
            host.Insert(conv);
        });
    }
};

TEST_F(BindConventions, ConversionsCostsAndReportsFollowTheTableOfCases)
{
    EXPECT_TRUE(RunScript("tests/qv/lua/scripts/conventions.lua"));
}

TEST_F(BindConventions, AnOwnedObjectIsDeletedExactlyOnceAndALentOneNever)
{
    // Collections only where the test asks for them.
    ASSERT_TRUE(Run("collectgarbage('stop') local t = conv.Tracked(3) assert(t.Get() == 3) t = nil "
                    "local c = conv.makeTracked(4) assert(c.Get() == 4) c = nil "
                    "local e = conv.engineOwned() assert(e.Get() == 7) e = nil"));
    const int beforeCollection = Tracked::Destroyed; // temporaries of makeTracked's copy
    Collect();
    Collect();
    EXPECT_EQ(beforeCollection + 2, Tracked::Destroyed) << "the two owned objects, once each; the lent one never";
    EXPECT_EQ(7, g_EngineOwned.Value);
    EXPECT_TRUE(Run("collectgarbage('restart')"));
}

TEST_F(BindConventions, AClassNoRegistrationDeclaresIsReportedAndGivesNil)
{
    EXPECT_TRUE(Run(R"(
        test.eq(test.expect_report("CreateCustomLuaVariable<ByPtr> can't find GenericClass", conv.undeclaredPointer), nil)
        test.eq(test.expect_report("CreateCustomLuaVariable<ByVal> can't find GenericClass", conv.undeclaredValue), nil)
        -- nil still fits a pointer of that class; anything else is no match
        test.eq(test.expect_no_report(conv.takesUndeclared, nil), 0)
        -- the matcher reports the undeclared class, then the call is reported unmatched
        conv.takesUndeclared(5)
        local got = test.reports()
        assert(got[1]:find("MatchParam: panic - can't find generic class", 1, true), got[1])
        assert(got[#got]:find("no one can be used", 1, true), got[#got])
        assert(conv.int(2) == 2, "the host goes on")
    )"));
}

} // namespace
