#pragma once
// Effect definitions: the "effect" children of the settings group "Effects"
// (read from "properties/effects.xml"). The effects factory makes effects from
// them; effect records and their renderers read their particle and
// destruction parts from them.
#include <string>

#include "qv/core/Settings.h"

namespace kd {

/// The "effect" child of the settings group "Effects" whose "id" is `id`
/// (direct children only, the first one wins); the shared empty group when
/// there is none.
const qv::core::CSettingsGroup& FindEffectDefinition(const std::string& id);

} // namespace kd
