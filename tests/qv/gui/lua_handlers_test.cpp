// Lua handlers of windows: lookup once per handler, fallbacks, result
// conversion and the error texts; and a demo window under the offscreen SDL
// driver whose widgets, clicked through synthetic SDL events, reach Lua.
#include <gtest/gtest.h>

#include <SDL.h>

#include "WindowTestSupport.h"
#include "linux/StandaloneApplication.h"
#include "qv/graphics/Renderer.h"
#include "qv/lua/Lua.h"
#include "qv/lua/lua_test_support.h"
#include "qv/lua/qvbind/Bind.h"
#include "support/GlContext.h"

using namespace qv::gui;
using namespace qv::gui::test;
// Drives windows through the window manager and checks which calls reach Lua, what the window does
// with the results and what is logged when a call fails. The fixture binds a few classes into a
// Lua state, runs a script with a log table and loads a window that refers to the state by name;
// handlers write to the table and tests read it back as one string. A window remembers whether a
// handler exists until its overload table is set again, so a function defined after a failed
// lookup stays unseen until then. The last test runs a whole application and clicks its widgets
// with SDL events pushed from the frame callback.
typedef qv::misc::Vector<int> P;

namespace {


/// The few classes the handlers pass, bound the way the GUI bindings bind them.
void DeclareGuiClasses(qv::lua::CLua& lua)
{
    using namespace qvbind;
    BeginDeclarations(&lua);
    i::Namespace* ns = NewNamespace("test_gui");
    i::CCl<CWindow>* window = Class<CWindow>("CWindow");
    window->Method("IsCanDrag", &CWindow::IsCanDrag);
    i::CCl<CWidget>* widget = Class<CWidget>("CWidget");
    widget->Method("GetLayer", &CWidget::GetLayer);
    i::CCl<qv::misc::Vector<int>>* point = Class<qv::misc::Vector<int>>("Point");
    point->Member("X", &qv::misc::Vector<int>::X).Member("Y", &qv::misc::Vector<int>::Y);
    AddClass(ns, window);
    AddClass(ns, widget);
    AddClass(ns, point);
    // This has to happen between BeginDeclarations and EndDeclarations, since the namespace goes
    // to the host that is declaring at that moment.
    CHost::GetDeclaringHost()->Insert(ns);
    EndDeclarations();
}

std::string Global(qv::lua::CLua& lua, const char* expr)
{
    // The expression is stored in a global as a string, so a nil result comes back as "nil" and
    // calls such as table.concat work too.
    lua.Run(std::string("__probe = tostring(") + expr + ")");
    lua_State* L = lua.GetLuaState();
    lua_getglobal(L, "__probe");
    std::string out = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
    // Takes the value off again, so that repeated probes leave the Lua stack as they found it.
    lua_pop(L, 1);
    return out;
}

// Only OnKeyDown is defined here. The tests rely on the other handlers being absent at first and
// add the ones they need. Returning true marks the key as handled.
const char* const kHandlersScript = R"(
log = {}
function note(text) log[#log + 1] = text end
ui = { win = {} }
function ui.win.OnKeyDown(w, key, state, extra, b)
    note("key " .. key .. " " .. state .. " " .. tostring(b) .. " " .. type(w))
    return true
end
)";

} // namespace

class LuaHandlersTest : public AppFixture
{
protected:
    // The name given to the state is the one the window's "lua" attribute refers to.
    LuaHandlersTest() : Lua("ui_test", false)
    {
        DeclareGuiClasses(Lua);
        EXPECT_TRUE(Lua.Run(std::string(kHandlersScript)));
        // The child covers x 10 to 50 and y 10 to 30. A press at (15, 15) therefore hits it and
        // raises "pressed", while (100, 150) reaches the bare window.
        Win = LoadWindow("<window id=\"w\" lua=\"ui_test\" lua_overload_table=\"ui.win\" width=\"300\" height=\"200\">"
                         "  <recorder_widget abs_pos=\"true\" id=\"b1\" layer=\"7\" x=\"10\" y=\"10\" width=\"40\" height=\"20\" action=\"pressed\"/>"
                         "</window>",
                         &Doc);
        Win->SetSize(300, 200);
        Show(Win);
    }
    std::string Log() { return Global(Lua, "table.concat(log, '|')"); }

    // Declared before the document and the window, and so destroyed after them.
    qv::lua::CLua Lua;
    std::unique_ptr<qv::core::CSettings> Doc;
    WindowPtr Win;
};

TEST_F(LuaHandlersTest, OnlyTheDefinedHandlerGoesToLuaAndEachIsLookedUpOnce)
{
    ASSERT_EQ(Win->GetLua(), &Lua);
    EXPECT_EQ(Win->GetHandlerPath(CLuaHandlers::HandlerOnKeyDown), "ui.win.OnKeyDown");
    Manager().OnKeyDown(QV_ESC, CBaseWidget::ShiftPressed, 0);
    // 10014 is the code of QV_ESC, 1 the shift state and false the last argument; the window
    // itself arrives as userdata.
    EXPECT_EQ(Log(), "key 10014 1 false userdata");
    EXPECT_EQ(Win->GetHandlerCache(CLuaHandlers::HandlerOnKeyDown), CLuaHandlers::HandlerPresent);

    // The table has no OnChar yet, and the failed lookup is remembered as absent.
    Manager().OnChar('x', 0, 0);
    EXPECT_EQ(Win->GetHandlerCache(CLuaHandlers::HandlerOnChar), CLuaHandlers::HandlerAbsent);
    Lua.Run(std::string("function ui.win.OnChar() note('char') return true end"));
    Manager().OnChar('x', 0, 0);
    EXPECT_EQ(Log(), "key 10014 1 false userdata") << "a function added later is not seen";

    // Setting the table again, even under the same name, forgets the remembered lookups, so the
    // next character finds the new function.
    Win->SetLuaOverloadTable("ui.win");
    Manager().OnChar('x', 0, 0);
    EXPECT_EQ(Log(), "key 10014 1 false userdata|char");
}

TEST_F(LuaHandlersTest, MouseResultsConvertAndFailuresAreReported)
{
    LuaReports reports;
    // The handler returns the global "answer", so the test can change its result without defining
    // the function again.
    Lua.Run(std::string("function ui.win.OnMouseDown(w, p, button, state, b) note('down ' .. p.X .. ' ' .. p.Y .. ' ' .. button .. ' ' .. tostring(b)) return answer end"));

    // nil does not convert to the handler's result type. The call is logged as an error and counts
    // as not handled.
    Lua.Run(std::string("answer = nil"));
    Manager().OnMouseDown(P(100, 150), CBaseWidget::RightButton, 0);
    // The one press reaches the handler twice, with the last argument first false and then true.
    EXPECT_EQ(Log(), "down 100 150 1 false|down 100 150 1 true");
    ASSERT_FALSE(reports.LuaLog.empty());
    EXPECT_EQ(reports.LuaLog.front(),
              qvtest::LuaErrorEntry("CallLuaFunction: return value can't be converted to desired type."));
    EXPECT_TRUE(Win->IsDragging()) << "not handled: the drag starts on the window's background";
    // Ends the drag, so that the checks of IsDragging below speak of the later presses only.
    Manager().OnMouseUp(P(100, 150), CBaseWidget::LeftButton, 0);

    Lua.Run(std::string("answer = 1"));
    // 1 converts to true: the press is handled in Lua and the window does not start a drag.
    EXPECT_TRUE(Win->OnMouseDown(P(1, 1), CBaseWidget::LeftButton, 0, false));
    EXPECT_FALSE(Win->IsDragging());
    Lua.Run(std::string("answer = 0.5"));
    Win->OnMouseDown(P(300, 300), CBaseWidget::LeftButton, 0, false);
    EXPECT_FALSE(Win->IsDragging()) << "0.5 counts as 0, and the point lies outside";

    reports.LuaLog.clear();
    // The new function is used without setting the table again, because only the presence of a
    // handler is remembered, not the function itself.
    Lua.Run(std::string("function ui.win.OnMouseDown() error('boom') end"));
    // This runs the window's own handling without Lua, so it logs nothing. The single entry
    // counted below comes from the OnMouseDown call after it.
    EXPECT_FALSE(Win->SuperOnMouseDown(P(-1, -1), 0, 0, false));
    Win->OnMouseDown(P(-1, -1), CBaseWidget::LeftButton, 0, false);
    ASSERT_EQ(reports.LuaLog.size(), 1u);
    EXPECT_NE(reports.LuaLog[0].find("boom"), std::string::npos);
}

TEST_F(LuaHandlersTest, ChildActionsGoToTheTableOrTheActionScript)
{
    LuaReports reports;
    Lua.Run(std::string("function on_action(w, action, sender) note('script ' .. action .. ' ' .. type(sender)) end"));
    // A window can have both an overload table and an action script; while a table is set, the
    // script is not called, not even as a fallback.
    Win->SetActionScript("on_action");
    Manager().OnMouseDown(P(15, 15), CBaseWidget::LeftButton, 0);
    EXPECT_EQ(Log(), "") << "with a table only its OnChildAction counts, and it has none";
    EXPECT_EQ(Win->GetHandlerCache(CLuaHandlers::HandlerOnChildAction), CLuaHandlers::HandlerAbsent);

    // An empty name removes the table, and child actions then go to the action script.
    Win->SetLuaOverloadTable("");
    Manager().OnMouseDown(P(15, 15), CBaseWidget::LeftButton, 0);
    EXPECT_EQ(Log(), "script pressed userdata");

    Lua.Run(std::string("function ui.win.OnChildAction(w, action, sender) note('table ' .. action .. ' ' .. type(w)) end"));
    // OnChildAction was remembered as absent earlier in this test, so the table has to be set
    // again before the new function is found.
    Win->SetLuaOverloadTable("ui.win");
    Manager().OnMouseDown(P(15, 15), CBaseWidget::LeftButton, 0);
    EXPECT_EQ(Log(), "script pressed userdata|table pressed userdata");

    Win->SetLuaOverloadTable("");
    // A name that cannot be resolved is logged with its full path, and the press goes on without a
    // handler.
    Win->SetActionScript("no_such.function");
    Manager().OnMouseDown(P(15, 15), CBaseWidget::LeftButton, 0);
    ASSERT_FALSE(reports.LuaLog.empty());
    EXPECT_EQ(reports.LuaLog.back(), qvtest::LuaErrorEntry("CallLuaFunction: error - can't find function no_such.function."));
}

TEST_F(LuaHandlersTest, HooksRunBeforeTheWindowsOwnWorkAndLongTableNamesWork)
{
    LuaReports reports;
    // The draw hook only compares its renderer with nil, because an object of a class that is not
    // bound arrives as nil and could not be used.
    Lua.Run(std::string("function ui.win.DoUpdate(w) note('update ' .. type(w)) end\n"
                        "function ui.win.DoDraw(w, r) note('draw ' .. tostring(r ~= nil)) end"));
    // Forgets any lookup made since the window was shown, when neither hook existed.
    Win->SetLuaOverloadTable("ui.win");
    Manager().Update();
    Manager().Draw(&App->GetRenderer());
    EXPECT_EQ(Log(), "update userdata|draw false") << "the renderer class is not bound in this state";
    EXPECT_TRUE(reports.LuaLog.empty());

    // Far beyond any fixed buffer: the name is built to its full length.
    const std::string longName(300, 'n');
    // The path is the table name, a dot and the handler name, here 300 + 8 = 308 characters.
    Lua.Run(longName + " = { OnKeyUp = function() note('long') return true end }");
    Win->SetLuaOverloadTable(longName);
    EXPECT_TRUE(Win->OnKeyUp(QV_UP, 0, 0, false));
    EXPECT_EQ(Global(Lua, "log[#log]"), "long");
}

// --- the demo window on the real SDL platform object (offscreen driver) ---

namespace {

class DemoApp : public qv::core::CApplication
{
public:
    std::function<void(int)> OnFrame;
    int Frames = 0;
    void DoUpdate() override
    {
        // Counted before the callback, so the first frame is number 1.
        ++Frames;
        if (OnFrame)
            OnFrame(Frames);
    }
};

} // namespace

TEST(DemoWindow, SyntheticClicksReachTheLuaHandler)
{
    qvtest::PinGlLibraries();
    qvtest::RestoreWorkingDirectory cwd;
    qvtest::CTempDir dir;
    // Both variables point at the temporary directory, so lookups through them do not reach the
    // user's own data.
    qvtest::CScopedEnv data("QV_DATA_DIR", dir.Path());
    qvtest::CScopedEnv xdg("XDG_DATA_HOME", dir.Path());
    RegisterWindowTestWidgets();
    Events().clear();
    {
        DemoApp app;
        qv::core::CStandaloneApplicationLinux platform;
        app.SetSystemIntegration(&platform);
        ASSERT_TRUE(app.Init()) << SDL_GetError();
        ASSERT_TRUE(app.ChangeScreenMode(false, true, 512, 384));

        // The state has to exist under this name before the window below refers to it with its
        // "lua" attribute.
        qv::lua::CLua lua("demo", false);
        DeclareGuiClasses(lua);
        ASSERT_TRUE(lua.Run(std::string("clicks = {}\n"
                                        "function on_demo_action(w, action, sender)\n"
                                        "  clicks[#clicks + 1] = type(w) .. ':' .. action .. ':' .. type(sender)\n"
                                        "end")));
        std::unique_ptr<qv::core::CSettings> doc;
        WindowPtr win = LoadWindow("<window id=\"demo\" lua=\"demo\" on_action_script=\"on_demo_action\">"
                                   "  <recorder_widget abs_pos=\"true\" id=\"play\" layer=\"1\" x=\"100\" y=\"100\" width=\"200\" height=\"60\" action=\"play\"/>"
                                   "  <recorder_widget abs_pos=\"true\" id=\"options\" layer=\"2\" x=\"100\" y=\"200\" width=\"200\" height=\"60\" action=\"options\"/>"
                                   "  <recorder_widget abs_pos=\"true\" id=\"quit\" layer=\"3\" x=\"100\" y=\"300\" width=\"200\" height=\"60\" action=\"quit\"/>"
                                   "  <label_widget abs_pos=\"true\" id=\"title\" x=\"100\" y=\"20\" width=\"200\" height=\"40\" text=\"Demo\"/>"
                                   "</window>",
                                   &doc);
        const qv::misc::Vector<int> source = app.GetRenderer().GetSourceResolution();
        // The window covers the whole virtual screen, so the click at (50, 50) still falls on it,
        // beside all of its widgets.
        win->SetSize(static_cast<float>(source.X), static_cast<float>(source.Y));
        app.SetMainWindow(win);

        // Window pixels of a virtual-screen point, as the renderer maps them.
        auto pixel = [&app](int x, int y) {
            // The half moves the point to the middle of its virtual pixel before the cast cuts the
            // fraction off. With a scale of 0.5 and no border, x = 150 becomes 150.5 x 0.5 =
            // 75.25, so pixel 75.
            const qv::misc::Rect<float> active = app.GetRenderer().GetActiveRect();
            const qv::misc::Vector<float>& scale = app.GetRenderer().GetScale();
            return P(static_cast<int>(active.X + (static_cast<float>(x) + 0.5f) * scale.X),
                     static_cast<int>(active.Y + (static_cast<float>(y) + 0.5f) * scale.Y));
        };
        auto click = [&](int x, int y) {
            const P at = pixel(x, y);
            for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP})
            {
                SDL_Event e;
                // Fields that are not set below have to be zero, since SDL hands the event on as
                // it is.
                SDL_zero(e);
                e.type = type;
                e.button.windowID = SDL_GetWindowID(platform.GetWindow());
                e.button.button = SDL_BUTTON_LEFT;
                e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
                e.button.x = at.X;
                e.button.y = at.Y;
                // SDL_PushEvent returns 1 when the event was queued, 0 when a filter dropped it
                // and a negative value on an error. A failed assertion leaves only this lambda,
                // not the test.
                ASSERT_EQ(SDL_PushEvent(&e), 1);
            }
        };
        app.OnFrame = [&](int frame) {
            // The clicks are queued from inside an update and handled when SDL events are next
            // read. Stopping at frame 8 leaves several frames for the eight events.
            if (frame == 3)
            {
                // The order differs from the order of the widgets in the window, so the log proves
                // that the events arrive in the order they were pushed.
                click(150, 120);  // play
                click(150, 330);  // quit
                click(50, 50);    // the background: nothing
                click(150, 220);  // options
            }
            if (frame == 8)
                app.Stop();
        };
        // Returns only after Stop was called in frame 8, so the clicks have been handled when the
        // log is read.
        app.Run();
        EXPECT_EQ(app.GetMainWindow(), win);
        EXPECT_EQ(Global(lua, "table.concat(clicks, '|')"), "userdata:play:userdata|userdata:quit:userdata|userdata:options:userdata");
        // Called while the platform object and the Lua state still exist. Locals are destroyed in
        // reverse order, so both would be gone before the application's own destructor runs.
        app.DoShutdown();
    }
}

