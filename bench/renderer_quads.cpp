// Quads per second through the renderer's whole vertex path (vertex build,
// transform by matrix and screen transform, clipping, device batching) for
// unclipped, rectangle-clipped and polygon-clipped drawing, against the upper
// bound of writing the same quads straight into a client-side vertex array.
// Each renderer case reports "x_direct": its time per quad over the direct
// writer's (1.0 would be free).
//
// The device is the OpenGL device without a context: it batches exactly as in
// a frame (copying into its 1000-vertex batch, cutting whole primitives) but
// its flush issues no GL call, so the numbers measure our CPU work only.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "qv/graphics/Renderer.h"
#include "qv/graphics/Surface.h"
#include "qv/graphics/Texture.h"
#include "qv/graphics/opengl/OpenGLRenderDevice.h"

using namespace qv::graphics;
using qv::misc::Poly;
using qv::misc::Rect;
using qv::misc::Vector;

namespace {

constexpr int kQuadsPerIteration = 1000;

// 1000 quads of 24 x 24 units on a 40 x 25 grid over the 1024 x 768 screen.
std::vector<Rect<float>> MakeQuads()
{
    std::vector<Rect<float>> q;
    for (int i = 0; i < kQuadsPerIteration; ++i)
        q.emplace_back(static_cast<float>((i % 40) * 25 + 3), static_cast<float>((i / 40) * 30 + 5), 24.0f, 24.0f);
    return q;
}

// The upper bound: the same six vertices per quad into a client array.
double DirectNsPerQuad()
{
    static double ns = [] {
        const auto quads = MakeQuads();
        std::vector<RenderVertex> array(CRenderDevice::kBatchVertices);
        const uint32_t c = PackVertexColor(255, 255, 255, 255);
        const float kx = 1.25f, ky = 1.25f, ox = 40.0f, oy = 0.0f;
        size_t n = 0;
        const int rounds = 2000;
        auto start = std::chrono::steady_clock::now();
        for (int r = 0; r < rounds; ++r)
        {
            for (const auto& q : quads)
            {
                if (n + 6 > array.size())
                    n = 0;
                const float x0 = q.X * kx + ox, y0 = q.Y * ky + oy;
                const float x1 = (q.X + q.Width) * kx + ox, y1 = (q.Y + q.Height) * ky + oy;
                RenderVertex* v = &array[n];
                v[0] = RenderVertex{x0, y0, 0, 1, c, 0, 0, 0};
                v[1] = RenderVertex{x1, y0, 0, 1, c, 0, 1, 0};
                v[2] = RenderVertex{x0, y1, 0, 1, c, 0, 0, 1};
                v[3] = v[2];
                v[4] = v[1];
                v[5] = RenderVertex{x1, y1, 0, 1, c, 0, 1, 1};
                n += 6;
            }
            benchmark::DoNotOptimize(array.data());
            benchmark::ClobberMemory();
        }
        auto ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        return ns / (double(rounds) * kQuadsPerIteration);
    }();
    return ns;
}

enum ClipKind { Unclipped, RectClipped, PolyClipped };

void RunRenderer(benchmark::State& state, ClipKind kind)
{
    CRenderer renderer(std::make_unique<opengl::COpenGLRenderDevice>());
    renderer.SetSourceResolution(1024, 768);
    renderer.InitWindow(false, true, 1280, 768); // letterboxed: scale 1.25 x 1, offset 0
    CSurface surface(64, 64, 0);
    CTexture tex(&surface);
    const auto quads = MakeQuads();
    if (kind == RectClipped)
        // Every quad straddles one of the rectangle's edges or lies inside or outside.
        renderer.SetClipPoly(qv::misc::Poly4FromRect(Rect<float>(100, 90, 700, 500)));
    else if (kind == PolyClipped)
        renderer.SetClipPoly(Poly<4>(Vector<float>(512, 20), Vector<float>(1000, 384), Vector<float>(512, 748),
                                     Vector<float>(24, 384)));

    double totalNs = 0;
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        for (const auto& q : quads)
            renderer.RenderTexture(&tex, q, UVRect{0, 0, 1, 1}, Color());
        renderer.Flush();
        totalNs += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    }
    const double quadsDone = double(state.iterations()) * kQuadsPerIteration;
    state.SetItemsProcessed(static_cast<int64_t>(quadsDone));
    state.counters["x_direct"] = (totalNs / quadsDone) / DirectNsPerQuad();
}

void BM_DirectClientArray(benchmark::State& state)
{
    const auto quads = MakeQuads();
    std::vector<RenderVertex> array(CRenderDevice::kBatchVertices);
    const uint32_t c = PackVertexColor(255, 255, 255, 255);
    size_t n = 0;
    for (auto _ : state)
    {
        for (const auto& q : quads)
        {
            if (n + 6 > array.size())
                n = 0;
            const float x0 = q.X * 1.25f + 40, y0 = q.Y * 1.25f;
            const float x1 = (q.X + q.Width) * 1.25f + 40, y1 = (q.Y + q.Height) * 1.25f;
            RenderVertex* v = &array[n];
            v[0] = RenderVertex{x0, y0, 0, 1, c, 0, 0, 0};
            v[1] = RenderVertex{x1, y0, 0, 1, c, 0, 1, 0};
            v[2] = RenderVertex{x0, y1, 0, 1, c, 0, 0, 1};
            v[3] = v[2];
            v[4] = v[1];
            v[5] = RenderVertex{x1, y1, 0, 1, c, 0, 1, 1};
            n += 6;
        }
        benchmark::DoNotOptimize(array.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kQuadsPerIteration);
}

void BM_RendererUnclipped(benchmark::State& state) { RunRenderer(state, Unclipped); }
void BM_RendererRectClipped(benchmark::State& state) { RunRenderer(state, RectClipped); }
void BM_RendererPolyClipped(benchmark::State& state) { RunRenderer(state, PolyClipped); }

} // namespace

BENCHMARK(BM_DirectClientArray);
BENCHMARK(BM_RendererUnclipped);
BENCHMARK(BM_RendererRectClipped);
BENCHMARK(BM_RendererPolyClipped);
BENCHMARK_MAIN();
