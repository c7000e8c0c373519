#pragma once
// kd::CBlackHole: a special object that lies dormant until a ball touches it,
// then for "effect_time" ms pulls every brick within "far_distance" toward
// its centre while swirling it around, with a strength that ramps up at the
// start and down at the end; its picture grows and turns while a looping
// sound plays. Afterwards it sleeps for "reload_time" before a ball can wake
// it again. Balls themselves are never pulled.
#include <boost/intrusive_ptr.hpp>
#include <string>
#include <vector>

#include "game/scene/CompositeParticleSystem.h"
#include "game/play/paddle/Ball.h"
#include "game/services/SoundPlayer.h"
#include "game/play/bricks/SpecialObject.h"
#include "qv/core/Timer.h"
#include "qv/graphics/Image.h"

namespace kd {

class CBall;

class CBlackHole : public CSpecialObject
{
public:
    enum State
    {
        StateReady = 0,
        StateActive = 1,
        StateSleeping = 3
    };

    explicit CBlackHole(const std::string& name);
    ~CBlackHole() override;

    void Draw(qv::graphics::CRenderer* renderer) override;
    /// The hole casts no shadow.
    void DrawShadow(qv::graphics::CRenderer* renderer) override;
    void DoUpdate() override;
    void OnBallContact(CLevelObject* ball) override;
    bool InitFromDescription(const le::SpecialObject& description) override;
    bool LoadTemplate(const qv::core::CSettingsGroup& group) override;

    int GetState() const { return m_State; }
    float GetIntensity() const { return m_Intensity; }
    float GetPictureSize() const { return m_PictureSize; }
    float GetPictureAngle() const { return m_PictureAngle; }
    bool IsCounterClockwise() const { return m_CounterClockwise; }
    /// The handle of the looping sound while the hole is awake; null otherwise.
    const CSoundHandle* GetActiveSound() const { return m_ActiveSound.get(); }
    qv::core::CTimer* GetTimer() const { return m_Timer.get(); }
    const CCompositeParticleSystem& GetParticleSystem() const { return m_ParticleSystem; }

private:
    void Wake();
    void GoToSleep();
    void PullBricks(float step);

    std::vector<boost::intrusive_ptr<CBall>> m_Balls;
    qv::core::TimerPtr m_Timer;
    float m_Diameter = 10.0f;
    int m_State = StateReady;
    float m_ReloadTime = 2000.0f;
    float m_FarDistance = 200.0f;
    float m_NearDistance = 50.0f;
    float m_FarCenterSpeed = 2.0f;
    float m_NearCenterSpeed = 2.0f;
    float m_FarRadialSpeed = 150.0f;
    float m_NearRadialSpeed = 240.0f;
    float m_ActivePictureSize = 90.0f;
    float m_IdlePictureSize = 40.0f;
    float m_Intensity = 0.0f;
    float m_ActivateTime = 5000.0f;
    float m_GoSleepTime = 5000.0f;
    float m_EffectTime = 20000.0f;
    float m_BrickRotationSpeed = 2.0f;
    bool m_CounterClockwise = true;
    qv::graphics::CImage m_Image;
    qv::misc::Vector<float> m_ImageSize{0.0f, 0.0f}; ///< W and H
    float m_PictureAngle = 0.0f;
    float m_ImageRadialSpeed = 0.0f;
    std::string m_Sound;
    std::string m_ActiveSoundName;
    SoundOwner m_ActiveSound;
    CCompositeParticleSystem m_ParticleSystem;
    bool m_FadePending = false;
    float m_PictureSize = 40.0f;
};

} // namespace kd
