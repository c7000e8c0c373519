/*
 * Moves a ball and keeps its physics bodies, picture, light, trail and effects in step with it.
 * m_Velocity is the wanted flight; ApplyVelocity sends it to the body with the speed factor and
 * addition worked in, so the two may differ. Setters change the stored velocity at once but leave
 * the body alone during a physics step or while the ball is held; the next DoUpdate of a free
 * ball, or the release, pushes it. State flags have side effects on the bodies, so they go through
 * RaiseFlag and ClearFlag. Load must run before the ball has its real size, light radii and trail.
 */
#include "game/play/paddle/Ball.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>

#include "game/play/bricks/Brick.h"
#include "game/services/DataValues.h"
#include "game/services/Difficulty.h"
#include "game/play/world/EffectsFactory.h"
#include "game/services/GameHelpers.h"
#include "game/play/world/Level.h"
#include "game/play/world/Lights.h"
#include "game/play/world/ParticleEffect.h"
#include "game/services/SoundPlayer.h"
#include "game/scene/TimerEffect.h"
#include "qv/core/Settings.h"
#include "qv/graphics/TextureManager.h"
#include "qv/core/TimeManager.h"
#include "qv/diag/Log.h"
#include "qv/graphics/Renderer.h"
#include "qv/gui/TemplateValues.h"
#include "qv/lua/qvbind/KeptMemory.h"

namespace kd {

namespace {

typedef qv::misc::Vector<float> Vec;

const qv::core::CSettingsGroup& BallConstants() { return GetConstants().GetChild(Key("ball")); }

/// Constants "ball" / `table` / <size name>, 0 when missing or out of range.
float SizeTableValue(const char* table, int32_t index, float def)
{
    if (index < 0 || index >= SizeCount)
        return def;
    return GetDataFloat(BallConstants().GetChild(Key(table)), kSizeClassNames[index], def);
}

/// The process-wide animation limits per size; filled by the first ball.
struct AnimationLimits
{
    bool Filled = false;
    float Limit[SizeCount] = {0, 0, 0, 0, 0};
};

AnimationLimits& Limits()
{
    static AnimationLimits limits;
    return limits;
}

// The attribute lets the compiler check the arguments against the format string, which a variadic
// function would otherwise take unchecked.
void LogBallError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogBallError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    qv::diag::CLog::Instance().WriteV("game", qv::diag::LogError, format, args);
    va_end(args);
}

bool Finite(float v) { return std::isfinite(v); }

// An element without attributes and children counts as missing, just like null.
bool IsEmptyGroup(const qv::core::CSettingsGroup* group)
{
    return !group || (group->EnumAttributes() == 0 && group->EnumChildren(qv::StringA88()) == 0);
}

// The ball owns the copy, so its trail and sparks do not depend on how long the shared effect
// settings live. Null stands for "no such effect", which AddSparkEffect and LoadTrail test for.
std::unique_ptr<qv::core::CSettingsGroup> CopyGroup(const qv::core::CSettingsGroup* group)
{
    if (IsEmptyGroup(group))
        return nullptr;
    std::unique_ptr<qv::core::CSettingsGroup> copy(new qv::core::CSettingsGroup());
    group->CopyTo(*copy);
    return copy;
}

const qv::graphics::CTexture* FindTexture(const std::string& id)
{
    if (id.empty())
        return nullptr;
    return qv::core::CTextureManager::Instance().GetItem(id.c_str());
}

} // namespace

CBall::CBall(CLevel* level)
    : CLevelObject(level),
      m_Body(this),
      m_Light(new CPointLight()),
      m_Timer(GetTimeManager().AttachTimer(FindTimerGroup("bonus_main_timer")))
{
    SetDrawOrder(DrawOrderBall);
    // A provisional circle: Load replaces it with the medium diameter from the constants.
    m_Body.SetCircleShape(50.0f);
    m_Body.RaiseFlag(physics::BodyFlagNoDamping);
    m_Body.SetRestrainMode(2);
    m_Body.SetKind(physics::KindBall);
    const float mass = GetMassForSize(SizeMedium);
    // A missing mass reads as 0, and the body then keeps the mass it already has.
    if (mass > 0.0f)
        m_Body.SetMass(mass);
    // The level gets the light here, while the ball keeps its own pointer to move and colour it.
    // The destructor marks it dead for the level.
    if (level)
        level->AddLight(m_Light);

    m_Acceleration = CDifficulty::GetValue("ball_acceleration");
    m_MaxSpeed = CDifficulty::GetValue("ball_max_speed");
    m_MinSpeed = CDifficulty::GetValue("ball_min_speed");

    const qv::core::CSettingsGroup& constants = BallConstants();
    auto value = [&constants](const char* key, float def) {
        return GetDataFloat(constants.GetChild(Key(key)), "value", def);
    };
    m_FullRotationTime = value("ball_texture_full_rotation_time", 1000.0f);
    m_StoppedRotationTime = value("stop_ball_full_rotation_time", 500.0f);
    m_AnimationMultiplier = value("anim_k_mult", 1.0f);
    m_AnimationIncrement = value("anim_k_incres", 0.0f);

    AnimationLimits& limits = Limits();
    if (!limits.Filled)
    {
        // Needs m_FullRotationTime, so it must follow the reads above. A table value of 2 with a
        // full rotation time of 500 ms gives a limit of 2 * 500 / 1000 = 1.
        for (int32_t i = 0; i < SizeCount; ++i)
            limits.Limit[i] = SizeTableValue("anim_k_max_limit_by_size", i, 1.0f) * m_FullRotationTime / 1000.0f;
        limits.Filled = true;
    }
}

CBall::~CBall()
{
    if (GetLevel() && m_Light)
        m_Light->SetDead(true);
    if (m_Timer)
        m_Timer->Destroy();
}

TypeId CBall::GetStaticTypeId()
{
    static const TypeId id = MakeTypeId("Source/game/Ball.h", 33);
    return id;
}

// The second body exists only while the pass-through flag is up, so each change to the main body
// that it must share is repeated on it when present.
void CBall::SetParked(bool parked)
{
    m_Body.SetParked(parked);
    if (m_SecondBody)
        m_SecondBody->SetParked(parked);
}

size_t CBall::GetKeptBytes() const
{
    // Besides its block a ball owns its physics body, its light, its copies
    // of the trail and spark settings and its trail's particle systems: about
    // 7.5 KB for the shipped balls, whatever a script does with it.
    constexpr size_t OwnedBytes = 8u << 10;
    return qvbind::i::HeapBlockBytes(sizeof(CBall)) + OwnedBytes +
           (m_BallEffects.size() + GetEffectCount()) * KeptBytesPerEffect;
}

bool CBall::Load(const qv::core::CSettingsGroup& group)
{
    m_Picture.SetTexture(Key(GetDataText(group, "image", std::string()).c_str()), true);
    m_Picture.SetAnimationK(0.1f);
    // The picture's clock moves to the visual effects group here; SetTexture later moves it to the
    // bonus group.
    if (qv::core::CTimer* clock = m_Picture.GetTimer())
        if (qv::core::CGroupTimer* visual = FindTimerGroup("visual_effects_timer"))
            clock->SetGroup(visual);
    // Remembered as the look to return to when SetTexture is called with null.
    m_TemplateTexture = m_Picture.GetTexture();
    m_FlareTexture = FindTexture(GetDataText(group, "flare_image", std::string()));

    if (group.IsValue(Key("vel")))
    {
        const Vec v = GetDataVector(group, "vel", m_Velocity);
        if (Finite(v.X) && Finite(v.Y))
            m_Velocity = v;
        else
            LogBallError("ball template: \"vel\" is not a finite velocity; kept (%g, %g)", m_Velocity.X, m_Velocity.Y);
    }
    // SetDirection takes its speed from this square, so it has to be set together with the
    // velocity.
    m_SpeedSquared = m_Velocity.X * m_Velocity.X + m_Velocity.Y * m_Velocity.Y;
    ApplyVelocity(m_Velocity.X, m_Velocity.Y);
    const Vec pos = GetDataVector(group, "pos", Vec(0.0f, 0.0f));
    SetPos(pos.X, pos.Y);

    m_LightInnerCircle = GetDataFloat(group, "light_inner_circle", m_LightInnerCircle);
    m_LightOuterCircle = GetDataFloat(group, "light_outer_circle", m_LightOuterCircle);
    if (group.IsValue(Key("light_color")))
        m_LightColor = qv::gui::GetColorValue(group, Key("light_color"));
    // From here on m_LightColor is the ball's own colour, which SetLightColor falls back to.
    m_Light->SetColor(m_LightColor);

    const qv::core::CSettingsGroup& effects = GetEffectsSettings();
    const std::string trail = GetDataText(group, "trail_effect", std::string());
    m_TrailSettings = CopyGroup(effects.GetChildByAttributeRef(Key("composite_particle"), Key("id"), trail));
    const std::string spark = GetDataText(group, "spark_effect", std::string());
    m_SparkSettings = CopyGroup(effects.GetChildByAttributeRef(Key("effect"), Key("id"), spark));

    // Comes after SetPos and the copying of the trail settings, because it reads both.
    LoadTrail(nullptr);
    m_Size = SizeMedium;
    // Comes after the light circles are read, since a new diameter also recomputes the light radii
    // from them.
    SetDiameter(GetDiameterForSize(SizeMedium));
    return true;
}

// Both coordinates are checked before either body moves, so one bad value leaves the ball where it
// was. The light and trail follow in the next DoUpdate.
void CBall::SetPos(float x, float y)
{
    if (!Finite(x) || !Finite(y))
    {
        LogBallError("ball: position (%g, %g) refused", x, y);
        return;
    }
    m_Body.SetPosition(x, y);
    if (m_SecondBody)
        m_SecondBody->SetPosition(x, y);
}

// The body is left alone during a physics step, and a held ball must stay still. In both cases the
// caller still stores the new velocity, so nothing is lost.
bool CBall::CanPushVelocity() const
{
    return !physics::CPhysicsWorld::Instance().IsInStep() && !HasStateFlag(StateHeld);
}

void CBall::SetSpeed(float speed)
{
    if (!Finite(speed))
    {
        LogBallError("ball: speed %g refused", speed);
        return;
    }
    // Keeps the direction and changes only the length: (3, 4) at speed 10 becomes (6, 8). A ball
    // almost at rest has no usable direction and sets off along positive X, so a speed of 0 also
    // forgets the old direction.
    if (m_SpeedSquared > 0.1f)
    {
        const float length = std::sqrt(m_Velocity.X * m_Velocity.X + m_Velocity.Y * m_Velocity.Y);
        if (length > 0.0001f)
            m_Velocity = Vec(m_Velocity.X / length * speed, m_Velocity.Y / length * speed);
        else
            m_Velocity = Vec(speed, 0.0f);
    }
    else
    {
        m_Velocity = Vec(speed, 0.0f);
    }
    // Stored even when the push below is skipped, so that SetDirection works with the new speed.
    m_SpeedSquared = speed * speed;
    if (CanPushVelocity())
        ApplyVelocity(m_Velocity.X, m_Velocity.Y);
}

float CBall::GetSpeed() const { return std::sqrt(m_Velocity.X * m_Velocity.X + m_Velocity.Y * m_Velocity.Y); }

void CBall::SetDirection(float x, float y)
{
    if (!Finite(x) || !Finite(y))
    {
        LogBallError("ball: direction (%g, %g) refused", x, y);
        return;
    }
    const float squared = x * x + y * y;
    // Vectors shorter than 0.1 are ignored, as their direction means little: (0.05, 0.05) has the
    // square 0.005 and changes nothing.
    if (squared < 0.01f)
        return;
    const float length = std::sqrt(squared);
    const float speed = std::sqrt(m_SpeedSquared);
    // Only the direction of the argument counts. With a speed of 5, (0, 2) gives the velocity (0,
    // 5).
    m_Velocity = Vec(x / length * speed, y / length * speed);
    if (CanPushVelocity())
        ApplyVelocity(m_Velocity.X, m_Velocity.Y);
    // A ball at rest has no direction to turn its picture to: the old turn stays.
    const float s = GetSpeed();
    if (s > 0.0001f)
    {
        const float vx = m_Velocity.X / s;
        const float vy = m_Velocity.Y / s;
        // A rotation built straight from the unit direction, without angles. Flight straight down,
        // (0, 1), gives the identity, so the picture is unturned in that case.
        m_Orientation = qv::misc::FloatMatrix(vy, -vx, 0.0f, vx, vy, 0.0f, 0.0f, 0.0f, 1.0f);
    }
}

Vec CBall::GetDirection() const
{
    const float length = GetSpeed();
    // Written as a negated comparison so that a NaN length also yields the zero vector.
    if (!(length > 0.0001f))
        return Vec(0.0f, 0.0f);
    return Vec(m_Velocity.X / length, m_Velocity.Y / length);
}

// Negative and non-finite values become 0, so an addition never slows the ball. It is not pushed
// here: the body feels it at the next ApplyVelocity.
void CBall::SetSpeedAddition(float addition)
{
    m_SpeedAddition = Finite(addition) ? std::max(addition, 0.0f) : 0.0f;
}

// Changes the bodies only, never m_Velocity. If the scaled velocity were stored, the factor and
// addition would pile up with each call.
void CBall::ApplyVelocity(float vx, float vy)
{
    if (!Finite(vx) || !Finite(vy))
        return;
    float k = 1.0f;
    const float length = std::sqrt(vx * vx + vy * vy);
    // Adds a fixed amount of speed without turning the ball: length 5 with addition 2 gives k = 7
    // / 5 = 1.4, so the body moves at 7 when the factor is 1. A length near 0 is left out to avoid
    // dividing by it.
    if (m_SpeedAddition > 0.001f && length > 0.01f)
        k = (m_SpeedAddition + length) / length;
    const float f = m_SpeedFactor * k;
    if (!Finite(f))
        return;
    m_Body.SetVelocity(vx * f, vy * f);
    if (m_SecondBody && HasStateFlag(StatePassThrough))
        m_SecondBody->SetVelocity(vx * f, vy * f);
}

void CBall::RaiseFlag(uint32_t bit)
{
    if ((m_Flags & bit) == bit)
        return;
    // A word of several bits raises each one with its own side effects.
    for (uint32_t b = 1; b != 0; b <<= 1)
    {
        // A bit that is already up is skipped, so its side effects do not run twice and an
        // existing second body is not replaced.
        if (!(bit & b) || (m_Flags & b))
            continue;
        m_Flags |= b;
        if (b == StatePassThrough)
        {
            m_SecondBody.reset(new physics::CPhysicsBody(this));
            m_SecondBody->CopyFrom(this, m_Body);
            // The second body is a trigger copy of the main one. If the ball is already held the
            // copy is made kinematic here; if it is held later, the branch below does it. Both
            // orders therefore end in the same state.
            m_SecondBody->RaiseFlag(physics::BodyFlagTrigger);
            if (HasStateFlag(StateHeld))
                m_SecondBody->RaiseFlag(physics::BodyFlagKinematic);
        }
        else if (b == StateHeld)
        {
            // Only the body is stopped. m_Velocity survives, and ClearFlag sends the ball off with
            // it again.
            m_Body.SetVelocity(0.0f, 0.0f);
            m_Body.RaiseFlag(physics::BodyFlagKinematic);
            if (m_SecondBody)
            {
                m_SecondBody->SetVelocity(0.0f, 0.0f);
                m_SecondBody->RaiseFlag(physics::BodyFlagKinematic);
            }
        }
    }
}

// The counterpart of RaiseFlag: it handles each bit that is both asked for and raised, and undoes
// its effect on the bodies.
void CBall::ClearFlag(uint32_t bit)
{
    if ((m_Flags & bit) == 0)
        return;
    for (uint32_t b = 1; b != 0; b <<= 1)
    {
        if (!(bit & b) || !(m_Flags & b))
            continue;
        m_Flags &= ~b;
        if (b == StatePassThrough)
        {
            m_SecondBody.reset();
        }
        else if (b == StateHeld)
        {
            m_Body.ClearFlag(physics::BodyFlagKinematic);
            if (m_SecondBody)
                m_SecondBody->ClearFlag(physics::BodyFlagKinematic);
            // Runs after the kinematic flags are cleared and resumes the stored flight, including
            // changes of speed or direction made while the ball was held.
            ApplyVelocity(m_Velocity.X, m_Velocity.Y);
        }
    }
}

// Without `apply` only the index changes: DoUpdate uses the new size's animation limit while the
// body keeps its diameter. The range check matters because m_Size indexes the limits array
// directly.
void CBall::SetSize(int32_t index, bool apply)
{
    if (index < 0 || index >= SizeCount)
    {
        LogBallError("ball: size index %d refused (0..4)", static_cast<int>(index));
        return;
    }
    m_Size = index;
    if (apply)
        SetDiameter(GetDiameterForSize(index));
}

void CBall::SetDiameter(float diameter)
{
    // A missing "sizes" table reads 0: a circle without radius is no body.
    if (!(diameter > 0.0f) || !Finite(diameter))
    {
        LogBallError("ball: diameter %g refused; kept %g", diameter, m_Body.GetWidth());
        return;
    }
    m_Body.SetSize(diameter, diameter);
    if (m_SecondBody)
        m_SecondBody->SetSize(diameter, diameter);
    UpdateLightRadii();
}

float CBall::GetDiameterForSize(int32_t index) { return SizeTableValue("sizes", index, 0.0f); }

float CBall::GetMassForSize(int32_t index) { return SizeTableValue("mass", index, 0.0f); }

void CBall::SetMass(float mass)
{
    if (!Finite(mass))
        return;
    m_Body.SetMass(mass);
    if (m_SecondBody)
        m_SecondBody->SetMass(mass);
}

void CBall::SetParticleScale(float scale) { m_Trail.SetScale(scale); }

void CBall::SetTexture(const qv::graphics::CTexture* texture)
{
    m_Picture.SetTexture(texture ? texture : m_TemplateTexture, false);
    // The clock is moved on every change, including the return to the template texture, so from
    // the first call on the animation runs on the bonus timer group.
    if (qv::core::CTimer* clock = m_Picture.GetTimer())
        if (qv::core::CGroupTimer* group = FindTimerGroup("bonus_main_timer"))
            clock->SetGroup(group);
}

void CBall::SetLightColor(const qv::graphics::Color& color)
{
    // A colour with all four parts 0 is a request for the ball's own light colour, not for a black
    // light.
    const bool none = color.Red == 0 && color.Green == 0 && color.Blue == 0 && color.Alpha == 0;
    m_Light->SetColor(none ? m_LightColor : color);
}

qv::graphics::Color CBall::GetLightColor() const { return m_Light->GetColor(); }

void CBall::SetLightCircles(float inner, float outer)
{
    m_LightInnerCircle = inner;
    m_LightOuterCircle = outer;
    UpdateLightRadii();
}

void CBall::UpdateLightRadii()
{
    const float d = m_Body.GetWidth();
    const float m = GetDiameterForSize(SizeMedium);
    // Without a medium diameter the circles cannot be scaled: the light hugs the ball.
    const float scale = m > 0.0f ? d / m : 0.0f;
    const float inner = scale * m_LightInnerCircle + d;
    const float outer = std::max(inner, scale * m_LightOuterCircle + d);
    m_Light->SetRadius(inner, outer);
}

// Null means the ball's own trail from its template. When that is missing too, the current trail
// stays and only its position and timer group are set.
void CBall::LoadTrail(const qv::core::CSettingsGroup* group)
{
    if (!group)
        group = m_TrailSettings.get();
    if (group)
        m_Trail.Load(*group);
    m_Trail.SetPosition(GetPosition());
    m_Trail.SetTimerGroup(FindTimerGroup("visual_effects_timer"));
}

void CBall::SetEmissionStopped(bool stopped) { m_Trail.SetEmissionStopped(stopped); }

void CBall::SetDynamicEmissionStopped(bool stopped) { m_Trail.SetDynamicEmissionStopped(stopped); }

void CBall::SetTrailStaticHidden(bool hidden) { m_Trail.SetStaticHidden(hidden); }

// Leaves the current trail behind: the level receives a copy that emits nothing new, while the
// ball's own trail is reset and can be loaded afresh. Without a level nothing happens and the
// trail stays.
void CBall::DropParticleTrail()
{
    CLevel* level = GetLevel();
    if (!level)
        return;
    boost::intrusive_ptr<CCompositeParticleSystem> fading(new CCompositeParticleSystem(m_Trail));
    fading->SetDrawOrder(GetDrawOrder());
    fading->SetEmissionStopped(true);
    fading->SetStaticHidden(true);
    level->AddParticleSystem(fading);
    m_Trail.Reset();
}

bool CBall::AddBallEffect(const BallEffectPtr& effect)
{
    // An effect that AddEffect refuses must not enter the list, or it would receive brick hits
    // without being attached.
    if (!AddEffect(effect))
        return false;
    m_BallEffects.push_back(effect);
    return true;
}

namespace {

void DropFinished(std::list<BallEffectPtr>& effects)
{
    effects.remove_if([](const BallEffectPtr& e) { return !e || e->IsFinished(); });
}

} // namespace

void CBall::OnBrickHit(CBrick* brick, const Vec& point, const Vec& normal)
{
    DropFinished(m_BallEffects);
    // A hook may add or finish effects: walk a copy so the list may change.
    const std::list<BallEffectPtr> effects = m_BallEffects;
    // Effects hear of the hit before the checks below, so they also run for a pass-through ball
    // and may be handed a null brick.
    for (const BallEffectPtr& effect : effects)
        effect->OnBrickHit(brick, point);
    if (HasStateFlag(StatePassThrough) || !brick)
        return;
    // The sound is picked before OnHit, so it matches the brick's state before this hit.
    const std::string sound = brick->IsHardSideHit(point) ? brick->GetInvulnerableSound() : brick->GetHitSound();
    if (!sound.empty())
        CSoundPlayer::Instance().PlayAt(sound, point);
    // A harmless ball still makes the sound and the spark; only the brick's own reaction is left
    // out.
    if (!HasStateFlag(StateHarmless))
        brick->OnHit(point);
    AddSparkEffect(point, normal);
}

void CBall::AddSparkEffect(const Vec& point, const Vec& normal)
{
    CLevel* level = GetLevel();
    if (!m_SparkSettings || !level)
        return;
    boost::intrusive_ptr<CParticleEffect> spark(new CParticleEffect(std::string()));
    spark->Load(*m_SparkSettings);
    spark->SetPosition(point);
    // The same matrix form as the ball's orientation, built from the hit normal: (0, 1) leaves the
    // effect unturned.
    spark->SetRotation(qv::misc::FloatMatrix(normal.Y, -normal.X, 0.0f, normal.X, normal.Y, 0.0f, 0.0f, 0.0f, 1.0f));
    level->AddEffect(spark);
}

// Builds a new ball through the constructor, so the clone has its own light and timer, and then
// copies the source's state over. The order matters: body and settings first, then effects, light
// and trail, and the flags last.
boost::intrusive_ptr<CBall> CBall::Clone() const
{
    boost::intrusive_ptr<CBall> copy(new CBall(const_cast<CLevel*>(GetLevel())));
    copy->m_TemplateTexture = m_TemplateTexture;
    copy->m_Picture = m_Picture;
    copy->m_Body.CopyFrom(copy.get(), m_Body);
    copy->m_SpeedSquared = m_SpeedSquared;
    copy->m_Velocity = m_Velocity;
    copy->m_Orientation = m_Orientation;
    copy->m_SpeedFactor = m_SpeedFactor;
    copy->m_SpeedAddition = m_SpeedAddition;
    copy->m_Size = m_Size;
    copy->m_FlareTexture = m_FlareTexture;
    copy->m_LightInnerCircle = m_LightInnerCircle;
    copy->m_LightOuterCircle = m_LightOuterCircle;
    copy->m_LightColor = m_LightColor;
    copy->m_Light->SetColor(m_Light->GetColor());
    copy->m_Light->SetPosition(m_Light->GetPosition());
    // Deep copies, because each ball owns its settings and either may be destroyed first.
    copy->m_TrailSettings = CopyGroup(m_TrailSettings.get());
    copy->m_SparkSettings = CopyGroup(m_SparkSettings.get());
    copy->m_InAir = m_InAir;

    // An effect that ended this frame would hand its state to the clone anew.
    for (const BallEffectPtr& effect : m_BallEffects)
        if (effect && !effect->IsFinished())
            if (BallEffectPtr twin = effect->Clone())
                copy->AddBallEffect(twin);

    // The constructor sets no light radii, so they are computed here from the copied body and
    // circles.
    copy->UpdateLightRadii();
    copy->m_Trail = m_Trail;
    // The source's emission may have been stopped; the clone starts with a trail that emits.
    copy->m_Trail.SetEmissionStopped(false);
    copy->m_Trail.SetDynamicEmissionStopped(false);

    // The flag word with each raised bit's side effects (the body copy took
    // the source's kinematic state along); then a clone is never held and
    // its stored velocity is pushed.
    copy->RaiseFlag(m_Flags);
    copy->ClearFlag(StateHeld);
    copy->ApplyVelocity(copy->m_Velocity.X, copy->m_Velocity.Y);
    return copy;
}

// A held ball only turns its picture at a fixed rate; a free one also gains speed, may be lost
// below the level and rolls by its speed. Light, second body and trail are then placed for both.
void CBall::DoUpdate()
{
    const Vec p = m_Body.GetPosition();
    float animation = 0.0f;
    const float limit = Limits().Limit[m_Size];
    if (HasStateFlag(StateHeld))
    {
        animation = std::min(limit, m_StoppedRotationTime / 1000.0f);
    }
    else
    {
        const float delta = m_Timer ? m_Timer->GetFrameDelta() : 0.0f;
        // The acceleration is per second and the frame time in milliseconds: 16 ms at 10 adds
        // 0.16.
        float s = GetSpeed() + delta * m_Acceleration / 1000.0f;
        if (s > m_MaxSpeed)
        {
            // Told on each frame that passes the limit, not once: a ball at top speed that still
            // accelerates passes it again every time.
            if (CLevel* level = GetLevel())
                level->OnMaxBallSpeed();
            s = m_MaxSpeed;
        }
        // Raises slow balls to the minimum speed. As SetSpeed also pushes the velocity, this line
        // brings in changes that were only stored during a physics step.
        SetSpeed(std::max(m_MinSpeed, s));

        if (CLevel* level = GetLevel())
        {
            // Measured at the ball's centre, so the whole ball must be out of the level: with a
            // height of 600 and a ball of 20 the line is at 612. The IsDead test keeps the sound
            // from playing again.
            const float bottom = m_Body.GetHeight() * 0.5f + level->GetRect().Height + 2.0f;
            if (p.Y > bottom && !IsDead())
            {
                SetDead(true);
                const std::string sound = GetDataText(BallConstants().GetChild(Key("sounds")), "lose", std::string());
                if (!sound.empty())
                    CSoundPlayer::Instance().PlayAt(sound, p);
            }
        }

        const float diameter = m_Body.GetWidth();
        // Turns per second of a ball rolling without slipping, speed over circumference: speed 314
        // and diameter 20 give 314 / 62.8 = 5. The limit for the size then caps the animation.
        const float rolling = diameter > 0.0f ? GetSpeed() / (diameter * 3.14f) : 0.0f;
        animation = std::min(limit, (m_FullRotationTime / 1000.0f) * rolling * m_AnimationMultiplier + m_AnimationIncrement);
    }
    m_Picture.SetAnimationK(animation);
    DropFinished(m_BallEffects);
    m_Light->SetPosition(p);
    if (m_SecondBody)
        m_SecondBody->SetPosition(p.X, p.Y);
    // The trail is moved before its update, so the update already works with this frame's
    // position.
    m_Trail.SetPosition(GetPosition());
    m_Trail.Update();
}

bool CBall::PictureScale(Vec& scale) const
{
    // A picture without texture has no size to scale from: it is not drawn.
    unsigned pw = 0, ph = 0;
    if (m_Picture.GetTexture())
        m_Picture.GetTextureSize(pw, ph);
    if (pw == 0 || ph == 0)
        return false;
    // Fits the picture to the body: a 64 pixel wide texture on a body 32 wide gives 0.5.
    scale = Vec(m_Body.GetWidth() / static_cast<float>(pw), m_Body.GetHeight() / static_cast<float>(ph));
    return true;
}

void CBall::Draw(qv::graphics::CRenderer* renderer)
{
    if (!renderer)
        return;
    // Trail and picture are hidden by separate flags. The trail is drawn first and so lies beneath
    // the ball.
    if (!HasStateFlag(StateTrailHidden))
        m_Trail.Draw(renderer);
    Vec scale;
    if (HasStateFlag(StateHidden) || !PictureScale(scale))
        return;
    const float w = m_Body.GetWidth();
    const float h = m_Body.GetHeight();
    CScopedRendererState state(renderer);
    // Applied from left to right: scale to the body's size, move the centre to the origin, turn,
    // move back, then place with the body's transform. Without the two moves the picture would
    // turn about its corner.
    const qv::misc::FloatMatrix m = qv::misc::MatrixScale(scale.X, scale.Y) *
                                    qv::misc::MatrixTranslation(-w / 2.0f, -h / 2.0f) * m_Orientation *
                                    qv::misc::MatrixTranslation(w / 2.0f, h / 2.0f) * m_Body.GetTransform();
    renderer->ApplyMatrix(m);
    m_Picture.Draw(renderer);
}

void CBall::DrawShadow(qv::graphics::CRenderer* renderer)
{
    Vec scale;
    if (!renderer || !PictureScale(scale))
        return;
    CScopedRendererState state(renderer);
    // The flight orientation is left out, so the shadow does not turn with the picture.
    const qv::misc::FloatMatrix m = qv::misc::MatrixScale(scale.X, scale.Y) * m_Body.GetTransform();
    renderer->ApplyMatrix(m);
    const qv::misc::FloatMatrix inverse = qv::misc::MatrixInvert(m);
    CastShadow(renderer, &m_Picture, &inverse);
}

} // namespace kd
