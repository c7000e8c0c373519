#pragma once
// What level and brick scripts do to a brick beyond its plain accessors: the
// glue behind the Lua class CBrick. Angles come in degrees; refusals write one
// line to standard error through the level script context and change nothing.
//
// The four scripted effects (phasing, move, rotate, push over time) are known
// in the brick's effect list by fixed names: a brick carries at most one of
// each kind, and the queries and stops look for that name.
#include <cstdint>
#include <string>

namespace kd {

class CBrick;

extern const std::wstring g_ScriptPhasingEffectName;
extern const std::wstring g_ScriptMoveEffectName;
extern const std::wstring g_ScriptRotateEffectName;
extern const std::wstring g_ScriptApplyForceEffectName;

namespace brickapi {

/// Joins the two bricks (a drawn link unless fixed); nothing when either is
/// the placeholder brick the level hands out for a missing one.
void Connect(CBrick& brick, CBrick& other);
void ConnectFixed(CBrick& brick, CBrick& other);
/// The brick's identifier, from one buffer that the next call overwrites.
const char* GetId(CBrick& brick);
int32_t GetShape(const CBrick& brick);
void SetSize(CBrick& brick, float width, float height);
/// Degrees to the body's angle.
void SetAngle(CBrick& brick, float degrees);
void SetColor(CBrick& brick, int32_t alpha, int32_t red, int32_t green, int32_t blue);
/// Each bit on its own: a bit already raised (or cleared) is left as it is,
/// and the ones that change act on the body (16) or the balls (32).
void RaiseFlag(CBrick& brick, int32_t bits);
void ClearFlag(CBrick& brick, int32_t bits);
bool ReadFlag(const CBrick& brick, int32_t bits);
void SetPhysicalState(CBrick& brick, int32_t state);
int32_t GetPhysicalState(const CBrick& brick);
/// Binds the brick to the level's path of that name; false when there is none.
bool SetPath(CBrick& brick, const char* name);
void AddPhasing(CBrick& brick, int32_t alpha, float period, float changeTime, float timeOffset);
void RemovePhasing(CBrick& brick);
/// Static bricks only (physical state 4).
void MoveTo(CBrick& brick, float x, float y, float time);
void MoveByDelta(CBrick& brick, float dx, float dy, float time);
bool IsMoving(CBrick& brick);
void StopMoving(CBrick& brick);
/// Static bricks only; the four-number form turns the brick with its path.
void Rotate(CBrick& brick, float x, float y, float degrees, float time);
void Rotate(CBrick& brick, float x, float y, float degrees, float time, bool turn);
bool IsRotating(CBrick& brick);
void StopRotating(CBrick& brick);
/// Any physical state; a period of 0 counts as 5 ms.
void ApplyForceOverTime(CBrick& brick, float fx, float fy, int32_t period, float time);
bool IsApplyingForce(CBrick& brick);
void StopApplyingForce(CBrick& brick);

} // namespace brickapi
} // namespace kd
