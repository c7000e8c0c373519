#pragma once
// Stand-ins for the neighbours of the level that later work brings: each
// class or function keeps only what the level calls, under the names it will
// have, and its comment says until when it stays. The hooks are virtual so
// tests can watch them. Delete an entry when its real one lands.
#include <cstdint>
#include <string>

#include "game/Effect.h"
#include "game/LevelObject.h"
#include "qv/core/Timer.h"
#include "qv/graphics/Color.h"
#include "qv/gui/Window.h"
#include "qv/misc/RefCounted.h"
#include "qv/misc/Vector.h"

namespace qv { namespace core { class CSettingsGroup; } }
namespace qv { namespace gui { class CLabelWidget; } }
namespace qvbind { namespace i { class Namespace; } }

namespace kd {

namespace le { class CCampaign; }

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
