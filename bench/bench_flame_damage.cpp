// The flame thrower's damage tick: 500 bricks around the paddle against 2000
// flame particles. Every brick lies inside the damage window and no particle
// comes within burning distance of any, so each tick compares every brick
// with every particle: the worst case, and the same work on every iteration.
//
// Engine: the tick's search, BurnBricksNearParticles, over the level's real
// brick list (intrusive pointers to real bricks, their positions read from
// their physics bodies, their flags tested) and particle records of the
// engine's particle systems.
// Reference: the same search as a plain loop over raw float arrays of brick
// and particle positions.
//
// A damage layer holds at most 512 particles (the particle system's
// capacity); the 2000 here measure the search beyond what one layer can hold.
#include <cstdio>
#include <vector>

#include "GameTimers.h"
#include "RatioReport.h"
#include "game/play/bricks/Brick.h"
#include "game/screens/GameWindow.h"
#include "game/play/world/Level.h"
#include "game/play/world/Physics.h"
#include "game/play/world/PlayerState.h"
#include "game/play/weapons/Weapons.h"
#include "qv/graphics/ParticleSystem.h"

namespace {

const int BrickCount = 500;
const int ParticleCount = 2000;
const qv::misc::Vector<float> Paddle(512.0f, 700.0f);

/// Brick i's centre: a 25 x 20 grid, 40 x 20 apart, from (40, 300).
qv::misc::Vector<float> BrickPos(int i) { return {40.0f + 40.0f * (i % 25), 300.0f + 20.0f * (i / 25)}; }

/// Particle i: a cloud left of the grid, inside the window but more than 30
/// px from every brick.
qv::misc::Vector<float> ParticlePos(int i) { return {-10.0f - 0.01f * (i % 100), 400.0f + 0.1f * (i / 100)}; }

struct FlameScene
{
    kd::CGameWindow window;
    kd::CPlayer player{&window};
    boost::intrusive_ptr<kd::CLevel> level{new kd::CLevel(&window, &player)};
    std::vector<qv::graphics::Particle> particles;

    FlameScene()
    {
        for (int i = 0; i < BrickCount; ++i)
        {
            boost::intrusive_ptr<kd::CBrick> brick(new kd::CBrick());
            brick->GetBody().SetBoxShape(36.0f, 16.0f);
            const qv::misc::Vector<float> p = BrickPos(i);
            brick->GetBody().SetPosition(p.X, p.Y);
            brick->SetHp(1);
            level->AddBrick(brick);
        }
        particles.resize(ParticleCount);
        for (int i = 0; i < ParticleCount; ++i)
        {
            particles[i] = qv::graphics::Particle();
            particles[i].X = ParticlePos(i).X;
            particles[i].Y = ParticlePos(i).Y;
        }
    }
    ~FlameScene() { level->Clear(); }
};

void BM_FlameDamageTick(benchmark::State& state)
{
    FlameScene scene;
    if (scene.level->GetBricks().size() != BrickCount)
    {
        state.SkipWithError("the scene is not complete");
        return;
    }
    int burnt = 0;
    for (auto _ : state)
    {
        burnt += kd::BurnBricksNearParticles(scene.level->GetBricks(), scene.particles.data(), scene.particles.size(),
                                             Paddle);
        benchmark::ClobberMemory();
    }
    if (burnt != 0)
        state.SkipWithError("a brick burnt: the scene is not the worst case");
}

void BM_FlameDamageRawArrays(benchmark::State& state)
{
    std::vector<float> bx(BrickCount), by(BrickCount), px(ParticleCount), py(ParticleCount);
    std::vector<unsigned> flags(BrickCount, 0), hp(BrickCount, 1);
    for (int i = 0; i < BrickCount; ++i)
    {
        bx[i] = BrickPos(i).X;
        by[i] = BrickPos(i).Y;
    }
    for (int i = 0; i < ParticleCount; ++i)
    {
        px[i] = ParticlePos(i).X;
        py[i] = ParticlePos(i).Y;
    }
    int burnt = 0;
    for (auto _ : state)
    {
        for (int b = 0; b < BrickCount; ++b)
        {
            if (flags[b] & (4u | 32u))
                continue;
            if (!(bx[b] > Paddle.X - 530.0f && bx[b] < Paddle.X + 530.0f && by[b] > Paddle.Y - 430.0f &&
                  by[b] < Paddle.Y + 430.0f))
                continue;
            for (int p = 0; p < ParticleCount; ++p)
            {
                const float dx = px[p] - bx[b], dy = py[p] - by[b];
                if (dx * dx + dy * dy < 900.0f)
                {
                    hp[b] = 0;
                    ++burnt;
                    break;
                }
            }
        }
        benchmark::ClobberMemory();
    }
    if (burnt != 0)
        state.SkipWithError("a brick burnt: the scene is not the worst case");
}

BENCHMARK(BM_FlameDamageTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FlameDamageRawArrays)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    bench::BuildGameTimerTree();
    return bench::RunWithComparisons(argc, argv,
                                     {{"flame damage tick, 500 x 2000", "BM_FlameDamageTick", "BM_FlameDamageRawArrays", 0}});
}
