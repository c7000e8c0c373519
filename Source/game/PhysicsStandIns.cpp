#include "game/PhysicsStandIns.h"
