#pragma once
// The engine's whole Lua API in one call: the namespace passes
// (lua/bind_passes.h) in their order, then the application's hook.
namespace qv {
namespace lua {

class CLua;

/// Gives the state the engine's Lua API: qv.core, qv.graphics, the misc pass
/// (std, global functions, qv.misc, qv.misc.anim), qv.lua, qv.gui, qv.sound
/// (empty), qv.diag, then the application's BindLua hook. Once per state: a
/// second call is refused with a report and changes nothing.
void BindQV(CLua& lua);

} // namespace lua
} // namespace qv
