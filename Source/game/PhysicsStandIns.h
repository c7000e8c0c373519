#pragma once
// stand-ins until the ball and paddle land with their real classes: each keeps only the type identifier, the body and the
// operations the contact filter and report call, with the same names. The
// hooks are virtual here so that tests can watch them. Delete a class from
// this file when its real one arrives.
#include <boost/intrusive_ptr.hpp>
#include <list>

#include "game/BallEffectStandIns.h"
#include "game/LevelObject.h"
#include "qv/graphics/Color.h"

namespace qv { namespace graphics { class CTexture; } }

namespace kd {

class CBall : public CLevelObject
{
public:
    /// State flags the contact code reads.
    enum
    {
        StateNoPaddleBounce = 2,   ///< the paddle does not bounce the ball
        StatePassThrough = 16,     ///< damages bricks without bouncing off them
        // stand-in until the ball lands: the flags portals and generators set.
        StateHidden = 1,           ///< cleared when an exit portal lets the ball go
        StateHeld = 2,             ///< the body stands still; the velocity is kept for the release
        StateTrailHidden = 8,
        StateInExit = 32           ///< waits inside an exit portal
    };

    CBall();
    static const char* GetStaticTypeId();
    const char* GetTypeId() const override { return GetStaticTypeId(); }
    qv::misc::Vector<float> GetPosition() const override { return m_Body.GetPosition(); }

    /// Velocity, pixels per second (the kept one while held).
    qv::misc::Vector<float> GetVel() const { return HasStateFlag(StateHeld) ? m_HeldVelocity : m_Body.GetVelocity(); }
    /// Turns the velocity to (x, y) keeping the speed; ignored when x² + y² < 0.01.
    void SetDirection(float x, float y);
    bool HasStateFlag(uint32_t bit) const { return (m_State & bit) != 0; }
    void SetStateFlag(uint32_t bit, bool on) { m_State = on ? (m_State | bit) : (m_State & ~bit); }
    virtual bool IsInAir() const { return false; }
    virtual void OnBrickHit(CLevelObject* /*brick*/, const qv::misc::Vector<float>& /*point*/,
                            const qv::misc::Vector<float>& /*normal*/)
    {
    }
    virtual void AddSparkEffect(const qv::misc::Vector<float>& /*point*/, const qv::misc::Vector<float>& /*normal*/) {}
    /// The factor the velocity is multiplied by when applied to the body (1 by default).
    virtual void SetSpeedFactor(float factor) { m_SpeedFactor = factor; }
    float GetSpeedFactor() const { return m_SpeedFactor; }
    /// Stops or resumes the emission of the trail's sub-systems that are not drawn static.
    virtual void SetDynamicEmissionStopped(bool /*stopped*/) {}

    // stand-in until the ball lands: what portals and generators use, under
    // the real ball's names.
    /// Sets the bit; raising StateHeld stops the body and keeps its velocity.
    void RaiseFlag(uint32_t bit);
    /// Clears the bit; clearing StateHeld gives the body its kept velocity back.
    void ClearFlag(uint32_t bit);
    /// The velocity made unit, or (0, 0) when its length is not above 0.0001.
    qv::misc::Vector<float> GetDirection() const;
    /// Moves the body; the velocity stays.
    void SetPos(float x, float y);
    /// A copy in the same level (not added to it), with the same body,
    /// velocity and flags, never held.
    virtual boost::intrusive_ptr<CBall> Clone() const;
    virtual void SetEmissionStopped(bool /*stopped*/) {}
    /// Hands the running trail to the level to play out and restarts its own.
    virtual void DropParticleTrail() {}
    /// Hides or shows the trail's parts drawn at a fixed place.
    virtual void SetTrailStaticHidden(bool /*hidden*/) {}
    /// The picture's texture (none in the stand-in).
    virtual const qv::graphics::CTexture* GetTexture() const { return nullptr; }

    // stand-in until the ball lands: ball effects handed over by special
    // objects. Attaches through the effect owner and, when accepted, keeps the
    // effect in the ball's own list; false when it was refused.
    virtual bool AddBallEffect(const boost::intrusive_ptr<CBallEffect>& effect);
    const std::list<boost::intrusive_ptr<CBallEffect>>& GetBallEffects() const { return m_BallEffects; }

    physics::CPhysicsBody& GetBody() { return m_Body; }
    const physics::CPhysicsBody& GetBody() const { return m_Body; }
    float GetMass() const { return m_Body.GetMass(); }
    /// The mass of a ball of size index 0 (tiny) to 4 (giant); the stand-in
    /// answers its own mass for every size, so it counts as medium.
    virtual float GetMassForSize(int /*size*/) const { return GetMass(); }

protected:
    physics::CPhysicsBody m_Body;
    uint32_t m_State = 0;
    float m_SpeedFactor = 1.0f;
    qv::misc::Vector<float> m_HeldVelocity; ///< stand-in until the ball lands
    std::list<boost::intrusive_ptr<CBallEffect>> m_BallEffects; // stand-in until the ball lands
};

} // namespace kd
