#pragma once
// Gives a real ball a velocity the way the game does: the stored speed, then
// the direction, both pushed to the body unless the world is inside its step.
#include <cmath>

#include "game/play/paddle/Ball.h"

namespace gametest {

inline void SetBallVelocity(kd::CBall& ball, float vx, float vy)
{
    ball.SetSpeed(std::sqrt(vx * vx + vy * vy));
    ball.SetDirection(vx, vy);
}

} // namespace gametest
