#include "game/BallEffectStandIns.h"

#include "game/EffectsFactory.h"

namespace kd {

CBallEffectStandIn::CBallEffectStandIn(const std::string& name) : CBallEffect(name) {}

bool CBallEffectStandIn::OnAttach() { return AttachOrProlong(); }

BallEffectPtr CBallEffectStandIn::Clone() const
{
    boost::intrusive_ptr<CBallEffectStandIn> copy(new CBallEffectStandIn(GetName()));
    copy->CopyBaseFrom(*this);
    return copy;
}

namespace {

/// The names whose real kinds are no ball effects: the detonate chain rides
/// the level's plain effect list.
EffectPtr CreateTimedEffect(const std::string& name)
{
    return EffectPtr(new CTimerEffect(name, FindTimerGroup("bonus_main_timer")));
}

} // namespace

void RegisterBallEffectStandIns(CEffectsFactory& factory)
{
    factory.RegisterEffect("detonate_ball_effect", &CreateTimedEffect);
}

} // namespace kd
