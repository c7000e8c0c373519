// The widget manager: main-window switching, drawing rules, pointer mapping
// and clamping, and the translation of SDL events into engine key codes,
// characters and modifier states.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "WindowTestSupport.h"
#include "linux/StandaloneApplication.h"
#include "support/SdlMouse.h"
#include "qv/gui/ButtonWidget.h"
#include "qv/gui/Cursor.h"

using namespace qv::gui;
using namespace qv::gui::test;
typedef qv::misc::Vector<int> P;

namespace {

// Events go through the platform object's translation, as in the game.
using qv::core::CStandaloneApplicationLinux;

qv::core::EventRecord Key(bool down, SDL_Keycode sym, Uint16 mod = KMOD_NONE)
{
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    return CStandaloneApplicationLinux::TranslateEvent(e);
}

qv::core::EventRecord Text(const char* utf8)
{
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
    return CStandaloneApplicationLinux::TranslateEvent(e);
}

qv::core::EventRecord Mouse(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT, Uint32 state = 0)
{
    return qvtest::SdlMouse(type, x, y, button, state);
}

} // namespace

class WidgetManagerTest : public AppFixture
{
protected:
    WidgetManagerTest()
    {
        Main.reset(new CWindow());
        Main->SetSize(1024, 768);
        Focus.reset(new CRecorder("f", CWidget::BroadcastOnMouseWheel));
        Focus->SetSize(1024, 768);
        Focus->Answer = false; // lets clicks fall through to the window
        Main->AddWidget(Focus);
        Focus->SetChildFocused(Focus.get());
        Main->SetCanDrag(false);
        Show(Main);
        Events().clear();
    }

    std::vector<std::string> Send(const qv::core::EventRecord& r)
    {
        Events().clear();
        Manager().OnEvent(&r);
        std::vector<std::string> out;
        for (const std::string& e : Events())
            if (e != "f:focus" && e != "f:blur")
                out.push_back(e);
        return out;
    }

    WindowPtr Main;
    boost::intrusive_ptr<CRecorder> Focus;
};

TEST_F(WidgetManagerTest, KeyTranslationTable)
{
    typedef std::vector<std::string> L;
    // Keys that type no text: a key code (when there is one) and the engine's character.
    EXPECT_EQ(Send(Key(true, SDLK_ESCAPE)), L({"f:keydown 10014 0", "f:char 27 0"}));
    EXPECT_EQ(Send(Key(true, SDLK_TAB)), L({"f:keydown 10013 0", "f:char 9 0"}));
    EXPECT_EQ(Send(Key(true, SDLK_RETURN)), L({"f:keydown 10012 0", "f:char 13 0"}));
    EXPECT_EQ(Send(Key(true, SDLK_BACKSPACE)), L({"f:keydown 10011 0", "f:char 127 0"}));
    EXPECT_EQ(Send(Key(true, SDLK_LEFT)), L({"f:keydown 10000 0", "f:char 63234 0"}));
    EXPECT_EQ(Send(Key(true, SDLK_RIGHT)), L({"f:keydown 10001 0", "f:char 63235 0"}));
    EXPECT_EQ(Send(Key(true, SDLK_UP)), L({"f:keydown 10002 0", "f:char 63232 0"}));
    EXPECT_EQ(Send(Key(true, SDLK_DOWN)), L({"f:keydown 10003 0", "f:char 63233 0"}));
    EXPECT_EQ(Send(Key(true, SDLK_F1)), L({"f:keydown 10015 0", "f:char 63236 0"}));
    EXPECT_EQ(Send(Key(true, SDLK_F8)), L({"f:keydown 10022 0", "f:char 63243 0"}));
    EXPECT_EQ(Send(Key(true, SDLK_F9)), L({"f:keydown 10023 0", "f:char 63244 0"})) << "the platform's code";
    EXPECT_EQ(Send(Key(true, SDLK_F12)), L({"f:keydown 10026 0", "f:char 63247 0"}));
    EXPECT_EQ(Send(Key(false, SDLK_F9)), L({"f:keyup 10023"}));
    EXPECT_EQ(Send(Key(true, SDLK_DELETE)), L({"f:keydown 10009 0", "f:char 63272 0"}));
    EXPECT_EQ(Send(Key(true, SDLK_HOME)), L({"f:keydown 10004 0", "f:char 63273 0"}));
    EXPECT_EQ(Send(Key(true, SDLK_PAGEDOWN)), L({"f:keydown 10007 0", "f:char 63277 0"}));
    EXPECT_EQ(Send(Key(true, SDLK_KP_ENTER)), L({"f:char 3 0"}));

    // Typed text: lower-case letters have no code, capitals, digits and space do.
    EXPECT_EQ(Send(Key(true, SDLK_a)), L()) << "the letter arrives as text";
    EXPECT_EQ(Send(Text("a")), L({"f:char 97 0"}));
    EXPECT_EQ(Send(Key(true, SDLK_a, KMOD_LSHIFT)), L());
    EXPECT_EQ(Send(Text("A")), L({"f:keydown 65 1", "f:char 65 1"}));
    EXPECT_EQ(Send(Key(false, SDLK_a, KMOD_LSHIFT)), L({"f:keyup 65"}));
    EXPECT_EQ(Send(Key(false, SDLK_a)), L()) << "no code, no key-up";
    EXPECT_EQ(Send(Text("7 ")), L({"f:keydown 55 0", "f:char 55 0", "f:keydown 10010 0", "f:char 32 0"}));
    EXPECT_EQ(Send(Text("\xC5\x81")), L({"f:char 321 0"})) << "U+0141 is no A key";

    // Punctuation keys: the key code on the press, the character with the text.
    EXPECT_EQ(Send(Key(true, SDLK_SEMICOLON)), L({"f:keydown 186 0"}));
    EXPECT_EQ(Send(Text(";")), L({"f:char 59 0"}));
    EXPECT_EQ(Send(Key(false, SDLK_SEMICOLON)), L({"f:keyup 186"}));
    EXPECT_EQ(Send(Key(true, SDLK_QUOTE, KMOD_LSHIFT)), L({"f:keydown 222 1"}));
    EXPECT_EQ(Send(Text("\"")), L({"f:char 34 1"}));
    EXPECT_EQ(Send(Key(true, SDLK_RIGHTBRACKET, KMOD_LCTRL)), L({"f:keydown 221 2"})) << "a command, nothing typed";
    EXPECT_EQ(Send(Key(false, SDLK_LCTRL)), L());

    // Control: the capital's code, nothing typed; text that follows is dropped.
    EXPECT_EQ(Send(Key(true, SDLK_z, KMOD_LCTRL)), L({"f:keydown 90 2"}));
    EXPECT_EQ(Send(Text("z")), L());
    EXPECT_EQ(Send(Key(true, SDLK_y, KMOD_RCTRL | KMOD_LSHIFT)), L({"f:keydown 89 3"}));
    EXPECT_EQ(Send(Key(true, SDLK_a, KMOD_LCTRL | KMOD_LALT)), L({"f:keydown 65 6"}));
    EXPECT_EQ(Send(Key(false, SDLK_LCTRL)), L());
    EXPECT_EQ(Manager().GetKeyboardState(), 0);
    EXPECT_EQ(Send(Key(false, SDLK_ESCAPE)), L({"f:keyup 10014"}));
}

TEST_F(WidgetManagerTest, TranslateMacKeyCodeAndModifiers)
{
    EXPECT_EQ(CWidgetManager::TranslateMacKeyCode('0', '0'), 48);
    EXPECT_EQ(CWidgetManager::TranslateMacKeyCode('Z', 'Z'), 90);
    EXPECT_EQ(CWidgetManager::TranslateMacKeyCode('z', 'z'), 0);
    EXPECT_EQ(CWidgetManager::TranslateMacKeyCode(0xF72A, 0x2A), 0) << "begin";
    EXPECT_EQ(CWidgetManager::TranslateMacKeyCode(0xF727, 0x27), QV_INSERT);
    EXPECT_EQ(CWidgetManager::TranslateMacKeyCode(0xF72B, 0x2B), QV_END);
    EXPECT_EQ(CWidgetManager::TranslateMacKeyCode(0xF72C, 0x2C), QV_PGUP);
    EXPECT_EQ(CStandaloneApplicationLinux::TranslateModifierFlags(KMOD_RSHIFT), CBaseWidget::ShiftPressed);
    EXPECT_EQ(CStandaloneApplicationLinux::TranslateModifierFlags(KMOD_LALT | KMOD_RCTRL),
              CBaseWidget::AltPressed | CBaseWidget::ControlPressed);
    EXPECT_EQ(CStandaloneApplicationLinux::TranslateModifierFlags(KMOD_GUI | KMOD_CAPS), 0);
}

TEST_F(WidgetManagerTest, ClicksAreMappedThroughTheViewportAndMovesAreClamped)
{
    Manager().SetViewport(40, 0, 2048, 1536, qv::misc::Vector<float>(2.0f, 2.0f));
    typedef std::vector<std::string> L;
    EXPECT_EQ(Send(Mouse(SDL_MOUSEBUTTONDOWN, 140, 100)), L({"f:down 50 50 0"}));
    EXPECT_EQ(Send(Mouse(SDL_MOUSEBUTTONUP, 140, 100, SDL_BUTTON_RIGHT)), L({"f:up 50 50 1"}));
    EXPECT_EQ(Send(Mouse(SDL_MOUSEBUTTONDOWN, 142, 100, SDL_BUTTON_MIDDLE)), L({"f:down 51 50 2"}));
    EXPECT_EQ(Send(Mouse(SDL_MOUSEBUTTONDOWN, 0, 100)), L()) << "outside the picture: passed on unclamped, hits nothing";
    EXPECT_EQ(Send(Mouse(SDL_MOUSEBUTTONDOWN, 140, 100, SDL_BUTTON_X1)), L());

    CCursor::Instance().SetCursor(CursorHand);
    Send(Mouse(SDL_MOUSEMOTION, -5, 300));
    EXPECT_EQ(CCursor::Instance().GetPosition(), P(0, 150)) << "clamped to the picture's left edge";
    EXPECT_EQ(CCursor::Instance().GetCursor(), CursorPointer) << "every move resets the kind";
    EXPECT_EQ(Send(Mouse(SDL_MOUSEMOTION, 60, 300)), L({"f:move 10 150"}));
    Send(Mouse(SDL_MOUSEMOTION, 5000, 5000, 0, SDL_BUTTON_LMASK));
    EXPECT_EQ(CCursor::Instance().GetPosition(), P(1024, 768));
    EXPECT_EQ(Send(Mouse(SDL_MOUSEMOTION, 100, 100, 0, SDL_BUTTON_RMASK)), L()) << "right drags are not tracked";

    // The main window's own offset applies after the virtual-screen mapping.
    Main->SetOffset(10, 0);
    EXPECT_EQ(Send(Mouse(SDL_MOUSEBUTTONDOWN, 140, 100)), L({"f:down 40 50 0"}));
}

TEST_F(WidgetManagerTest, WheelComesWithABottomLeftOriginAndIsBroadcast)
{
    Platform.Client = qv::core::MakeRect(0, 0, 1024, 768);
    Events().clear();
    Manager().OnScrollWheel(140, 768 - 100, -1);
    EXPECT_EQ(Events(), std::vector<std::string>({"f:wheel 140 100 -1", "f:wheel 140 100 -1 b"}));
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = 1;
    EXPECT_TRUE(Send(CStandaloneApplicationLinux::TranslateEvent(wheel)).empty()) << "the platform hands the wheel over separately";
}

TEST_F(WidgetManagerTest, HiddenMainWindowIsDrawnDisabledOneIsNotAndGetsNoInput)
{
    Main->AddFlags(CBaseWidget::FlagHidden);
    EXPECT_EQ(Send(Key(true, SDLK_ESCAPE)).size(), 2u);
    Main->SetFlags(CBaseWidget::FlagDisabled);
    EXPECT_TRUE(Send(Key(true, SDLK_ESCAPE)).empty());
    EXPECT_TRUE(Send(Mouse(SDL_MOUSEBUTTONDOWN, 10, 10)).empty());
    EXPECT_EQ(Manager().GetKeyboardState(), 0);
    EXPECT_TRUE(Send(Key(true, SDLK_LSHIFT, KMOD_LSHIFT)).empty());
    EXPECT_EQ(Manager().GetKeyboardState(), 1) << "the modifier state follows regardless";
    Manager().OnEvent(nullptr);
}

TEST_F(WidgetManagerTest, ClearReleasesMainAndPendingWindows)
{
    WindowPtr next(new CWindow());
    Manager().SetMainWindow(next);
    Manager().Clear();
    EXPECT_EQ(Manager().GetMainWindow(), nullptr);
    Manager().Update();
    EXPECT_EQ(Manager().GetMainWindow(), nullptr);
    EXPECT_EQ(Main->GetRefCount(), 1u);
    EXPECT_EQ(next->GetRefCount(), 1u);
}

// Input that comes after a new main window was set, before the frame that
// would switch to it (a key pressed while the next screen was being built),
// goes to the new window: the old one is closed first and hears nothing.
// Without input the switch waits for the next update, as before.
TEST_F(WidgetManagerTest, InputAfterANewMainWindowWasSetGoesToTheNewWindow)
{
    struct Opening : CWindow
    {
        void OnOpen() override { Events().push_back("next:open"); }
        bool OnClose() override
        {
            Events().push_back("next:close");
            return true;
        }
    };
    boost::intrusive_ptr<Opening> next(new Opening());
    next->SetSize(1024, 768);
    boost::intrusive_ptr<CRecorder> field(new CRecorder("n", 0));
    field->SetSize(1024, 768);
    next->AddWidget(field);
    next->SetChildFocused(field.get());
    Events().clear();

    Manager().SetMainWindow(next);
    EXPECT_EQ(Manager().GetMainWindow(), Main) << "no switch before input or the next update";
    const std::vector<std::string> escape = Send(Key(true, SDLK_ESCAPE));
    EXPECT_EQ(Manager().GetMainWindow(), next);
    ASSERT_FALSE(escape.empty());
    EXPECT_EQ(escape.front(), "next:open");
    for (const std::string& e : escape)
        EXPECT_NE(e.rfind("f:", 0), 0u) << "the window that went heard " << e;
    EXPECT_NE(std::find(escape.begin(), escape.end(), "n:keydown " + std::to_string(QV_ESC) + " 0"), escape.end())
        << ::testing::PrintToString(escape);

    // Back to the first window by the next update, with no input between.
    Manager().SetMainWindow(Main);
    EXPECT_EQ(Manager().GetMainWindow(), next);
    Events().clear();
    Manager().Update();
    EXPECT_EQ(Manager().GetMainWindow(), Main);
    EXPECT_EQ(Events().front(), "next:close");
}

// A dialog that closes itself on a key (the help bubble on Return) takes no
// key after that one: the next key, in the same frame, reaches the window
// below it, in order, and nothing waits for a later frame.
TEST_F(WidgetManagerTest, AChildWindowClosedByAKeyTakesNoFurtherKeys)
{
    struct Closing : CWindow
    {
        bool OnKeyDown(int keyCode, int, int, bool) override
        {
            Keys.push_back(keyCode);
            AddFlags(FlagDead);
            return true;
        }
        std::vector<int> Keys;
    };
    boost::intrusive_ptr<Closing> dialog(new Closing());
    dialog->SetSize(200, 100);
    Main->AddChildWindow(dialog);

    Send(Key(true, SDLK_RETURN));
    const std::vector<std::string> next = Send(Key(true, SDLK_F5));
    const std::vector<std::string> last = Send(Key(true, SDLK_F6));
    EXPECT_EQ(dialog->Keys, std::vector<int>{QV_RETURN});
    EXPECT_FALSE(Main->GetChildWindow());
    EXPECT_FALSE(next.empty()) << "F5 reaches the window below";
    EXPECT_FALSE(last.empty()) << "F6 too";
    EXPECT_NE(next, last);
}

// A release belongs to the window its press went to. A window that opened
// over the pressed one between the press and the release takes no click
// from it, and the button held down below lets go: a later release over it,
// whose press was elsewhere, clicks nothing either. A dialog that closes
// between its press and its release leaves the window below unclicked.
TEST_F(WidgetManagerTest, AReleaseClicksOnlyInTheWindowThatTookItsPress)
{
    struct Clicks : CWindow
    {
        void OnChildAction(const char* action, CWidget* sender) override
        {
            if (std::string(action) == "pressed" && sender)
                Pressed.push_back(sender->GetId().c_str());
        }
        std::vector<std::string> Pressed;
    };
    auto button = [](Clicks& window, const char* id) {
        boost::intrusive_ptr<CButtonWidget> b(new CButtonWidget(qv::graphics::CImage(), LabelWidgetPtr(), id, 0, 0));
        b->SetOffset(100, 100);
        b->SetSize(200, 50);
        window.AddWidget(b);
    };
    boost::intrusive_ptr<Clicks> menu(new Clicks()), dialog(new Clicks());
    menu->SetSize(1024, 768);
    menu->SetCanDrag(false);
    dialog->SetSize(400, 300);
    dialog->SetCanDrag(false);
    button(*menu, "menu_button");
    button(*dialog, "ok");
    Show(menu);
    typedef std::vector<std::string> L;

    // The player presses a menu button; a dialog opens over the menu before
    // the release, which lands on the dialog's button at the same place.
    Send(Mouse(SDL_MOUSEBUTTONDOWN, 150, 125));
    menu->AddChildWindow(dialog);
    Send(Mouse(SDL_MOUSEBUTTONUP, 150, 125));
    EXPECT_EQ(dialog->Pressed, L());
    EXPECT_EQ(menu->Pressed, L());
    menu->RemoveChildWindow();
    // Back on the menu: a press beside the button, released over it.
    Send(Mouse(SDL_MOUSEBUTTONDOWN, 600, 600));
    Send(Mouse(SDL_MOUSEBUTTONUP, 150, 125));
    EXPECT_EQ(menu->Pressed, L()) << "the button held down under the dialog clicked at a release it did not take";

    // The dialog's button pressed, the dialog closed before the release
    // (a time-out): the release over the menu's button clicks nothing.
    menu->AddChildWindow(dialog);
    Send(Mouse(SDL_MOUSEBUTTONDOWN, 150, 125));
    menu->RemoveChildWindow();
    Send(Mouse(SDL_MOUSEBUTTONUP, 150, 125));
    EXPECT_EQ(menu->Pressed, L());
    EXPECT_EQ(dialog->Pressed, L());

    // A click in one window still clicks, and the main window changing
    // between a press and its release takes the release away too.
    Send(Mouse(SDL_MOUSEBUTTONDOWN, 150, 125));
    Send(Mouse(SDL_MOUSEBUTTONUP, 150, 125));
    EXPECT_EQ(menu->Pressed, L({"menu_button"}));
    Send(Mouse(SDL_MOUSEBUTTONDOWN, 150, 125));
    Show(dialog);
    Send(Mouse(SDL_MOUSEBUTTONUP, 150, 125));
    Show(menu);
    Send(Mouse(SDL_MOUSEBUTTONDOWN, 600, 600));
    Send(Mouse(SDL_MOUSEBUTTONUP, 150, 125));
    EXPECT_EQ(menu->Pressed, L({"menu_button"}));
    EXPECT_EQ(dialog->Pressed, L());
}
