// qv.gui through the engine's Lua API: the scripts in
// tests/qv/gui/scripts/bind_gui.lua, one test function each, and what needs
// the C++ side: ownership of widgets handed over at any argument position,
// the pass refused on a host that has it already or when the host stack is full.
#include "qv/gui/Cursor.h"
#include "qv/gui/Widget.h"
#include "qv/lua/BindingFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qv::gui::CWidget;
using qv::gui::WidgetPtr;

class GuiScript : public qvtest::BindingTest, public ::testing::WithParamInterface<const char*>
{
protected:
    GuiScript() { qv::gui::CCursor::Instance().Reset(); }
    ~GuiScript() override { qv::gui::CCursor::Instance().Reset(); }
};

TEST_P(GuiScript, Passes)
{
    ASSERT_TRUE(RunScript("tests/qv/gui/scripts/bind_gui.lua"));
    EXPECT_TRUE(Run(std::string(GetParam()) + "() test.collect()"));
}

INSTANTIATE_TEST_SUITE_P(Lua, GuiScript,
                         ::testing::Values("test_namespace_constants", "test_insets", "test_cursor", "test_tree_search",
                                           "test_positions_and_masks", "test_flags", "test_layers", "test_add_and_remove",
                                           "test_iteration_ring", "test_swap_on_list_elements", "test_read_only_stays_read_only",
                                           "test_pointer_classes", "test_text_hardening"));

// A widget whose life the test can count.
int g_Alive = 0;

class CCountedWidget final : public CWidget
{
public:
    explicit CCountedWidget(const qv::StringA88& id) : CWidget(id, 0, 0) { ++g_Alive; }
    ~CCountedWidget() override { --g_Alive; }
};

std::vector<WidgetPtr> g_Held;

// The counted pointer stands at argument 2, after a plain widget argument.
int Hold(CWidget* first, WidgetPtr second)
{
    g_Held.push_back(second);
    return first ? 1 : 0;
}

class GuiOwnership : public qvtest::BindingTest
{
protected:
    GuiOwnership()
    {
        g_Alive = 0;
        Declare([](qvbind::CHost& host) {
            using namespace qvbind;
            i::Namespace* globals = NewNamespace("");
            i::CCl<CCountedWidget>* counted = Class<CCountedWidget>("CountedWidget");
            counted->Base<CWidget>().Constructor<const qv::StringA88&>();
            AddClass(globals, counted);
            AddFunction(globals, Function("hold", &Hold));
            host.Insert(globals);
        });
    }
    ~GuiOwnership() override { g_Held.clear(); }
};

TEST_F(GuiOwnership, APointerBuiltAtArgumentTwoIsAdoptedOnceAndFreedOnce)
{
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

TEST_F(GuiOwnership, AChildAddedByAScriptLivesWithItsParent)
{
    ASSERT_TRUE(Run(R"(
        root = qv.gui.CWidget("root", 0, 0)
        local child = CountedWidget("child")
        root.AddWidget(child)
        child = nil
        test.collect()
    )"));
    EXPECT_EQ(1, g_Alive);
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
    while (qvbind::CHost::GetCurrentHostDepth() < qvbind::CHost::HostStackDepth)
    {
        scopes.push_back(std::make_unique<qvbind::CurrentHostScope>(&Lua()));
        ASSERT_TRUE(scopes.back()->Pushed());
    }
    qvbind::CurrentHostScope overflow(&Lua());
    EXPECT_FALSE(overflow.Pushed());
    qv::lua::BindQV(nested);
    EXPECT_FALSE(TakeReports().empty()) << "the refused passes are reported";
    EXPECT_EQ(qvbind::CHost::HostStackDepth, qvbind::CHost::GetCurrentHostDepth());
    scopes.clear();
    EXPECT_EQ(0, qvbind::CHost::GetCurrentHostDepth());
    EXPECT_TRUE(Run("test.eq(qv.gui.CWidget('after', 0, 0).GetId().c_str(), 'after')"));
}

} // namespace
