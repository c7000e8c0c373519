// Colour conversion of one 1280x720 4:2:0 picture: the video frames' table
// conversion (to B,G,R,_ words, as uploaded, and to plain Y,Cb,Cr bytes), the
// video player's Y,Cb,Cr bytes to 32-bit pixels, against SDL_ConvertPixels
// from IYUV to ARGB8888.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdint>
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

void FrameConversion(benchmark::State& state, int mode)
{
    Picture p;
    TheoraFrameFormat f;
    f.Width = f.Stride = kWidth;
    f.Height = kHeight;
    f.Mode = mode;
    TheoraDecodedFrame frame(nullptr, f);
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

void BM_FrameToYCbCr(benchmark::State& state)
{
    FrameConversion(state, TH_OUTPUT_YUV);
}
BENCHMARK(BM_FrameToYCbCr)->Unit(benchmark::kMillisecond);

// The second half of the player's path: a Y,Cb,Cr frame (as the worker
// leaves it) to the surface's 0xAARRGGBB words on the main thread.
void BM_PlayerYCbCrToArgb(benchmark::State& state)
{
    Picture p;
    TheoraFrameFormat f;
    f.Width = f.Stride = kWidth;
    f.Height = kHeight;
    f.Mode = TH_OUTPUT_YUV;
    TheoraDecodedFrame frame(nullptr, f);
    frame.FillFromPlanes(p.planes);
    std::vector<uint32_t> out(size_t(kWidth) * kHeight);
    for (auto _ : state)
    {
        for (int r = 0; r < kHeight; ++r)
            TheoraYCbCrToArgbRow(frame.GetBuffer() + size_t(r) * kWidth * 3, kWidth, out.data() + size_t(r) * kWidth,
                                 TheoraAlphaSource::Opaque, nullptr);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_PlayerYCbCrToArgb)->Unit(benchmark::kMillisecond);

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

} // namespace

BENCHMARK_MAIN();
