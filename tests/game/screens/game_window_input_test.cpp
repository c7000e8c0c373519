// The game window's input: Escape and right click pause and open the pause
// menu, an open child window gets Return, Escape and right clicks as actions,
// and the debug keys grant, drop and spawn things as the switches allow. All
// input arrives as SDL events through the platform layer and the widget manager.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "GameTestEnv.h"
#include "GameplayFixture.h"
#include "GuiTestApp.h"
#include "SdlInput.h"
#include "game/play/bricks/Bonus.h"
#include "game/screens/GameWindow.h"
#include "game/play/bricks/Gem.h"
#include "game/screens/MainMenu.h"
#include "game/play/world/BubbleHelpWindow.h"
#include "qv/gui/WidgetManager.h"

namespace {

typedef qv::misc::Vector<float> Vec;

// Each hook writes one word to the record, and the prefix tells which function was called. The
// warp and life hooks write the number of arguments they were given, so "warp:0" means a call
// without any. The "menu" table belongs to the window made by OpenMenu.
const char* const kHooks = "game_window = {}\n"
                           "function game_window.start_game_menu_script(w) record('menu') end\n"
                           "bonus = {}\n"
                           "function bonus.apply_bonus_effect(n) record('bonus:' .. n) end\n"
                           "function bonus.apply_weapon_effect(n) record('weapon:' .. n) end\n"
                           "function bonus.warp_level(...) record('warp:' .. select('#', ...)) end\n"
                           "function bonus.extra_life(...) record('life:' .. select('#', ...)) end\n"
                           "menu = {}\n"
                           "function menu.OnChildAction(w, action, sender) record('menu:' .. action) end\n";

// Window is declared last, so the fixture gives up its reference to it before the Lua state, the
// timers and the application go.
class GameWindowInputTest : public ::testing::Test
{
protected:
    GameWindowInputTest() : Input(Gui.Manager())
    {
        // Hooks, settings and constants are all in place before the window is made, so nothing it
        // looks up from then on is absent.
        EXPECT_TRUE(Lua.Lua().Run(kHooks));
        Settings("<settings enable_right_click_pause=\"true\"><gameplay cheats=\"true\"/></settings>");
        // Used by the F9 test, which computes a gem's speed and direction from these numbers.
        gametest::InstallConstants("<gems><speeds min_start_speed=\"100\" max_start_speed=\"300\"/>"
                                   "<direction direction=\"90\" spread=\"20\"/><sizes def_size=\"12\"/></gems>");
        Window.reset(new kd::CGameWindow());
        Window->SetSize(1024, 768);
        Gui.App->SetMainWindow(Window);
        Gui.Manager().Update();
    }
    ~GameWindowInputTest() override
    {
        // This switch is a global, so a test that turned it on would otherwise hand it to the next
        // one.
        kd::g_CheatMode = false;
        Window.reset();
    }

    // Installs the whole "game" group anew: whatever the new text leaves out is gone. Passing just
    // "<settings/>" therefore also switches off the "cheats" set in the constructor.
    static void Settings(const std::string& settings) { gametest::InstallGroup("game", "<game>" + settings + "</game>"); }

    /// A pause menu over the game: a window whose script records its actions.
    qv::gui::WindowPtr OpenMenu()
    {
        // The overload table sends the window's actions to menu.OnChildAction, which records them.
        // The result may be ignored, since the game window keeps its child alive.
        qv::gui::WindowPtr menu(new qv::gui::CWindow());
        menu->SetLua(&Lua.Lua());
        menu->SetLuaOverloadTable("menu");
        Window->AddChildWindow(menu);
        return menu;
    }

    void RightClick() { Input.Click(500, 400, SDL_BUTTON_RIGHT); }

    gametest::GuiTestApp Gui;
    gametest::GameTimerTree Timers;
    gametest::RecordingMainLua Lua;
    gametest::SdlInput Input;
    boost::intrusive_ptr<kd::CGameWindow> Window;
};

TEST_F(GameWindowInputTest, EscapePausesAndOpensThePauseMenuAndTheOpenMenuGetsTheKeysAsActions)
{
    Input.Key(SDLK_ESCAPE);
    EXPECT_TRUE(Window->IsPaused());
    // The window's own state and the timer of the game are checked separately, because the game
    // stands still only when the timer is paused too.
    EXPECT_TRUE(gametest::GameTimerTree::Get("game")->IsPaused());
    EXPECT_EQ(Lua.Calls(), "menu");

    // The hook only records "menu" and opens nothing, so the test has to put the menu up itself
    // before it can receive keys.
    OpenMenu();
    Input.Key(SDLK_ESCAPE);
    Input.Key(SDLK_RETURN);
    EXPECT_EQ(Lua.Calls(), "menu menu:key_down_escape menu:key_down_enter") << "never a second pause menu";

    // A right click goes to the menu too, and the paused game does not pause again.
    RightClick();
    EXPECT_EQ(Lua.Calls(), "menu menu:key_down_escape menu:key_down_enter menu:mouse_right_click");
    EXPECT_TRUE(Lua.Errors.empty());
}

TEST_F(GameWindowInputTest, RightClickPausesWhileTheSettingAllowsItReadOnce)
{
    RightClick();
    EXPECT_TRUE(Window->IsPaused());
    EXPECT_EQ(Lua.Calls(), "menu");
    RightClick();
    // No menu window is open here, so it is the paused state alone that stops a second call.
    EXPECT_EQ(Lua.Calls(), "menu") << "already paused";

    // The setting was read at the first right click: switching it off later
    // changes nothing for this run.
    Settings("<settings enable_right_click_pause=\"false\"/>");
    // Unpaused by hand, since a right click on a paused game does nothing and would prove nothing
    // about the setting.
    Window->PauseGame(false);
    RightClick();
    EXPECT_TRUE(Window->IsPaused());
    EXPECT_EQ(Lua.Calls(), "menu menu");

    // A left click never pauses.
    Window->PauseGame(false);
    Input.Click(500, 400, SDL_BUTTON_LEFT);
    EXPECT_FALSE(Window->IsPaused());
}

TEST_F(GameWindowInputTest, RightClickDoesNotPauseWhenTheSettingIsOff)
{
    // Installed before the first right click, because that is when the setting is read and kept.
    Settings("<settings enable_right_click_pause=\"yes\"/>");
    RightClick();
    EXPECT_FALSE(Window->IsPaused()) << "only the text true switches it on";
    EXPECT_EQ(Lua.Calls(), "");
}

TEST_F(GameWindowInputTest, TypedCheatCharactersCallTheScriptsWithTheBonusName)
{
    // The character typed and the word the hooks are expected to record for it.
    struct Row
    {
        const char* typed;
        const char* call;
    };
    // Weapons go through a different script function from the other bonuses, hence the two
    // prefixes. "-" and "p" have functions of their own, which are called without arguments.
    const Row rows[] = {
        {"'", "bonus:droid"},          {",", "bonus:plasma_ball"},     {"-", "warp:0"},
        {".", "bonus:nuke"},           {"/", "weapon:flame_thrower"},  {"0", "bonus:life_loss"},
        {"1", "bonus:shrink_ball"},    {"2", "bonus:grow_ball"},       {"3", "bonus:shrink_board"},
        {"4", "bonus:expand_board"},   {"5", "bonus:balloons"},        {"6", "weapon:rockets"},
        {"7", "bonus:three_ball_split"}, {"8", "bonus:eight_ball_split"}, {"9", "bonus:super_three_ball_split"},
        {";", "weapon:laser_gun"},     {"=", "bonus:force_field"},     {"[", "bonus:mine"},
        {"]", "bonus:laser_shock"},    {"`", "weapon:cannon"},         {"a", "bonus:fast_ball"},
        {"d", "bonus:detonate_ball"},  {"e", "bonus:barrier"},         {"f", "bonus:fire_ball"},
        {"g", "bonus:aim_ball"},       {"h", "bonus:horizontal_lighting"}, {"i", "bonus:indestructible_explosion"},
        {"j", "bonus:vertical_lighting"}, {"k", "weapon:balls_magnet"}, {"l", "weapon:ball_catcher"},
        {"m", "bonus:bonus_brick_ball"}, {"n", "bonus:gold_ball"},     {"o", "bonus:extra_points"},
        {"p", "life:0"},               {"q", "bonus:gravitation_ball"}, {"r", "bonus:crazy_ball"},
        {"s", "bonus:slow_ball"},      {"t", "bonus:air_ball"},        {"u", "bonus:angry_ball"},
        {"v", "bonus:vacuum_ball"},    {"w", "bonus:anti_gravitation_ball"}, {"x", "bonus:bonus_magnet"},
        {"y", "weapon:chain_lighting_gun"}, {"z", "bonus:rail_ball"},
    };
    std::string expected;
    for (const Row& r : rows)
    {
        Input.Text(r.typed);
        // Builds the same form as the record, with single spaces between the words and none in
        // front: "bonus:droid bonus:plasma_ball". Comparing it once at the end checks the order as
        // well, and that no key called twice.
        expected += (expected.empty() ? "" : " ") + std::string(r.call);
    }
    EXPECT_EQ(Lua.Calls(), expected);
    // b and c grant nothing, nor does a capital letter; with "cheats" on, the
    // drop keys drop nothing.
    Input.Text("b");
    Input.Text("c");
    Input.Text("A");
    EXPECT_EQ(Lua.Calls(), expected);
    // With "cheats" on, characters act through the scripts at once, and no bonus object falls into
    // the level.
    EXPECT_TRUE(Window->GetLevel().GetBonuses().empty());
    EXPECT_TRUE(Lua.Errors.empty());
}

TEST_F(GameWindowInputTest, CheatModeSwallowsTextAndDropsBonusesFromTheTop)
{
    // Turns "cheats" off, so that what follows comes from the global switch alone.
    Settings("<settings/>");
    kd::g_CheatMode = true;
    gametest::ScriptedRandom random;
    // Fixes the random numbers the drop will draw, so that it goes the same way on each run.
    random.Script({1 << 30, 7});

    Input.Text("a");
    EXPECT_EQ(Lua.Calls(), "") << "typed text is swallowed";
    EXPECT_TRUE(Window->GetLevel().GetBonuses().empty());

    Input.Text("A"); // the key with code 65
    ASSERT_EQ(Window->GetLevel().GetBonuses().size(), 1u);
    const kd::CBonus& bonus = *Window->GetLevel().GetBonuses().front();
    EXPECT_EQ(bonus.GetId(), "fast_ball");
    // The drop only puts a bonus into the level; its script is not called at this point.
    EXPECT_EQ(Lua.Calls(), "");

    // Engine codes above the 8-bit table never pass for a letter.
    EXPECT_FALSE(Window->OnKeyDown(256 + 'A', 0, 0, false));
    // 256 + 'A' is 321, whose low eight bits are 65. A code cut down to a byte would pass for the
    // letter and drop a second bonus, which the count below would show.
    EXPECT_FALSE(Window->OnKeyDown(qv::gui::QV_LEFT, 0, 0, false));
    EXPECT_EQ(Window->GetLevel().GetBonuses().size(), 1u);

    // The function keys but F5 are for "cheats" only.
    Input.Key(SDLK_F2);
    Input.Key(SDLK_F3);
    // With "cheats" on, F2 would have set flag 2 and F3 would have paused the game, as the
    // function key test below shows.
    EXPECT_EQ(Window->GetLevel().GetDebugFlags(), 0);
    EXPECT_FALSE(Window->IsPaused());

    // Debug flag 2 switches the drops off.
    Window->GetLevel().SetDebugFlags(2);
    Input.Text("7");
    // Still the one bonus from before: the flag was set before the key arrived.
    EXPECT_EQ(Window->GetLevel().GetBonuses().size(), 1u);

    Input.Key(SDLK_F5);
    EXPECT_TRUE(Window->GetLevel().IsCompleteRequested()) << "F5 works with either switch";
}

TEST_F(GameWindowInputTest, CheatModeDropsTheBonusesOfThePunctuationKeys)
{
    Settings("<settings/>");
    kd::g_CheatMode = true;
    gametest::ScriptedRandom random;
    struct Row
    {
        SDL_Keycode key;
        const char* bonus;
    };
    // These are bonus names, without the split into bonus and weapon that the typed characters
    // have. Minus drops a "warp_level" bonus here, where the typed one calls the warp script.
    const Row rows[] = {
        {SDLK_SEMICOLON, "laser_gun"}, {SDLK_EQUALS, "force_field"},  {SDLK_COMMA, "plasma_ball"},
        {SDLK_MINUS, "warp_level"},    {SDLK_PERIOD, "nuke"},          {SDLK_SLASH, "flame_thrower"},
        {SDLK_BACKQUOTE, "cannon"},    {SDLK_LEFTBRACKET, "mine"},     {SDLK_RIGHTBRACKET, "laser_shock"},
        {SDLK_QUOTE, "droid"},
    };
    std::vector<std::string> dropped, expected;
    for (const Row& r : rows)
    {
        // Scripted afresh for each key, so a drop does not depend on how many numbers the one
        // before it used.
        random.Script({0, 0});
        Input.Key(r.key);
        expected.push_back(r.bonus);
    }
    Input.Key(SDLK_BACKSLASH); // 220 drops nothing
    for (const auto& bonus : Window->GetLevel().GetBonuses())
        dropped.push_back(bonus->GetId());
    // Bonuses are listed in the order they fell, so comparing the two lists checks that each key
    // gave its own bonus, and the backslash none.
    EXPECT_EQ(dropped, expected);
    EXPECT_EQ(Lua.Calls(), "");
}

TEST_F(GameWindowInputTest, DropPositionAndFunctionKeysWithCheatsOn)
{
    Input.Key(SDLK_F2);
    // F2 toggles flag 2 and F4 toggles flag 1, each leaving the other alone: 0, then 2, then 3,
    // and after the second F2 just 1.
    EXPECT_EQ(Window->GetLevel().GetDebugFlags(), 2);
    Input.Key(SDLK_F4);
    EXPECT_EQ(Window->GetLevel().GetDebugFlags(), 3);
    Input.Key(SDLK_F2);
    EXPECT_EQ(Window->GetLevel().GetDebugFlags(), 1);
    Input.Key(SDLK_F3);
    EXPECT_TRUE(Window->IsPaused());
    Input.Key(SDLK_F3);
    EXPECT_FALSE(Window->IsPaused());
    Input.Key(SDLK_F8); // no level-end background in this window: nothing
    EXPECT_FALSE(Window->IsFinalEffectPreview());
    Input.Key(SDLK_F5);
    EXPECT_TRUE(Window->GetLevel().IsCompleteRequested());
    EXPECT_EQ(Lua.Calls(), "");

    // F9 spawns a gem: speed 100 + 200 r1, the mirrored direction when
    // r2 >= 0.5, the spread centred on it, x = 50 + 650 r4, y = 150.
    gametest::ScriptedRandom random;
    // As parts of 2 to the 31st these are 0.5, 0.75, 0 and 0.25, in the order r1 to r4. The speed
    // is then 100 + 200 x 0.5 = 200.
    random.Script({1 << 30, 3 << 29, 0, 1 << 29});
    Input.Key(SDLK_F9);
    ASSERT_EQ(Window->GetLevel().GetGems().size(), 1u);
    const kd::CGem& gem = *Window->GetLevel().GetGems().front();
    // 50 + 650 x 0.25 = 212.5.
    EXPECT_NEAR(gem.GetPosition().X, 50.0f + 650.0f * 0.25f, 1e-3f);
    EXPECT_NEAR(gem.GetPosition().Y, 150.0f, 1e-3f);
    const double pi = 3.14159265358979323846;
    // r2 is 0.75, so the direction is mirrored: 180 - 90, which is 90 again. r3 is 0, which gives
    // the end of the spread lying half of 20 degrees above it, so the gem flies at 100 degrees,
    // with a velocity of about (-34.7, 197.0).
    const double angle = (pi - pi / 2) + (20.0 * pi / 180) / 2;
    EXPECT_NEAR(gem.GetVelocity().X, 200.0 * std::cos(angle), 1e-2);
    EXPECT_NEAR(gem.GetVelocity().Y, 200.0 * std::sin(angle), 1e-2);
}

TEST_F(GameWindowInputTest, TheHintBubblePausesTheGameUntilReturnClosesIt)
{
    // The pause comes from making the bubble, before it is added to any window, so the game window
    // has to be on top at this moment.
    boost::intrusive_ptr<kd::CBubbleHelpWindow> bubble(new kd::CBubbleHelpWindow(Vec(100, 100), Vec(10, 10)));
    EXPECT_TRUE(Window->IsPaused()) << "the game window was the top window";
    // As a child window the bubble is given the keys as actions, which is how Return reaches it.
    Window->AddChildWindow(bubble);
    Input.Key(SDLK_TAB);
    EXPECT_TRUE(Window->IsPaused()) << "other keys leave it open";
    Input.Key(SDLK_RETURN);
    // Closing only marks the bubble dead; it leaves the game window in the next Update. The local
    // pointer keeps it readable until then.
    EXPECT_TRUE(bubble->GetFlags() & qv::gui::CBaseWidget::FlagDead);
    EXPECT_FALSE(Window->IsPaused());
    Gui.Manager().Update();
    EXPECT_FALSE(Window->GetChildWindow()) << "the closed bubble is gone";

    // Over another window the bubble pauses nothing.
    qv::gui::WindowPtr plain(new qv::gui::CWindow());
    // With a plain window on top, the new bubble finds no game to pause, and closing it has to
    // work without one.
    Gui.App->SetMainWindow(plain);
    boost::intrusive_ptr<kd::CBubbleHelpWindow> other(new kd::CBubbleHelpWindow(Vec(100, 100), Vec(10, 10)));
    // This bubble was not added to a window, so the action is handed to it directly. Escape closes
    // it just as Return does.
    other->OnChildAction("key_down_escape", nullptr);
    EXPECT_TRUE(other->GetFlags() & qv::gui::CBaseWidget::FlagDead);
}

} // namespace
