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
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "game/scene/Effect.h"
#include "qv/graphics/ParticleSystem.h"
#include "qv/misc/Vector.h"

namespace kd {

/// What the particles of one running level hold, and the most they may: the
/// level opens it as it starts and closes it as it ends. Every composite that
/// runs while it is open (at its first update or prewarming) asks it for room
/// for its sub-systems and for the particles they may hold (a sub-system that
/// may still emit, as many as it may hold; else those it shows). Past the
/// level's limits it is refused: its particles are not made (it lets its
/// sub-systems go, and is dead from then on). The composites the level's own
/// description and scripts make (those made, loaded or copied while a
/// CLevelWork lives, and copies of them) are held to tighter limits besides,
/// on what they hold together. The bonus markers of bricks (the game's own
/// sign that a brick holds a bonus, whoever made the brick) are counted
/// apart, against limits of their own only: a level full of bricks holding
/// bonuses neither takes the room of the level's other effects nor is held to
/// what its description may show. An admitted composite counts its live
/// sub-systems and particles, whatever they grow to, until it dies or goes;
/// restarted after it died, it asks again. Main thread only.
class CParticleBudget
{
public:
    /// The most live sub-systems, and the most particles they may hold.
    struct Limits
    {
        size_t Systems;
        size_t Particles;
    };
    /// The limits a composite may be refused by.
    enum class Limit
    {
        AllEffects,  ///< those of all the level's effects
        LevelWork,   ///< those of the level's own work
        BonusMarkers ///< those of the bricks' bonus markers
    };
    /// Called once for each composite refused, with the limit it would pass.
    typedef std::function<void(Limit)> RefusalHook;

    /// While one lives, the composites made, loaded or copied are the level's
    /// own work: its description's or its scripts'. They nest.
    class CLevelWork
    {
    public:
        CLevelWork() { ++Instance().m_LevelWork; }
        ~CLevelWork() { --Instance().m_LevelWork; }
        CLevelWork(const CLevelWork&) = delete;
        CLevelWork& operator=(const CLevelWork&) = delete;
    };

    static CParticleBudget& Instance();

    /// `level` begins: nothing is counted, and composites that run from now
    /// on are counted against `all`, those of the level's own work against
    /// `levelWork` too; bonus markers against `markers` only.
    void Open(const void* level, Limits all, Limits levelWork, Limits markers, RefusalHook onRefusal);
    /// `level` ends: nothing is counted any more. A close by another level
    /// than the one that opened it is ignored.
    void Close(const void* level);
    bool IsOpen() const { return m_Level != nullptr; }
    bool InLevelWork() const { return m_LevelWork > 0; }
    /// Live sub-systems and the particles they may hold, of all admitted
    /// composites and of the level's own work, as of their last update.
    Limits GetCounted() const { return m_All; }
    Limits GetLevelWorkCounted() const { return m_Work; }
    Limits GetMarkersCounted() const { return m_Markers; }
    /// Composites refused since the budget was opened.
    size_t GetRefused() const { return m_Refused; }

private:
    friend class CCompositeParticleSystem;
    CParticleBudget() = default;

    const void* m_Level = nullptr;
    /// Tells the charges of one opening from those of another.
    uint64_t m_Opening = 0;
    int m_LevelWork = 0;
    Limits m_MaxAll{0, 0};
    Limits m_MaxWork{0, 0};
    Limits m_MaxMarkers{0, 0};
    Limits m_All{0, 0};
    Limits m_Work{0, 0};
    Limits m_Markers{0, 0};
    size_t m_Refused = 0;
    RefusalHook m_OnRefusal;
};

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
        // One that had died and starts again asks the budget again.
        if (m_Charge.State == Charge::Admitted && m_Charge.Systems == 0)
            m_Charge.GiveBack();
    }
    bool IsAllDead() const { return m_AllDead; }
    const std::vector<SubSystem>& GetSystems() const { return m_Systems; }

    /// Whether the composite asks the open particle budget (true at
    /// construction). Particles that are no level's (a widget's) do not.
    void SetBudgeted(bool budgeted) { m_Budgeted = budgeted; }
    /// The budget refused the composite: it has no sub-system and makes no
    /// particle until it is loaded again.
    bool IsRefused() const { return m_Charge.State == Charge::Refused; }
    /// Made, loaded or copied as the level's own work (CParticleBudget::CLevelWork).
    bool IsLevelWork() const { return m_Charge.LevelWork; }
    /// The composite is a brick's bonus marker: counted against the markers'
    /// limits only, whatever work made it (a new effect for the budget: it
    /// gives back what it counted, and asks again). Copies are not markers.
    void MakeBonusMarker();
    bool IsBonusMarker() const { return m_Charge.Marker; }
    /// Asks the open budget now, when it has not yet, whether the composite
    /// may make particles (else it asks at its first update or prewarming);
    /// refused, it lets its sub-systems go. False when it may not.
    bool Admit();

private:
    /// What the composite counts in the particle budget. A copy is a new
    /// effect: it has asked nothing and counts nothing, and is the level's
    /// own work when its original is; what is copied over or destroyed gives
    /// its count back first.
    struct Charge
    {
        enum Kind : uint8_t { Unasked, Admitted, Refused };
        Kind State = Unasked;
        bool LevelWork;
        bool Marker = false; ///< a bonus marker: LevelWork does not count then
        uint64_t Opening = 0; ///< the budget's opening it was asked in
        uint32_t Systems = 0;
        uint32_t Particles = 0;

        Charge() : LevelWork(CParticleBudget::Instance().InLevelWork()) {}
        Charge(const Charge& other) : LevelWork(other.LevelWork || CParticleBudget::Instance().InLevelWork()) {}
        Charge& operator=(const Charge& other)
        {
            GiveBack();
            LevelWork = other.LevelWork || CParticleBudget::Instance().InLevelWork();
            Marker = false;
            return *this;
        }
        ~Charge() { GiveBack(); }
        /// Takes back what it counts from the budget; unasked again.
        void GiveBack();
        /// What it counts in the budget goes from `was` to `now`.
        void Count(size_t wasSystems, size_t wasParticles, size_t nowSystems, size_t nowParticles) const;
    };

    void SetFlag(int32_t flag, bool on, bool staticToo);
    /// Counts the live sub-systems and particles after they changed (when
    /// the budget admitted the composite).
    void Recount();
    void Recount(uint32_t liveSystems, uint32_t liveParticles);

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
    bool m_Budgeted = true;
    Charge m_Charge;
};

typedef boost::intrusive_ptr<CCompositeParticleSystem> CompositeParticleSystemPtr;

} // namespace kd
