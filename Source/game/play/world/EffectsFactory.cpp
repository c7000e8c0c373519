/*
 * Turns effect type names and definition identifiers into effect objects. An identifier is
 * resolved to its settings group, the group's "type" to a registered creator function, and the
 * object it makes then loads that same group. The registry behind this is filled once, by the
 * first request for the shared factory, and a failed lookup at either step ends in a null pointer
 * rather than an error.
 */
#include "game/play/world/EffectsFactory.h"

#include "game/play/paddle/BallEffect.h"
#include "game/play/paddle/BoardEffect.h"
#include "game/play/paddle/BallStateEffects.h"
#include "game/play/weapons/ChainLightningGun.h"
#include "game/play/world/ExplosionEffect.h"
#include "game/play/world/FloatObjectEffect.h"
#include "game/play/weapons/InstantLevelEffects.h"
#include "game/services/GameHelpers.h"
#include "game/play/weapons/LevelEffects.h"
#include "game/play/world/LuaCallEffect.h"
#include "game/play/paddle/PaddleHelperEffects.h"
#include "game/play/world/ParticleEffect.h"
#include "game/play/weapons/TimedLevelEffects.h"
#include "game/scene/EffectDefinitions.h"
#include "game/play/weapons/Weapons.h"
#include "qv/core/Settings.h"

namespace kd {

// The length is fixed here and in the header, so both change together: a list left shorter than
// the array still compiles and ends in null pointers. Lookups use the exact spelling, so
// "lighting_effect" must stay as it is written.
const char* const CEffectsFactory::TypeNames[41] = {
    "particle_effect",
    "lua_call_effect",
    "float_object_effect",
    "brick_particle_effect",
    "brick_explosion_effect",
    "ball_modify_effect",
    "plasma_ball_effect",
    "angry_ball_effect",
    "air_ball_effect",
    "explosive_ball_effect",
    "rail_ball_effect",
    "crazy_ball_effect",
    "bonus_brick_ball_effect",
    "bonus_drop_ball_effect",
    "ball_change_speed_effect",
    "ball_change_size_effect",
    "detonate_ball_effect",
    "weapon_transform_effect",
    "life_loss_effect",
    "force_field_effect",
    "droid_effect",
    "mine_effect",
    "ball_catcher_effect",
    "balls_magnet_effect",
    "aim_ball_effect",
    "bonus_magnet_effect",
    "board_change_size_effect",
    "ball_split_effect",
    "nuke_effect",
    "laser_shock_effect",
    "extra_effect",
    "lighting_effect",
    "level_bricks_explosion_effect",
    "barrier_effect",
    "gravitation_ball_effect",
    "balloons_effect",
    "flame_thrower_effect",
    "chain_lighting_gun_effect",
    "laser_gun_effect",
    "rockets_effect",
    "cannon_effect",
};

void RegisterGameEffects(CEffectsFactory& factory)
{
    // Classes not listed here are not built yet; their type names make no
    // effect until they are.
    factory.RegisterEffect("particle_effect", &CreateEffectOf<CParticleEffect>);
    factory.RegisterEffect("lua_call_effect", &CreateEffectOf<CLuaCallEffect>);
    factory.RegisterEffect("float_object_effect", &CreateEffectOf<CFloatObjectEffect>);
    factory.RegisterEffect("brick_particle_effect", &CreateEffectOf<CBrickParticleEffect>);
    // The wrapper makes its explosion only when it is loaded, and hands it to the level when the
    // owning brick is destroyed.
    factory.RegisterEffect("brick_explosion_effect", &CreateEffectOf<CBrickDestructionEffect<CExplosionEffect>>);
    RegisterBallEffects(factory);
    RegisterBoardEffects(factory);
    RegisterPaddleHelperEffects(factory);
    RegisterWeaponEffects(factory);
    // The level-wide family, in the order its members were added to the game.
    RegisterTimedLevelEffects(factory);
    RegisterInstantLevelEffects(factory);
    RegisterLevelEffects(factory);
    RegisterLightningEffects(factory);
}

CEffectsFactory& CEffectsFactory::Instance()
{
    // The lambda runs only on the first call. Registration works on the reference it is given; a
    // registering function that called Instance() instead would re-enter this unfinished
    // initialisation, which C++ leaves undefined.
    static CEffectsFactory* factory = [] {
        CEffectsFactory* made = new CEffectsFactory; // lives until the process ends
        RegisterGameEffects(*made);
        return made;
    }();
    return *factory;
}

bool CEffectsFactory::RegisterEffect(const std::string& type, EffectCreator creator)
{
    return m_Registry.Register(type, creator);
}

EffectPtr CEffectsFactory::CreateEffect(const std::string& type, const std::string& name) const
{
    Registry::Iterator it = m_Registry.Find(type);
    if (it == m_Registry.End())
        return EffectPtr();
    return it->Create(name);
}

EffectPtr CEffectsFactory::CreateEffectFromGroup(const qv::core::CSettingsGroup& group) const
{
    // The name passed is empty, so a name can come only from what Load reads. The answer of Load
    // is dropped: a "float_object_effect" with period 0 fails to load but is still returned
    // non-null, and is refused later, in its OnAttach.
    EffectPtr effect = CreateEffect(group.GetValue(qv::StringA88("type")), std::string());
    if (effect)
        effect->Load(group);
    return effect;
}

EffectPtr CEffectsFactory::CreateAndLoadEffect(const std::string& id) const
{
    const qv::core::CSettingsGroup& definition = FindEffectDefinition(id);
    // Compared by address, not by content: an unknown identifier yields the one shared empty
    // group, so a definition that exists is never mistaken for a missing one.
    if (&definition == &qv::core::CSettingsGroup::Empty())
        return EffectPtr();
    return CreateEffectFromGroup(definition);
}

} // namespace kd
