#pragma once
// The game application: the engine application plus what the game needs
// around its frame loop - the main Lua state "main", the game's timer tree,
// the start-up order (property files, the player's folder, options, profiles
// and records, the 1024 x 768 virtual screen, fonts, textures and sounds), the
// load step run while the loading window is built, the per-frame game update
// and the shutdown. `RunGame` is the program's whole life (see main.cpp).
#include <memory>
#include <string>

#include "game/screens/GameApplication.h"
#include "qv/core/Application.h"
#include "qv/core/Timer.h"
#include "qv/gui/Widget.h"
#include "qv/misc/FileWatcher.h"

namespace qv { namespace lua { class CLua; } }
namespace qv { namespace core { class CSettingsGroup; } }

namespace kd {

class CKDApp : public CGameApplication
{
public:
    /// The property files of the start-up, in their loading order.
    static const char* const PropertyFiles[11];

    /// The engine's construction, then the main Lua state "main" (script
    /// watching on), "saves.log" rewritten, the engine's and the game's Lua
    /// APIs; the level API is installed for the level states.
    CKDApp();
    /// Destroys the timer tree and the main Lua state when still there.
    ~CKDApp() override;

    /// The game application of the process, or null.
    static CKDApp* GetKDApp();

    /// The whole start-up; true when it succeeded. A property file that
    /// cannot be loaded prints "error loading <path>" to standard output,
    /// logs it, shows it in a message box and ends the start-up.
    bool Init() override;
    /// Statistics in play-test mode, the engine's shutdown, the main Lua
    /// state and the physics world. Safe to call twice.
    void DoShutdown() override;
    /// The rate prompt in store builds ("mac_app_store" = "true").
    void OnStop() override;
    /// The options take the new mode (saved at once once the start-up has
    /// succeeded; a start that fails writes nothing) and an open options
    /// window shows it.
    void OnScreenModeChanged(bool fullScreen, bool bpp32, unsigned width, unsigned height) override;
    void OnScreenModeChanging(bool, bool, unsigned, unsigned) override {}
    /// Losing the focus over the game window asks it for its options dialog.
    void OnActivate(bool running) override;
    void DoDraw(qv::graphics::CRenderer* renderer) override;
    /// Game Center button, the once-a-second change check, the physics step,
    /// the app widget, the music player.
    void DoUpdate() override;
    /// The game settings files, then the campaign list (checkpoints between).
    void DoLoad() override;

    /// Leaderboard sign-in where available, then "scripts/main.lua".
    void RunMainScript() override;

    /// Whether the last Init succeeded (the loading window and the saves at
    /// exit depend on it).
    bool IsStartedUp() const { return m_StartedUp; }
    /// Whether the failed start-up already told the player why.
    bool IsFailureShown() const { return m_FailureShown; }

    // Values the scripts reach through the game API.
    void SetNeedRestart(bool restart) override { m_NeedRestart = restart; }
    bool IsNeedRestart() const override { return m_NeedRestart; }
    bool IsPlayTest() const override { return m_PlayTest; }
    std::string GetGameFolder() const override { return m_GameFolder; }
    void SetGameFolder(const std::string& folder) { m_GameFolder = folder; }
    void SetGameCenterAuthenticated(bool authenticated) override { m_GameCenterAuthenticated = authenticated; }
    bool IsGameCenterAuthenticated() const override { return m_GameCenterAuthenticated; }
    void SetAppLocked(bool locked) override { m_AppLocked = locked; }
    bool IsAppLocked() const override { return m_AppLocked; }

    qv::lua::CLua* GetMainLua() const { return m_MainLua.get(); }
    qv::core::CGroupTimer* GetGameTimers() const { return m_GameTimers.get(); }
    qv::core::CGroupTimer* GetPhysicsTimer() const { return m_PhysicsTimer.get(); }
    qv::gui::CWidget& GetAppWidget() { return *m_AppWidget; }
    /// The player's folder (application-data folder + "lang"); empty when
    /// "lang" is not set.
    const std::wstring& GetUserFolder() const { return m_UserFolder; }

    /// The game's group "settings" of "game.xml" (play_test, watch_files,
    /// lang, mac_app_store).
    const qv::core::CSettingsGroup& GetGameSettings() const;

private:
    void BuildTimerTree();
    /// Loads the property files in order into the settings, stopping at the
    /// first that cannot be loaded: its path, or null when all loaded.
    const char* ReadPropertyFiles();
    /// Tells the player and the log that a property file stopped the start-up.
    void ReportPropertyFileFailure(const char* path);
    void PrepareUserFolder();
    void CheckChangedFiles();
    void UpdateGameCenterButton();

    std::unique_ptr<qv::lua::CLua> m_MainLua;
    qv::core::GroupTimerPtr m_GameTimers;
    qv::misc::CFileWatcher m_PropertyWatcher;
    qv::core::GroupTimerPtr m_PhysicsTimer;
    boost::intrusive_ptr<qv::gui::CWidget> m_AppWidget;
    bool m_NeedRestart = false;
    bool m_PlayTest = false;
    std::string m_GameFolder;
    bool m_GameCenterAuthenticated = false;
    bool m_AppLocked = false;
    bool m_StartedUp = false;
    bool m_FailureShown = false;
    std::wstring m_UserFolder;
    bool m_HaveCheckTime = false;
    float m_LastCheckTime = 0.0f;
};

/// The program: constructs the application, starts it up on the platform
/// object `main` made (which must outlive the call), runs the loading window and the event loop, shuts down and saves
/// the player data that was loaded in this run. Returns the exit status: 0,
/// or 1 when the start-up failed (nothing is saved then) or the display went
/// away during the run (the loop ended as on a quit, the data is saved).
int RunGame(qv::core::CSystemIntegration& platform);

} // namespace kd
