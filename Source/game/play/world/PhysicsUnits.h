#pragma once
// Level pixels and Box2D's metres for the code that talks to Box2D.
#include <box2d/box2d.h>

#include "game/play/world/Physics.h"
#include "qv/misc/Vector.h"

namespace kd {
namespace physics {

inline b2Vec2 ToMetres(const qv::misc::Vector<float>& p) { return b2Vec2(ToMetres(p.X), ToMetres(p.Y)); }
inline qv::misc::Vector<float> ToPixels(const b2Vec2& v) { return qv::misc::Vector<float>(ToPixels(v.x), ToPixels(v.y)); }

} // namespace physics
} // namespace kd
