#pragma once
// Which pairs of fixtures may touch at all, from the two objects' kinds and a
// few object states. Box2D's category and mask bits are never consulted.
#include <box2d/b2_world_callbacks.h>

#include "game/play/world/LevelLimits.h"

namespace kd {

namespace physics {
class CPhysicsBody;
/// The wrapper in a fixture's body (null for walls and restraint anchors,
/// and for bodies removed during the running step).
CPhysicsBody* WrapperOf(const b2Fixture* fixture);
} // namespace physics

class CContactFilter : public b2ContactFilter
{
public:
    ~CContactFilter() override = default;
    bool ShouldCollide(b2Fixture* a, b2Fixture* b) override;

    /// The walls' fixtures; null before the world makes walls and after a clear.
    void SetWalls(b2Fixture* bottom, b2Fixture* top, b2Fixture* left, b2Fixture* right);
    bool IsWall(const b2Fixture* fixture) const;

    /// Whether two wrappers' kinds (and the objects' states) let them collide.
    static bool KindsCollide(const physics::CPhysicsBody& a, const physics::CPhysicsBody& b);

    /// Pairs of bricks refused since the level started because the world
    /// held limits::MaxContactsForBricks contacts (a pair refused again when
    /// its bricks move again counts again).
    size_t GetBrickPairsRefused() const { return m_BrickPairsRefused.GetCount(); }
    /// The world is cleared for another level: the next refusal logs again.
    void EndLevel() { m_BrickPairsRefused.EndLevel(); }

private:
    bool WallCollides(const b2Fixture* wall, int kind) const;

    b2Fixture* m_Bottom = nullptr;
    b2Fixture* m_Top = nullptr;
    b2Fixture* m_Left = nullptr;
    b2Fixture* m_Right = nullptr;
    limits::CLimitNotice m_BrickPairsRefused{std::string()};
};

} // namespace kd
