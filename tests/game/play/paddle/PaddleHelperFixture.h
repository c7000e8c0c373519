#pragma once
// The paddle's helper effects in a headless level: a real paddle (small, 100
// pixels wide at (512, 700)) set as the level's paddle, real balls of
// diameter 20 placed and aimed by the test, the effect definitions of
// tests/game/fixtures/paddle_helper_effects.xml, the difficulty constants
// (helpful times x 1), and the sounds the effects play declared on the silent
// audio output. Frames are run piece by piece: timers, paddle, projectiles,
// then the level's effects (finished ones detached), so the level's stage
// machine stays out of the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/intrusive_ptr.hpp>
#include <cmath>
#include <string>
#include <vector>

#include "BoardFixture.h"
#include "game/play/paddle/Ball.h"
#include "game/play/paddle/Board.h"
#include "game/play/world/EffectsFactory.h"
#include "game/play/world/Level.h"

namespace helpertest {

typedef qv::misc::Vector<float> Vec;
typedef qv::misc::Vector<int> IntVec;

/// What the level, the balls and the effects read: room for eight balls,
/// ball sizes, helpful times x 1 at normal (x 2 easy, x 0.5 expert).
inline const std::string kHelperConstants =
    std::string(gametest::kDefaultOptions) + "<icons><offsets bonus_list_offset=\"10 20\"/></icons>"
    "<ball><max_balls value=\"8\"/><sizes tiny=\"10\" small=\"15\" medium=\"20\" big=\"30\" giant=\"40\"/></ball>"
    "<difficulty_levels><green_bonuses_koef easy=\"2\" normal=\"1\" hard=\"1\" expert=\"0.5\"/>"
    "<ball_acceleration normal=\"0\"/><ball_max_speed normal=\"5000\"/><ball_min_speed normal=\"0\"/>"
    "</difficulty_levels>";

class PaddleHelperTest : public boardtest::BoardTest
{
protected:
    void SetUp() override
    {
        boardtest::BoardTest::SetUp();
        const char* any = " max_concurrent_sound_play=\"-1\"/>";
        WriteXml(std::string("<sound id=\"side\" file=\"sounds/long.wav\" volume=\"100\"") + any +
                 "<sound id=\"hit\" file=\"sounds/long.wav\" volume=\"100\"" + any +
                 "<sound id=\"catch\" file=\"sounds/long.wav\" volume=\"100\"" + any +
                 "<sound id=\"magnet_hum\" file=\"sounds/long.wav\" volume=\"100\" repeat=\"-1\"" + any +
                 "<sound id=\"mine_set\" file=\"sounds/long.wav\" volume=\"100\"" + any +
                 "<sound id=\"mine_work\" file=\"sounds/long.wav\" volume=\"100\" repeat=\"-1\"" + any +
                 "<sound id=\"field_bounce\" file=\"sounds/long.wav\" volume=\"100\"" + any);
        LoadTypes();
        gametest::InstallConstants(kHelperConstants + boardtest::BoardConstants());
        Board = MakeBoard();
        Level->SetBoard(Board);
    }
    void TearDown() override
    {
        Board.reset();
        boardtest::BoardTest::TearDown();
    }

    /// A ball of the level, 20 across, at (x, y) flying with `velocity`.
    boost::intrusive_ptr<kd::CBall> AddBall(float x, float y, const Vec& velocity = Vec(0.0f, -300.0f))
    {
        boost::intrusive_ptr<kd::CBall> ball(new kd::CBall(Level.get()));
        ball->SetDiameter(20.0f);
        ball->SetPos(x, y);
        const float speed = std::sqrt(velocity.X * velocity.X + velocity.Y * velocity.Y);
        ball->SetSpeed(speed);
        ball->SetDirection(velocity.X, velocity.Y);
        EXPECT_TRUE(Level->AddBall(ball));
        return ball;
    }

    /// The effect of that definition id, attached to the paddle; null when
    /// the paddle refused it.
    template <class T>
    boost::intrusive_ptr<T> Attach(const std::string& id)
    {
        kd::EffectPtr made = kd::CEffectsFactory::Instance().CreateAndLoadEffect(id);
        boost::intrusive_ptr<T> typed(dynamic_cast<T*>(made.get()));
        EXPECT_TRUE(typed) << id;
        if (!typed || !Board->AddBoardEffect(typed))
            return nullptr;
        return typed;
    }

    /// One frame: `ms` pass, then the paddle with its effects, the level's
    /// projectiles, and the level's effects (finished ones detached first, as
    /// the level's own walk does).
    void Frame(float ms = 20.0f)
    {
        Timers.Tick(ms);
        Board->Update();
        for (const auto& projectile : Level->GetProjectiles())
            projectile->Update();
        std::vector<kd::CEffect*> effects;
        for (auto it = Level->GetEffects(); !it.AtEnd(); it.Next())
            effects.push_back(it.Get());
        for (kd::CEffect* e : effects)
        {
            if (e->IsFinished())
                Level->RemoveEffect(e);
            else
                e->Update();
        }
    }

    /// The level's effects of that kind.
    template <class T>
    std::vector<T*> LevelEffects() const
    {
        std::vector<T*> found;
        for (auto it = Level->GetEffects(); !it.AtEnd(); it.Next())
            if (T* e = dynamic_cast<T*>(it.Get()))
                found.push_back(e);
        return found;
    }

    /// The angle between two directions, in radians.
    static float AngleBetween(const Vec& a, const Vec& b)
    {
        const float dot = (a.X * b.X + a.Y * b.Y) / (std::sqrt(a.X * a.X + a.Y * a.Y) * std::sqrt(b.X * b.X + b.Y * b.Y));
        return std::acos(std::max(-1.0f, std::min(1.0f, dot)));
    }

    gametest::ScopedGroup Effects{"Effects", "paddle_helper_effects.xml"};
    boost::intrusive_ptr<kd::CBoard> Board;
};

} // namespace helpertest
