#pragma once
// Projectiles: small sensor boxes that fly straight at a set velocity, touch
// only bricks, die when they leave the level and leave their particle trail
// behind to fade out. The laser bullet destroys the first brick it touches,
// the rocket accelerates and explodes on a brick, the cannon ball knocks a
// brick upward and takes one hit point off it in its next update.
//
// Creators always call, in this order: the constructor, SetPos, SetVel (and
// SetAcceleration for a rocket), then CLevel::AddBullet. SetPos stops the
// body, so SetVel must come after it.
//
// Pictures are shared by all bullets of a kind (process-wide); per bullet
// only the trail is loaded. Main thread only.
#include <boost/intrusive_ptr.hpp>
#include <cstdint>
#include <memory>

#include "game/scene/CompositeParticleSystem.h"
#include "game/play/world/LevelObject.h"
#include "qv/core/Timer.h"
#include "qv/misc/Matrix.h"
#include "qv/misc/Vector.h"

namespace qv { namespace core { class CSettingsGroup; } }
namespace qv { namespace graphics { class CRenderer; } }

namespace kd {

class CBrick;

class CBullet : public CTriggerObject
{
public:
    /// A trigger object (draw order 250, sensor body) whose body has no damping.
    CBullet();
    ~CBullet() override;

    /// The leave-the-level test: dead once the position is more than 20
    /// pixels outside 0..width or 0..height of the level's rectangle (the
    /// rectangle's origin is not used). Nothing without a level.
    void DoUpdate() override;
    /// Hands a copy of the trail (emission stopped, static parts hidden, this
    /// bullet's draw order) to the level to play out; nothing without a level.
    void OnRemove() override;
    /// Bullets pass through balls.
    void OnBallContact(CLevelObject* /*ball*/) override {}

    /// Moves the body to (x, y) pixels; the body stops.
    void SetPos(float x, float y);
    /// Pixels per second.
    qv::misc::Vector<float> GetVel() const;
    /// Sets the velocity (pixels per second) and turns the body to face along it.
    void SetVel(float vx, float vy);

    /// The rotation that faces along (vx, vy): the angle a between the
    /// velocity and (-1, 0) (its cosine clamped to [-1, 1]; 90 degrees for a
    /// zero velocity), turned by -a when vy > 0; rows (cos, sin, 0),
    /// (-sin, cos, 0), (0, 0, 1).
    static qv::misc::FloatMatrix FacingRotation(float vx, float vy);

    const CCompositeParticleSystem& GetTrail() const { return m_Trail; }

protected:
    /// Loads the trail from the "Effects" definition whose id the constant
    /// `key` of `kindGroup` names, its timers in "bonus_main_timer".
    void LoadTrail(const qv::core::CSettingsGroup& kindGroup, const char* key);
    /// The trail to the position plus `offset`, then one trail update.
    void MoveTrail(const qv::misc::Vector<float>& offset = qv::misc::Vector<float>(0.0f, 0.0f));
    /// With debug rendering on: the body's box in white, turned with the body.
    void DrawDebugBox(qv::graphics::CRenderer* renderer) const;
    /// The brick behind a contact when it is a live brick that does not
    /// ignore balls; null otherwise.
    static CBrick* LiveBrick(CLevelObject* object);

    CCompositeParticleSystem m_Trail;
};

typedef boost::intrusive_ptr<CBullet> BulletPtr;

/// Destroys the first brick it touches (an immortal one only stops it).
class CLaserBullet : public CBullet
{
public:
    /// A box of `size` (width, height pixels), body kind 14.
    explicit CLaserBullet(const qv::misc::Vector<float>& size);
    ~CLaserBullet() override;

    void DoUpdate() override;
    /// The debug box, the shared picture turned with the body, then the trail.
    void Draw(qv::graphics::CRenderer* renderer) override;
    /// Unless the brick is dead: its hit points to 0 (not for an immortal
    /// brick), then the bullet dies.
    void OnBrickContact(CLevelObject* brick) override;

    /// Laser bullets constructed and not yet destroyed.
    static int GetLiveCount();
};

/// Accelerates as it flies; on a brick it destroys it, sets off an explosion
/// and stops its launch sound.
class CRocket : public CBullet
{
public:
    /// A box of `size`, body kind 16. `explosion` (may be null) is copied; it
    /// describes the explosion on a brick (without one the rocket harms
    /// nothing). `sound` is the id of the launch sound (0 for none).
    CRocket(const qv::misc::Vector<float>& size, const qv::core::CSettingsGroup* explosion, uint32_t sound);
    ~CRocket() override;

    /// Pixels per second per second.
    void SetAcceleration(float acceleration) { m_Acceleration = acceleration; }
    float GetAcceleration() const { return m_Acceleration; }

    /// Speeds up along its direction by acceleration x dt of its own timer
    /// (in "bonus_main_timer"), the leave test, the trail.
    void DoUpdate() override;
    /// The trail, then the shared picture centred and unrotated.
    void Draw(qv::graphics::CRenderer* renderer) override;
    void OnBrickContact(CLevelObject* brick) override;
    /// Stops the launch sound (a rocket that leaves the level is silent too)
    /// and hands the trail over.
    void OnRemove() override;

private:
    void StopSound();

    qv::core::TimerPtr m_Timer;
    float m_Acceleration = 0.0f;
    std::unique_ptr<qv::core::CSettingsGroup> m_Explosion;
    uint32_t m_Sound;
};

/// Knocks the brick it touches upward and gives it one hit, in its next
/// update, with a hit sound and a particle burst.
class CCannonBullet : public CBullet
{
public:
    /// A box of `size`, body kind 11. The hit damage is kept: the hit is
    /// always one CBrick::OnHit whatever its value.
    CCannonBullet(const qv::misc::Vector<float>& size, int32_t hitDamage);
    ~CCannonBullet() override;

    /// A remembered brick: push (0, -"hit_impulse") at the hit point, the
    /// "bullet_hit" sound, one hit (not on an immortal brick), death and the
    /// burst at the hit point (draw order 255). Then the leave test and the trail.
    void DoUpdate() override;
    /// Nothing once a brick is remembered; else the trail, then the picture.
    void Draw(qv::graphics::CRenderer* renderer) override;
    /// Remembers a live brick and the bullet's position (the last of a step wins).
    void OnBrickContact(CLevelObject* brick) override;

    int32_t GetHitDamage() const { return m_HitDamage; }
    CBrick* GetHitBrick() const { return m_HitBrick.get(); }

private:
    int32_t m_HitDamage;
    boost::intrusive_ptr<CBrick> m_HitBrick;
    qv::misc::Vector<float> m_HitPoint{0.0f, 0.0f};
};

} // namespace kd
