#pragma once
// The paddle effect that brings a level's ball: after its delay it makes a
// ball from the level's ball template (fading it in when asked to), holds it
// on the paddle while the player moves, and launches it on the next button
// press along the paddle's bounce direction at the difficulty's start speed.
// While the paddle carries it the level does not count the missing ball as
// lost.
#include <boost/intrusive_ptr.hpp>
#include <string>

#include "game/play/paddle/BoardEffect.h"
#include "qv/core/Timer.h"

namespace kd {

class CBall;

class CStartLevelBoardEffect : public CBoardEffect
{
public:
    /// `occurrence`: the new ball materialises with its appearance effect.
    /// The stopwatch starts now, in the timer group "game".
    CStartLevelBoardEffect(bool occurrence, const std::string& name);
    ~CStartLevelBoardEffect() override;

    /// Milliseconds to wait before the ball is made.
    void SetBallDelay(float ms) { m_BallDelay = ms; }
    float GetBallDelay() const { return m_BallDelay; }
    bool GivesOccurrence() const { return m_Occurrence; }

    void Update() override;
    /// Launches the ball it still holds.
    void OnDetach() override;
    void OnMouseMove(const qv::misc::Vector<int>& point) override;
    /// Asks for the launch while a ball is held; ignored before that.
    void OnMouseDown(const qv::misc::Vector<int>& point) override;

    /// 0 waiting to make the ball, 1 holding it, 2 launch asked for.
    int32_t GetState() const { return m_State; }
    /// The held ball; null before it is made and after the launch.
    CBall* GetBall() const { return m_Ball.get(); }

private:
    void CreateBall();
    void PlaceBall();
    void Launch();

    int32_t m_State = 0;
    boost::intrusive_ptr<CBall> m_Ball;
    float m_BallDelay = 0.0f;
    qv::core::TimerPtr m_Timer;
    bool m_Occurrence;
};

} // namespace kd
