#pragma once
// The base of the effects bonuses attach to the paddle. A board effect is an
// ordinary effect of the paddle's effect list (kept by priority, updated and
// drawn from there) that also sits in the paddle's hook list (kept in order of
// attachment): the paddle passes it pointer moves, button presses and
// releases, ball hits and the end of the level. It owns the bonus icon the
// level's icon panel shows while it runs.
//
// An effect picked up a second time: every kind but the size change, the
// level-start effect and the weapon transformation looks for an older effect
// of its own name on the paddle in its OnAttach (FindOlderBoardEffect), hands
// it what the new one carries, and refuses (the new one marks itself
// finished and is dropped).
#include <boost/intrusive_ptr.hpp>

#include "game/play/world/BonusIconPanel.h"
#include "game/scene/Effect.h"
#include "qv/misc/Vector.h"

namespace kd {

class CBall;
class CBoard;
class CEffectsFactory;

/// Priorities of the paddle effects that are not 0: the owner keeps its list
/// sorted by them (ascending; equal ones, the later attached first).
enum BoardEffectPriority
{
    BoardEffectPriorityMineSetter = 100,
    BoardEffectPriorityCatcher = 200,
    BoardEffectPriorityStartLevel = 200,
    BoardEffectPriorityWeapon = 300
};

class CBoardEffect : public CEffect
{
public:
    explicit CBoardEffect(const std::string& name) : CEffect(name) {}
    ~CBoardEffect() override;

    /// Creates the icon and loads it from the same group, then the name; true.
    /// Kinds call it at the end of their own Load.
    bool Load(const qv::core::CSettingsGroup& group) override;
    /// Expires the icon.
    void OnDetach() override;

    virtual void OnMouseMove(const qv::misc::Vector<int>& /*point*/) {}
    virtual void OnMouseUp(int /*button*/) {}
    virtual void OnMouseDown(const qv::misc::Vector<int>& /*point*/) {}
    virtual void OnBallHit(CBall* /*ball*/) {}
    /// Reaches finished effects too.
    virtual void OnLevelFinished() {}

    /// Hands the icon to the paddle level's icon panel; nothing without an
    /// icon, a paddle or a level.
    void ShowIcon();
    /// Tells the same panel to fade the icon out and drop it.
    void HideIcon();
    /// The whole number the icon prints; nothing without an icon.
    void SetIconValue(float value);
    const IconObjectPtr& GetIcon() const { return m_Icon; }

    /// The paddle this effect is attached to (null when the owner is none or
    /// no paddle).
    CBoard* GetBoard() const;
    /// An older effect of this one's name on the paddle (the new one is not
    /// in the list yet while OnAttach runs); null when there is none.
    CEffect* FindOlderBoardEffect() const;

protected:
    IconObjectPtr m_Icon;
};

typedef boost::intrusive_ptr<CBoardEffect> BoardEffectPtr;

/// Turns a ball's direction by `step` radians towards the side of `target`
/// (the cross product picks the side; the ball always turns by exactly the
/// step) and gives it that direction, keeping its speed. Shared by the aim
/// effect, the balls magnet and the force field.
void SteerBall(CBall& ball, const qv::misc::Vector<float>& target, float step);
/// The same rule on a bare direction: what SteerBall gives the ball.
qv::misc::Vector<float> SteerDirection(const qv::misc::Vector<float>& direction,
                                       const qv::misc::Vector<float>& target, float step);

/// The factory names of the paddle effects, in registration order.
extern const char* const BoardEffectNames[10];

/// Registers the paddle effect kinds that exist under their factory names.
void RegisterBoardEffects(CEffectsFactory& factory);

} // namespace kd
