/*
 * Looks up a named effect by scanning the settings children in order, comparing tag and "id"; the
 * result refers into the settings tree and is not a copy.
 */
#include "game/scene/EffectDefinitions.h"

#include "game/services/GameHelpers.h"

namespace kd {

const qv::core::CSettingsGroup& FindEffectDefinition(const std::string& id)
{
    const qv::core::CSettingsGroup& effects = GetEffectsSettings();
    const qv::StringA88 idKey("id");
    for (const qv::core::CSettingsGroup* child = effects.GetFirstChildRef(); child; child = child->GetNextSiblingRef())
        if (child->GetId().Compare("effect") == 0 && child->GetValue(idKey) == id)
            return *child;
    return qv::core::CSettingsGroup::Empty();
}

} // namespace kd
