// Registration of the level-wide effects made by name.
#include "game/play/weapons/LevelEffects.h"

#include "game/play/weapons/BallSplitEffect.h"
#include "game/play/world/EffectsFactory.h"

namespace kd {

void RegisterLevelEffects(CEffectsFactory& factory)
{
    // The other members of the family register just before this, in the
    // order the header gives.
    factory.RegisterEffect("ball_split_effect", &CreateEffectOf<CLevelBallSplitEffect>);
}

} // namespace kd
