// PNG decoding through libpng. Every picture arrives as bytes B, G, R, A.
// libpng reports errors by longjmp, so the functions below keep everything
// that must survive a jump (the pixel block) in a plain context record and
// hold no objects with destructors between setjmp and the jump.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qv/diag/Log.h"
#include "qv/misc/imagelib/ImageLib.h"

namespace qv {
namespace misc {
namespace imagelib {

namespace {

struct PngContext
{
    CImageDecoder* decoder;
    uint32_t* pixels;
    char message[256];
};

void PngReadData(png_structp png, png_bytep out, png_size_t count)
{
    PngContext* ctx = static_cast<PngContext*>(png_get_io_ptr(png));
    if (ctx->decoder->ReadData(out, count) != count)
        png_error(png, "Read Error");
}

void PngError(png_structp png, png_const_charp message)
{
    PngContext* ctx = static_cast<PngContext*>(png_get_error_ptr(png));
    std::snprintf(ctx->message, sizeof ctx->message, "%s", message ? message : "");
    png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp)
{
    // Warnings (unknown chunks, bad CRC in ancillary chunks ...) do not stop a decode.
}

} // namespace

bool CPNGDecoder::GetImageSize(const void* data, size_t size, uint32_t* width, uint32_t* height)
{
    SetSource(data, size);
    PngContext ctx = {this, nullptr, {0}};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &ctx, PngError, PngWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info)
    {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &ctx, PngReadData);
    png_read_info(png, info);
    png_uint_32 w = 0, h = 0;
    int depth = 0, colour = 0;
    png_get_IHDR(png, info, &w, &h, &depth, &colour, nullptr, nullptr, nullptr);
    if (width)
        *width = w;
    if (height)
        *height = h;
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

bool CPNGDecoder::DecodeImage(const void* data, size_t size, ImageBuffer& out)
{
    out.Reset();
    SetSource(data, size);
    PngContext ctx = {this, nullptr, {0}};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &ctx, PngError, PngWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info)
    {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_read_struct(&png, &info, nullptr);
        std::free(ctx.pixels);
        qv::diag::CLog::Instance().Write("graphics", qv::diag::LogError, "PNG decoding failed: %s", ctx.message);
        return false;
    }
    png_set_read_fn(png, &ctx, PngReadData);
    png_read_info(png, info);
    png_uint_32 w = 0, h = 0;
    int depth = 0, colour = 0, interlace = 0;
    png_get_IHDR(png, info, &w, &h, &depth, &colour, &interlace, nullptr, nullptr);
    if (w == 0 || h == 0 || uint64_t(w) * h * 4 > kMaxDecodedBytes)
        png_error(png, "picture size out of range");

    // Everything becomes 8-bit B, G, R, A.
    png_set_expand(png);
#ifdef PNG_READ_SCALE_16_TO_8_SUPPORTED
    // 16-bit samples are rounded to the nearest 8-bit value (v x 255 / 65535),
    // not cut to their high byte.
    png_set_scale_16(png);
#else
    png_set_strip_16(png);
#endif
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_palette_to_rgb(png);
    png_set_gray_to_rgb(png);
    png_set_bgr(png);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const size_t stride = size_t(w) * 4;
    if (png_get_rowbytes(png, info) != stride)
        png_error(png, "unexpected row size after conversion");

    ctx.pixels = static_cast<uint32_t*>(std::malloc(stride * h));
    if (!ctx.pixels)
        png_error(png, "out of memory");
    uint8_t* base = reinterpret_cast<uint8_t*>(ctx.pixels);
    if (passes > 1)
        std::memset(base, 0, stride * h); // passes combine into existing rows
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < h; ++y)
            png_read_row(png, base + stride * y, nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    out.width = w;
    out.height = h;
    out.pixels = ctx.pixels;
    return true;
}

} // namespace imagelib
} // namespace misc
} // namespace qv
