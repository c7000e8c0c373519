#pragma once
// The base of the timed effects a bonus puts on one ball: a countdown on the
// "bonus_main_timer" group that the ball also tells about every brick it
// touches and asks for a copy when it is cloned. Kinds that act on a ball
// refuse any other owner, so a script that hands one to the level or the
// paddle gets a refusal and a log line instead of a ball that is not there.
#include <boost/intrusive_ptr.hpp>
#include <string>

#include "game/scene/TimerEffect.h"
#include "qv/misc/Vector.h"

namespace kd {

class CBall;
class CBrick;
class CBallEffect;

typedef boost::intrusive_ptr<CBallEffect> BallEffectPtr;

/// Difficulty values that scale the duration of helpful and harmful kinds.
extern const char* const kGreenBonusesKoef; ///< "green_bonuses_koef"
extern const char* const kRedBonusesKoef;   ///< "red_bonuses_koef"

class CBallEffect : public CTimerEffect
{
public:
    /// The countdown joins "bonus_main_timer" (the root group when the tree
    /// has none) and waits, paused, until the effect is attached.
    explicit CBallEffect(const std::string& name);

    /// Refuses (logged) an owner that is not a ball; otherwise starts the
    /// countdown; true.
    bool OnAttach() override;

    /// The ball touched `brick` at `point`; called before the ball's own hit.
    virtual void OnBrickHit(CBrick* /*brick*/, const qv::misc::Vector<float>& /*point*/) {}
    /// A copy for a cloned ball: same kind, a copy of the countdown (time,
    /// frame delta, pause count, speed, group), the finished flag, the name and
    /// the kind's settings and working values.
    virtual BallEffectPtr Clone() const = 0;

    /// The ball this effect is attached to; null before attaching, after
    /// detaching and for an owner that is not a ball.
    CBall* GetBall() const;

protected:
    /// OnAttach for kinds that merge a repeated pick-up: a ball that already
    /// runs an effect of this name gets this effect's remaining time added,
    /// and this one is finished and refused.
    bool AttachOrProlong();
    /// Countdown := remaining time x the difficulty value `koefName`,
    /// truncated to whole milliseconds (0 when the value is missing).
    void ScaleTimeByDifficulty(const char* koefName);
    /// Takes over `source`'s countdown, finished flag and name; every Clone
    /// calls it on the new effect.
    void CopyBaseFrom(const CBallEffect& source);
};

} // namespace kd
