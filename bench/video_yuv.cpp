// Colour conversion of one 1280x720 4:2:0 picture as the video player does it:
// the worker keeps the decoded planes in a frame of the ring (mode 11) and the
// main thread converts them in one pass into the surface's 32-bit pixels. The
// reference is SDL_ConvertPixels from the same planes (IYUV) to ARGB8888.
// After the runs the program prints both figures and their ratio (reference
// time / our time: above 1 means faster than the reference).
// The frames' table conversions of the other output modes are timed too.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "qv/misc/videoplayer/TheoraDecodedFrame.h"
#include "qv/misc/videoplayer/TheoraYuvConvert.h"

namespace {

const int kWidth = 1280, kHeight = 720;

struct Picture
{
    // One buffer, planes back to back as IYUV: Y, then U (Cb), then V (Cr).
    std::vector<unsigned char> bytes;
    th_ycbcr_buffer planes;
    Picture() : bytes(size_t(kWidth) * kHeight * 3 / 2)
    {
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<unsigned char>((i * 7 + i / kWidth) & 0xFF);
        unsigned char* y = bytes.data();
        unsigned char* u = y + size_t(kWidth) * kHeight;
        unsigned char* v = u + size_t(kWidth / 2) * (kHeight / 2);
        planes[0] = {kWidth, kHeight, kWidth, y};
        planes[1] = {kWidth / 2, kHeight / 2, kWidth / 2, u};
        planes[2] = {kWidth / 2, kHeight / 2, kWidth / 2, v};
    }
};

TheoraFrameFormat Format(int mode)
{
    TheoraFrameFormat f;
    f.Width = f.Stride = kWidth;
    f.Height = kHeight;
    f.Mode = mode;
    return f;
}

// The whole path: decoded planes into the frame (worker), then the frame's
// planes into the surface's pixels (main thread).
void BM_PlayerWholePath(benchmark::State& state)
{
    Picture p;
    TheoraDecodedFrame frame(nullptr, Format(TH_OUTPUT_PLANES));
    std::vector<uint32_t> surface(size_t(kWidth) * kHeight);
    for (auto _ : state)
    {
        frame.FillFromPlanes(p.planes);
        th_ycbcr_buffer planes;
        frame.GetPlanes(planes);
        TheoraPlanesToArgb(planes, kWidth, kHeight, surface.data(), kWidth, TheoraAlphaSource::Opaque);
        benchmark::DoNotOptimize(surface.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_PlayerWholePath)->Unit(benchmark::kMillisecond);

// The main thread's share alone.
void BM_PlayerMainThread(benchmark::State& state)
{
    Picture p;
    TheoraDecodedFrame frame(nullptr, Format(TH_OUTPUT_PLANES));
    frame.FillFromPlanes(p.planes);
    th_ycbcr_buffer planes;
    frame.GetPlanes(planes);
    std::vector<uint32_t> surface(size_t(kWidth) * kHeight);
    for (auto _ : state)
    {
        TheoraPlanesToArgb(planes, kWidth, kHeight, surface.data(), kWidth, TheoraAlphaSource::Opaque);
        benchmark::DoNotOptimize(surface.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_PlayerMainThread)->Unit(benchmark::kMillisecond);

void BM_SdlConvertPixels(benchmark::State& state)
{
    Picture p;
    std::vector<uint32_t> out(size_t(kWidth) * kHeight);
    for (auto _ : state)
    {
        if (SDL_ConvertPixels(kWidth, kHeight, SDL_PIXELFORMAT_IYUV, p.bytes.data(), kWidth,
                              SDL_PIXELFORMAT_ARGB8888, out.data(), kWidth * 4) != 0)
        {
            state.SkipWithError(SDL_GetError());
            break;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_SdlConvertPixels)->Unit(benchmark::kMillisecond);

// The frames' table conversions (the alpha clips and other consumers).
void FrameConversion(benchmark::State& state, int mode)
{
    Picture p;
    TheoraDecodedFrame frame(nullptr, Format(mode));
    for (auto _ : state)
    {
        frame.FillFromPlanes(p.planes);
        benchmark::DoNotOptimize(frame.GetBuffer());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_FrameToBGRX(benchmark::State& state)
{
    FrameConversion(state, TH_OUTPUT_BGRX);
}
BENCHMARK(BM_FrameToBGRX)->Unit(benchmark::kMillisecond);

void BM_FrameToBGR(benchmark::State& state)
{
    FrameConversion(state, TH_OUTPUT_BGR);
}
BENCHMARK(BM_FrameToBGR)->Unit(benchmark::kMillisecond);

// Prints as usual and keeps each benchmark's CPU time per iteration (the
// machines these run on are shared: CPU time is what the work costs).
class KeepingReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0 && !r.error_occurred)
                Ms[r.benchmark_name()] = r.GetAdjustedCPUTime(); // in the benchmark's unit, ms
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> Ms;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    KeepingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto find = [&](const char* name) {
        auto it = reporter.Ms.find(name);
        return it == reporter.Ms.end() ? 0.0 : it->second;
    };
    const double ours = find("BM_PlayerWholePath"), main = find("BM_PlayerMainThread"),
                 reference = find("BM_SdlConvertPixels");
    if (ours > 0 && reference > 0)
    {
        std::printf("1280x720 planes to 32-bit pixels, CPU time: player %.3f ms (main thread %.3f ms), "
                    "SDL_ConvertPixels %.3f ms\n",
                    ours, main, reference);
        std::printf("ratio (SDL time / player time): whole path %.2fx, main thread %.2fx\n", reference / ours,
                    main > 0 ? reference / main : 0.0);
    }
    benchmark::Shutdown();
    return 0;
}
