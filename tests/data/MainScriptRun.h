#pragma once
// The real game on the offscreen driver with the data set the build made
// (bin/data/game.pack), a throw-away home folder and the shipped main script.
// Once the script has run, the test's scenario drives the program frame by
// frame from inside it (the way a modal dialog runs its own loop): synthetic
// clicks on widgets found by id, keys, Lua chunks in the main state. Lua error
// reports are collected instead of shown, as are log lines of warning level
// and above.
//
// Window templates the shipped GUI settings do not have yet are supplied from
// a small fixture before the main script runs, and listed in Supplied.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_opengl.h>
#include <unistd.h>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "game/app/KDApp.h"
#include "game/screens/GameWindow.h"
#include "game/services/Difficulty.h"
#include "game/services/RecordTable.h"
#include "game/SdlInput.h"
#include "linux/StandaloneApplication.h"
#include "qv/core/PlatformLoop.h"
#include "qv/core/PlatformServices.h"
#include "qv/core/Settings.h"
#include "qv/core/SystemIntegration.h"
#include "qv/diag/Log.h"
#include "qv/gui/LabelWidget.h"
#include "qv/gui/Window.h"
#include "qv/lua/Lua.h"
#include "qv/lua/qvbind/Bind.h"
#include "qv/misc/GamePack.h"
#include "qv/sound/AudioManager.h"
#include "qv/misc/StringUtils.h"
#include "support/BrandingClicks.h"
#include "support/GlContext.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

namespace scriptstest {

/// Minimal stand-ins of the windows the main script shows, with the ids and
/// handler tables the script works with.
const char* const kFixtureWindows = R"xml(<?xml version="1.0" encoding="utf-8"?>
<GUI>
  <window id="main_menu" width="1024" height="768" lua="main" lua_overload_table="main_menu">
    <button_widget id="play" x="412" y="250" width="200" height="50" text="Play"/>
    <button_widget id="options" x="412" y="320" width="200" height="50" text="Options"/>
    <button_widget id="records" x="412" y="390" width="200" height="50" text="Records"/>
    <button_widget id="exit" x="412" y="460" width="200" height="50" text="Exit"/>
    <button_widget id="change_player_button" x="20" y="700" width="200" height="40" text="Change player"/>
    <label_widget id="welcome_label" x="20" y="650" width="400" height="40"/>
    <button_widget id="rate_button" x="800" y="700" width="100" height="40" hidden="true"/>
    <button_widget id="more_games_button" x="900" y="700" width="100" height="40" hidden="true"/>
  </window>
  <window id="pause_menu" width="300" height="260" lua="main" lua_overload_table="pause_menu">
    <button_widget id="continue" x="50" y="20" width="200" height="50" text="Continue"/>
    <button_widget id="options" x="50" y="100" width="200" height="50" text="Options"/>
    <button_widget id="to_menu" x="50" y="180" width="200" height="50" text="Main menu"/>
  </window>
  <window id="kd_options" width="500" height="400" lua="main" lua_overload_table="options_window">
    <fixed_slider_widget id="sound_volume_slider" x="20" y="20" width="300" height="20" fixed_slider_template="volume" editable_flag="true"/>
    <fixed_slider_widget id="music_volume_slider" x="20" y="80" width="300" height="20" fixed_slider_template="volume" editable_flag="true"/>
    <fixed_slider_widget id="graph_quality_slider" x="20" y="140" width="300" height="20" fixed_slider_template="quality" editable_flag="true"/>
    <checkbox_widget id="full_screen_checkbox" x="20" y="200" width="30" height="30"/>
    <button_widget id="ok" x="50" y="320" width="150" height="50" text="OK"/>
    <button_widget id="cancel" x="300" y="320" width="150" height="50" text="Cancel"/>
  </window>
  <window id="records_window" width="600" height="600" lua="main" lua_overload_table="records_window">
    <label_widget id="record_name_1" x="20" y="20" width="300" height="30"/>
    <label_widget id="record_score_1" x="330" y="20" width="120" height="30"/>
    <label_widget id="record_gems_1" x="460" y="20" width="120" height="30"/>
    <label_widget id="record_name_2" x="20" y="60" width="300" height="30"/>
    <label_widget id="record_score_2" x="330" y="60" width="120" height="30"/>
    <label_widget id="record_gems_2" x="460" y="60" width="120" height="30"/>
    <label_widget id="record_name_3" x="20" y="100" width="300" height="30"/>
    <label_widget id="record_score_3" x="330" y="100" width="120" height="30"/>
    <label_widget id="record_gems_3" x="460" y="100" width="120" height="30"/>
    <label_widget id="record_name_4" x="20" y="140" width="300" height="30"/>
    <label_widget id="record_score_4" x="330" y="140" width="120" height="30"/>
    <label_widget id="record_gems_4" x="460" y="140" width="120" height="30"/>
    <button_widget id="back" x="200" y="520" width="200" height="50" text="Back"/>
  </window>
  <window id="message_box" width="500" height="250" lua="main" lua_overload_table="message_box">
    <label_widget id="title_label" x="20" y="20" width="460" height="40"/>
    <label_widget id="message_label" x="20" y="80" width="460" height="80"/>
    <button_widget id="ok" x="175" y="180" width="150" height="50" text="OK"/>
  </window>
  <window id="profile_window" width="500" height="250" lua="main" lua_overload_table="profile_window">
    <edit_widget id="profile_name_edit" x="20" y="60" width="460" height="40"/>
    <button_widget id="ok" x="50" y="180" width="150" height="50" text="OK"/>
    <button_widget id="cancel" x="300" y="180" width="150" height="50" text="Cancel"/>
  </window>
  <window id="difficulty_window" width="500" height="250" lua="main" lua_overload_table="difficulty_window">
    <button_widget id="easy" x="20" y="100" width="140" height="50" text="Easy"/>
    <button_widget id="normal" x="180" y="100" width="140" height="50" text="Normal"/>
    <button_widget id="hard" x="340" y="100" width="140" height="50" text="Hard"/>
  </window>
</GUI>
)xml";

const char* const kFixtureTemplates = R"xml(<?xml version="1.0" encoding="utf-8"?>
<GUITemplates>
  <fixed_slider_template id="volume" min_value="0" max_value="100"/>
  <fixed_slider_template id="quality" min_value="0" max_value="2"/>
</GUITemplates>
)xml";

class MainScriptRun
{
public:
    /// Runs before the game starts, with the player's folder (where "saves/"
    /// lies) to put files in.
    std::function<void(const std::string& userFolder)> Prepare;
    /// Runs once the main script has run; the game quits afterwards unless
    /// the scenario stopped it.
    std::function<void(MainScriptRun&)> Scenario;

    std::vector<std::string> Problems; ///< log lines of warning level and above
    std::vector<std::string> Reports;  ///< Lua error reports
    std::vector<std::string> Supplied; ///< window templates taken from the fixture
    bool ScenarioRan = false;

    void Start()
    {
        qvtest::PinGlLibraries();
        const std::string data = std::string(qvtest::BinaryDir()) + "/bin/data";
        ASSERT_TRUE(std::filesystem::exists(data + "/game.pack")) << "the data set is built with the game_data target";
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        setenv("XDG_DATA_HOME", m_Home.Path().c_str(), 1);
        setenv("QV_DATA_DIR", data.c_str(), 1);
        // The record table and the difficulty live as long as the process and
        // a start does not reset them; each run is a program's first start.
        kd::CRecordTable::Instance() = kd::CRecordTable();
        kd::CDifficulty::Instance().SetDifficultyLevel(kd::CDifficulty::DifficultyNormal);
        m_UserFolder = m_Home.Path() + "/QuadVector/Brick Breaker/en";
        std::filesystem::create_directories(m_UserFolder + "/saves");
        if (Prepare)
            Prepare(m_UserFolder);
        qv::misc::CGamePack::Reopen((data + "/game.pack").c_str());
        qv::core::SetAlertCaptureHook([](const std::string&, const std::string&) {});
        qvbind::CHost::SetErrorReportObserver(
            [this](qvbind::CHost&, const std::string& text) { Reports.push_back(text); });
        qv::diag::CLog::Instance().SetObserver([this](const char* channel, int level, const std::string& text) {
            const std::string from = channel ? channel : "";
            if (level >= qv::diag::LogWarning)
                Problems.push_back(from + ": " + text);
            qvtest::ClickThroughBranding(text);
            if (text == "running scripts/main.lua")
                SupplyMissingWindows();
            if (from != "script" || text != "scripts/main.lua ran" || ScenarioRan)
                return;
            ScenarioRan = true;
            if (Scenario)
                Scenario(*this);
            if (!m_QuitExpected || ::testing::Test::HasFatalFailure())
                PushQuit(0, nullptr);
        });
        // A script that never finishes never starts the scenario: the game
        // is told to quit after a while all the same.
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_TIMER), 0);
        const SDL_TimerID watchdog = SDL_AddTimer(kWatchdogMs, &WatchdogQuit, &m_WatchdogFired);
        qv::core::CStandaloneApplicationLinux platform;
        EXPECT_EQ(kd::RunGame(platform), 0);
        SDL_RemoveTimer(watchdog);
        // The music streams from the data set: it stops before the set is closed.
        qv::core::CAudioManager::DestroyInstance();
        qv::diag::CLog::Instance().SetObserver(nullptr);
        qvbind::CHost::SetErrorReportObserver(nullptr);
        qv::core::SetAlertCaptureHook(nullptr);
        unsetenv("QV_DATA_DIR");
        EXPECT_EQ(chdir(cwd), 0);
        qv::misc::CGamePack::Reopen(nullptr);
        for (const std::string& line : Problems)
            std::printf("logged: %s\n", line.c_str());
        for (const std::string& line : Reports)
            std::printf("reported: %s\n", line.c_str());
    }

    const std::string& UserFolder() const { return m_UserFolder; }

    /// The whole text of a file of the player's folder ("" when missing).
    std::string ReadUserFile(const std::string& name) const
    {
        std::ifstream in(m_UserFolder + "/" + name, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // --- during the scenario ---

    /// Frames as the program runs them: update, draw, show.
    void Frames(int count)
    {
        for (int i = 0; i < count && !m_Stopped; ++i)
        {
            qv::core::CPlatformLoop::OnIdle();
            qv::core::CPlatformLoop::OnDraw();
            if (SDL_Window* window = SDL_GL_GetCurrentWindow())
                SDL_GL_SwapWindow(window);
            m_Stopped = kd::CKDApp::GetKDApp() == nullptr || kd::CKDApp::GetKDApp()->GetState() >= 4;
        }
    }
    /// One frame as the program runs it, with the pixels of a rectangle of
    /// the window (top-left origin) read after the drawing and before the
    /// frame is shown: 0xAARRGGBB words, top row first.
    std::vector<uint32_t> FrameWithPixels(int x, int y, int width, int height)
    {
        qv::core::CPlatformLoop::OnIdle();
        qv::core::CPlatformLoop::OnDraw();
        SDL_Window* window = SDL_GL_GetCurrentWindow();
        int w = 0, h = 0;
        if (window)
            SDL_GL_GetDrawableSize(window, &w, &h);
        std::vector<uint32_t> rows(size_t(width) * size_t(height)), pixels(rows.size());
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadBuffer(GL_BACK);
        glReadPixels(x, h - y - height, width, height, GL_BGRA, GL_UNSIGNED_BYTE, rows.data());
        // GL's rows run bottom up.
        for (int r = 0; r < height; ++r)
            std::copy_n(&rows[size_t(height - 1 - r) * width], width, &pixels[size_t(r) * width]);
        if (window)
            SDL_GL_SwapWindow(window);
        return pixels;
    }
    /// Frames until `done` answers true (checked before each), at most `limit`.
    bool FramesUntil(const std::function<bool()>& done, int limit)
    {
        for (int i = 0; i < limit && !m_Stopped; ++i)
        {
            if (done())
                return true;
            Frames(1);
        }
        return done();
    }
    /// The scenario stops the game itself: nobody else asks it to quit (but
    /// the watchdog, which QuitByItself then tells).
    void ExpectQuit() { m_QuitExpected = true; }
    /// After Start: the game ended without the watchdog.
    bool QuitByItself() const { return !m_WatchdogFired; }

    qv::gui::CBaseWindow* MainWindow() const
    {
        kd::CKDApp* app = kd::CKDApp::GetKDApp();
        return app ? app->GetMainWindow().get() : nullptr;
    }
    kd::CGameWindow* GameWindow() const { return dynamic_cast<kd::CGameWindow*>(MainWindow()); }
    /// The window input goes to: the innermost child window of the main window.
    qv::gui::CBaseWindow* TopWindow() const
    {
        qv::gui::CBaseWindow* top = MainWindow();
        while (top && top->GetChildWindow())
            top = top->GetChildWindow().get();
        return top;
    }
    /// The handler table of the top window ("" for none).
    std::string TopTable() const
    {
        const qv::gui::CWindow* window = dynamic_cast<const qv::gui::CWindow*>(TopWindow());
        return window ? window->GetLuaOverloadTable() : std::string();
    }
    template <class W = qv::gui::CWidget>
    W* Find(const char* id) const
    {
        qv::gui::CBaseWindow* top = TopWindow();
        return top ? dynamic_cast<W*>(top->GetWidget(qv::StringA88(id), true).get()) : nullptr;
    }
    std::string LabelText(const char* id) const
    {
        const qv::gui::CLabelWidget* label = Find<qv::gui::CLabelWidget>(id);
        return label ? qv::misc::ConvertWideToUtf8(label->GetText()) : "(no label " + std::string(id) + ")";
    }

    /// A left click on the middle of the widget of that id in the top window
    /// (pressed, a frame, released), then a few frames.
    ::testing::AssertionResult Click(const char* id)
    {
        qv::misc::Vector<int> at;
        const ::testing::AssertionResult pressed = Press(id, at);
        if (pressed)
            Release(at);
        return pressed;
    }
    /// The left button pressed on the middle of the widget of that id in the
    /// top window and held there (`at` gets the point), then a frame.
    ::testing::AssertionResult Press(const char* id, qv::misc::Vector<int>& at)
    {
        const ::testing::AssertionResult found = Middle(id, at);
        if (!found)
            return found;
        Input().Move(at.X, at.Y);
        Input().Press(at.X, at.Y, SDL_BUTTON_LEFT);
        Frames(1);
        return ::testing::AssertionSuccess();
    }
    /// The left button released at `at`, then a few frames.
    void Release(const qv::misc::Vector<int>& at)
    {
        Input().Release(at.X, at.Y, SDL_BUTTON_LEFT);
        Frames(3);
    }
    /// The middle of the widget of that id in the top window, in window pixels.
    ::testing::AssertionResult Middle(const char* id, qv::misc::Vector<int>& at) const
    {
        qv::gui::CWidget* widget = Find(id);
        if (!widget)
            return ::testing::AssertionFailure() << "no widget \"" << id << "\" in the window of table \"" << TopTable()
                                                 << "\"";
        const qv::misc::Vector<float> pos = widget->GetAbsPos(true);
        const qv::misc::Vector<float>& size = widget->GetSize();
        at = qv::misc::Vector<int>(static_cast<int>(pos.X + size.X / 2), static_cast<int>(pos.Y + size.Y / 2));
        return ::testing::AssertionSuccess();
    }
    void Key(SDL_Keycode key)
    {
        Input().Key(key);
        Frames(3);
    }
    void Type(const char* text)
    {
        Input().Text(text);
        Frames(1);
    }

    /// Runs a chunk in the main state; fails with its Lua error.
    ::testing::AssertionResult Lua(const std::string& chunk)
    {
        qv::lua::CLua* lua = qv::lua::CLua::GetLua("main");
        if (!lua)
            return ::testing::AssertionFailure() << "no main state";
        qvbind::CurrentHostScope scope(lua);
        lua_State* L = lua->GetLuaState();
        const int top = lua_gettop(L);
        std::string error;
        if (luaL_loadbuffer(L, chunk.data(), chunk.size(), "=scenario") != 0 || lua_pcall(L, 0, 0, 0) != 0)
            error = lua_isstring(L, -1) ? lua_tostring(L, -1) : "(error object is not a string)";
        lua_settop(L, top);
        if (!error.empty())
            return ::testing::AssertionFailure() << error;
        return ::testing::AssertionSuccess();
    }

private:
    static constexpr Uint32 kWatchdogMs = 300000;

    static Uint32 WatchdogQuit(Uint32, void* fired)
    {
        static_cast<std::atomic<bool>*>(fired)->store(true);
        return PushQuit(0, nullptr);
    }
    static Uint32 PushQuit(Uint32, void*)
    {
        SDL_Event quit;
        SDL_zero(quit);
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
        return 0;
    }

    gametest::SdlInput Input() { return gametest::SdlInput(kd::CKDApp::GetKDApp()->GetWidgetManager()); }

    /// Adds the fixture's windows (and their templates) that the loaded GUI
    /// settings lack. The settings are the application's own, read-only to
    /// everybody else.
    void SupplyMissingWindows()
    {
        kd::CKDApp* app = kd::CKDApp::GetKDApp();
        if (!app)
            return;
        qv::core::CSettings fixture, templates;
        ASSERT_TRUE(fixture.LoadXmlFromString(kFixtureWindows));
        ASSERT_TRUE(templates.LoadXmlFromString(kFixtureTemplates));
        auto& gui = const_cast<qv::core::CSettingsGroup&>(app->GetSettings().GetChild(qv::StringA88("GUI")));
        auto& guiTemplates =
            const_cast<qv::core::CSettingsGroup&>(app->GetSettings().GetChild(qv::StringA88("GUITemplates")));
        ASSERT_NE(&gui, &qv::core::CSettingsGroup::Empty()) << "the game has GUI settings";
        for (const qv::core::CSettingsGroup* w = fixture.GetFirstChild().GetFirstChildRef(); w; w = w->GetNextSiblingRef())
        {
            const std::string& id = w->GetValue(qv::StringA88("id"));
            if (gui.GetChildByAttributeRef(qv::StringA88("window"), qv::StringA88("id"), id, true))
                continue;
            auto copy = boost::make_shared<qv::core::CSettingsGroup>();
            w->CopyTo(*copy);
            gui.AddChild(copy, qv::StringA88());
            Supplied.push_back(id);
        }
        if (Supplied.empty() || &guiTemplates == &qv::core::CSettingsGroup::Empty())
            return;
        for (const qv::core::CSettingsGroup* t = templates.GetFirstChild().GetFirstChildRef(); t;
             t = t->GetNextSiblingRef())
        {
            auto copy = boost::make_shared<qv::core::CSettingsGroup>();
            t->CopyTo(*copy);
            guiTemplates.AddChild(copy, qv::StringA88());
        }
    }

    qvtest::TempFolder m_Home;
    std::string m_UserFolder;
    bool m_Stopped = false;
    bool m_QuitExpected = false;
    std::atomic<bool> m_WatchdogFired{false};
};

} // namespace scriptstest
