/*
 * Drops timed mines at the balls while the mouse button is held, and turns a mine into an
 * explosion when its time runs out. The setter sits on the paddle and spends ammo; each mine is a
 * separate level effect with its own clock. A setter's mines all draw one particle system held by
 * a shared level effect, which must outlive the setter: it finishes only once the setter has
 * detached and the mine count, kept by the mines' constructor and destructor, is back to zero.
 */
#include "game/play/paddle/MineEffect.h"

#include <cmath>

#include "game/play/paddle/Ball.h"
#include "game/play/paddle/Board.h"
#include "game/services/DataValues.h"
#include "game/scene/EffectDefinitions.h"
#include "game/play/world/EffectsFactory.h"
#include "game/play/world/ExplosionEffect.h"
#include "game/services/GameHelpers.h"
#include "game/play/world/Level.h"
#include "qv/graphics/Renderer.h"
#include "qv/graphics/Texture.h"
#include "qv/graphics/TextureManager.h"
#include "qv/misc/Matrix.h"

namespace kd {

namespace {

/// The draw order of a mine's explosion particles.
const float kMineExplosionDrawOrder = 235.0f;

CLevel* LevelOf(CEffectOwner* owner) { return dynamic_cast<CLevel*>(owner); }

} // namespace

// --- shared level effect --------------------------------------------------

CMineLevelEffect::CMineLevelEffect(const std::string& particleSystemId) : CEffect("mine_level_effect")
{
    m_HasSystem = LoadBonusParticleSystem(m_ParticleSystem, particleSystemId);
    if (m_HasSystem)
    {
        // The system stays at the origin because each mine shifts it to its own place with a
        // matrix when drawing.
        m_ParticleSystem.SetPosition(qv::misc::Vector<float>(0.0f, 0.0f));
        m_ParticleSystem.Prewarm(2000.0f, 100.0f);
    }
}

void CMineLevelEffect::Update()
{
    if (m_HasSystem)
        m_ParticleSystem.Update();
    // The count alone is not enough: it is also zero before the first mine and between shots, when
    // the setter still needs the system.
    if (m_SetterGone && m_MineCount <= 0)
        SetFinished();
}

// --- one mine ---------------------------------------------------------------

CMineSetterEffect::CMineEffect::CMineEffect(const MineLevelEffectPtr& levelEffect, const MineSettings& settings,
                                            const qv::misc::Vector<float>& position)
    : CEffect("mine_effect"), m_LevelEffect(levelEffect), m_Position(position), m_Settings(settings)
{
    if (settings.Texture)
        m_TextureRect = qv::misc::Rect<float>(0.0f, 0.0f, settings.Texture->GetWidth(), settings.Texture->GetHeight());
    // Counted by lifetime, not in OnAttach, so the destructor's RemoveMine matches this even for a
    // mine that never attaches.
    if (m_LevelEffect)
        m_LevelEffect->AddMine();
}

CMineSetterEffect::CMineEffect::~CMineEffect()
{
    if (m_LevelEffect)
        m_LevelEffect->RemoveMine();
}

bool CMineSetterEffect::CMineEffect::OnAttach()
{
    // The factor -1 makes the clock run down from MineTime, so zero is the moment to explode, and
    // a MineTime of zero goes off in the first update.
    m_Clock.SetTime(m_Settings.MineTime);
    m_Clock.GetTimer()->SetK(-1.0f);
    m_Clock.Start();
    CSoundPlayer::Instance().PlayAt(m_Settings.SetSound, m_Position);
    StartSoundAt(m_WorkSound, m_Settings.WorkSound, m_Position);
    return true;
}

void CMineSetterEffect::CMineEffect::Update()
{
    if (m_Clock.GetTime() > 0.0f)
        return;
    CLevel* level = LevelOf(GetOwner());
    const qv::core::CSettingsGroup& definition = FindEffectDefinition(m_Settings.ExplosionId);
    // A missing definition is recognised by the address of the shared empty group, not by its
    // contents. Without a level or a definition the mine ends with no explosion.
    if (level && !m_Settings.ExplosionId.empty() && &definition != &qv::core::CSettingsGroup::Empty())
    {
        StopSound(m_WorkSound);
        boost::intrusive_ptr<CExplosionEffect> explosion(new CExplosionEffect(std::string()));
        explosion->Load(definition);
        explosion->SetPosition(m_Position);
        explosion->SetParticleDrawOrder(kMineExplosionDrawOrder);
        level->AddEffect(explosion);
    }
    SetFinished();
}

void CMineSetterEffect::CMineEffect::PostRender(qv::graphics::CRenderer* renderer)
{
    if (!renderer)
        return;
    if (IsDebugRenderEnabled())
        DrawDebugCross(renderer, m_Position);
    if (m_Settings.Texture)
    {
        // The clock runs down, so the frame is picked from falling times; a negative frame number
        // is raised to 0 before the cast to unsigned, which would make it huge.
        const int frame = m_Settings.Texture->GetFrameByTime(static_cast<int>(m_Clock.GetTime()));
        renderer->RenderTexture(m_Settings.Texture, m_Position.X - m_TextureRect.Width * 0.5f,
                                m_Position.Y - m_TextureRect.Height * 0.5f, static_cast<unsigned>(std::max(frame, 0)),
                                qv::graphics::Color());
    }
    if (CCompositeParticleSystem* particles = m_LevelEffect ? m_LevelEffect->GetParticleSystem() : nullptr)
    {
        CScopedRendererState state(renderer);
        renderer->ApplyMatrix(qv::misc::MatrixTranslation(m_Position.X, m_Position.Y));
        particles->Draw(renderer);
    }
}

// --- the setter -------------------------------------------------------------

CMineSetterEffect::CMineSetterEffect(const std::string& name) : CBoardEffect(name)
{
    SetPriority(BoardEffectPriorityMineSetter);
}

CMineSetterEffect::~CMineSetterEffect() = default;

bool CMineSetterEffect::Load(const qv::core::CSettingsGroup& group)
{
    m_Mine.SetSound = GetDataText(group, "set_mine_sound", m_Mine.SetSound);
    m_Mine.WorkSound = GetDataText(group, "work_mine_sound", m_Mine.WorkSound);
    m_ParticleSystemId = GetDataText(group, "mine_particle_system", m_ParticleSystemId);
    m_Ammo = GetDataInt(group, "ammo", m_Ammo);
    m_ReloadDelay = GetDataFloat(group, "reload_delay", m_ReloadDelay);
    m_Mine.ExplosionId = GetDataText(group, "explosion_effect", m_Mine.ExplosionId);
    m_Mine.MineTime = GetDataFloat(group, "mine_time", m_Mine.MineTime);
    const std::string textureId = GetDataText(group, "mine_texture_id", std::string());
    m_Mine.Texture = textureId.empty() ? nullptr : qv::core::CTextureManager::Instance().GetItem(textureId.c_str());
    m_BallPictureSize = LoadBonusPicture(m_BallPicture, group, "mine_ball_image");
    // Starts the clock at the delay, so the first shot needs no reload wait. The test in Update is
    // strict: with a delay of 500 the clock begins at 500 and passes it as soon as it moves.
    m_ReloadClock.SetTime(std::trunc(m_ReloadDelay));
    return CBoardEffect::Load(group);
}

bool CMineSetterEffect::OnAttach()
{
    m_ReloadClock.Start();
    CBoard* board = AttachedBoard(*this);
    if (!board || !board->GetLevel())
        return false;
    if (MergeIntoOlder(*this, [this](CMineSetterEffect& older) { older.AddAmmo(m_Ammo); }))
        return false;
    ShowIcon();
    m_LevelEffect.reset(new CMineLevelEffect(m_ParticleSystemId));
    board->GetLevel()->AddEffect(m_LevelEffect);
    return true;
}

void CMineSetterEffect::OnDetach()
{
    if (m_LevelEffect)
        m_LevelEffect->SetSetterGone();
    CBoardEffect::OnDetach();
}

void CMineSetterEffect::OnMouseUp(int) { m_Firing = false; }

void CMineSetterEffect::OnMouseDown(const qv::misc::Vector<int>&) { m_Firing = true; }

void CMineSetterEffect::Update()
{
    // The last shot leaves the setter attached until the next update, so ammo merged in before
    // then keeps it going.
    if (m_Ammo <= 0)
    {
        SetFinished();
        return;
    }
    SetIconValue(static_cast<float>(m_Ammo));
    CBoard* board = GetBoard();
    CLevel* level = board ? board->GetLevel() : nullptr;
    if (!level || !m_Firing || !(m_ReloadClock.GetTime() > m_ReloadDelay))
        return;
    int set = 0, held = 0;
    for (const auto& ball : level->GetBalls())
    {
        if (ball->HasStateFlag(CBall::StateHeld))
        {
            ++held;
            continue;
        }
        level->AddEffect(EffectPtr(new CMineEffect(m_LevelEffect, m_Mine, ball->GetPosition())));
        ++set;
    }
    // One unit of ammo pays for mines at all free balls: three free balls get three mines for one
    // unit. With only held balls the reload restarts but no ammo goes; with no balls nothing
    // changes and the next update tries again.
    if (set > 0)
    {
        --m_Ammo;
        m_ReloadClock.SetTime(0.0f);
    }
    else if (held > 0)
        m_ReloadClock.SetTime(0.0f);
}

void CMineSetterEffect::PostRender(qv::graphics::CRenderer* renderer)
{
    CBoard* board = GetBoard();
    if (m_Ammo < 1 || !renderer || !board)
        return;
    if (IsDebugRenderEnabled())
        DrawDebugCross(renderer, board->GetPosition());
    if (!board->GetLevel())
        return;
    const float giant = CBall::GetDiameterForSize(4);
    for (const auto& ball : board->GetLevel()->GetBalls())
    {
        const qv::misc::Vector<float> p = ball->GetPosition();
        // Scales the picture against a ball of size 4. Diameter 20 against 40 gives k = 0.5, so a
        // 64 pixel picture is shifted by 16.
        const float k = giant > 0.0f ? ball->GetDiameter() / giant : 1.0f;
        {
            // The picture is square: its width places it on both axes.
            CScopedRendererState state(renderer);
            const float half = m_BallPictureSize.X * k * 0.5f;
            // The shift goes in before the scale because half is already in scaled pixels and must
            // not be scaled again.
            renderer->ApplyMatrix(qv::misc::MatrixTranslation(p.X - half, p.Y - half));
            renderer->ApplyMatrix(qv::misc::MatrixScale(k, k));
            m_BallPicture.Draw(renderer);
        }
        if (IsDebugRenderEnabled())
            DrawDebugCross(renderer, p);
    }
}

} // namespace kd
