#pragma once
// stand-ins until the ball effects land: one kind that does nothing but run
// down, registered under the factory names of the ball effects, and the
// direction changer's speed ramp with the members the changer reads and
// records. Delete an entry when its real class arrives.
#include <boost/intrusive_ptr.hpp>
#include <string>

#include "game/BallEffect.h"
#include "game/Effect.h"
#include "qv/core/Timer.h"

namespace kd {

class CBallDirectionChanger;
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

// stand-in until the ball effects land: the speed ramp a direction changer
// gives a ball. It keeps its settings and finishes after its total time; the
// ball's speed is not touched yet.
class CIncressBallSpeedEffect : public CEffect
{
public:
    /// Times in ms, the speed addition in pixels per second; the changer is
    /// only compared, never used.
    CIncressBallSpeedEffect(float totalTime, float speedDelta, float rampUpTime, float rampDownTime,
                            const CBallDirectionChanger* directionChanger, const std::string& name);
    ~CIncressBallSpeedEffect() override;

    bool OnAttach() override;
    void Update() override;

    const CBallDirectionChanger* GetDirectionChanger() const { return m_DirectionChanger; }
    void SetDirectionChanger(const CBallDirectionChanger* changer) { m_DirectionChanger = changer; }
    float GetTotalTime() const { return m_TotalTime; }
    float GetSpeedDelta() const { return m_SpeedDelta; }
    float GetRampUpTime() const { return m_RampUpTime; }
    float GetRampDownTime() const { return m_RampDownTime; }

private:
    qv::core::TimerPtr m_Timer;
    float m_TotalTime;
    float m_SpeedDelta;
    float m_RampUpTime;
    float m_RampDownTime;
    const CBallDirectionChanger* m_DirectionChanger; ///< compared only, never dereferenced
};

// stand-in until the ball effects land: registers CBallEffectStandIn under the
// factory names of the ball effects.
void RegisterBallEffectStandIns(CEffectsFactory& factory);

} // namespace kd
