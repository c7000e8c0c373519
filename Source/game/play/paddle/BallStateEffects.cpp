/*
 * Turns a ball into another kind for a while. The shared base sets pass-through and marker flags,
 * light, texture and trail on attach, and puts the ball's own look back in the Update that finds
 * the effect finished. The derived kinds add what the ball does meanwhile: rail and explosive act
 * on each brick hit, while air pushes from Update and must also undo its lift on detach. Clones
 * are built from the constructor and a copy of the working values, without going through Load.
 */
#include "game/play/paddle/BallStateEffects.h"

#include <cmath>

#include "game/play/paddle/Ball.h"
#include "game/play/paddle/BallModifyEffect.h"
#include "game/play/paddle/BallSpeedEffects.h"
#include "game/play/paddle/BonusDropBallEffects.h"
#include "game/play/bricks/Brick.h"
#include "game/scene/CompositeParticleSystem.h"
#include "game/services/DataValues.h"
#include "game/scene/EffectDefinitions.h"
#include "game/play/world/EffectsFactory.h"
#include "game/services/GameHelpers.h"
#include "game/play/world/Level.h"
#include "game/play/paddle/WanderingBallEffects.h"
#include "qv/core/Settings.h"
#include "qv/graphics/TextureManager.h"
#include "qv/gui/TemplateValues.h"

namespace kd {

namespace {

const qv::StringA88 kCompositeParticle("composite_particle");
const qv::StringA88 kId("id");

/// A copy of the "composite_particle" description of "Effects" with that id;
/// an empty group when there is none.
boost::shared_ptr<const qv::core::CSettingsGroup> CopyTrailDescription(const std::string& id)
{
    // The copy does not depend on the settings tree staying as it is, and the result is never
    // null, so callers can pass it on unchecked.
    boost::shared_ptr<qv::core::CSettingsGroup> copy(new qv::core::CSettingsGroup());
    if (const qv::core::CSettingsGroup* found =
            GetEffectsSettings().GetChildByAttributeRef(kCompositeParticle, kId, id, false))
        found->CopyTo(*copy);
    return copy;
}

} // namespace

const char* const CBallStateEffect::RivalNames[6] = {"detonate_ball_effect", "vacuum_ball_effect",
                                                     "fire_ball_effect",     "rail_ball_effect",
                                                     "air_ball_effect",      "plasma_ball_effect"};

CBallStateEffect::CBallStateEffect(const std::string& name, bool railBehavior, bool ignoreBricks,
                                   const qv::graphics::Color& lightColor, const std::string& ballTexture,
                                   const boost::shared_ptr<const qv::core::CSettingsGroup>& trailSettings)
    : CBallEffect(name),
      m_RailBehavior(railBehavior),
      m_IgnoreBricks(ignoreBricks),
      m_LightColor(lightColor),
      m_BallTexture(ballTexture),
      m_TrailSettings(trailSettings)
{
}

bool CBallStateEffect::Load(const qv::core::CSettingsGroup& group)
{
    CBallEffect::Load(group);
    // Each value already held serves as the default, so what a derived constructor chose survives
    // when the data leaves it out. The trail is the exception: every Load replaces it, with an
    // empty group if the id is not found.
    m_IgnoreBricks = GetDataBool(group, "ignore_bricks", m_IgnoreBricks);
    if (group.IsValue(qv::StringA88("light_color")))
        qv::gui::ReadColorValue(group, qv::StringA88("light_color"), m_LightColor); // a bad colour is logged
    m_BallTexture = GetDataText(group, "ball_texture", m_BallTexture);
    m_RailBehavior = GetDataBool(group, "rail_behavior", m_RailBehavior);
    m_TrailSettings = CopyTrailDescription(group.GetValue(qv::StringA88("trail_effect")));
    return true;
}

bool CBallStateEffect::OnAttach()
{
    // Has to come before any change to the ball. When the effect only prolongs a running one, that
    // one has already set up the ball and nothing may be set twice.
    if (!AttachOrProlong())
        return false;
    CBall& ball = *GetBall();
    FinishOwnerEffects(RivalNames, 6);
    // Both flags are written either way, raised or cleared, so one left by an earlier state can't
    // leak into this one.
    if (m_RailBehavior)
        ball.RaiseFlag(CBall::StatePassThrough);
    else
        ball.ClearFlag(CBall::StatePassThrough);
    if (m_IgnoreBricks)
        ball.RaiseFlag(CBall::StateMarker);
    else
        ball.ClearFlag(CBall::StateMarker);
    // All channels 0 is how the ball's light is told to take its own colour
    // again, whatever state lit it meanwhile.
    m_SavedLightColor = qv::graphics::Color(0, 0, 0, 0);
    ball.SetLightColor(m_LightColor);
    const qv::graphics::CTexture* texture = nullptr;
    // Without a texture name the ball gets null, the same value GiveStateBack uses to end a state.
    if (!m_BallTexture.empty())
        texture = qv::core::CTextureManager::Instance().GetItem(m_BallTexture.c_str());
    ball.SetTexture(texture);
    ball.DropParticleTrail();
    ball.LoadTrail(m_TrailSettings.get());
    return true;
}

void CBallStateEffect::Update()
{
    CBallEffect::Update();
    // Asked after the base update, so a finish set there is answered in the same frame. Derived
    // updates have to call this one, or the ball keeps the borrowed look.
    if (!IsFinished())
        return;
    if (CBall* ball = GetBall())
        GiveStateBack(*ball);
}

void CBallStateEffect::GiveStateBack(CBall& ball)
{
    ball.ClearFlag(CBall::StatePassThrough);
    ball.ClearFlag(CBall::StateMarker);
    ball.SetLightColor(m_SavedLightColor);
    ball.SetTexture(nullptr);
    ball.DropParticleTrail();
    // Null stands for no description of this effect's own; the old trail is dropped first here, as
    // in OnAttach.
    ball.LoadTrail(nullptr);
}

// Carries the saved light as well, so a copy can end the state correctly without having attached
// in the usual way. The trail description is shared, not duplicated; it is const, so neither
// effect can change it for the other.
void CBallStateEffect::CopyStateFrom(const CBallStateEffect& source)
{
    CopyBaseFrom(source);
    m_RailBehavior = source.m_RailBehavior;
    m_IgnoreBricks = source.m_IgnoreBricks;
    m_LightColor = source.m_LightColor;
    m_SavedLightColor = source.m_SavedLightColor;
    m_BallTexture = source.m_BallTexture;
    m_TrailSettings = source.m_TrailSettings;
}

// Rail ------------------------------------------------------------------------

namespace {

/// Made once, by the first rail effect of the process.
qv::core::CSettingsGroup* g_RailBrickDestruction = nullptr;

} // namespace

CRailBallEffect::CRailBallEffect(const std::string& name)
    : CBallStateEffect(name, true, false, qv::graphics::Color(0, 0, 0, 0), std::string(), nullptr)
{
    if (!g_RailBrickDestruction)
    {
        g_RailBrickDestruction = new qv::core::CSettingsGroup(); // lives until the process ends
        FindEffectDefinition("RailBallBrickDestructionEffect").CopyTo(*g_RailBrickDestruction);
    }
}

const qv::core::CSettingsGroup& CRailBallEffect::GetBrickDestructionSettings()
{
    // Until the first rail effect has been constructed there is nothing to return but the empty
    // group.
    return g_RailBrickDestruction ? *g_RailBrickDestruction : qv::core::CSettingsGroup::Empty();
}

bool CRailBallEffect::Load(const qv::core::CSettingsGroup& group)
{
    CBallStateEffect::Load(group);
    // Follows the base Load, which sets the time being scaled. Clone skips Load and copies the
    // countdown, so the factor is not applied twice.
    ScaleTimeByDifficulty(kGreenBonusesKoef);
    return true;
}

void CRailBallEffect::OnBrickHit(CBrick* brick, const qv::misc::Vector<float>& /*point*/)
{
    // A ball that passes through can touch the same brick again; without the test for dead bricks
    // each touch would add another burst.
    if (!brick || brick->IsDead())
        return;
    if (brick->ReadFlag(CBrick::FlagImmortal))
    {
        if (CBrickFeedbackStrategy* feedback = brick->GetFeedbackStrategy())
            feedback->Start();
        return;
    }
    CBall* ball = GetBall();
    if (!ball)
        return;
    // Only the burst needs a level. A brick without one is still destroyed below.
    if (CLevel* level = brick->GetLevel())
    {
        // The burst sits where the ball's rim meets the line to the brick.
        const qv::misc::Vector<float> c = ball->GetPosition();
        const qv::misc::Vector<float> b = brick->GetPosition();
        const float dx = b.X - c.X, dy = b.Y - c.Y;
        const float d = std::sqrt(dx * dx + dy * dy);
        qv::misc::Vector<float> at = b;
        // For a ball at (100, 100) with width 20 and a brick at (100, 60), d is 40 and r is 10,
        // which puts the burst at (100, 90). When the centres all but coincide there is no
        // direction to divide out, so the brick's own position is used.
        if (d > 0.001f)
        {
            const float r = ball->GetBody().GetWidth() / 2.0f;
            at = qv::misc::Vector<float>(c.X + dx / d * r, c.Y + dy / d * r);
        }
        boost::intrusive_ptr<CCompositeParticleSystem> burst(new CCompositeParticleSystem());
        burst->Load(GetBrickDestructionSettings());
        burst->SetTimerGroup(FindTimerGroup("visual_effects_timer"));
        burst->SetPosition(at);
        burst->SetDrawOrder(190);
        level->AddParticleSystem(burst);
    }
    // A brick with dead-time feedback is marked dead directly; any other is brought down through
    // its hit points.
    if (brick->HasDeadTimeFeedback())
        brick->SetDead(true);
    else
        brick->SetHp(0);
}

BallEffectPtr CRailBallEffect::Clone() const
{
    boost::intrusive_ptr<CRailBallEffect> copy(new CRailBallEffect(GetName()));
    copy->CopyStateFrom(*this);
    return copy;
}

// Explosive -------------------------------------------------------------------

CExplosiveBallEffect::CExplosiveBallEffect(const std::string& name)
    : CBallStateEffect(name, false, false, qv::graphics::Color(0, 0, 0, 0), std::string(), nullptr)
{
}

bool CExplosiveBallEffect::Load(const qv::core::CSettingsGroup& group)
{
    m_ExplosionEffect = GetDataText(group, "explosion_effect", m_ExplosionEffect);
    CBallStateEffect::Load(group);
    ScaleTimeByDifficulty(kGreenBonusesKoef);
    return true;
}

void CExplosiveBallEffect::OnBrickHit(CBrick* brick, const qv::misc::Vector<float>& /*point*/)
{
    if (!brick || brick->ReadFlag(CBrick::FlagImmortal))
        return;
    // Set before the brick dies, so the explosion is already in place when SetDead takes effect.
    // Each hit creates a new effect, since every brick needs its own.
    brick->SetDestructionEffect(CEffectsFactory::Instance().CreateAndLoadEffect(m_ExplosionEffect));
    brick->SetDead(true);
}

BallEffectPtr CExplosiveBallEffect::Clone() const
{
    boost::intrusive_ptr<CExplosiveBallEffect> copy(new CExplosiveBallEffect(GetName()));
    copy->CopyStateFrom(*this);
    copy->m_ExplosionEffect = m_ExplosionEffect;
    return copy;
}

// Air -------------------------------------------------------------------------

CAirBallEffect::CAirBallEffect(const std::string& name)
    : CBallStateEffect(name, false, true, qv::graphics::Color(0, 0, 0, 0), std::string(), nullptr)
{
}

bool CAirBallEffect::Load(const qv::core::CSettingsGroup& group)
{
    // The force settings come from the same group as the state. The time stays as loaded, with no
    // difficulty factor, unlike the rail and explosive kinds.
    m_ForceApplier.Load(group);
    return CBallStateEffect::Load(group);
}

void CAirBallEffect::Update()
{
    CBallStateEffect::Update();
    // The base update may just have given the ball its own state back; pushing or lifting it after
    // that would outlast the effect.
    if (IsFinished())
        return;
    CBall* ball = GetBall();
    // The applier decides from the countdown's timer whether this frame gets a push. On a false
    // result the ball is neither pushed nor marked as in the air.
    if (!ball || !m_ForceApplier.Update(*GetCountdown().GetTimer()))
        return;
    if (CLevel* level = ball->GetLevel())
        m_ForceApplier.Apply(*ball, level->GetBricks());
    // Remembers that this effect raised the in-air state, so OnDetach lowers it only if it was
    // raised here.
    m_Lifted = true;
    ball->SetInAir(true);
}

void CAirBallEffect::OnDetach()
{
    // The owner is still the ball here; after detaching only a raw pointer
    // would be left, and the ball may be gone by the time this effect dies.
    if (m_Lifted)
        if (CBall* ball = GetBall())
            ball->SetInAir(false);
    m_Lifted = false;
    CBallStateEffect::OnDetach();
}

void CAirBallEffect::PostRender(qv::graphics::CRenderer* renderer)
{
    if (!renderer || !IsDebugRenderEnabled())
        return;
    // Asks for the ball on every draw instead of keeping a pointer, so a detached effect draws
    // nothing.
    if (CBall* ball = GetBall())
        m_ForceApplier.DrawDebug(*renderer, *ball);
}

BallEffectPtr CAirBallEffect::Clone() const
{
    boost::intrusive_ptr<CAirBallEffect> copy(new CAirBallEffect(GetName()));
    copy->CopyStateFrom(*this);
    // The applier is copied with its present values. m_Lifted is not: the copy sets it in its own
    // Update, once it has lifted its ball.
    copy->m_ForceApplier = m_ForceApplier;
    return copy;
}

// Ties each type name to the function that creates it, including kinds implemented elsewhere. One
// entry, "ball_modify_effect", serves the whole family of level effects; those are told apart by
// their effect names, which CBallsModifyLevelEffect compares with its rivals.
void RegisterBallEffects(CEffectsFactory& factory)
{
    factory.RegisterEffect("rail_ball_effect", &CreateEffectOf<CRailBallEffect>);
    factory.RegisterEffect("explosive_ball_effect", &CreateEffectOf<CExplosiveBallEffect>);
    factory.RegisterEffect("air_ball_effect", &CreateEffectOf<CAirBallEffect>);
    factory.RegisterEffect("bonus_drop_ball_effect", &CreateEffectOf<CBonusDropBallEffect>);
    factory.RegisterEffect("bonus_brick_ball_effect", &CreateEffectOf<CBonusBrickBallEffect>);
    factory.RegisterEffect("ball_change_speed_effect", &CreateEffectOf<CBallChangeSpeedEffect>);
    factory.RegisterEffect("ball_change_size_effect", &CreateEffectOf<CBallChangeSizeEffect>);
    factory.RegisterEffect("crazy_ball_effect", &CreateEffectOf<CCrazyBallEffect>);
    factory.RegisterEffect("angry_ball_effect", &CreateEffectOf<CAngryBallEffect>);
    factory.RegisterEffect("ball_modify_effect", &CreateEffectOf<CBallsModifyLevelEffect>);
}

} // namespace kd
