#pragma once
// Explosions and the effects a brick plays when it dies.
//
// An explosion bursts (particles and sound) as soon as it is attached to the
// level and blasts when its countdown ends: bricks within the explosion
// radius lose all their hit points, bricks within the affect radius are
// pushed away from the centre with an impulse that falls from the maximum at
// the explosion radius to the minimum at the affect radius. A brick carries a
// destruction wrapper that does nothing while it lives and, on its death,
// hands its inner effect, placed at the brick, to the level, once.
#include <boost/intrusive_ptr.hpp>
#include <string>

#include "game/scene/CompositeParticleSystem.h"
#include "game/scene/TimerEffect.h"
#include "qv/core/Settings.h"
#include "qv/misc/Vector.h"

namespace kd {

class CLevel;

class CExplosionEffect : public CTimerEffect
{
public:
    explicit CExplosionEffect(const std::string& name);
    ~CExplosionEffect() override;

    /// "time", "name", the radii and impulses, "particle_effect" and "sound"; true.
    bool Load(const qv::core::CSettingsGroup& group) override;
    /// The radii as octagons when debug drawing is on.
    void PostRender(qv::graphics::CRenderer* renderer) override;
    /// Counts down; the update that finishes the countdown blasts.
    void Update() override;
    /// Burst and sound at the centre, then the countdown starts. Must be
    /// attached to the level itself, which counts it while attached.
    bool OnAttach() override;
    void OnDetach() override;

    void SetPosition(const qv::misc::Vector<float>& p) { m_Centre = p; }
    const qv::misc::Vector<float>& GetPosition() const { return m_Centre; }
    void SetRadii(float explosion, float affect)
    {
        m_ExplosionRadius = explosion;
        m_AffectRadius = affect;
    }
    void SetImpulses(float minimum, float maximum)
    {
        m_MinImpulse = minimum;
        m_MaxImpulse = maximum;
    }
    void SetParticleDrawOrder(float order) { m_DrawOrder = order; }

    /// The impulse length a brick at distance `d` gets.
    float ImpulseAt(float d) const;

private:
    void Blast(CLevel& level);

    /// The level that counts it while it is attached.
    CLevel* m_CountedBy = nullptr;
    qv::misc::Vector<float> m_Centre{0.0f, 0.0f};
    float m_ExplosionRadius = 0.0f;
    float m_AffectRadius = 0.0f;
    float m_MinImpulse = 0.0f;
    float m_MaxImpulse = 0.0f;
    std::string m_Sound;
    float m_DrawOrder = -1.0f;
    // The burst as described; each attachment plays a copy of it.
    CCompositeParticleSystem m_Burst;
    bool m_Loaded = false;
};

/// A particle burst handed to the level as a copy of its template.
class CLevelParticleEffect : public CEffect
{
public:
    explicit CLevelParticleEffect(const std::string& name);
    ~CLevelParticleEffect() override;

    /// The template from the group, then the name; true.
    bool Load(const qv::core::CSettingsGroup& group) override;
    /// On the level: a copy of the template plays there. True on any owner.
    bool OnAttach() override;
    /// Finished: the copy plays out in the level, nothing is left to run here.
    void Update() override;

    void SetPosition(const qv::misc::Vector<float>& p) { m_Template.SetPosition(p); }
    CCompositeParticleSystem& GetTemplate() { return m_Template; }

private:
    CCompositeParticleSystem m_Template;
    float m_DrawOrder = 160.0f;
};

/// The level of the level object that owns `effect` and, in `position`, that
/// object's position; null when the owner is no level object or has no level.
CLevel* OwnersLevel(const CEffect& effect, qv::misc::Vector<float>& position);
/// Attaches `effect` to `level` (the level is an effect owner).
void AddToLevel(CLevel& level, const EffectPtr& effect);

template <class T>
class CBrickDestructionEffect : public CEffect
{
public:
    explicit CBrickDestructionEffect(const std::string& name) : CEffect(name) {}
    ~CBrickDestructionEffect() override = default;

    /// A new unnamed inner effect loaded from the group; its answer. The
    /// wrapper's own name is not read.
    bool Load(const qv::core::CSettingsGroup& group) override
    {
        m_Inner.reset(new T(""));
        return m_Inner->Load(group);
    }
    /// Once: the inner effect, placed at the brick, goes to the brick's level.
    void OnOwnerDestroyed() override
    {
        if (IsFinished())
            return;
        SetFinished();
        qv::misc::Vector<float> position;
        CLevel* level = OwnersLevel(*this, position);
        if (!level || !m_Inner)
            return;
        m_Inner->SetPosition(position);
        AddToLevel(*level, m_Inner);
    }
    bool OnAttach() override { return true; }

    T* GetInner() const { return m_Inner.get(); }

private:
    boost::intrusive_ptr<T> m_Inner;
};

/// A particle burst and a sound for a dying brick.
class CBrickParticleEffect : public CBrickDestructionEffect<CLevelParticleEffect>
{
public:
    explicit CBrickParticleEffect(const std::string& name);
    ~CBrickParticleEffect() override;

    /// "sound", then the inner effect from the same group.
    bool Load(const qv::core::CSettingsGroup& group) override;
    /// The sound at the brick, then the burst (once, as the wrapper does).
    void OnOwnerDestroyed() override;

private:
    std::string m_Sound;
};

} // namespace kd
