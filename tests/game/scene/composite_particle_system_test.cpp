// The composite particle system over the engine's particle systems.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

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

// The particle budget a level opens: a composite asks it at its first update
// (or prewarming) for room for its sub-systems and for the particles they may
// hold ("short" may hold 4, "glow" 9); past either limit it is refused: it
// lets its sub-systems go, makes no particle and is dead, and the refusal is
// told once, with the limit it would pass. Composites the level's own work
// makes (its description's or scripts') are held to that work's limits
// besides; the game's own are not. Bricks' bonus markers (made by the level's
// work too) are held to the markers' limits only, and count in no other.
TEST_F(Composites, TheOpenBudgetRefusesNewEffectsPastItsLimits)
{
    using Limits = kd::CParticleBudget::Limits;
    using Limit = kd::CParticleBudget::Limit;
    const Limits wide{1000, 100000};
    enum Made
    {
        Game,
        LevelWork, ///< as the level's own work
        Marker     ///< as bonus markers, by the level's own work
    };
    struct Case
    {
        const char* name;
        Limits all, work, markers;
        Made made;
        const char* children;
        bool prewarm;
        size_t admitted; ///< of five such composites
    } cases[] = {
        {"systems", {5, 1000}, wide, wide, Game, "<particle id=\"glow\"/><particle id=\"short\"/>", false, 2},
        {"particles", {100, 20}, wide, wide, Game, "<particle id=\"glow\"/>", false, 2},
        {"particles of a life time", {100, 12}, wide, wide, Game, "<particle id=\"short\"/>", false, 3},
        {"prewarmed", {3, 1000}, wide, wide, Game, "<particle id=\"glow\"/>", true, 3},
        {"room for all", {10, 45}, wide, wide, Game, "<particle id=\"glow\"/>", false, 5},
        {"the level's own systems", wide, {1, 1000}, wide, LevelWork, "<particle id=\"glow\"/>", false, 1},
        {"the level's own particles", wide, {100, 30}, wide, LevelWork, "<particle id=\"glow\"/>", false, 3},
        {"the game's own", wide, {1, 1}, {1, 1}, Game, "<particle id=\"glow\"/>", false, 5},
        {"markers' systems", {1, 1}, {1, 1}, {2, 1000}, Marker, "<particle id=\"glow\"/>", false, 2},
        {"markers' particles", {1, 1}, {1, 1}, {100, 40}, Marker, "<particle id=\"glow\"/>", false, 4},
    };
    const int owner = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        kd::CParticleBudget& budget = kd::CParticleBudget::Instance();
        int told = 0, toldWork = 0, toldMarkers = 0;
        budget.Open(&owner, c.all, c.work, c.markers, [&](Limit passed) {
            ++told;
            toldWork += passed == Limit::LevelWork;
            toldMarkers += passed == Limit::BonusMarkers;
        });
        std::vector<CCompositeParticleSystem> composites;
        {
            std::unique_ptr<kd::CParticleBudget::CLevelWork> work(c.made != Game ? new kd::CParticleBudget::CLevelWork
                                                                                 : nullptr);
            composites.resize(5);
            for (CCompositeParticleSystem& composite : composites)
            {
                Load(composite, c.children);
                if (c.made == Marker)
                    composite.MakeBonusMarker();
            }
        }
        for (int frame = 0; frame < 10; ++frame)
        {
            timers.Tick(20);
            for (CCompositeParticleSystem& composite : composites)
                if (c.prewarm && frame == 0)
                    composite.Prewarm(200.0f, 20.0f);
                else
                    composite.Update();
        }
        size_t admitted = 0;
        for (const CCompositeParticleSystem& composite : composites)
        {
            EXPECT_EQ(composite.IsLevelWork(), c.made != Game);
            EXPECT_EQ(composite.IsBonusMarker(), c.made == Marker);
            if (composite.IsRefused())
            {
                EXPECT_TRUE(composite.GetSystems().empty());
                EXPECT_EQ(composite.GetLifeParticlesCount(), 0);
                continue;
            }
            ++admitted;
            EXPECT_GT(composite.GetLifeParticlesCount(), 0);
        }
        EXPECT_EQ(admitted, c.admitted);
        EXPECT_EQ(budget.GetRefused(), 5 - c.admitted);
        EXPECT_EQ(told, static_cast<int>(5 - c.admitted));
        EXPECT_EQ(toldWork, c.made == LevelWork ? told : 0);
        EXPECT_EQ(toldMarkers, c.made == Marker ? told : 0);
        EXPECT_LE(budget.GetCounted().Systems, c.all.Systems);
        EXPECT_LE(budget.GetCounted().Particles, c.all.Particles);
        EXPECT_LE(budget.GetLevelWorkCounted().Systems, c.work.Systems);
        EXPECT_LE(budget.GetLevelWorkCounted().Particles, c.work.Particles);
        EXPECT_LE(budget.GetMarkersCounted().Systems, c.markers.Systems);
        EXPECT_LE(budget.GetMarkersCounted().Particles, c.markers.Particles);
        EXPECT_EQ(budget.GetLevelWorkCounted().Systems, c.made == LevelWork ? budget.GetCounted().Systems : 0u);
        EXPECT_EQ(budget.GetMarkersCounted().Systems, c.made == Marker ? c.admitted : 0u);
        composites.clear();
        EXPECT_EQ(budget.GetCounted().Systems, 0u) << "what goes gives its room back";
        EXPECT_EQ(budget.GetCounted().Particles, 0u);
        EXPECT_EQ(budget.GetLevelWorkCounted().Particles, 0u);
        EXPECT_EQ(budget.GetMarkersCounted().Particles, 0u);
        budget.Close(&owner);
    }
}

// A composite that goes gives its room back, and the next new effect runs. A
// copy is a new effect that asks for itself (the level's own work when its
// original is); one copied over gives its room back first. A refused
// composite loaded again, and one restarted after it died, ask again.
TEST_F(Composites, RoomGoesBackWithTheEffectAndCopiesAndRestartsAskAgain)
{
    const int owner = 0;
    kd::CParticleBudget& budget = kd::CParticleBudget::Instance();
    budget.Open(&owner, {1000, 100000}, {2, 1000}, {1000, 100000}, nullptr);
    // Frames of 60 ms: "glow" emits one particle every 50 ms.
    auto frame = [this](std::initializer_list<CCompositeParticleSystem*> composites) {
        timers.Tick(60);
        for (CCompositeParticleSystem* c : composites)
            c->Update();
    };
    auto systems = [&budget] { return budget.GetLevelWorkCounted().Systems; };
    std::unique_ptr<CCompositeParticleSystem> a, b;
    CCompositeParticleSystem c;
    {
        kd::CParticleBudget::CLevelWork work;
        a.reset(new CCompositeParticleSystem);
        b.reset(new CCompositeParticleSystem);
        Load(*a, "<particle id=\"glow\"/>");
        Load(*b, "<particle id=\"glow\"/>");
        Load(c, "<particle id=\"glow\"/>");
    }
    frame({a.get(), b.get(), &c});
    EXPECT_TRUE(c.IsRefused());
    EXPECT_EQ(systems(), 2u);

    CCompositeParticleSystem copy(*a);
    EXPECT_TRUE(copy.IsLevelWork());
    frame({&copy});
    EXPECT_TRUE(copy.IsRefused()) << "a copy asks for itself";
    a.reset();
    EXPECT_EQ(systems(), 1u);
    Load(c, "<particle id=\"glow\"/>");
    EXPECT_FALSE(c.IsRefused());
    frame({b.get(), &c});
    EXPECT_FALSE(c.IsRefused()) << "loaded again, it asked again";
    EXPECT_GT(c.GetLifeParticlesCount(), 0);
    EXPECT_EQ(systems(), 2u);
    *b = CCompositeParticleSystem();
    EXPECT_EQ(systems(), 1u) << "copied over, it gave its room back";

    // "short" ends: it gives its room back as it dies, and asks again when
    // it starts once more.
    kd::CParticleBudget::CLevelWork work;
    CCompositeParticleSystem once;
    Load(once, "<particle id=\"short\"/>");
    for (int i = 0; i < 60 && !once.IsAllDead(); ++i)
        frame({&c, &once});
    ASSERT_TRUE(once.IsAllDead());
    EXPECT_EQ(systems(), 1u);
    CCompositeParticleSystem other;
    Load(other, "<particle id=\"glow\"/>");
    frame({&c, &other});
    once.Reset();
    frame({&c, &other, &once});
    EXPECT_TRUE(once.IsRefused()) << "started again while the level's work is at its limit";
    budget.Close(&owner);
}

// A composite whose emission is stopped shows what it made until it dies out
// and makes no more: the budget counts the particles it shows, not those it
// may hold, so effects stopped while their last particles play out do not
// crowd new ones out. Started again, it counts what it may hold once more.
TEST_F(Composites, AStoppedCompositeCountsWhatItShowsNotWhatItMayHold)
{
    const int owner = 0;
    const kd::CParticleBudget::Limits wide{1000, 100000};
    kd::CParticleBudget& budget = kd::CParticleBudget::Instance();
    budget.Open(&owner, {1000, 12}, wide, wide, nullptr); // room for one "glow" (it may hold 9)
    CCompositeParticleSystem stopped;
    Load(stopped, "<particle id=\"glow\"/>");
    timers.Tick(60); // "glow" emits one particle every 50 ms, each lives 300 ms
    stopped.Update();
    ASSERT_FALSE(stopped.IsRefused());
    EXPECT_EQ(budget.GetCounted().Particles, 9u);

    stopped.SetEmissionStopped(true);
    timers.Tick(60);
    stopped.Update();
    ASSERT_GT(stopped.GetLifeParticlesCount(), 0);
    EXPECT_EQ(budget.GetCounted().Particles, static_cast<size_t>(stopped.GetLifeParticlesCount()));
    for (int i = 0; i < 6; ++i)
    {
        timers.Tick(60);
        stopped.Update();
    }
    ASSERT_EQ(stopped.GetLifeParticlesCount(), 0);
    EXPECT_EQ(budget.GetCounted().Particles, 0u);

    CCompositeParticleSystem next;
    Load(next, "<particle id=\"glow\"/>");
    timers.Tick(60);
    next.Update();
    stopped.Update();
    EXPECT_FALSE(next.IsRefused()) << "the stopped effect took the room of a new one";
    EXPECT_EQ(budget.GetCounted().Particles, 9u);
    stopped.SetEmissionStopped(false);
    timers.Tick(60);
    stopped.Update();
    EXPECT_EQ(budget.GetCounted().Particles, 18u) << "started again, it counts what it may hold";
    budget.Close(&owner);
}

// Only the open budget's composites count: none while it is closed, none
// that are no level's (a screen's particles), a close by another level than
// the one that opened it changes nothing, and a composite of an earlier
// opening is a new effect of the next one, whose count its going leaves as
// it is.
TEST_F(Composites, OnlyTheOpenLevelsOwnEffectsCount)
{
    const int owner = 0, another = 0;
    kd::CParticleBudget& budget = kd::CParticleBudget::Instance();
    CCompositeParticleSystem closed;
    Load(closed, "<particle id=\"glow\"/>");
    timers.Tick(60); // "glow" emits one particle every 50 ms
    closed.Update();
    EXPECT_FALSE(budget.IsOpen());
    EXPECT_GT(closed.GetLifeParticlesCount(), 0);

    budget.Open(&owner, {1, 1000}, {1, 1000}, {1, 1000}, nullptr);
    CCompositeParticleSystem screen;
    screen.SetBudgeted(false);
    Load(screen, "<particle id=\"glow\"/>");
    std::unique_ptr<CCompositeParticleSystem> first(new CCompositeParticleSystem);
    Load(*first, "<particle id=\"glow\"/>");
    timers.Tick(60);
    first->Update();
    screen.Update();
    EXPECT_FALSE(first->IsRefused());
    EXPECT_FALSE(screen.IsRefused());
    EXPECT_GT(screen.GetLifeParticlesCount(), 0);
    EXPECT_EQ(budget.GetCounted().Systems, 1u);
    budget.Close(&another);
    EXPECT_TRUE(budget.IsOpen());

    budget.Close(&owner);
    EXPECT_EQ(budget.GetCounted().Systems, 0u);
    budget.Open(&owner, {1, 1000}, {1, 1000}, {1, 1000}, nullptr);
    CCompositeParticleSystem now;
    Load(now, "<particle id=\"glow\"/>");
    timers.Tick(60);
    now.Update();
    first->Update();
    EXPECT_FALSE(now.IsRefused());
    EXPECT_TRUE(first->IsRefused()) << "it asked again in the new level";
    EXPECT_EQ(budget.GetCounted().Systems, 1u);
    first.reset();
    EXPECT_EQ(budget.GetCounted().Systems, 1u);
    budget.Close(&owner);
}

} // namespace
