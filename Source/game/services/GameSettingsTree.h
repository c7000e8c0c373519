#pragma once
// The game's property tree, into which "game.xml" and the property files are
// loaded: the running application's tree. Without an application (tools and
// tests of single modules) a process-wide tree of its own stands in.
#include "qv/core/Settings.h"

namespace kd {

/// The current application's property tree, or the process-wide fallback tree
/// (created empty on first use) when no application lives.
qv::core::CSettings& GetSettingsTree();

} // namespace kd
