#pragma once
// A new ball materialising on the paddle: a pre-creation particle effect
// plays while the ball is still invisible, then the ball (and its shadow)
// fades in over the creation time between particles drawn below and above
// it. Settings come from the constants' "ball"/"creation" group.
#include "game/scene/CompositeParticleSystem.h"
#include "game/scene/Effect.h"
#include "qv/core/Timer.h"
#include "qv/graphics/Color.h"

namespace kd {

class CBallOccurrenceEffect : public CEffect
{
public:
    /// Named "ball_creation_effect"; its stopwatch runs from here, in the
    /// timer group "occurrence_timer".
    CBallOccurrenceEffect();
    ~CBallOccurrenceEffect() override;

    /// The pre-draw particles, then the ball's colour with the fade's alpha.
    void PreRender(qv::graphics::CRenderer* renderer) override;
    /// The colour back, then the post-draw particles.
    void PostRender(qv::graphics::CRenderer* renderer) override;
    void PreRenderShadow(qv::graphics::CRenderer* renderer) override;
    void Update() override;

    /// Hands copies of both particle systems, emission stopped, to the ball's
    /// level to play out (below and above the ball); nothing without a level.
    void DropParticles();

    /// 0 pre-creation, 1 fading in.
    int32_t GetPhase() const { return m_Phase; }
    /// The ball's drawing alpha, 0 to 255.
    float GetAlpha() const { return m_Alpha; }
    float GetCreationTime() const { return m_CreationTime; }
    float GetPreCreationTime() const { return m_PreCreationTime; }
    const CCompositeParticleSystem& GetPreDrawParticles() const { return m_PreDraw; }
    const CCompositeParticleSystem& GetPostDrawParticles() const { return m_PostDraw; }

private:
    CCompositeParticleSystem m_PreDraw;
    CCompositeParticleSystem m_PostDraw;
    int32_t m_Phase = 0;
    qv::core::TimerPtr m_Timer;
    float m_PreCreationTime = 0.0f;
    float m_CreationTime = 0.0f;
    float m_Alpha = 0.0f;
    qv::graphics::Color m_SavedColor;
};

} // namespace kd
