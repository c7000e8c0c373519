#pragma once
// The force field: a timed paddle effect that raises two glowing walls from
// the ends of the paddle up to the top of the level. A ball above the paddle
// inside a border zone next to a wall is pushed back inwards: flying into the
// wall it is reflected (with a sound), flying along it it is turned towards a
// 45-degree diagonal away from the wall. The walls are a stretched picture
// with a particle system in front of each. (The class name's spelling is the
// one scripts and data have always used.)
#include <string>

#include "game/play/paddle/BoardEffect.h"
#include "game/scene/CompositeParticleSystem.h"
#include "game/scene/TimerEffect.h"
#include "qv/graphics/Image.h"
#include "qv/misc/Vector.h"

namespace kd {

/// What the field does to one ball this frame.
struct ForceFieldPush
{
    bool Reflect = false;                     ///< direction := (-vx, vy), and the sound plays
    bool Turn = false;                        ///< turn towards Target by the frame's step
    qv::misc::Vector<float> Target{0.0f, 0.0f};
};

/// The field's rule for a ball at `position` of diameter `diameter` flying
/// with `velocity`, the paddle spanning `left`..`right` with its top at
/// `top`: only a ball strictly between the ends and above the top is pushed;
/// the left zone is tested first, the right zone after it and decides the
/// turn when both apply.
ForceFieldPush ForceFieldRule(float left, float right, float top, float borderWidth,
                              const qv::misc::Vector<float>& position, float diameter,
                              const qv::misc::Vector<float>& velocity);

class CForceFieldlEffect : public CBoardEffect
{
public:
    explicit CForceFieldlEffect(const std::string& name);
    ~CForceFieldlEffect() override;

    /// The keys in their order; the duration is scaled by
    /// "green_bonuses_koef" right after "time" is read. Then the base. True.
    bool Load(const qv::core::CSettingsGroup& group) override;
    /// The walls and their particle systems, under the paddle.
    void PreRender(qv::graphics::CRenderer* renderer) override;
    /// Counts down; pushes the balls in the zones; moves the particle systems.
    void Update() override;
    /// A running field of this name takes the time instead; otherwise the
    /// icon shows and the emitters are sized from the paddle.
    bool OnAttach() override;

    /// Remaining milliseconds.
    float GetTime() const { return m_Countdown.GetTimer()->GetTime(); }
    void AddTime(float ms) { m_Countdown.GetTimer()->SetTime(GetTime() + ms); }
    float GetBorderWidth() const { return m_BorderWidth; }
    const CCompositeParticleSystem& GetLeftSystem() const { return m_LeftSystem; }
    const CCompositeParticleSystem& GetRightSystem() const { return m_RightSystem; }

private:
    CCountdownTimer m_Countdown;
    float m_BorderWidth = 50.0f;
    float m_BallRotationSpeed = 1.0f;
    CCompositeParticleSystem m_LeftSystem;
    CCompositeParticleSystem m_RightSystem;
    qv::graphics::CImage m_Picture;
    qv::misc::Vector<float> m_PictureOffset{0.0f, 0.0f};
    qv::misc::Vector<float> m_PictureSize{0.0f, 0.0f};
    float m_ParticleSystemWidth = 0.0f;
    float m_ParticleOffsets[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    qv::misc::Vector<float> m_EmitterSize{0.0f, 0.0f};
    float m_AttachOffsets[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float m_WallOverhang = 10.0f;
    std::string m_Sound;
};

} // namespace kd
