#pragma once
// A set of engine particle systems that move, scale, start and stop together
// (a ball's trail, an explosion, a portal's glow). Loaded from a settings
// group whose "particle" children name particle descriptions; a child with
// "static_draw" = "true" is drawn at its own origin under a translation to the
// composite's position instead of emitting into the level.
//
// The fresh mark tells the level not to drop a composite that has not shown
// anything yet: set at construction, by Reset and by Restart, cleared only by
// an Update that finds a sub-system alive. Copies are independent (every
// engine system is copied with a timer of its own).
#include <vector>

#include "game/scene/Effect.h"
#include "qv/graphics/ParticleSystem.h"
#include "qv/misc/Vector.h"

namespace kd {

class CCompositeParticleSystem : public CRenderable, public qv::misc::CRefCountedObj
{
public:
    struct SubSystem
    {
        explicit SubSystem(qv::core::TimerPtr timer) : System(std::move(timer)) {}
        qv::graphics::CParticleSystem System;
        bool StaticDraw = false;
        bool Visible = false;
        float BaseSizes[5] = {0, 0, 0, 0, 0};
        float BaseEmission = 0.0f;
    };

    CCompositeParticleSystem() = default;

    /// Draws through Draw.
    void Render(qv::graphics::CRenderer* renderer) override { Draw(renderer); }
    /// Every visible sub-system; static ones translated to the position.
    void Draw(qv::graphics::CRenderer* renderer) override;

    /// Replaces the sub-systems with those of the group's "particle" children
    /// (timers in the root group); a group without any leaves the composite
    /// as it was. The stored scale and stop flags apply to the new ones.
    void Load(const qv::core::CSettingsGroup& group);
    /// Advances every sub-system by its timer's step; true when all are dead
    /// (ended emission and no particle left). An empty composite is dead.
    bool Update();
    /// Every sub-system back to its start; sets fresh.
    void Reset();
    /// One more burst from every sub-system; sets fresh.
    void Restart();

    void SetPosition(const qv::misc::Vector<float>& p);
    const qv::misc::Vector<float>& GetPosition() const { return m_Position; }
    /// New timers for every sub-system in that group (the root group for null).
    void SetTimerGroup(qv::core::CGroupTimer* group);
    /// The sizes of every sub-system := its loaded sizes x scale.
    void SetScale(float scale);
    float GetScale() const { return m_Scale; }
    void SetEmission(float perSecond);
    /// The emission of every sub-system := its loaded emission x factor.
    void SetEmissionScale(float factor);
    float GetEmissionScale() const { return m_EmissionScale; }
    void SetEmissionStopped(bool stopped);
    bool IsEmissionStopped() const { return m_EmissionStopped; }
    /// The same on the non-static sub-systems only.
    void SetDynamicEmissionStopped(bool stopped);
    /// The endless flag of every sub-system; not stored.
    void SetLooping(bool looping);
    void SetStaticHidden(bool hidden);
    void SetEmissionDirection(float radians);
    void SetRotation(float radians);
    void SetEmiterSize(float width, float height);
    /// Every sub-system's new particles start at exactly this speed.
    void SetParticleSpeed(float speed);
    /// Runs every sub-system ahead by `total` ms in steps of `step` ms (both
    /// truncated to whole ms).
    void Prewarm(float total, float step);
    /// The first sub-system of that description id, or null.
    SubSystem* FindSystem(const char* id);
    int GetLifeParticlesCount() const;

    /// Fresh: (re)started or handed over, and not yet seen emitting. A level
    /// keeps a fresh system while it is dead, until it emitted or was updated
    /// twice (then it has nothing to emit).
    bool IsFresh() const { return m_Fresh; }
    /// The system is handed to a new keeper (a level), which gives it the
    /// grace of a fresh one.
    void MakeFresh()
    {
        m_Fresh = true;
        m_FreshUpdates = 0;
    }
    bool IsAllDead() const { return m_AllDead; }
    const std::vector<SubSystem>& GetSystems() const { return m_Systems; }

private:
    void SetFlag(int32_t flag, bool on, bool staticToo);

    bool m_Fresh = true;
    /// Updates since it was (re)started while it had no live particle.
    int m_FreshUpdates = 0;
    bool m_AllDead = false;
    qv::misc::Vector<float> m_Position{0.0f, 0.0f};
    std::vector<SubSystem> m_Systems;
    float m_Scale = 1.0f;
    bool m_EmissionStopped = false;
    bool m_DynamicEmissionStopped = false;
    float m_EmissionScale = 1.0f;
};

typedef boost::intrusive_ptr<CCompositeParticleSystem> CompositeParticleSystemPtr;

} // namespace kd
