#pragma once
// What the timed level-wide bonus effects (nuke, barrier, balloons,
// gravitation, detonate chain) share: the level they are attached to, their
// bonus icon in the level's panel and their particle systems found by
// description id. RegisterTimedLevelEffects makes their kinds known to the
// effects factory.
#include <string>

#include "game/play/world/BonusIconPanel.h"
#include "game/scene/CompositeParticleSystem.h"

namespace kd {

class CEffect;
class CEffectsFactory;
class CLevel;

/// The level the effect is attached to; null for any other owner or none.
CLevel* LevelOwner(const CEffect& effect);
/// The same for OnAttach: an owner that is not a level (a script that hands
/// the effect to a ball or the paddle) is logged, and the caller refuses.
CLevel* RequireLevelOwner(const CEffect& effect);

/// A new icon loaded from the effect's description.
IconObjectPtr LoadBonusIcon(const qv::core::CSettingsGroup& group);
/// Appends the icon to the panel of the effect's level (nothing without).
void ShowBonusIcon(const CEffect& effect, const IconObjectPtr& icon);
/// Starts the icon's fade in the panel of the effect's level.
void ExpireBonusIcon(const CEffect& effect, const IconObjectPtr& icon);

/// Replaces `system` by the description of that id in "Effects" (an empty
/// composite for an unknown id), its timers in "bonus_main_timer".
void LoadBonusParticles(CCompositeParticleSystem& system, const std::string& id);

/// Registers "balloons_effect", "gravitation_ball_effect", "barrier_effect",
/// "nuke_effect" and the level half of "detonate_ball_effect".
void RegisterTimedLevelEffects(CEffectsFactory& factory);

} // namespace kd
