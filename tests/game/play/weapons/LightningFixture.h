#pragma once
// A headless level for the lightning tests: the level-effect fixture with the
// bolt's three particle descriptions (particles that stay where they are
// born), the "lighting" constants, a seeded random source, a paddle at
// (512, 700) and real bricks with box shapes placed by hand.
#include <gtest/gtest.h>

#include <string>

#include "GameplayFixture.h"
#include "LevelEffectFixture.h"
#include "TestTextures.h"
#include "game/play/paddle/Board.h"
#include "game/play/bricks/Brick.h"
#include "game/play/weapons/LightningBolt.h"

namespace lightningtest {

typedef qv::misc::Vector<float> Vec;

inline const char* kBoltParticles =
    "<?xml version=\"1.0\"?><particles>"
    "<particle id=\"bolt_spark\" emission=\"40\" flags=\"2048\" life_time_min=\"300\" life_time_max=\"300\""
    " max_life_particles=\"32\" start_speed_min=\"0\" start_speed_max=\"0\" spread=\"0\"/>"
    "<particle id=\"bolt_glow\" emission=\"10\" flags=\"2048\" life_time_min=\"300\" life_time_max=\"300\""
    " max_life_particles=\"32\" start_speed_min=\"0\" start_speed_max=\"0\" spread=\"0\"/>"
    "</particles>";

/// The bolt's particle descriptions, as "Effects" children.
inline const char* kBoltEffects = "<effect id=\"lighting_start_effect\"><particle id=\"bolt_spark\"/></effect>"
                                  "<effect id=\"lighting_end_effect\"><particle id=\"bolt_spark\"/></effect>"
                                  "<effect id=\"lighting_path_effect\"><particle id=\"bolt_glow\"/></effect>";

/// The path emitter is 12 wide and emits 5 particles a second per 100 pixels.
inline const char* kLightingConstants =
    "<lighting central_emiter_width=\"12\" central_emiter_hundred_pix_emission=\"5\"/>";

class LightningFixture : public leveltest::LevelEffectFixture
{
protected:
    LightningFixture() : particles(kBoltParticles) {}

    void SetUp() override
    {
        ASSERT_TRUE(gametest::DeclareTestTextures());
        LevelEffectFixture::SetUp();
        InstallEffects("");
        Level->SetRect(qv::misc::Rect<float>(0.0f, 0.0f, 1024.0f, 768.0f));
        kd::CLightingDraw::ResetSharedConstants();
    }
    void TearDown() override
    {
        kd::CLightingDraw::ResetSharedConstants();
        LevelEffectFixture::TearDown();
    }

    /// `effects` beside the bolt's particle descriptions, and the constants.
    void InstallEffects(const std::string& effects)
    {
        Install(kBoltEffects + effects);
        gametest::InstallConstants(leveltest::kLevelConstants + kLightingConstants);
    }

    /// A paddle of the level at (x, y).
    boost::intrusive_ptr<kd::CBoard> AddPaddle(float x = 512.0f, float y = 700.0f)
    {
        boost::intrusive_ptr<kd::CBoard> paddle(new kd::CBoard());
        Level->SetBoard(paddle);
        paddle->SetPos(x, y);
        return paddle;
    }

    /// A w x h brick of 3 hit points centred at (x, y), in the level.
    boost::intrusive_ptr<kd::CBrick> AddBrick(float x, float y, uint32_t flags = 0, float w = 36.0f,
                                              float h = 16.0f)
    {
        auto brick = Make<kd::CBrick>();
        brick->GetBody().SetBoxShape(w, h);
        brick->SetPos(x, y);
        brick->SetHp(3);
        if (flags)
            brick->RaiseFlag(flags);
        Level->AddBrick(brick);
        return brick;
    }

    gametest::ScriptedRandom random;
    gametest::ParticleFolder particles;
};

} // namespace lightningtest
