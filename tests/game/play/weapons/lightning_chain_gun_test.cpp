// The chain lightning gun and its discharges: the first strike above the
// paddle, growth to the nearest free brick once per growth delay, shrinking
// from the oldest end once per shrink delay (destroying bricks, keeping
// immortal ones aside), the border end, and the bolts' particles left at 230.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "LightningFixture.h"
#include "game/play/weapons/ChainLightningGun.h"
#include "game/scene/EffectDefinitions.h"
#include "game/play/world/EffectsFactory.h"

using kd::CChainLightingGunEffect;
using lightningtest::LightningFixture;
using lightningtest::Vec;
typedef CChainLightingGunEffect::CChainLightingEffect Discharge;

namespace {

const char* kGuns =
    "<effect id=\"chain_gun\" type=\"chain_lighting_gun_effect\" name=\"chain_lighting_gun_effect\" ammo=\"2\""
    " reload_delay=\"300\" creation_time=\"0\" time=\"2000\" creation_new_point_delay=\"100\""
    " destroy_last_point_delay=\"200\" vertical_hit_radius=\"50\" steps_limit=\"4\" min_lighting_step=\"0\""
    " max_lighting_step=\"0\" board_lighting_point_offset=\"0 -10\""
    " effect_image_chain_lighting=\"game_bonuses_lighting\"/>"
    "<effect id=\"border_end\" type=\"chain_lighting_gun_effect\" time=\"2000\" use_border_as_last_point=\"true\""
    " min_lighting_step=\"0\" max_lighting_step=\"0\"/>"
    "<effect id=\"odd_values\" type=\"chain_lighting_gun_effect\" vertical_hit_radius=\"-5\" steps_limit=\"-2\""
    " creation_new_point_delay=\"150\" destroy_last_point_delay=\"90\" time=\"12.9\"/>"
    "<effect id=\"bad_delay\" type=\"chain_lighting_gun_effect\" creation_new_point_delay=\"-40\""
    " destroy_last_point_delay=\"-1\" time=\"\"/>";

class ChainLightning : public LightningFixture
{
protected:
    void SetUp() override
    {
        LightningFixture::SetUp();
        InstallEffects(kGuns);
        paddle = AddPaddle(512.0f, 700.0f);
    }
    void TearDown() override
    {
        // The paddle's effects leave while the level they belong to is still there.
        Level->Clear();
        paddle.reset();
        LightningFixture::TearDown();
    }

    static boost::intrusive_ptr<Discharge> MakeDischarge(const std::string& id = "chain_gun")
    {
        boost::intrusive_ptr<Discharge> d(new Discharge("chain_lighting_effect"));
        d->Load(kd::FindEffectDefinition(id));
        return d;
    }

    /// One row of bricks at y 300 from x 312 to 712, 50 apart.
    std::vector<boost::intrusive_ptr<kd::CBrick>> Row(uint32_t middleFlags = 0)
    {
        std::vector<boost::intrusive_ptr<kd::CBrick>> row;
        for (int i = 0; i < 9; ++i)
            row.push_back(AddBrick(312.0f + 50.0f * i, 300.0f, i == 4 ? middleFlags : 0));
        return row;
    }

    static std::vector<float> Xs(const Discharge::PointList& points)
    {
        std::vector<float> xs;
        for (const auto& p : points)
            xs.push_back(p.Position.X);
        return xs;
    }

    boost::intrusive_ptr<kd::CBoard> paddle;
};

TEST_F(ChainLightning, LoadClampsWhatDataGetsWrong)
{
    struct Case
    {
        const char* id;
        float halfWidth;
        int steps;
        float grow, shrink, time;
    } cases[] = {
        {"chain_gun", 50.0f, 4, 100.0f, 200.0f, 2000.0f},
        {"odd_values", 0.0f, 0, 150.0f, 150.0f, 12.0f}, // shrink raised to the growth delay
        {"bad_delay", 50.0f, 10, 0.0f, 0.0f, 0.0f},
        {"no_such_description", 50.0f, 10, 100.0f, 200.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        auto d = MakeDischarge(c.id);
        EXPECT_FLOAT_EQ(d->GetHalfWidth(), c.halfWidth) << c.id;
        EXPECT_EQ(d->GetStepLimit(), c.steps) << c.id;
        EXPECT_FLOAT_EQ(d->GetGrowthDelay(), c.grow) << c.id;
        EXPECT_FLOAT_EQ(d->GetShrinkDelay(), c.shrink) << c.id;
        EXPECT_FLOAT_EQ(d->GetLifeTimer()->GetTime(), c.time) << c.id;
        EXPECT_TRUE(d->GetLifeTimer()->IsPaused()) << c.id; // until attached
    }
    EXPECT_TRUE(MakeDischarge("border_end")->UsesBorderAsLastPoint());
}

TEST_F(ChainLightning, GrowsOncePerGrowthDelayAndShrinksOncePerShrinkDelayKillingBricks)
{
    auto row = Row();
    auto d = MakeDischarge();
    ASSERT_TRUE(Level->AddEffect(d));
    // The paddle point (offset by (0, -10)) and the lowest brick above it.
    EXPECT_EQ(Xs(d->GetPoints()), (std::vector<float>{512.0f, 512.0f}));
    EXPECT_FLOAT_EQ(d->GetPoints().back().Position.Y, 690.0f);
    EXPECT_EQ(d->GetPoints().front().Brick, row[4]);

    // 20 ms frames: growth when more than 100 ms have gathered (every sixth
    // update), shrink when more than 200 ms have (every eleventh).
    std::map<int, size_t> sizes;
    std::map<kd::CBrick*, int> deaths;
    for (int update = 1; update <= 60; ++update)
    {
        Frame();
        sizes[update] = d->GetPoints().size();
        for (const auto& brick : row)
            if (brick->IsDead() && !deaths.count(brick.get()))
                deaths[brick.get()] = update;
    }
    EXPECT_EQ(sizes[6], 2u);
    EXPECT_EQ(sizes[7], 3u);   // 462, the nearest free brick
    EXPECT_EQ(sizes[12], 2u);  // the paddle point goes first
    EXPECT_EQ(sizes[13], 3u);  // 412
    EXPECT_EQ(sizes[19], 4u);  // 362
    EXPECT_EQ(sizes[23], 3u);  // 512 goes, and its brick dies
    EXPECT_EQ(sizes[25], 4u);  // 312: the fourth and last step
    EXPECT_EQ(d->GetStepsMade(), 4);
    EXPECT_EQ(sizes[34], 3u);
    EXPECT_EQ(sizes[45], 2u);
    EXPECT_EQ(sizes[56], 1u);
    EXPECT_EQ(deaths[row[4].get()], 23);
    EXPECT_EQ(deaths[row[3].get()], 34);
    EXPECT_EQ(deaths[row[2].get()], 45);
    EXPECT_EQ(deaths[row[1].get()], 56);
    EXPECT_EQ(deaths.size(), 4u); // the rest of the row was never reached
    EXPECT_FALSE(d->IsFinished());
}

TEST_F(ChainLightning, AnImmortalFirstTargetSurvivesAndIsNeverChosenAgain)
{
    auto row = Row(kd::CBrick::FlagImmortal);
    auto d = MakeDischarge();
    ASSERT_TRUE(Level->AddEffect(d));
    EXPECT_EQ(d->GetPoints().front().Brick, row[4]);
    for (int i = 0; i < 60; ++i)
        Frame();
    EXPECT_FALSE(row[4]->IsDead());
    ASSERT_EQ(d->GetKeptPoints().size(), 1u);
    EXPECT_EQ(d->GetKeptPoints().front().Brick, row[4]);
    for (const auto& p : d->GetPoints())
        EXPECT_NE(p.Brick, row[4]);
    EXPECT_TRUE(row[3]->IsDead());
}

TEST_F(ChainLightning, WithoutABrickAboveThePaddleItStrikesTheTopAndOnlyShrinks)
{
    AddBrick(100.0f, 300.0f); // outside the column
    auto d = MakeDischarge();
    ASSERT_TRUE(Level->AddEffect(d));
    ASSERT_EQ(d->GetPoints().size(), 2u);
    EXPECT_EQ(d->GetPoints().front().Kind, Discharge::PointBorder);
    EXPECT_FLOAT_EQ(d->GetPoints().front().Position.Y, 0.0f);
    ASSERT_TRUE(d->GetPoints().front().Bolt);
    EXPECT_FLOAT_EQ(d->GetPoints().front().Bolt->GetStart().Y, 690.0f);
    Frame();
    // The border ends the growth: the time is set to 0, then one frame passed.
    EXPECT_FLOAT_EQ(d->GetLifeTimer()->GetTime(), -20.0f);
    int updates = 1;
    while (!d->IsFinished() && updates < 100)
    {
        Frame();
        ++updates;
    }
    EXPECT_EQ(d->GetStepsMade(), 0);
    // The paddle point goes after the shrink delay, the last point at once.
    EXPECT_EQ(updates, 14);
    Frame();
    EXPECT_EQ(CountEffects<Discharge>(), 0u);
}

TEST_F(ChainLightning, BricksOutsideTheLevelAreNeverChosenAndABorderEndsTheChain)
{
    auto first = AddBrick(512.0f, 300.0f);
    auto outside = AddBrick(1100.0f, 300.0f);
    auto d = MakeDischarge("border_end");
    ASSERT_TRUE(Level->AddEffect(d));
    for (int i = 0; i < 8; ++i)
        Frame();
    // No free brick: the growth ends on the nearer border, the top here
    // (300 up against 512 to the left wall).
    EXPECT_EQ(d->GetPoints().front().Kind, Discharge::PointBorder);
    EXPECT_FLOAT_EQ(d->GetPoints().front().Position.X, 512.0f);
    EXPECT_FLOAT_EQ(d->GetPoints().front().Position.Y, 0.0f);
    EXPECT_FALSE(d->GetPoints().front().Bolt);
    EXPECT_LE(d->GetLifeTimer()->GetTime(), 0.0f);
    for (int i = 0; i < 40; ++i)
        Frame();
    EXPECT_TRUE(first->IsDead());
    EXPECT_FALSE(outside->IsDead());
}

TEST_F(ChainLightning, RemovedPointsLeaveTheirBoltsParticlesAt230)
{
    Row();
    auto d = MakeDischarge();
    ASSERT_TRUE(Level->AddEffect(d));
    const size_t before = Level->GetParticleSystems().size();
    for (int i = 0; i < 12; ++i) // the paddle point goes in the twelfth update
        Frame();
    ASSERT_EQ(Level->GetParticleSystems().size(), before + 3);
    for (const auto& system : Level->GetParticleSystems())
    {
        EXPECT_EQ(system->GetDrawOrder(), 230);
        EXPECT_TRUE(system->IsEmissionStopped());
    }
    // The bolt to the first brick stays with its point and follows its brick.
    const auto& oldest = d->GetPoints().back();
    ASSERT_TRUE(oldest.Bolt);
    EXPECT_FLOAT_EQ(oldest.Bolt->GetEnd().X, 512.0f);
}

TEST_F(ChainLightning, AnEmptyChainPlacesItsSoundAtThePaddle)
{
    auto only = AddBrick(512.0f, 300.0f);
    auto d = MakeDischarge();
    ASSERT_TRUE(Level->AddEffect(d));
    for (int i = 0; i < 12; ++i) // growth finds nothing; the paddle point goes
        Frame();
    ASSERT_EQ(d->GetPoints().size(), 1u);
    EXPECT_FLOAT_EQ(d->GetLastSoundPosition().X, 512.0f);
    EXPECT_FLOAT_EQ(d->GetLastSoundPosition().Y, 300.0f);
    only->SetHp(0); // destroyed by something else: its point goes
    Frame();
    EXPECT_TRUE(d->GetPoints().empty());
    paddle->SetPos(600.0f, 700.0f);
    Frame(); // an empty chain still tries to grow while it has time
    EXPECT_FLOAT_EQ(d->GetLastSoundPosition().X, 600.0f);
    EXPECT_FLOAT_EQ(d->GetLastSoundPosition().Y, 690.0f);
    EXPECT_FALSE(d->IsFinished());
}

TEST_F(ChainLightning, TheGunAddsOneDischargePerShotToThePaddlesLevel)
{
    Row();
    kd::EffectPtr made = kd::CEffectsFactory::Instance().CreateAndLoadEffect("chain_gun");
    boost::intrusive_ptr<CChainLightingGunEffect> gun(dynamic_cast<CChainLightingGunEffect*>(made.get()));
    ASSERT_TRUE(gun);
    ASSERT_TRUE(paddle->AddBoardEffect(gun));
    paddle->OnMouseDown(paddle->GetPosition());
    Frame();
    Frame();
    EXPECT_EQ(CountEffects<Discharge>(), 1u);
    EXPECT_EQ(gun->GetAmmo(), 1);
    for (int i = 0; i < 16; ++i) // more than 300 ms of reload
        Frame();
    EXPECT_EQ(CountEffects<Discharge>(), 2u);
    EXPECT_EQ(gun->GetAmmo(), 0);

    // The gun sits in the middle of the paddle; a spent gun draws nothing.
    gametest::RecordingRenderer r;
    gun->PostRender(r.get());
    r->Flush();
    EXPECT_FALSE(r.Device->Draws().empty());
    Frame();
    EXPECT_TRUE(gun->IsFinished());
    gametest::RecordingRenderer after;
    gun->PostRender(after.get());
    after->Flush();
    EXPECT_TRUE(after.Device->Draws().empty());
}

TEST_F(ChainLightning, APausedGameFreezesTheDischarge)
{
    auto row = Row();
    auto d = MakeDischarge();
    ASSERT_TRUE(Level->AddEffect(d));
    Frame();
    gametest::GameTimerTree::Get("game")->Pause(true);
    for (int i = 0; i < 100; ++i)
        Frame();
    EXPECT_EQ(d->GetPoints().size(), 2u);
    EXPECT_FALSE(row[4]->IsDead());
    EXPECT_FLOAT_EQ(d->GetLifeTimer()->GetTime(), 1980.0f); // one frame ran before the pause
    gametest::GameTimerTree::Get("game")->Pause(false);
}

} // namespace
