// The title-screen window: the code word typed through the real widget
// manager toggles the cheat mode, the promotion buttons show their pictures
// and captions under the pointer, links open only as http or https, and the
// rate button goes once the player was sent to rate the game.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <string>
#include <vector>

#include "GuiTestApp.h"
#include "RealGameRun.h"
#include "GameTestEnv.h"
#include "game/services/GameSettingsTree.h"
#include "game/screens/MainMenu.h"
#include "game/services/Profiles.h"
#include "game/services/RatePrompt.h"
#include "linux/StandaloneApplication.h"
#include "qv/gui/ButtonWidget.h"
#include "qv/misc/StringUtils.h"
#include "support/SdlMouse.h"
#include "support/TempFolder.h"

namespace {

// Drives the title-screen menu with translated SDL events and reads the results back from widget
// flags, captions and two lists of opened addresses. The fixture puts recording openers in place
// of the real ones, then Open() parses the window and templates below, loads a menu from them and
// makes it the main window. Type, Mouse and Click feed that window through the manager, so layout
// positions decide which widget is hit. Cheat flag, settings, openers and profiles are global
// state, which is why TearDown puts each of them back. The last test uses the running game instead
// of the fixture.
const char* const kMenu =
    "<window id=\"main_menu\" width=\"1024\" height=\"768\">"
    "<button_widget id=\"adv1_button\" abs_pos=\"true\" x=\"100\" y=\"100\" width=\"100\" height=\"50\""
    " button_template=\"b\" text=\"First promotion\"/>"
    // Overlaps adv1_button from x 180 to 200.
    "<button_widget id=\"adv2_button\" abs_pos=\"true\" x=\"180\" y=\"100\" width=\"100\" height=\"50\""
    " button_template=\"b\" text=\"Second promotion\"/>"
    "<button_widget id=\"rate_button\" abs_pos=\"true\" x=\"500\" y=\"100\" width=\"100\" height=\"50\"/>"
    "<button_widget id=\"more_games_button\" abs_pos=\"true\" x=\"700\" y=\"100\" width=\"100\" height=\"50\"/>"
    "<image_widget id=\"adv1_image\" abs_pos=\"true\" x=\"0\" y=\"300\" width=\"10\" height=\"10\"/>"
    "<image_widget id=\"adv2_image\" abs_pos=\"true\" x=\"20\" y=\"300\" width=\"10\" height=\"10\"/>"
    "<button_widget id=\"change_player_button\" abs_pos=\"true\" x=\"100\" y=\"500\" width=\"100\" height=\"50\"/>"
    "<label_widget id=\"welcome_label\" abs_pos=\"true\" x=\"300\" y=\"500\" width=\"100\" height=\"50\"/>"
    "<edit_widget id=\"player_name\" abs_pos=\"true\" x=\"0\" y=\"700\" width=\"100\" height=\"20\"/>"
    "</window>";

// Both promotion buttons above name template "b", which in turn names "l", so the two have to be
// loaded together with the window.
const char* const kTemplates = "<button_template id=\"b\" label_template=\"l\"/><label_template id=\"l\"/>";

/// "game.xml"'s document with `settings` as its "settings" element.
void SetSettings(const std::string& settings) { gametest::InstallGroup("game", "<game>" + settings + "</game>"); }

class MainMenu : public ::testing::Test
{
protected:
    // Runs before a test builds its menu, so settings, openers and the current profile are in
    // place by the time Open() loads the window.
    void SetUp() override
    {
        kd::g_CheatMode = false;
        // One good address, one with a refused scheme and one empty, so a single menu covers the
        // three outcomes of a link button.
        SetSettings("<settings adv1_link=\"https://example.org/one\" adv2_link=\"file:///etc/passwd\""
                    " more_link=\"\" RateAppUrl=\"https://store.example.org/rate\"/>");
        // Reports success without opening anything, so a false result from OpenLink means the
        // address was turned down before it got here.
        kd::CMainMenu::SetUrlOpener([this](const std::string& url) {
            m_Opened.push_back(url);
            return true;
        });
        kd::SetRateUrlOpener([this](const std::string& url) {
            m_RateOpened.push_back(url);
            return true;
        });
        // The rate tests use the current profile without a null check, so a player has to exist.
        gametest::UseFreshProfiles(m_Dir, L"Ann");
    }
    void TearDown() override
    {
        Gui.Manager().Clear();
        // The recorder captured this fixture's address; left installed, it would write into a
        // destroyed object on the next link opened.
        kd::CMainMenu::SetUrlOpener(kd::CMainMenu::UrlOpener());
        kd::SetRateUrlOpener(kd::RateUrlOpener());
        kd::CProfileManager::Instance().Clear();
        SetSettings("");
        kd::g_CheatMode = false;
    }

    /// Loads the menu (with the button templates) and shows it as the main window.
    void Open()
    {
        kd::RegisterGameWidgets();
        m_Doc = std::make_unique<qv::core::CSettings>();
        // XML allows one root element, so the window and its templates are wrapped as siblings in
        // "doc". A failed assertion here leaves Open() but not the calling test.
        ASSERT_TRUE(m_Doc->LoadXmlFromString(std::string("<?xml version=\"1.0\"?><doc>") + kMenu + "<templates>" +
                                             kTemplates + "</templates></doc>"));
        // The document's first child is "doc" and the first child of that is the window, so kMenu
        // has to come before the templates.
        const qv::core::CSettingsGroup& top = m_Doc->GetFirstChild();
        Menu.reset(new kd::CMainMenu());
        Menu->Load(top.GetFirstChild(), top.GetChild("templates"));
        Menu->SetSize(1024, 768);
        // Keeps the window in place, so the pointer coordinates used in the tests stay those
        // written in kMenu.
        Menu->SetCanDrag(false);
        Gui.Manager().SetMainWindow(Menu);
        Gui.Manager().Update();
    }

    // Sends one text event per byte, so the text must be plain ASCII. No key-down events are sent.
    void Type(const char* text)
    {
        for (const char* c = text; *c; ++c)
        {
            // Zeroing the event also supplies the terminator after the single character stored
            // below.
            SDL_Event e{};
            e.type = SDL_TEXTINPUT;
            e.text.text[0] = *c;
            const qv::core::EventRecord r = qv::core::CStandaloneApplicationLinux::TranslateEvent(e);
            Gui.Manager().OnEvent(&r);
        }
    }
    void Mouse(Uint32 type, int x, int y)
    {
        const qv::core::EventRecord r = qvtest::SdlMouse(type, x, y);
        Gui.Manager().OnEvent(&r);
    }
    // Moves first, so the button is already under the pointer when the press arrives, then
    // releases at the same point.
    void Click(int x, int y)
    {
        Mouse(SDL_MOUSEMOTION, x, y);
        Mouse(SDL_MOUSEBUTTONDOWN, x, y);
        Mouse(SDL_MOUSEBUTTONUP, x, y);
    }

    // The raw pointer belongs to the current menu. Open() replaces that menu, so look the widget
    // up again afterwards.
    qv::gui::CWidget* Widget(const char* id) { return Menu->GetWidget(qv::StringA88(id), true).get(); }
    bool Hidden(const char* id) { return (Widget(id)->GetFlags() & qv::gui::CBaseWidget::FlagHidden) != 0; }
    // The cast is not checked: pass only the id of a button that the layout contains.
    std::wstring Caption(const char* id) { return dynamic_cast<qv::gui::CButtonWidget*>(Widget(id))->GetText(); }

    gametest::GuiTestApp Gui;
    qvtest::TempFolder m_Dir;
    // Declared before Menu, so it is destroyed after the fixture's reference to the menu is
    // dropped.
    std::unique_ptr<qv::core::CSettings> m_Doc;
    boost::intrusive_ptr<kd::CMainMenu> Menu;
    std::vector<std::string> m_Opened;
    std::vector<std::string> m_RateOpened;
};

TEST_F(MainMenu, TheCodeWordTogglesTheCheatModeAndAnyMismatchResetsIt)
{
    Open();
    const struct
    {
        const char* typed;
        bool cheat;
    } cases[] = {
        {"mivok", true},
        {"mivokmivok", false},
        {"MIVOK", true},    // upper case counts as lower case
        {"MiVoK", true},
        {"mmivok", false},  // the second "m" breaks the match and is not a new start
        {"mivxmivok", true},
        {"mivo", false},
        {"xmivok", true},
        {"mivo mivok", true},
    };
    // In "mivxmivok" the count goes 1, 2, 3, falls to 0 at "x", then runs through all five letters
    // and toggles. In "mivokmivok" the word completes twice, so the mode ends where it began.
    for (const auto& c : cases)
    {
        // The code word toggles the flag rather than setting it, so a value left by the previous
        // case would turn the result round.
        kd::g_CheatMode = false;
        Open(); // a fresh menu: no match carried over
        Type(c.typed);
        EXPECT_EQ(kd::g_CheatMode, c.cheat) << c.typed;
    }
}

TEST_F(MainMenu, ACharacterTakenByAFocusedChildResetsTheMatch)
{
    Open();
    Type("mi");
    Menu->SetChildFocused(Widget("player_name"));
    // Had this "v" counted towards the menu's match, the "ok" that follows would complete the word
    // and switch the mode on.
    Type("v"); // typed into the name field
    Menu->SetChildFocused(nullptr);
    Type("ok");
    EXPECT_FALSE(kd::g_CheatMode);
    Type("mivok");
    EXPECT_TRUE(kd::g_CheatMode);
}

TEST_F(MainMenu, MatchingLettersAreHandledAndOthersAreLeftToOtherHandlers)
{
    Open();
    EXPECT_TRUE(Menu->OnChar('m', 0, 0, false));
    EXPECT_TRUE(Menu->OnChar('I', 0, 0, false));
    EXPECT_EQ(Menu->GetCodeMatchPosition(), 2u);
    // The return value tells whether the menu used the character. A wrong one is passed on, and it
    // also drops the count from 2 to 0.
    EXPECT_FALSE(Menu->OnChar('q', 0, 0, false));
    EXPECT_EQ(Menu->GetCodeMatchPosition(), 0u);
    // Only the low byte counts: 0x16D ends in "m".
    EXPECT_TRUE(Menu->OnChar(0x16D, 0, 0, false));
    EXPECT_EQ(Menu->GetCodeMatchPosition(), 1u);
    EXPECT_FALSE(kd::g_CheatMode);
}

TEST_F(MainMenu, PromotionPicturesReplaceTheGreetingUnderThePointer)
{
    Open();
    // An x of -1 means no motion is sent, and a null caption2 means that caption is not checked.
    // The greeting column covers both the welcome label and the change-player button.
    const struct
    {
        const char* where;
        int x, y;
        bool image1, image2, greeting;
        const wchar_t* caption1;
        const wchar_t* caption2;
    } moves[] = {
        {"nowhere yet", -1, -1, false, false, true, L"", L""},
        {"on the first", 120, 120, true, false, false, L"First promotion", L""},
        // Where both overlap the first picture wins (both buttons may show their captions).
        {"where both overlap", 190, 120, true, false, false, L"First promotion", nullptr},
        // Straight onto the second: both pictures show until the pointer leaves both.
        {"on the second", 250, 120, true, true, false, L"", L"Second promotion"},
        {"away", 600, 600, false, false, true, L"", L""},
    };
    // The rows share one menu and build on each other: "on the second" expects the first picture
    // still shown because the row before it left it up. Reordering them changes the expected
    // values.
    for (const auto& m : moves)
    {
        if (m.x >= 0)
            Mouse(SDL_MOUSEMOTION, m.x, m.y);
        EXPECT_EQ(!Hidden("adv1_image"), m.image1) << m.where;
        EXPECT_EQ(!Hidden("adv2_image"), m.image2) << m.where;
        EXPECT_EQ(!Hidden("welcome_label"), m.greeting) << m.where;
        EXPECT_EQ(!Hidden("change_player_button"), m.greeting) << m.where;
        EXPECT_EQ(Caption("adv1_button"), m.caption1) << m.where;
        if (m.caption2)
        {
            EXPECT_EQ(Caption("adv2_button"), m.caption2) << m.where;
        }
    }
}

TEST_F(MainMenu, OnlyHttpAndHttpsLinksReachTheOpener)
{
    const struct
    {
        const char* url;
        bool opened;
    } cases[] = {
        {"https://example.org/", true},
        {"http://example.org/page?a=1", true},
        {"HTTPS://EXAMPLE.ORG/", true},
        {"", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"https://example.org/ ; rm -rf ~", false},
        {"http://", false},
    };
    for (const auto& c : cases)
    {
        m_Opened.clear();
        EXPECT_EQ(kd::CMainMenu::OpenLink(c.url), c.opened) << c.url;
        // Checks the calls as well as the result: one call for an accepted address, none for a
        // refused one.
        EXPECT_EQ(m_Opened.size(), c.opened ? 1u : 0u) << c.url;
    }
}

TEST_F(MainMenu, PromotionButtonsOpenTheirLinksFromTheSettings)
{
    Open();
    // The point lies outside the overlap: x 120 is within the first button's 100 to 200 but left
    // of the second, which starts at 180.
    Click(120, 120);
    ASSERT_EQ(m_Opened.size(), 1u);
    EXPECT_EQ(m_Opened[0], "https://example.org/one");

    // "adv2_link" is a file address: refused, the opener never called.
    Click(250, 120);
    EXPECT_EQ(m_Opened.size(), 1u);
    // "more_link" is empty: nothing happens.
    Click(750, 120);
    EXPECT_EQ(m_Opened.size(), 1u);
}

TEST_F(MainMenu, TheRateButtonIsHiddenOnceThePlayerWasSentToRate)
{
    // Stored before Open(), so the button's state must come from the profile and not from a press.
    kd::CProfileManager::Instance().GetCurrentProfile()->SetVariableValue(kd::AppRateStateParameter,
                                                                         kd::RateStateRated);
    Open();
    EXPECT_TRUE(Hidden("rate_button"));
    EXPECT_TRUE(Widget("rate_button")->GetFlags() & qv::gui::CBaseWidget::FlagDisabled);
}

TEST_F(MainMenu, PressingTheRateButtonOpensTheStorePageAndHidesIt)
{
    Open();
    ASSERT_FALSE(Hidden("rate_button"));
    Click(550, 120);
    ASSERT_EQ(m_RateOpened.size(), 1u);
    EXPECT_EQ(m_RateOpened[0], "https://store.example.org/rate");
    EXPECT_TRUE(Hidden("rate_button"));
    // The state is kept in the profile, which is how the menu opened next knows to hide its
    // button.
    EXPECT_EQ(kd::CProfileManager::Instance().GetCurrentProfile()->GetVariableValue(kd::AppRateStateParameter),
              kd::RateStateRated);
    // A new menu for the same player shows no rate button.
    Open();
    EXPECT_TRUE(Hidden("rate_button"));
}

TEST_F(MainMenu, AMenuWithoutItsTemplateWidgetsStillWorks)
{
    Menu.reset(new kd::CMainMenu());
    auto doc = gametest::LoadWindow(*Menu, "<window id=\"bare\" width=\"1024\" height=\"768\"/>");
    Menu->SetCanDrag(false);
    Gui.Manager().SetMainWindow(Menu);
    Gui.Manager().Update();
    // These points lie on buttons in kMenu but on bare window here, so the handlers run with none
    // of the expected widgets to find.
    Mouse(SDL_MOUSEMOTION, 120, 120);
    Click(550, 120);
    Type("mivok");
    EXPECT_TRUE(kd::g_CheatMode);
}

// While a leaderboard view holds the running game, the menu ignores the
// pointer and its children's actions; once the view closes it answers again.
TEST(MainMenuInTheGame, WhileTheApplicationIsLockedTheMenuIsDeaf)
{
    std::vector<std::string> problems;
    // Called from inside the running game. A failed ASSERT returns from this lambda only, so the
    // outer ASSERT_NO_FATAL_FAILURE is what stops the test.
    auto check = [&]() {
        kd::CKDApp* app = kd::CKDApp::GetKDApp();
        ASSERT_NE(app, nullptr);
        qv::core::CSettings doc;
        ASSERT_TRUE(doc.LoadXmlFromString(std::string("<?xml version=\"1.0\"?><doc>") + kMenu + "<templates>" +
                                          kTemplates + "</templates></doc>"));
        boost::intrusive_ptr<kd::CMainMenu> menu(new kd::CMainMenu());
        // This menu is not given to a widget manager; its handlers are called directly, which
        // leaves the application lock as the one thing that changes between the two halves.
        menu->Load(doc.GetFirstChild().GetFirstChild(), doc.GetFirstChild().GetChild("templates"));
        qv::gui::CWidget* button = menu->GetWidget(qv::StringA88("adv1_button")).get();
        qv::gui::CWidget* image = menu->GetWidget(qv::StringA88("adv1_image")).get();
        auto caption = [&] { return dynamic_cast<qv::gui::CButtonWidget*>(button)->GetText(); };

        app->SetAppLocked(true);
        // A locked menu still returns true: the event counts as handled although the picture stays
        // hidden.
        EXPECT_TRUE(menu->OnMouseMove(qv::misc::Vector<int>(120, 120), 0, false));
        EXPECT_TRUE(image->GetFlags() & qv::gui::CBaseWidget::FlagHidden);
        menu->OnChildAction("overed", button);
        EXPECT_EQ(caption(), L"");
        // No widget of kMenu lies at 900, 700, so the window itself has to take the press.
        EXPECT_TRUE(menu->OnMouseDown(qv::misc::Vector<int>(900, 700), qv::gui::CBaseWidget::LeftButton, 0, false));

        app->SetAppLocked(false);
        // The same move and action as under the lock now take effect, which shows that the lock
        // was what held them back.
        menu->OnMouseMove(qv::misc::Vector<int>(120, 120), 0, false);
        EXPECT_FALSE(image->GetFlags() & qv::gui::CBaseWidget::FlagHidden);
        menu->OnChildAction("overed", button);
        EXPECT_EQ(caption(), L"First promotion");
    };
    ASSERT_NO_FATAL_FAILURE(gametest::RunRealGame(check, qv::diag::LogError, problems));
    // Logged lines fail the test only if they mention the main menu; others are let through.
    for (const std::string& line : problems)
        EXPECT_EQ(line.find("main menu"), std::string::npos) << line;
}

} // namespace
