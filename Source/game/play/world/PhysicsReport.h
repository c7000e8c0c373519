#pragma once
// Turns Box2D's contact callbacks into game calls: a ball bouncing off walls
// and bricks with a slightly randomised reflection, bricks being hit, the
// paddle bouncing balls and catching bonuses, trigger objects being touched,
// bricks knocking into each other, and the collision sounds.
#include <box2d/b2_world_callbacks.h>

#include <functional>

#include "qv/misc/Vector.h"

namespace kd {

class CBoard;
class CContactFilter;
class CLevelObject;

namespace physics {

class CPhysicsReport : public b2ContactListener
{
public:
    /// Plays the sound named by the "collisions"/"sounds" attribute `key` at `position`.
    typedef std::function<void(const char* key, const qv::misc::Vector<float>& position)> SoundSink;

    explicit CPhysicsReport(const CContactFilter& filter);
    ~CPhysicsReport() override = default;

    void BeginContact(b2Contact* contact) override;
    void EndContact(b2Contact*) override {}
    void PreSolve(b2Contact* contact, const b2Manifold* oldManifold) override;
    void PostSolve(b2Contact*, const b2ContactImpulse*) override {}

    CBoard* GetLastPaddle() const { return m_LastPaddle; }
    /// Drops the paddle link (the world's clear).
    void ForgetPaddle() { m_LastPaddle = nullptr; }
    /// Drops the paddle link when `object` is that paddle: its body is leaving.
    void ForgetOwner(const CLevelObject* object);

    /// Largest random turn of a reflected ball, degrees; read from the
    /// constants ("ball"/"bounce_random" "angle") on first need otherwise.
    void SetBounceAngle(float degrees);
    /// Where collision sounds go (the sound player by default).
    void SetSoundSink(SoundSink sink) { m_Sound = std::move(sink); }

    /// v reflected about the unit normal n with the random turn; false (and v
    /// unchanged) when v already moves away from the surface.
    bool Reflect(const qv::misc::Vector<float>& n, qv::misc::Vector<float>& v);

private:
    enum Mode
    {
        Full,
        Repeat
    };

    void Dispatch(b2Contact* contact, Mode mode);
    void CollisionResponse(b2Contact* contact);
    void PlaySound(const char* key, const qv::misc::Vector<float>& position);
    float MaxBounceAngle();

    const CContactFilter& m_Filter;
    CBoard* m_LastPaddle = nullptr;
    bool m_AngleRead = false;
    float m_MaxAngle = 0.0f;
    SoundSink m_Sound;
};

} // namespace physics
} // namespace kd
