// Registration of the level-wide effects made by name.
#include "game/LevelEffects.h"

#include "game/BallSplitEffect.h"
#include "game/EffectsFactory.h"

namespace kd {

namespace {

template <class T>
EffectPtr Create(const std::string& name)
{
    return EffectPtr(new T(name));
}

} // namespace

void RegisterLevelEffects(CEffectsFactory& factory)
{
    // The other members of the family register just before this, in the
    // order the header gives.
    factory.RegisterEffect("ball_split_effect", &Create<CLevelBallSplitEffect>);
}

} // namespace kd
