#pragma once
// Level-wide bonus effects that do all their work at once and finish: the
// bricks explosion (every destructible brick whose maximum hit points reach a
// limit dies), extra points, and the laser shock (a ring of laser bullets
// from every ball). They act only when attached to the level itself; any
// other owner is refused.
#include <cstdint>
#include <string>

#include "game/scene/Effect.h"
#include "qv/misc/Vector.h"

namespace kd {

class CEffectsFactory;
class CLevel;

/// "level_bricks_explosion_effect"
class CLevelBricksExplosionEffect : public CEffect
{
public:
    explicit CLevelBricksExplosionEffect(const std::string& name);

    /// "max_hp_limit" (default 0), then the name.
    bool Load(const qv::core::CSettingsGroup& group) override;
    /// Every brick that is not immortal, not restrained to slide (physical
    /// state 3) and has a maximum of at least the limit loses all its hit
    /// points; then the effect is finished.
    void Update() override;
    /// Only the level.
    bool OnAttach() override;

    int32_t GetMaxHpLimit() const { return m_MaxHpLimit; }

private:
    int32_t m_MaxHpLimit = 0;
};

/// "extra_effect"
class CExtraPointsEffect : public CEffect
{
public:
    explicit CExtraPointsEffect(const std::string& name);

    /// "extra_points" (default 0), then the name.
    bool Load(const qv::core::CSettingsGroup& group) override;
    /// Only the level: adds the points to its player's score and finishes.
    bool OnAttach() override;

private:
    int32_t m_Points = 0;
};

/// "laser_shock_effect"
class CLaserShockEffect : public CEffect
{
public:
    /// No laser bullet is fired while this many are alive.
    static const int MaxLiveLasers = 240;

    explicit CLaserShockEffect(const std::string& name);

    /// "bullets_speed" (100), "bullets_count" (8), "bullet_size" ("%f %f",
    /// 0 0), then the name.
    bool Load(const qv::core::CSettingsGroup& group) override;
    /// Only the level: from every visible ball, a ring of bullets 6.28/count
    /// apart starting at a random angle (one random draw per ball), as long
    /// as fewer than MaxLiveLasers laser bullets are alive; then finishes.
    bool OnAttach() override;

private:
    float m_Speed = 100.0f;
    int32_t m_Count = 8;
    qv::misc::Vector<float> m_BulletSize{0.0f, 0.0f};
};

/// The owner as the level; null (the attach is refused) for any other owner.
CLevel* LevelOwnerOf(const CEffect& effect);

/// Registers the instant level effects and the plasma ball effect, whose
/// bullets they share.
void RegisterInstantLevelEffects(CEffectsFactory& factory);

} // namespace kd
