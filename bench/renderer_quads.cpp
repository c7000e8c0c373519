// Textured quads through the renderer's whole path on a real GL context: vertex
// build, transform by matrix and screen transform, clipping, device batching,
// the GL draws and llvmpipe's rasterising of a 1024 x 768 frame, finished by
// reading one pixel back.
//
// The unclipped frame of 50,000 quads (24 x 24 pixels of a 64 x 64 texture,
// alpha blended, one texture) is compared with LOVE drawing the same quads at
// the same places with love.graphics.draw into a canvas of the same size,
// finished the same way; "x_love" is LOVE's time over ours (above 1 we are
// faster). The rectangle- and polygon-clipped frames show what clipping adds.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "BenchGL.h"
#include "qv/graphics/Renderer.h"
#include "qv/graphics/Surface.h"
#include "qv/graphics/Texture.h"
#include "qv/graphics/opengl/OpenGLRenderDevice.h"

using namespace qv::graphics;
using qv::misc::Poly;
using qv::misc::Rect;
using qv::misc::Vector;

namespace {

constexpr int kGrid = 1000;        // quads of one pass over the screen
constexpr int kQuadsPerFrame = 50000;
constexpr int kWarmFrames = 3;
constexpr int kFrames = 10;

// Quad i of a pass: 24 x 24 units on a 40 x 25 grid over the 1024 x 768 screen.
Rect<float> GridQuad(int i)
{
    return Rect<float>(static_cast<float>((i % 40) * 25 + 3), static_cast<float>((i / 40) * 30 + 5), 24.0f, 24.0f);
}

qvbench::LoveFigure LoveQuadFrame()
{
    return qvbench::RunLoveReference(qvbench::LoveFrameGame(R"LUA(
  local img = WhiteImage(64, 64)
  local xs, ys = {}, {}
  for i = 0, 999 do
    xs[i] = (i % 40) * 25 + 3
    ys[i] = math.floor(i / 40) * 30 + 5
  end
  local s = 24 / 64)LUA",
        R"LUA(    love.graphics.setBlendMode("alpha")
    for pass = 1, )LUA" + std::to_string(kQuadsPerFrame / kGrid) + R"LUA( do
      for i = 0, 999 do
        love.graphics.draw(img, xs[i], ys[i], 0, s, s)
      end
    end)LUA",
        kWarmFrames, kFrames, "1000"));
}

enum ClipKind { Unclipped, RectClipped, PolyClipped };

void RunFrame(benchmark::State& state, ClipKind kind)
{
    if (!qvbench::COffscreenHost::Get())
    {
        state.SkipWithError("no offscreen GL context");
        return;
    }
    qvbench::CBenchScene scene(64, 64);
    CRenderer& renderer = scene.Renderer;
    const CTexture& tex = scene.Texture;

    std::vector<Rect<float>> quads;
    for (int i = 0; i < kGrid; ++i)
        quads.push_back(GridQuad(i));

    auto frame = [&] {
        renderer.BeginScene();
        if (kind == RectClipped)
            // Every quad straddles one of the rectangle's edges or lies inside or outside.
            renderer.SetClipPoly(qv::misc::Poly4FromRect(Rect<float>(100, 90, 700, 500)));
        else if (kind == PolyClipped)
            renderer.SetClipPoly(Poly<4>(Vector<float>(512, 20), Vector<float>(1000, 384), Vector<float>(512, 748),
                                         Vector<float>(24, 384)));
        for (int pass = 0; pass < kQuadsPerFrame / kGrid; ++pass)
            for (const auto& q : quads)
                renderer.RenderTexture(&tex, q, UVRect{0, 0, 1, 1}, Color());
        qvbench::FinishFrame(renderer);
        renderer.EndScene();
    };
    // llvmpipe compiles its code for each new state on the first draws: keep
    // that out of the frame time, as the reference does.
    for (int i = 0; i < kWarmFrames; ++i)
        frame();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        frame();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / state.iterations();
    state.SetItemsProcessed(state.iterations() * kQuadsPerFrame);
    if (kind == Unclipped)
        qvbench::ReportAgainstLove(state, "50,000 quads a frame", "ms_per_frame", ms, LoveQuadFrame());
    else
        state.counters["qv_ms_per_frame"] = ms;
}

void BM_QuadFrameUnclipped(benchmark::State& state) { RunFrame(state, Unclipped); }
void BM_QuadFrameRectClipped(benchmark::State& state) { RunFrame(state, RectClipped); }
void BM_QuadFramePolyClipped(benchmark::State& state) { RunFrame(state, PolyClipped); }

} // namespace

BENCHMARK(BM_QuadFrameUnclipped)->Iterations(kFrames)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QuadFrameRectClipped)->Iterations(kFrames)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QuadFramePolyClipped)->Iterations(kFrames)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
