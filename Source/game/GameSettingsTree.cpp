/*
 * Hands out one settings tree, never deleted, so references survive static destruction.
 */
#include "game/GameSettingsTree.h"

namespace kd {

qv::core::CSettings& GetSettingsTree()
{
    static qv::core::CSettings* tree = new qv::core::CSettings;
    return *tree;
}

} // namespace kd
