// One frame of 100 particle systems of 512 live particles each: update (aging,
// forces, emission refill) and drawing (one rotated quad per particle through
// clipping and the device batch), against the 16.7 ms budget of a 60 Hz frame.
// "budget_share" is the frame's time over 16.7 ms (1.0 spends the whole frame).
//
// Drawing uses the OpenGL device on a hidden offscreen window (SDL's offscreen
// driver over Mesa llvmpipe, 64 x 48 target); each frame ends with glFinish, so
// it is rasterised as a presented frame would be. The "update only" case
// isolates the CPU work of the simulation.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "OffscreenGl.h"
#include "qv/core/TimeManager.h"
#include "qv/graphics/FontTextureHook.h"
#include "qv/graphics/ParticleLibrary.h"
#include "qv/graphics/ParticleSystem.h"
#include "qv/graphics/Renderer.h"
#include "qv/graphics/Surface.h"
#include "qv/graphics/Texture.h"
#include "qv/graphics/opengl/GL.h"
#include "qv/graphics/opengl/OpenGL.h"
#include "qv/graphics/opengl/OpenGLRenderDevice.h"

using namespace qv::graphics;

namespace {

constexpr int kSystems = 100;
constexpr double kBudgetMs = 16.7;

// A continuous fountain whose steady state is 512 live particles: emission
// 512 per second, every particle lives exactly one second.
ParticleDescription Fountain()
{
    ParticleDescription d = ParticleDescription::Defaults();
    d.Emission = 512.0f;
    d.Flags = CParticleSystem::FlagContinuous | CParticleSystem::FlagWind | CParticleSystem::FlagRandomSpinDirection;
    d.LifeTimeMin = d.LifeTimeMax = 1000.0f;
    d.MaxLifeParticles = 4096;
    d.StartSpeedMin = 50.0f;
    d.StartSpeedMax = 150.0f;
    d.Spread = 1.0f;
    d.GravMin = d.GravMax = 100.0f;
    d.WindMin = 5.0f;
    d.WindMax = 20.0f;
    d.RadAccMin = -10.0f;
    d.RadAccMax = 10.0f;
    d.TangAccMax = 30.0f;
    d.EmiterType = 1;
    d.EmiterWidth = 40.0f;
    d.EmiterHeight = 20.0f;
    const float size[5] = {0.5f, 1.0f, 0.2f, 0.5f, 0.1f};
    const float spin[5] = {0.0f, 3.0f, 6.0f, 0.5f, 0.2f};
    std::memcpy(d.Size, size, sizeof(size));
    std::memcpy(d.Spin, spin, sizeof(spin));
    d.MidColor = ParticleColor{255, 128, 0, 255};
    d.EndColor = ParticleColor{255, 0, 0, 0};
    return d;
}

// The systems warmed up to their steady state of 512 live particles each.
std::vector<std::unique_ptr<CParticleSystem>> MakeSystems(const CTexture* texture)
{
    std::vector<std::unique_ptr<CParticleSystem>> out;
    SeedParticleRandom();
    for (int i = 0; i < kSystems; ++i)
    {
        auto s = std::make_unique<CParticleSystem>(qv::core::CTimeManager::Instance().AttachTimer());
        // Same parameters as the record would give, set through the accessors.
        const ParticleDescription d = Fountain();
        s->SetFlags(d.Flags);
        s->SetMaxLifeParticles(512);
        s->SetEmission(d.Emission);
        s->SetLifeTimeMax(d.LifeTimeMax);
        s->SetLifeTimeMin(d.LifeTimeMin);
        s->SetSize(d.Size[0], d.Size[1], d.Size[2], d.Size[3], d.Size[4]);
        s->SetColors(d.StartColor, d.MidColor, d.EndColor);
        s->SetSpread(57.0f);
        s->SetEmiterSize(d.EmiterWidth, d.EmiterHeight);
        s->SetLocation(float(100 + (i % 10) * 90), float(100 + (i / 10) * 60));
        s->DropOldPos();
        if (texture)
            s->SetTextureById(qv::StringA88("dot"));
        s->Simulate(1200, 16);
        out.push_back(std::move(s));
    }
    return out;
}

void ReportBudget(benchmark::State& state, std::chrono::steady_clock::time_point start)
{
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state.counters["budget_share"] = ms / double(state.iterations()) / kBudgetMs;
}

void BM_UpdateOnly(benchmark::State& state)
{
    auto systems = MakeSystems(nullptr);
    size_t live = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        live = 0;
        for (auto& s : systems)
        {
            s->Tick(16);
            live += s->GetLifeParticlesCount();
        }
    }
    state.counters["live_particles"] = double(live);
    ReportBudget(state, start);
}

void BM_UpdateAndDrawFrame(benchmark::State& state)
{
    if (!qvbench::COffscreenHost::Get())
    {
        state.SkipWithError("no offscreen GL context");
        return;
    }
    CRenderer renderer(std::make_unique<opengl::COpenGLRenderDevice>());
    renderer.SetSourceResolution(1024, 768);
    renderer.InitWindow(false, true, 64, 48);
    CSurfacePool pool;
    CSurface* surface = pool.AddSurface(8, 8, 0);
    pool.CreateTexture(surface);
    std::vector<uint32_t> px(64, 0xFFFFFFFFu);
    surface->UploadBits(px.data());
    CTexture texture(surface);
    TextureLookup old = SetTextureLookup([&texture](const char*) -> CTexture* { return &texture; });
    auto systems = MakeSystems(&texture);

    size_t live = 0;
    auto frame = [&] {
        renderer.BeginScene();
        live = 0;
        for (auto& s : systems)
        {
            s->Tick(16);
            s->Render(&renderer);
            live += s->GetLifeParticlesCount();
        }
        renderer.Flush();
        renderer.EndScene();
    };
    // llvmpipe compiles its shader and set-up code for each new state on the
    // first draws (hundreds of ms, once per process): keep that out of the
    // frame time, or a run of a few iterations measures mostly compilation.
    for (int i = 0; i < 3; ++i)
        frame();
    const uint32_t drawsBefore = opengl::COpenGL::Get().Counters().DrawCalls;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        frame();
    state.counters["live_particles"] = double(live);
    state.counters["draw_calls"] =
        double(opengl::COpenGL::Get().Counters().DrawCalls - drawsBefore) / double(state.iterations());
    ReportBudget(state, start);
    SetTextureLookup(old);
    pool.ReleaseAll();
}

} // namespace

BENCHMARK(BM_UpdateOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateAndDrawFrame)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
