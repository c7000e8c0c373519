#pragma once
// A paddle in a 1024 x 768 level for the weapon tests: the game's timer tree
// ticked by hand, the weapon descriptions of fixtures/weapon_effects.xml,
// the test textures, flame particle descriptions, and bricks placed by hand.
#include <gtest/gtest.h>

#include <string>

#include "GameplayFixture.h"
#include "TestTextures.h"
#include "game/play/paddle/Board.h"
#include "game/play/bricks/Brick.h"
#include "game/play/world/EffectsFactory.h"
#include "game/screens/GameWindow.h"
#include "game/play/world/Level.h"
#include "game/play/world/Physics.h"
#include "game/play/world/PlayerState.h"
#include "game/play/weapons/WeaponEffect.h"

namespace weapontest {

typedef qv::misc::Vector<float> Vec;

/// Flame particles that stay where they are born: no speed, no spread.
inline const char* kFlameParticles =
    "<?xml version=\"1.0\"?><particles>"
    "<particle id=\"flame_core\" emission=\"200\" flags=\"2048\" life_time_min=\"300\" life_time_max=\"300\""
    " max_life_particles=\"64\" start_speed_min=\"0\" start_speed_max=\"0\" spread=\"0\"/>"
    "<particle id=\"flame_smoke\" emission=\"50\" flags=\"2048\" life_time_min=\"300\" life_time_max=\"300\""
    " max_life_particles=\"16\" start_speed_min=\"0\" start_speed_max=\"0\" spread=\"0\"/>"
    "</particles>";

class WeaponTest : public ::testing::Test
{
protected:
    WeaponTest() : particles(kFlameParticles), effects("Effects", "weapon_effects.xml") {}

    void SetUp() override
    {
        ASSERT_TRUE(gametest::DeclareTestTextures());
        World().ResetWithWalls();
        gametest::InstallConstants("<board><pos y=\"700\"/></board>");
        level.reset(new kd::CLevel(&window, &player));
        level->SetRect(qv::misc::Rect<float>(0.0f, 0.0f, 1024.0f, 768.0f));
        board.reset(new kd::CBoard());
        level->SetBoard(board);
    }
    void TearDown() override
    {
        level->Clear();
        World().ResetWithWalls();
    }

    static kd::physics::CPhysicsWorld& World() { return kd::physics::CPhysicsWorld::Instance(); }

    /// The effect of that description, as the factory makes it for scripts.
    template <class T = kd::CBoardEffect>
    static boost::intrusive_ptr<T> Make(const std::string& id)
    {
        kd::EffectPtr made = kd::CEffectsFactory::Instance().CreateAndLoadEffect(id);
        boost::intrusive_ptr<T> effect(dynamic_cast<T*>(made.get()));
        EXPECT_TRUE(effect) << id;
        return effect;
    }

    /// Made from the description and handed to the paddle; null when refused.
    template <class T = kd::CWeaponEffect>
    boost::intrusive_ptr<T> Mount(const std::string& id)
    {
        boost::intrusive_ptr<T> effect = Make<T>(id);
        if (!effect || !board->AddBoardEffect(effect))
            return nullptr;
        return effect;
    }

    /// One frame: the timers, then the paddle's update with its effects.
    void Frame(float ms = 16.0f)
    {
        timers.Tick(ms);
        board->Update();
    }
    void Frames(int n, float ms = 16.0f)
    {
        for (int i = 0; i < n; ++i)
            Frame(ms);
    }

    void Press() { board->OnMouseDown(board->GetPosition()); }
    void Release() { board->OnMouseUp(0); }

    /// A 36 x 16 brick of 3 hit points centred at (x, y), in no level.
    static boost::intrusive_ptr<kd::CBrick> MakeBrick(float x, float y, uint32_t flags = 0)
    {
        boost::intrusive_ptr<kd::CBrick> brick(new kd::CBrick());
        brick->GetBody().SetBoxShape(36.0f, 16.0f);
        brick->GetBody().SetPosition(x, y);
        brick->SetHp(3);
        if (flags)
            brick->RaiseFlag(flags);
        return brick;
    }
    /// The same, in the level.
    boost::intrusive_ptr<kd::CBrick> AddBrick(float x, float y, uint32_t flags = 0)
    {
        boost::intrusive_ptr<kd::CBrick> brick = MakeBrick(x, y, flags);
        level->AddBrick(brick);
        return brick;
    }

    /// The mounted effect of that name; null when none.
    kd::CEffect* Mounted(const std::string& name) const { return board->FindEffect(name); }

    size_t Projectiles() const { return level->GetProjectiles().size(); }

    gametest::GameTimerTree timers;
    gametest::ScriptedRandom random;
    gametest::ParticleFolder particles;
    gametest::ScopedGroup effects;
    kd::CGameWindow window;
    kd::CPlayer player{&window};
    boost::intrusive_ptr<kd::CLevel> level;
    boost::intrusive_ptr<kd::CBoard> board;
};

} // namespace weapontest
