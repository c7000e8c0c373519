#pragma once
// A level-wide effect that gives every ball in play the same ball effect at
// once and shows one bonus icon for it, counting down for as long as some
// ball still carries the effect. It is how one bonus turns all balls into,
// say, rail balls.
#include <boost/intrusive_ptr.hpp>
#include <string>

#include "game/play/world/BonusIconPanel.h"
#include "game/scene/Effect.h"
#include "qv/core/Timer.h"

namespace kd {

class CLevel;

class CBallsModifyLevelEffect : public CEffect
{
public:
    /// The level effects of this family: a new one ends the others.
    static const char* const RivalNames[5];

    /// The timer joins "bonus_main_timer" and waits, paused, until attached.
    explicit CBallsModifyLevelEffect(const std::string& name);
    ~CBallsModifyLevelEffect() override;

    /// "ball_effect_name" when present, the icon from the same group, then
    /// "name". True.
    bool Load(const qv::core::CSettingsGroup& group) override;
    /// Ends the rivals and gives every ball (shown, then hidden) the effect
    /// "<ball effect name>_impl". A level that already runs an effect of this
    /// name gets the new time added and this one is refused; otherwise the
    /// icon is shown and the timer counts down from the ball effect's time.
    /// Refused, with a logged error, when the level has no such effect to
    /// hand out, or for an owner that is not a level.
    bool OnAttach() override;
    /// Finished when the time is over or no ball carries an effect of the
    /// ball effect name that lasts at least as long; else the icon shows the
    /// remaining seconds.
    void Update() override;
    /// The icon fades out.
    void OnDetach() override;

    const std::string& GetBallEffectName() const { return m_BallEffectName; }
    CIconObject* GetIcon() const { return m_Icon.get(); }
    /// Remaining milliseconds of the level timer.
    float GetTime() const;

private:
    CLevel* GetLevel() const;

    qv::core::TimerPtr m_Timer;
    std::string m_BallEffectName;
    IconObjectPtr m_Icon;
};

} // namespace kd
