#pragma once
// The level scripting API: what level scripts, the bricks' generated scripts
// and the level helpers see of a running level (the level, its bricks, balls,
// paddle, bonuses and player, and two free functions). Each level installs it
// into its own Lua state, where every name is a global; the game API merges it
// into the table `kd` of the main state.
namespace qvbind { namespace i { class Namespace; } }

namespace kd {

/// Builds the whole level API as one new unnamed declaration group, in its
/// fixed order. Call only while a host is declaring; the group is consumed by
/// the state or group it is inserted or merged into.
qvbind::i::Namespace* CreateLevelLuaNamespace();

/// The classes the level API's parameters name that only a level state lacks
/// (the effects and the gem; the main state's game API declares its own), as
/// one new unnamed group. Same rules as CreateLevelLuaNamespace.
qvbind::i::Namespace* CreateLevelStateParameterClasses();

/// The global names the level API publishes in a level state
/// (null-terminated); the level shares them with its scripts' environment.
extern const char* const LevelLuaNames[];

/// Gives every level state made from now on the level API (see
/// kd::SetLevelLuaApi). The application calls it once at start-up.
void InstallLevelLuaApi();

} // namespace kd
