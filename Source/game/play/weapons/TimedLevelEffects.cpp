/*
 * Lets the timed bonus effects reach their level, its icon panel and their particles in one way,
 * and ties effect type names to the functions that create them. The icon calls find the level by
 * casting the effect's owner, so they quietly do nothing when the owner is something else.
 */
#include "game/play/weapons/TimedLevelEffects.h"

#include "game/play/weapons/BalloonsEffect.h"
#include "game/play/weapons/BarrierEffect.h"
#include "game/play/paddle/DetonateEffect.h"
#include "game/scene/EffectDefinitions.h"
#include "game/play/world/EffectsFactory.h"
#include "game/play/world/Level.h"
#include "game/play/weapons/NukeEffect.h"
#include "game/scene/TimerEffect.h"
#include "qv/diag/Log.h"

namespace kd {

// The cast of a null owner is null too, so an unattached effect needs no separate test.
CLevel* LevelOwner(const CEffect& effect) { return dynamic_cast<CLevel*>(effect.GetOwner()); }

CLevel* RequireLevelOwner(const CEffect& effect)
{
    CLevel* level = LevelOwner(effect);
    // The joined text is a temporary that lives until the LogA call has returned.
    if (!level)
        // Text from data goes into the log as it is, never as a format.
        qv::diag::LogA("effects", qv::diag::LogError,
                       ("level effect \"" + effect.GetName() + "\" refused: its owner is not the level").c_str());
    return level;
}

IconObjectPtr LoadBonusIcon(const qv::core::CSettingsGroup& group)
{
    IconObjectPtr icon(new CIconObject);
    icon->Load(group);
    return icon;
}

void ShowBonusIcon(const CEffect& effect, const IconObjectPtr& icon)
{
    if (CLevel* level = LevelOwner(effect))
        if (icon)
            level->GetBonusIconPanel().AddIcon(icon);
}

void ExpireBonusIcon(const CEffect& effect, const IconObjectPtr& icon)
{
    if (CLevel* level = LevelOwner(effect))
        if (icon)
            level->GetBonusIconPanel().ExpireIcon(icon);
}

void LoadBonusParticles(CCompositeParticleSystem& system, const std::string& id)
{
    // Assigning a fresh system first clears what an earlier description left, so loading never
    // adds to old contents.
    system = CCompositeParticleSystem();
    system.Load(FindEffectDefinition(id));
    system.SetTimerGroup(FindTimerGroup("bonus_main_timer"));
}

void RegisterTimedLevelEffects(CEffectsFactory& factory)
{
    // Only creator functions are handed over; no effect is made here.
    factory.RegisterEffect("balloons_effect", &CreateEffectOf<CBalloonsEffect>);
    factory.RegisterEffect("gravitation_ball_effect", &CreateEffectOf<CGravitationBallEffect>);
    factory.RegisterEffect("barrier_effect", &CreateEffectOf<CBarrierEffect>);
    factory.RegisterEffect("nuke_effect", &CreateEffectOf<CNukeEffect>);
    factory.RegisterEffect("detonate_ball_effect", &CreateEffectOf<CLevelDetonateEffect>);
}

} // namespace kd
