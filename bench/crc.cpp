// Checksum throughput: our CRC (through zlib's crc32) against a plain
// byte-at-a-time table loop and against zlib's crc32 called directly.
#include <benchmark/benchmark.h>

#include <zlib.h>

#include <cstdint>
#include <vector>

#include "qv/misc/Crc.h"

namespace {

// Runs a linear congruential generator from a fixed seed, so equal sizes give equal bytes and all
// three benchmarks read the same input. Each byte is bits 16 to 23 of the state, because the
// lowest bits of such a generator repeat after a few steps.
std::vector<unsigned char> MakeData(size_t size)
{
    std::vector<unsigned char> data(size);
    uint32_t x = 12345;
    for (auto& b : data)
    {
        x = x * 1103515245u + 12345u;
        b = static_cast<unsigned char>(x >> 16);
    }
    return data;
}

void BM_CalcCRC(benchmark::State& state)
{
    // Built before the timed loop, so generating the bytes is not measured.
    const auto data = MakeData(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(qv::misc::CalcCRC(data.data(), data.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_CalcCRC)->Arg(4096)->Arg(1 << 20);

void BM_TableLoop(benchmark::State& state)
{
    uint32_t table[256];
    // Entry n is n after eight shift steps with the reflected CRC-32 polynomial: 128 shifts down
    // to 1 in seven steps, and the eighth gives 0xEDB88320.
    for (uint32_t n = 0; n < 256; ++n)
    {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    const auto data = MakeData(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
    {
        // Starts at 0 with no final inversion, whereas zlib inverts before and after, so the two
        // values differ.
        uint32_t c = 0;
        for (unsigned char b : data)
            c = (c >> 8) ^ table[(c ^ b) & 0xFF];
        benchmark::DoNotOptimize(c);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_TableLoop)->Arg(4096)->Arg(1 << 20);

void BM_ZlibCrc32(benchmark::State& state)
{
    const auto data = MakeData(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(::crc32(0, data.data(), static_cast<uInt>(data.size())));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ZlibCrc32)->Arg(4096)->Arg(1 << 20);

} // namespace

BENCHMARK_MAIN();
