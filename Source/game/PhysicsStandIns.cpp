// Nothing left to stand in for: the ball and the paddle are real.
#include "game/PhysicsStandIns.h"
