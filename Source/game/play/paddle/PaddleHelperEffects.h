#pragma once
// What the paddle's helper effects share (catcher, magnets, aim, mines,
// droid, force field): the clock of an effect that counts forwards on the
// bonus timers, the steering of a ball along a turning circle, and the one
// registration call of all their factory names.
#include <string>

#include "game/scene/Effect.h"
#include "qv/core/Timer.h"
#include "qv/misc/Vector.h"

namespace qv { namespace core { class CSettingsGroup; } }
namespace qv { namespace graphics { class CImage; class CRenderer; } }

namespace kd {

class CBall;
class CBoard;
class CBoardEffect;
class CCompositeParticleSystem;
class CEffectsFactory;

/// A timer of the time manager in "bonus_main_timer" that runs forwards from
/// 0, paused until Start; removed from the time manager with its holder, so
/// it pauses with every other bonus effect.
class CEffectClock
{
public:
    CEffectClock();
    ~CEffectClock();
    CEffectClock(const CEffectClock&) = delete;
    CEffectClock& operator=(const CEffectClock&) = delete;

    /// Takes away the pause it was made with (once; later calls do nothing).
    void Start();
    float GetTime() const { return m_Timer->GetTime(); }
    void SetTime(float ms) { m_Timer->SetTime(ms); }
    /// Milliseconds the last tick added (0 while paused).
    float GetFrameDelta() const { return m_Timer->GetFrameDelta(); }
    qv::core::CTimer* GetTimer() const { return m_Timer.get(); }

private:
    qv::core::TimerPtr m_Timer;
    bool m_Started = false;
};

/// The turn step of a ball flying at `speed` on a circle of `pathRadius`
/// during `dtMs`: 3.14 x speed x |dt| / (6.28 x radius x 1000), with the
/// constants as the game has always used them.
float PathTurnStep(float speed, float dtMs, float pathRadius);

/// Steers the ball towards `target` (a vector from the ball) by the paddle
/// effects' steering rule with the path step above. A radius of 0 or below
/// would make that step endless, so the ball is then turned straight at the
/// target. A ball at rest, or a frame of no time (paused timers), keeps its
/// direction.
void SteerBallAlongPath(CBall& ball, const qv::misc::Vector<float>& target, float pathRadius, float dtMs);

/// Loads the picture of that texture id (nothing for an unknown or empty id)
/// and moves its animation onto the bonus timers, so it pauses with play.
/// Returns the picture's width and height (0 without a texture).
qv::misc::Vector<float> LoadBonusPicture(qv::graphics::CImage& image, const qv::core::CSettingsGroup& group,
                                         const char* key);

/// Loads the composite from the "effect" definition of that id under
/// "Effects" and gives it timers on the bonus timers; false (the composite
/// left empty) when there is no such definition.
bool LoadBonusParticleSystem(CCompositeParticleSystem& system, const std::string& effectId);

/// The paddle `effect` is being attached to; null, with a logged error, when
/// a script hands a paddle effect to anything else (it is then refused).
CBoard* AttachedBoard(const CBoardEffect& effect);

/// The rule for an effect picked up a second time: when the paddle carries
/// an older effect of `effect`'s name, `handOver` gives it what the new one
/// carries (only when it is of the same kind: one name is one kind), the new
/// one finishes, and the answer is true: refuse the attachment.
template <class T, class HandOver>
bool MergeIntoOlder(T& effect, HandOver handOver)
{
    CEffect* found = effect.FindOlderBoardEffect();
    if (!found)
        return false;
    if (T* older = dynamic_cast<T*>(found))
        handOver(*older);
    effect.SetFinished();
    return true;
}

/// The debug marker of the paddle effects: the two diagonals of the square
/// of half-size `halfSize` around `at`. Nothing without a renderer.
void DrawDebugCross(qv::graphics::CRenderer* renderer, const qv::misc::Vector<float>& at, float halfSize = 25.0f);

/// Registers "bonus_magnet_effect", "aim_ball_effect", "balls_magnet_effect",
/// "ball_catcher_effect", "mine_effect", "droid_effect" and
/// "force_field_effect".
void RegisterPaddleHelperEffects(CEffectsFactory& factory);

} // namespace kd
