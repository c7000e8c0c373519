#pragma once
// kd::CBallTransformer: hands a ball effect to the first ball that touches it
// while it is charged, then recharges for "reload_time" ms. The effect is the
// definition "<ball_effect_id>_impl" of the effects factory, limited to the
// transformer's "time". While charged an active-mode particle system plays,
// while recharging a sleep-mode one; a third, the regeneration system,
// restarts each time it is charged again.
#include <boost/intrusive_ptr.hpp>
#include <string>
#include <vector>

#include "game/scene/CompositeParticleSystem.h"
#include "game/play/paddle/Ball.h"
#include "game/play/bricks/SpecialObject.h"
#include "qv/core/Timer.h"
#include "qv/graphics/Image.h"

namespace kd {

class CBall;

class CBallTransformer : public CSpecialObject
{
public:
    explicit CBallTransformer(const std::string& name);
    ~CBallTransformer() override;

    void Draw(qv::graphics::CRenderer* renderer) override;
    void DrawShadow(qv::graphics::CRenderer* renderer) override;
    void DoUpdate() override;
    void OnBallContact(CLevelObject* ball) override;
    bool LoadTemplate(const qv::core::CSettingsGroup& group) override;
    using CSpecialObject::SetPosition;
    /// Moves the body and the three particle systems.
    void SetPosition(float x, float y) override;

    /// Charged: the next ball that touches it gets the effect.
    bool IsActive() const { return m_Active; }
    qv::core::CTimer* GetTimer() const { return m_Timer.get(); }
    const CCompositeParticleSystem& GetActiveModeSystem() const { return m_ActiveModeSystem; }
    const CCompositeParticleSystem& GetSleepModeSystem() const { return m_SleepModeSystem; }
    const CCompositeParticleSystem& GetRegenerationSystem() const { return m_RegenerationSystem; }

private:
    /// Gives the ball the effect; false (and nothing spent) when the effect
    /// does not exist.
    bool Transform(CBall& ball);

    std::vector<boost::intrusive_ptr<CBall>> m_Balls;
    qv::core::TimerPtr m_Timer;
    CCompositeParticleSystem m_ActiveModeSystem;
    CCompositeParticleSystem m_SleepModeSystem;
    CCompositeParticleSystem m_RegenerationSystem;
    qv::graphics::CImage m_Image;
    std::string m_BallEffectId;
    std::string m_ActiveModeSystemId;
    std::string m_SleepModeSystemId;
    std::string m_RegenerationSystemId;
    float m_Diameter = 10.0f;
    float m_ReloadTime = 2000.0f;
    bool m_Active = true;
    qv::misc::Vector<float> m_ImageSize{0.0f, 0.0f};
    std::string m_Sound;
    std::string m_RestoreSoundName;
    float m_Time = 10000.0f;
};

} // namespace kd
