#pragma once
// The level-wide effects: the effects a bonus attaches to the level itself
// (ball split, nuke, lightning, barrier, balloons, gravitation, bricks
// explosion, extra points, laser ring) and the two start-up effects the level
// makes for itself.
namespace kd {

class CEffectsFactory;

/// Registers the level-wide effects made by name. The family's order is
/// "balloons_effect", "gravitation_ball_effect", "barrier_effect",
/// "level_bricks_explosion_effect", "lighting_effect", "extra_effect",
/// "laser_shock_effect", "nuke_effect", "ball_split_effect"; the first
/// creator of a name wins, so the ball split comes last.
void RegisterLevelEffects(CEffectsFactory& factory);

} // namespace kd
