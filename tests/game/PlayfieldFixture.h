#pragma once
// A real level to play in, headless: a 1024 x 768 playfield with its walls
// in the physics world, a grid of six real bricks, the game's timer tree and
// the sound output ticked by hand, scripted random draws, and the data a
// ball and a paddle are built from ("ball_template" and "board_template" with
// id "standard", the "ball" and "difficulty_levels" constants, a trail and a
// spark effect). Tests step it frame by frame with Frame(), which runs the
// game's order: timers, physics step and its events, the level's update.
//
//   class MyTest : public playfieldtest::PlayfieldFixture {};
//   TEST_F(MyTest, ...) { auto ball = MakeBall(); Launch(*ball, 0, -400); Frame(); ... }
//
// Difficulty "normal" (the start level) reads: acceleration 100 px/s per
// second, speeds 300..600 px/s; sizes 20/25/30/40/50 px. Sounds declared:
// "ball_lost" (the ball's lose sound), "hit_one"/"hit_two"/"hit_many" (brick
// hits), "hard_side", "ding".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BallVelocity.h"
#include "BrickFixture.h"
#include "GameplayFixture.h"
#include "LevelFixture.h"
#include "TestTextures.h"
#include "game/play/paddle/Ball.h"
#include "game/play/bricks/Brick.h"
#include "game/services/Difficulty.h"
#include "game/services/GameHelpers.h"
#include "game/play/world/Level.h"
#include "game/play/world/Physics.h"
#include "qv/core/Settings.h"
#include "support/sound/SoundTestEnv.h"

namespace playfieldtest {

typedef qv::misc::Vector<float> Vec;

const float kWidth = 1024.0f;
const float kHeight = 768.0f;

/// What the "ball" constants group holds beside the level's own entries.
inline const char* kBallConstants =
    "<ball_texture_full_rotation_time value=\"1000\"/><stop_ball_full_rotation_time value=\"500\"/>"
    "<anim_k_mult value=\"1\"/><anim_k_incres value=\"0\"/>"
    "<anim_k_max_limit_by_size tiny=\"4\" small=\"4\" medium=\"3\" big=\"2\" giant=\"2\"/>"
    "<sizes tiny=\"20\" small=\"25\" medium=\"30\" big=\"40\" giant=\"50\"/>"
    "<mass tiny=\"0.5\" small=\"0.75\" medium=\"1\" big=\"1.5\" giant=\"2\"/>"
    "<sounds lose=\"ball_lost\"/>";

inline const char* kDifficultyConstants =
    "<difficulty_levels>"
    "<ball_acceleration easy=\"50\" normal=\"100\" hard=\"150\" expert=\"200\"/>"
    "<ball_max_speed easy=\"500\" normal=\"600\" hard=\"700\" expert=\"800\"/>"
    "<ball_min_speed easy=\"250\" normal=\"300\" hard=\"350\" expert=\"400\"/>"
    "<green_bonuses_koef easy=\"1.5\" normal=\"1\" hard=\"0.75\" expert=\"0.5\"/>"
    "<red_bonuses_koef easy=\"0.5\" normal=\"1\" hard=\"1.25\" expert=\"1.5\"/>"
    "</difficulty_levels>";

/// The templates of the ball and the paddle every campaign names by default.
inline const char* kTemplates =
    "<Templates>"
    "<ball_template id=\"standard\" image=\"fx_anim\" flare_image=\"fx_still\" vel=\"0 -300\""
    " light_inner_circle=\"0.5\" light_outer_circle=\"2\" light_color=\"#255 200 220 255\""
    " trail_effect=\"ball_trail\" spark_effect=\"ball_spark\"/>"
    "<board_template id=\"standard\" left_side_image=\"fx_still\" left_side_image_top=\"fx_still\""
    " right_side_image=\"fx_still\" right_side_image_top=\"fx_still\" flame_image=\"bg_spark\" size=\"medium\">"
    "<states>"
    "<state id=\"giant\" image=\"fx_anim\" image_top=\"fx_anim\" width=\"200\"/>"
    "<state id=\"big\" image=\"fx_anim\" image_top=\"fx_anim\" width=\"160\"/>"
    "<state id=\"medium\" image=\"fx_anim\" image_top=\"fx_anim\" width=\"120\"/>"
    "<state id=\"small\" image=\"fx_anim\" image_top=\"fx_anim\" width=\"80\"/>"
    "<state id=\"tiny\" image=\"fx_anim\" image_top=\"fx_anim\" width=\"50\"/>"
    "</states></board_template>"
    "</Templates>";

inline const char* kEffects =
    "<Effects>"
    "<composite_particle id=\"ball_trail\"/>"
    "<effect id=\"ball_spark\" type=\"particle_effect\" name=\"spark\"/>"
    "</Effects>";

/// `group`'s opening tag in `xml` followed by `inner`.
inline std::string InsertInto(std::string xml, const std::string& group, const std::string& inner)
{
    const std::string open = "<" + group + ">";
    const size_t at = xml.find(open);
    if (at == std::string::npos)
        return xml + open + inner + "</" + group + ">";
    return xml.insert(at + open.size(), inner);
}

class PlayfieldFixture : public soundtest::SoundEnv
{
protected:
    void SetUp() override
    {
        soundtest::SoundEnv::SetUp();
        const char* any = " volume=\"100\" max_concurrent_sound_play=\"-1\"/>";
        WriteXml(std::string("<sound id=\"ball_lost\" file=\"sounds/short.wav\"") + any +
                 "<sound id=\"hit_one\" file=\"sounds/short.wav\"" + any +
                 "<sound id=\"hit_two\" file=\"sounds/short.wav\"" + any +
                 "<sound id=\"hit_many\" file=\"sounds/short.wav\"" + any +
                 "<sound id=\"hard_side\" file=\"sounds/short.wav\"" + any +
                 "<sound id=\"ding\" file=\"sounds/short.wav\"" + any);
        LoadTypes();
        ASSERT_TRUE(gametest::DeclareTestTextures());
        ASSERT_TRUE(kd::CDifficulty::Instance().SetDifficultyLevel(1));
        World().ResetWithWalls();
        gametest::InstallConstants(InsertInto(leveltest::kLevelConstants, "ball", kBallConstants) +
                                   bricktest::kBrickConstants + kDifficultyConstants);
        leveltest::InstallGameSettings(false);
        gametest::InstallGroup("Templates", kTemplates);
        gametest::InstallGroup("Effects", kEffects);

        Level = leveltest::MakeCampaignLevel(Window, Campaign, Player);
        Level->SetRect(qv::misc::Rect<float>(0.0f, 0.0f, kWidth, kHeight));

        // Two rows of three 50 x 26 bricks of 2 hit points, centred at
        // x 412, 512, 612 and y 200, 240.
        BrickTemplate = bricktest::MakeTemplate("invulnerable_sound=\"hard_side\"");
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 3; ++col)
                Bricks.push_back(AddBrick(412.0f + 100.0f * col, 200.0f + 40.0f * row));
    }

    void TearDown() override
    {
        Bricks.clear();
        Level.reset();
        kd::SetCurrentGameWindow(nullptr);
        World().ResetWithWalls();
        kd::CDifficulty::Instance().SetDifficultyLevel(1);
        soundtest::SoundEnv::TearDown();
    }

    static kd::physics::CPhysicsWorld& World() { return kd::physics::CPhysicsWorld::Instance(); }

    /// The template group the ball is built from.
    static const qv::core::CSettingsGroup& BallTemplate(const std::string& id = "standard")
    {
        return kd::GetTemplates().GetChildByAttribute(qv::StringA88("ball_template"), qv::StringA88("id"), id);
    }
    static const qv::core::CSettingsGroup& BoardTemplate(const std::string& id = "standard")
    {
        return kd::GetTemplates().GetChildByAttribute(qv::StringA88("board_template"), qv::StringA88("id"), id);
    }

    /// A real ball of the level, built from the template as the start-level
    /// effect builds it, placed at (x, y) and added to the level.
    boost::intrusive_ptr<kd::CBall> MakeBall(float x = 512.0f, float y = 600.0f)
    {
        boost::intrusive_ptr<kd::CBall> ball(new kd::CBall(Level.get()));
        ball->Load(BallTemplate());
        ball->SetPos(x, y);
        EXPECT_TRUE(Level->AddBall(ball));
        return ball;
    }

    /// Gives the ball velocity (vx, vy) through its own speed and direction.
    static void Launch(kd::CBall& ball, float vx, float vy) { gametest::SetBallVelocity(ball, vx, vy); }

    /// A real 50 x 26 brick of `hp` hit points centred at (x, y), in the
    /// level; T may be a test's own kind of brick.
    template <class T = kd::CBrick>
    boost::intrusive_ptr<T> AddBrick(float x, float y, int hp = 2)
    {
        kd::le::Brick d;
        d.Template = BrickTemplate;
        d.Id = "b" + std::to_string(Bricks.size());
        d.Pos = Vec(x, y);
        d.Size = Vec(50.0f, 26.0f);
        d.Hp = hp;
        boost::intrusive_ptr<T> brick(new T());
        EXPECT_TRUE(brick->Init(d));
        Level->AddBrick(brick);
        return brick;
    }

    /// One game frame of `ms`: the timers and the sound output advance, the
    /// physics world steps and reports its contacts, then the level updates
    /// (its balls accelerate and are lost there) and handles ball loss.
    void Frame(float ms = 20.0f)
    {
        Timers.Tick(ms);
        if (auto* out = qv::sound::backend::GetManualOutput())
            out->Advance(ms);
        Am().Update();
        World().Step(ms);
        World().ProcessEvents();
        Level->Update();
        Level->HandleBallLoss();
    }
    void Frames(int count, float ms = 20.0f)
    {
        for (int i = 0; i < count; ++i)
            Frame(ms);
    }

    /// Sounds of that declaration playing now (a short sound plays ~100 ms).
    int Playing(const char* name) { return Am().FindType(qv::StringA88(name))->GetPlayCount(); }

    gametest::GameTimerTree Timers;
    gametest::ScriptedRandom Random;
    leveltest::RecordingGameWindow Window;
    kd::le::CCampaign Campaign;
    kd::CPlayer Player{&Window};
    kd::LevelPtr Level;
    boost::intrusive_ptr<kd::CBrickTemplate> BrickTemplate;
    std::vector<boost::intrusive_ptr<kd::CBrick>> Bricks;
};

} // namespace playfieldtest
