// Colour conversion of one 1280x720 4:2:0 picture as the video player does it:
// the worker converts the decoded planes into a frame of the ring and the main
// thread hands the frame's pixels to the surface (nothing is converted on the
// main thread). The reference is SDL_ConvertPixels from the same planes (IYUV)
// to ARGB8888.
// After the runs the program prints both figures and their ratio (reference
// time / our time: above 1 means faster than the reference).
// The frames' table conversions of the other output modes are timed too.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <map>
#include <memory>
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

// The whole path for one picture: the worker converts the decoded planes
// into a frame's block of words (mode 12), and the main thread hands that
// block to the surface as its CPU copy, taking the surface's previous block
// back for the frame (CVideoPlayer::Update).
void PlayerPath(benchmark::State& state, size_t ringSize)
{
    Picture p;
    std::vector<std::unique_ptr<TheoraDecodedFrame>> ring;
    for (size_t i = 0; i < ringSize; ++i)
        ring.push_back(std::make_unique<TheoraDecodedFrame>(nullptr, Format(TH_OUTPUT_ARGB)));
    uint32_t* surface = static_cast<uint32_t*>(std::calloc(size_t(kWidth) * kHeight, 4));
    size_t next = 0;
    for (auto _ : state)
    {
        TheoraDecodedFrame& frame = *ring[next];
        next = (next + 1) % ring.size();
        frame.FillFromPlanes(p.planes);
        uint32_t* picture = frame.ExchangeWords(nullptr);
        std::swap(surface, picture);
        frame.ExchangeWords(picture);
        benchmark::DoNotOptimize(surface);
        benchmark::ClobberMemory();
    }
    std::free(surface);
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// One frame, as SDL_ConvertPixels is timed: into one destination.
void BM_PlayerWholePath(benchmark::State& state)
{
    PlayerPath(state, 1);
}
BENCHMARK(BM_PlayerWholePath)->Unit(benchmark::kMillisecond);

// A clip's ring of 16 frames decoded into in turn, as playback does: each
// destination is out of the caches by the time it is written again.
void BM_PlayerRingOf16(benchmark::State& state)
{
    PlayerPath(state, 16);
}
BENCHMARK(BM_PlayerRingOf16)->Unit(benchmark::kMillisecond);

// With an alpha file the planes are kept (mode 11) and the main thread
// converts them over the alpha already in the surface's pixels.
void BM_PlayerAlphaFilePath(benchmark::State& state)
{
    Picture p;
    TheoraDecodedFrame frame(nullptr, Format(TH_OUTPUT_PLANES));
    std::vector<uint32_t> surface(size_t(kWidth) * kHeight);
    for (auto _ : state)
    {
        frame.FillFromPlanes(p.planes);
        th_ycbcr_buffer planes;
        frame.GetPlanes(planes);
        TheoraPlanesToArgb(planes, kWidth, kHeight, surface.data(), kWidth, TheoraAlphaSource::Keep);
        benchmark::DoNotOptimize(surface.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_PlayerAlphaFilePath)->Unit(benchmark::kMillisecond);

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
    const double ours = find("BM_PlayerWholePath"), ring = find("BM_PlayerRingOf16"),
                 alphaFile = find("BM_PlayerAlphaFilePath"), reference = find("BM_SdlConvertPixels");
    if (ours > 0 && reference > 0)
    {
        std::printf("1280x720 planes to 32-bit pixels, CPU time: player %.3f ms, SDL_ConvertPixels %.3f ms, "
                    "ratio (SDL time / player time) %.2fx\n",
                    ours, reference, reference / ours);
        if (ring > 0 && alphaFile > 0)
            std::printf("  ring of 16 frames %.3f ms (%.2fx), with an alpha file %.3f ms (%.2fx)\n", ring,
                        reference / ring, alphaFile, reference / alphaFile);
    }
    benchmark::Shutdown();
    return 0;
}
