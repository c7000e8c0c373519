/*
 * Holds one grab state, built on first use; clearing assigns a default one, dropping its
 * references.
 */
#include "game/play/world/LevelGrab.h"

#include "game/play/bricks/Brick.h"
#include "game/play/paddle/Ball.h"
#include "game/play/world/Lights.h"

namespace kd {

LevelGrab& GetLevelGrab()
{
    static LevelGrab state;
    return state;
}

void ClearLevelGrab() { GetLevelGrab() = LevelGrab(); }

} // namespace kd
