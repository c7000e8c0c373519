/*
 * Holds a stack of horizontal barriers above the level's bottom edge that throw falling balls back
 * up, at the price of one charge per bounce. The charge count drives everything: attaching a
 * second effect of the same name raises it, updates spend it and finish the effect at zero, and
 * both the bounce height and the barriers drawn are derived from it. Loading has to come before
 * attaching, because it makes the particle systems that attaching then sizes and places.
 */
#include "game/play/weapons/BarrierEffect.h"

#include <algorithm>

#include "game/play/paddle/Ball.h"
#include "game/services/DataValues.h"
#include "game/play/world/EffectsFactory.h"
#include "game/services/GameHelpers.h"
#include "game/play/world/Level.h"
#include "game/services/SoundPlayer.h"
#include "game/play/weapons/TimedLevelEffects.h"
#include "game/scene/TimerEffect.h"
#include "qv/graphics/Renderer.h"
#include "qv/graphics/Texture.h"

namespace kd {

namespace {

const int32_t HitDrawOrder = 210;
const int32_t RemainsDrawOrder = 50;
// More barriers than this cannot be told apart on screen; a larger count in
// the data only makes work.
const int32_t MaxShownBarriers = 64;

} // namespace

CBarrierEffect::CBarrierEffect(const std::string& name) : CEffect(name) {}

CBarrierEffect::~CBarrierEffect() = default;

bool CBarrierEffect::Load(const qv::core::CSettingsGroup& group)
{
    m_FirstHeight = GetDataFloat(group, "first_barrier_height", m_FirstHeight);
    m_Spacing = GetDataFloat(group, "between_barriers_space", m_Spacing);
    // The count also sets how many particle systems are made below: -3 becomes 0 and 100 becomes
    // 64.
    m_ShownBarriers = std::min(std::max(GetDataInt(group, "num_showed_barriers", m_ShownBarriers), 0), MaxShownBarriers);
    m_ImageOffset = GetDataVector(group, "image_offset", m_ImageOffset);
    m_ParticleHeight = GetDataFloat(group, "particle_system_height", m_ParticleHeight);
    m_ParticleOffset = GetDataFloat(group, "particle_system_surface_offset", m_ParticleOffset);
    m_Sound = GetDataText(group, "sound", m_Sound);

    m_Icon = LoadBonusIcon(group);

    m_Image.SetTexture(qv::StringA88(GetDataText(group, "barrier_image", std::string()).c_str()), true);
    const qv::graphics::CTexture* texture = m_Image.GetTexture();
    // A width of 0 marks a missing picture; PreRender tests for it before dividing by it.
    m_ImageWidth = texture ? texture->GetWidth() : 0.0f;
    m_ImageHeight = texture ? texture->GetHeight() : 0.0f;

    // Emptied first so that a repeated load does not pile systems up. Entry i belongs to barrier
    // i, an order that OnAttach and Update rely on.
    m_Systems.clear();
    const std::string particles = GetDataText(group, "particle_system", std::string());
    for (int32_t i = 0; i < m_ShownBarriers; ++i)
    {
        CompositeParticleSystemPtr system(new CCompositeParticleSystem);
        LoadBonusParticles(*system, particles);
        // Silent until Update switches on the systems of the barriers that have a charge.
        system->SetEmissionStopped(true);
        m_Systems.push_back(system);
    }
    m_HitParticlesId = GetDataText(group, "ball_hit_particle_system", m_HitParticlesId);
    return CEffect::Load(group);
}

float CBarrierEffect::BarrierLine(int32_t index, float height) const
{
    // Barrier 0 is the first one above the bottom: with a height of 600, a first height of 20 and
    // a spacing of 10, barriers 0, 1 and 2 lie at 580, 570 and 560.
    return height - m_FirstHeight - static_cast<float>(index) * m_Spacing;
}

int32_t CBarrierEffect::ActiveBarriers() const { return std::max(0, std::min(m_Charges, m_ShownBarriers)); }

float CBarrierEffect::BounceLine(float height) const
{
    // The line of the topmost active barrier: 5 charges with 3 shown give index 2, so 560 in a
    // level 600 high with a first height of 20 and a spacing of 10. Update asks for it only while
    // charges remain.
    return height - (static_cast<float>(std::min(m_Charges, m_ShownBarriers) - 1) * m_Spacing + m_FirstHeight);
}

bool CBarrierEffect::OnAttach()
{
    CLevel* level = RequireLevelOwner(*this);
    if (!level)
        return false;
    CBarrierEffect* running = dynamic_cast<CBarrierEffect*>(level->FindEffect(GetName()));
    // The comparison with this keeps the effect from merging into itself should the lookup return
    // it.
    if (running && running != this)
    {
        // A merge is worth exactly one charge, whatever this effect has loaded or holds itself.
        ++running->m_Charges;
        SetFinished();
        return false;
    }
    ShowBonusIcon(*this, m_Icon);
    const qv::misc::Rect<float>& rect = level->GetRect();
    for (size_t i = 0; i < m_Systems.size(); ++i)
    {
        // Sizes and places are set once, here; later changes in the charges only switch the
        // emission on and off.
        m_Systems[i]->SetEmiterSize(rect.Width, m_ParticleHeight);
        m_Systems[i]->SetPosition(qv::misc::Vector<float>(
            rect.Width / 2.0f, BarrierLine(static_cast<int32_t>(i), rect.Height) + m_ParticleOffset));
    }
    return true;
}

void CBarrierEffect::OnDetach() { ExpireBonusIcon(*this, m_Icon); }

void CBarrierEffect::Update()
{
    CLevel* level = LevelOwner(*this);
    // A last charge spent in the loop below ends the effect on the next update, not in the same
    // one.
    if (m_Charges <= 0)
    {
        SetFinished();
        if (level && !m_Systems.empty())
        {
            // The first barrier's particles fade out in the level.
            CompositeParticleSystemPtr remains(new CCompositeParticleSystem(*m_Systems.front()));
            remains->SetEmissionStopped(true);
            remains->SetStaticHidden(true);
            remains->SetDrawOrder(RemainsDrawOrder);
            level->AddParticleSystem(remains);
        }
        return;
    }
    // The icon counts charges, which may be more than the barriers shown. A charge spent in this
    // update appears on the next.
    if (m_Icon)
        m_Icon->SetValue(m_Charges);
    if (level)
    {
        const float height = level->GetRect().Height;
        for (const auto& ball : level->GetBalls())
        {
            if (m_Charges <= 0)
                break;
            // Worked out anew for each ball, because a bounce may have just removed the top
            // barrier: with 3 shown, going from 3 charges to 2 lowers the line by one spacing.
            const float line = BounceLine(height);
            const qv::misc::Vector<float> p = ball->GetPosition();
            const qv::misc::Vector<float> v = ball->GetVel();
            const float radius = ball->GetDiameter() / 2.0f;
            if (!(p.Y > line - radius && v.Y > 0.0f))
                continue;
            ball->SetDirection(v.X, -v.Y);
            CompositeParticleSystemPtr hit(new CCompositeParticleSystem);
            LoadBonusParticles(*hit, m_HitParticlesId);
            hit->SetEmissionStopped(true);
            hit->SetPosition(qv::misc::Vector<float>(p.X, line));
            hit->SetDrawOrder(HitDrawOrder);
            level->AddParticleSystem(hit);
            --m_Charges;
            if (!m_Sound.empty())
                CSoundPlayer::Instance().PlayAt(m_Sound, p);
        }
    }
    // Read after the bounces, so a barrier lost in this frame stops emitting at once. All systems
    // are still updated, which lets particles already in flight play out.
    const int32_t active = ActiveBarriers();
    for (size_t i = 0; i < m_Systems.size(); ++i)
    {
        m_Systems[i]->Update();
        m_Systems[i]->SetEmissionStopped(static_cast<int32_t>(i) >= active);
    }
}

void CBarrierEffect::PreRender(qv::graphics::CRenderer* renderer)
{
    CLevel* level = LevelOwner(*this);
    if (!renderer || !level)
        return;
    const qv::misc::Rect<float>& rect = level->GetRect();
    const int32_t active = ActiveBarriers();
    for (int32_t i = 0; i < active; ++i)
    {
        const float y = BarrierLine(i, rect.Height);
        // A barrier without its picture (an unknown id) is shown by its
        // particles only: there is no width to stretch.
        if (m_ImageWidth > 0.0f)
        {
            CScopedRendererState state(renderer);
            // Only the width is stretched: a picture 200 wide in a level 800 wide is scaled by 4
            // across and keeps its height.
            renderer->ApplyMatrix(qv::misc::MatrixScale(rect.Width / m_ImageWidth, 1.0f) *
                                  qv::misc::MatrixTranslation(0.0f, y + m_ImageOffset.Y));
            m_Image.Draw(renderer);
        }
        if (IsDebugRenderEnabled())
            renderer->RenderLine(qv::misc::Vector<float>(0.0f, y), qv::misc::Vector<float>(rect.Width, y),
                                 qv::graphics::Color(0, 255, 0, 255));
    }
    // Stopped systems are drawn as well, so the particles of a spent barrier do not vanish
    // abruptly; coming last, they lie over the pictures.
    for (const auto& system : m_Systems)
        system->Draw(renderer);
}

} // namespace kd
