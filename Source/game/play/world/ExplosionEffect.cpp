#include "game/play/world/ExplosionEffect.h"

#include <cmath>
#include <vector>

#include "game/play/bricks/Brick.h"
#include "game/services/DataValues.h"
#include "game/scene/EffectDefinitions.h"
#include "game/play/world/EffectsFactory.h"
#include "game/services/GameHelpers.h"
#include "game/play/world/Level.h"
#include "game/services/SoundPlayer.h"
#include "qv/graphics/Renderer.h"

namespace kd {

namespace {

const int32_t BurstDrawOrder = 160;
const int32_t BlastDrawOrder = 170;

} // namespace

CLevel* OwnersLevel(const CEffect& effect, qv::misc::Vector<float>& position)
{
    CLevelObject* object = dynamic_cast<CLevelObject*>(effect.GetOwner());
    if (!object || !object->GetLevel())
        return nullptr;
    position = object->GetPosition();
    return object->GetLevel();
}

void AddToLevel(CLevel& level, const EffectPtr& effect) { level.AddEffect(effect); }

// ---------------------------------------------------------------- explosion

CExplosionEffect::CExplosionEffect(const std::string& name)
    : CTimerEffect(name, FindTimerGroup("bonus_main_timer"))
{
}

CExplosionEffect::~CExplosionEffect() = default;

bool CExplosionEffect::Load(const qv::core::CSettingsGroup& group)
{
    CTimerEffect::Load(group);
    m_ExplosionRadius = GetDataFloat(group, "explosion_radius", m_ExplosionRadius);
    m_AffectRadius = GetDataFloat(group, "affect_radius", m_AffectRadius);
    m_MinImpulse = GetDataFloat(group, "min_affect_impulse", m_MinImpulse);
    m_MaxImpulse = GetDataFloat(group, "max_affect_impulse", m_MaxImpulse);
    if (group.IsValue(qv::StringA88("particle_effect")))
    {
        // An id that no definition carries finds the shared empty group: the
        // burst stays empty and shows nothing.
        m_Burst = CCompositeParticleSystem();
        m_Burst.Load(FindEffectDefinition(group.GetValue(qv::StringA88("particle_effect"))));
    }
    m_Sound = GetDataText(group, "sound", m_Sound);
    m_Loaded = true;
    return true;
}

bool CExplosionEffect::OnAttach()
{
    CLevel* level = dynamic_cast<CLevel*>(GetOwner());
    if (m_Loaded && level)
    {
        CompositeParticleSystemPtr burst(new CCompositeParticleSystem(m_Burst));
        burst->SetTimerGroup(FindTimerGroup("visual_effects_timer"));
        burst->SetPosition(m_Centre);
        if (m_DrawOrder > -1.0f)
            burst->SetDrawOrder(static_cast<int32_t>(m_DrawOrder));
        else if (m_ExplosionRadius > 0.0f || m_AffectRadius > 0.0f)
            burst->SetDrawOrder(BlastDrawOrder);
        else
            burst->SetDrawOrder(BurstDrawOrder);
        level->AddParticleSystem(burst);
    }
    if (!m_Sound.empty())
        CSoundPlayer::Instance().PlayAt(m_Sound, m_Centre);
    if (!CTimerEffect::OnAttach())
        return false;
    if (level && !m_CountedBy)
    {
        m_CountedBy = level;
        level->CountExplosion(true);
    }
    return true;
}

void CExplosionEffect::OnDetach()
{
    if (m_CountedBy)
        m_CountedBy->CountExplosion(false);
    m_CountedBy = nullptr;
    CTimerEffect::OnDetach();
}

void CExplosionEffect::Update()
{
    if (IsFinished())
        return;
    CTimerEffect::Update();
    if (!IsFinished())
        return;
    if (CLevel* level = dynamic_cast<CLevel*>(GetOwner()))
        Blast(*level);
}

float CExplosionEffect::ImpulseAt(float d) const
{
    const float span = m_AffectRadius - m_ExplosionRadius;
    // Equal radii leave no ring to fall off in: inside gets the maximum, the
    // edge the minimum.
    float t = span > 0.0f ? (d - m_ExplosionRadius) / span : (d < m_ExplosionRadius ? 0.0f : 1.0f);
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    return m_MaxImpulse + (m_MinImpulse - m_MaxImpulse) * t;
}

void CExplosionEffect::Blast(CLevel& level)
{
    // The bricks within reach are found first, by their centres, which costs
    // little for the many that lie far away (only those near get the outline
    // test); then they are killed and pushed, which must not disturb the walk.
    struct Reached
    {
        BrickPtr Brick;
        float Dx, Dy, D;
    };
    std::vector<Reached> reached;
    for (const BrickPtr& brick : level.GetBricks())
    {
        if (!brick)
            continue;
        const qv::misc::Vector<float> p = brick->GetPosition();
        const float dx = p.X - m_Centre.X, dy = p.Y - m_Centre.Y;
        const float d = std::sqrt(dx * dx + dy * dy);
        if (d > m_AffectRadius || !brick->IsInRadius(m_Centre, m_AffectRadius))
            continue;
        reached.push_back(Reached{brick, dx, dy, d});
    }
    for (const Reached& r : reached)
    {
        if (r.D < m_ExplosionRadius && !r.Brick->ReadFlag(CBrick::FlagImmortal))
            r.Brick->SetHp(0);
        const float impulse = ImpulseAt(r.D);
        // A brick right at the centre has no direction away from it; it is
        // thrown straight up rather than given a 0/0 direction.
        const qv::misc::Vector<float> dir = r.D > 0.0f ? qv::misc::Vector<float>(r.Dx / r.D, r.Dy / r.D)
                                                       : qv::misc::Vector<float>(0.0f, -1.0f);
        r.Brick->ApplyImpulse(qv::misc::Vector<float>(dir.X * impulse, dir.Y * impulse));
    }
}

void CExplosionEffect::PostRender(qv::graphics::CRenderer* renderer)
{
    if (!renderer || !IsDebugRenderEnabled())
        return;
    DrawCircle(*renderer, m_Centre, m_AffectRadius, 8, qv::graphics::Color(255, 255, 255, 255));
    DrawCircle(*renderer, m_Centre, m_ExplosionRadius, 8, qv::graphics::Color(255, 0, 0));
}

// ---------------------------------------------------------------- level particles

CLevelParticleEffect::CLevelParticleEffect(const std::string& name) : CEffect(name) {}

CLevelParticleEffect::~CLevelParticleEffect() = default;

bool CLevelParticleEffect::Load(const qv::core::CSettingsGroup& group)
{
    m_Template.Load(group);
    return CEffect::Load(group);
}

bool CLevelParticleEffect::OnAttach()
{
    m_Template.SetTimerGroup(FindTimerGroup("game"));
    if (CLevel* level = dynamic_cast<CLevel*>(GetOwner()))
    {
        CompositeParticleSystemPtr copy(new CCompositeParticleSystem(m_Template));
        copy->SetDrawOrder(static_cast<int32_t>(m_DrawOrder));
        level->AddParticleSystem(copy);
    }
    return true;
}

void CLevelParticleEffect::Update()
{
    // A burst started for an event ends: what it shows is the level's now,
    // and an effect kept attached would be walked every frame until the
    // level is left, one more for every brick that broke.
    SetFinished();
}

// ---------------------------------------------------------------- brick particles

CBrickParticleEffect::CBrickParticleEffect(const std::string& name) : CBrickDestructionEffect(name) {}

CBrickParticleEffect::~CBrickParticleEffect() = default;

bool CBrickParticleEffect::Load(const qv::core::CSettingsGroup& group)
{
    m_Sound = GetDataText(group, "sound", m_Sound);
    return CBrickDestructionEffect::Load(group);
}

void CBrickParticleEffect::OnOwnerDestroyed()
{
    if (IsFinished())
        return;
    if (!m_Sound.empty())
        if (CLevelObject* owner = dynamic_cast<CLevelObject*>(GetOwner()))
            CSoundPlayer::Instance().PlayAt(m_Sound, owner->GetPosition());
    CBrickDestructionEffect::OnOwnerDestroyed();
}

} // namespace kd
