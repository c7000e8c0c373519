// qv.gui through the engine's Lua API: the scripts in
// tests/qv/gui/scripts/bind_gui.lua, one test function each, and what needs
// the C++ side: ownership of widgets handed over at any argument position,
// the pass refused on a host that has it already or when the host stack is full.
#include "GuiTestSupport.h"
#include "qv/gui/Cursor.h"
#include "qv/gui/Widget.h"
#include "qv/lua/BindingFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qv::gui::CWidget;
using qv::gui::WidgetPtr;

// The parameter is the name of a Lua function. The cursor is a single instance shared by the whole
// process, so it is reset before and after each case to keep one script's changes from reaching
// the next.
class GuiScript : public qvtest::BindingTest, public ::testing::WithParamInterface<const char*>
{
protected:
    GuiScript() { qv::gui::CCursor::Instance().Reset(); }
    ~GuiScript() override { qv::gui::CCursor::Instance().Reset(); }
};

TEST_P(GuiScript, Passes)
{
    // Running the file only defines its functions. The next line calls the chosen one, for example
    // "test_insets() test.collect()", so objects left over by the function are collected inside
    // the checked run.
    ASSERT_TRUE(RunScript("tests/qv/gui/scripts/bind_gui.lua"));
    EXPECT_TRUE(Run(std::string(GetParam()) + "() test.collect()"));
}

// Each name must match a global function in the script file, otherwise the call fails on a nil
// value.
INSTANTIATE_TEST_SUITE_P(Lua, GuiScript,
                         ::testing::Values("test_namespace_constants", "test_insets", "test_cursor", "test_tree_search",
                                           "test_positions_and_masks", "test_flags", "test_layers", "test_add_and_remove",
                                           "test_iteration_ring", "test_swap_on_list_elements", "test_read_only_stays_read_only",
                                           "test_pointer_classes", "test_text_hardening", "test_colour_and_drawing"));

// A widget whose life the test can count.
int g_Alive = 0;

// The count goes up in the constructor and down in the destructor, so a leaked widget leaves it
// above zero and a widget freed twice would push it too low.
class CCountedWidget final : public CWidget
{
public:
    explicit CCountedWidget(const qv::StringA88& id) : CWidget(id, 0, 0) { ++g_Alive; }
    ~CCountedWidget() override { --g_Alive; }
};

// References kept on the C++ side after the Lua call has returned, which lets a test see whether a
// widget outlives the script's own reference.
std::vector<WidgetPtr> g_Held;

// The counted pointer stands at argument 2, after a plain widget argument.
int Hold(CWidget* first, WidgetPtr second)
{
    // Storing the pointer adds a reference that lasts beyond this call. The result only tells
    // whether the first argument was a widget (1) or nil (0).
    g_Held.push_back(second);
    return first ? 1 : 0;
}

class GuiOwnership : public qvtest::BindingTest
{
protected:
    GuiOwnership()
    {
        // Set afresh for each test, so a count left behind by a failed test does not spoil the
        // next one.
        g_Alive = 0;
        Declare([](qvbind::CHost& host) {
            using namespace qvbind;
            i::Namespace* globals = NewNamespace("");
            i::CCl<CCountedWidget>* counted = Class<CCountedWidget>("CountedWidget");
            // Naming CWidget as the base is what lets a script pass a CountedWidget where hold
            // expects a CWidget or a WidgetPtr.
            counted->Base<CWidget>().Constructor<const qv::StringA88&>();
            AddClass(globals, counted);
            AddFunction(globals, Function("hold", &Hold));
            host.Insert(globals);
        });
    }
    // Releases the widgets even when an assertion ended the test early, and does so before the
    // base fixture is taken down.
    ~GuiOwnership() override { g_Held.clear(); }
};

TEST_F(GuiOwnership, APointerBuiltAtArgumentTwoIsAdoptedOnceAndFreedOnce)
{
    // The same object is passed as a counted pointer twice. After the collection the first widget
    // is gone, so the count falls from 2 to 1, and the vector holds two pointers to the second.
    ASSERT_TRUE(Run(R"(
        local first, second = CountedWidget("first"), CountedWidget("second")
        test.eq(hold(first, second), 1)
        test.eq(hold(nil, second), 0)
        first, second = nil, nil
        test.collect()
    )"));
    ASSERT_EQ(1, g_Alive) << "the widget passed first is the script's and goes with it; the held one stays";
    ASSERT_EQ(2u, g_Held.size());
    EXPECT_STREQ("second", g_Held[0]->GetId().c_str());
    EXPECT_EQ(g_Held[0], g_Held[1]);
    EXPECT_EQ(2u, g_Held[0]->GetRefCount()) << "only the two held pointers count it";
    g_Held.clear();
    EXPECT_EQ(0, g_Alive);
}

TEST_F(GuiOwnership, PointerObjectsWrappedAgainReleaseTheirReferences)
{
    // Here pointers are built from a pointer object instead of from a widget. All three share one
    // widget, so the count reaches zero only if each wrapper gives back exactly the reference it
    // took.
    ASSERT_TRUE(Run(R"(
        local inner = qv.gui.CWidgetPtrT(CountedWidget("w"))
        local outer = qv.gui.CBaseWidgetPtrT(inner)
        local again = qv.gui.CWidgetPtrT(inner)
        test.eq(outer.get().GetId().c_str(), "w")
        inner, outer, again = nil, nil, nil
        test.collect()
    )"));
    EXPECT_EQ(0, g_Alive) << "a pointer object handed to a pointer constructor stays the script's";
}

TEST_F(GuiOwnership, AChildAddedByAScriptLivesWithItsParent)
{
    // root is a global on purpose: it must survive into the next Run, while the local child is
    // dropped so that only the parent keeps the widget alive.
    ASSERT_TRUE(Run(R"(
        root = qv.gui.CWidget("root", 0, 0)
        local child = CountedWidget("child")
        root.AddWidget(child)
        child = nil
        test.collect()
    )"));
    EXPECT_EQ(1, g_Alive);
    // GetWidget returns a pointer object with a reference of its own. It has to be dropped and
    // collected as well before the count can reach zero.
    ASSERT_TRUE(Run(R"(
        local child = root.GetWidget("child")
        test.eq(child.get().GetId().c_str(), "child")
        root.RemoveWidget(child)
        root.Update()
        child = nil
        test.collect()
    )"));
    EXPECT_EQ(0, g_Alive);
    ASSERT_TRUE(Run("root = nil test.collect()"));
}

TEST_F(GuiOwnership, ASecondBindingOfTheStateIsRefusedAndTheNamespaceStays)
{
    // The namespace table is compared by identity, so a table rebuilt with equal contents would
    // fail too. The constant and the constructor call then show that the surviving table still
    // works.
    ASSERT_TRUE(Run(R"(
        local gui = qv.gui
        test.expect_report("refused", function() qv.lua.BindQV(qv.lua.CLua.GetLua("binding_test")) end)
        assert(qv.gui == gui)
        test.eq(qv.gui.QV_TAB, 10013)
        test.eq(qv.gui.CWidget("w", 7, 0).GetLayer(), 7)
    )"));
}

TEST_F(GuiOwnership, AFullHostStackRefusesThePassWithoutOverwritingMemory)
{
    qv::lua::CLua nested("nested_gui", false);
    std::vector<std::unique_ptr<qvbind::CurrentHostScope>> scopes;
    // Each scope takes one slot of the host stack and gives it back when destroyed. The loop ends
    // with every slot taken.
    while (qvbind::CHost::GetCurrentHostDepth() < qvbind::CHost::HostStackDepth)
    {
        scopes.push_back(std::make_unique<qvbind::CurrentHostScope>(&Lua()));
        ASSERT_TRUE(scopes.back()->Pushed());
    }
    // This scope finds no free slot and so pushes nothing. It is still alive when the depth is
    // checked against 0 below, which shows that it does not count.
    qvbind::CurrentHostScope overflow(&Lua());
    EXPECT_FALSE(overflow.Pushed());
    qv::lua::BindQV(nested);
    EXPECT_FALSE(TakeReports().empty()) << "the refused passes are reported";
    EXPECT_EQ(qvbind::CHost::HostStackDepth, qvbind::CHost::GetCurrentHostDepth());
    scopes.clear();
    EXPECT_EQ(0, qvbind::CHost::GetCurrentHostDepth());
    // The main state must still build widgets once the stack has been emptied.
    EXPECT_TRUE(Run("test.eq(qv.gui.CWidget('after', 0, 0).GetId().c_str(), 'after')"));
}

using qv::gui::test::CProbeWidget;
using qv::gui::test::CTestRoot;
using qv::gui::test::Journal;

// The lines since the last take (a plain Lua string).
const char* TakeJournal()
{
    // Static, so the returned characters stay valid after the function ends. The next call
    // overwrites them.
    static std::string text;
    text.clear();
    for (const std::string& line : Journal())
        text += line + "\n";
    Journal().clear();
    return text.c_str();
}

// The rows bound to the engine's virtual operations reach a derived class's own.
class GuiHandlers : public qvtest::BindingTest
{
protected:
    GuiHandlers()
    {
        // The journal is shared by all tests that use the probe widgets, so lines from an earlier
        // test are dropped first.
        Journal().clear();
        Declare([](qvbind::CHost& host) {
            using namespace qvbind;
            i::Namespace* globals = NewNamespace("");
            AddClass(globals, &Class<CTestRoot>("TestRoot")->Base<qv::gui::CBaseWidget>().Constructor<>());
            AddClass(globals, &Class<CProbeWidget>("ProbeWidget")->Base<CWidget>().Constructor<const char*, uint32_t, int>());
            AddFunction(globals, Function("journal", &TakeJournal));
            host.Insert(globals);
        });
    }
};

TEST_F(GuiHandlers, InputFlagsAndActionsGoThroughTheWidgetsOwnHandlers)
{
    // The "b" in the second journal line marks a call with broadcast set. Adding flags works like
    // combining bits because each flag is a separate bit. For the polygon, a size of 10 x 20
    // scaled by (2, 3) puts the far corner at Y = 20 * 3 = 60.
    ASSERT_TRUE(Run(R"(
        local CWidget = qv.gui.CWidget
        root = TestRoot()
        local probe = ProbeWidget("p", 0, 0)
        root.AddWidget(probe)
        test.eq(probe.OnMouseDown(qv.misc.IntVector(3, 4), CWidget.RightButton, CWidget.ShiftPressed, false), true)
        test.eq(probe.OnMouseUp(qv.misc.IntVector(5, 6), CWidget.LeftButton, 0, true), false)
        test.eq(journal(), "p:down 3 4\np:up 5 6 b\n")

        probe.AddFlags(CWidget.FlagHidden)
        probe.AddFlags(CWidget.FlagHidden)
        probe.AddFlags(CWidget.FlagDisabled)
        test.eq(journal(), "p:hidden 1\np:disabled 1\n", "bits already set call no hook")
        probe.RemFlags(CWidget.FlagHidden + CWidget.FlagDisabled)
        test.eq(journal(), "p:hidden 0\np:disabled 0\n")
        test.eq(probe.GetFlags(), 0)

        probe.OnChildAction("pressed", probe)
        probe.SetChildFocused(probe)
        root.Update()
        test.eq(probe.GetAbsPos(false).X, 0)

        probe.SetSize(10, 20)
        probe.SetRotation(qv.misc.MatrixScale(2, 3))
        local rotation = probe.GetRotation()
        test.eq(rotation.Elem(0, 0) .. " " .. rotation.Elem(1, 1), "2 3")
        test.eq(probe.GetPoly().Point(2).Y, 60)
        test.eq(root.GetPreferredSize().X, 0)
    )"));
    // A plain pointer without a reference. It is valid only as long as the script's global root
    // keeps the object alive.
    CTestRoot* root = nullptr;
    {
        // The host must be current while the Lua object is turned into its record. The braces end
        // the scope before the script runs again at the end of the test.
        qvbind::CurrentHostScope scope(&Lua());
        lua_getglobal(L(), "root");
        qvbind::i::ObjectRecord* record = qvbind::i::ToObjectRecord(L(), -1);
        ASSERT_NE(nullptr, record);
        // The cast is unchecked. It holds because the script made root with the TestRoot
        // constructor.
        root = static_cast<CTestRoot*>(record->Object);
        lua_pop(L(), 1);
    }
    // The action and the focus request were both raised on the probe, yet they are found on the
    // root, so they travelled up the tree.
    ASSERT_EQ(1u, root->Actions.size());
    EXPECT_EQ("pressed", root->Actions[0].first);
    EXPECT_EQ("p", std::string(root->Actions[0].second->GetId().c_str()));
    ASSERT_NE(nullptr, root->Focused);
    // Must stay last: after the collection the root pointer may no longer be used.
    EXPECT_TRUE(Run("root = nil test.collect()"));
}

} // namespace
