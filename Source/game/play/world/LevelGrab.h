#pragma once
// What a tester holds with the mouse in a level: with the gameplay settings
// "allow_element_grab" (point lights) and "cheats" (bricks and balls) the level
// widget picks objects up. The grab state is shared by all level widgets, and
// the level drops it whenever it is cleared: the grabbed objects belong to it.
// Objects are held by reference, so one that leaves its level meanwhile is
// never touched freed. Main thread only.
#include <boost/intrusive_ptr.hpp>

#include "qv/misc/Vector.h"

namespace kd {

class CBall;
class CBrick;
class CPointLight;

struct LevelGrab
{
    boost::intrusive_ptr<CPointLight> Light;
    boost::intrusive_ptr<CBrick> Brick;
    int BrickMode = 0;
    qv::misc::Vector<float> BrickOffset{0.0f, 0.0f};
    boost::intrusive_ptr<CBall> Ball;
    int BallMode = 0;
    qv::misc::Vector<float> BallOffset{0.0f, 0.0f};
    qv::misc::Vector<float> BallVelocity{0.0f, 0.0f};
};

/// The process-wide grab state.
LevelGrab& GetLevelGrab();
/// Releases whatever is grabbed.
void ClearLevelGrab();

} // namespace kd
