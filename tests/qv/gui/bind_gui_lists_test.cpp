// The list, scroll, slider, table, tab, radio group, progress bar, Lua widget
// and tool-tip helper classes of qv.gui driven from scripts: the functions of
// tests/qv/gui/scripts/bind_gui_lists.lua, one test each, against a scripted
// main window that receives synthetic SDL input through the widget manager on
// the fake platform, with the time manager ticked by hand. The C++ side checks
// what scripts cannot see: the hovered line after a removal, and a Lua widget
// whose Lua state goes away.
#include "ControlTestSupport.h"
#include "EditTestSupport.h"
#include "WindowTestSupport.h"
#include "linux/StandaloneApplication.h"
#include "qv/core/TimeManager.h"
#include "qv/graphics/RecordingDevice.h"
#include "qv/graphics/GLContext.h"
#include "qv/graphics/Renderer.h"
#include "qv/graphics/TextureManager.h"
#include "qv/gui/ListWidget.h"
#include "qv/gui/LuaWidget.h"
#include "qv/lua/BindingFixture.h"
#include "support/SdlMouse.h"
#include "support/TestClock.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace qv::gui;
using qv::core::CTimeManager;

const char* const HostId = "binding_test";

// What the script-side functions reach; set by the fixture for its lifetime.
struct Stage
{
    CWidgetManager* Manager = nullptr;
    CWindow* Main = nullptr;
    qv::graphics::test::CRecordingDevice* Device = nullptr;
    qv::graphics::CRenderer* Renderer = nullptr;
    const qv::graphics::CFont* Font = nullptr;
    std::vector<std::unique_ptr<qv::core::CSettings>> Documents;
    double Now = 0.0;
};
Stage g_Stage;

void SendToStage(const qv::core::EventRecord& record)
{
    g_Stage.Manager->OnEvent(&record);
}

void Press(int x, int y)
{
    SendToStage(qvtest::SdlMouse(SDL_MOUSEBUTTONDOWN, x, y));
}
void Release(int x, int y)
{
    SendToStage(qvtest::SdlMouse(SDL_MOUSEBUTTONUP, x, y));
}
void PressRelease(int x, int y)
{
    Press(x, y);
    Release(x, y);
}
void MovePointer(int x, int y)
{
    SendToStage(qvtest::SdlMouse(SDL_MOUSEMOTION, x, y));
}
void KeyDown(int sym)
{
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = sym;
    SendToStage(qv::core::CStandaloneApplicationLinux::TranslateEvent(e));
}

void Frame()
{
    g_Stage.Device->Calls.clear();
    g_Stage.Manager->Update();
    g_Stage.Manager->Draw(g_Stage.Renderer);
}
int Draws()
{
    return static_cast<int>(g_Stage.Device->Draws().size());
}

void AdvanceStageClock(float ms)
{
    g_Stage.Now += ms;
    CTimeManager::Instance().Tick();
}

const qv::graphics::CFont* StageFont()
{
    return g_Stage.Font;
}

/// The root group of an XML document the stage keeps for the test's life.
const qv::core::CSettingsGroup* Xml(const std::string& text)
{
    g_Stage.Documents.push_back(qv::gui::test::ParseXml(text));
    return &g_Stage.Documents.back()->GetFirstChild();
}

bool TipShown()
{
    const CLabelWidget* label = g_Stage.Main->GetToolTipLabel();
    return label && !(label->GetFlags() & CBaseWidget::FlagHidden);
}

CWindow* StageMainWindow()
{
    return g_Stage.Main;
}

// The main window "main" (1024 x 768, tool tips from the label template
// "tip", not draggable) with the overload table `win` of the test host, shown
// by the widget manager of an application on the fake platform.
class GuiListsScript : public qvtest::BindingTest
{
protected:
    GuiListsScript() : m_Renderer(std::make_unique<qv::graphics::test::CRecordingDevice>())
    {
        // Surfaces the frames load are made in the test host's context, the
        // one the drawing tests use, and are released with the test.
        qv::graphics::test::CSdlTestHost::Get()->MakeContextCurrent();
        qv::gui::test::ControlTextures();
        g_Stage.Now = 1000000.0;
        qvtest::UseClock([] { return g_Stage.Now; });
        CTimeManager::Instance().Tick();
        App = std::make_unique<qv::core::CApplication>(std::make_unique<qvtest::CRecordingHooks>(Log));
        App->SetSystemIntegration(&Platform);
        qv::gui::test::RegisterWindowTestWidgets();

        EXPECT_TRUE(Run("win = {}"));
        m_Main = qv::gui::test::LoadWindow(
            std::string("<window id=\"main\" window_template=\"t\" lua=\"") + HostId +
                "\" lua_overload_table=\"win\"/><templates><window_template id=\"t\" label_template=\"tip\"/></templates>",
            &m_MainDocument);
        m_Main->SetSize(1024, 768);
        m_Main->SetCanDrag(false);
        App->GetWidgetManager().SetViewport(0, 0, 1024, 768, qv::misc::Vector<float>(1.0f, 1.0f));
        App->GetWidgetManager().SetMainWindow(m_Main);
        App->GetWidgetManager().Update();

        g_Stage.Manager = &App->GetWidgetManager();
        g_Stage.Main = m_Main.get();
        g_Stage.Device = static_cast<qv::graphics::test::CRecordingDevice*>(&m_Renderer.GetDevice());
        g_Stage.Renderer = &m_Renderer;
        g_Stage.Font = &m_Font.Font;
        Declare([](qvbind::CHost& host) {
            qvbind::i::Namespace* globals = qvbind::NewNamespace("");
            qvbind::AddFunction(globals, qvbind::Function("press", &Press));
            qvbind::AddFunction(globals, qvbind::Function("release", &Release));
            qvbind::AddFunction(globals, qvbind::Function("click", &PressRelease));
            qvbind::AddFunction(globals, qvbind::Function("move", &MovePointer));
            qvbind::AddFunction(globals, qvbind::Function("key_down", &KeyDown));
            qvbind::AddFunction(globals, qvbind::Function("frame", &Frame));
            qvbind::AddFunction(globals, qvbind::Function("draws", &Draws));
            qvbind::AddFunction(globals, qvbind::Function("advance", &AdvanceStageClock));
            qvbind::AddFunction(globals, qvbind::Function("test_font", &StageFont));
            qvbind::AddFunction(globals, qvbind::Function("xml", &Xml));
            qvbind::AddFunction(globals, qvbind::Function("tip_shown", &TipShown));
            qvbind::AddFunction(globals, qvbind::Function("main_window", &StageMainWindow));
            host.Insert(globals);
        });
        EXPECT_TRUE(Run("main = main_window()"));
    }
    ~GuiListsScript() override
    {
        EXPECT_TRUE(Run("main = nil"));
        Collect();
        App->GetWidgetManager().Clear();
        m_Main.reset();
        App.reset();
        g_Stage = Stage();
        qvtest::UseSteadyClock();
        qv::core::CTextureManager::Instance().DeleteAllGLTextures();
    }

    std::shared_ptr<qvtest::CallLog> Log = std::make_shared<qvtest::CallLog>();
    qvtest::CFakePlatform Platform{Log};
    std::unique_ptr<qv::core::CApplication> App;

private:
    qv::gui::test::CTestFont m_Font{20};
    qv::graphics::CRenderer m_Renderer;
    std::unique_ptr<qv::core::CSettings> m_MainDocument;
    WindowPtr m_Main;
};

class GuiListsScriptCase : public GuiListsScript, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(GuiListsScriptCase, Passes)
{
    ASSERT_TRUE(RunScript("tests/qv/gui/scripts/bind_gui_lists.lua"));
    EXPECT_TRUE(Run(std::string(GetParam()) + "() test.collect()"));
}

INSTANTIATE_TEST_SUITE_P(
    Lua, GuiListsScriptCase,
    ::testing::Values("test_list_constants_and_construction", "test_list_lines_find_and_get", "test_list_heights",
                      "test_list_selection_and_removal", "test_list_click_selects_a_line", "test_scroll_values",
                      "test_scroll_arrows_by_click", "test_scroll_handler_that_sets_the_value_again", "test_slider",
                      "test_table_rows_and_cells", "test_ragged_table", "test_table_click_and_title", "test_tab_panels",
                      "test_radio_group", "test_progress_bar", "test_lua_widget_draws_and_handles_input",
                      "test_lua_widget_answers", "test_lua_widget_lookup_cache_and_instances",
                      "test_tool_tip_helper", "test_tool_tip_only_in_the_top_window"));

TEST_F(GuiListsScript, TheHoveredLineFollowsARemovalBeforeIt)
{
    ASSERT_TRUE(RunScript("tests/qv/gui/scripts/bind_gui_lists.lua"));
    ASSERT_TRUE(Run(R"(
        list = qv.gui.CListWidget(qv.graphics.CImage("img100x50"), nil, test_font(), "hover", 0, 0)
        main.AddWidget(list)
        list.SetOffset(100, 100)
        list.SetSize(200, 100)
        for _, t in ipairs({ "a", "b", "c", "d", "e" }) do list.AddLine(t) end
        move(150, 100 + 3 * 20 + 5)
    )"));
    auto* list = dynamic_cast<CListWidget*>(StageMainWindow()->GetWidget("hover").get());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetOverLine(), 3);
    ASSERT_TRUE(Run("list.RemoveLine(1)"));
    EXPECT_EQ(list->GetOverLine(), 2) << "the line under the pointer keeps its hover";
    ASSERT_TRUE(Run("list.RemoveLine(2)"));
    EXPECT_EQ(list->GetOverLine(), -1) << "the hovered line itself is gone";
    ASSERT_TRUE(Run("move(150, 100 + 2 * 20 + 5) list.RemoveLine(0) list.RemoveLine(0)"));
    EXPECT_EQ(list->GetOverLine(), 0);
    ASSERT_TRUE(Run("list.ClearLines()"));
    EXPECT_EQ(list->GetOverLine(), -1);
    EXPECT_EQ(list->GetSelectedLine(), -1);
}

// A Lua widget whose state is destroyed falls back to the plain widget, and
// takes up a new state of the same id with fresh lookups.
TEST_F(GuiListsScript, ALuaWidgetOutlivesItsLuaState)
{
    auto other = std::make_unique<qv::lua::CLua>("lists_other", false);
    qv::lua::BindQV(*other);
    ASSERT_TRUE(other->Run("Other = { DoUpdate = function(w) seen = (seen or 0) + 1 return true end }"));
    ASSERT_TRUE(Run(R"(
        lw = qv.gui.CLuaWidget("other", 0, 0)
        lw.SetLua("lists_other")
        lw.SetOverloadTable("Other")
        main.AddWidget(lw)
        frame()
    )"));
    auto* widget = dynamic_cast<CLuaWidget*>(StageMainWindow()->GetWidget("other").get());
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->GetLua(), other.get());
    ASSERT_TRUE(other->Run("assert(seen == 1)"));

    other.reset();
    EXPECT_EQ(widget->GetLua(), nullptr);
    ASSERT_TRUE(Run("frame() frame()"));
    EXPECT_EQ(widget->GetHandlerCacheState(CLuaHandlers::HandlerDoUpdate), CLuaHandlers::HandlerNotLookedUp)
        << "without a state nothing is looked up";

    auto again = std::make_unique<qv::lua::CLua>("lists_other", false);
    qv::lua::BindQV(*again);
    ASSERT_TRUE(again->Run("Other = { DoUpdate = function(w) seen = 'again' return true end }"));
    ASSERT_TRUE(Run("frame()"));
    EXPECT_EQ(widget->GetLua(), again.get());
    ASSERT_TRUE(again->Run("assert(seen == 'again')"));
    EXPECT_TRUE(TakeReports().empty());
    ASSERT_TRUE(Run("lw = nil"));
}

} // namespace
