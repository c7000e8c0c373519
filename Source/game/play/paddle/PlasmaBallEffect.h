#pragma once
// The plasma ball: a ball state that starts a plasma chain reaction from the
// last brick the ball hits in a frame. The bullet is fired in the effect's
// next update, after the physics step, toward the nearest other brick; the
// reaction then spreads through the bricks on its own (PlasmaBullet.h).
#include <boost/intrusive_ptr.hpp>
#include <cstdint>
#include <string>

#include "game/play/paddle/BallStateEffects.h"
#include "qv/misc/Vector.h"

namespace kd {

class CBrick;

/// "plasma_ball_effect"
class CPlasmaBallEffect : public CBallStateEffect
{
public:
    /// No state of its own beyond the keys of the state base: no rail, no
    /// marker, the ball's own light, picture and trail.
    explicit CPlasmaBallEffect(const std::string& name);

    /// "bullets_speed" (100), "child_bullets_count" (2), "bullet_size"
    /// ("%f %f", 5 5), "plasma_tree_deep" (3), "tree_life_time" (1000 ms),
    /// "brick_explosion_effect", "sound"; then the state; then the time
    /// scaled by "green_bonuses_koef".
    bool Load(const qv::core::CSettingsGroup& group) override;
    /// The state's countdown; then a pending hit whose brick is still in the
    /// level fires one plasma bullet from it toward the nearest other brick
    /// (straight up when that lies on its centre) and plays the sound there.
    void Update() override;
    /// A brick of the level's brick list becomes the pending hit; any other
    /// hit drops a pending one.
    void OnBrickHit(CBrick* brick, const qv::misc::Vector<float>& point) override;
    /// Draws nothing.
    void PostRender(qv::graphics::CRenderer*) override {}
    /// Same name, countdown, state and settings; no pending hit.
    BallEffectPtr Clone() const override;

    bool IsHitPending() const { return m_HitPending; }
    float GetBulletsSpeed() const { return m_BulletsSpeed; }
    int32_t GetChildBulletsCount() const { return m_ChildBulletsCount; }
    const qv::misc::Vector<float>& GetBulletSize() const { return m_BulletSize; }
    int32_t GetPlasmaTreeDepth() const { return m_PlasmaTreeDepth; }
    float GetTreeLifeTime() const { return m_TreeLifeTime; }

private:
    bool m_HitPending = false;
    /// Held so that a freed brick's address can never be taken for a new brick.
    boost::intrusive_ptr<CBrick> m_HitBrick;
    float m_BulletsSpeed = 100.0f;
    int32_t m_ChildBulletsCount = 2;
    qv::misc::Vector<float> m_BulletSize{5.0f, 5.0f};
    int32_t m_PlasmaTreeDepth = 3;
    float m_TreeLifeTime = 1000.0f;
    std::string m_BrickExplosionEffect;
    std::string m_Sound;
};

} // namespace kd
