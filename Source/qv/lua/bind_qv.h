#pragma once
// The engine's whole Lua API in one call, and the registration passes it runs.
namespace qvbind {
class CHost;
}

namespace qv {
namespace lua {

class CLua;

/// Gives the state the engine's Lua API: qv.core, qv.graphics, the misc pass
/// (std, global functions, qv.misc, qv.misc.anim), qv.lua, qv.gui, qv.sound
/// (empty), qv.diag, then the application's BindLua hook. Once per state: a
/// second call is refused with a report and changes nothing.
void BindQV(CLua& lua);

/// Clears every object that qv.lua.CLua.GetLua lent for the host, in every
/// state, so scripts that kept one are refused instead of reading the host
/// after it is gone. The host's destructor calls it.
void ForgetLentHost(const CLua& host);

/// Opens a registration pass on the host (it becomes the declaring host);
/// false, reported, when the host stack is full and the pass must not run.
/// Each pass that opened ends with qvbind::EndDeclarations.
bool BeginPass(qvbind::CHost* host);

// The namespace passes, each defined beside the namespace it binds.
void BindCore(qvbind::CHost* host);
void BindGraphics(qvbind::CHost* host);
void BindMisc(qvbind::CHost* host);
void BindLua(qvbind::CHost* host);
void BindGui(qvbind::CHost* host);
void BindSound(qvbind::CHost* host);
void BindDiag(qvbind::CHost* host);

} // namespace lua
} // namespace qv
