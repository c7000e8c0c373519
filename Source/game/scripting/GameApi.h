#pragma once
// The game's main Lua API: everything scripts in the "main" state reach under
// the global table `kd` (windows, widgets, effects, brick templates, player
// data, options, records, statistics, backgrounds, music, the data-file
// checker, the leaderboard service, the script log and the text helpers),
// with the level API merged in; and the free functions it binds that belong
// to no other part of the game.
#include <string>

namespace qv { namespace lua { class CLua; } }
namespace qv { namespace gui { class CBaseWindow; } }
namespace qvbind { namespace i { class Namespace; } }

namespace kd {

class CGameWindow;

/// Declares the whole game API and publishes it into `lua` under `kd`. Called
/// once per process, by the application's constructor, after the engine API.
void RegisterGameLuaApi(qv::lua::CLua& lua);

namespace gameapi {
/// The declaration of the whole API in its fixed order, not yet published:
/// must run inside a registration pass of the host it is meant for.
qvbind::i::Namespace* DeclareGameLuaApi();
} // namespace gameapi

// The script log "saves.log" in the application-data folder: one line per
// entry, each "# <text>", the file opened and closed by every call. A file
// that cannot be opened or written is reported once (to the engine log and to
// standard error) and skipped.
/// Empties the log and writes "# log opened".
void LogClean();
/// Appends "# <text>" (the text up to its first NUL).
void Log(const std::string& text);

/// The window as the game window, or null when it is not one (or null).
CGameWindow* ConvertToGameWindow(qv::gui::CBaseWindow* window);

// The leaderboard service as scripts see it. Opening a view locks the
// application (the main menu ignores the pointer) until the view is dismissed.
void ShowLeaderboardWindow();
void ShowGameCenterWindow();
bool IsGameCenterAuthenticated();
/// Starts the sign-in and answers false at once; the result arrives later.
bool GameCenterAuthenticate();
bool IsAppLocked();
/// The service's answers: the dismissals clear the lock, the sign-in result is
/// stored in the application.
void OnLeaderboardWindowClosed();
void OnGameCenterWindowClosed();
void OnGameCenterAuthenticated(bool authenticated);

} // namespace kd
