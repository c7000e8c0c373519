#pragma once
// Two timed level-wide bonuses that act on every ball while they last:
// balloons turn every ball's flight, a little each frame, towards straight
// up; gravitation makes every ball pull (or, with negative forces, push) the
// bricks around it at a fixed period. Both draw a particle system at every
// ball, show a bonus icon with the seconds left, lengthen a running effect of
// their name instead of running twice and end when all balls are lost.
#include <string>

#include "game/play/world/BonusIconPanel.h"
#include "game/scene/CompositeParticleSystem.h"
#include "game/play/paddle/RadialForce.h"
#include "game/scene/TimerEffect.h"
#include "qv/graphics/Image.h"
#include "qv/misc/Vector.h"

namespace kd {

class CLevel;

class CBalloonsEffect : public CTimerEffect
{
public:
    explicit CBalloonsEffect(const std::string& name);
    ~CBalloonsEffect() override;

    bool Load(const qv::core::CSettingsGroup& group) override;
    /// The balloon particles at every ball, scaled to its size.
    void PostRender(qv::graphics::CRenderer* renderer) override;
    void Update() override;
    /// The time scaled by "green_bonuses_koef"; a running balloons effect of
    /// this name takes it instead.
    bool OnAttach() override;
    void OnDetach() override;

    /// `direction` (unit) turned by `angle` radians towards (0, -1); beyond
    /// 3.1415 straight up.
    static qv::misc::Vector<float> TurnUp(const qv::misc::Vector<float>& direction, float angle);

private:
    float m_TurnSpeed = 0.0f;
    qv::misc::Vector<float> m_Offset{0.0f, 0.0f};
    float m_ReferenceDiameter = 0.0f;
    qv::graphics::CImage m_Image;
    IconObjectPtr m_Icon;
    CCompositeParticleSystem m_Particles;
};

class CGravitationBallEffect : public CTimerEffect
{
public:
    enum Kind
    {
        KindOther = 0,
        KindRed = 1,
        KindGreen = 2
    };

    explicit CGravitationBallEffect(const std::string& name);
    ~CGravitationBallEffect() override;

    bool Load(const qv::core::CSettingsGroup& group) override;
    void PostRender(qv::graphics::CRenderer* renderer) override;
    void Update() override;
    /// The time scaled by "red_bonuses_koef" (red), "green_bonuses_koef"
    /// (green) or not at all; a running effect of this name takes it instead;
    /// the rival of the pair gravitation / anti-gravitation is ended.
    bool OnAttach() override;
    void OnDetach() override;

    int32_t GetKind() const { return m_Kind; }
    const CForceApplier& GetForce() const { return m_Force; }

private:
    int32_t m_Kind = KindOther;
    CForceApplier m_Force;
    IconObjectPtr m_Icon;
    CCompositeParticleSystem m_Particles;
};

} // namespace kd
