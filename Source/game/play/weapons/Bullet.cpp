/*
 * Moves, draws and ends three kinds of projectile that share one base for the leave test, the
 * facing rotation and the trail. Brick contacts pass through LiveBrick first; the laser and the
 * rocket act on the brick at once, while the cannon ball stores it and acts in its next DoUpdate.
 * Pictures and a few constants live in function statics, filled by the first bullet of a kind and
 * shared by later ones. A bullet ends by being marked dead, and its trail goes to the level in
 * OnRemove.
 */
#include "game/play/weapons/Bullet.h"

#include <algorithm>
#include <cmath>

#include "game/play/bricks/Bonus.h"
#include "game/play/bricks/Brick.h"
#include "game/services/DataValues.h"
#include "game/scene/EffectDefinitions.h"
#include "game/play/world/EffectsFactory.h"
#include "game/play/world/ExplosionEffect.h"
#include "game/services/GameHelpers.h"
#include "game/play/world/Level.h"
#include "game/services/SoundPlayer.h"
#include "game/scene/TimerEffect.h"
#include "qv/core/Settings.h"
#include "qv/core/TimeManager.h"
#include "qv/graphics/Image.h"
#include "qv/graphics/Renderer.h"
#include "qv/sound/AudioManager.h"

namespace kd {

namespace {

typedef qv::misc::Vector<float> Vec;

const float LeaveMargin = 20.0f;
const int32_t BurstDrawOrder = 255;

/// One picture for all bullets of a kind, with the destination rectangle
/// taken when it was loaded (its size centres the picture).
struct SharedPicture
{
    // A width under 0.01 here means not loaded yet; LoadSharedPicture relies on that instead of a
    // separate flag.
    qv::graphics::CImage Image;
    qv::misc::Rect<float> Rect;
};

// A function-local static is built on first use, so the picture is not constructed before a bullet
// asks for it.
SharedPicture& LaserPicture()
{
    static SharedPicture picture;
    return picture;
}

SharedPicture& RocketPicture()
{
    static SharedPicture picture;
    return picture;
}

SharedPicture& CannonPicture()
{
    static SharedPicture picture;
    return picture;
}

// Filled from "flame_offset" when the rocket picture loads, so it keeps that value for as long as
// the picture stays loaded.
Vec& RocketTrailOffset()
{
    static Vec offset(0.0f, 0.0f);
    return offset;
}

// A positive value pushes bricks up, because the hit applies it negated on the Y axis.
float& CannonHitImpulse()
{
    static float impulse = 0.0f;
    return impulse;
}

int& LiveLasers()
{
    static int count = 0;
    return count;
}

const qv::core::CSettingsGroup& BulletConstants(const char* kind)
{
    return GetConstants().GetChild(qv::StringA88("bullets")).GetChild(qv::StringA88(kind));
}

/// Loads the kind's picture when it has none yet (width below 0.01); true
/// when it loaded it now.
bool LoadSharedPicture(SharedPicture& picture, const qv::core::CSettingsGroup& kind)
{
    // While the width stays under 0.01, for instance with an empty "image_id", each new bullet of
    // the kind tries again and its constructor rereads the constants tied to the load.
    if (picture.Image.GetRect().Width >= 0.01f)
        return false;
    const std::string id = GetDataText(kind, "image_id", "");
    if (!id.empty())
        picture.Image.SetTexture(qv::StringA88(id), true);
    picture.Rect = picture.Image.GetRect();
    return true;
}

/// The picture centred on `position`, turned about its centre by `rotation`.
void DrawCentred(qv::graphics::CRenderer* renderer, const SharedPicture& picture, const Vec& position,
                 const qv::misc::FloatMatrix& rotation)
{
    if (!picture.Image.GetTexture())
        return;
    // The matrices apply left to right: a 40 by 20 picture is first shifted by (-20, -10) so its
    // centre sits on the origin, then turned, then moved to the position. Another order would
    // swing the picture around its corner or around the level's origin.
    const float hw = picture.Rect.Width / 2.0f, hh = picture.Rect.Height / 2.0f;
    CScopedRendererState state(renderer);
    renderer->ApplyMatrix(qv::misc::MatrixTranslation(-hw, -hh) * rotation *
                          qv::misc::MatrixTranslation(position.X, position.Y));
    picture.Image.Draw(renderer);
}

} // namespace

// ---------------------------------------------------------------- base

CBullet::CBullet() { m_Body.RaiseFlag(physics::BodyFlagNoDamping); }

CBullet::~CBullet() = default;

void CBullet::DoUpdate()
{
    const CLevel* level = GetLevel();
    if (!level)
        return;
    const Vec p = GetPosition();
    const qv::misc::Rect<float>& rect = level->GetRect();
    // The bounds are strict: in a level 800 wide a bullet at x = 820 still lives and one at 820.5
    // is dead.
    if (p.X < -LeaveMargin || p.X > rect.Width + LeaveMargin || p.Y < -LeaveMargin || p.Y > rect.Height + LeaveMargin)
        SetDead(true);
}

void CBullet::OnRemove()
{
    if (CLevel* level = GetLevel())
        FadeOutTrail(*level, m_Trail, GetDrawOrder());
}

void CBullet::SetPos(float x, float y) { m_Body.SetPosition(x, y); }

Vec CBullet::GetVel() const { return m_Body.GetVelocity(); }

// Turning the body here keeps its rotation in step with the velocity, so callers should change the
// velocity through this method and not on the body directly.
void CBullet::SetVel(float vx, float vy)
{
    m_Body.SetVelocity(vx, vy);
    m_Body.SetRotation(FacingRotation(vx, vy));
}

// The arc cosine gives only 0 to 180 degrees, so the sign of vy picks the side. For (-300, 0) the
// cosine is 1 and the angle 0; for (0, -300) it is 0, giving +90 degrees; for (0, 300) it is -90
// degrees.
qv::misc::FloatMatrix CBullet::FacingRotation(float vx, float vy)
{
    const float lengths = std::sqrt(vx * vx + vy * vy);
    // Rounding can put the quotient a hair outside [-1, 1], where the arc
    // cosine is not a number and would reach the physics world.
    const float cosine = lengths < 0.0001f ? 0.0f : std::clamp(-vx / lengths, -1.0f, 1.0f);
    const float a = std::acos(cosine);
    return qv::misc::MatrixRotation(vy > 0.0f ? -a : a);
}

void CBullet::LoadTrail(const qv::core::CSettingsGroup& kindGroup, const char* key)
{
    m_Trail.Load(FindEffectDefinition(GetDataText(kindGroup, key, "")));
    m_Trail.SetTimerGroup(FindTimerGroup("bonus_main_timer"));
}

// The position is set before the update so that the trail's step already works from where the
// bullet is now.
void CBullet::MoveTrail(const Vec& offset)
{
    const Vec p = GetPosition();
    m_Trail.SetPosition(Vec(p.X + offset.X, p.Y + offset.Y));
    m_Trail.Update();
}

void CBullet::DrawDebugBox(qv::graphics::CRenderer* renderer) const
{
    if (!renderer || !IsDebugRenderEnabled())
        return;
    const float hw = m_Body.GetWidth() / 2.0f, hh = m_Body.GetHeight() / 2.0f;
    const Vec p = GetPosition();
    const qv::misc::FloatMatrix m = m_Body.GetRotation() * qv::misc::MatrixTranslation(p.X, p.Y);
    // Corners are turned about the body's centre before being moved, and they go round the box in
    // order so that joining neighbours draws its outline.
    const Vec corners[4] = {Vec(-hw, -hh) * m, Vec(hw, -hh) * m, Vec(hw, hh) * m, Vec(-hw, hh) * m};
    const qv::graphics::Color white(255, 255, 255, 255);
    // The remainder joins the last corner back to the first: for i = 3 the line runs from corner 3
    // to corner 0.
    for (int i = 0; i < 4; ++i)
        renderer->RenderLine(corners[i], corners[(i + 1) % 4], white);
}

// The type test must come before the cast, since a contact hands over a plain level object. A null
// result covers no object, another type, a dead brick and one that ignores balls, so callers need
// a single test.
CBrick* CBullet::LiveBrick(CLevelObject* object)
{
    if (!object || !object->IsA(CBrick::GetStaticTypeId()) || object->IsDead())
        return nullptr;
    CBrick* brick = static_cast<CBrick*>(object);
    return brick->ReadFlag(CBrick::FlagIgnoreBalls) ? nullptr : brick;
}

// ---------------------------------------------------------------- laser

CLaserBullet::CLaserBullet(const Vec& size)
{
    // Paired with the decrement in the destructor, so a dead laser still counts until its last
    // reference goes.
    ++LiveLasers();
    m_Body.SetShape(physics::ShapeBox, size.X, size.Y);
    const qv::core::CSettingsGroup& kind = BulletConstants("laser_bullet");
    LoadTrail(kind, "trail_system");
    m_Body.SetKind(physics::KindLaserBullet);
    LoadSharedPicture(LaserPicture(), kind);
}

CLaserBullet::~CLaserBullet() { --LiveLasers(); }

int CLaserBullet::GetLiveCount() { return LiveLasers(); }

void CLaserBullet::DoUpdate()
{
    CBullet::DoUpdate();
    MoveTrail();
}

void CLaserBullet::Draw(qv::graphics::CRenderer* renderer)
{
    DrawDebugBox(renderer);
    DrawCentred(renderer, LaserPicture(), GetPosition(), m_Body.GetRotation());
    m_Trail.Draw(renderer);
}

void CLaserBullet::OnBrickContact(CLevelObject* object)
{
    CBrick* brick = LiveBrick(object);
    if (!brick)
        return;
    // An immortal brick keeps its hit points, but the bullet is spent on it all the same.
    if (!brick->ReadFlag(CBrick::FlagImmortal))
        brick->SetHp(0);
    SetDead(true);
}

// ---------------------------------------------------------------- rocket

CRocket::CRocket(const Vec& size, const qv::core::CSettingsGroup* explosion, uint32_t sound)
    : m_Timer(qv::core::CTimeManager::Instance().AttachTimer(FindTimerGroup("bonus_main_timer"))), m_Sound(sound)
{
    m_Body.SetShape(physics::ShapeBox, size.X, size.Y);
    const qv::core::CSettingsGroup& kind = BulletConstants("rocket_bullet");
    LoadTrail(kind, "dinamic_particle_system");
    m_Body.SetKind(physics::KindRocket);
    SharedPicture& picture = RocketPicture();
    if (LoadSharedPicture(picture, kind))
    {
        RocketTrailOffset() = GetDataVector(kind, "flame_offset", RocketTrailOffset());
        // The picture animates with the bonus timers, so it pauses with them.
        if (qv::core::CTimer* timer = picture.Image.GetTimer())
            timer->SetGroup(FindTimerGroup("bonus_main_timer"));
    }
    if (explosion)
    {
        // A copy: the description may be reloaded while the rocket flies.
        m_Explosion.reset(new qv::core::CSettingsGroup());
        explosion->CopyTo(*m_Explosion);
    }
}

// The timer was attached to the time manager by the constructor, so the rocket has to give it up
// itself.
CRocket::~CRocket() { m_Timer->Destroy(); }

void CRocket::DoUpdate()
{
    const float dt = m_Timer->GetFrameDelta();
    const Vec v = GetVel();
    const float s = std::sqrt(v.X * v.X + v.Y * v.Y);
    // A rocket at rest has no direction to speed up along: it stays.
    if (s > 0.0001f)
    {
        // The factor scales both components, so only the speed changes. At speed 300 with
        // acceleration 600 and a 16 millisecond frame, the new speed is 309.6 and k is 1.032.
        const float k = (dt * m_Acceleration / 1000.0f + s) / s;
        SetVel(v.X * k, v.Y * k);
    }
    // The leave test and the trail come after the speed change; the trail still gets its update in
    // the frame the rocket is marked dead.
    CBullet::DoUpdate();
    MoveTrail(RocketTrailOffset());
}

void CRocket::Draw(qv::graphics::CRenderer* renderer)
{
    DrawDebugBox(renderer);
    m_Trail.Draw(renderer);
    DrawCentred(renderer, RocketPicture(), GetPosition(), qv::misc::MatrixIdentity());
}

void CRocket::OnBrickContact(CLevelObject* object)
{
    CBrick* brick = LiveBrick(object);
    if (!brick)
        return;
    CLevel* level = GetLevel();
    // Without an explosion description the brick is left alone, yet the rocket still falls silent
    // and dies below.
    if (m_Explosion)
    {
        if (!brick->ReadFlag(CBrick::FlagImmortal))
            brick->SetHp(0);
        if (level)
        {
            boost::intrusive_ptr<CExplosionEffect> explosion(new CExplosionEffect(""));
            explosion->Load(*m_Explosion);
            explosion->SetPosition(GetPosition());
            level->AddEffect(explosion);
        }
    }
    // OnRemove stops the sound again later; that second call does nothing because the id is
    // already 0.
    StopSound();
    SetDead(true);
}

void CRocket::OnRemove()
{
    StopSound();
    CBullet::OnRemove();
}

void CRocket::StopSound()
{
    if (m_Sound != 0)
        qv::core::CAudioManager::Instance().Stop(m_Sound, 0.0f);
    // Ids are reused: a stopped id must never stop a later sound.
    m_Sound = 0;
}

// ---------------------------------------------------------------- cannon ball

CCannonBullet::CCannonBullet(const Vec& size, int32_t hitDamage) : m_HitDamage(hitDamage)
{
    m_Body.SetShape(physics::ShapeBox, size.X, size.Y);
    const qv::core::CSettingsGroup& kind = BulletConstants("cannon_bullet");
    LoadTrail(kind, "dinamic_particle_system");
    m_Body.SetKind(physics::KindCannonBullet);
    if (LoadSharedPicture(CannonPicture(), kind))
        CannonHitImpulse() = GetDataFloat(kind, "hit_impulse", CannonHitImpulse());
}

CCannonBullet::~CCannonBullet() = default;

// Records the hit and leaves the push, sound and damage to DoUpdate. The counted pointer keeps the
// brick object in existence until then, even if the level drops it in between.
void CCannonBullet::OnBrickContact(CLevelObject* object)
{
    CBrick* brick = LiveBrick(object);
    if (!brick)
        return;
    m_HitBrick = brick;
    m_HitPoint = GetPosition();
}

void CCannonBullet::DoUpdate()
{
    // The bullet is marked dead inside this block, so the dead test keeps the remembered brick
    // from being hit again by a later update.
    if (m_HitBrick && !IsDead())
    {
        CBrick& brick = *m_HitBrick;
        // The push also reaches immortal bricks; only the hit below is withheld from them.
        brick.ApplyImpulseAtPoint(Vec(0.0f, -CannonHitImpulse()), m_HitPoint);
        CSoundPlayer::Instance().Play(
            GetConstants().GetChild(qv::StringA88("collisions")).GetChild(qv::StringA88("sounds")).GetValue(
                qv::StringA88("bullet_hit")));
        if (!brick.ReadFlag(CBrick::FlagImmortal))
            brick.OnHit(m_HitPoint);
        SetDead(true);
        if (CLevel* level = GetLevel())
        {
            // The description is found at each hit: a reference kept across
            // hits would outlive a reload of the effect definitions.
            CompositeParticleSystemPtr burst(new CCompositeParticleSystem);
            burst->Load(FindEffectDefinition(GetDataText(BulletConstants("cannon_bullet"), "hit_particle_system", "")));
            burst->SetTimerGroup(FindTimerGroup("bonus_main_timer"));
            burst->SetEmissionStopped(true);
            burst->SetPosition(m_HitPoint);
            burst->SetDrawOrder(BurstDrawOrder);
            level->AddParticleSystem(burst);
        }
    }
    CBullet::DoUpdate();
    MoveTrail();
}

void CCannonBullet::Draw(qv::graphics::CRenderer* renderer)
{
    // The ball vanishes as soon as the contact is recorded, even if a frame is drawn before
    // DoUpdate carries out the hit.
    if (m_HitBrick)
        return;
    DrawDebugBox(renderer);
    m_Trail.Draw(renderer);
    DrawCentred(renderer, CannonPicture(), GetPosition(), qv::misc::MatrixIdentity());
}

} // namespace kd
