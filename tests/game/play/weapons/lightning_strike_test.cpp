// The lightning strike: bands from every ball up and to the farther side
// wall, bolts at draw order 1000, and bricks destroyed in a band or across
// its edges only between the destroy delay and the end of the effect.
#include <gtest/gtest.h>

#include "LightningFixture.h"
#include "game/play/weapons/LightningBolt.h"
#include "game/play/weapons/LightningStrikeEffect.h"

using kd::CLightingEffect;
using lightningtest::LightningFixture;
using lightningtest::Vec;

namespace {

const char* kStrikes =
    "<effect id=\"up\" type=\"lighting_effect\" name=\"lighting_effect\" direction_flags=\"1\"/>"
    "<effect id=\"side\" type=\"lighting_effect\" name=\"lighting_effect\" direction_flags=\"2\"/>"
    "<effect id=\"both\" type=\"lighting_effect\" name=\"lighting_effect\" direction_flags=\"3\""
    " distruct_delay=\"100\" time=\"200\" distruct_radius=\"25\"/>"
    "<effect id=\"wide\" type=\"lighting_effect\" direction_flags=\"1\" distruct_radius=\"80\"/>"
    "<effect id=\"none\" type=\"lighting_effect\"/>";

class LightningStrike : public LightningFixture
{
protected:
    void SetUp() override
    {
        LightningFixture::SetUp();
        InstallEffects(kStrikes);
    }

    CLightingEffect* Strike(const std::string& id)
    {
        kd::EffectPtr effect = Create(id);
        auto* strike = dynamic_cast<CLightingEffect*>(effect.get());
        EXPECT_NE(strike, nullptr) << id;
        if (!strike || !Level->AddEffect(effect))
            return nullptr;
        return strike;
    }

    /// The bolts the strike put on the level, in order.
    std::vector<kd::CLightingDrawEffect*> Bolts() const
    {
        std::vector<kd::CLightingDrawEffect*> bolts;
        for (auto it = Level->GetEffects(); !it.AtEnd(); it.Next())
            if (auto* bolt = dynamic_cast<kd::CLightingDrawEffect*>(it.Get()))
                bolts.push_back(bolt);
        return bolts;
    }
};

TEST_F(LightningStrike, BothDirectionsGiveTwoBoltsAndRecordsTheSidewaysOneFirst)
{
    AddBall("ball", 300.0f, 500.0f);
    CLightingEffect* strike = Strike("both");
    ASSERT_NE(strike, nullptr);
    ASSERT_EQ(strike->GetStrikes().size(), 2u);
    const CLightingEffect::Strike& side = strike->GetStrikes()[0];
    EXPECT_EQ(side.Direction, CLightingEffect::StrikeHorizontal);
    EXPECT_FLOAT_EQ(side.X1, 1024.0f); // farther from the right wall than from the left
    EXPECT_FLOAT_EQ(side.Y1, 500.0f);
    const CLightingEffect::Strike& up = strike->GetStrikes()[1];
    EXPECT_EQ(up.Direction, CLightingEffect::StrikeVertical);
    EXPECT_FLOAT_EQ(up.X1, 300.0f);
    EXPECT_FLOAT_EQ(up.Y1, 0.0f);
    const auto bolts = Bolts();
    ASSERT_EQ(bolts.size(), 2u);
    EXPECT_EQ(bolts[0]->GetName(), "lighting_effect");
    EXPECT_FLOAT_EQ(bolts[0]->GetBolt().GetEnd().X, 1024.0f);
    EXPECT_FLOAT_EQ(bolts[1]->GetBolt().GetEnd().Y, 0.0f);

    // The bolts outlive the strike (500 ms against 200) and leave their
    // particles to the level at draw order 1000.
    for (int i = 0; i < 13; ++i)
        Frame();
    EXPECT_EQ(CountEffects<CLightingEffect>(), 0u);
    EXPECT_EQ(Bolts().size(), 2u);
    const size_t systems = Level->GetParticleSystems().size();
    for (int i = 0; i < 15; ++i)
        Frame();
    EXPECT_TRUE(Bolts().empty());
    ASSERT_EQ(Level->GetParticleSystems().size(), systems + 6);
    for (const auto& system : Level->GetParticleSystems())
        EXPECT_EQ(system->GetDrawOrder(), 1000);
}

TEST(LightningStrikeSide, SidewaysStrikesGoToTheFartherWall)
{
    struct Case
    {
        float x, levelX, width, end;
    } cases[] = {{300.0f, 0.0f, 800.0f, 800.0f}, {500.0f, 0.0f, 800.0f, 0.0f}, {400.0f, 0.0f, 800.0f, 0.0f},
                 {0.0f, 0.0f, 800.0f, 800.0f},   {800.0f, 0.0f, 800.0f, 0.0f}, {-20.0f, 0.0f, 800.0f, 800.0f},
                 {399.0f, 0.0f, 800.0f, 800.0f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(kd::SidewaysStrikeEnd(c.x, c.levelX, c.width), c.end) << c.x;
}

TEST_F(LightningStrike, SidewaysStrikesFromBallsInALevelEndAtTheFartherWall)
{
    Level->SetRect(qv::misc::Rect<float>(0.0f, 0.0f, 800.0f, 600.0f));
    AddBall("left", 300.0f, 300.0f);
    AddBall("right", 500.0f, 200.0f);
    CLightingEffect* strike = Strike("side");
    ASSERT_NE(strike, nullptr);
    ASSERT_EQ(strike->GetStrikes().size(), 2u);
    EXPECT_FLOAT_EQ(strike->GetStrikes()[0].X1, 800.0f);
    EXPECT_FLOAT_EQ(strike->GetStrikes()[1].X1, 0.0f);
    EXPECT_NEAR(strike->GetStrikes()[1].Y1, 200.0f, 0.01f);
}

TEST_F(LightningStrike, BricksDieOnlyBetweenTheDestroyDelayAndTheEnd)
{
    AddBall("ball", 512.0f, 600.0f);
    auto early = AddBrick(512.0f, 300.0f);
    CLightingEffect* strike = Strike("up");
    ASSERT_NE(strike, nullptr);
    for (int i = 0; i < 6; ++i) // updates at 0, 20 ... 100 ms
        Frame();
    EXPECT_FALSE(early->IsDead());
    Frame(); // 120 ms
    EXPECT_TRUE(early->IsDead());

    // A brick moving into the band before the end dies too; after it, not.
    auto late = AddBrick(100.0f, 200.0f);
    for (int i = 0; i < 3; ++i) // 140 .. 180 ms
        Frame();
    late->SetPos(520.0f, 200.0f);
    Frame(); // 200 ms: still in time
    EXPECT_TRUE(late->IsDead());
    auto after = AddBrick(100.0f, 250.0f);
    Frame(); // 220 ms: the strike is over
    EXPECT_TRUE(strike->IsFinished());
    after->SetPos(512.0f, 250.0f);
    Frame();
    EXPECT_FALSE(after->IsDead());
}

TEST_F(LightningStrike, APausedGameHoldsTheStrike)
{
    AddBall("ball", 512.0f, 600.0f);
    auto brick = AddBrick(512.0f, 300.0f);
    CLightingEffect* strike = Strike("up");
    ASSERT_NE(strike, nullptr);
    Frame();
    gametest::GameTimerTree::Get("game")->Pause(true);
    for (int i = 0; i < 50; ++i)
        Frame();
    EXPECT_FALSE(brick->IsDead());
    EXPECT_FALSE(strike->IsFinished());
    gametest::GameTimerTree::Get("game")->Pause(false);
    for (int i = 0; i < 6; ++i)
        Frame();
    EXPECT_TRUE(brick->IsDead());
}

TEST_F(LightningStrike, BandsAre25WideToEachSideAndTheirEdgesCutBricks)
{
    AddBall("ball", 500.0f, 700.0f);
    struct Case
    {
        float offset, width;
        uint32_t flags;
        bool dies;
    } cases[] = {
        {0.0f, 36.0f, 0, true},     // on the line
        {24.0f, 4.0f, 0, true},     // centre inside the band
        {30.0f, 36.0f, 0, true},    // centre outside, shape across the edge at 25
        {30.0f, 8.0f, 0, false},    // 26 .. 34: wholly outside
        {25.0f, 4.0f, 0, true},     // on the edge line: only the edge test takes it
        {-30.0f, 36.0f, 0, true},   // the left edge too
        {60.0f, 36.0f, 0, false},   // inside a radius of 80, outside one of 25
        {0.0f, 36.0f, kd::CBrick::FlagImmortal, false},
    };
    std::vector<boost::intrusive_ptr<kd::CBrick>> bricks;
    float y = 80.0f;
    for (const Case& c : cases)
    {
        bricks.push_back(AddBrick(500.0f + c.offset, y, c.flags, c.width, 16.0f));
        y += 60.0f;
    }
    CLightingEffect* strike = Strike("wide"); // "distruct_radius" 80 is not in force
    ASSERT_NE(strike, nullptr);
    EXPECT_FLOAT_EQ(strike->GetRadius(), 25.0f);
    EXPECT_FLOAT_EQ(strike->GetDescribedRadius(), 80.0f);
    for (int i = 0; i < 8; ++i)
        Frame();
    for (size_t i = 0; i < bricks.size(); ++i)
        EXPECT_EQ(bricks[i]->IsDead(), cases[i].dies) << "offset " << cases[i].offset << " width " << cases[i].width;
}

TEST_F(LightningStrike, SidewaysBandsReachOnlyFromTheBallToTheWall)
{
    AddBall("ball", 300.0f, 500.0f);
    auto right = AddBrick(700.0f, 510.0f);
    auto left = AddBrick(200.0f, 500.0f);
    auto below = AddBrick(700.0f, 540.0f); // 532 .. 548: clear of the edge at 525
    ASSERT_NE(Strike("side"), nullptr);
    for (int i = 0; i < 8; ++i)
        Frame();
    EXPECT_TRUE(right->IsDead());
    EXPECT_FALSE(left->IsDead());
    EXPECT_FALSE(below->IsDead());
}

TEST_F(LightningStrike, NoDirectionsOrNoBallsStrikeNothingAndOnlyTheLevelTakesAStrike)
{
    auto brick = AddBrick(512.0f, 300.0f);
    CLightingEffect* noBalls = Strike("up");
    ASSERT_NE(noBalls, nullptr);
    EXPECT_TRUE(noBalls->GetStrikes().empty());
    AddBall("ball", 512.0f, 600.0f);
    CLightingEffect* none = Strike("none");
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(none->GetStrikes().empty());
    EXPECT_TRUE(Bolts().empty());
    for (int i = 0; i < 13; ++i) // ended in the twelfth update, let go in the next
        Frame();
    EXPECT_FALSE(brick->IsDead());
    EXPECT_EQ(CountEffects<CLightingEffect>(), 0u);

    // Handed to a ball by a script, the strike refuses.
    auto ball = AddBall("holder", 100.0f, 100.0f);
    EXPECT_FALSE(ball->AddEffect(Create("up")));
}

} // namespace
