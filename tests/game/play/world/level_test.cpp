// The running level: its object lists, the per-frame order, the draw list,
// the removal passes, the ball limit, drawing and clearing.
#include "LevelFixture.h"

#include <box2d/box2d.h>

#include "EffectProbe.h"
#include "game/play/bricks/BrickEffects.h"
#include "game/play/world/LevelLimits.h"
#include "game/play/world/Physics.h"
#include "game/scene/Path.h"
#include "qv/core/TimeManager.h"
#include <list>
#include "qv/lua/Lua.h"
#include "support/LogCapture.h"

namespace {

using namespace leveltest;
using kd::CLevel;

class LevelObjects : public LevelFixture
{
protected:
    /// Draws one frame as the level widget does and returns the log.
    std::string DrawFrame()
    {
        gametest::RecordingRenderer renderer;
        Take();
        Level->DrawBackground(renderer.get());
        Level->Render(renderer.get());
        return Take();
    }
};

/// A gem that kills other objects when it is removed.
class Killer : public ProbeGem
{
public:
    Killer(std::vector<kd::CLevelObject*> victims) : ProbeGem("killer", kd::DrawOrderGem), m_Victims(victims) {}
    void OnRemove() override
    {
        ProbeGem::OnRemove();
        for (kd::CLevelObject* victim : m_Victims)
            victim->SetDead(true);
    }

private:
    std::vector<kd::CLevelObject*> m_Victims;
};

bool InDrawList(const CLevel& level, const kd::CRenderable* object)
{
    const CLevel::DrawList& list = level.GetDrawList();
    return std::find(list.begin(), list.end(), object) != list.end();
}

TEST_F(LevelObjects, OneFrameUpdatesEveryKindInItsOrder)
{
    // Added in an order unlike the update order, so the order is the level's own.
    Level->AddBonus(Make<ProbeBonus>("bonus", kd::DrawOrderBonus));
    Level->AddParticleSystem(Make<kd::CCompositeParticleSystem>());
    Level->AddLight(Make<ProbeLight>("light"));
    Level->AddSpecialObject(Make<ProbeSpecialObject>("special"));
    Level->AddBullet(Make<ProbeBullet>("bullet", kd::DrawOrderTrigger));
    Level->AddGem(Make<ProbeGem>("gem", kd::DrawOrderGem));
    Level->AddBall(Make<ProbeBall>("ball"));
    Level->SetBoard(Make<ProbeBoard>("board"));
    auto image = Make<ProbeImage>("image");
    Level->GetLevelImages().push_back(image);
    Level->RegisterForDrawing(image.get());
    Take();

    Level->Update();
    EXPECT_EQ("ball:update gem:update bullet:update special:animate special:update light:animate light:update "
              "image:tick image:update bonus:update board:update",
              Take());
}

TEST_F(LevelObjects, ObjectsAddedDuringTheWalkAreReachedInTheSameWalk)
{
    class Spawner : public ProbeGem
    {
    public:
        explicit Spawner(CLevel* level) : ProbeGem("spawner", kd::DrawOrderGem), m_Level(level) {}
        void DoUpdate() override
        {
            ProbeGem::DoUpdate();
            if (!m_Spawned)
                m_Level->AddGem(boost::intrusive_ptr<kd::CGem>(new ProbeGem("spawned", kd::DrawOrderGem)));
            m_Spawned = true;
        }

    private:
        CLevel* m_Level;
        bool m_Spawned = false;
    };
    Level->AddGem(Make<Spawner>(Level.get()));
    Take();
    Level->Update();
    EXPECT_EQ("spawner:update spawned:update", Take());
    EXPECT_EQ(2u, Level->EnumGems());
}

TEST_F(LevelObjects, DrawListSortsByDrawOrderAndDrawsTheLaterOfEqualsFirst)
{
    kd::CGameOptions::Instance().SetGraphQuality(0); // no shadows
    Level->AddBall(Make<ProbeBall>("ball1"));
    Level->AddBonus(Make<ProbeBonus>("bonus", kd::DrawOrderBonus));
    Level->AddBall(Make<ProbeBall>("ball2"));
    Level->AddLight(Make<ProbeLight>("light"));
    Level->AddSpecialObject(Make<ProbeSpecialObject>("special"));
    Level->AddBall(Make<ProbeBall>("ball3"));
    Level->AddGem(Make<ProbeGem>("negative", -5));
    Level->SetBoard(Make<ProbeBoard>("board"));
    EXPECT_EQ("negative:draw special:draw ball3:draw ball2:draw ball1:draw board:draw bonus:draw light:draw",
              DrawFrame());
}

TEST_F(LevelObjects, RegisteringAndUnregisteringKeepTheDrawingOrderOfAnOrderedList)
{
    // Many objects of few orders come and go (one is registered twice); the
    // draw list always equals a plain list kept by the rule: insert before the
    // first entry whose order is not smaller, remove every entry of the object.
    std::vector<boost::intrusive_ptr<ProbeGem>> objects;
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % range;
    };
    for (int i = 0; i < 300; ++i)
        objects.push_back(Make<ProbeGem>("g" + std::to_string(i), static_cast<int32_t>(next(7)) - 3));
    std::list<const kd::CRenderable*> expected;
    auto registerBoth = [&](ProbeGem* object) {
        Level->RegisterForDrawing(object);
        auto at = std::find_if(expected.begin(), expected.end(), [object](const kd::CRenderable* r) {
            return r->GetDrawOrder() >= object->GetDrawOrder();
        });
        expected.insert(at, object);
    };
    auto unregisterBoth = [&](ProbeGem* object) {
        Level->UnregisterFromDrawing(object);
        expected.remove(object);
    };
    auto same = [&] {
        const CLevel::DrawList& list = Level->GetDrawList();
        return list.size() == expected.size() && std::equal(list.begin(), list.end(), expected.begin());
    };
    for (auto& object : objects)
        registerBoth(object.get());
    registerBoth(objects[7].get());
    EXPECT_TRUE(same());
    for (int round = 0; round < 600; ++round)
    {
        ProbeGem* object = objects[next(300)].get();
        if (next(2) && std::find(expected.begin(), expected.end(), object) != expected.end())
            unregisterBoth(object);
        else
            registerBoth(object);
    }
    EXPECT_TRUE(same());
    unregisterBoth(objects[7].get());
    EXPECT_FALSE(InDrawList(*Level, objects[7].get()));
    EXPECT_TRUE(same());
    Level->Clear();
    EXPECT_TRUE(Level->GetDrawList().empty());
    // After a clear the objects come back, some of them twice, and leave again.
    expected.clear();
    for (int i = 0; i < 20; ++i)
        registerBoth(objects[static_cast<size_t>(i)].get());
    registerBoth(objects[3].get());
    registerBoth(objects[3].get());
    EXPECT_TRUE(same());
    unregisterBoth(objects[3].get());
    unregisterBoth(objects[11].get());
    EXPECT_FALSE(InDrawList(*Level, objects[3].get()));
    EXPECT_TRUE(same());
}

TEST_F(LevelObjects, ShadowsFollowTheOptionAndTheOnlyBoardShadowFlag)
{
    Level->AddBall(Make<ProbeBall>("ball"));
    Level->SetBoard(Make<ProbeBoard>("board"));
    struct Case
    {
        int Quality;
        bool OnlyBoard;
        const char* Expected;
    } cases[] = {
        {0, false, "ball:draw board:draw"},
        {0, true, "ball:draw board:draw"},
        {2, false, "ball:shadow board:shadow ball:draw board:draw"},
        {2, true, "board:shadow ball:draw board:draw"},
    };
    for (const Case& c : cases)
    {
        kd::CGameOptions::Instance().SetGraphQuality(c.Quality);
        Level->SetOnlyBoardShadow(c.OnlyBoard);
        EXPECT_EQ(c.Expected, DrawFrame()) << c.Quality << " " << c.OnlyBoard;
    }
}

TEST_F(LevelObjects, DrawingLeavesTheRendererStateAsItWas)
{
    gametest::RecordingRenderer renderer;
    const qv::misc::FloatMatrix before = renderer->GetMatrix();
    qv::misc::FloatMatrix shaken;
    shaken.m02 = 7.0f;
    Level->SetViewTransform(shaken);
    Level->DrawBackground(renderer.get());
    EXPECT_FLOAT_EQ(7.0f, renderer->GetMatrix().m02); // the view transform applies to the level
    Level->Render(renderer.get());
    EXPECT_FLOAT_EQ(before.m02, renderer->GetMatrix().m02);
    // Drawn without the background first, nothing is popped that was not pushed.
    Level->Render(renderer.get());
    EXPECT_FLOAT_EQ(before.m02, renderer->GetMatrix().m02);
}

// A brick's effects may take effects out of the brick while the level draws it
// and while it dies in the level's removal pass: the other effects of the
// brick, a real move among them, go on or leave cleanly, and nothing reads an
// effect that has left.
TEST_F(LevelObjects, BrickEffectsMayRemoveEffectsWhileTheBrickIsDrawnOrDies)
{
    using gametest::CRemovingEffect;
    using In = CRemovingEffect::In;
    using Takes = CRemovingEffect::Takes;
    gametest::Journal j; // outlives the bricks, whose effects write to it until they go
    for (In in : {In::PreRender, In::PostRender, In::OwnerDestroyed})
        for (Takes takes : {Takes::Itself, Takes::Other, Takes::Everything})
        {
            const std::string what = std::to_string(static_cast<int>(in)) + "/" + std::to_string(static_cast<int>(takes));
            auto brick = Make<kd::CBrick>();
            Level->AddBrick(brick);
            boost::intrusive_ptr<kd::CBrickMoveEffect> move(new kd::CBrickMoveEffect("move", 300.0f, 250.0f, 1000.0f));
            ASSERT_TRUE(brick->AddEffect(move)) << what;
            // The brick's list holds the only reference of the remover.
            ASSERT_TRUE(brick->AddEffect(kd::EffectPtr(new CRemovingEffect(j, takes, in, "move")))) << what;
            ASSERT_TRUE(brick->AddEffect(kd::EffectPtr(new gametest::CProbeEffect(j, "b")))) << what;
            j.clear();
            if (in == In::OwnerDestroyed)
            {
                brick->SetDead(true);
                Frame();
                EXPECT_EQ(0u, Level->EnumBricks()) << what;
            }
            else
                DrawFrame();
            EXPECT_EQ(std::count(j.begin(), j.end(), "back in remover"), 1) << what;
            // A brick that leaves play lets every effect it still has go.
            const bool died = in == In::OwnerDestroyed;
            EXPECT_EQ(move->GetOwner() == nullptr, died || takes != Takes::Itself) << what;
            const bool removerLeft = died || takes != Takes::Other;
            EXPECT_EQ(brick->GetEffectCount(), died || takes == Takes::Everything ? 0u : 2u) << what;
            EXPECT_EQ(brick->FindEffect("remover") == nullptr, removerLeft) << what;
            if (in != In::OwnerDestroyed)
            {
                // The next frame walks the list that is left.
                DrawFrame();
                Frame();
            }
            Level->Clear();
        }
}

TEST_F(LevelObjects, DeadObjectsLeaveInTheRemovalPasses)
{
    auto ball = Make<ProbeBall>("ball");
    auto bonus = Make<ProbeBonus>("bonus", kd::DrawOrderBonus);
    auto gem = Make<ProbeGem>("gem", kd::DrawOrderGem);
    auto bullet = Make<ProbeBullet>("bullet", kd::DrawOrderTrigger);
    auto special = Make<ProbeSpecialObject>("special");
    auto light = Make<ProbeLight>("light");
    auto keeper = Make<ProbeGem>("keeper", kd::DrawOrderGem);
    Level->AddBall(ball);
    Level->AddBonus(bonus);
    Level->AddGem(gem);
    Level->AddGem(keeper);
    Level->AddBullet(bullet);
    Level->AddSpecialObject(special);
    Level->AddLight(light);
    for (kd::CLevelObject* o : std::vector<kd::CLevelObject*>{ball.get(), bonus.get(), gem.get(), bullet.get(),
                                                               special.get(), light.get()})
        o->SetDead(true);
    Take();
    Level->Update();
    const std::string log = Take();
    // Balls, bonuses, gems and projectiles hear OnRemove, in the passes' order;
    // special objects and lights leave without it.
    EXPECT_NE(std::string::npos, log.find("ball:remove bonus:remove gem:remove bullet:remove")) << log;
    EXPECT_EQ(std::string::npos, log.find("special:remove")) << log;
    EXPECT_EQ(std::string::npos, log.find("light:remove")) << log;
    EXPECT_EQ(0u, Level->EnumBalls());
    EXPECT_EQ(0u, Level->EnumBonuses());
    EXPECT_EQ(1u, Level->EnumGems());
    EXPECT_EQ(0u, Level->EnumProjectiles());
    EXPECT_EQ(0u, Level->EnumSpecialObjects());
    EXPECT_TRUE(Level->GetLights().empty());
    EXPECT_EQ(1u, Level->GetDrawList().size());
    EXPECT_TRUE(InDrawList(*Level, keeper.get()));
    for (auto* o : std::vector<kd::CLevelObject*>{ball.get(), bonus.get(), gem.get(), bullet.get()})
        EXPECT_EQ(1u, o->GetRefCount()); // the level let go of its reference
}

/// Notes the death of the brick it is attached to.
class DeathProbe : public kd::CEffect
{
public:
    explicit DeathProbe(const std::string& name) : kd::CEffect(name) {}
    void OnOwnerDestroyed() override { Log().push_back(GetName() + ":destroyed"); }
};

TEST_F(LevelObjects, DeadBricksAreDestroyedAndLeaveTheirUnions)
{
    auto first = Make<kd::CBrick>();
    auto second = Make<kd::CBrick>();
    first->AddEffect(new DeathProbe("first"));
    second->AddEffect(new DeathProbe("second"));
    Level->AddBrick(first);
    Level->AddBrick(second);
    EXPECT_EQ(Level.get(), first->GetLevel());
    Level->AddToBrickUnion("pair", first);
    Level->AddToBrickUnion("pair", second);
    first->SetDead(true);
    Take();
    Level->Update();
    EXPECT_EQ("first:destroyed", Take());
    EXPECT_EQ(1u, Level->EnumBricks());
    EXPECT_EQ(0u, Level->EnumDyingBricks());
    EXPECT_FALSE(InDrawList(*Level, first.get()));
    ASSERT_NE(nullptr, Level->FindBrickUnion("pair"));
    EXPECT_EQ(1u, Level->FindBrickUnion("pair")->size());
    EXPECT_EQ(second, Level->FindBrickUnion("pair")->front());
    // Out of the union, a union's brick goes on existing until the level is reset.
    EXPECT_EQ(2u, first->GetRefCount());
    EXPECT_TRUE(kd::CBrick::IsExists(first.get()));
    Level->Clear();
    EXPECT_EQ(1u, first->GetRefCount());
    EXPECT_FALSE(kd::CBrick::IsExists(first.get()));
}

TEST_F(LevelObjects, BricksThatDieTogetherLeaveEveryUnionTogether)
{
    std::vector<boost::intrusive_ptr<kd::CBrick>> bricks;
    for (int i = 0; i < 9; ++i)
    {
        bricks.push_back(Make<kd::CBrick>());
        Level->AddBrick(bricks.back());
        Level->AddToBrickUnion("u" + std::to_string(i % 3), bricks.back());
    }
    for (int i : {0, 1, 4, 7, 8})
        bricks[static_cast<size_t>(i)]->SetDead(true);
    Level->Update();
    EXPECT_EQ(4u, Level->EnumBricks());
    EXPECT_EQ(4u, Level->GetDrawList().size());
    const std::vector<kd::CBrick*> expected[] = {
        {bricks[3].get(), bricks[6].get()}, {}, {bricks[2].get(), bricks[5].get()}};
    for (int u = 0; u < 3; ++u)
    {
        std::vector<kd::CBrick*> members;
        for (const auto& brick : *Level->FindBrickUnion("u" + std::to_string(u)))
            members.push_back(brick.get());
        EXPECT_EQ(expected[u], members) << u;
    }
    for (int i : {0, 1, 4, 7, 8})
        EXPECT_EQ(2u, bricks[static_cast<size_t>(i)]->GetRefCount()) << i; // kept for its union until the reset
    Level->Clear();
    for (int i : {0, 1, 4, 7, 8})
        EXPECT_EQ(1u, bricks[static_cast<size_t>(i)]->GetRefCount()) << i;
}

TEST_F(LevelObjects, TheLiveParticlesOfABrickThatLeavesPlayAreDrawnByTheLevelFromThatFrame)
{
    gametest::ParticleFolder particles("<?xml version=\"1.0\"?>\n<particles>\n"
                                       "  <particle id=\"short\" emission=\"200\" system_life_time=\"5000\""
                                       " life_time_min=\"2000\" life_time_max=\"2000\" max_life_particles=\"100\"/>\n"
                                       "</particles>\n");
    gametest::ScopedGroup effects("Effects", "brick_effects.xml");
    kd::physics::CPhysicsWorld::Instance().ResetWithWalls();
    // Two bricks with sparks on them: one that nothing else holds, one that
    // a script would still hold.
    auto held = Make<kd::CBrick>();
    for (const auto& brick : {Make<kd::CBrick>(), held})
    {
        Level->AddBrick(brick);
        ASSERT_TRUE(brick->AddEffect(new kd::CBrickParticleSystem("flat_glow", "sparks")));
    }
    for (int i = 0; i < 5; ++i)
    {
        Timers.Tick(20.0f);
        Level->Update();
    }
    for (const auto& brick : Level->GetBricks())
    {
        auto* sparks = static_cast<kd::CBrickParticleSystem*>(brick->FindEffect("sparks"));
        ASSERT_NE(nullptr, sparks);
        ASSERT_GT(sparks->GetParticles().GetLifeParticlesCount(), 0);
        brick->SetDead(true);
    }
    const size_t systems = Level->GetParticleSystems().size();
    Level->Update();
    EXPECT_EQ(0u, Level->EnumBricks());
    // The frame in which they left play draws their sparks.
    ASSERT_EQ(systems + 2, Level->GetParticleSystems().size());
    for (const auto& system : Level->GetParticleSystems())
    {
        EXPECT_GT(system->GetLifeParticlesCount(), 0);
        EXPECT_TRUE(InDrawList(*Level, system.get()));
    }
    EXPECT_EQ(0u, held->GetEffectCount());
    // Releasing the bricks later hands over nothing more.
    Frame();
    held.reset();
    Frame();
    EXPECT_EQ(systems + 2, Level->GetParticleSystems().size());
}

// Overlapping bricks that the level moves in a frame (as a script placing its
// bricks does) and that all die at the end of it: they leave the level and
// the Box2D world in that frame, and two bricks that stay, one moved onto the
// other in the same frame, meet at the next step.
TEST_F(LevelObjects, ManyBricksMovedAndKilledInOneFrameLeaveTheWorldAndTheRestStillMeet)
{
    kd::physics::CPhysicsWorld& world = kd::physics::CPhysicsWorld::Instance();
    auto step = [&world] {
        world.Step(16.0f);
        world.ProcessEvents();
    };
    auto still = Make<kd::CBrick>();
    auto mover = Make<kd::CBrick>();
    still->SetPos(200.0f, 650.0f);
    mover->SetPos(800.0f, 650.0f);
    Level->AddBrick(still);
    Level->AddBrick(mover);
    std::vector<kd::CBrick*> doomed;
    for (int i = 0; i < 60; ++i)
    {
        auto brick = Make<kd::CBrick>();
        brick->SetPos(300.0f + 30.0f * static_cast<float>(i % 20), 100.0f + 12.0f * static_cast<float>(i / 20));
        Level->AddBrick(brick);
        doomed.push_back(brick.get());
    }
    const int bodiesBefore = world.GetWorld().GetBodyCount();
    step();
    Level->Update();

    step();
    mover->SetPos(235.0f, 650.0f);
    for (kd::CBrick* brick : doomed)
    {
        brick->SetPos(brick->GetPosition().X + 3.0f, brick->GetPosition().Y);
        brick->SetDead(true);
    }
    Level->Update();
    EXPECT_EQ(2u, Level->EnumBricks());
    EXPECT_EQ(bodiesBefore - 60, world.GetWorld().GetBodyCount());

    step();
    const b2Body* moverBody = mover->GetBody().GetBody();
    bool touching = false;
    for (const b2ContactEdge* e = still->GetBody().GetBody()->GetContactList(); e; e = e->next)
        touching = touching || (e->other == moverBody && e->contact->IsTouching());
    EXPECT_TRUE(touching) << "the mover did not meet the still brick";
}

// Bonuses that never leave, added one after another (as a script adding one
// every frame does): past the most a level holds, one is not added; it is dead
// and out of the physics world, whoever holds it, and one log line says so.
// A bonus that leaves makes room for another.
TEST_F(LevelObjects, ABonusPastTheMostALevelHoldsIsNotAddedAndLeavesTheWorld)
{
    const size_t limit = kd::limits::MaxBonuses;
    qvtest::CLogCapture lines;
    std::vector<boost::intrusive_ptr<ProbeBonus>> added;
    for (size_t i = 0; i < limit; ++i)
    {
        added.push_back(Make<ProbeBonus>("bonus", kd::DrawOrderBonus));
        ASSERT_TRUE(Level->AddBonus(added.back())) << i;
    }
    auto extra = Make<ProbeBonus>("extra", kd::DrawOrderBonus);
    auto another = Make<ProbeBonus>("another", kd::DrawOrderBonus);
    EXPECT_FALSE(Level->AddBonus(extra));
    EXPECT_FALSE(Level->AddBonus(another));
    EXPECT_EQ(Level->EnumBonuses(), limit);
    EXPECT_TRUE(extra->IsDead());
    EXPECT_EQ(extra->GetBody().GetBody(), nullptr) << "a refused bonus keeps a body in the world";
    EXPECT_EQ(Level->GetBonusesRefused(), 2u);
    EXPECT_EQ(lines.Count("bonuses, the most it may"), 1);

    added.front()->SetDead(true);
    Level->Update();
    EXPECT_TRUE(Level->AddBonus(Make<ProbeBonus>("later", kd::DrawOrderBonus)));
    Level->Clear();
    EXPECT_EQ(lines.Count("2 bonuses were not added"), 1);
}

TEST_F(LevelObjects, BricksNothingElseHoldsAreReleasedOverTheNextFramesOrAtAClear)
{
    // Each brick keeps a timer of its animation until it is released.
    const qv::core::CTimeManager& timers = qv::core::CTimeManager::Instance();
    const size_t before = timers.GetTimerCount();
    for (int i = 0; i < 3; ++i)
        Level->AddBrick(Make<kd::CBrick>());
    const size_t built = timers.GetTimerCount();
    EXPECT_EQ(before + 3, built);
    for (const auto& brick : Level->GetBricks())
        brick->SetDead(true);
    Level->Update();
    EXPECT_EQ(0u, Level->EnumBricks());
    EXPECT_TRUE(Level->GetDrawList().empty());
    EXPECT_EQ(built, timers.GetTimerCount()); // out of the level, not yet released
    Level->Update();
    EXPECT_EQ(before, timers.GetTimerCount());

    for (int i = 0; i < 2; ++i)
        Level->AddBrick(Make<kd::CBrick>());
    for (const auto& brick : Level->GetBricks())
        brick->SetDead(true);
    Level->Update();
    EXPECT_EQ(before + 2, timers.GetTimerCount());
    Level->Clear();
    EXPECT_EQ(before, timers.GetTimerCount());
}

TEST_F(LevelObjects, AnObjectKilledAfterTheUpdateStaysUntilTheNextFrame)
{
    // As a contact in the physics step does: after the level's update.
    auto bonus = Make<ProbeBonus>("bonus", kd::DrawOrderBonus);
    Level->AddBonus(bonus);
    Level->Update();
    bonus->SetDead(true);
    EXPECT_EQ(1u, Level->EnumBonuses());
    EXPECT_TRUE(InDrawList(*Level, bonus.get()));
    Level->Update();
    EXPECT_EQ(0u, Level->EnumBonuses());
    EXPECT_FALSE(InDrawList(*Level, bonus.get()));
}

TEST_F(LevelObjects, KilledDuringThePassesLeavesNowOrNextFrameByItsPassOrder)
{
    // The gem pass kills a ball (its pass came earlier: next frame) and a
    // bullet (its pass comes later: this frame).
    auto ball = Make<ProbeBall>("ball");
    auto bullet = Make<ProbeBullet>("bullet", kd::DrawOrderTrigger);
    Level->AddBall(ball);
    Level->AddBullet(bullet);
    auto killer = Make<Killer>(std::vector<kd::CLevelObject*>{ball.get(), bullet.get()});
    Level->AddGem(killer);
    killer->SetDead(true);
    Level->Update();
    EXPECT_EQ(0u, Level->EnumGems());
    EXPECT_EQ(0u, Level->EnumProjectiles());
    EXPECT_EQ(1u, Level->EnumBalls());
    Level->Update();
    EXPECT_EQ(0u, Level->EnumBalls());
}

TEST_F(LevelObjects, BallLimitRefusesAndRewardsOnce)
{
    // "max_balls" is 3.
    struct Case
    {
        int Shown;
        int Hidden;
        bool Added;
        bool Rewarded;
    } cases[] = {
        {2, 1, false, false}, // at the limit already: refused, nothing happens
        {2, 0, true, true},   // the third ball reaches the limit exactly
        {1, 0, true, false},  // below the limit
    };
    for (const Case& c : cases)
    {
        Level->Clear();
        Level->StartStages();
        Window.Infos.clear();
        Player.SetScore(0);
        for (int i = 0; i < c.Shown + c.Hidden; ++i)
        {
            auto ball = Make<ProbeBall>("ball");
            Level->AddBall(ball);
            if (i >= c.Shown)
                Level->HideBall(ball);
        }
        Window.Infos.clear();
        Player.SetScore(0);
        auto extra = Make<ProbeBall>("extra");
        EXPECT_EQ(c.Added, Level->AddBall(extra)) << c.Shown << "+" << c.Hidden;
        EXPECT_EQ(c.Added, InDrawList(*Level, extra.get()));
        EXPECT_EQ(c.Added ? Level.get() : nullptr, extra->GetLevel());
        EXPECT_EQ(c.Rewarded ? 1u : 0u, Window.Infos.size());
        EXPECT_EQ(c.Rewarded ? 500 : 0, Player.GetScore());
        if (c.Rewarded)
        {
            EXPECT_EQ("max balls 500", Window.Infos[0]);
        }
    }
    // Reaching the limit again in the same level rewards nothing more.
    Level->Clear();
    Level->StartStages();
    Player.SetScore(0);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(Level->AddBall(Make<ProbeBall>("ball")));
    EXPECT_EQ(500, Player.GetScore());
    Level->GetBalls().front()->SetDead(true);
    Level->Update();
    Window.Infos.clear();
    EXPECT_TRUE(Level->AddBall(Make<ProbeBall>("again")));
    EXPECT_TRUE(Window.Infos.empty());
    EXPECT_EQ(500, Player.GetScore());
    // A new level rewards again.
    Level->StartStages();
    Level->GetBalls().front()->SetDead(true);
    Level->Update();
    EXPECT_TRUE(Level->AddBall(Make<ProbeBall>("next level")));
    EXPECT_EQ(1000, Player.GetScore());
}

TEST_F(LevelObjects, HideAndShowMoveABallBetweenItsLists)
{
    auto ball = Make<ProbeBall>("ball");
    Level->AddBall(ball);
    Level->HideBall(ball);
    EXPECT_EQ(0u, Level->EnumBalls());
    EXPECT_EQ(1u, Level->EnumInvisibleBalls());
    EXPECT_FALSE(InDrawList(*Level, ball.get()));
    Take();
    Level->Update();
    EXPECT_EQ("", Take()); // the holder of a hidden ball updates it
    Level->ShowBall(ball);
    EXPECT_EQ(1u, Level->EnumBalls());
    EXPECT_EQ(0u, Level->EnumInvisibleBalls());
    EXPECT_TRUE(InDrawList(*Level, ball.get()));
}

TEST_F(LevelObjects, ABallHiddenDuringTheBallWalkDoesNotBreakIt)
{
    class Hider : public ProbeBall
    {
    public:
        Hider(CLevel* level, const std::string& name) : ProbeBall(name), m_Level(level) {}
        void DoUpdate() override
        {
            ProbeBall::DoUpdate();
            m_Level->HideBall(this);
        }

    private:
        CLevel* m_Level;
    };
    Level->AddBall(Make<Hider>(Level.get(), "first"));
    Level->AddBall(Make<ProbeBall>("second"));
    Take();
    Level->Update();
    EXPECT_EQ("first:update second:update", Take());
    EXPECT_EQ(1u, Level->EnumBalls());
    EXPECT_EQ(1u, Level->EnumInvisibleBalls());
}

TEST_F(LevelObjects, ASecondBoardIsIgnoredAndADeadBoardLeaves)
{
    auto first = Make<ProbeBoard>("first");
    Level->SetBoard(first);
    Level->SetBoard(Make<ProbeBoard>("second"));
    EXPECT_EQ(first.get(), Level->GetBoard());
    EXPECT_EQ(Level.get(), first->GetLevel());
    first->SetDead(true);
    Level->Update();
    EXPECT_EQ(nullptr, Level->GetBoard());
    EXPECT_TRUE(Level->GetDrawList().empty());
}

// A composite that never comes alive has nothing to emit: the level lets it
// go after its second update, or one handed over with every explosion a
// script adds would stay until the level is cleared.
TEST_F(LevelObjects, AParticleCompositeThatNeverComesAliveLeavesAfterItsSecondUpdate)
{
    auto empty = Make<kd::CCompositeParticleSystem>();
    Level->AddParticleSystem(empty);
    Timers.Run(1, 20);
    Frame();
    EXPECT_EQ(1u, Level->GetParticleSystems().size()) << "gone at its first update";
    EXPECT_TRUE(InDrawList(*Level, empty.get()));
    Frame();
    EXPECT_TRUE(Level->GetParticleSystems().empty());
    EXPECT_FALSE(InDrawList(*Level, empty.get()));
    EXPECT_EQ(1u, empty->GetRefCount());
    // Restarted and handed over again, it has the same grace.
    empty->Restart();
    Level->AddParticleSystem(empty);
    Frame();
    EXPECT_EQ(1u, Level->GetParticleSystems().size());
    Level->Clear();
    EXPECT_TRUE(Level->GetParticleSystems().empty());
    EXPECT_EQ(1u, empty->GetRefCount());
}

TEST_F(LevelObjects, LevelImagesLeaveOnlyByTheirOwnFlag)
{
    auto image = Make<ProbeImage>("image");
    Level->GetLevelImages().push_back(image);
    Level->RegisterForDrawing(image.get());
    image->SetDead(true); // not what removes an image
    Level->Update();
    EXPECT_EQ(1u, Level->EnumLevelImages());
    image->SetRemoved(true);
    Level->Update();
    EXPECT_EQ(0u, Level->EnumLevelImages());
    EXPECT_FALSE(InDrawList(*Level, image.get()));
}

TEST_F(LevelObjects, ClearEmptiesEverythingAndEndsTheScriptState)
{
    Level->CreateScriptState();
    ASSERT_NE(nullptr, kd::CLevelScriptContext::Instance().GetLua());
    auto ball = Make<ProbeBall>("ball");
    Level->AddBall(ball);
    Level->HideBall(Make<ProbeBall>("hidden"));
    Level->AddBonus(Make<ProbeBonus>("bonus", kd::DrawOrderBonus));
    Level->AddGem(Make<ProbeGem>("gem", kd::DrawOrderGem));
    Level->AddBullet(Make<ProbeBullet>("bullet", kd::DrawOrderTrigger));
    Level->AddSpecialObject(Make<ProbeSpecialObject>("special"));
    Level->AddLight(Make<ProbeLight>("light"));
    Level->SetBoard(Make<ProbeBoard>("board"));
    Level->GetPaths().emplace_back();
    Level->AddToBrickUnion("union", Make<kd::CBrick>());
    Level->AddEffect(new leveltest::TimedEffect("brick_creatiion_effect", 1000.0f));
    Level->SetComplete();
    qv::misc::FloatMatrix moved;
    moved.m02 = 3.0f;
    Level->SetViewTransform(moved);

    Level->Clear();
    EXPECT_EQ(nullptr, kd::CLevelScriptContext::Instance().GetLua());
    EXPECT_EQ(nullptr, Level->GetScriptState());
    EXPECT_TRUE(Level->GetDrawList().empty());
    EXPECT_EQ(nullptr, Level->GetBoard());
    EXPECT_EQ(0u, Level->EnumBalls() + Level->EnumInvisibleBalls() + Level->EnumBonuses() + Level->EnumGems() +
                      Level->EnumProjectiles() + Level->EnumSpecialObjects());
    EXPECT_TRUE(Level->GetLights().empty());
    EXPECT_TRUE(Level->GetPaths().empty());
    EXPECT_EQ(nullptr, Level->FindBrickUnion("union"));
    EXPECT_EQ(0u, Level->GetEffectCount());
    EXPECT_FLOAT_EQ(0.0f, Level->GetViewTransform().m02);
    EXPECT_EQ(1u, ball->GetRefCount());
    EXPECT_NE(nullptr, kd::physics::CPhysicsWorld::Instance().GetWall(0)); // the world is reset with its walls
    // A cleared level plays on: a SetComplete before the Clear does not end the next level.
    InstallGameSettings(false);
    Level->StartStages();
    Level->AddBall(Make<ProbeBall>("next"));
    Frame();
    Frame();
    EXPECT_EQ(kd::LevelStageGameplay, Level->GetCurrentStage());
}

TEST_F(LevelObjects, FindPathTakesTheFirstOfAName)
{
    Level->GetPaths().emplace_back();
    Level->GetPaths().back().SetName("a");
    Level->GetPaths().emplace_back();
    Level->GetPaths().back().SetName("b");
    Level->GetPaths().emplace_back();
    Level->GetPaths().back().SetName("a");
    EXPECT_EQ(&Level->GetPaths().front(), Level->FindPath("a"));
    EXPECT_EQ(&*std::next(Level->GetPaths().begin()), Level->FindPath("b"));
    EXPECT_EQ(nullptr, Level->FindPath("c"));
}

TEST_F(LevelObjects, InputReachesTheBoardByStage)
{
    // The paddle hands its input to its effects: one of them notes it.
    class InputEffect : public kd::CBoardEffect
    {
    public:
        InputEffect() : CBoardEffect("input") {}
        void OnMouseMove(const qv::misc::Vector<int>&) override { Log().push_back("board:move"); }
        void OnMouseDown(const qv::misc::Vector<int>&) override { Log().push_back("board:down"); }
        void OnMouseUp(int) override { Log().push_back("board:up"); }
    };
    InstallGameSettings(true);
    auto board = Make<ProbeBoard>("board");
    ASSERT_TRUE(board->AddBoardEffect(new InputEffect()));
    Level->SetBoard(board);
    Level->StartStages();
    Frame(); // stage 1
    Take();
    Level->OnMouseMove({1, 2});
    Level->OnMouseDown({1, 2}, 0);
    Level->OnMouseDown({1, 2}, 1);
    Level->OnMouseUp(0, false);
    Level->OnMouseUp(0, true);
    EXPECT_EQ("board:down board:up", Take()); // no move before play
    Frame(); // stage 2
    Take();
    Level->OnMouseMove({1, 2});
    EXPECT_EQ("board:move", Take());
}

} // namespace
