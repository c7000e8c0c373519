// The common controls from scripts: the functions of
// tests/qv/gui/scripts/bind_gui_controls.lua build each control, put it into
// the main window (a scripted window whose handler table "win" records the
// actions it receives) and drive it with synthetic SDL input through the
// widget manager, or call it directly.
//
// Globals the script finds besides the engine API:
//   main_window()           the scripted main window (1024 x 768)
//   test_font()             a monospaced font (8 pixels a character, 20 high)
//   load_combo(combo)       loads a combo box from a template with five lines
//   mouse_move(x, y), mouse_down(x, y), mouse_up(x, y), click(x, y)
//   type_text(utf8), press_key(sdl_key_code)
#include "ControlTestSupport.h"
#include "EditTestSupport.h"
#include "GuiTestSupport.h"
#include "linux/StandaloneApplication.h"
#include "qv/core/Application.h"
#include "qv/gui/ComboBoxWidget.h"
#include "qv/gui/LabelText.h"
#include "qv/gui/Window.h"
#include "qv/gui/WidgetManager.h"
#include "qv/lua/BindingFixture.h"
#include "support/FakePlatform.h"
#include "support/SdlMouse.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

using namespace qv::gui;

// The script functions are plain function pointers without a context argument, so they reach the
// fixture through these globals. The ControlScript constructor fills them and its destructor
// clears them; calling a helper outside that span would use null pointers. g_App and g_Font only
// borrow, while g_Main and g_ComboDoc own.
qv::core::CApplication* g_App = nullptr;
WindowPtr g_Main;
const qv::graphics::CFont* g_Font = nullptr;
std::unique_ptr<qv::core::CSettings> g_ComboDoc;

const qv::graphics::CFont* FindFont(const char* id)
{
    // Answers the one font id that the combo's label and list templates name; any other id gets
    // null.
    return std::strcmp(id, "ctl_font") == 0 ? g_Font : nullptr;
}

CWindow* MainWindow()
{
    return g_Main.get();
}

const qv::graphics::CFont* TestFont()
{
    return g_Font;
}

// What a window template gives a combo box: caption, button, list font and
// five lines, the first selected.
void LoadCombo(CComboBoxWidget& combo)
{
    const qv::core::CSettingsGroup& top = g_ComboDoc->GetFirstChild();
    combo.Load(top.GetChild("combobox_widget"), top.GetChild("templates"));
}

void Send(const qv::core::EventRecord& record)
{
    g_App->GetWidgetManager().OnEvent(&record);
}

void MouseMove(int x, int y)
{
    Send(qvtest::SdlMouse(SDL_MOUSEMOTION, x, y));
}
void MouseDown(int x, int y)
{
    Send(qvtest::SdlMouse(SDL_MOUSEBUTTONDOWN, x, y));
}
void MouseUp(int x, int y)
{
    Send(qvtest::SdlMouse(SDL_MOUSEBUTTONUP, x, y));
}
void Click(int x, int y)
{
    // The move goes first so that the widgets see the pointer arrive before the button goes down,
    // as with a real mouse.
    MouseMove(x, y);
    MouseDown(x, y);
    MouseUp(x, y);
}

void TypeText(const std::string& utf8)
{
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    // The event was zeroed and one byte is held back, so the text stays terminated. SDL's buffer
    // holds 32 bytes: of 40 ASCII characters the first 31 arrive and the rest are dropped, so
    // longer text needs several calls.
    std::strncpy(e.text.text, utf8.c_str(), sizeof e.text.text - 1);
    Send(qv::core::CStandaloneApplicationLinux::TranslateEvent(e));
}

// Sends a key-down and a key-up for one key code, with no modifiers set. No SDL_TEXTINPUT event is
// made, so scripts enter characters with type_text.
void PressKey(int sym)
{
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = sym;
    Send(qv::core::CStandaloneApplicationLinux::TranslateEvent(e));
    // Only the type changes; the key code set above carries over to the release.
    e.type = SDL_KEYUP;
    Send(qv::core::CStandaloneApplicationLinux::TranslateEvent(e));
}

// Runs one Lua function per test against a fresh application, main window and Lua-visible globals.
// The test parameter is the name of the function to call.
class ControlScript : public qvtest::BindingTest, public ::testing::WithParamInterface<const char*>
{
protected:
    ControlScript()
    {
        test::ControlTextures();
        // Members are built before the constructor body runs, so the font is already complete
        // here. The pointer stays good until the members are destroyed, after the destructor body
        // has cleared it.
        g_Font = &m_Font.Font;
        SetLabelTextCalls(LabelTextCalls{&FindFont, nullptr, nullptr, nullptr});
        // The combo names template "ct", which in turn names "b" for the button, "lt" for the
        // caption and "lt2" for the list. The ids must match, and "button20x24" must be a texture
        // that ControlTextures registered.
        g_ComboDoc = test::ParseXml(R"(<doc><combobox_widget id="combo" combobox_template="ct" list_height="5">
                <strings><string text="zero"/><string text="one"/><string text="two"/><string text="three"/>
                  <string text="four"/></strings></combobox_widget>
            <templates>
              <combobox_template id="ct" button_template="b" label_template="lt" list_template="lt2"/>
              <button_template id="b" image="button20x24"/>
              <label_template id="lt" font="ctl_font"/>
              <list_template id="lt2" font="ctl_font"/>
            </templates></doc>)");

        m_App = std::make_unique<qv::core::CApplication>(std::make_unique<qvtest::CRecordingHooks>(m_Log));
        m_App->SetSystemIntegration(&m_Platform);
        g_App = m_App.get();
        g_Main = new CWindow();
        g_Main->SetSize(1024, 768);
        // Keeps a press followed by a move from shifting the window, which would put the scripts'
        // fixed coordinates off target.
        g_Main->SetCanDrag(false);
        g_Main->SetLua(&Lua());
        g_Main->SetLuaOverloadTable("win");
        CWidgetManager& manager = m_App->GetWidgetManager();
        // The viewport has the window's size and a scale of 1, so a script's mouse_move(150, 40)
        // means that same point in the window.
        manager.SetViewport(0, 0, 1024, 768, qv::misc::Vector<float>(1.0f, 1.0f));
        manager.SetMainWindow(g_Main);
        // The manager switches main windows during an update, so without this call the first
        // events would not reach the new window.
        manager.Update();

        // The empty namespace name makes these functions Lua globals, so scripts call click(x, y)
        // without a prefix.
        Declare([](qvbind::CHost& host) {
            using namespace qvbind;
            i::Namespace* globals = NewNamespace("");
            AddFunction(globals, Function("main_window", &MainWindow));
            AddFunction(globals, Function("test_font", &TestFont));
            AddFunction(globals, Function("load_combo", &LoadCombo));
            AddFunction(globals, Function("mouse_move", &MouseMove));
            AddFunction(globals, Function("mouse_down", &MouseDown));
            AddFunction(globals, Function("mouse_up", &MouseUp));
            AddFunction(globals, Function("click", &Click));
            AddFunction(globals, Function("type_text", &TypeText));
            AddFunction(globals, Function("press_key", &PressKey));
            host.Insert(globals);
        });
    }
    ~ControlScript() override
    {
        // Teardown order matters. Script-held objects are collected while the application still
        // exists, then the manager and g_Main let go of the window. The second collection picks up
        // what that release left to Lua, and only then does the application go.
        Collect();
        m_App->GetWidgetManager().Clear();
        g_Main.reset();
        Collect();
        m_App.reset();
        g_App = nullptr;
        g_ComboDoc.reset();
        // Removes FindFont from the label code before the font it hands out is cleared.
        ResetLabelTextCalls();
        g_Font = nullptr;
    }

private:
    // Declaration order matters: both environment settings use m_Dir's path, and m_Platform takes
    // m_Log. Destruction runs in reverse, so the environment is restored before the folder object
    // goes, and the working directory comes last.
    qvtest::RestoreWorkingDirectory m_Cwd;
    qvtest::CTempDir m_Dir;
    qvtest::CScopedEnv m_DataEnv{"QV_DATA_DIR", m_Dir.Path()};
    qvtest::CScopedEnv m_XdgEnv{"XDG_DATA_HOME", m_Dir.Path() + "/xdg"};
    test::CTestFont m_Font{20};
    std::shared_ptr<qvtest::CallLog> m_Log = std::make_shared<qvtest::CallLog>();
    qvtest::CFakePlatform m_Platform{m_Log};
    std::unique_ptr<qv::core::CApplication> m_App;
};

TEST_P(ControlScript, Passes)
{
    // Loading the script defines the test functions, so a failure here stops the test before a
    // missing name is called.
    ASSERT_TRUE(RunScript("tests/qv/gui/scripts/bind_gui_controls.lua"));
    // For "test_clip_widget" the chunk is "test_clip_widget() test.collect()". Collecting after
    // the function has returned lets its locals be freed too, and an error in the function skips
    // the collection.
    EXPECT_TRUE(Run(std::string(GetParam()) + "() test.collect()"));
}

// Each string must be the name of a global function in the script; a function added there runs as
// a test only once it is listed here.
INSTANTIATE_TEST_SUITE_P(
    Lua, ControlScript,
    ::testing::Values("test_image_widget", "test_image_widget_views_and_stretch",
                      "test_image_widget_keeps_a_texture_the_script_dropped", "test_label_widget",
                      "test_label_font_scale_and_fit", "test_clip_widget", "test_button_by_mouse",
                      "test_button_direct_calls", "test_button_keeps_the_label_it_adopted", "test_checkbox_by_mouse",
                      "test_checkbox_direct_calls", "test_combo_box_by_mouse", "test_combo_box_lines",
                      "test_combo_box_without_template", "test_edit_by_keyboard", "test_edit_direct_calls",
                      "test_enumeration_numbers_out_of_range", "test_notifications_cannot_recurse_without_end",
                      "test_a_normalising_handler_settles"));

} // namespace
