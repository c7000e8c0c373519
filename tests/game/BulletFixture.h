#pragma once
// Projectiles in a headless level: the game's timer tree ticked by hand, a
// fresh physics world stepped after each level update as the application
// does, the audio manager on its silent manual output with a few declared
// sounds, a level with a player, real bricks, and the "bullets" constants
// with the effect definitions of tests/game/fixtures/bullet_effects.xml.
#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>
#include <string>

#include "BrickFixture.h"
#include "GameplayFixture.h"
#include "LevelFixture.h"
#include "game/play/paddle/Ball.h"
#include "game/play/bricks/Brick.h"
#include "game/play/world/Level.h"
#include "game/play/world/Physics.h"
#include "game/campaign/ObjectDescriptions.h"
#include "qv/sound/AudioManager.h"
#include "qv/sound/SoundType.h"
#include "support/sound/SoundTestEnv.h"

namespace bullettest {

typedef qv::misc::Vector<float> Vec;

inline const char* kBulletConstants =
    "<bullets>"
    "<laser_bullet image_id=\"no_such_picture\" trail_system=\"BulletTrail\"/>"
    "<rocket_bullet dinamic_particle_system=\"BulletTrail\" flame_offset=\"0 12\"/>"
    "<cannon_bullet dinamic_particle_system=\"BulletTrail\" hit_impulse=\"40\" hit_particle_system=\"CannonBurst\"/>"
    "<plasma_bullet dinamic_particle_system=\"BulletTrail\" hit_system=\"PlasmaHit\"/>"
    "</bullets>"
    "<difficulty_levels><green_bonuses_koef easy=\"1\" normal=\"1\" hard=\"1\" expert=\"1\"/></difficulty_levels>";

/// A stand-in ball with a round body of its own at `position`.
class TestBall : public kd::CBall
{
public:
    explicit TestBall(const Vec& position)
    {
        m_Body.SetCircleShape(20.0f);
        m_Body.SetPosition(position.X, position.Y);
    }
};

class BulletTest : public soundtest::SoundEnv
{
protected:
    void SetUp() override
    {
        soundtest::SoundEnv::SetUp();
        const char* any = " max_concurrent_sound_play=\"-1\"/>";
        WriteXml(std::string("<sound id=\"whoosh\" file=\"sounds/long.wav\" volume=\"100\" repeat=\"-1\"") + any +
                 "<sound id=\"thud\" file=\"sounds/short.wav\" volume=\"100\"" + any +
                 "<sound id=\"zap\" file=\"sounds/short.wav\" volume=\"100\"" + any);
        LoadTypes();
        World().ResetWithWalls();
        // The bullets' hit sound joins the bricks' collision sounds.
        std::string bricks = bricktest::kBrickConstants;
        bricks.replace(bricks.find("<sounds "), 8, "<sounds bullet_hit=\"thud\" ");
        gametest::InstallConstants(leveltest::kLevelConstants + bricks + kBulletConstants);
        leveltest::InstallGameSettings(false);
        Level = new kd::CLevel(&Window, &Player);
        Level->SetRect(qv::misc::Rect<float>(0.0f, 0.0f, 1024.0f, 768.0f));
    }
    void TearDown() override
    {
        Level.reset();
        World().ResetWithWalls();
        soundtest::SoundEnv::TearDown();
    }

    static kd::physics::CPhysicsWorld& World() { return kd::physics::CPhysicsWorld::Instance(); }

    /// A real brick of the level at (x, y), `size` pixels, `hp` hit points,
    /// from a template with the given attributes.
    boost::intrusive_ptr<kd::CBrick> AddBrick(float x, float y, int hp = 3, const std::string& attributes = "",
                                              const Vec& size = Vec(10.0f, 10.0f))
    {
        kd::le::Brick d;
        d.Template = bricktest::MakeTemplate(attributes);
        d.Id = "b";
        d.Pos = Vec(x, y);
        d.Size = size;
        d.Hp = hp;
        boost::intrusive_ptr<kd::CBrick> brick(new kd::CBrick());
        EXPECT_TRUE(brick->Init(d));
        brick->GetBody().RaiseFlag(kd::physics::BodyFlagNoDamping);
        Level->AddBrick(brick);
        return brick;
    }

    boost::intrusive_ptr<kd::CBall> AddBall(float x, float y)
    {
        boost::intrusive_ptr<kd::CBall> ball(new TestBall(Vec(x, y)));
        EXPECT_TRUE(Level->AddBall(ball));
        return ball;
    }

    /// Constructor, SetPos, SetVel, AddBullet: the order every shooter keeps.
    template <class T>
    boost::intrusive_ptr<T> Fire(T* bullet, const Vec& from, const Vec& velocity)
    {
        boost::intrusive_ptr<T> held(bullet);
        held->SetPos(from.X, from.Y);
        held->SetVel(velocity.X, velocity.Y);
        Level->AddBullet(held);
        return held;
    }

    /// One application frame of `ms`: the level's update (objects, effects,
    /// removal), the timers, the sound output, then the physics step.
    void Frame(float ms = 20.0f)
    {
        Level->Update();
        Timers.Tick(ms);
        if (auto* out = qv::sound::backend::GetManualOutput())
            out->Advance(ms);
        Am().Update();
        World().Step(ms);
        World().ProcessEvents();
    }
    void Frames(int n, float ms = 20.0f)
    {
        for (int i = 0; i < n; ++i)
            Frame(ms);
    }

    /// Sounds of that declaration started and still playing.
    int Playing(const char* name) { return Am().FindType(qv::StringA88(name))->GetPlayCount(); }

    gametest::GameTimerTree Timers;
    gametest::ScriptedRandom Random;
    gametest::ScopedGroup Effects{"Effects", "bullet_effects.xml"};
    leveltest::RecordingGameWindow Window;
    kd::CPlayer Player{&Window};
    kd::LevelPtr Level;
};

} // namespace bullettest
