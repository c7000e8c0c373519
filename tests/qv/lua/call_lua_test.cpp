// Calling Lua from the host: handlers found by dotted name, typed arguments,
// bool / text / no results, every failure reported once through the host and
// answered with the default, the stack unchanged afterwards. Then the root
// registration.
#include "bind_test_support.h"
#include "lua_test_support.h"

#include "qv/lua/Lua.h"
#include "qv/lua/bind_passes.h"
#include "qv/lua/bind_qv.h"
#include "qv/lua/std/bind_std.h"
#include "qv/misc/Vector.h"

#include <gtest/gtest.h>

#include <string>

using qvbind::CallLuaFunction;

namespace {

// Handlers get a pointer to this object, so Clicks shows whether the script reached the C++ object
// itself: after one Widget.DoUpdate it is 1.
struct Button
{
    int Clicks = 0;
    void Click() { ++Clicks; }
};

class CallLua : public ::testing::Test
{
protected:
    CallLua() : m_Lua("", false)
    {
        // Both bindings go in between one BeginDeclarations and EndDeclarations, and the script
        // runs only after the pair is closed. Registering Vector<int> as "Point" lets a vector
        // passed by value reach a handler as p with p.x and p.y.
        qvbind::BeginDeclarations(&m_Lua);
        qvbind::i::Namespace* ns = qvbind::NewNamespace("t");
        qvbind::AddClass(ns, &qvbind::Class<Button>("Button")->Method("Click", &Button::Click));
        qvbind::AddClass(ns, &qvbind::Class<qv::misc::Vector<int>>("Point")
                                  ->Member("x", &qv::misc::Vector<int>::X)
                                  .Member("y", &qv::misc::Vector<int>::Y));
        m_Lua.Insert(ns);
        qv::lua::BindStd(&m_Lua);
        qvbind::EndDeclarations();
        // The checking handlers return true only when every argument arrived in its place with its
        // value, so one boolean covers the whole argument list. The table a = { b = 5 } serves the
        // lookup of a.b.c, which meets a number where it needs a table. A constructor cannot use
        // ASSERT_TRUE, because that macro returns from the function.
        EXPECT_TRUE(m_Lua.Run(R"(
            Widget = {}
            function Widget.DoUpdate(w) w.Click(); return true end
            function Widget.OnMouseDown(w, p, button, flags, down) return p.x == 3 and p.y == 4 and button == 2 and flags == -1 and down end
            function Widget.OnChildAction(w, action, child) return action == "pressed" and child == nil end
            function Widget.Zero() return 0 end
            function Widget.Two() return 2 end
            function Widget.Nothing() end
            function Widget.Raise() error("handler failed") end
            function Widget.RaiseTable() error({}) end
            function Widget.RaiseTrue() error(true) end
            function Widget.Text() return "made" end
            function Widget.StdText() return std.string("std made") end
            function Widget.Number() return 5 end
            function Widget.Load(w, a, b) loaded = a .. b end
            Widget.__CreateInstance = function() return "instance" end
            a = { b = 5 }
        )"));
    }
    // Absolute height of the stack: 0 when the test left nothing there, 1 while the failure test
    // keeps its own value at the bottom.
    int Top() { return lua_gettop(m_Lua.GetLuaState()); }

    // Declared before m_Lua, so it is there to collect reports while the state is built and is
    // destroyed only after the state has closed.
    LuaReports m_Reports;
    qv::lua::CLua m_Lua;
};

TEST_F(CallLua, HandlersReturningBooleansTextsAndNothing)
{
    Button button;
    // The number after the name says how many of the following arguments are pushed.
    EXPECT_TRUE(CallLuaFunction<bool>(&m_Lua, "Widget.DoUpdate", 1, &button));
    EXPECT_EQ(1, button.Clicks);
    EXPECT_TRUE((CallLuaFunction<bool>(&m_Lua, "Widget.OnMouseDown", 5, &button, qv::misc::Vector<int>(3, 4), 2u, -1, true)));
    // A null object pointer reaches Lua as nil, which the handler checks with child == nil.
    EXPECT_TRUE(CallLuaFunction<bool>(&m_Lua, "Widget.OnChildAction", 3, &button, "pressed", static_cast<Button*>(nullptr)));
    // Numbers convert to bool as in C++, not as in Lua: 0 gives false here although Lua itself
    // counts 0 as true, and 2 gives true.
    EXPECT_FALSE(CallLuaFunction<bool>(&m_Lua, "Widget.Zero", 0));
    EXPECT_TRUE(CallLuaFunction<bool>(&m_Lua, "Widget.Two", 0));
    EXPECT_EQ("instance", CallLuaFunction<std::string>(&m_Lua, "Widget.__CreateInstance", 0));
    EXPECT_EQ("made", CallLuaFunction<std::string>(&m_Lua, std::string("Widget.Text"), 0));
    // A text result may be a bound std.string object as well as a plain Lua string.
    EXPECT_EQ("std made", CallLuaFunction<std::string>(&m_Lua, "Widget.StdText", 0));
    // Without a template argument no result is wanted. The handler stores "x" .. "y" in the global
    // loaded, and the next line reads it back.
    CallLuaFunction(&m_Lua, "Widget.Load", 3, &button, std::string("x"), "y");
    EXPECT_TRUE(m_Lua.Run("assert(loaded == 'xy')"));
    // A handler that returns nothing is fine when no result is wanted; the same handler asked for
    // a bool is a failure in the next test.
    CallLuaFunction(&m_Lua, "Widget.Nothing", 0);
    // Places beyond the count are not pushed.
    EXPECT_TRUE(CallLuaFunction<bool>(&m_Lua, "Widget.DoUpdate", 1, &button, 7, "unused"));
    EXPECT_TRUE(m_Reports.Boxes.empty());
    EXPECT_EQ(0, Top());
}

TEST_F(CallLua, FailuresAreReportedAndAnsweredWithTheDefault)
{
    // With this value at the bottom, a call that pops too much shows as well as one that leaves
    // something behind.
    lua_pushinteger(m_Lua.GetLuaState(), 99); // something the caller had on the stack
    struct Case
    {
        const char* Name;
        bool Text; // a text result wanted, else bool
        const char* Report;
    };
    // In a.b.c the lookup fails at a.b, which is 5, and in nowhere.x at the first name. A text is
    // no bool and a number is no text, although Lua would turn 5 into "5" by itself. The same
    // raising handler runs with both result types, so each default, false and "", is checked after
    // an error.
    const Case cases[] = {
        {"Widget.Missing", false, "CallLuaFunction: error - can't find function Widget.Missing."},
        {"a.b.c", false, "CallLuaFunction: error - can't find function a.b.c."},
        {"nowhere.x", true, "CallLuaFunction: error - can't find function nowhere.x."},
        {"Widget.Nothing", false, "CallLuaFunction: return value can't be converted to desired type."},
        {"Widget.Text", false, "CallLuaFunction: return value can't be converted to desired type."},
        {"Widget.Number", true, "CallLuaFunction: return value can't be converted to desired type."},
        {"Widget.Raise", false, "handler failed"},
        {"Widget.Raise", true, "handler failed"},
        {"Widget.RaiseTable", false, "(error object is not a string)"},
        {"Widget.RaiseTrue", false, "(error object is not a string)"},
    };
    for (const Case& c : cases)
    {
        // Cleared for each case, so the count below belongs to this call alone.
        m_Reports.Boxes.clear();
        if (c.Text)
            EXPECT_EQ("", CallLuaFunction<std::string>(&m_Lua, c.Name, 0)) << c.Name;
        else
            EXPECT_FALSE(CallLuaFunction<bool>(&m_Lua, c.Name, 0)) << c.Name;
        ASSERT_EQ(1u, m_Reports.Boxes.size()) << c.Name;
        // Searched for inside the report, since Lua's error() puts the chunk name and line before
        // a string message.
        EXPECT_NE(std::string::npos, m_Reports.Boxes[0].find(c.Report)) << m_Reports.Boxes[0];
        EXPECT_EQ(1, Top()) << c.Name;
    }
    // Calls that want no result report too: one handler raises and one is missing, giving two
    // boxes and two log entries.
    m_Reports.Boxes.clear();
    m_Reports.LuaLog.clear();
    CallLuaFunction(&m_Lua, "Widget.Raise", 0);
    CallLuaFunction(&m_Lua, "Widget.Gone", 0);
    EXPECT_EQ(2u, m_Reports.Boxes.size());
    EXPECT_EQ(2u, m_Reports.LuaLog.size());
    EXPECT_EQ(1, Top());
    // The height alone would not show that the caller's value had been replaced by another.
    EXPECT_EQ(99, lua_tointeger(m_Lua.GetLuaState(), -1));
    lua_settop(m_Lua.GetLuaState(), 0);
}

TEST_F(CallLua, PlainHostRaisesItsReportAfterRestoringTheStack)
{
    // On this host a report leaves CallLuaFunction as a CScriptError, so the stack has to be
    // restored before the throw. f raises an error and g does not exist; both must leave a height
    // of 0.
    BindTestHost plain;
    ASSERT_EQ("", plain.Exec("function f() error('bad') end"));
    EXPECT_THROW(CallLuaFunction<bool>(&plain.Host(), "f", 0), qvbind::CScriptError);
    EXPECT_EQ(0, lua_gettop(plain.L()));
    EXPECT_THROW(CallLuaFunction<bool>(&plain.Host(), "g", 0), qvbind::CScriptError);
    EXPECT_EQ(0, lua_gettop(plain.L()));
}

TEST_F(CallLua, ValuesPushedByValueBelongToLua)
{
    // Keep stores its argument in a global, so the value outlives the call that pushed it.
    EXPECT_TRUE(m_Lua.Run("function Keep(p) kept = p end"));
    qv::misc::Vector<int> point(1, 2);
    CallLuaFunction(&m_Lua, "Keep", 1, point);
    point.X = 10; // the script holds its own copy
    // Checked in both directions: setting point.X to 10 leaves kept.x at 1, and setting kept.x to
    // 5 leaves point.X at 10.
    EXPECT_TRUE(m_Lua.Run("assert(kept.x == 1 and kept.y == 2); kept.x = 5"));
    EXPECT_EQ(10, point.X);
    // Clearing the only script reference and running a full collection makes Lua release its copy
    // while point still lives.
    EXPECT_TRUE(m_Lua.Run("kept = nil; collectgarbage('collect')"));
    EXPECT_TRUE(m_Reports.Boxes.empty());
}

TEST(BindQV, RegistersTheEngineApiAndLeavesSoundUndefined)
{
    LuaReports reports;
    qv::lua::CLua lua("", false);
    qv::lua::BindQV(lua);
    // The qv table may be absent or present; either way it must hold no sound entry.
    EXPECT_TRUE(lua.Run("assert(qv == nil or qv.sound == nil); assert(type(std.string) == 'table')"));
    EXPECT_FALSE(lua.IsGlobalDefined("qv.sound"));
    EXPECT_TRUE(lua.IsGlobalDefined("std.string.iterator"));
    EXPECT_TRUE(lua.IsGlobalDefined("std.sqrt"));
    EXPECT_TRUE(reports.Boxes.empty());
    EXPECT_EQ(0, lua_gettop(lua.GetLuaState()));
}

TEST(BindQV, SoundPassPublishesNothing)
{
    BindTestHost host;
    qv::lua::BindSound(&host.Host());
    EXPECT_EQ("", host.Exec("assert(qv == nil)"));
    EXPECT_EQ(0, lua_gettop(host.L()));
}

} // namespace

namespace {

TEST(BindQV, ASecondBindingOfOneStateIsRefusedWithOneReport)
{
    // Both collectors are in place, so the test can tell which of them received the report.
    LuaReports boxes;
    ErrorReports reports;
    qv::lua::CLua lua("", false);
    qv::lua::BindQV(lua);
    EXPECT_TRUE(reports.Texts.empty());
    qv::lua::BindQV(lua);
    ASSERT_EQ(1u, reports.Texts.size());
    EXPECT_EQ("BindQV: the engine's Lua API is already bound to this state; the second binding is refused.\n", reports.Texts[0]);
    EXPECT_TRUE(boxes.Boxes.empty()); // the observer took the report
    // The state goes on with one binding: functions are not ambiguous, classes construct.
    EXPECT_TRUE(lua.Run("assert(std.sqrt(4) == 2) assert(std.string('a').size() == 1)"));
    EXPECT_EQ(1u, reports.Texts.size());
    EXPECT_EQ(0, lua_gettop(lua.GetLuaState()));
    // A pass run again on its own meets the host's guard: refused, the state unharmed.
    qvbind::BeginDeclarations(&lua);
    qv::lua::BindStd(&lua);
    qvbind::EndDeclarations();
    // Asserted before Texts[1] is read, which would be out of range if no second report had come.
    ASSERT_EQ(2u, reports.Texts.size());
    // A find result of 0 means the report begins with this text, not merely that it contains it.
    EXPECT_EQ(0u, reports.Texts[1].find("Class was already inserted into host: std.string"));
    EXPECT_TRUE(lua.Run("assert(std.sqrt(9) == 3) assert(std.wstring('ab').size() == 2)"));
    EXPECT_EQ(2u, reports.Texts.size());
}

} // namespace
