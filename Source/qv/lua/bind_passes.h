#pragma once
// The registration passes of the engine's Lua API, each defined beside the
// namespace it binds, and the opening every pass begins with. The root
// registration (lua/bind_qv.h) runs them in their fixed order.
namespace qvbind {
class CHost;
}

namespace qv {
namespace lua {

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
