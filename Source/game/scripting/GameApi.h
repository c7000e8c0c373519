#pragma once
// The game's main Lua API: everything scripts in the "main" state reach under
// the global table `kd` (windows, widgets, effects, brick templates, player
// data, options, records, statistics, backgrounds, music, the data-file
// checker, the leaderboard service, the script log and the text helpers),
// with the level API merged in.
namespace qv { namespace lua { class CLua; } }

namespace kd {

/// Declares the whole game API and publishes it into `lua` under `kd`. Called
/// once per process, by the application's constructor, after the engine API.
void RegisterGameLuaApi(qv::lua::CLua& lua);

} // namespace kd
