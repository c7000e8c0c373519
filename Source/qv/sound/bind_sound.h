#pragma once
// The registration pass of qv.sound.
namespace qvbind {
class CHost;
}

namespace qv {
namespace lua {

/// Declares the namespace qv.sound, which holds nothing: scripts reach sounds
/// through the audio manager of qv.core, so qv.sound stays undefined in Lua.
void BindSound(qvbind::CHost* host);

} // namespace lua
} // namespace qv
