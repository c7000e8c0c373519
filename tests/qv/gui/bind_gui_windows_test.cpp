// qv.gui windows, effects and the widget manager from scripts: the functions
// of tests/qv/gui/scripts/bind_gui_windows.lua on a hand-ticked clock, and on
// the C++ side a scripted window whose overload table receives input and
// child actions, modal dialogs on the fake platform and the nesting bound.
#include "WindowTestSupport.h"
#include "linux/StandaloneApplication.h"
#include "qv/core/TimeManager.h"
#include "support/TestClock.h"
#include "qv/lua/BindingFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace qv::gui;
using qv::core::CTimeManager;

// The hand-driven time in milliseconds. It is a global because the clock function and the
// functions bound for Lua have no fixture to read it from.
double g_Now = 0.0;
CTimeManager* g_Manager = nullptr;

// A counted reference, so it has to be released before the time manager it came from is destroyed.
qv::core::GroupTimerPtr g_Group;

// The group of the effects' timers on the hand-ticked manager.
qv::core::CGroupTimer* EffectsGroup()
{
    return g_Group.get();
}

// Moves the clock and ticks the manager in one step, so a script sees its timers change as soon as
// the call returns. From 1000, Advance(20) gives 1020.
void Advance(float ms)
{
    g_Now += ms;
    g_Manager->Tick();
}

// The engine's application on the fake platform (so windows find their
// platform), a time manager on a clock the script advances, and the host.
class GuiWindowScript : public qvtest::BindingTest
{
protected:
    GuiWindowScript()
    {
        g_Now = 1000.0;
        // Installed before the manager is created, so the manager starts on the test's time and
        // not on the real clock.
        CTimeManager::SetClock([] { return g_Now; });
        m_Time = std::make_unique<CTimeManager>();
        g_Manager = m_Time.get();
        g_Group = m_Time->AttachGroupTimer("gui_effects");
        Advance(20); // absorbs the manager's initial pause offset
        // The hooks and the fake platform write to the same log, so Count can look for entries
        // from either.
        App = std::make_unique<qv::core::CApplication>(std::make_unique<qvtest::CRecordingHooks>(Log));
        // Only the address is handed over. Platform is declared before App and therefore outlives
        // it.
        App->SetSystemIntegration(&Platform);
        Declare([](qvbind::CHost& host) {
            qvbind::i::Namespace* globals = qvbind::NewNamespace("");
            qvbind::AddFunction(globals, qvbind::Function("advance", &Advance));
            qvbind::AddFunction(globals, qvbind::Function("effects_group", &EffectsGroup));
            host.Insert(globals);
        });
    }
    ~GuiWindowScript() override
    {
        // Script objects are collected while the application and the timers still exist. Then the
        // widget manager is emptied, the application goes, and the timer group is released before
        // its manager. The steady clock comes back last, so later tests do not run on g_Now.
        Collect();
        App->GetWidgetManager().Clear();
        App.reset();
        g_Group.reset();
        g_Manager = nullptr;
        m_Time.reset();
        qvtest::UseSteadyClock();
    }

    // Counts entries equal to the whole text. An entry that merely contains it is not counted.
    long Count(const char* entry) const { return std::count(Log->begin(), Log->end(), entry); }

    std::shared_ptr<qvtest::CallLog> Log = std::make_shared<qvtest::CallLog>();
    qvtest::CFakePlatform Platform{Log};
    std::unique_ptr<qv::core::CApplication> App;

private:
    std::unique_ptr<CTimeManager> m_Time;
};

class GuiWindowScriptCase : public GuiWindowScript, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(GuiWindowScriptCase, Passes)
{
    // Loads the function definitions only; the test itself is the call on the next line.
    ASSERT_TRUE(RunScript("tests/qv/gui/scripts/bind_gui_windows.lua"));
    EXPECT_TRUE(Run(std::string(GetParam()) + "() test.collect()"));
}

INSTANTIATE_TEST_SUITE_P(Lua, GuiWindowScriptCase,
                         ::testing::Values("test_effect_flags", "test_position_effect_moves_then_is_dropped",
                                           "test_set_dead_removes_the_effect_at_the_next_update",
                                           "test_colour_effect_fades_alpha", "test_window_basics",
                                           "test_child_window_replacement_and_kinds"));

// A scripted window: handler table "dlg" in the test host.
WindowPtr g_Window;

// Hands out a plain pointer, while g_Window keeps the window alive.
CWindow* TheWindow()
{
    return g_Window.get();
}

class ScriptedWindow : public GuiWindowScript
{
protected:
    // The base constructor has already run, so the application exists before the window is made.
    // This Declare adds to the functions declared there.
    ScriptedWindow()
    {
        g_Window = new CWindow();
        g_Window->SetLua(&Lua());
        g_Window->SetLuaOverloadTable("dlg");
        Declare([](qvbind::CHost& host) {
            qvbind::i::Namespace* globals = qvbind::NewNamespace("");
            qvbind::AddFunction(globals, qvbind::Function("the_window", &TheWindow));
            host.Insert(globals);
        });
    }
    // Runs before the base destructor, so the window is gone before the application is taken down.
    ~ScriptedWindow() override { g_Window.reset(); }
};

TEST_F(ScriptedWindow, HandlersGetInputAndActionsAndSuperReachesTheEngineOnce)
{
    // The script handler calls SuperOnChar, which must go to the engine's own code and not back
    // into dlg.OnChar. If it came back, calls would hold more than the two expected entries. The
    // character 'a' arrives as the number 97.
    ASSERT_TRUE(Run(R"(
        calls = {}
        dlg = {}
        function dlg.OnChar(w, ch, state, extra, broadcast)
          calls[#calls + 1] = "char " .. ch
          test.eq(w.IsCanDrag(), true)
          return w.SuperOnChar(ch, state, extra, broadcast)
        end
        function dlg.OnChildAction(w, action, sender)
          calls[#calls + 1] = action .. " from " .. sender.GetId().c_str()
        end
    )"));
    WidgetPtr child = new CWidget("button", 0, 0);
    g_Window->AddWidget(child);
    EXPECT_FALSE(g_Window->OnChar('a', 0, 0, false)) << "no child wants the character";
    g_Window->OnChildAction("clicked", child.get());
    ASSERT_TRUE(Run(R"(
        test.eq(#calls, 2, "the handler is not re-entered by its Super call")
        test.eq(calls[1], "char 97")
        test.eq(calls[2], "clicked from button")
    )"));
}

TEST_F(ScriptedWindow, SuperMouseDownNeverStartsADrag)
{
    g_Window->SetSize(100, 100);
    // The point (5, 5) lies inside the 100 x 100 window, so the false result does not come from
    // missing it.
    ASSERT_TRUE(Run(R"(
        local w = the_window()
        test.eq(w.SuperOnMouseDown(qv.misc.IntVector(5, 5), 0, 0, false), false)
    )"));
    EXPECT_FALSE(g_Window->IsDragging());
}

TEST_F(ScriptedWindow, AHandlerDefinedAfterTheFirstLookUpIsFoundAfterLoad)
{
    // No dlg table exists yet. This call matters for its side effect: the window remembers that it
    // found no handler.
    EXPECT_FALSE(g_Window->OnKeyDown(1, 0, 0, false));
    ASSERT_TRUE(Run(R"(
        dlg = { OnKeyDown = function(w, key) return key == 1 end }
    )"));
    EXPECT_FALSE(g_Window->OnKeyDown(1, 0, 0, false)) << "the first look-up is cached";
    // The template names the fixture's own state, so after Load the window looks in the same dlg
    // table as before.
    std::unique_ptr<qv::core::CSettings> doc =
        qv::gui::test::ParseXml(R"(<doc><window lua="binding_test" lua_overload_table="dlg"/><templates/></doc>)");
    // A reference into doc, which must therefore stay alive until Load has returned.
    const qv::core::CSettingsGroup& top = doc->GetFirstChild();
    g_Window->Load(top.GetFirstChild(), top.GetChild("templates"));
    EXPECT_TRUE(g_Window->OnKeyDown(1, 0, 0, false)) << "Load forgets the cached look-ups";
}

// A window whose template names a state a script made holds the name, not the
// state: once the script drops the state and it is collected, the window's
// handlers find nothing instead of reading the freed state, and a state made
// anew under that name is found again.
TEST_F(ScriptedWindow, AWindowFindsTheStateItsTemplateNamesAtEachUseAndOutlivesIt)
{
    // Kept as text because it runs twice, the second time to make a new state under the same name.
    // The global made is the script's hold on the state. The handler accepts only key 7.
    const char* makeHost = R"(
        made = qv.lua.CLua("window_host", false)
        qv.lua.BindQV(made)
        assert(made.Run(std.string("dlg = { OnKeyDown = function(w, key) return key == 7 end }")))
    )";
    ASSERT_TRUE(Run(makeHost));
    std::unique_ptr<qv::core::CSettings> doc =
        qv::gui::test::ParseXml(R"(<doc><window lua="window_host" lua_overload_table="dlg"/><templates/></doc>)");
    const qv::core::CSettingsGroup& top = doc->GetFirstChild();
    g_Window->Load(top.GetFirstChild(), top.GetChild("templates"));
    EXPECT_TRUE(g_Window->OnKeyDown(7, 0, 0, false)) << "the handler runs in the state the template names";

    // Two collections, because Lua runs finalizers in one cycle and frees the finalized objects in
    // a later one.
    ASSERT_TRUE(Run("made = nil collectgarbage() collectgarbage()"));
    ASSERT_EQ(qv::lua::CLua::GetLua("window_host"), nullptr) << "the script's state was collected";
    EXPECT_EQ(g_Window->GetLua(), nullptr);
    EXPECT_FALSE(g_Window->OnKeyDown(7, 0, 0, false));
    // These two calls return nothing to check. They pass if the window copes with having no state,
    // and with a null sender.
    g_Window->OnChildAction("clicked", nullptr);
    g_Window->DoUpdate();

    // There is no second Load here, so finding the handler again shows that the window searches by
    // name at each use.
    ASSERT_TRUE(Run(makeHost));
    EXPECT_TRUE(g_Window->OnKeyDown(7, 0, 0, false)) << "a state made anew under the name is found";
    // Leaves no state named window_host behind for later tests.
    ASSERT_TRUE(Run("made = nil collectgarbage() collectgarbage()"));
}

TEST_F(GuiWindowScript, DoModalShowsTheDialogAndReturnsItsResult)
{
    // Both results are stored while the dialog is attached but before any loop runs. Each EndModal
    // reaches the platform, which explains the count of 2. main and dlg are globals because the
    // second script uses them again.
    ASSERT_TRUE(Run(R"(
        main = qv.gui.CWindow()
        dlg = qv.gui.CWindow()
        main.AddChildWindow(dlg)
        dlg.EndModal(1)
        dlg.EndModal(2)
        main.RemoveChildWindow()
    )"));
    EXPECT_EQ(2, Count("platform.EndModalLoop"));
    // Cleared so that the next count covers DoModal alone.
    Log->clear();
    ASSERT_TRUE(Run(R"(
        test.eq(main.DoModal(dlg), 2, "the last result stored wins")
        test.eq(main.GetChildWindow().get(), nil)
    )"));
    EXPECT_EQ(1, Count("platform.RunModalLoop"));
}

TEST_F(GuiWindowScript, AStrayEndModalKeepsTheResultAndEndsNoLoop)
{
    // The window has no parent, so EndModal(4) is reported and asks the platform for nothing. The
    // 4 is stored all the same, and the later DoModal returns it.
    ASSERT_TRUE(Run(R"(
        local lone = qv.gui.CBaseWindow("lone")
        test.expect_report("not shown as a dialog", function() lone.EndModal(4) end)
        local main = qv.gui.CBaseWindow("main")
        test.eq(test.expect_no_report(function() return main.DoModal(lone) end), 4)
    )"));
    EXPECT_EQ(0, Count("platform.EndModalLoop"));
}

TEST_F(GuiWindowScript, DoModalWithAFullHostStackIsRefusedWithoutOverwritingMemory)
{
    std::vector<std::unique_ptr<qvbind::CurrentHostScope>> scopes;
    // Stops with two slots still free, so the script itself can start and it is DoModal that runs
    // into the limit.
    while (qvbind::CHost::GetCurrentHostDepth() + 2 < qvbind::CHost::HostStackDepth)
        scopes.push_back(std::make_unique<qvbind::CurrentHostScope>(&Lua()));
    ASSERT_TRUE(RunAllowingReports(R"(
        local main, dlg = qv.gui.CBaseWindow("main"), qv.gui.CBaseWindow("dlg")
        result = main.DoModal(dlg)
    )"));
    std::vector<std::string> reports = TakeReports();
    // Exactly one report: the refusal must not bring further errors with it.
    ASSERT_EQ(1u, reports.size());
    EXPECT_NE(std::string::npos, reports[0].find("nested too deeply"));
    EXPECT_EQ(0, Count("platform.RunModalLoop"));
    scopes.clear();
}

// Set only while the keyboard test runs. The application owns the manager, so the pointer must not
// be used after that.
CWidgetManager* g_WidgetManager = nullptr;

CWidgetManager* WidgetManager()
{
    return g_WidgetManager;
}

TEST_F(GuiWindowScript, KeyboardStateComesFromTheWidgetManager)
{
    g_WidgetManager = &App->GetWidgetManager();
    Declare([](qvbind::CHost& host) {
        qvbind::i::Namespace* globals = qvbind::NewNamespace("");
        qvbind::AddFunction(globals, qvbind::Function("widget_manager", &WidgetManager));
        host.Insert(globals);
    });
    // The event takes the same translation as real input. The key is left Alt and the modifiers
    // hold left Shift and left Alt, so the script expects the sum of the Shift and Alt bits.
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_LALT;
    e.key.keysym.mod = KMOD_LSHIFT | KMOD_LALT;
    const qv::core::EventRecord record = qv::core::CStandaloneApplicationLinux::TranslateEvent(e);
    App->GetWidgetManager().OnEvent(&record);
    EXPECT_TRUE(Run(R"(
        local state = widget_manager().GetKeyboardState()
        test.eq(state, qv.gui.CBaseWidget.ShiftPressed + qv.gui.CBaseWidget.AltPressed)
    )"));
    g_WidgetManager = nullptr;
}

} // namespace
