// Decoding throughput of the engine's PNG and JPEG decoders against calling
// libpng's simplified API and TurboJPEG directly on the same bytes, all to
// 32-bit B, G, R, A pixels. The wrappers should cost a few percent at most.
#include <benchmark/benchmark.h>
#include <png.h>
#include <jpeglib.h>
#include <turbojpeg.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "qv/misc/imagelib/ImageLib.h"

namespace {

// Synthesises one picture in memory, encodes it once as PNG and once as JPEG, then times four
// decode loops over those bytes. Each file sits in a function-local static, so both benchmarks of
// a format read identical input and no disk access is involved. Every loop ends in Count, which
// turns the iteration total into rates. The encoders and Count share these dimensions, so they
// must change together.
constexpr uint32_t kW = 512, kH = 512;

/// A picture with gradients and some noise, so neither codec has it too easy.
std::vector<uint8_t> Picture(int components)
{
    // The fixed seed makes the bytes the same on every run, which keeps results comparable.
    std::vector<uint8_t> px(size_t(kW) * kH * components);
    uint32_t seed = 12345;
    for (uint32_t y = 0; y < kH; ++y)
        for (uint32_t x = 0; x < kW; ++x)
            for (int c = 0; c < components; ++c)
            {
                seed = seed * 1103515245u + 12345u;
                // The slopes differ per channel: at x=100, y=20, channel 0 gives (100+60)/4=40 and
                // channel 2 gives (300+20)/4=80, plus noise of 0 to 7. Sums above 255 wrap in the
                // cast. More than four components would make 3 - c negative.
                px[(size_t(y) * kW + x) * components + c] = uint8_t((x * (c + 1) + y * (3 - c)) / 4 + ((seed >> 16) & 7));
            }
    return px;
}

// libpng calls this repeatedly with successive pieces of the file, so it must append; the io
// pointer is the string given to png_set_write_fn.
void PngWrite(png_structp png, png_bytep data, png_size_t n)
{
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), n);
}

const std::string& PngFile()
{
    static const std::string file = [] {
        std::string out;
        const std::vector<uint8_t> px = Picture(4);
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_set_write_fn(png, &out, PngWrite, nullptr);
        png_set_IHDR(png, info, kW, kH, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (uint32_t y = 0; y < kH; ++y)
            png_write_row(png, px.data() + size_t(y) * kW * 4);
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        return out;
    }();
    return file;
}

const std::string& JpegFile()
{
    static const std::string file = [] {
        const std::vector<uint8_t> px = Picture(3);
        tjhandle tj = tjInitCompress();
        unsigned char* out = nullptr;
        unsigned long size = 0;
        tjCompress2(tj, px.data(), kW, 0, kH, TJPF_RGB, &out, &size, TJSAMP_420, 85, 0);
        // TurboJPEG allocated the buffer because out was null, so the bytes are copied before
        // tjFree releases it.
        std::string s(reinterpret_cast<char*>(out), size);
        tjFree(out);
        tjDestroy(tj);
        return s;
    }();
    return file;
}

// Call after the timing loop, when iterations() is final. Bytes are compressed input, while pixels
// are output: 1000 iterations make 262.144 Mpixel, which kIsRate divides by the elapsed time.
void Count(benchmark::State& state, size_t bytes)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    state.counters["Mpixel/s"] =
        benchmark::Counter(double(state.iterations()) * kW * kH / 1e6, benchmark::Counter::kIsRate);
}

void BM_Png_Engine(benchmark::State& state)
{
    // Fetched before the loop so that the first call's encoding is not timed.
    const std::string& f = PngFile();
    for (auto _ : state)
    {
        // Image and decoder are created anew each pass, so their construction and destruction
        // count towards the time.
        qv::misc::imagelib::ImageBuffer img;
        qv::misc::imagelib::CPNGDecoder d;
        if (!d.DecodeImage(f.data(), f.size(), img))
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(img.pixels);
    }
    Count(state, f.size());
}

void BM_Png_LibpngSimplified(benchmark::State& state)
{
    const std::string& f = PngFile();
    std::vector<uint8_t> out(size_t(kW) * kH * 4);
    for (auto _ : state)
    {
        png_image image = {};
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&image, f.data(), f.size());
        // Must follow the begin call, which fills in the file's own format, and precede
        // PNG_IMAGE_SIZE, which derives 512*512*4 = 1048576 bytes from it.
        image.format = PNG_FORMAT_BGRA;
        // Allocated per call, as the engine's decoder does, for a fair comparison.
        void* px = std::malloc(PNG_IMAGE_SIZE(image));
        if (!png_image_finish_read(&image, nullptr, px, 0, nullptr))
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(px);
        std::free(px);
    }
    Count(state, f.size());
}

void BM_Jpeg_Engine(benchmark::State& state)
{
    const std::string& f = JpegFile();
    for (auto _ : state)
    {
        qv::misc::imagelib::ImageBuffer img;
        qv::misc::imagelib::CJPEGDecoder d;
        if (!d.DecodeImage(f.data(), f.size(), img))
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(img.pixels);
    }
    Count(state, f.size());
}

void BM_Jpeg_TurboJpeg(benchmark::State& state)
{
    const std::string& f = JpegFile();
    // Created once outside the loop, so handle setup is not timed.
    tjhandle tj = tjInitDecompress();
    for (auto _ : state)
    {
        int w = 0, h = 0, sub = 0, cs = 0;
        // Reads the dimensions that size the buffer below; the pitch of 0 passed to tjDecompress2
        // then means tightly packed rows of w*4 bytes.
        tjDecompressHeader3(tj, reinterpret_cast<const unsigned char*>(f.data()), f.size(), &w, &h, &sub, &cs);
        void* px = std::malloc(size_t(w) * h * 4);
        if (tjDecompress2(tj, reinterpret_cast<const unsigned char*>(f.data()), f.size(),
                          static_cast<unsigned char*>(px), w, 0, h, TJPF_BGRA, 0) != 0)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(px);
        std::free(px);
    }
    tjDestroy(tj);
    Count(state, f.size());
}

} // namespace

// The unit affects only how times are reported, not what is measured.
BENCHMARK(BM_Png_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Png_LibpngSimplified)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jpeg_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jpeg_TurboJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
