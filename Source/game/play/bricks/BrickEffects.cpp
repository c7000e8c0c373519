/*
 * Implements what can be hung on a brick: effects drawn from data records, a gem dropped at death,
 * timed moves, turns and pushes, particles, the picture of a link and a fade-in. The owner accepts
 * an effect through OnAttach, then calls Update, which reads the brick, works out new values and
 * writes them back, while the render hooks draw around the brick. Code that casts the owner
 * straight to a brick relies on OnAttach having refused other owners. The timed effects and the
 * fade-in own a timer, which they destroy with themselves.
 */
#include "game/play/bricks/BrickEffects.h"

#include <cmath>

#include "game/play/bricks/Brick.h"
#include "game/services/DataValues.h"
#include "game/scene/EffectDefinitions.h"
#include "game/play/world/EffectsFactory.h"
#include "game/services/GameHelpers.h"
#include "game/services/GameRandom.h"
#include "game/play/bricks/Gem.h"
#include "game/play/world/Level.h"
#include "game/scene/TimerEffect.h"
#include "qv/core/TimeManager.h"
#include "qv/graphics/Renderer.h"

namespace kd {

namespace {

// Positions and sizes closer than this count as unchanged.
const float SameValue = 1e-5f;

const qv::core::CSettingsGroup& GemsChild(const char* name)
{
    return GetConstants().GetChild(qv::StringA88("gems")).GetChild(qv::StringA88(name));
}

qv::core::TimerPtr NewTimer(const char* group)
{
    return qv::core::CTimeManager::Instance().AttachTimer(FindTimerGroup(group));
}

// Compares the exact type id, so an owner whose class reports an id of its own is refused, as is a
// null owner.
bool IsBrick(const CEffectOwner* owner) { return owner && owner->GetTypeId() == CBrick::GetStaticTypeId(); }

} // namespace

// Returns a snapshot, not a view: a renderer may change the values freely, and nothing reaches the
// brick until an Update writes them back.
EffectRenderParams GetBrickRenderParams(const CBrick& brick)
{
    EffectRenderParams v;
    const qv::misc::Vector<float> scale = brick.GetBody().GetScale();
    v.ScaleX = scale.X;
    v.ScaleY = scale.Y;
    const qv::misc::Vector<float> p = brick.GetPosition();
    v.X = p.X;
    v.Y = p.Y;
    v.Width = brick.GetBody().GetWidth();
    v.Height = brick.GetBody().GetHeight();
    v.Rotation = brick.GetBody().GetRotation();
    v.Color = brick.GetColor();
    v.LightK = brick.GetLightCoefficient();
    return v;
}

// ---------------------------------------------------------------- data effects

CBrickDataEffect::CBrickDataEffect(const EffectDataPtr& data, const std::string& name)
    : CEffect(name), m_Renderer(data ? data->CreateRenderer() : EffectRendererPtr(new CBaseEffectRenderer()))
{
}

CBrickDataEffect::~CBrickDataEffect() = default;

// Valid only while attached to a brick: the cast is unchecked and the owner is dereferenced at
// once.
CBrick& CBrickDataEffect::Brick() const { return *static_cast<CBrick*>(GetOwner()); }

// A data effect finishes only when the level refused its particles: then it
// has nothing to draw until it leaves, at the brick's next update.
void CBrickDataEffect::PreRender(qv::graphics::CRenderer* renderer)
{
    if (!IsFinished())
        m_Renderer->PreRender(renderer, GetBrickRenderParams(Brick()), EffectRenderList());
}

void CBrickDataEffect::PostRender(qv::graphics::CRenderer* renderer)
{
    if (!IsFinished())
        m_Renderer->PostRender(renderer, GetBrickRenderParams(Brick()), EffectRenderList());
}

void CBrickDataEffect::PreRenderShadow(qv::graphics::CRenderer* renderer) { m_Renderer->PreRenderShadow(renderer); }

void CBrickDataEffect::PostRenderShadow(qv::graphics::CRenderer* renderer) { m_Renderer->PostRenderShadow(renderer); }

// Takes a snapshot, lets the renderer change it in place, then copies the differences to the
// brick. Position and size are written only when an axis moved by at least SameValue: a width
// going from 40 to 40.5 is set, while a change of 0.000004 leaves the body untouched.
void CBrickDataEffect::Update()
{
    CBrick& brick = Brick();
    EffectRenderParams v = GetBrickRenderParams(brick);
    m_Renderer->Update(v);
    if (m_Renderer->IsRefused())
    {
        // The level's limits left no room for its particles: it shows
        // nothing, and leaves the brick rather than cost it every frame.
        SetFinished();
        return;
    }
    brick.SetRotation(v.Rotation);
    if (v.Color != brick.GetColor())
        brick.SetColor(v.Color);
    const qv::misc::Vector<float> p = brick.GetPosition();
    if (std::fabs(v.X - p.X) >= SameValue || std::fabs(v.Y - p.Y) >= SameValue)
        brick.SetPos(v.X, v.Y);
    const qv::misc::Vector<float> size = brick.GetSize();
    if (std::fabs(v.Width - size.X) >= SameValue || std::fabs(v.Height - size.Y) >= SameValue)
        brick.SetSize(v.Width, v.Height);
}

// The owner test comes first, so a refused owner never makes the renderer ask for room.
bool CBrickDataEffect::OnAttach()
{
    // Its particles ask the level's limits as it comes: a description that
    // gives thousands of bricks an effect has those past the limits refused
    // as the level is built, not in its first frame.
    return IsBrick(GetOwner()) && m_Renderer->Admit();
}

// ---------------------------------------------------------------- gem drop

CGemBrickEffect::CGemBrickEffect(const EffectDataPtr& data, const std::string& name) : CBrickDataEffect(data, name)
{
    // Degrees to radians with pi taken as 3.1415, the same value the mirroring in OnOwnerDestroyed
    // uses; the two must agree, so that a direction of 90 degrees (1.57075) mirrors onto itself.
    const float degrees = 0.017452778f;
    m_MinSpeed = GetDataFloat(GemsChild("speeds"), "min_start_speed", 0.0f);
    m_MaxSpeed = GetDataFloat(GemsChild("speeds"), "max_start_speed", 0.0f);
    m_Direction = GetDataFloat(GemsChild("direction"), "direction", 0.0f) * degrees;
    m_Spread = GetDataFloat(GemsChild("direction"), "spread", 0.0f) * degrees;
}

// Throws one gem from the brick's place. Speed, side and spread each take a random number, in that
// order and before the level is checked, so reordering them changes what a given random sequence
// produces.
void CGemBrickEffect::OnOwnerDestroyed()
{
    CBrick& brick = Brick();
    const qv::misc::Vector<float> scale = brick.GetBody().GetScale();
    // The smaller scale decides, so a stretched brick does not give an oversized gem: scales of 2
    // and 0.5 give half of def_size.
    const float size = std::fmin(scale.Y, scale.X) * GetDataFloat(GemsChild("sizes"), "def_size", 0.0f);
    const float speed = m_MinSpeed + GameRandFraction() * (m_MaxSpeed - m_MinSpeed);
    const float side = GameRandFraction();
    // Half the throws are mirrored left to right: a direction of 30 degrees becomes 150.
    const float base = side < 0.5f ? m_Direction : 3.1415f - m_Direction;
    // Spreads the throw evenly about the base: with a spread of 20 degrees, a draw of 0 adds 10
    // degrees and a draw of 0.5 adds none.
    const float angle = base + m_Spread / 2.0f - GameRandFraction() * m_Spread;
    CLevel* level = brick.GetLevel();
    if (!level)
        return;
    // The gem wears the picture of this effect's image record.
    qv::String<char, 88> picture;
    // The record is held in a local pointer while its image is read. A record of another type, or
    // none, leaves the picture id as constructed.
    const EffectDataPtr record = m_Renderer ? m_Renderer->GetData() : EffectDataPtr();
    if (const auto* image = dynamic_cast<const CImageEffectData*>(record.get()))
        picture = image->GetImage().GetImageId();
    boost::intrusive_ptr<CGem> gem(new CGem(picture, size));
    const qv::misc::Vector<float> p = brick.GetPosition();
    gem->SetPosition(p.X, p.Y);
    gem->LoadParticleSystem(nullptr);
    gem->SetVelocity(speed * std::cos(angle), speed * std::sin(angle));
    level->AddGem(gem);
}

// ---------------------------------------------------------------- phasing

CBrickPhasingEffect::CBrickPhasingEffect(const EffectDataPtr& data, const std::string& name)
    : CBrickDataEffect(data, name)
{
}

// Writes back only the colour and the ball flag; changes the renderer makes to place, size or
// rotation are dropped. The flag is set or cleared at each update, so a script's own change to
// FlagIgnoreBalls lasts only until the next one.
void CBrickPhasingEffect::Update()
{
    CBrick& brick = Brick();
    EffectRenderParams v = GetBrickRenderParams(brick);
    m_Renderer->Update(v);
    brick.SetColor(v.Color);
    if (m_Renderer->IsHidden())
        brick.RaiseFlag(CBrick::FlagIgnoreBalls);
    else
        brick.ClearFlag(CBrick::FlagIgnoreBalls);
}

// ---------------------------------------------------------------- scripted effects

CBrickTimedEffect::CBrickTimedEffect(const std::string& name, float duration)
    : CEffect(name), m_Duration(duration), m_Timer(NewTimer("animation_timer"))
{
    // Held until AttachToBrick releases it, so time between construction and attachment does not
    // count towards the duration.
    m_Timer->Pause(true);
}

CBrickTimedEffect::~CBrickTimedEffect() { m_Timer->Destroy(); }

CBrick& CBrickTimedEffect::Brick() const { return *static_cast<CBrick*>(GetOwner()); }

// Shared first step of the timed effects' OnAttach. Effects of the same name are only marked
// finished here, not removed; unnamed effects never replace each other. Returns null for an owner
// that is not a brick, and the timer then stays paused.
CBrick* CBrickTimedEffect::AttachToBrick()
{
    // Every running effect of the name: a brick moves under one move at a time.
    if (!GetName().empty())
        for (CEffectOwner::EffectIterator it = GetOwner()->GetEffects(); !it.AtEnd(); it.Next())
            if (it.Get() != this && it.Get()->GetName() == GetName())
                it.Get()->SetFinished();
    if (!IsBrick(GetOwner()))
        return nullptr;
    m_Timer->Pause(false);
    CBrick& brick = Brick();
    // A running animation sets position, size and angle through ApplyState and would fight the
    // effect over them.
    brick.StopAnimation();
    return &brick;
}

// Gives the elapsed share, 0 to 1, and marks the effect finished once the time is up. The caller
// still applies the value returned with that mark, which is what puts the brick exactly on its
// end: with a duration of 500, time 125 gives 0.25 and time 620 gives 1.
float CBrickTimedEffect::Progress()
{
    const float t = m_Timer->GetTime();
    if (m_Duration <= t)
        SetFinished();
    // A duration of 0 (or less) is over at once: the effect lands at its end.
    const float k = m_Duration > 0.0f ? t / m_Duration : 1.0f;
    return k < 0.0f ? 0.0f : (k > 1.0f ? 1.0f : k);
}

CBrickMoveEffect::CBrickMoveEffect(const std::string& name, float targetX, float targetY, float duration)
    : CBrickTimedEffect(name, duration), m_Target(targetX, targetY)
{
}

bool CBrickMoveEffect::OnAttach()
{
    CBrick* brick = AttachToBrick();
    if (!brick)
        return false;
    // Read at attachment rather than construction, so a move that replaces another carries on from
    // wherever the brick has got to.
    m_Start = brick->GetPosition();
    return true;
}

// Each position is computed from the fixed start, so rounding does not add up over frames and any
// other displacement is overwritten. From 100 to 300, a share of 0.25 gives 150.
void CBrickMoveEffect::Update()
{
    const float k = Progress();
    Brick().SetPos(m_Start.X + (m_Target.X - m_Start.X) * k, m_Start.Y + (m_Target.Y - m_Start.Y) * k);
}

CBrickRotateEffect::CBrickRotateEffect(const std::string& name, float centreX, float centreY, float angle,
                                       float duration, bool turnBrick)
    : CBrickTimedEffect(name, duration), m_Centre(centreX, centreY), m_Angle(angle), m_TurnBrick(turnBrick)
{
}

bool CBrickRotateEffect::OnAttach()
{
    CBrick* brick = AttachToBrick();
    if (!brick)
        return false;
    m_Start = brick->GetPosition();
    if (m_TurnBrick)
        m_StartAngle = brick->GetAngle();
    return true;
}

// The turn is measured from the start position and start angle, not added to the last frame's. The
// brick always circles the centre; its own angle follows only with m_TurnBrick, otherwise it keeps
// its orientation on the way round.
void CBrickRotateEffect::Update()
{
    const float a = m_Angle * Progress();
    const qv::misc::Vector<float> p = qv::misc::MatrixRotation(a, m_Centre.X, m_Centre.Y).Transform(m_Start);
    CBrick& brick = Brick();
    brick.SetPos(p.X, p.Y);
    if (m_TurnBrick)
        brick.SetRotationAngle(a + m_StartAngle);
}

CBrickApplyForceOverTimeEffect::CBrickApplyForceOverTimeEffect(const std::string& name, float forceX, float forceY,
                                                               int32_t period, float duration)
    : CBrickTimedEffect(name, duration), m_ForceX(forceX), m_ForceY(forceY), m_Period(period > 0 ? period : 5)
{
    // A negative period would push backwards in ever larger steps; it is
    // taken as the default step as 0 is.
    m_Timer->SetTime(std::trunc(duration));
    // Runs the timer backwards from the duration, so Update reads the time left, not the time
    // elapsed, and ends at 0. Progress expects a forward timer and must not be used here.
    m_Timer->SetK(-1.0f);
}

bool CBrickApplyForceOverTimeEffect::OnAttach() { return AttachToBrick() != nullptr; }

// The push grows in steps with the elapsed time. With a duration of 1000, a period of 50 and 740
// left, 260 have passed: 5 whole periods, so the force is scaled by 5 * 50 / 1000 = 0.25. Nothing
// is applied during the first period.
void CBrickApplyForceOverTimeEffect::Update()
{
    float r = m_Timer->GetTime();
    if (r <= 0.0f)
    {
        // No return here: the last update still applies the largest step, computed with no time
        // left.
        SetFinished();
        r = 0.0f;
    }
    const int64_t n = static_cast<int64_t>(m_Duration - r) / m_Period;
    if (n == 0)
        return;
    const float k = static_cast<float>(n) * static_cast<float>(m_Period) / 1000.0f;
    Brick().ApplyForce(qv::misc::Vector<float>(m_ForceX * k, m_ForceY * k));
}

// ---------------------------------------------------------------- particles on a brick

CBrickParticleSystem::CBrickParticleSystem(const std::string& effectId, const std::string& name) : CEffect(name)
{
    m_Particles.Load(FindEffectDefinition(effectId));
    m_Particles.SetTimerGroup(FindTimerGroup("visual_effects_timer"));
}

void CBrickParticleSystem::PostRender(qv::graphics::CRenderer* renderer) { m_Particles.Draw(renderer); }

// The particles are moved to the owner before they are updated, so new ones appear at its current
// place. An owner that is not a level object leaves the position alone.
void CBrickParticleSystem::Update()
{
    if (CLevelObject* owner = dynamic_cast<CLevelObject*>(GetOwner()))
        m_Particles.SetPosition(owner->GetPosition());
    if (m_Particles.Update())
        SetFinished();
}

// Hands the live particles to the level so they outlast this effect, for instance when the brick
// leaves play. The level gets a copy that emits nothing new, hides its static part and keeps the
// owner's draw order. Without a level or live particles there is nothing to hand over.
void CBrickParticleSystem::OnDetach()
{
    CLevelObject* owner = dynamic_cast<CLevelObject*>(GetOwner());
    CLevel* level = owner ? owner->GetLevel() : nullptr;
    if (!level || m_Particles.GetLifeParticlesCount() == 0)
        return;
    CompositeParticleSystemPtr rest(new CCompositeParticleSystem(m_Particles));
    rest->SetEmissionStopped(true);
    rest->SetStaticHidden(true);
    rest->SetDrawOrder(owner->GetDrawOrder());
    level->AddParticleSystem(rest);
}

// ---------------------------------------------------------------- connection link

CBrickConnectionEffect::CBrickConnectionEffect(const boost::intrusive_ptr<CLevelObject>& other,
                                               const qv::misc::Vector<float>& anchor,
                                               const qv::String<char, 88>& imageId)
    : CEffect(""), m_Other(other), m_Picture(imageId), m_Anchor(anchor)
{
    const qv::misc::Rect<float>& r = m_Picture.GetRect();
    // Puts the picture's origin at its middle, so that it turns about its centre: a 32 by 16
    // picture starts at (-16, -8).
    m_Picture.SetRect(qv::misc::Rect<float>(-r.Width / 2.0f, -r.Height / 2.0f, r.Width, r.Height));
}

void CBrickConnectionEffect::PostRender(qv::graphics::CRenderer* renderer)
{
    if (!renderer)
        return;
    CBrick& brick = *static_cast<CBrick*>(GetOwner());
    CScopedRendererState state(renderer);
    const qv::misc::Vector<float> p = brick.GetPosition();
    // The order matters: the anchor offset comes first, so it lies in the brick's own axes and
    // swings with its rotation. An anchor of (10, 0) stays 10 from the brick's position at any
    // angle. The body's scale is left out.
    renderer->ApplyMatrix(qv::misc::MatrixTranslation(m_Anchor.X, m_Anchor.Y) * brick.GetBody().GetRotation() *
                          qv::misc::MatrixTranslation(p.X, p.Y));
    renderer->SetColor(renderer->GetColor() * brick.GetColor());
    m_Picture.Draw(renderer);
}

// The link ends with the brick at its other end, which it checks at each update.
void CBrickConnectionEffect::Update()
{
    if (!m_Other || m_Other->IsDead())
        SetFinished();
}

bool CBrickConnectionEffect::OnAttach() { return IsBrick(GetOwner()); }

// ---------------------------------------------------------------- fade-in

CBrickOccurrenceEffect::CBrickOccurrenceEffect(float delay, float duration)
    : CEffect(""), m_Timer(NewTimer("occurrence_timer")), m_Delay(delay), m_Duration(duration)
{
}

CBrickOccurrenceEffect::~CBrickOccurrenceEffect() { m_Timer->Destroy(); }

// Sets white with the fade's alpha, replacing the renderer's colour. The brick multiplies its own
// colour by the renderer's when drawn, which is how the fade reaches it.
void CBrickOccurrenceEffect::ApplyAlpha(qv::graphics::CRenderer* renderer) const
{
    if (renderer)
        renderer->SetColor(qv::graphics::Color(static_cast<int16_t>(m_Alpha), 255, 255, 255));
}

void CBrickOccurrenceEffect::PreRender(qv::graphics::CRenderer* renderer) { ApplyAlpha(renderer); }

void CBrickOccurrenceEffect::PreRenderShadow(qv::graphics::CRenderer* renderer) { ApplyAlpha(renderer); }

// Waits out the delay, then raises alpha from 0 to 255 over the duration. With a duration of 500,
// 50 into the fade gives 25.5.
void CBrickOccurrenceEffect::Update()
{
    const float t = m_Timer->GetTime();
    if (m_Phase == 0)
    {
        if (t > m_Delay)
        {
            m_Phase = 1;
            // Restarts the clock so the fade is timed from its own beginning. The return below
            // matters too: t still holds the time of the wait and would give a wrong alpha in this
            // update.
            m_Timer->SetTime(0.0f);
        }
        return;
    }
    // Clamped: the last frame may pass the duration, and a duration of 0
    // would divide by zero.
    const float a = m_Duration > 0.0f ? t / m_Duration * 255.0f : 255.0f;
    m_Alpha = a < 0.0f ? 0.0f : (a > 255.0f ? 255.0f : a);
    if (t > m_Duration)
    {
        m_Done = true;
        SetFinished();
    }
}

} // namespace kd
