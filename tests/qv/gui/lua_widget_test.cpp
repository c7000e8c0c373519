// Lua widget: handlers offered to the script table first (update, draw hiding
// the children, clicks, child actions), the per-handler lookup cache, the
// instance table made by __CreateInstance, the script's Load, and the error
// texts of failed calls.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../lua/lua_test_support.h"
#include "GuiTestSupport.h"
#include "qv/graphics/RecordingDevice.h"
#include "qv/graphics/Renderer.h"
#include "qv/gui/LuaWidget.h"
#include "qv/lua/Lua.h"
#include "qv/lua/qvbind/Bind.h"
#include "qv/misc/Vector.h"

using namespace qv::gui;
using namespace qv::gui::test;

namespace {

// Links the two sides: the fixture creates its Lua state under this name and Make writes the same
// name into the XML, so the widget finds the state by looking the name up.
const char* const StateId = "gui_lua_widget_test";

// Stands in for a GetValue method in the binding below: the bound object arrives as the first
// parameter, and a null group answers with an empty string.
const char* GroupValue(const qv::core::CSettingsGroup* g, const char* key)
{
    return g ? g->GetValue(key).c_str() : "";
}

// Handlers write to the calls list through note, and Calls() reads it back. Panel.__CreateInstance
// makes a new global table per call, Panel_1, Panel_2 and so on, whose missing entries are looked
// up in Panel, so one set of functions serves them all. The globals show_children, take_clicks and
// swallow_actions start as nil, and a test sets the one it needs before its handler runs.
const char* const kWidgetScript = R"(
    calls = {}
    local function note(text) calls[#calls + 1] = text end

    Panel = {}
    instances = 0
    function Panel.__CreateInstance()
        instances = instances + 1
        local name = "Panel_" .. instances
        _G[name] = setmetatable({}, { __index = Panel })
        return name
    end
    function Panel.Load(w, element, templates)
        note("load " .. element.GetValue("caption") .. " " .. w.GetOverloadTable())
    end
    function Panel.DoUpdate(w) note("update"); return true end
    function Panel.DoDraw(w, renderer)
        note("draw")
        if show_children then w.BaseDoDraw(renderer) end
        return true
    end
    function Panel.OnMouseDown(w, p, button, keys, broadcast)
        note("down " .. p.x .. " " .. p.y .. " " .. button .. " " .. tostring(broadcast))
        return take_clicks
    end
    function Panel.OnChildAction(w, action, sender)
        note("action " .. action)
        return swallow_actions
    end

    Plain = {}
    function Plain.__CreateInstance() return "" end

    Broken = {}
    function Broken.__CreateInstance() return "" end
    function Broken.DoUpdate(w) error("update failed") end
    function Broken.DoDraw(w, r) end
    function Broken.OnMouseDown(w, p, b, k, bc) return "yes" end
)";

class LuaWidgetTest : public ::testing::Test
{
protected:
    // Binds just what the script's handlers touch. CRenderer has no members here because the
    // script only passes it back to BaseDoDraw, while the int vector becomes Point so that p.x and
    // p.y can be read.
    LuaWidgetTest() : m_Lua(StateId, false), m_Renderer(std::make_unique<qv::graphics::test::CRecordingDevice>())
    {
        qvbind::BeginDeclarations(&m_Lua);
        qvbind::i::Namespace* ns = qvbind::NewNamespace("t");
        qvbind::AddClass(ns, qvbind::Class<CWidget>("Widget"));
        // Base<CWidget> refers to the class added on the line before, so keep the two in this
        // order.
        qvbind::AddClass(ns, &qvbind::Class<CLuaWidget>("LuaWidget")
                                  ->Base<CWidget>()
                                  .Method("BaseDoDraw", &CLuaWidget::BaseDoDraw)
                                  .Method("GetOverloadTable", &CLuaWidget::GetOverloadTable));
        qvbind::AddClass(ns, qvbind::Class<qv::graphics::CRenderer>("Renderer"));
        qvbind::AddClass(ns, &qvbind::Class<qv::misc::Vector<int>>("Point")
                                  ->Member("x", &qv::misc::Vector<int>::X)
                                  .Member("y", &qv::misc::Vector<int>::Y));
        qvbind::AddClass(ns, &qvbind::Class<qv::core::CSettingsGroup>("SettingsGroup")->Method("GetValue", &GroupValue));
        m_Lua.Insert(ns);
        qvbind::EndDeclarations();
        // EXPECT and not ASSERT, since a fatal gtest assertion returns from the function and
        // cannot be used in a constructor.
        EXPECT_TRUE(m_Lua.Run(kWidgetScript));
    }

    /// A Lua widget on a test root, loaded from XML, with a probe child.
    boost::intrusive_ptr<CLuaWidget> Make(const std::string& table, const std::string& lua = StateId)
    {
        // Overwrites m_Root, so a second call in the same test lets go of the earlier tree. The
        // caption "hello" is what Panel.Load reads back from the element.
        m_Root = BuildRoot(R"(<w><lua_widget id="lw" caption="hello" lua=")" + lua + R"(" lua_overload_table=")" +
                               table + R"("><probe_widget id="child" width="20" height="20"/></lua_widget></w>)",
                           false);
        // Null if the widget was not made, which is why the tests check the result with
        // ASSERT_TRUE. The size of 100 x 100 is set so that the points the tests click lie inside
        // the widget.
        boost::intrusive_ptr<CLuaWidget> w(Find<CLuaWidget>(*m_Root, "lw"));
        if (w)
            w->SetSize(100.0f, 100.0f);
        return w;
    }

    // Joins the notes with "|" through the script's own table.concat, then empties the list, so
    // each call returns only what was noted since the last one. An empty list gives an empty
    // string.
    std::string Calls()
    {
        lua_State* L = m_Lua.GetLuaState();
        lua_getglobal(L, "table");
        lua_getfield(L, -1, "concat");
        lua_getglobal(L, "calls");
        lua_pushstring(L, "|");
        // Takes the function and its two arguments and leaves one value, the text or an error
        // message. Together with the "table" global still below it that makes two entries, hence
        // the lua_pop of 2 in either case.
        lua_pcall(L, 2, 1, 0);
        // The text is copied before the pop, because Lua may free a string that is no longer on
        // the stack.
        std::string text = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
        lua_pop(L, 2);
        m_Lua.Run("calls = {}");
        return text;
    }

    // The order of these members matters: m_Reports is built before the Lua state and destroyed
    // after it, so reports made while the script loads have somewhere to go.
    LuaReports m_Reports;
    qv::lua::CLua m_Lua;
    qv::graphics::CRenderer m_Renderer;
    // Declared last and so destroyed first: the widget tree lets go of its widgets while the Lua
    // state and the renderer still exist.
    boost::intrusive_ptr<CTestRoot> m_Root;
};

} // namespace

TEST_F(LuaWidgetTest, LoadMakesAnInstanceTableAndHandsTheScriptTheElement)
{
    auto w = Make("Panel");
    ASSERT_TRUE(w);
    // Compares addresses: the name in the XML has to lead to this very state object.
    EXPECT_EQ(&m_Lua, w->GetLua());
    // The fixture and its script are new for each test, so the instance counter starts again and
    // the first widget gets Panel_1.
    EXPECT_STREQ("Panel_1", w->GetOverloadTable());
    // The children exist before the script runs; Load sees the instance table's name.
    EXPECT_TRUE(w->GetWidget("child"));
    EXPECT_EQ("load hello Panel_1", Calls());

    // Setting the table again makes a new instance and forgets what was looked up.
    w->DoUpdate();
    // Fills one cache slot first; without it the loop below would pass even if SetOverloadTable
    // cleared nothing.
    EXPECT_EQ(CLuaHandlers::HandlerPresent, w->GetHandlerCacheState(CLuaHandlers::HandlerDoUpdate));
    w->SetOverloadTable("Panel");
    EXPECT_STREQ("Panel_2", w->GetOverloadTable());
    for (int h = 0; h < CLuaHandlers::HandlerCount; ++h)
        EXPECT_EQ(CLuaHandlers::HandlerNotLookedUp, w->GetHandlerCacheState(h)) << h;
    EXPECT_TRUE(m_Reports.Boxes.empty()) << (m_Reports.Boxes.empty() ? "" : m_Reports.Boxes[0]);
}

TEST_F(LuaWidgetTest, UpdateAndDrawGoToTheScriptWhichHidesTheChildren)
{
    auto w = Make("Panel");
    ASSERT_TRUE(w);
    // Throws away the "load" note from Make, so that the next check sees only the update.
    Calls();
    w->Update();
    EXPECT_EQ("update", Calls());

    Journal().clear();
    w->Draw(&m_Renderer);
    EXPECT_EQ("draw", Calls());
    EXPECT_TRUE(Journal().empty()) << "a DoDraw answering true draws instead of the children";

    // Now DoDraw calls BaseDoDraw, which draws the child, and still answers true. The single
    // journal entry shows that the default drawing is not run a second time afterwards.
    m_Lua.Run("show_children = true");
    w->Draw(&m_Renderer);
    EXPECT_EQ("draw", Calls());
    ASSERT_EQ(1u, Journal().size());
    EXPECT_EQ("child:draw", Journal()[0]);
}

TEST_F(LuaWidgetTest, AClickGoesToTheScriptAndFallsBackToTheChildren)
{
    auto w = Make("Panel");
    ASSERT_TRUE(w);
    WidgetPtr child = w->GetWidget("child");
    // Puts the child at the widget's origin, so the click at (5, 6) hits it and has the same
    // coordinates in both.
    child->SetOffset(0.0f, 0.0f);
    child->SetSize(20.0f, 20.0f);
    Calls();
    Journal().clear();

    // Answering false (nil counts as an error, so the script answers booleans) lets the children have it.
    m_Lua.Run("take_clicks = false");
    // The true result comes from the child here, as the script has just declined.
    EXPECT_TRUE(w->OnMouseDown(qv::misc::Vector<int>(5, 6), CBaseWidget::RightButton, 0, false));
    EXPECT_EQ("down 5 6 1 false", Calls());
    ASSERT_EQ(1u, Journal().size());
    // Compares the 14 characters up to the coordinates; what the probe writes after them is left
    // open.
    EXPECT_EQ("child:down 5 6", Journal()[0].substr(0, 14));

    Journal().clear();
    m_Lua.Run("take_clicks = true");
    EXPECT_TRUE(w->OnMouseDown(qv::misc::Vector<int>(5, 6), CBaseWidget::LeftButton, 0, true));
    EXPECT_EQ("down 5 6 0 true", Calls());
    EXPECT_TRUE(Journal().empty());
    EXPECT_TRUE(m_Reports.Boxes.empty()) << (m_Reports.Boxes.empty() ? "" : m_Reports.Boxes[0]);
}

TEST_F(LuaWidgetTest, ChildActionsReachTheWindowOnlyWhenTheScriptDeclines)
{
    auto w = Make("Panel");
    ASSERT_TRUE(w);
    CWidget* child = w->GetWidget("child").get();
    m_Lua.Run("swallow_actions = true");
    // The action starts at the child and climbs through the Lua widget to the root, so the script
    // gets its say before the root records anything. The sender stays the child all the way.
    child->OnChildAction("pressed", child);
    EXPECT_TRUE(m_Root->Actions.empty());
    m_Lua.Run("swallow_actions = false");
    child->OnChildAction("pressed", child);
    ASSERT_EQ(1u, m_Root->Actions.size());
    EXPECT_EQ("pressed", m_Root->Actions[0].first);
    EXPECT_EQ(child, m_Root->Actions[0].second);
}

TEST_F(LuaWidgetTest, AnAbsentHandlerIsLookedUpOnceUntilTheCacheIsCleared)
{
    auto w = Make("Plain");
    ASSERT_TRUE(w);
    EXPECT_STREQ("Plain", w->GetOverloadTable()); // an empty answer keeps the name
    EXPECT_EQ(CLuaHandlers::HandlerNotLookedUp, w->GetHandlerCacheState(CLuaHandlers::HandlerOnMouseDown));
    Journal().clear();
    WidgetPtr child = w->GetWidget("child");
    child->SetOffset(0.0f, 0.0f);
    child->SetSize(20.0f, 20.0f);
    // This first click does the lookup, finds nothing and stores HandlerAbsent; the click then
    // goes to the child, which gives the true result and the one journal entry.
    EXPECT_TRUE(w->OnMouseDown(qv::misc::Vector<int>(3, 3), CBaseWidget::LeftButton, 0, false));
    EXPECT_EQ(CLuaHandlers::HandlerAbsent, w->GetHandlerCacheState(CLuaHandlers::HandlerOnMouseDown));
    EXPECT_EQ(1u, Journal().size());

    // Added later, the function is not seen until the cache is cleared.
    m_Lua.Run("function Plain.OnMouseDown() note_down = (note_down or 0) + 1; return true end");
    w->OnMouseDown(qv::misc::Vector<int>(3, 3), CBaseWidget::LeftButton, 0, false);
    // The check runs inside Lua: a failing assert raises an error there, which makes Run answer
    // false.
    EXPECT_TRUE(m_Lua.Run("assert(note_down == nil)"));
    EXPECT_EQ(CLuaHandlers::HandlerAbsent, w->GetHandlerCacheState(CLuaHandlers::HandlerOnMouseDown));
    // Setting the same state again serves only to clear the cache; the table stays Plain, and the
    // function added above is found at the next click.
    w->SetLua(StateId);
    EXPECT_EQ(CLuaHandlers::HandlerNotLookedUp, w->GetHandlerCacheState(CLuaHandlers::HandlerOnMouseDown));
    Journal().clear();
    EXPECT_TRUE(w->OnMouseDown(qv::misc::Vector<int>(3, 3), CBaseWidget::LeftButton, 0, false));
    EXPECT_EQ(CLuaHandlers::HandlerPresent, w->GetHandlerCacheState(CLuaHandlers::HandlerOnMouseDown));
    EXPECT_TRUE(m_Lua.Run("assert(note_down == 1)"));
    EXPECT_TRUE(Journal().empty());
}

TEST_F(LuaWidgetTest, FailedCallsAreReportedAndCountAsFalse)
{
    auto w = Make("Broken");
    ASSERT_TRUE(w);
    WidgetPtr child = w->GetWidget("child");
    child->SetOffset(0.0f, 0.0f);
    child->SetSize(20.0f, 20.0f);
    // Drops whatever loading may have reported, so the checks below see only the calls made here.
    m_Reports.Boxes.clear();
    // Gives an empty string when nothing was reported, so a missing report fails the check instead
    // of calling back() on an empty vector.
    auto lastReport = [&] { return m_Reports.Boxes.empty() ? std::string() : m_Reports.Boxes.back(); };

    w->DoUpdate();
    EXPECT_NE(std::string::npos, lastReport().find("update failed")) << lastReport();
    // A handler that raises an error still counts as present; the cache records whether the
    // function exists, not whether it worked.
    EXPECT_EQ(CLuaHandlers::HandlerPresent, w->GetHandlerCacheState(CLuaHandlers::HandlerDoUpdate));

    // A DoDraw without a result declines quietly (no report every frame) and the default drawing runs.
    Journal().clear();
    m_Reports.Boxes.clear();
    w->Draw(&m_Renderer);
    w->Draw(&m_Renderer);
    EXPECT_TRUE(m_Reports.Boxes.empty()) << lastReport();
    EXPECT_EQ(2u, Journal().size());

    // Counting from here asks for exactly one new report from the click, whatever the list held
    // before.
    const size_t before = m_Reports.Boxes.size();
    Journal().clear();
    EXPECT_TRUE(w->OnMouseDown(qv::misc::Vector<int>(3, 3), CBaseWidget::LeftButton, 0, false));
    EXPECT_EQ(before + 1, m_Reports.Boxes.size()) << "a text is no answer";
    EXPECT_NE(std::string::npos,
              lastReport().find("CallLuaFunction: return value can't be converted to desired type."));
    EXPECT_EQ(1u, Journal().size()) << "the base routing ran";
    // Neither the raised error nor the rejected return value may leave anything on the Lua stack,
    // or it would grow with every failing call.
    EXPECT_EQ(0, lua_gettop(m_Lua.GetLuaState()));

    // A table without __CreateInstance is used as named: the hook is optional.
    m_Reports.Boxes.clear();
    m_Lua.Run("NoFactory = {}");
    w->SetOverloadTable("NoFactory");
    EXPECT_STREQ("NoFactory", w->GetOverloadTable());
    EXPECT_TRUE(m_Reports.Boxes.empty()) << lastReport();
}

TEST_F(LuaWidgetTest, LongTableNamesAreNotCut)
{
    // 300 letters form a valid Lua identifier, so the name can be assigned as a global. With
    // ".DoUpdate" the composed name is 309 characters long, and long_seen is set only if that
    // whole name leads to the function.
    const std::string table(300, 'T');
    m_Lua.Run(table + " = { __CreateInstance = function() return '' end, "
                      "DoUpdate = function() long_seen = true; return true end }");
    auto w = Make(table);
    ASSERT_TRUE(w);
    EXPECT_EQ(table, w->GetOverloadTable());
    EXPECT_EQ(table + ".DoUpdate", CLuaHandlers::ComposeFunctionName(table, "DoUpdate"));
    w->DoUpdate();
    EXPECT_TRUE(m_Lua.Run("assert(long_seen)"));
}

TEST_F(LuaWidgetTest, WithoutAStateItIsAPlainContainer)
{
    // Both values must leave the widget without a state: the table name stays as written, not
    // Panel_1, and Draw reaches the child.
    for (const char* lua : {"", "no_such_state"})
    {
        auto w = Make("Panel", lua);
        ASSERT_TRUE(w);
        EXPECT_EQ(nullptr, w->GetLua());
        EXPECT_STREQ("Panel", w->GetOverloadTable());
        Journal().clear();
        w->Draw(&m_Renderer);
        EXPECT_EQ(1u, Journal().size());
        // Without a state no lookup is tried, so the slot is not marked absent either.
        EXPECT_EQ(CLuaHandlers::HandlerNotLookedUp, w->GetHandlerCacheState(CLuaHandlers::HandlerDoDraw));
    }
    // The fixture's own state does hold a Panel table, and its handlers must not have been called.
    EXPECT_EQ("", Calls());
    EXPECT_TRUE(m_Reports.Boxes.empty());
}

TEST_F(LuaWidgetTest, AStateWithoutTheWidgetClassesReportsInsteadOfFailing)
{
    // None of the widget classes are bound in this second state, so it has the handler but no way
    // to represent the widget passed to it.
    qv::lua::CLua bare("gui_lua_widget_bare", false);
    ASSERT_TRUE(bare.Run("Bare = { __CreateInstance = function() return '' end, "
                         "DoUpdate = function() return true end }"));
    auto w = Make("Bare", "gui_lua_widget_bare");
    ASSERT_TRUE(w);
    m_Reports.Boxes.clear();
    w->DoUpdate(); // the widget cannot be handed to this state
    // Has to be an ASSERT, as the next line reads Boxes[0].
    ASSERT_EQ(1u, m_Reports.Boxes.size());
    EXPECT_NE(std::string::npos, m_Reports.Boxes[0].find("can't find GenericClass")) << m_Reports.Boxes[0];
    EXPECT_EQ(0, lua_gettop(bare.GetLuaState()));
}
