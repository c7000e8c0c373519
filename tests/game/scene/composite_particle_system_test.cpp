// The composite particle system over the engine's particle systems.
#include <gtest/gtest.h>

#include "GameplayFixture.h"
#include "game/scene/CompositeParticleSystem.h"

namespace {

using kd::CCompositeParticleSystem;
using qv::graphics::CParticleSystem;

const char kParticles[] =
    "<?xml version=\"1.0\"?>\n<particles>\n"
    "  <particle id=\"short\" emission=\"10\" system_life_time=\"500\" life_time_min=\"300\" life_time_max=\"300\"\n"
    "            max_life_particles=\"100\" size=\"1 2 3 4 5\"/>\n"
    "  <particle id=\"glow\" emission=\"20\" flags=\"2048\" life_time_min=\"300\" life_time_max=\"300\"\n"
    "            max_life_particles=\"100\" size=\"2 2 2 0 0\"/>\n"
    "</particles>\n";

struct Composites : ::testing::Test
{
    gametest::GameTimerTree timers;
    gametest::ParticleFolder particles{kParticles};

    static void Load(CCompositeParticleSystem& c, const std::string& children)
    {
        qv::core::CSettings s;
        ASSERT_TRUE(s.LoadXmlFromString("<?xml version=\"1.0\"?><effect>" + children + "</effect>"));
        c.Load(s.GetFirstChild());
        c.SetTimerGroup(gametest::GameTimerTree::Get("game"));
    }
};

TEST_F(Composites, FreshAndAllDeadMarks)
{
    CCompositeParticleSystem empty;
    EXPECT_TRUE(empty.Update());
    EXPECT_TRUE(empty.IsAllDead());
    EXPECT_TRUE(empty.IsFresh()); // never came alive: the level keeps it

    CCompositeParticleSystem c;
    Load(c, "<particle id=\"short\"/>");
    EXPECT_TRUE(c.IsFresh());
    timers.Tick(20);
    EXPECT_FALSE(c.Update());
    EXPECT_FALSE(c.IsFresh());
    // Emission ends at 500 ms; the composite is not dead while the last
    // particles (300 ms of life) still show.
    int frames = 0;
    bool sawEndedButShowing = false;
    while (frames < 100)
    {
        timers.Tick(20);
        ++frames;
        const bool dead = c.Update();
        if (!dead && c.GetSystems()[0].System.GetElapsed() > 500 && c.GetLifeParticlesCount() > 0)
            sawEndedButShowing = true;
        if (dead)
            break;
    }
    EXPECT_TRUE(sawEndedButShowing);
    EXPECT_TRUE(c.IsAllDead());
    EXPECT_EQ(c.GetLifeParticlesCount(), 0);
    EXPECT_GT(frames * 20, 500);
    EXPECT_FALSE(c.IsFresh());
    c.Reset();
    EXPECT_TRUE(c.IsFresh());
    c.Update();
    c.Restart();
    EXPECT_TRUE(c.IsFresh());
}

TEST_F(Composites, LoadKeepsScaleAndStopFlagsAndIgnoresGroupsWithoutParticles)
{
    CCompositeParticleSystem c;
    Load(c, "<particle id=\"short\"/><particle id=\"glow\" static_draw=\"true\"/><other id=\"x\"/>");
    ASSERT_EQ(c.GetSystems().size(), 2u);
    c.SetScale(2.0f);
    EXPECT_EQ(c.GetSystems()[0].System.GetDescription().Size[4], 10.0f);
    c.SetEmissionStopped(true);
    Load(c, "<other/>"); // no "particle": unchanged
    ASSERT_EQ(c.GetSystems().size(), 2u);
    Load(c, "<particle id=\"short\"/>");
    ASSERT_EQ(c.GetSystems().size(), 1u);
    EXPECT_EQ(c.GetSystems()[0].System.GetDescription().Size[2], 6.0f);
    EXPECT_NE(c.GetSystems()[0].System.GetFlags() & CParticleSystem::FlagStopEmit, 0);
}

TEST_F(Composites, StaticSubSystemsStayAtTheOriginAndKeepEmittingWhenOnlyDynamicOnesStop)
{
    CCompositeParticleSystem c;
    Load(c, "<particle id=\"short\"/><particle id=\"glow\" static_draw=\"true\"/>");
    c.SetPosition({100.0f, 50.0f});
    EXPECT_EQ(c.GetSystems()[0].System.GetLocation(), qv::misc::Vector<float>(100.0f, 50.0f));
    EXPECT_EQ(c.GetSystems()[1].System.GetLocation(), qv::misc::Vector<float>(0.0f, 0.0f));
    EXPECT_EQ(c.FindSystem("glow"), &c.GetSystems()[1]);
    EXPECT_EQ(c.FindSystem("none"), nullptr);

    auto stopped = [&](size_t i) { return (c.GetSystems()[i].System.GetFlags() & CParticleSystem::FlagStopEmit) != 0; };
    c.SetDynamicEmissionStopped(true);
    EXPECT_TRUE(stopped(0));
    EXPECT_FALSE(stopped(1));
    c.SetEmissionStopped(true);
    c.SetEmissionStopped(false);
    EXPECT_FALSE(stopped(0));
    EXPECT_FALSE(stopped(1));

    c.SetLooping(false);
    EXPECT_EQ(c.GetSystems()[1].System.GetFlags() & CParticleSystem::FlagContinuous, 0);
    c.SetEmissionScale(0.5f);
    EXPECT_EQ(c.GetSystems()[1].System.GetEmission(), 10.0f);
    c.SetParticleSpeed(70.0f);
    for (const auto& sub : c.GetSystems())
    {
        EXPECT_EQ(sub.System.GetDescription().StartSpeedMin, 70.0f);
        EXPECT_EQ(sub.System.GetDescription().StartSpeedMax, 70.0f);
    }
}

TEST_F(Composites, PrewarmAndCopiesRunOnTheirOwn)
{
    CCompositeParticleSystem c;
    Load(c, "<particle id=\"glow\"/>");
    c.Prewarm(2000.0f, 10.0f);
    const int warm = c.GetLifeParticlesCount();
    EXPECT_GT(warm, 0);
    CCompositeParticleSystem copy(c);
    EXPECT_EQ(copy.GetLifeParticlesCount(), warm);
    EXPECT_NE(copy.GetSystems()[0].System.GetTimer(), c.GetSystems()[0].System.GetTimer());
    copy.SetEmissionStopped(true);
    EXPECT_FALSE(c.IsEmissionStopped());
}

} // namespace
