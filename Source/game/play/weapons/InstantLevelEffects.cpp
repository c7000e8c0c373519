/*
 * Applies bonus effects that finish their work in a single call on the level that owns them.
 * Loading reads the tuning values from a settings group; attaching then checks through one shared
 * owner lookup that the owner is a level and refuses otherwise. Extra points and the laser shock
 * act during the attach itself, while the bricks explosion waits for its first update. Values must
 * therefore be loaded before the effect is attached. The registration at the end ties the names
 * used in data to the creators, including that of the plasma ball effect defined elsewhere.
 */
#include "game/play/weapons/InstantLevelEffects.h"

#include <cmath>

#include "game/play/paddle/Ball.h"
#include "game/play/bricks/Brick.h"
#include "game/play/weapons/Bullet.h"
#include "game/services/DataValues.h"
#include "game/play/world/EffectsFactory.h"
#include "game/services/GameRandom.h"
#include "game/play/world/Level.h"
#include "game/play/paddle/PlasmaBallEffect.h"
#include "game/play/world/PlayerState.h"
#include "qv/core/Settings.h"

namespace kd {

namespace {

// The full circle of the laser ring, as the ring has always been spread.
const float RingCircle = 6.28f;

} // namespace

CLevel* LevelOwnerOf(const CEffect& effect) { return dynamic_cast<CLevel*>(effect.GetOwner()); }

// ---------------------------------------------------------------- bricks explosion

CLevelBricksExplosionEffect::CLevelBricksExplosionEffect(const std::string& name) : CEffect(name) {}

bool CLevelBricksExplosionEffect::Load(const qv::core::CSettingsGroup& group)
{
    // The member's current value doubles as the default, so a group without the key leaves the
    // limit unchanged.
    m_MaxHpLimit = GetDataInt(group, "max_hp_limit", m_MaxHpLimit);
    return CEffect::Load(group);
}

bool CLevelBricksExplosionEffect::OnAttach() { return LevelOwnerOf(*this) != nullptr; }

void CLevelBricksExplosionEffect::Update()
{
    if (CLevel* level = LevelOwnerOf(*this))
    {
        for (const boost::intrusive_ptr<CBrick>& brick : level->GetBricks())
        {
            // The limit is compared with the maximum hit points, not the current ones: with a
            // limit of 3, a brick built with 5 and worn down to 1 still dies, while an untouched
            // brick of 2 is spared. The default limit of 0 excludes no brick with a non-negative
            // maximum.
            if (brick->ReadFlag(CBrick::FlagImmortal) || brick->GetPhysicalState() == CBrick::PhysicalRestrainMovement ||
                brick->GetMaxHp() < m_MaxHpLimit)
                continue;
            brick->SetHp(0);
        }
    }
    // Reached even when the owner is not a level, so the effect never lingers for a second pass.
    SetFinished();
}

// ---------------------------------------------------------------- extra points

CExtraPointsEffect::CExtraPointsEffect(const std::string& name) : CEffect(name) {}

bool CExtraPointsEffect::Load(const qv::core::CSettingsGroup& group)
{
    m_Points = GetDataInt(group, "extra_points", m_Points);
    return CEffect::Load(group);
}

bool CExtraPointsEffect::OnAttach()
{
    CLevel* level = LevelOwnerOf(*this);
    if (!level)
        return false;
    CPlayer* player = level->GetPlayer();
    // A level without a player still accepts the effect; the points are then dropped and the
    // effect finishes normally.
    if (m_Points != 0 && player)
        player->SetScore(player->GetScore() + m_Points);
    SetFinished();
    return true;
}

// ---------------------------------------------------------------- laser shock

CLaserShockEffect::CLaserShockEffect(const std::string& name) : CEffect(name) {}

bool CLaserShockEffect::Load(const qv::core::CSettingsGroup& group)
{
    m_Speed = GetDataFloat(group, "bullets_speed", m_Speed);
    m_Count = GetDataInt(group, "bullets_count", m_Count);
    m_BulletSize = GetDataVector(group, "bullet_size", m_BulletSize);
    return CEffect::Load(group);
}

bool CLaserShockEffect::OnAttach()
{
    CLevel* level = LevelOwnerOf(*this);
    if (!level)
        return false;
    // The bullets go to the projectile list, never to the ball list: a copy
    // is not needed for the walk.
    for (const boost::intrusive_ptr<CBall>& ball : level->GetBalls())
    {
        const qv::misc::Vector<float> p = ball->GetPosition();
        // Drawn before the count is tested, so each ball uses up one random number even when no
        // bullets are to be made.
        const float u = GameRandFraction();
        if (m_Count <= 0)
            continue;
        float angle = u * RingCircle;
        // The count is above zero here, so the division is sound. The default of 8 gives a step of
        // 0.785 radians.
        const float step = RingCircle / static_cast<float>(m_Count);
        // Nothing here lets a laser go, so once at the limit the rest of the
        // ring (however large a count the data gives) makes nothing.
        for (int32_t i = 0; i < m_Count && CLaserBullet::GetLiveCount() < MaxLiveLasers; ++i)
        {
            boost::intrusive_ptr<CLaserBullet> bullet(new CLaserBullet(m_BulletSize));
            bullet->SetPos(p.X, p.Y);
            // Screen Y grows downwards, so the sine is negated to make growing angles turn
            // counter-clockwise. An angle of 0 fires to the right, and about 1.57 fires straight
            // up.
            bullet->SetVel(std::cos(angle) * m_Speed, -std::sin(angle) * m_Speed);
            level->AddBullet(bullet);
            angle += step;
        }
    }
    SetFinished();
    return true;
}

// ---------------------------------------------------------------- registration

void RegisterInstantLevelEffects(CEffectsFactory& factory)
{
    factory.RegisterEffect("level_bricks_explosion_effect", &CreateEffectOf<CLevelBricksExplosionEffect>);
    factory.RegisterEffect("extra_effect", &CreateEffectOf<CExtraPointsEffect>);
    factory.RegisterEffect("laser_shock_effect", &CreateEffectOf<CLaserShockEffect>);
    factory.RegisterEffect("plasma_ball_effect", &CreateEffectOf<CPlasmaBallEffect>);
}

} // namespace kd
