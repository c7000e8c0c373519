/*
 * Puts the clocks, picture animations and particle systems of the paddle's helper effects on one
 * timer group, and gives these effects their ball steering and factory names. Steering turns a
 * ball's speed and the frame time into a turn step and hands it to SteerBall, after sorting out
 * the inputs for which that step has no meaning. Apart from the clock, which owns its timer from
 * construction to destruction, these are free functions that keep no state between calls.
 */
#include "game/play/paddle/PaddleHelperEffects.h"

#include <cmath>

#include "game/play/paddle/AimEffect.h"
#include "game/play/paddle/Ball.h"
#include "game/play/paddle/BallCatcherEffects.h"
#include "game/play/paddle/BoardEffect.h"
#include "game/play/paddle/BonusMagnetEffect.h"
#include "game/scene/CompositeParticleSystem.h"
#include "game/services/DataValues.h"
#include "game/play/paddle/DroidEffect.h"
#include "game/scene/EffectDefinitions.h"
#include "game/play/world/EffectsFactory.h"
#include "game/play/paddle/ForceFieldEffect.h"
#include "game/services/GameHelpers.h"
#include "game/play/paddle/MineEffect.h"
#include "game/scene/TimerEffect.h"
#include "qv/core/TimeManager.h"
#include "qv/diag/Log.h"
#include "qv/graphics/Image.h"
#include "qv/graphics/Renderer.h"

namespace kd {

CEffectClock::CEffectClock() : m_Timer(GetTimeManager().AttachTimer(FindTimerGroup("bonus_main_timer")))
{
    // Zeroed and paused here, so time spent before Start is not counted.
    m_Timer->SetTime(0.0f);
    m_Timer->Pause(true);
}

CEffectClock::~CEffectClock() { GetTimeManager().RemoveTimer(m_Timer.get()); }

void CEffectClock::Start()
{
    // Only the first call lifts the pause; a later one must not undo a pause put on the timer
    // through GetTimer.
    if (m_Started)
        return;
    m_Started = true;
    m_Timer->Pause(false);
}

float PathTurnStep(float speed, float dtMs, float pathRadius)
{
    // Half the distance flown in the frame, divided by the radius. At speed 200, 16 ms and radius
    // 50 the ball flies 3.2 units, and the step is 0.032.
    return 3.14f * speed * std::fabs(dtMs) / (6.28f * pathRadius * 1000.0f);
}

void SteerBallAlongPath(CBall& ball, const qv::misc::Vector<float>& target, float pathRadius, float dtMs)
{
    const qv::misc::Vector<float> v = ball.GetVel();
    const float speed = std::sqrt(v.X * v.X + v.Y * v.Y);
    // Written as a negated comparison so that a NaN speed also leaves here.
    if (dtMs == 0.0f || !(speed > 1e-4f))
        return;
    if (!(pathRadius > 0.0f))
    {
        ball.SetDirection(target.X, target.Y);
        return;
    }
    SteerBall(ball, target, PathTurnStep(speed, dtMs, pathRadius));
}

qv::misc::Vector<float> LoadBonusPicture(qv::graphics::CImage& image, const qv::core::CSettingsGroup& group,
                                         const char* key)
{
    const std::string id = GetDataText(group, key, std::string());
    image.SetTexture(qv::StringA88(id.c_str()), true);
    // An image without a timer, or a missing group, is no error: the picture is still loaded and
    // its size still returned.
    if (qv::core::CTimer* clock = image.GetTimer())
        if (qv::core::CGroupTimer* bonusTimers = FindTimerGroup("bonus_main_timer"))
            clock->SetGroup(bonusTimers);
    unsigned width = 0, height = 0;
    image.GetTextureSize(width, height);
    return qv::misc::Vector<float>(static_cast<float>(width), static_cast<float>(height));
}

bool LoadBonusParticleSystem(CCompositeParticleSystem& system, const std::string& effectId)
{
    const qv::core::CSettingsGroup& definition = FindEffectDefinition(effectId);
    // A missing definition is recognised by the address of the shared empty group, not by its
    // content, so a definition that exists but holds nothing still counts as found.
    if (effectId.empty() || &definition == &qv::core::CSettingsGroup::Empty())
        return false;
    system.Load(definition);
    system.SetTimerGroup(FindTimerGroup("bonus_main_timer"));
    return true;
}

CBoard* AttachedBoard(const CBoardEffect& effect)
{
    CBoard* board = effect.GetBoard();
    if (!board)
        qv::diag::CLog::Instance().Write("game", qv::diag::LogError,
                                         "paddle effect \"%s\" refused: its owner is not the paddle",
                                         effect.GetName().c_str());
    return board;
}

void DrawDebugCross(qv::graphics::CRenderer* renderer, const qv::misc::Vector<float>& at, float halfSize)
{
    if (!renderer)
        return;
    const qv::graphics::Color white;
    renderer->RenderLine(qv::misc::Vector<float>(at.X - halfSize, at.Y - halfSize),
                         qv::misc::Vector<float>(at.X + halfSize, at.Y + halfSize), white);
    renderer->RenderLine(qv::misc::Vector<float>(at.X + halfSize, at.Y - halfSize),
                         qv::misc::Vector<float>(at.X - halfSize, at.Y + halfSize), white);
}

void RegisterPaddleHelperEffects(CEffectsFactory& factory)
{
    // Only creator functions are handed over, so no effect is built here. Each name has to match
    // the one used in the data.
    factory.RegisterEffect("bonus_magnet_effect", &CreateEffectOf<CBonusMagnetEffect>);
    factory.RegisterEffect("aim_ball_effect", &CreateEffectOf<CAimBallEffect>);
    factory.RegisterEffect("balls_magnet_effect", &CreateEffectOf<CBallsMagnetEffect>);
    factory.RegisterEffect("ball_catcher_effect", &CreateEffectOf<CBallCatcherEffect>);
    factory.RegisterEffect("mine_effect", &CreateEffectOf<CMineSetterEffect>);
    factory.RegisterEffect("droid_effect", &CreateEffectOf<CDroidEffect>);
    factory.RegisterEffect("force_field_effect", &CreateEffectOf<CForceFieldlEffect>);
}

} // namespace kd
