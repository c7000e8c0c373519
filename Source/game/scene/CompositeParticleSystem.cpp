#include "game/scene/CompositeParticleSystem.h"

#include <algorithm>

#include "qv/core/Settings.h"
#include "qv/core/TimeManager.h"
#include "qv/graphics/Renderer.h"

namespace kd {

using qv::graphics::CParticleSystem;

// ---------------------------------------------------------------- the budget

CParticleBudget& CParticleBudget::Instance()
{
    // Never destroyed: composites held by statics give their counts back
    // after the other statics are gone.
    static CParticleBudget* const budget = new CParticleBudget();
    return *budget;
}

void CParticleBudget::Open(const void* level, Limits all, Limits levelWork, Limits markers, RefusalHook onRefusal)
{
    m_Level = level;
    ++m_Opening;
    m_MaxAll = all;
    m_MaxWork = levelWork;
    m_MaxMarkers = markers;
    m_All = Limits{0, 0};
    m_Work = Limits{0, 0};
    m_Markers = Limits{0, 0};
    m_Refused = 0;
    m_OnRefusal = std::move(onRefusal);
}

void CParticleBudget::Close(const void* level)
{
    if (level != m_Level || !m_Level)
        return;
    m_Level = nullptr;
    // What was counted in this opening is not given back to a later one.
    ++m_Opening;
    m_All = Limits{0, 0};
    m_Work = Limits{0, 0};
    m_Markers = Limits{0, 0};
    m_OnRefusal = nullptr;
}

namespace {

/// The most particles a sub-system may show from now on: as many as it may
/// hold while it may still emit, else those it shows.
uint32_t MostParticles(const CParticleSystem& system)
{
    const unsigned live = system.GetLifeParticlesCount();
    if (!system.MayEmit())
        return live;
    const int capacity = std::max(0, std::min(system.GetCapacity(), CParticleSystem::kMaxCapacity));
    return std::max(live, static_cast<unsigned>(capacity));
}

bool IsLive(const CParticleSystem& system) { return !system.IsDead() || system.GetLifeParticlesCount() > 0; }

/// `counted` with `systems` and `particles` more; whether that stays within `most`.
bool Fits(const CParticleBudget::Limits& counted, size_t systems, size_t particles, const CParticleBudget::Limits& most)
{
    return counted.Systems + systems <= most.Systems && counted.Particles + particles <= most.Particles;
}

/// `counted` with `was` taken out and `now` put in.
void Move(CParticleBudget::Limits& counted, size_t wasSystems, size_t wasParticles, size_t nowSystems,
          size_t nowParticles)
{
    counted.Systems = counted.Systems - wasSystems + nowSystems;
    counted.Particles = counted.Particles - wasParticles + nowParticles;
}

} // namespace

void CCompositeParticleSystem::Charge::Count(size_t wasSystems, size_t wasParticles, size_t nowSystems,
                                             size_t nowParticles) const
{
    CParticleBudget& budget = CParticleBudget::Instance();
    if (Marker)
    {
        Move(budget.m_Markers, wasSystems, wasParticles, nowSystems, nowParticles);
        return;
    }
    Move(budget.m_All, wasSystems, wasParticles, nowSystems, nowParticles);
    if (LevelWork)
        Move(budget.m_Work, wasSystems, wasParticles, nowSystems, nowParticles);
}

void CCompositeParticleSystem::Charge::GiveBack()
{
    if (State == Admitted && Opening == CParticleBudget::Instance().m_Opening)
        Count(Systems, Particles, 0, 0);
    State = Unasked;
    Systems = 0;
    Particles = 0;
}

void CCompositeParticleSystem::MakeBonusMarker()
{
    m_Charge.GiveBack();
    m_Charge.Marker = true;
}

bool CCompositeParticleSystem::Admit()
{
    CParticleBudget& budget = CParticleBudget::Instance();
    if (!m_Budgeted || !budget.IsOpen())
        return true;
    if (m_Charge.Opening != budget.m_Opening)
    {
        // Asked in an earlier level, or never: a new effect of this one.
        m_Charge.GiveBack();
        m_Charge.Opening = budget.m_Opening;
    }
    if (m_Charge.State == Charge::Unasked && !m_Systems.empty())
    {
        const size_t systems = m_Systems.size();
        size_t particles = 0;
        for (const SubSystem& s : m_Systems)
            particles += MostParticles(s.System);
        // A marker asks the markers' limits; any other composite those of
        // all effects, and the level's own work its work's too. `passed`:
        // the limit it would pass.
        using Limit = CParticleBudget::Limit;
        Limit passed = Limit::BonusMarkers;
        bool fits;
        if (m_Charge.Marker)
            fits = Fits(budget.m_Markers, systems, particles, budget.m_MaxMarkers);
        else
        {
            fits = Fits(budget.m_All, systems, particles, budget.m_MaxAll);
            passed = Limit::AllEffects;
            if (fits && m_Charge.LevelWork)
            {
                fits = Fits(budget.m_Work, systems, particles, budget.m_MaxWork);
                passed = Limit::LevelWork;
            }
        }
        if (fits)
        {
            m_Charge.State = Charge::Admitted;
            m_Charge.Systems = static_cast<uint32_t>(systems);
            m_Charge.Particles = static_cast<uint32_t>(particles);
            m_Charge.Count(0, 0, systems, particles);
        }
        else
        {
            m_Charge.State = Charge::Refused;
            // Nothing of it is made: no particle, no timer, no storage.
            std::vector<SubSystem>().swap(m_Systems);
            ++budget.m_Refused;
            if (budget.m_OnRefusal)
                budget.m_OnRefusal(passed);
        }
    }
    return m_Charge.State != Charge::Refused;
}

void CCompositeParticleSystem::Recount()
{
    uint32_t systems = 0, particles = 0;
    for (const SubSystem& s : m_Systems)
    {
        systems += IsLive(s.System) ? 1u : 0u;
        particles += MostParticles(s.System);
    }
    Recount(systems, particles);
}

void CCompositeParticleSystem::Recount(uint32_t systems, uint32_t particles)
{
    CParticleBudget& budget = CParticleBudget::Instance();
    if (m_Charge.State != Charge::Admitted || m_Charge.Opening != budget.m_Opening)
        return;
    m_Charge.Count(m_Charge.Systems, m_Charge.Particles, systems, particles);
    m_Charge.Systems = systems;
    m_Charge.Particles = particles;
}

void CCompositeParticleSystem::Draw(qv::graphics::CRenderer* renderer)
{
    for (SubSystem& s : m_Systems)
    {
        if (!s.Visible)
            continue;
        if (!s.StaticDraw)
        {
            s.System.Render(renderer);
            continue;
        }
        CScopedRendererState state(renderer);
        renderer->ApplyMatrix(qv::misc::MatrixTranslation(m_Position.X, m_Position.Y));
        s.System.Render(renderer);
    }
}

void CCompositeParticleSystem::Load(const qv::core::CSettingsGroup& group)
{
    std::vector<const qv::core::CSettingsGroup*> children;
    for (const qv::core::CSettingsGroup* c = group.GetFirstChildRef(); c; c = c->GetNextSiblingRef())
        if (c->GetId().Compare("particle") == 0)
            children.push_back(c);
    if (children.empty())
        return;
    qv::core::CTimeManager& tm = qv::core::CTimeManager::Instance();
    std::vector<SubSystem> systems;
    systems.reserve(children.size());
    for (const qv::core::CSettingsGroup* c : children)
    {
        systems.emplace_back(tm.AttachTimer());
        SubSystem& s = systems.back();
        s.System.LoadById(qv::StringA88(c->GetValue(qv::StringA88("id")))); // an unknown id is logged, the system stays empty
        const qv::graphics::ParticleDescription& d = s.System.GetDescription();
        for (int i = 0; i < 5; ++i)
            s.BaseSizes[i] = d.Size[i];
        s.BaseEmission = d.Emission;
        s.StaticDraw = c->GetValue(qv::StringA88("static_draw")) == "true";
        s.Visible = true;
        if (s.StaticDraw)
            s.System.SetLocation(0.0f, 0.0f);
        else
            s.System.SetLocation(m_Position);
        s.System.DropOldPos();
    }
    m_Systems.swap(systems);
    // New sub-systems: a new effect for the budget, the level's own work
    // when loaded as such.
    m_Charge.GiveBack();
    m_Charge.LevelWork = m_Charge.LevelWork || CParticleBudget::Instance().InLevelWork();
    SetScale(m_Scale);
    // Both stored stops hold for the new systems: a stopped composite stays
    // stopped whatever the dynamic stop says.
    for (SubSystem& s : m_Systems)
    {
        const bool stop = m_EmissionStopped || (m_DynamicEmissionStopped && !s.StaticDraw);
        const int32_t flags = s.System.GetFlags();
        s.System.SetFlags(stop ? (flags | CParticleSystem::FlagStopEmit) : (flags & ~CParticleSystem::FlagStopEmit));
    }
}

bool CCompositeParticleSystem::Update()
{
    Admit();
    m_AllDead = true;
    uint32_t systems = 0, particles = 0;
    for (SubSystem& s : m_Systems)
    {
        s.System.Update();
        if (IsLive(s.System))
        {
            m_AllDead = false;
            ++systems;
        }
        particles += MostParticles(s.System);
    }
    Recount(systems, particles);
    // Fresh until it emitted: a system may be dead at its first update
    // before its particles come. One still dead at its second update has
    // nothing to emit (an empty burst, one without a life time that does not
    // loop): it is done too, or a level would keep it for good.
    if (!m_AllDead || m_FreshUpdates++ > 0)
        m_Fresh = false;
    return m_AllDead;
}

void CCompositeParticleSystem::Reset()
{
    for (SubSystem& s : m_Systems)
        s.System.Reset();
    MakeFresh();
    Recount();
}

void CCompositeParticleSystem::Restart()
{
    for (SubSystem& s : m_Systems)
        s.System.RequestBurst();
    MakeFresh();
}

void CCompositeParticleSystem::SetPosition(const qv::misc::Vector<float>& p)
{
    m_Position = p;
    for (SubSystem& s : m_Systems)
        if (!s.StaticDraw)
            s.System.SetLocation(p);
}

void CCompositeParticleSystem::SetTimerGroup(qv::core::CGroupTimer* group)
{
    qv::core::CTimeManager& tm = qv::core::CTimeManager::Instance();
    for (SubSystem& s : m_Systems)
        s.System.SetTimer(tm.AttachTimer(group));
}

void CCompositeParticleSystem::SetScale(float scale)
{
    m_Scale = scale;
    for (SubSystem& s : m_Systems)
    {
        const float* b = s.BaseSizes;
        s.System.SetSize(b[0] * scale, b[1] * scale, b[2] * scale, b[3] * scale, b[4] * scale);
    }
}

void CCompositeParticleSystem::SetEmission(float perSecond)
{
    for (SubSystem& s : m_Systems)
        s.System.SetEmission(perSecond);
}

void CCompositeParticleSystem::SetEmissionScale(float factor)
{
    m_EmissionScale = factor;
    for (SubSystem& s : m_Systems)
        s.System.SetEmission(s.BaseEmission * factor);
}

void CCompositeParticleSystem::SetFlag(int32_t flag, bool on, bool staticToo)
{
    for (SubSystem& s : m_Systems)
    {
        if (s.StaticDraw && !staticToo)
            continue;
        const int32_t flags = s.System.GetFlags();
        s.System.SetFlags(on ? (flags | flag) : (flags & ~flag));
    }
}

void CCompositeParticleSystem::SetEmissionStopped(bool stopped)
{
    m_EmissionStopped = stopped;
    SetFlag(CParticleSystem::FlagStopEmit, stopped, true);
}

void CCompositeParticleSystem::SetDynamicEmissionStopped(bool stopped)
{
    m_DynamicEmissionStopped = stopped;
    SetFlag(CParticleSystem::FlagStopEmit, stopped, false);
}

void CCompositeParticleSystem::SetLooping(bool looping) { SetFlag(CParticleSystem::FlagContinuous, looping, true); }

void CCompositeParticleSystem::SetStaticHidden(bool hidden)
{
    for (SubSystem& s : m_Systems)
        if (s.StaticDraw)
            s.Visible = !hidden;
}

void CCompositeParticleSystem::SetEmissionDirection(float radians)
{
    // The engine takes degrees on a circle of 6.29 radians.
    for (SubSystem& s : m_Systems)
        s.System.SetDirection(radians * 360.0f / 6.29f);
}

void CCompositeParticleSystem::SetRotation(float radians)
{
    for (SubSystem& s : m_Systems)
        s.System.SetEmiterAngle(radians);
}

void CCompositeParticleSystem::SetEmiterSize(float width, float height)
{
    for (SubSystem& s : m_Systems)
        s.System.SetEmiterSize(width, height);
}

void CCompositeParticleSystem::SetParticleSpeed(float speed)
{
    for (SubSystem& s : m_Systems)
        s.System.SetStartSpeed(speed, speed);
}

void CCompositeParticleSystem::Prewarm(float total, float step)
{
    if (!Admit())
        return;
    for (SubSystem& s : m_Systems)
        s.System.Simulate(static_cast<int>(total), static_cast<int>(step));
    Recount();
}

CCompositeParticleSystem::SubSystem* CCompositeParticleSystem::FindSystem(const char* id)
{
    for (SubSystem& s : m_Systems)
        if (s.System.GetDescription().Id.Compare(id) == 0)
            return &s;
    return nullptr;
}

int CCompositeParticleSystem::GetLifeParticlesCount() const
{
    int count = 0;
    for (const SubSystem& s : m_Systems)
        count += static_cast<int>(s.System.GetLifeParticlesCount());
    return count;
}

} // namespace kd
