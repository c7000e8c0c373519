#pragma once
// Bonus effects on real balls: the playfield fixture's level (1024 x 768,
// six bricks, the "standard" ball template, sizes 20 / 25 / 30 / 40 / 50 with
// masses 0.5 ... 2) with difficulty values that make the numbers easy to
// follow (no acceleration of the ball's own, speed limits 250...600,
// duration factors 1 unless a test sets them), the brick templates "red"
// (box 50 x 26), "round" (circle 30) and "wedge" (triangle 40 wide) for the
// campaign's bonus bricks, and the effect descriptions of
// fixtures/ball_bonus_effects.xml.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "PlayfieldFixture.h"
#include "game/play/paddle/Ball.h"
#include "game/play/bricks/Brick.h"
#include "game/play/world/EffectsFactory.h"
#include "game/campaign/KDSettings.h"
#include "qv/misc/GamePack.h"
#include "support/TestPaths.h"

namespace ballfx {

typedef qv::misc::Vector<float> Vec;

inline const char* kBonusBrickTemplates =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<KDSettings><setting id=\"classic\"><BrickTemplates>"
    "<brick_template id=\"red\" shape=\"0\" size=\"50 26\" max_hp=\"1\" score=\"10\"/>"
    "<brick_template id=\"round\" shape=\"2\" size=\"30 30\" max_hp=\"1\" score=\"10\"/>"
    "<brick_template id=\"wedge\" shape=\"1\" size=\"40 34\" max_hp=\"1\" score=\"10\"/>"
    "</BrickTemplates></setting></KDSettings>\n";

class BallBonusFixture : public playfieldtest::PlayfieldFixture
{
protected:
    void SetUp() override
    {
        PlayfieldFixture::SetUp();
        InstallDifficulty("1", "1");
        gametest::InstallGroup("Effects", gametest::ReadFile(std::string(qvtest::SourceDir()) +
                                                             "/tests/game/fixtures/ball_bonus_effects.xml"));
        // The bonus brick templates, read from the working folder the sound
        // environment made.
        qv::misc::CGamePack::Reopen(nullptr);
        if (FILE* f = std::fopen("properties/settings.xml", "wb"))
        {
            std::fputs(kBonusBrickTemplates, f);
            std::fclose(f);
        }
        kd::CKDSettings::Instance().Load();
    }
    void TearDown() override
    {
        kd::CKDSettings::Instance().Clear();
        PlayfieldFixture::TearDown();
    }

    /// The difficulty table with those duration factors; balls made later read it.
    static void InstallDifficulty(const std::string& green, const std::string& red)
    {
        gametest::InstallConstants(
            playfieldtest::InsertInto(leveltest::kLevelConstants, "ball", playfieldtest::kBallConstants) +
            bricktest::kBrickConstants +
            "<difficulty_levels><ball_acceleration normal=\"0\"/><ball_max_speed normal=\"600\"/>"
            "<ball_min_speed normal=\"250\"/><green_bonuses_koef normal=\"" + green +
            "\"/><red_bonuses_koef normal=\"" + red + "\"/></difficulty_levels>");
    }

    /// A real ball at `pos` flying at `vel`, in the level.
    boost::intrusive_ptr<kd::CBall> AddBall(const Vec& pos, const Vec& vel)
    {
        boost::intrusive_ptr<kd::CBall> ball = MakeBall(pos.X, pos.Y);
        if (vel.X == 0.0f && vel.Y == 0.0f)
            ball->SetSpeed(0.0f);
        else
            Launch(*ball, vel.X, vel.Y);
        return ball;
    }

    /// The description of that id, made and loaded by the factory, as `T`.
    template <class T>
    boost::intrusive_ptr<T> Effect(const std::string& id)
    {
        kd::EffectPtr made = kd::CEffectsFactory::Instance().CreateAndLoadEffect(id);
        boost::intrusive_ptr<T> effect(dynamic_cast<T*>(made.get()));
        EXPECT_TRUE(effect) << id;
        return effect;
    }

    /// Frames of `step` ms for `ms`: the timers first, then the ball with its
    /// effects (no physics step, so the ball stays where it is).
    void RunBall(kd::CBall& ball, float ms, float step)
    {
        for (float t = 0.0f; t < ms; t += step)
        {
            Timers.Tick(step);
            ball.Update();
        }
    }

    bool InLevel(const kd::CBrick* brick) const
    {
        for (const auto& b : Level->GetBricks())
            if (b.get() == brick)
                return true;
        return false;
    }

    /// Empties the level and gives it its playfield again.
    void ClearLevel()
    {
        Bricks.clear();
        Level->Clear();
        Level->SetRect(qv::misc::Rect<float>(0.0f, 0.0f, playfieldtest::kWidth, playfieldtest::kHeight));
    }
};

} // namespace ballfx
