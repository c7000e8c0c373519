/*
 * Turns loaded settings into the paddle's guns, their shots and the damage they do. Load fills the
 * members and hands the group to the base class last; it must come before attaching, because
 * OnAttach uses loaded values such as the side margin and the lowest launch speed. After that,
 * Update advances the effects, Shoot fires and DrawGun paints around the position and size it is
 * given. Cannon balls and rockets are handed to the level as bullets, while the laser and the
 * flame set brick hit points to 0 themselves. The timers sit in the bonus group, so recoil, beam
 * and flame pause with play.
 */
#include "game/play/weapons/Weapons.h"

#include <algorithm>
#include <cmath>

#include "game/play/paddle/Board.h"
#include "game/play/bricks/Brick.h"
#include "game/play/weapons/Bullet.h"
#include "game/services/DataValues.h"
#include "game/scene/EffectDefinitions.h"
#include "game/play/world/EffectsFactory.h"
#include "game/services/GameHelpers.h"
#include "game/play/weapons/WeaponTransformEffect.h"
#include "qv/core/Settings.h"
#include "qv/core/TimeManager.h"
#include "qv/graphics/ParticleSystem.h"
#include "qv/graphics/Renderer.h"
#include "qv/graphics/Texture.h"
#include "qv/misc/Matrix.h"

namespace kd {

namespace {

using qv::misc::MatrixScale;
using qv::misc::MatrixTranslation;
using qv::misc::Vector;

/// Sets the picture's texture from the key (empty when absent), reset on.
void SetPicture(qv::graphics::CImage& picture, const qv::core::CSettingsGroup& group, const char* key)
{
    picture.SetTexture(qv::StringA88(GetDataText(group, key, std::string()).c_str()), true);
}

/// Moves the picture's animation timer into the bonus timers, so the
/// animation pauses with play.
void MoveAnimationToBonusTimers(qv::graphics::CImage& picture)
{
    if (qv::core::CTimer* timer = picture.GetTimer())
        timer->SetGroup(BonusTimerGroup());
}

/// The gun picture of the rockets and the laser gun: its texture, its
/// animation on the bonus timers, its offset.
void LoadGunPicture(qv::graphics::CImage& picture, Vector<float>& offset, const qv::core::CSettingsGroup& group)
{
    SetPicture(picture, group, "effect_gun_image");
    MoveAnimationToBonusTimers(picture);
    offset = GetDataVector(group, "effect_gun_image_offset", offset);
}

/// Truncation toward zero, as a float.
float Whole(float v) { return std::trunc(v); }

/// Shot speeds from data: a speed that is not finite or not above 0 would
/// leave the shot at rest (a rocket at rest never speeds up), so it falls
/// back to the default.
float ShotSpeed(const qv::core::CSettingsGroup& group, const char* key, float current)
{
    const float speed = GetDataFloat(group, key, current);
    return std::isfinite(speed) && speed > 0.0001f ? speed : kDefaultShotSpeed;
}

} // namespace

// ---- cannon -----------------------------------------------------------------

void CannonRecoil::Step(float dt, float downTime, float upTime)
{
    // The two phases are tested one after the other, not as alternatives, so that a single long
    // frame can pass from the way down into the way up. With 100 ms down and 200 ms up, a frame of
    // 150 ms from rest takes Value to 1.5, leaves 50 ms over, and ends at 1 - 50 / 200 = 0.75 in
    // state 2.
    if (State == 1)
    {
        Value += downTime > 0.0f ? dt / downTime : 1.0f;
        if (Value < 1.0f)
            return;
        // The time left over after reaching the bottom starts the way up.
        const float excess = downTime > 0.0f ? (Value - 1.0f) * downTime : dt;
        // The excess is worked out from the overshoot above, so Value may be cut back to 1 only
        // after that.
        Value = 1.0f;
        State = 2;
        dt = excess;
    }
    if (State == 2)
    {
        // An up time of 0 or less gives 0 here, which ends the recoil in the same step and avoids
        // a division by zero.
        const float next = upTime > 0.0f ? Value - dt / upTime : 0.0f;
        if (next <= 0.0f)
            State = 0;
        else
            Value = next;
    }
}

CCannonEffect::CCannonEffect(const std::string& name)
    : CWeaponEffect(name), m_Timer(qv::core::CTimeManager::Instance().AttachTimer(BonusTimerGroup()))
{
}

// The constructor attached this timer to the time manager's bonus group, so the effect ends it
// there when it goes.
CCannonEffect::~CCannonEffect() { m_Timer->Destroy(); }

bool CCannonEffect::Load(const qv::core::CSettingsGroup& group)
{
    SetPicture(m_Picture, group, "effect_image_cannon");
    // The length scales the recoil to an animation time in DrawGun. Without a texture it is 0, and
    // the time set there stays 0 too.
    m_PictureLength = m_Picture.GetTexture() ? static_cast<float>(m_Picture.GetTexture()->GetAnimTime()) : 0.0f;
    m_BulletSpeed = ShotSpeed(group, "bullets_speed", m_BulletSpeed);
    m_BulletSize = GetDataVector(group, "bullet_size", m_BulletSize);
    m_HitDamage = GetDataInt(group, "hit_damage", m_HitDamage);
    m_PictureOffset = GetDataVector(group, "effect_image_cannon_offset", m_PictureOffset);
    m_SideMargin = GetDataFloat(group, "board_aditional_offset", m_SideMargin);
    m_DownTime = GetDataFloat(group, "go_down_time", m_DownTime);
    m_UpTime = GetDataFloat(group, "go_up_time", m_UpTime);
    m_MuzzleOffset = GetDataVector(group, "bullets_start_pos_offset", m_MuzzleOffset);
    const qv::core::CSettingsGroup& burst = FindEffectDefinition(GetDataText(group, "dinamic_particle_system", ""));
    // Both ends load the same description, each into its own system, because each burst has its
    // own position and particles.
    for (CCompositeParticleSystem* side : {&m_LeftBurst, &m_RightBurst})
    {
        side->Load(burst);
        side->SetTimerGroup(BonusTimerGroup());
        side->Prewarm(2000.0f, 2000.0f);
    }
    m_BurstOffset = GetDataVector(group, "particle_offset", m_BurstOffset);
    return CWeaponEffect::Load(group);
}

bool CCannonEffect::OnAttach()
{
    // The base class may refuse the attachment; the margin is changed only after it has accepted,
    // so a refused cannon leaves the paddle as it was.
    if (!CWeaponEffect::OnAttach())
        return false;
    CBoard* board = GetBoard();
    board->SetSideMargin(m_SideMargin);
    const Vector<float> pos = board->GetPosition();
    // Moving the paddle to where it already stands makes it take its place again under the new
    // margin. The coordinates are cut to whole pixels on the way.
    board->MoveTo(static_cast<int>(pos.X), static_cast<int>(pos.Y));
    return true;
}

void CCannonEffect::OnDetach()
{
    // The margin is given back before the base class detaches, while the paddle can still be
    // reached through GetBoard.
    if (CBoard* board = GetBoard())
        board->SetSideMargin(0.0f);
    CWeaponEffect::OnDetach();
}

void CCannonEffect::Update()
{
    // The absolute value keeps the step from being negative, so the recoil cannot run backwards.
    // It advances before the paddle check, and so also without a paddle.
    if (m_Recoil.State != 0)
        m_Recoil.Step(std::fabs(m_Timer->GetFrameDelta()), m_DownTime, m_UpTime);
    CBoard* board = GetBoard();
    if (!board)
        return;
    // Position and size are read before the base update, so the bursts are placed by the paddle as
    // it stood at the start of this call.
    const Vector<float> pos = board->GetPosition();
    const Vector<float> size = board->GetSize();
    CWeaponEffect::Update();
    const float top = pos.Y - size.Y * 0.5f + m_BurstOffset.Y;
    m_LeftBurst.SetPosition(Vector<float>(pos.X - size.X * 0.5f + m_BurstOffset.X, top));
    m_RightBurst.SetPosition(Vector<float>(pos.X + size.X * 0.5f - m_BurstOffset.X, top));
    m_LeftBurst.Update();
    m_RightBurst.Update();
}

void CCannonEffect::Shoot()
{
    // The bursts and the recoil belong to the gun and start with or without a level; only the
    // cannon balls need a level to fly in.
    m_LeftBurst.Reset();
    m_RightBurst.Reset();
    CBoard* board = GetBoard();
    CLevel* level = board ? board->GetLevel() : nullptr;
    if (level)
    {
        const Vector<float> pos = board->GetPosition();
        const float w = board->GetSize().X;
        // The X offset counts inward from both ends, which keeps the pair symmetric. A paddle 100
        // wide at x 400 with an offset of 10 fires from 360 and 440.
        const float xs[2] = {pos.X - w * 0.5f + m_MuzzleOffset.X, pos.X + w * 0.5f - m_MuzzleOffset.X};
        for (float x : xs)
        {
            boost::intrusive_ptr<CCannonBullet> ball(new CCannonBullet(m_BulletSize, m_HitDamage));
            ball->SetPos(x, pos.Y + m_MuzzleOffset.Y);
            ball->SetVel(m_BulletSpeed * kShotUpX, m_BulletSpeed * kShotUpY);
            level->AddBullet(ball);
        }
    }
    // Only the state is set. A shot during the way up therefore turns the gun down again from the
    // Value it has reached, without a jump in the picture.
    m_Recoil.State = 1;
}

void CCannonEffect::DrawGun(qv::graphics::CRenderer* renderer, const CBoard& /*board*/, const Vector<float>& pos,
                                    const Vector<float>& size)
{
    if (IsFinished())
        return;
    // The picture does not play freely: its time is set from the recoil before it is drawn. The
    // factor 0.5 limits it to the first half of the animation, so a length of 1000 ms gives 500 at
    // the bottom and 375 at a Value of 0.75.
    if (qv::core::CTimer* timer = m_Picture.GetTimer())
        timer->SetTime(Whole(m_PictureLength * m_Recoil.Value * 0.5f));
    const float top = pos.Y - size.Y * 0.5f;
    DrawPictureAt(renderer, m_Picture, pos.X - size.X * 0.5f + m_PictureOffset.X, top + m_PictureOffset.Y);
    // The mirrored gun is anchored on the last pixel column of the paddle, hence the 1 taken off:
    // a paddle 100 wide at x 400 covers columns 350 to 449.
    DrawPictureMirrored(renderer, m_Picture, pos.X + size.X * 0.5f - 1.0f, top, m_PictureOffset);
    m_LeftBurst.Draw(renderer);
    m_RightBurst.Draw(renderer);
}

// ---- rockets ----------------------------------------------------------------

CRocketsEffect::CRocketsEffect(const std::string& name) : CWeaponEffect(name) {}

CRocketsEffect::~CRocketsEffect() = default;

bool CRocketsEffect::Load(const qv::core::CSettingsGroup& group)
{
    LoadGunPicture(m_Launcher, m_LauncherOffset, group);
    m_LauncherWidth = m_Launcher.GetRect().Width;
    m_StartSpeed = ShotSpeed(group, "rocket_start_speed", m_StartSpeed);
    m_RocketSize = GetDataVector(group, "rocket_size", m_RocketSize);
    m_Acceleration = GetDataFloat(group, "acceleration", m_Acceleration);
    // Only the id is kept here; Shoot looks the description up for each rocket.
    m_ExplosionId = GetDataText(group, "explosion_effect", m_ExplosionId);
    SetPicture(m_LoadedRocket, group, "effect_bullet_image");
    m_LoadedRocketOffset = GetDataVector(group, "effect_bullet_image_offset", m_LoadedRocketOffset);
    m_LoadedRocketWidth = m_LoadedRocket.GetRect().Width;
    // A factor of 0 holds the animation still, so the rocket waiting in the launcher does not play
    // its flight picture.
    m_LoadedRocket.SetAnimationK(0.0f);
    m_ExplosionLoaded = true;
    return CWeaponEffect::Load(group);
}

void CRocketsEffect::Shoot()
{
    CBoard* board = GetBoard();
    CLevel* level = board ? board->GetLevel() : nullptr;
    if (!level)
        return;
    const Vector<float> pos = board->GetPosition();
    // Before Load has run there is no explosion id to look up, and the rocket is given a null
    // description.
    const qv::core::CSettingsGroup* explosion = m_ExplosionLoaded ? &FindEffectDefinition(m_ExplosionId) : nullptr;
    boost::intrusive_ptr<CRocket> rocket(new CRocket(m_RocketSize, explosion, GetShotSoundId()));
    rocket->SetPos(pos.X, pos.Y);
    rocket->SetVel(m_StartSpeed * kShotUpX, m_StartSpeed * kShotUpY);
    rocket->SetAcceleration(m_Acceleration);
    level->AddBullet(rocket);
}

void CRocketsEffect::DrawGun(qv::graphics::CRenderer* renderer, const CBoard& board, const Vector<float>& pos,
                                     const Vector<float>& size)
{
    // Taking the depth off cancels the sinking. A paddle 20 high resting at y 692 gives 692 - 0 -
    // 10 = 682, and sunk by 8 to y 700 it gives 700 - 8 - 10 = 682 again.
    const float y0 = pos.Y - board.GetDepth() - size.Y * 0.5f;
    // Half the width is cut to a whole number, so an odd width of 45 shifts the picture by 22
    // pixels and not by 22.5.
    DrawPictureAt(renderer, m_Launcher, pos.X - Whole(m_LauncherWidth / 2.0f) + m_LauncherOffset.X,
                  y0 + m_LauncherOffset.Y);
    {
        // The scope confines the reload shading and the translation to the loaded rocket, so they
        // do not carry over to what is drawn next.
        CScopedRendererState loaded(renderer);
        ApplyReloadShading(renderer);
        renderer->ApplyMatrix(MatrixTranslation(pos.X - Whole(m_LoadedRocketWidth / 2.0f) + m_LoadedRocketOffset.X,
                                                y0 + m_LoadedRocketOffset.Y));
        m_LoadedRocket.Draw(renderer, 0.0f, 0.0f);
    }
}

// ---- laser gun --------------------------------------------------------------

int DestroyBrickColumn(CLevel::BrickList& bricks, float x, float halfWidth)
{
    int hit = 0;
    // The loop walks the list it was given while it changes hit points, so SetHp must not take
    // bricks out of that list during the loop.
    for (const boost::intrusive_ptr<CBrick>& brick : bricks)
    {
        if (brick->ReadFlag(CBrick::FlagImmortal))
            continue;
        // The comparison is strict and looks only at the centre: with x 400 and a half width of
        // 50, a brick centred at 449 is hit and one at 450 is not, however far it reaches into the
        // column.
        if (std::fabs(brick->GetPosition().X - x) < halfWidth)
        {
            brick->SetHp(0);
            ++hit;
        }
    }
    return hit;
}

CLaserGunEffect::CLaserGunShotEffect::CLaserGunShotEffect(float left, float top, float width, float height,
                                                          const std::string& pictureId, float beamTime,
                                                          const std::string& name)
    : CEffect(name)
    , m_Timer(qv::core::CTimeManager::Instance().AttachTimer(BonusTimerGroup()))
    , m_Rect(left, top, width, height)
    , m_BeamTime(beamTime)
{
    // The timer waits until OnAttach, so time spent between creating the beam and attaching it
    // does not shorten the beam.
    m_Timer->Pause(true);
    m_Picture.SetTexture(qv::StringA88(pictureId.c_str()), true);
    m_PictureRect = m_Picture.GetRect();
}

CLaserGunEffect::CLaserGunShotEffect::~CLaserGunShotEffect() { m_Timer->Destroy(); }

bool CLaserGunEffect::CLaserGunShotEffect::OnAttach()
{
    // The timer starts at the beam time and runs down with a factor of -1. A beam time that is not
    // finite becomes 0, so that the first Update can end the beam; an infinite one would never run
    // out.
    m_Timer->SetTime(std::isfinite(m_BeamTime) ? Whole(m_BeamTime) : 0.0f);
    m_Timer->SetK(-1.0f);
    m_Timer->Pause(false);
    return true;
}

void CLaserGunEffect::CLaserGunShotEffect::Update()
{
    if (m_Timer->GetTime() <= 0.0f)
        SetFinished();
}

void CLaserGunEffect::CLaserGunShotEffect::PostRender(qv::graphics::CRenderer* renderer)
{
    // A beam without a picture has nothing to stretch over the column.
    if (!renderer || m_PictureRect.Width <= 0.0f || m_PictureRect.Height <= 0.0f)
        return;
    const float time = m_Timer->GetTime();
    float alpha = 0.0f;
    // Alpha follows the time left: 250 of 500 ms gives 127.5, cut to 127. The upper limit and the
    // 0 for a negative time keep it within 0 to 255 before the cast, and a beam time of 0 or less
    // skips the division and draws opaque.
    if (time >= 0.0f)
        alpha = m_BeamTime > 0.0f ? std::min(Whole(time / m_BeamTime * 255.0f), 255.0f) : 255.0f;
    CScopedRendererState outer(renderer);
    CScopedRendererState inner(renderer);
    renderer->ApplyMatrix(MatrixTranslation(m_Rect.X, m_Rect.Y));
    // The picture is stretched to fill the column exactly: 10 by 100 pixels over a column of 120
    // by 600 gives factors of 12 and 6. The size check above keeps both divisors above 0.
    renderer->ApplyMatrix(MatrixScale(m_Rect.Width / m_PictureRect.Width, m_Rect.Height / m_PictureRect.Height));
    renderer->SetColor(qv::graphics::Color(static_cast<int16_t>(alpha), 255, 255, 255));
    m_Picture.Draw(renderer, 0.0f, 0.0f);
}

CLaserGunEffect::CLaserGunEffect(const std::string& name) : CWeaponEffect(name) {}

CLaserGunEffect::~CLaserGunEffect() = default;

bool CLaserGunEffect::Load(const qv::core::CSettingsGroup& group)
{
    LoadGunPicture(m_Emitter, m_EmitterOffset, group);
    SetPicture(m_Glow, group, "effect_gun_light_glow_image");
    m_GlowRect = m_Glow.GetRect();
    m_GlowOffset = GetDataVector(group, "effect_gun_light_glow_image_offset", m_GlowOffset);
    m_BeamPictureId = GetDataText(group, "shot_image_id", std::string());
    m_BeamTime = GetDataFloat(group, "show_shot_time", m_BeamTime);
    m_BeamOffset = GetDataVector(group, "shot_rect_offsets", m_BeamOffset);
    SetPicture(m_NarrowGlow, group, "effect_gun_light_glow_narrow_image");
    m_NarrowGlowRect = m_NarrowGlow.GetRect();
    // Loading again replaces the offsets; without the clear, new ones would be added behind the
    // old ones and never match their frames.
    m_FrameOffsets.clear();
    if (const qv::core::CSettingsGroup* offsets = group.GetChildRef(qv::StringA88("glow_narrow_frame_offset")))
    {
        for (const qv::core::CSettingsGroup* child = offsets->GetFirstChildRef(); child;
             child = child->GetNextSiblingRef())
        {
            // The order of the entries is the frame number. Children with another id are skipped
            // and take no number, while an entry without a value still adds (0, 0), so the entries
            // after it keep their frames.
            if (child->GetId().Compare("frame_offset") == 0)
                m_FrameOffsets.push_back(GetDataVector(*child, "value", Vector<float>(0.0f, 0.0f)));
        }
    }
    return CWeaponEffect::Load(group);
}

Vector<float> CLaserGunEffect::GetFrameOffset(int frame) const
{
    // The negative case is tested before the cast, since a negative frame turned into size_t would
    // become a huge index.
    if (frame < 0 || static_cast<size_t>(frame) >= m_FrameOffsets.size())
        return Vector<float>(0.0f, 0.0f);
    return m_FrameOffsets[static_cast<size_t>(frame)];
}

void CLaserGunEffect::Shoot()
{
    CBoard* board = GetBoard();
    CLevel* level = board ? board->GetLevel() : nullptr;
    if (!level)
        return;
    const Vector<float> pos = board->GetPosition();
    const Vector<float> size = board->GetSize();
    // The beam is only a picture that fades in the level; the bricks are destroyed at once by the
    // call below. Both use the full paddle width, so the beam covers the destroyed column, apart
    // from its configured offset.
    level->AddEffect(EffectPtr(new CLaserGunShotEffect(pos.X - size.X / 2.0f + m_BeamOffset.X,
                                                       level->GetRect().Y + m_BeamOffset.Y, size.X,
                                                       pos.Y - size.Y / 2.0f, m_BeamPictureId, m_BeamTime,
                                                       "laser_gun_shot_effect")));
    DestroyBrickColumn(level->GetBricks(), pos.X, size.X / 2.0f);
}

void CLaserGunEffect::DrawGun(qv::graphics::CRenderer* renderer, const CBoard& /*board*/, const Vector<float>& pos,
                                      const Vector<float>& size)
{
    const float L = pos.X - size.X / 2.0f, T = pos.Y - size.Y / 2.0f;
    DrawPictureAt(renderer, m_Emitter, L + m_EmitterOffset.X, T + m_EmitterOffset.Y);
    DrawPictureMirrored(renderer, m_Emitter, pos.X + size.X / 2.0f - 1.0f, T, m_EmitterOffset);
    if (const qv::graphics::CTexture* texture = m_Emitter.GetTexture())
    {
        const qv::core::CTimer* timer = m_Emitter.GetTimer();
        // The glow has to follow the emitter, so its frame is found from the emitter's own
        // animation time. A missing timer counts as time 0, and a still picture as frame 0.
        const int frame = texture->IsAnimated() ? texture->GetFrameByTime(timer ? static_cast<int>(timer->GetTime()) : 0) : 0;
        // A glow stretched by a picture of no width would be infinite.
        if (frame != -1 && m_NarrowGlowRect.Width > 0.0f)
        {
            const Vector<float> offset = GetFrameOffset(frame);
            CScopedRendererState narrow(renderer);
            renderer->ApplyMatrix(MatrixTranslation(L + offset.X, T + offset.Y));
            // The offset is left free at both ends. A paddle 120 wide with an offset of 10 leaves
            // 100 pixels, so a glow picture 50 wide is stretched by 2; the height stays as it is.
            renderer->ApplyMatrix(MatrixScale((size.X - 2.0f * offset.X) / m_NarrowGlowRect.Width, 1.0f));
            renderer->SetBlendMode(qv::graphics::BlendAdditive);
            m_NarrowGlow.Draw(renderer, 0.0f, 0.0f);
        }
    }
    if (m_GlowRect.Width > 0.0f)
    {
        CScopedRendererState glow(renderer);
        // The reload shading applies to this wide glow only; the narrow glow above is drawn
        // without it.
        ApplyReloadShading(renderer);
        renderer->ApplyMatrix(MatrixTranslation(L + m_GlowOffset.X, T + m_GlowOffset.Y));
        renderer->ApplyMatrix(MatrixScale((size.X - 2.0f * m_GlowOffset.X) / m_GlowRect.Width, 1.0f));
        renderer->SetBlendMode(qv::graphics::BlendAdditive);
        m_Glow.Draw(renderer, 0.0f, 0.0f);
    }
}

// ---- flame thrower ----------------------------------------------------------

int BurnBricksNearParticles(CLevel::BrickList& bricks, const qv::graphics::Particle* particles, size_t count,
                            const Vector<float>& centre)
{
    if (count == 0)
        return 0;
    // Squared distances are compared, which saves a square root per particle. The limit is 30 * 30
    // = 900: a particle 18 and 24 pixels away gives exactly 900 and does not burn, while 18 and 23
    // gives 853 and does.
    const float reach = kFlameBurnDistance * kFlameBurnDistance;
    int burnt = 0;
    for (const boost::intrusive_ptr<CBrick>& brick : bricks)
    {
        if (brick->ReadFlag(CBrick::FlagImmortal | CBrick::FlagIgnoreBalls))
            continue;
        const Vector<float> b = brick->GetPosition();
        // This cheap test spares distant bricks the loop over the particles. Written as a
        // negation, it also skips a brick whose position is not a number.
        if (!(b.X > centre.X - kFlameReachX && b.X < centre.X + kFlameReachX && b.Y > centre.Y - kFlameReachY &&
              b.Y < centre.Y + kFlameReachY))
            continue;
        for (size_t i = 0; i < count; ++i)
        {
            const float dx = particles[i].X - b.X, dy = particles[i].Y - b.Y;
            if (dx * dx + dy * dy < reach)
            {
                brick->SetHp(0);
                ++burnt;
                // One particle is enough; leaving the loop counts each brick once, however many
                // particles touch it.
                break;
            }
        }
    }
    return burnt;
}

CFlameThrowerEffect::CFlameThrowerEffect(const std::string& name)
    : CWeaponEffect(name), m_Timer(qv::core::CTimeManager::Instance().AttachTimer(BonusTimerGroup()))
{
    // The timer measures the damage tick and stands still until the weapon is attached.
    m_Timer->Pause(true);
}

CFlameThrowerEffect::~CFlameThrowerEffect() { m_Timer->Destroy(); }

bool CFlameThrowerEffect::Load(const qv::core::CSettingsGroup& group)
{
    SetPicture(m_Nozzle, group, "effect_image_flame_thrower");
    m_NozzleOffset = GetDataVector(group, "effect_image_flame_thrower_offset", m_NozzleOffset);
    m_NozzleWidth = m_Nozzle.GetRect().Width;
    m_FlameOffset = GetDataVector(group, "flame_system_offset", m_FlameOffset);
    m_FireSoundName = GetDataText(group, "fire_sound", m_FireSoundName);
    const std::string flameId = GetDataText(group, "flame_effect", std::string());
    const std::string preGunId = GetDataText(group, "pre_gun_particle_system", std::string());
    m_DamageId = GetDataText(group, "damage_particle_id", m_DamageId);
    m_MinSpeed = GetDataFloat(group, "min_start_speed", m_MinSpeed);
    m_SpeedGrowth = GetDataFloat(group, "start_speed_incres_per_second", m_SpeedGrowth);
    m_MaxSpeed = GetDataFloat(group, "max_start_speed", m_MaxSpeed);
    SetChargePerShot(GetDataFloat(group, "use_charge_by_one_shoot_value", 0.03f));
    m_Flame.Load(FindEffectDefinition(flameId));
    m_PreGun.Load(FindEffectDefinition(preGunId));
    m_PreGun.SetTimerGroup(BonusTimerGroup());
    return CWeaponEffect::Load(group);
}

const qv::graphics::CParticleSystem* CFlameThrowerEffect::GetDamageLayer() const
{
    if (m_DamageId.empty())
        return nullptr;
    // The result points into m_Flame, so it should not be kept across a new Load; UpdateDamage
    // asks for it afresh on each call. The first sub-system with a matching id is taken.
    for (const CCompositeParticleSystem::SubSystem& sub : m_Flame.GetSystems())
        if (sub.System.GetDescription().Id.Compare(m_DamageId.c_str()) == 0)
            return &sub.System;
    return nullptr;
}

void CFlameThrowerEffect::SetLaunchSpeed(float speed)
{
    // The stored speed and the speed of the particles must stay equal, so changes go through here.
    m_LaunchSpeed = speed;
    m_Flame.SetParticleSpeed(speed);
}

bool CFlameThrowerEffect::OnAttach()
{
    if (!CWeaponEffect::OnAttach())
        return false;
    m_Timer->Pause(false);
    m_Flame.SetTimerGroup(BonusTimerGroup());
    // The flame starts closed; Shoot opens it.
    m_Flame.SetEmissionStopped(true);
    SetLaunchSpeed(m_MinSpeed);
    return true;
}

void CFlameThrowerEffect::Shoot()
{
    const float dt = std::fabs(m_Timer->GetFrameDelta());
    m_Flame.SetEmissionStopped(false);
    // The growth is per second and the frame time in ms. With the default values a 16 ms frame
    // adds 16 * 150 / 1000 = 2.4, and firing in every frame takes the speed from 60 to 300 in 1.6
    // seconds.
    SetLaunchSpeed(std::min(m_LaunchSpeed + dt * m_SpeedGrowth / 1000.0f, m_MaxSpeed));
    CBoard* board = GetBoard();
    // Shoot can run in every frame while the button is held, so the sound is started only when
    // none is held already.
    if (!m_FireSound && board)
        StartSoundAt(m_FireSound, m_FireSoundName, board->GetPosition());
}

void CFlameThrowerEffect::UpdateDamage(CBoard& board)
{
    const qv::graphics::CParticleSystem* layer = GetDamageLayer();
    // The time must exceed the tick: with frames of 16 ms and a tick of 50 the timer shows 16, 32,
    // 48 and 64, so every fourth frame burns. Without a damage layer the flame does no damage.
    if (!layer || !(m_Timer->GetTime() > m_DamageTick))
        return;
    const Vector<float> pos = board.GetPosition();
    UpdateSoundPosition(m_FireSound, pos);
    const unsigned live = layer->GetLifeParticlesCount();
    CLevel* level = board.GetLevel();
    // The first `live` entries of the particle array are read, which relies on the living
    // particles being stored at its front.
    if (live > 0 && level)
        BurnBricksNearParticles(level->GetBricks(), layer->GetParticles().data(), live, pos);
    // The timer starts again from 0, and time beyond the tick is dropped, so a long frame causes
    // one damage pass and not several.
    m_Timer->SetTime(0.0f);
}

void CFlameThrowerEffect::Update()
{
    CBoard* board = GetBoard();
    if (!board)
        return;
    // One shot try per frame: a second try in the same frame could never
    // fire, and stopping the flame after every shot would keep its launch
    // speed at the lowest value. The flame grows while the player keeps
    // firing and falls back when he stops.
    const bool created = UpdateCreation();
    const bool firing = created && GetAmmo() > 0 && IsButtonHeld() && !IsBlocked() && !IsFinished();
    if (firing)
        TryShot();
    // Positions are set after the shot and before the systems advance, so this frame's particles
    // leave from the paddle's present place with the launch speed just set. This runs without
    // firing too, because flame already in the air has to fly on and burn.
    m_Flame.SetPosition(board->GetPosition() + m_FlameOffset);
    m_PreGun.SetPosition(board->GetPosition() + m_FlameOffset);
    m_Flame.Update();
    m_PreGun.Update();
    UpdateDamage(*board);
    if (!created)
        return;
    // The fuel is read again here, since the shot above may have used up the last of it.
    if (GetAmmo() <= 0)
    {
        // Out of fuel: the flame already thrown burns out before the weapon goes.
        m_Flame.SetEmissionStopped(true);
        // The flame may need many frames to burn out; the flag makes sure the icon is hidden only
        // once.
        if (!m_IconHidden)
        {
            HideIcon();
            m_IconHidden = true;
        }
        if (m_Flame.GetLifeParticlesCount() == 0)
            SetFinished();
        return;
    }
    if (!firing)
    {
        m_Flame.SetEmissionStopped(true);
        const float dt = std::fabs(m_Timer->GetFrameDelta());
        // The speed falls twice as fast as it grows: with the default values, from 300 back to 60
        // in 0.8 seconds, and never below the minimum.
        SetLaunchSpeed(std::max(m_LaunchSpeed - dt * m_SpeedGrowth * 2.0f / 1000.0f, m_MinSpeed));
    }
}

void CFlameThrowerEffect::OnLevelFinished() { StopSound(m_FireSound); }

void CFlameThrowerEffect::DrawGun(qv::graphics::CRenderer* renderer, const CBoard& board, const Vector<float>& pos,
                                          const Vector<float>& size)
{
    const float depth = board.GetDepth();
    if (IsDebugRenderEnabled())
    {
        const float y = pos.Y - depth + size.Y / 2.0f + 10.0f;
        const float x = pos.X - size.X / 2.0f;
        // In debug rendering the fuel shows as a line below the paddle, one pixel per unit and at
        // most 200 long, so 350 units also draw 200 pixels.
        renderer->RenderLine(Vector<float>(x, y), Vector<float>(x + std::min(200.0f, static_cast<float>(GetAmmo())), y),
                             qv::graphics::Color(255, 255, 0, 0));
    }
    DrawPictureAt(renderer, m_Nozzle, pos.X - Whole(m_NozzleWidth / 2.0f) + m_NozzleOffset.X,
                  pos.Y - depth - size.Y / 2.0f + m_NozzleOffset.Y);
    m_Flame.Draw(renderer);
    m_PreGun.Draw(renderer);
}

// ---- registration -----------------------------------------------------------

void RegisterWeaponEffects(CEffectsFactory& factory)
{
    // These names are the keys by which the factory creates the effects, and a transformation
    // finds the weapon it mounts by the same id. Renaming one means changing the ids that refer to
    // it as well.
    factory.RegisterEffect("cannon_effect", &CreateEffectOf<CCannonEffect>);
    factory.RegisterEffect("rockets_effect", &CreateEffectOf<CRocketsEffect>);
    factory.RegisterEffect("laser_gun_effect", &CreateEffectOf<CLaserGunEffect>);
    factory.RegisterEffect("flame_thrower_effect", &CreateEffectOf<CFlameThrowerEffect>);
    factory.RegisterEffect("weapon_transform_effect", &CreateEffectOf<CWeaponTransformEffect>);
}

} // namespace kd
