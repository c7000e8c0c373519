// Colour conversion of one 1280x720 4:2:0 picture as the video player does it:
// the worker converts the decoded planes into a frame of the ring and the main
// thread hands the frame's pixels to the surface (nothing is converted on the
// main thread). The reference is SDL_ConvertPixels from the same planes (IYUV)
// to ARGB8888.
// After the runs the program prints both figures and their ratio (reference
// time / our time: above 1 means faster than the reference), from the medians
// of repetitions run in an interleaved order.
// The frames' table conversions of the other output modes are timed too.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "RatioReport.h"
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

// The conversion alone, into one destination as SDL_ConvertPixels is timed:
// what the player path adds (handing the block over) shows against it.
void BM_ConvertOnly(benchmark::State& state)
{
    Picture p;
    std::vector<uint32_t> out(size_t(kWidth) * kHeight);
    for (auto _ : state)
    {
        TheoraPlanesToArgb(p.planes, kWidth, kHeight, out.data(), kWidth, TheoraAlphaSource::Opaque);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_ConvertOnly)->Unit(benchmark::kMillisecond);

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

} // namespace

int main(int argc, char** argv)
{
    return bench::RunAlternated(
        argc, argv,
        {
            {"player path vs SDL_ConvertPixels", "BM_PlayerWholePath", "BM_SdlConvertPixels", 1.0},
            {"conversion alone vs SDL_ConvertPixels", "BM_ConvertOnly", "BM_SdlConvertPixels", 0},
            {"ring of 16 vs SDL_ConvertPixels", "BM_PlayerRingOf16", "BM_SdlConvertPixels", 0},
            {"alpha file path vs SDL_ConvertPixels", "BM_PlayerAlphaFilePath", "BM_SdlConvertPixels", 0},
        });
}
