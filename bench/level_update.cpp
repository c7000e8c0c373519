// One frame of a busy level's update: 500 bricks, each with 2 effects and a
// looping animation, and 50 live particle composites, with 20 bricks killed
// before each frame (and 20 fresh ones added, untimed, so the level stays
// full). The level's DoUpdate runs its whole frame: the stage step, every
// brick's animation and effects, the composites' particles and the removal
// passes (the level runs no script here).
//
// Reference: the same numbers of objects in the same kind of lists, walked
// with an empty virtual update, and the 20 dead ones taken out: the cost of
// the walks alone, so the ratio shows what the level adds on top of them.
//
// The bricks are real bricks (built without a template) with effects that
// each advance a phase and an alpha, standing in for the brick effect
// records' renderers, and the brick's own key-state animation of two keys.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <list>
#include <vector>

#include "GameTimers.h"
#include "RatioReport.h"
#include "game/scene/Animation.h"
#include "game/play/bricks/Brick.h"
#include "game/scene/CompositeParticleSystem.h"
#include "game/services/GameHelpers.h"
#include "game/services/GameSettingsTree.h"
#include "game/screens/GameWindow.h"
#include "game/play/world/Level.h"
#include "game/play/world/Physics.h"
#include "game/play/world/PlayerState.h"
#include "qv/core/Settings.h"
#include "qv/core/TimeManager.h"
#include "qv/graphics/ParticleLibrary.h"
#include "qv/graphics/ParticleSystem.h"
#include "qv/misc/GamePack.h"

namespace {

const int BrickCount = 500;
const int CompositeCount = 50;
const int KilledPerFrame = 20;
const float FrameMs = 16.0f;

/// The rest of the game's frame, untimed: the clock and the physics step
/// (which also clears the bodies the removed bricks left behind).
void Tick()
{
    qv::core::CTimeManager::Instance().GetRoot()->Tick(FrameMs);
    kd::physics::CPhysicsWorld& world = kd::physics::CPhysicsWorld::Instance();
    world.Step(FrameMs);
    world.ProcessEvents();
}

/// The particle descriptions of the composites, from a temp folder.
void LoadParticles()
{
    static const std::filesystem::path folder = std::filesystem::temp_directory_path() / "qv_bench_level_update";
    std::filesystem::create_directories(folder / "properties");
    std::ofstream(folder / "properties/particle.xml")
        << "<?xml version=\"1.0\"?>\n<particles>\n"
           "<particle id=\"spark\" emission=\"60\" system_life_time=\"100000000\" life_time_min=\"300\""
           " life_time_max=\"500\" max_life_particles=\"40\" size=\"2 2 2 0 0\"/>\n"
           "</particles>\n";
    std::filesystem::current_path(folder);
    qv::misc::CGamePack::Reopen(nullptr);
    qv::graphics::CParticleLibrary::Instance().Load();
    qv::graphics::SeedParticleRandom();
}

/// An effect of the kind bricks carry: each frame it moves its phase and
/// works out an alpha from it.
class DataEffect : public kd::CEffect
{
public:
    explicit DataEffect(float period) : kd::CEffect("data_effect"), m_Period(period) {}
    void Update() override
    {
        m_Phase = std::fmod(m_Phase + FrameMs, m_Period);
        m_Alpha = static_cast<int>(127.5f + 127.5f * std::sin(m_Phase / m_Period * 6.2831853f));
    }
    int GetAlpha() const { return m_Alpha; }

private:
    float m_Period;
    float m_Phase = 0.0f;
    int m_Alpha = 0;
};

/// A brick with two effects and a looping animation of two keys.
class AnimatedBrick : public kd::CBrick
{
public:
    AnimatedBrick()
    {
        // A place of its own in a 25 x 20 grid, so the physics step has no contacts to solve.
        static int made = 0;
        const int slot = made++ % BrickCount;
        GetBody().SetBoxShape(36.0f, 16.0f);
        GetBody().SetPosition(40.0f + 40.0f * (slot % 25), 40.0f + 20.0f * (slot / 25));
        AddEffect(new DataEffect(700.0f));
        AddEffect(new DataEffect(1300.0f));
        AddCurrentState(0.0f);
        AddCurrentState(1.0f);
        for (auto& state : GetAnimation().GetStates())
            state->SetBeginAnim(true);
        SetAnimationBehavior(AnimLoop);
        PlayAnimation();
    }
};

boost::intrusive_ptr<kd::CCompositeParticleSystem> MakeComposite(int i)
{
    qv::core::CSettings settings;
    settings.LoadXmlFromString("<?xml version=\"1.0\"?><effect><particle id=\"spark\"/></effect>");
    boost::intrusive_ptr<kd::CCompositeParticleSystem> c(new kd::CCompositeParticleSystem());
    c->Load(settings.GetFirstChild());
    c->SetTimerGroup(kd::GetTimeManager().GetTimer("visual_effects_timer"));
    c->SetPosition(qv::misc::Vector<float>(20.0f * (i % 50), 300.0f));
    return c;
}

struct LevelScene
{
    kd::CGameWindow window;
    kd::CPlayer player{&window};
    boost::intrusive_ptr<kd::CLevel> level{new kd::CLevel(&window, &player)};
    int next = 0;

    LevelScene()
    {
        level->CreateShowTexts(nullptr, nullptr, nullptr);
        level->StartStages();
        for (int i = 0; i < BrickCount; ++i)
            level->AddBrick(new AnimatedBrick());
        for (int i = 0; i < CompositeCount; ++i)
            level->AddParticleSystem(MakeComposite(i));
        // Into play, and the composites alive.
        for (int i = 0; i < 5; ++i)
        {
            Tick();
            level->Update();
        }
    }
    ~LevelScene() { level->Clear(); }

    /// Kills the first 20 live bricks and adds 20 fresh ones.
    void Churn()
    {
        int killed = 0;
        for (auto& brick : level->GetBricks())
        {
            if (killed == KilledPerFrame)
                break;
            if (!brick->IsDead())
            {
                brick->SetDead(true);
                ++killed;
            }
        }
        for (int i = 0; i < KilledPerFrame; ++i)
            level->AddBrick(new AnimatedBrick());
    }
};

/// The reference's objects: an empty virtual update.
class EmptyObject : public kd::CLevelObject
{
public:
    void DoUpdate() override {}
};

struct ReferenceScene
{
    std::list<boost::intrusive_ptr<kd::CLevelObject>> bricks;
    std::list<boost::intrusive_ptr<kd::CLevelObject>> composites;

    ReferenceScene()
    {
        for (int i = 0; i < BrickCount; ++i)
            bricks.push_back(new EmptyObject());
        for (int i = 0; i < CompositeCount; ++i)
            composites.push_back(new EmptyObject());
    }
    void Churn()
    {
        int killed = 0;
        for (auto it = bricks.begin(); it != bricks.end() && killed < KilledPerFrame; ++it, ++killed)
            (*it)->SetDead(true);
        for (int i = 0; i < KilledPerFrame; ++i)
            bricks.push_back(new EmptyObject());
    }
    void Update()
    {
        for (auto& o : bricks)
            o->DoUpdate();
        for (auto& o : composites)
            o->DoUpdate();
        bricks.remove_if([](const boost::intrusive_ptr<kd::CLevelObject>& o) { return o->IsDead(); });
    }
};

void BM_LevelDoUpdate(benchmark::State& state)
{
    LevelScene scene;
    if (scene.level->EnumBricks() != BrickCount || scene.level->GetParticleSystems().size() != CompositeCount)
    {
        state.SkipWithError("the scene is not complete");
        return;
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        Tick();
        scene.Churn();
        state.ResumeTiming();
        scene.level->DoUpdate();
    }
    if (scene.level->EnumBricks() != BrickCount || scene.level->GetParticleSystems().size() != CompositeCount)
        state.SkipWithError("the level lost objects it should keep");
}
BENCHMARK(BM_LevelDoUpdate)->Unit(benchmark::kMicrosecond);

void BM_ListsWithEmptyUpdate(benchmark::State& state)
{
    ReferenceScene scene;
    for (auto _ : state)
    {
        state.PauseTiming();
        Tick();
        scene.Churn();
        state.ResumeTiming();
        scene.Update();
    }
}
BENCHMARK(BM_ListsWithEmptyUpdate)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    bench::BuildGameTimerTree();
    LoadParticles();
    return bench::RunWithComparisons(
        argc, argv, {{"level DoUpdate vs empty walks", "BM_LevelDoUpdate", "BM_ListsWithEmptyUpdate", 0.0}});
}
