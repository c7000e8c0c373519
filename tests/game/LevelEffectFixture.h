#pragma once
// A headless level for the level-wide bonus effects: the level fixture with
// effect descriptions installed under "Effects", the difficulty values the
// effects read, and helpers that count the level's effects of one kind.
#include <gtest/gtest.h>

#include <string>

#include "BallVelocity.h"
#include "LevelFixture.h"
#include "game/services/Difficulty.h"
#include "game/play/world/EffectsFactory.h"

namespace leveltest {

class LevelEffectFixture : public LevelFixture
{
protected:
    void SetUp() override
    {
        LevelFixture::SetUp();
        // A brick the player still has to break keeps the level in play, so
        // the level's own end does not take over the balls' speed.
        Keeper = Make<kd::CBrick>();
        Keeper->SetPos(2000.0f, 2000.0f);
        Level->AddBrick(Keeper);
    }

    /// `effects` is the inner text of "Effects"; `difficulty` extra children
    /// of Constants "difficulty_levels" (green and red factors 1 by default).
    void Install(const std::string& effects,
                 const std::string& difficulty = "<green_bonuses_koef normal=\"1\"/><red_bonuses_koef normal=\"1\"/>")
    {
        gametest::InstallConstants(kLevelConstants + "<difficulty_levels>" + difficulty + "</difficulty_levels>");
        gametest::InstallGroup("Effects", "<Effects>" + effects + "</Effects>");
        kd::CDifficulty::Instance().SetDifficultyLevel(kd::CDifficulty::DifficultyNormal);
    }

    kd::EffectPtr Create(const std::string& id) { return kd::CEffectsFactory::Instance().CreateAndLoadEffect(id); }

    /// The level's attached effects of kind T.
    template <class T>
    size_t CountEffects() const
    {
        size_t n = 0;
        for (auto it = Level->GetEffects(); !it.AtEnd(); it.Next())
            n += dynamic_cast<T*>(it.Get()) != nullptr;
        return n;
    }

    template <class T>
    T* FindEffect() const
    {
        for (auto it = Level->GetEffects(); !it.AtEnd(); it.Next())
            if (T* e = dynamic_cast<T*>(it.Get()))
                return e;
        return nullptr;
    }

    /// A visible ball of the level at `at` flying with `vel`.
    boost::intrusive_ptr<ProbeBall> AddBall(const std::string& name, float x, float y, float vx = 0.0f,
                                            float vy = 0.0f)
    {
        auto ball = Make<ProbeBall>(name);
        ball->SetPos(x, y);
        SetVelocity(*ball, vx, vy);
        Level->AddBall(ball);
        return ball;
    }

    /// The ball's stored velocity (a zero velocity leaves the ball at rest).
    static void SetVelocity(kd::CBall& ball, float vx, float vy) { gametest::SetBallVelocity(ball, vx, vy); }

    boost::intrusive_ptr<kd::CBrick> Keeper;
};

} // namespace leveltest
