// The game's windows from the main state: the five window classes with their
// base and pointer classes, the game window's methods (start, refusals of a
// start that cannot be made, pause, lives, the options request), the level
// the scripts see as game.g_Level and what becomes of it when the window goes.
#include <gtest/gtest.h>

#include <string>

#include "../GameWindowFixture.h"
#include "../LevelFixture.h"
#include "../RealGameRun.h"
#include "game/screens/GameWindow.h"
#include "game/services/Profiles.h"
#include "game/scene/TimerEffect.h"
#include "game/scripting/GameApi.h"
#include "qv/lua/Lua.h"
#include "qv/lua/bind_qv.h"
#include "qv/misc/StringUtils.h"

#include <SDL.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace {

using gamewindowtest::kGuid;

/// The game window fixture whose main state carries the engine and game APIs
/// as the application builds it.
class WindowScripts : public gamewindowtest::GameWindowFixture
{
protected:
    void SetUp() override
    {
        GameWindowFixture::SetUp();
        qv::lua::BindQV(Main.Lua());
        kd::RegisterGameLuaApi(Main.Lua());
        ASSERT_TRUE(Main.Errors.empty()) << Main.Errors.front();
    }
    void TearDown() override
    {
        Main.Lua().Run("w = nil collectgarbage('collect')");
        GameWindowFixture::TearDown();
    }
    bool Run(const std::string& chunk)
    {
        const bool ok = Main.Lua().Run(chunk);
        EXPECT_TRUE(Main.Errors.empty()) << Main.Errors.front();
        Main.Errors.clear();
        return ok;
    }
    /// The window the scripts made as `w`.
    kd::CGameWindow* ScriptWindow()
    {
        lua_State* L = Main.Lua().GetLuaState();
        lua_getglobal(L, "w");
        qvbind::i::ObjectRecord* record = qvbind::i::ToObjectRecord(L, -1);
        lua_pop(L, 1);
        return record ? static_cast<kd::CGameWindow*>(record->Object) : nullptr;
    }
    std::string Global(const char* expression)
    {
        Main.Lua().Run(std::string("probe = tostring(") + expression + ")");
        lua_State* L = Main.Lua().GetLuaState();
        lua_getglobal(L, "probe");
        std::string text = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
        lua_pop(L, 1);
        return text;
    }
    static unsigned GamePauses() { return kd::FindTimerGroup("game")->GetPauseCount(); }
};

// A window built from Lua has no campaign until InitGame; InitGame starts the
// level at the index given, and the queries read back what was started.
TEST_F(WindowScripts, InitGameStartsTheLevelTheScriptNames)
{
    ASSERT_TRUE(Run("w = kd.CGameWindow() guid = '" + std::string(kGuid) + "'"));
    EXPECT_TRUE(Run(R"lua(
        test_level = w.GetLevelIndex()
        test_id = w.GetCampaignId().c_str()
        w.InitGame(guid, 1, 100, 4, 1)
        started_level = w.GetLevelIndex()
        started_guid = w.GetCampaignGUID().c_str()
        started_id = w.GetCampaignId().c_str()
        w.AddLivesToPlayer(-2)
    )lua"));
    EXPECT_EQ(Global("test_level"), "0");
    EXPECT_EQ(Global("test_id"), "");
    EXPECT_EQ(Global("started_level"), "1");
    EXPECT_EQ(Global("started_guid"), kGuid);
    EXPECT_EQ(Global("started_id"), "Two levels");
    kd::CGameWindow* window = ScriptWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetPlayer().GetLives(), -1) << "nothing clamps";
    EXPECT_EQ(window->GetPlayer().GetScore(), 100);
    EXPECT_EQ(window->GetPlayer().GetGems(), 4u);
    EXPECT_TRUE(Run("w.AddLivesToPlayer(true) w.SetShowDifDialog(true)"));
    EXPECT_EQ(window->GetPlayer().GetLives(), 0) << "a boolean adds 1";
    EXPECT_EQ(window->GetLevel().GetCurrentStage(), kd::LevelStageStartNewLevel);
}

// A start that cannot be made (no such campaign, a level outside the
// campaign, fewer than 0 lives) is logged and refused: the window keeps the
// game it had and the saved progress is not touched.
TEST_F(WindowScripts, InitGameRefusesWhatCannotStart)
{
    kd::CProfileManager::Instance().CreateProfile(L"Ann", true);
    ASSERT_TRUE(Run("w = kd.CGameWindow() w.InitGame('" + std::string(kGuid) + "', 1, 50, 2, 3)"));
    const std::string saved = SavesFile();
    ASSERT_NE(saved.find("current_game_last_level=\"1\""), std::string::npos) << saved;
    kd::CGameWindow* window = ScriptWindow();
    ASSERT_NE(window, nullptr);

    const struct
    {
        const char* Name;
        std::string Call;
        const char* Why;
    } cases[] = {
        {"unknown campaign", "w.InitGame('{no such campaign}', 0, 0, 0, 3)", "no loaded campaign"},
        {"index past the end", "w.InitGame(guid, 2, 0, 0, 3)", "no level with that index"},
        {"negative index", "w.InitGame(guid, -1, 0, 0, 3)", "no level with that index"},
        {"negative lives", "w.InitGame(guid, 0, 0, 0, -1)", "fewer than 0 lives"},
    };
    for (const auto& c : cases)
    {
        leveltest::CapturedErrors errors;
        EXPECT_TRUE(Main.Lua().Run("guid = '" + std::string(kGuid) + "' " + c.Call)) << c.Name;
        EXPECT_TRUE(errors.Contains("refused")) << c.Name;
        EXPECT_TRUE(errors.Contains(c.Why)) << c.Name;
        EXPECT_EQ(window->GetLevelIndex(), 1) << c.Name;
        EXPECT_EQ(window->GetCampaignGUID(), kGuid) << c.Name;
        EXPECT_EQ(window->GetPlayer().GetScore(), 50) << c.Name;
        EXPECT_EQ(window->GetPlayer().GetLives(), 3) << c.Name;
        EXPECT_EQ(SavesFile(), saved) << c.Name;
    }
}

// PauseGame holds at most one pause of the game timers: pausing twice and
// resuming once lets the game run; numbers are taken for the flag.
TEST_F(WindowScripts, PauseGameIsIdempotent)
{
    ASSERT_TRUE(Run("w = kd.CGameWindow() w.InitGame('" + std::string(kGuid) + "', 0, 0, 0, 3)"));
    const unsigned before = GamePauses();
    EXPECT_TRUE(Run("w.PauseGame(true) w.PauseGame(true)"));
    EXPECT_EQ(GamePauses(), before + 1);
    EXPECT_TRUE(ScriptWindow()->IsPaused());
    EXPECT_TRUE(Run("w.PauseGame(false)"));
    EXPECT_EQ(GamePauses(), before);
    EXPECT_FALSE(ScriptWindow()->IsPaused());
    EXPECT_TRUE(Run("w.PauseGame(1)"));
    EXPECT_TRUE(ScriptWindow()->IsPaused());
    EXPECT_TRUE(Run("w.PauseGame(0)"));
    EXPECT_EQ(GamePauses(), before);
}

// Two options requests before the next update open the game menu once; the
// update pauses the game and hands the window to the script.
TEST_F(WindowScripts, OptionsRequestCallsTheMenuScriptOnce)
{
    ASSERT_TRUE(Run("w = kd.CGameWindow() w.InitGame('" + std::string(kGuid) + "', 0, 0, 0, 3)"));
    ASSERT_TRUE(Run("game_window.start_game_menu_script = function(win)"
                    " record(win.GetCampaignGUID().c_str() == '" + std::string(kGuid) + "' and 'menu' or 'other') end"));
    EXPECT_TRUE(Run("w.ShowOptionsOnNextUpdate() w.ShowOptionsOnNextUpdate()"));
    Game.reset(ScriptWindow());
    Step();
    Step();
    EXPECT_EQ(Main.Calls(), "menu");
    EXPECT_TRUE(Game->IsPaused());
}

// game.g_Level is the window's level while the window lives and nil after;
// a script that kept the level (in a global, a table, a closure, a method)
// gets a report when it uses it, never the freed level.
TEST_F(WindowScripts, KeptLevelReferencesDieWithTheWindow)
{
    ASSERT_TRUE(Run("w = kd.CGameWindow() w.InitGame('" + std::string(kGuid) + "', 0, 0, 0, 3)"));
    ASSERT_TRUE(Run(R"lua(
        kept = game.g_Level
        shelf = { inner = { game.g_Level } }
        local level = game.g_Level
        closure = function() return level end
        method = game.g_Level.GetCurrentStage
        stage = kept.GetCurrentStage()
        w = nil
        collectgarbage("collect")
    )lua"));
    EXPECT_EQ(Global("stage"), "0");
    EXPECT_EQ(Global("game.g_Level"), "nil");
    leveltest::CapturedErrors errors;
    EXPECT_TRUE(Main.Lua().Run(R"lua(
        pcall(function() return kept.GetCurrentStage() end)
        pcall(function() return shelf.inner[1].IsComplete() end)
        pcall(function() return closure().EnumBricks() end)
        pcall(method)
    )lua"));
    int destroyed = 0;
    for (const std::string& line : errors.Lines)
        destroyed += line.rfind("report: Attempt to use a destroyed object", 0) == 0;
    EXPECT_EQ(destroyed, 4) << ::testing::PrintToString(errors.Lines);
    EXPECT_TRUE(Main.Lua().Run("kept, shelf, closure, method = nil collectgarbage('collect')"));
}

// A menu script that lets go of the last reference to the game window while
// the window is in its own update: the window lives to the end of the update
// and goes afterwards, taking game.g_Level with it.
TEST_F(WindowScripts, HookDroppingTheWindowDuringItsUpdate)
{
    ASSERT_TRUE(Run("w = kd.CGameWindow() w.InitGame('" + std::string(kGuid) + "', 0, 0, 0, 3)"));
    ASSERT_TRUE(Run("game_window.start_game_menu_script = function(win)"
                    " record('menu:' .. win.GetLevelIndex()) w = nil collectgarbage('collect') end"
                    " w.ShowOptionsOnNextUpdate()"));
    kd::CGameWindow* window = ScriptWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->GetRefCount(), 1u) << "the script's object is the only owner";
    Timers.Tick(100.0f);
    window->Update();
    EXPECT_EQ(Main.Calls(), "menu:0");
    // The hook's own argument was the last reference; collecting it ends the window.
    EXPECT_TRUE(Run("collectgarbage('collect')"));
    EXPECT_EQ(Global("game.g_Level"), "nil");
}

// The other windows: each is built from Lua with its base, and the pointer
// classes adopt theirs, so the window outlives the Lua object it was built as.
TEST_F(WindowScripts, WindowsAreBuiltAndAdopted)
{
    EXPECT_TRUE(Run(R"lua(
        local dialog = kd.CResolutionApplyDialog("resolution_timeout", 1000)
        dialog.SetCanDrag(true)
        assert(dialog.IsCanDrag())
        local menu = kd.CMainMenu()
        menu.SetCanDrag(false)
        local keys = kd.COnKeyDownWindow()
        held = kd.COnKeyDownWindowPtrT(keys)
        keys = nil
        local load = kd.CLoadWindow()
        held_load = kd.CLoadWindowPtrT(load)
        empty = kd.COnKeyDownWindowPtrT(nil)
        assert(empty.get() == nil)
        collectgarbage("collect")
        assert(held.get() ~= nil)
        held.SetCanDrag(true)
        assert(held.IsCanDrag())
        empty.swap(held)
        assert(held.get() == nil and empty.get() ~= nil)
        as_window = qv.gui.CWindowPtrT(kd.CMainMenu())
        assert(as_window.get() ~= nil)
        empty, held, held_load, as_window = nil
        collectgarbage("collect")
    )lua"));
}

// The game as the scripts play it, in the real program: a profile is made and
// selected, the difficulty set, a game window built, made the main window
// (the application's pointer keeps it once the script lets go) and started on
// the stock campaign's first level, paused twice and resumed once. Then the
// program loses and regains the focus: the game window's next update opens
// the game menu through game_window.start_game_menu_script once, and that
// script replaces the main window while the game window is being updated.
const char* const kFlowScript = R"lua(
    local pm = kd.g_ProfileManager.Instance()
    pm.CreateProfile("Flow Tester", false)
    pm.SetCurrentProfile("Flow Tester")
    kd.g_Difficulty.Instance().SetDifficultyLevel(kd.CDifficulty.DifficultyHard)
    local campaigns = kd.le.g_Campaigns.Instance()
    local guid
    for i = 0, campaigns.EnumCampaigns() - 1 do
        local c = campaigns.GetCampaign(i)
        if c.GetId().c_str() == "First steps" then guid = c.GetGUIDStr().c_str() end
    end
    local w = kd.CGameWindow()
    qv.core.g_Application.SetMainWindow(w)
    w.InitGame(guid, 0, 0, 0, 3)
    w.PauseGame(true)
    w.PauseGame(true)
    w.PauseGame(false)
    flow_started = w.GetCampaignId().c_str() .. " " .. w.GetLevelIndex()
    game_window = game_window or {}
    local calls = 0
    game_window.start_game_menu_script = function(win)
        calls = calls + 1
        qv.diag.LogA("flow", qv.diag.LogWarning, "menu " .. calls .. " on level " .. win.GetLevelIndex())
        qv.core.g_Application.SetMainWindow(kd.CMainMenu())
    end
    w = nil
    collectgarbage("collect")
)lua";

struct Flow
{
    bool Ran = false;
    std::string Started;
    std::string Saves;
    unsigned PausesBefore = 0;
    unsigned PausesAfter = 0;
};

Uint32 PushFocusChange(Uint32, void*)
{
    for (Uint8 change : {SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_FOCUS_GAINED})
    {
        SDL_Event event;
        SDL_zero(event);
        event.type = SDL_WINDOWEVENT;
        event.window.event = change;
        SDL_PushEvent(&event);
    }
    return 0;
}

Uint32 PushQuit(Uint32, void*)
{
    SDL_Event quit;
    SDL_zero(quit);
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    return 0;
}

void PlayFromScripts(Flow& flow)
{
    qv::lua::CLua* lua = qv::lua::CLua::GetLua("main");
    ASSERT_NE(lua, nullptr);
    flow.PausesBefore = kd::FindTimerGroup("game")->GetPauseCount();
    flow.Ran = lua->Run(kFlowScript);
    flow.PausesAfter = kd::FindTimerGroup("game")->GetPauseCount();
    lua_State* L = lua->GetLuaState();
    lua_getglobal(L, "flow_started");
    flow.Started = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
    lua_pop(L, 1);
    std::ifstream in(qv::misc::ConvertWideToUtf8(kd::CProfileManager::Instance().GetPath()));
    std::stringstream text;
    text << in.rdbuf();
    flow.Saves = text.str();
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_TIMER), 0);
    SDL_AddTimer(1000, &PushFocusChange, nullptr);
}

TEST(GameFlowFromScripts, ProfileDifficultyGameWindowPauseAndFocusLoss)
{
    Flow flow;
    std::vector<std::string> logged;
    // The game quits a while after the menu has opened, so a second opening
    // would be seen; a slow machine only makes the wait for the first longer.
    // The last timer ends a run in which the menu never opens.
    SDL_TimerID quitAfterMenu = 0;
    const auto onLine = [&](const std::string& channel, const std::string& text) {
        if (channel == "flow" && text.rfind("menu 1 ", 0) == 0 && !quitAfterMenu)
            quitAfterMenu = SDL_AddTimer(1000, &PushQuit, nullptr);
    };
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_TIMER), 0);
    const SDL_TimerID backstop = SDL_AddTimer(120000, &PushQuit, nullptr);
    ASSERT_NO_FATAL_FAILURE(
        gametest::RunRealGame([&]() { PlayFromScripts(flow); }, qv::diag::LogWarning, logged, false, onLine));
    SDL_RemoveTimer(backstop);
    EXPECT_TRUE(flow.Ran);
    EXPECT_EQ(flow.Started, "First steps 0");
    EXPECT_EQ(flow.PausesAfter, flow.PausesBefore) << "two pauses and one resume leave the game running";
    for (const char* part : {"Flow Tester", "camapign_id=\"First steps\"", "dif_level_id=\"Hard\"",
                             "current_game_last_level=\"0\"", "lifes_count=\"3\""})
        EXPECT_NE(flow.Saves.find(part), std::string::npos) << part << "\n" << flow.Saves;
    const auto menu = std::count_if(logged.begin(), logged.end(),
                                    [](const std::string& line) { return line.find("flow: menu") == 0; });
    EXPECT_EQ(menu, 1) << ::testing::PrintToString(logged);
    EXPECT_NE(std::find(logged.begin(), logged.end(), "flow: menu 1 on level 0"), logged.end());
}

} // namespace
