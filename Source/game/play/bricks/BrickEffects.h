#pragma once
// The effects that act on one brick: the visual effects of its data (drawn
// by their renderers, which may animate the brick's colour, place, size and
// turn), the gem drop, phasing, scripted moves, turns and pushes over time,
// a particle system on the brick, the drawn link of a connection, and the
// fade-in of a freshly built brick. Every one has the brick as its owner;
// the scripted ones refuse any other owner.
#include <boost/intrusive_ptr.hpp>
#include <string>

#include "game/scene/CompositeParticleSystem.h"
#include "game/scene/Effect.h"
#include "game/scene/EffectData.h"
#include "game/scene/EffectRenderers.h"
#include "qv/core/Timer.h"
#include "qv/graphics/Image.h"
#include "qv/misc/Vector.h"

namespace kd {

class CBrick;
class CLevelObject;

/// The values a brick's data effects exchange with their renderer.
EffectRenderParams GetBrickRenderParams(const CBrick& brick);

class CBrickDataEffect : public CEffect
{
public:
    CBrickDataEffect(const EffectDataPtr& data, const std::string& name);
    ~CBrickDataEffect() override;

    void PreRender(qv::graphics::CRenderer* renderer) override;
    void PostRender(qv::graphics::CRenderer* renderer) override;
    void PreRenderShadow(qv::graphics::CRenderer* renderer) override;
    void PostRenderShadow(qv::graphics::CRenderer* renderer) override;
    /// The renderer's update; its rotation, and any change of colour, place
    /// or size, go back to the brick. Finished when the level refused the
    /// renderer's particles.
    void Update() override;
    /// Bricks only; refused when the level's limits refuse the renderer's
    /// particles.
    bool OnAttach() override;

    CBaseEffectRenderer* GetRenderer() const { return m_Renderer.get(); }

protected:
    CBrick& Brick() const;

    EffectRendererPtr m_Renderer;
};

class CGemBrickEffect : public CBrickDataEffect
{
public:
    /// Reads the gem speeds and direction from the Constants group "gems".
    CGemBrickEffect(const EffectDataPtr& data, const std::string& name);

    /// Launches a gem from the brick into its level.
    void OnOwnerDestroyed() override;

private:
    float m_MinSpeed = 0.0f;
    float m_MaxSpeed = 0.0f;
    float m_Direction = 0.0f;
    float m_Spread = 0.0f;
};

class CBrickPhasingEffect : public CBrickDataEffect
{
public:
    CBrickPhasingEffect(const EffectDataPtr& data, const std::string& name);

    /// The renderer's colour goes to the brick; while the renderer is hidden
    /// the brick ignores balls.
    void Update() override;
};

/// Base of the scripted effects: a timer in "animation_timer" that runs from
/// attachment, a rival of the same name finished on attachment, bricks only.
class CBrickTimedEffect : public CEffect
{
public:
    ~CBrickTimedEffect() override;

protected:
    CBrickTimedEffect(const std::string& name, float duration);
    /// Finishes the same-named rival, refuses non-bricks, stops the brick's
    /// animation and starts the timer; the brick or null when refused.
    CBrick* AttachToBrick();
    CBrick& Brick() const;
    /// Elapsed time over the duration, in [0, 1]; marks the effect finished
    /// once the duration is reached.
    float Progress();

    float m_Duration;
    qv::core::TimerPtr m_Timer;
};

class CBrickMoveEffect : public CBrickTimedEffect
{
public:
    CBrickMoveEffect(const std::string& name, float targetX, float targetY, float duration);

    void Update() override;
    bool OnAttach() override;

private:
    qv::misc::Vector<float> m_Start{0.0f, 0.0f};
    qv::misc::Vector<float> m_Target;
};

class CBrickRotateEffect : public CBrickTimedEffect
{
public:
    CBrickRotateEffect(const std::string& name, float centreX, float centreY, float angle, float duration,
                       bool turnBrick);

    void Update() override;
    bool OnAttach() override;

private:
    qv::misc::Vector<float> m_Start{0.0f, 0.0f};
    qv::misc::Vector<float> m_Centre;
    float m_Angle;
    bool m_TurnBrick;
    float m_StartAngle = 0.0f;
};

class CBrickApplyForceOverTimeEffect : public CBrickTimedEffect
{
public:
    /// A period of 0 means 5 ms. The timer counts the duration down.
    CBrickApplyForceOverTimeEffect(const std::string& name, float forceX, float forceY, int32_t period,
                                   float duration);

    /// The force grows with every whole period elapsed since the start.
    void Update() override;
    bool OnAttach() override;

private:
    float m_ForceX;
    float m_ForceY;
    int32_t m_Period;
};

class CBrickParticleSystem : public CEffect
{
public:
    /// The composite of the Effects definition with that "id" (empty when
    /// there is none), timed by "visual_effects_timer".
    CBrickParticleSystem(const std::string& effectId, const std::string& name);

    void PreRender(qv::graphics::CRenderer*) override {}
    void PostRender(qv::graphics::CRenderer* renderer) override;
    /// Follows the brick; finished once every sub-system is dead.
    void Update() override;
    /// Live particles play out in the brick's level.
    void OnDetach() override;

    CCompositeParticleSystem& GetParticles() { return m_Particles; }

private:
    CCompositeParticleSystem m_Particles;
};

class CBrickConnectionEffect : public CEffect
{
public:
    CBrickConnectionEffect(const boost::intrusive_ptr<CLevelObject>& other, const qv::misc::Vector<float>& anchor,
                           const qv::String<char, 88>& imageId);

    /// The link's picture at the anchor, turning and moving with the brick.
    void PostRender(qv::graphics::CRenderer* renderer) override;
    /// Finished once the other brick is dead.
    void Update() override;
    bool OnAttach() override;

    const qv::misc::Vector<float>& GetAnchor() const { return m_Anchor; }
    CLevelObject* GetOther() const { return m_Other.get(); }

private:
    boost::intrusive_ptr<CLevelObject> m_Other;
    qv::graphics::CImage m_Picture;
    qv::misc::Vector<float> m_Anchor;
};

class CBrickOccurrenceEffect : public CEffect
{
public:
    /// Waits `delay` ms, then fades the brick in over `duration` ms; its
    /// timer runs in "occurrence_timer".
    CBrickOccurrenceEffect(float delay, float duration);
    ~CBrickOccurrenceEffect() override;

    void PreRender(qv::graphics::CRenderer* renderer) override;
    void PreRenderShadow(qv::graphics::CRenderer* renderer) override;
    void Update() override;

    float GetAlpha() const { return m_Alpha; }
    bool IsDone() const { return m_Done; }

private:
    void ApplyAlpha(qv::graphics::CRenderer* renderer) const;

    int32_t m_Phase = 0;
    qv::core::TimerPtr m_Timer;
    float m_Delay;
    float m_Duration;
    float m_Alpha = 0.0f;
    bool m_Done = false;
};

} // namespace kd
