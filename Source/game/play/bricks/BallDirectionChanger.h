#pragma once
// kd::CBallDirectionChanger: a rectangular pad laid at an angle. Every ball
// that passes over it is turned to the pad's angle (give or take a random
// spread) and gets a temporary speed boost, the effect named
// "ball_incres_speed_effect"; a ball that already carries that boost is only
// turned, so boosts never stack. Its particle system flares up when a ball
// passes and calms down afterwards. There is no ready or reloading state.
#include <boost/intrusive_ptr.hpp>
#include <string>
#include <vector>

#include "game/scene/CompositeParticleSystem.h"
#include "game/play/paddle/Ball.h"
#include "game/play/bricks/SpecialObject.h"
#include "qv/core/Timer.h"
#include "qv/graphics/Image.h"
#include "qv/misc/Matrix.h"

namespace kd {

class CBall;

class CBallDirectionChanger : public CSpecialObject
{
public:
    explicit CBallDirectionChanger(const std::string& name);
    ~CBallDirectionChanger() override;

    void Draw(qv::graphics::CRenderer* renderer) override;
    void DrawShadow(qv::graphics::CRenderer* renderer) override;
    void DoUpdate() override;
    void OnBallContact(CLevelObject* ball) override;
    bool LoadInstance(const qv::core::CSettingsGroup& group) override;
    bool InitFromDescription(const le::SpecialObject& description) override;
    bool LoadTemplate(const qv::core::CSettingsGroup& group) override;
    void SetRotation(float angle) override;
    void SetSize(float width, float height) override;

    /// The direction balls are sent in, radians.
    float GetDirectionAngle() const { return m_Angle; }
    float GetSpeedIncresKoef() const { return m_SpeedIncresKoef; }
    float GetEmissionTime() const { return m_EmissionTime; }
    /// The emission rate set on the particle system by the last update.
    float GetEmissionRate() const { return m_EmissionRate; }
    const CCompositeParticleSystem& GetParticleSystem() const { return m_ParticleSystem; }

private:
    /// The picture stretched over the body's box and turned with it.
    qv::misc::FloatMatrix GetPictureTransform() const;
    void TurnBall(CBall& ball);

    std::vector<boost::intrusive_ptr<CBall>> m_Balls;
    qv::core::TimerPtr m_Timer;
    qv::graphics::CImage m_Image;
    float m_Angle = 0.0f;
    float m_SpeedIncresKoef = 0.2f;
    float m_EffectTime = 1000.0f;
    float m_SpeedIncTime = 100.0f;
    float m_SpeedDecTime = 100.0f;
    qv::misc::Vector<float> m_ImageSize{0.0f, 0.0f};
    CCompositeParticleSystem m_ParticleSystem;
    float m_MinEmission = 0.0f;
    float m_MaxEmission = 0.0f;
    float m_GoToMinEmissionTime = 1.0f;
    float m_EmissionTime = 0.0f;
    std::string m_Sound;
    float m_BallDirectionSpread = 0.0f;
    float m_EmissionRate = 0.0f;
};

} // namespace kd
