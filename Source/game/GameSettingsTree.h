#pragma once
// stand-in until the game application (kd::CKDApp) lands: the application's
// property tree, into which "game.xml" and the property files are loaded. The
// application will own it; every game lookup goes through GetSettingsTree.
#include "qv/core/Settings.h"

namespace kd {

/// The process-wide property tree of the game (created empty on first use).
qv::core::CSettings& GetSettingsTree();

} // namespace kd
