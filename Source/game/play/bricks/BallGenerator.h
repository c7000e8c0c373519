#pragma once
// The ball generator: a ball touching a ready generator, while the level has
// room for another ball, makes it build a copy of that ball at its centre. The
// copy waits there hidden (in the level's hidden-ball list, updated by the
// generator) for the clone time, then leaves in the touching ball's direction
// turned by a random spread, and the generator sleeps until it has reloaded.
// Small translucent ball pictures fly in from a circle around it as
// decoration in every state.
#include <boost/intrusive_ptr.hpp>

#include <array>
#include <string>
#include <vector>

#include "game/scene/CompositeParticleSystem.h"
#include "game/play/bricks/SpecialObject.h"
#include "qv/graphics/Image.h"
#include "qv/misc/Matrix.h"

namespace kd {

class CBall;

class CBallGenerator : public CSpecialObject
{
public:
    enum State
    {
        StateReady = 0,
        StateCreating = 1,
        StateSleeping = 2
    };

    /// A decoration ball flying toward the centre.
    struct RadialBall
    {
        qv::misc::Vector<float> offset;    ///< pixels from the centre
        qv::misc::Vector<float> direction; ///< unit, toward the centre
        float alpha;                       ///< 0..255
        float speed;                       ///< pixels per second
    };

    explicit CBallGenerator(const std::string& name = std::string());
    ~CBallGenerator() override;

    void Draw(qv::graphics::CRenderer* renderer) override;
    void DrawShadow(qv::graphics::CRenderer* renderer) override;
    void DoUpdate() override;
    /// Remembers the ball (only the last one) while ready and below the ball limit.
    void OnBallContact(CLevelObject* ball) override;
    bool LoadTemplate(const qv::core::CSettingsGroup& group) override;

    /// Stops the state systems' emission but the new state's.
    void SetState(int32_t state);
    int32_t GetState() const { return m_State; }
    /// Time in the creating state over the clone time; 0 otherwise.
    float GetCreationProgress() const;

    CBall* GetNewBall() const { return m_NewBall.get(); }
    const std::vector<RadialBall>& GetRadialBalls() const { return m_RadialBalls; }
    float GetCentralAlpha() const { return m_CentralAlpha; }
    int32_t GetMaxBalls() const { return m_MaxBalls; }

private:
    /// Shown plus hidden balls of the level.
    unsigned CountBalls() const;
    void StartCopy(const boost::intrusive_ptr<CBall>& source);
    void ReleaseCopy();
    void UpdateRadialBalls(float stepMs);

    std::vector<boost::intrusive_ptr<CBall>> m_Balls;
    boost::intrusive_ptr<CBall> m_NewBall;
    qv::core::TimerPtr m_StateTimer;
    std::array<qv::graphics::CImage, 3> m_Pictures;              ///< by state
    std::array<CCompositeParticleSystem, 4> m_Systems;           ///< ready, creating, sleeping, regeneration
    float m_Diameter = 10.0f;
    float m_ReloadTime = 2000.0f;
    int32_t m_State = StateReady;
    float m_CloneTime = 1000.0f;
    float m_NewBallDirectionSpread = 0.2f;
    qv::misc::Vector<float> m_EntryDirection;
    qv::misc::Vector<float> m_PictureSize;
    std::vector<RadialBall> m_RadialBalls;
    float m_FirstStartRadius = 25.0f;
    float m_SecondStartRadius = 30.0f;
    float m_EndRadius = 10.0f;
    float m_MinBallAddDelay = 50.0f;
    float m_MaxBallAddDelay = 100.0f;
    float m_MinSpeed = 100.0f;
    float m_MaxSpeed = 200.0f;
    float m_RadialCountdown = 0.0f;
    float m_MinAlpha = 70.0f;
    float m_MaxAlpha = 150.0f;
    float m_CentralBallStartAlpha = 10.0f;
    float m_CentralBallEndAlpha = 255.0f;
    int32_t m_MaxRadialBallsCount = 10;
    qv::core::TimerPtr m_PictureTimer;
    float m_CentralAlpha = 10.0f;
    qv::misc::FloatMatrix m_ExitRotation;
    qv::misc::Vector<float> m_ExitDirection;
    std::string m_Sound;
    std::string m_RestoreSoundName;
    int32_t m_MaxBalls = 30;
};

} // namespace kd
