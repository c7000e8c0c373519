#include "game/scene/CompositeParticleSystem.h"

#include "qv/core/Settings.h"
#include "qv/core/TimeManager.h"
#include "qv/graphics/Renderer.h"

namespace kd {

using qv::graphics::CParticleSystem;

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
    m_AllDead = true;
    for (SubSystem& s : m_Systems)
    {
        s.System.Update();
        if (!s.System.IsDead() || s.System.GetLifeParticlesCount() > 0)
            m_AllDead = false;
    }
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
    for (SubSystem& s : m_Systems)
        s.System.Simulate(static_cast<int>(total), static_cast<int>(step));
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
