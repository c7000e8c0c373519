#pragma once
// Special devices (black hole, direction changer, transformer) in a headless
// level: the game's timer tree ticked by hand, a fresh physics world, the
// audio manager on its silent manual output with a few declared sounds, a
// level holding real bricks and stand-in balls, and the device templates and
// effect definitions of tests/game/fixtures/special_devices.xml.
#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>
#include <string>
#include <vector>

#include "BallVelocity.h"
#include "BrickFixture.h"
#include "GameplayFixture.h"
#include "LevelFixture.h"
#include "game/play/bricks/Brick.h"
#include "game/play/world/Level.h"
#include "game/play/world/Physics.h"
#include "game/play/paddle/Ball.h"
#include "game/play/bricks/SpecialObject.h"
#include "game/campaign/ObjectDescriptions.h"
#include "qv/sound/AudioManager.h"
#include "qv/sound/SoundType.h"
#include "support/sound/SoundTestEnv.h"

namespace devicetest {

typedef qv::misc::Vector<float> Vec;

/// A stand-in ball with a round body of its own, moving at `velocity`.
class TestBall : public kd::CBall
{
public:
    TestBall(const Vec& position, const Vec& velocity)
    {
        m_Body.RaiseFlag(kd::physics::BodyFlagNoDamping);
        m_Body.SetCircleShape(20.0f);
        m_Body.SetPosition(position.X, position.Y);
        gametest::SetBallVelocity(*this, velocity.X, velocity.Y);
    }
};

class DeviceTest : public soundtest::SoundEnv
{
protected:
    void SetUp() override
    {
        soundtest::SoundEnv::SetUp();
        const char* any = " max_concurrent_sound_play=\"-1\"/>";
        WriteXml(std::string("<sound id=\"wake\" file=\"sounds/short.wav\" volume=\"100\"") + any +
                 "<sound id=\"hum\" file=\"sounds/long.wav\" volume=\"80\" repeat=\"-1\"" + any +
                 "<sound id=\"click\" file=\"sounds/short.wav\" volume=\"100\"" + any +
                 "<sound id=\"ding\" file=\"sounds/short.wav\" volume=\"100\"" + any);
        LoadTypes();
        World().ResetWithWalls();
        gametest::InstallConstants(leveltest::kLevelConstants + bricktest::kBrickConstants);
        leveltest::InstallGameSettings(false);
        Level = new kd::CLevel(nullptr, nullptr);
    }
    void TearDown() override
    {
        Level.reset();
        World().ResetWithWalls();
        soundtest::SoundEnv::TearDown();
    }

    static kd::physics::CPhysicsWorld& World() { return kd::physics::CPhysicsWorld::Instance(); }

    /// The device of that template made as the level builder makes it, at
    /// (x, y), `edit` changing the description first.
    template <class T>
    boost::intrusive_ptr<T> Make(const std::string& templateId, float x, float y,
                                 const std::function<void(kd::le::SpecialObject&)>& edit = {})
    {
        kd::le::SpecialObject d;
        d.SetTemplate(templateId);
        d.Template = templateId;
        d.Id = templateId + "_1";
        d.Pos = Vec(x, y);
        if (edit)
            edit(d);
        boost::intrusive_ptr<kd::CSpecialObject> made = kd::CSpecialObjectsFactory::Instance().CreateFromDescription(d);
        EXPECT_TRUE(made) << templateId;
        if (!made)
            return nullptr;
        made->SetLevel(Level.get());
        EXPECT_TRUE(made->InitFromDescription(d));
        boost::intrusive_ptr<T> typed(dynamic_cast<T*>(made.get()));
        EXPECT_TRUE(typed) << templateId;
        return typed;
    }

    /// A ball of the level at (x, y).
    boost::intrusive_ptr<kd::CBall> AddBall(float x, float y, const Vec& velocity = Vec(0.0f, 300.0f))
    {
        boost::intrusive_ptr<kd::CBall> ball(new TestBall(Vec(x, y), velocity));
        EXPECT_TRUE(Level->AddBall(ball));
        return ball;
    }

    /// A real 10 x 10 undamped brick of the level at (x, y).
    boost::intrusive_ptr<kd::CBrick> AddBrick(float x, float y)
    {
        kd::le::Brick d;
        d.Template = bricktest::MakeTemplate("");
        d.Id = "b";
        d.Pos = Vec(x, y);
        d.Size = Vec(10.0f, 10.0f);
        d.Hp = 3;
        boost::intrusive_ptr<kd::CBrick> brick(new kd::CBrick());
        EXPECT_TRUE(brick->Init(d));
        brick->GetBody().RaiseFlag(kd::physics::BodyFlagNoDamping);
        Level->AddBrick(brick);
        return brick;
    }

    /// One frame: `ms` pass on the timers and the sound output, then the
    /// device's per-frame entry.
    void Frame(kd::CSpecialObject& device, float ms)
    {
        Timers.Tick(ms);
        if (auto* out = qv::sound::backend::GetManualOutput())
            out->Advance(ms);
        Am().Update();
        device.AnimateAndUpdate();
    }

    /// Sounds of that declaration playing now.
    int Playing(const char* name) { return Am().FindType(qv::StringA88(name))->GetPlayCount(); }
    /// Frames of 20 ms for `ms` on the timers and the sound output only, so
    /// short sounds play out.
    void Wait(kd::CSpecialObject& device, float ms)
    {
        for (float t = 0.0f; t < ms; t += 20.0f)
            Frame(device, 20.0f);
    }

    gametest::GameTimerTree Timers;
    gametest::ScriptedRandom Random;
    gametest::ScopedGroup Templates{"SpecialObjects", "special_devices.xml"};
    gametest::ScopedGroup Effects{"Effects", "special_device_effects.xml"};
    kd::LevelPtr Level;
};

} // namespace devicetest
