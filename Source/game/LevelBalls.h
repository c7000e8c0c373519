#pragma once
// The level's balls as devices see them: a contact hook only remembers a
// touching ball, and only while that ball is in play in the level (a ball
// held hidden by a portal or generator, or one outside the level, is never
// taken). The device acts on the remembered balls in its next update.
#include <boost/intrusive_ptr.hpp>
#include <vector>

#include "game/Level.h"
#include "game/PhysicsStandIns.h"

namespace kd {

typedef std::vector<boost::intrusive_ptr<CBall>> RememberedBalls;

/// Appends the level's ball that is `object` each time the ball list holds
/// it; a held ball (flag 2) is skipped when `skipHeld`. Nothing without a level.
inline void RememberLevelBall(CLevel* level, const CLevelObject* object, RememberedBalls& balls, bool skipHeld)
{
    if (!level || !object)
        return;
    for (const boost::intrusive_ptr<CBall>& ball : level->GetBalls())
        if (ball.get() == object && !(skipHeld && ball->HasStateFlag(CBall::StateHeld)))
            balls.push_back(ball);
}

} // namespace kd
