#pragma once
// Portals: an entrance swallows a ball that touches it and hands it to the
// exit portal its level description names; the exit holds the ball hidden at
// its centre for the teleport delay, opens, lets it go in its old direction
// (turned by a random spread) with its old speed, stays open a moment and
// closes. After sending a ball the entrance closes and reopens over its reload
// time, during which it ignores balls. A ball waiting in an exit is in the
// level's hidden-ball list, and the exit updates it.
#include <boost/intrusive_ptr.hpp>

#include <string>
#include <vector>

#include "game/scene/CompositeParticleSystem.h"
#include "game/play/bricks/SpecialObject.h"
#include "qv/graphics/Image.h"

namespace kd {

class CBall;

class CEntrancePortal : public CSpecialObject
{
public:
    explicit CEntrancePortal(const std::string& name = std::string());
    ~CEntrancePortal() override;

    void Draw(qv::graphics::CRenderer* renderer) override;
    void DrawShadow(qv::graphics::CRenderer* renderer) override;
    void DoUpdate() override;
    /// Remembers a ball of the level's ball list while ready.
    void OnBallContact(CLevelObject* ball) override;
    /// The exit id from the description's portal parameters, then the base's.
    bool InitFromDescription(const le::SpecialObject& description) override;
    bool LoadTemplate(const qv::core::CSettingsGroup& group) override;

    bool IsBusy() const { return m_Busy != 0; }
    float GetCurrentScale() const { return m_CurrentScale; }
    const std::string& GetExitId() const { return m_ExitId; }

private:
    std::vector<boost::intrusive_ptr<CBall>> m_Balls;
    qv::core::TimerPtr m_Timer;
    float m_Diameter = 10.0f;
    float m_ReloadTime = 1000.0f;
    int32_t m_Busy = 0;
    float m_OpenDiameter = 1.0f;
    float m_CloseDiameter = 1.0f;
    float m_OpenDelay = 700.0f;
    float m_CloseDelay = 700.0f;
    float m_TeleportDelay = 1000.0f;
    std::string m_ExitId;
    qv::graphics::CImage m_Picture;
    qv::misc::Vector<float> m_PictureSize;
    CCompositeParticleSystem m_System;
    std::string m_Sound;
    float m_CurrentScale = 1.0f;
};

class CExitPortal : public CSpecialObject
{
public:
    explicit CExitPortal(const std::string& name = std::string());
    ~CExitPortal() override;

    void Draw(qv::graphics::CRenderer* renderer) override;
    void DrawShadow(qv::graphics::CRenderer* renderer) override;
    void DoUpdate() override;
    bool LoadTemplate(const qv::core::CSettingsGroup& group) override;

    /// Takes the ball over: hidden, held at the exit, turned by the spread;
    /// it leaves `delayMs` from now.
    void ReceiveBall(const boost::intrusive_ptr<CBall>& ball, float delayMs);

    float GetCurrentScale() const { return m_CurrentScale; }
    size_t GetWaitingBalls() const { return m_Queue.size(); }

private:
    struct Waiting
    {
        boost::intrusive_ptr<CBall> ball;
        float release; ///< ms of the exit's timer
    };

    std::vector<Waiting> m_Queue;
    qv::core::TimerPtr m_Timer;
    float m_OpenDiameter = 1.0f;
    float m_CloseDiameter = 1.0f;
    float m_OpenDelay = 700.0f;
    float m_CloseDelay = 700.0f;
    float m_StayOpenDelay = 100.0f;
    float m_OpenCountdown = 0.0f;
    qv::graphics::CImage m_Picture;
    qv::misc::Vector<float> m_PictureSize;
    CCompositeParticleSystem m_System;
    std::string m_Sound;
    float m_ExitBallDirectionSpread = 0.0f;
    float m_CurrentScale = 1.0f;
};

} // namespace kd
