#pragma once
// The Lua hooks level data gives a brick (run when another brick or a ball
// touches it and when it is destroyed) and the joints between bricks.
//
// Each hook body comes from a level description, which may come from a
// shared user campaign: it is compiled on its own as a restricted chunk of
// the level's state (see LevelScript.h) and stored under a generated global
// name, "brick_script<n>_destroy", "_brickcoll" or "_ballcoll", with one
// number per brick that has scripts. The hooks are started through the
// level helpers' "CreateScript". The brick and the ball reach Lua as the
// level API's CBrick and CBall objects, each record holding one counted
// reference, so a hook that runs on after its brick left the level still
// finds it in memory.
#include <array>
#include <cstdint>
#include <string>

#include "qv/misc/Vector.h"

namespace kd {

class CBall;
class CBrick;

/// The hook name of a counter value and a suffix ("_destroy" ...).
std::string MakeBrickScriptName(int32_t counter, const char* suffix);
/// The process-wide number of the next brick with scripts.
int32_t GetBrickScriptCounter();
/// Back to 0 (a new level starts numbering afresh).
void ResetBrickScriptCounter();

/// Defines the brick's hooks from the three bodies (brick collision, ball
/// collision, destroy) in the current level state and stores their names on
/// the brick. A body that does not compile is reported; its name is stored
/// all the same.
void CreateBrickScripts(CBrick& brick, const std::array<std::string, 3>& bodies);

/// "CreateScript" with the hook name and the brick (and the other brick or
/// the ball) in the current level state.
void StartBrickScript(const std::string& hook, CBrick* brick);
void StartBrickScript(const std::string& hook, CBrick* brick, CBrick* other);
void StartBrickScript(const std::string& hook, CBrick* brick, CBall* ball);

/// The point of brick `k`'s outline on the way from `p` to its centre;
/// false when there is none (or the shape is unknown).
bool FindBrickEdgePoint(const CBrick& k, const qv::misc::Vector<float>& p, qv::misc::Vector<float>& edge);

/// Joins two bricks (Connect of the brick): nothing when both are static;
/// a fixed joint at the midpoint of the centres, else one between the facing
/// edge points with a drawn link on `a`.
void ConnectBricks(CBrick& a, CBrick& b, bool fixed);

} // namespace kd
