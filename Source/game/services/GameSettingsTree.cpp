/*
 * Chooses the property tree afresh on each call, application first.
 */
#include "game/services/GameSettingsTree.h"

#include "qv/core/Application.h"

namespace kd {

qv::core::CSettings& GetSettingsTree()
{
    if (qv::core::CApplication* app = qv::core::CApplication::GetCurrent())
        return app->GetSettings();
    // Never deleted, so references stay valid during static destruction.
    static qv::core::CSettings* tree = new qv::core::CSettings;
    return *tree;
}

} // namespace kd
