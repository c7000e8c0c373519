// Mixing cost of the audio backend: one second of 44100 Hz stereo output with
// 8, 32 and 64 looping channels, each at its own rate (resampled) and pan.
// The "core_percent" counter is the share of one core that mixing in real time
// takes (the goal: under 1% at 32 channels).
#include "qv/sound/backend/Mixer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace qv::sound::backend;

namespace {

// Builds a 16-bit PCM WAV image in memory: a 44-byte header, then interleaved samples of a sine
// that peaks at 8000, well inside the int16 range. The phase advances per sample rather than per
// frame, so in stereo the left and right values are neighbouring points of one sine.
std::vector<unsigned char> MakeWav(int frames, int channels, int rate)
{
    std::vector<unsigned char> v(44 + static_cast<size_t>(frames) * channels * 2);
    // Shifting out single bytes writes little-endian, as WAV requires, whatever the host's byte
    // order.
    auto put32 = [&](size_t at, uint32_t x) { for (int i = 0; i < 4; ++i) v[at + i] = static_cast<unsigned char>(x >> (8 * i)); };
    auto put16 = [&](size_t at, uint16_t x) { v[at] = static_cast<unsigned char>(x); v[at + 1] = static_cast<unsigned char>(x >> 8); };
    std::memcpy(&v[0], "RIFF", 4);
    // The RIFF size leaves out the 8 bytes of the tag and of this field itself: 22050 mono frames
    // give 44144 - 8 = 44136.
    put32(4, static_cast<uint32_t>(v.size() - 8));
    std::memcpy(&v[8], "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1);
    put16(22, static_cast<uint16_t>(channels));
    put32(24, static_cast<uint32_t>(rate));
    put32(28, static_cast<uint32_t>(rate * channels * 2));
    put16(32, static_cast<uint16_t>(channels * 2));
    put16(34, 16);
    std::memcpy(&v[36], "data", 4);
    put32(40, static_cast<uint32_t>(frames * channels * 2));
    for (int i = 0; i < frames * channels; ++i)
        put16(44 + 2 * static_cast<size_t>(i), static_cast<uint16_t>(static_cast<int16_t>(8000 * std::sin(i * 0.05))));
    return v;
}

void BM_MixOneSecond(benchmark::State& state)
{
    const int channels = static_cast<int>(state.range(0));
    CMixer mixer(44100);
    auto mono = MakeWav(22050, 1, 22050);
    auto stereo = MakeWav(44100, 2, 44100);
    uint32_t a = mixer.SampleLoad(mono.data(), mono.size(), 64);
    uint32_t b = mixer.SampleLoad(stereo.data(), stereo.size(), 64);
    for (int i = 0; i < channels; ++i)
    {
        uint32_t ch = mixer.SampleGetChannel(i % 2 ? b : a);
        mixer.ChannelFlags(ch, FlagLoop, FlagLoop);
        // Channel 0 plays at 22050 * 0.8 = 17640 Hz and channel 1 at 44100 * 0.813, about 35853
        // Hz, so no two channels of one sample share a step.
        mixer.ChannelSetAttribute(ch, AttribFrequency, (i % 2 ? 44100.0f : 22050.0f) * (0.8f + 0.013f * i));
        // Pan runs from -1 to just short of 1; with 8 channels the last gets 0.75.
        mixer.ChannelSetAttribute(ch, AttribPan, -1.0f + 2.0f * i / channels);
        mixer.ChannelSetAttribute(ch, AttribVolume, 0.1f);
        mixer.ChannelPlay(ch, true);
    }
    const int block = 1024;
    std::vector<float> out(2 * block);
    for (auto _ : state)
    {
        // Whole blocks only: 44 of them, 45056 frames, about 2% more than one second.
        for (int done = 0; done < 44100; done += block)
            mixer.Mix(out.data(), block);
        benchmark::DoNotOptimize(out.data());
    }
    // The inverted rate is time / (iterations / 100), so 2 ms per iteration reads as 0.2 percent.
    state.counters["core_percent"] = benchmark::Counter(
        static_cast<double>(state.iterations()) / 100.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(BM_MixOneSecond)->Arg(8)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
