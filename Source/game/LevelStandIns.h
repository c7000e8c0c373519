#pragma once
// Stand-ins for the neighbours of the level that later work brings: each
// keeps only what the level calls, under the names it will have, and its
// comment says until when it stays. Delete an entry when its real one lands.
namespace qvbind { namespace i { class Namespace; } }

namespace kd {

namespace standin {

// stand-in until the level scripting API lands: the class CLevel with its
// stage constants and the level's own queries, and the free functions Error
// and GetElapsedTime, declared in the global namespace. Call inside a
// declaration pass.
qvbind::i::Namespace* CreateLevelLuaNamespace();
/// The global names that namespace publishes (null-terminated), which the
/// level also gives its scripts.
extern const char* const LevelLuaNames[];

} // namespace standin

} // namespace kd
