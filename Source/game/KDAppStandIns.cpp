/*
 * Answers the leaderboard calls with a plain no; a given callback runs synchronously, before
 * AuthenticateLocalPlayer returns, and may be null.
 */
#include "game/KDAppStandIns.h"

#include <lua.hpp>

#include "game/GameHelpers.h"
#include "qv/misc/FileSystem.h"
#include "qv/diag/Log.h"
#include "qv/misc/StringUtils.h"

namespace kd { namespace standin {

bool IsGameCenterAvailable() { return false; }
void AuthenticateLocalPlayer(void (*callback)(bool))
{
    if (callback)
        callback(false);
}

}} // namespace kd::standin
