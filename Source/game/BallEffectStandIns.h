#pragma once
// stand-ins until the ball effects land: one kind that does nothing but run
// down, registered under the factory names of the ball effects not built yet.
// Delete an entry when its real class arrives.
#include <boost/intrusive_ptr.hpp>
#include <string>

#include "game/BallEffect.h"

namespace kd {

class CEffectsFactory;

// stand-in until the ball effects land: a ball effect that only runs down. A
// ball that already runs an effect of the same name has the new one's time
// added to it and refuses the new one.
class CBallEffectStandIn : public CBallEffect
{
public:
    explicit CBallEffectStandIn(const std::string& name);
    bool OnAttach() override;
    BallEffectPtr Clone() const override;
};

// stand-in until the ball effects land: registers CBallEffectStandIn under the
// factory names of the ball effects.
void RegisterBallEffectStandIns(CEffectsFactory& factory);

} // namespace kd
