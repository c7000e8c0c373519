#pragma once
// The opening of a level, staged by two effects the level attaches to itself:
// the bricks creation fades the bricks, special objects and level images in
// one after another along a sweep from a level build template and then lets
// the level-object animations speed up; the paddle creation slides the
// paddle up from below into place and then gives it the effect that brings
// the first ball.
#include <boost/intrusive_ptr.hpp>
#include <string>
#include <vector>

#include "game/scene/Effect.h"
#include "qv/core/Timer.h"
#include "qv/misc/Vector.h"

namespace kd {

class CBoard;
class CBrickOccurrenceEffect;

class CBricksCreationEffect : public CEffect
{
public:
    /// One object of the sweep: its distance along the sweep, the delay its
    /// fade-in got and the fade-in itself.
    struct Appearance
    {
        float Distance;
        float Delay;
        boost::intrusive_ptr<CBrickOccurrenceEffect> Effect;
    };

    /// `random`: pick one of the level build templates at random instead of
    /// `buildTemplate`.
    CBricksCreationEffect(bool random, const std::string& buildTemplate, const std::string& name);
    ~CBricksCreationEffect() override;

    /// Needs the level as owner. Gives every object its fade-in and stops the
    /// level-object animations.
    bool OnAttach() override;
    /// Waits out the appearance time, then ramps the animations up.
    void Update() override;
    /// Ends every fade-in still running and lets the animations run.
    void OnDetach() override;

    /// 0 objects appearing, 1 animations starting, 2 done.
    int32_t GetStage() const { return m_Stage; }
    /// The template the sweep was read from (empty when none was found).
    const std::string& GetTemplateId() const { return m_TemplateId; }
    const std::vector<Appearance>& GetAppearances() const { return m_Appearances; }
    float GetAppearanceTime() const { return m_AppearanceTime; }
    float GetStartAnimationTime() const { return m_StartAnimationTime; }
    float GetFadeTime() const { return m_FadeTime; }

private:
    void CollectAppearances(const qv::core::CSettingsGroup& buildTemplate);
    static void SetAnimationSpeed(int speedPerMille);

    int32_t m_Stage = 0;
    qv::core::TimerPtr m_Timer;
    std::vector<Appearance> m_Appearances;
    std::string m_TemplateId;
    bool m_Random;
    float m_StartAnimationTime = 1.0f;
    float m_AppearanceTime = 1.0f;
    float m_FadeTime = 1.0f;
};

class CBoardCreationEffect : public CEffect
{
public:
    /// How far below its rest position the paddle starts, and the times of
    /// the three steps (ms).
    static constexpr float StartOffsetY = 200.0f;
    static constexpr float FirstWait = 1.0f;
    static constexpr float SlideTime = 1000.0f;
    static constexpr float SecondWait = 1.0f;

    explicit CBoardCreationEffect(const std::string& name);
    ~CBoardCreationEffect() override;

    /// Needs the level as owner: builds the paddle from the level's paddle
    /// template (not yet in the level).
    bool OnAttach() override;
    void Update() override;
    /// A creation cut short still hands the paddle over, puts it in place and
    /// gives it the level-start effect (without the ball's fade-in).
    void OnDetach() override;

    /// 0 waiting, 1 sliding, 2 settling, 3 done.
    int32_t GetStage() const { return m_Stage; }
    CBoard* GetBoard() const { return m_Board.get(); }
    float GetBallDelay() const { return m_BallDelay; }
    qv::misc::Vector<float> GetRestPosition() const;

private:
    void HandOver();
    void GiveStartEffect(bool occurrence, float ballDelay);
    void Place(float b);

    int32_t m_Stage = 0;
    qv::core::TimerPtr m_Timer;
    boost::intrusive_ptr<CBoard> m_Board;
    float m_RestX = 0.0f;
    float m_RestY = 0.0f;
    float m_BallDelay = 0.0f;
};

} // namespace kd
