// JPEG decoding through libjpeg from a memory source. Errors come back by
// longjmp; as in the PNG decoder, what must survive a jump lives in a plain
// context record.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

#include "qv/diag/Log.h"
#include "qv/misc/imagelib/ImageLib.h"

namespace qv {
namespace misc {
namespace imagelib {

namespace {

constexpr size_t kTransferBytes = 4096;

struct JpegContext
{
    jpeg_error_mgr error;          // first: libjpeg hands us this pointer
    jmp_buf jump;
    jpeg_source_mgr source;
    CImageDecoder* decoder;
    JOCTET* buffer;                // kTransferBytes
    bool startOfFile;
    uint32_t* pixels;
    char message[JMSG_LENGTH_MAX];
};

JpegContext* ContextOf(j_common_ptr cinfo)
{
    return reinterpret_cast<JpegContext*>(cinfo->err);
}

void JpegErrorExit(j_common_ptr cinfo)
{
    JpegContext* ctx = ContextOf(cinfo);
    (*cinfo->err->format_message)(cinfo, ctx->message);
    std::longjmp(ctx->jump, 1);
}

void JpegOutputMessage(j_common_ptr)
{
    // Warnings (a stream cut short, extraneous bytes) are not worth a log line each.
}

void SourceInit(j_decompress_ptr cinfo)
{
    ContextOf(reinterpret_cast<j_common_ptr>(cinfo))->startOfFile = true;
}

boolean SourceFill(j_decompress_ptr cinfo)
{
    JpegContext* ctx = ContextOf(reinterpret_cast<j_common_ptr>(cinfo));
    size_t n = ctx->decoder->ReadData(ctx->buffer, kTransferBytes);
    if (n == 0)
    {
        if (ctx->startOfFile)
            ERREXIT(cinfo, JERR_INPUT_EMPTY);
        WARNMS(cinfo, JWRN_JPEG_EOF);
        // A stream that ends early gets a fake end-of-image marker.
        ctx->buffer[0] = 0xFF;
        ctx->buffer[1] = JPEG_EOI;
        n = 2;
    }
    ctx->source.next_input_byte = ctx->buffer;
    ctx->source.bytes_in_buffer = n;
    ctx->startOfFile = false;
    return TRUE;
}

void SourceSkip(j_decompress_ptr cinfo, long count)
{
    JpegContext* ctx = ContextOf(reinterpret_cast<j_common_ptr>(cinfo));
    if (count <= 0)
        return;
    size_t left = static_cast<size_t>(count);
    while (left > ctx->source.bytes_in_buffer)
    {
        left -= ctx->source.bytes_in_buffer;
        SourceFill(cinfo);
    }
    ctx->source.next_input_byte += left;
    ctx->source.bytes_in_buffer -= left;
}

void SourceTerm(j_decompress_ptr) {}

/// Prepares the error manager and the memory source of one decode.
void Setup(JpegContext& ctx, jpeg_decompress_struct& cinfo, CImageDecoder* decoder, JOCTET* buffer)
{
    std::memset(&ctx, 0, sizeof ctx);
    std::memset(&cinfo, 0, sizeof cinfo);
    ctx.decoder = decoder;
    ctx.buffer = buffer;
    cinfo.err = jpeg_std_error(&ctx.error);
    ctx.error.error_exit = JpegErrorExit;
    ctx.error.output_message = JpegOutputMessage;
    ctx.source.init_source = SourceInit;
    ctx.source.fill_input_buffer = SourceFill;
    ctx.source.skip_input_data = SourceSkip;
    ctx.source.resync_to_restart = jpeg_resync_to_restart;
    ctx.source.term_source = SourceTerm;
}

} // namespace

bool CJPEGDecoder::GetImageSize(const void* data, size_t size, uint32_t* width, uint32_t* height)
{
    SetSource(data, size);
    JOCTET buffer[kTransferBytes];
    JpegContext ctx;
    jpeg_decompress_struct cinfo;
    Setup(ctx, cinfo, this, buffer);
    if (setjmp(ctx.jump))
    {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.src = &ctx.source;
    jpeg_read_header(&cinfo, TRUE);
    // The output size is what a decode would give; computing it needs no pixel data.
    jpeg_calc_output_dimensions(&cinfo);
    if (width)
        *width = cinfo.output_width;
    if (height)
        *height = cinfo.output_height;
    jpeg_destroy_decompress(&cinfo);
    return true;
}

bool CJPEGDecoder::DecodeImage(const void* data, size_t size, ImageBuffer& out)
{
    out.Reset();
    SetSource(data, size);
    JOCTET buffer[kTransferBytes];
    JpegContext ctx;
    jpeg_decompress_struct cinfo;
    Setup(ctx, cinfo, this, buffer);
    if (setjmp(ctx.jump))
    {
        jpeg_destroy_decompress(&cinfo);
        std::free(ctx.pixels);
        qv::diag::CLog::Instance().Write("graphics", qv::diag::LogError, "JPEG decoding failed: %s", ctx.message);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.src = &ctx.source;
    jpeg_read_header(&cinfo, TRUE);
    if (cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK)
    {
        std::snprintf(ctx.message, sizeof ctx.message, "CMYK pictures are not supported");
        std::longjmp(ctx.jump, 1);
    }
    // Grey, RGB and YCbCr all come out as B, G, R, A with alpha 0xFF, written
    // straight into their final place.
#ifdef JCS_EXTENSIONS
    cinfo.out_color_space = JCS_EXT_BGRA;
    const int components = 4;
#else
    cinfo.out_color_space = JCS_RGB;
    const int components = 3;
#endif
    // The header's size is checked before libjpeg allocates for it: a
    // progressive file of a few bytes can declare a picture whose coefficient
    // buffers alone take gigabytes. libjpeg's own working memory is bounded too.
    jpeg_calc_output_dimensions(&cinfo);
    if (cinfo.output_width == 0 || cinfo.output_height == 0 ||
        uint64_t(cinfo.output_width) * cinfo.output_height * 4 > kMaxDecodedBytes)
    {
        std::snprintf(ctx.message, sizeof ctx.message, "picture size %ux%u out of range", cinfo.output_width,
                      cinfo.output_height);
        std::longjmp(ctx.jump, 1);
    }
    cinfo.mem->max_memory_to_use = static_cast<long>(
        std::min<uint64_t>(kMaxDecodedBytes, uint64_t(cinfo.image_width) * cinfo.image_height * 8 + (16u << 20)));
    jpeg_start_decompress(&cinfo);
    const uint32_t w = cinfo.output_width, h = cinfo.output_height;
    if (w == 0 || h == 0 || uint64_t(w) * h * 4 > kMaxDecodedBytes || cinfo.output_components != components)
    {
        std::snprintf(ctx.message, sizeof ctx.message, "unexpected output %ux%u with %d components", w, h,
                      cinfo.output_components);
        std::longjmp(ctx.jump, 1);
    }
    ctx.pixels = static_cast<uint32_t*>(std::malloc(size_t(w) * h * 4));
    if (!ctx.pixels)
        ERREXIT1(&cinfo, JERR_OUT_OF_MEMORY, 0);
#ifdef JCS_EXTENSIONS
    while (cinfo.output_scanline < h)
    {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(ctx.pixels + size_t(cinfo.output_scanline) * w);
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
#else
    JSAMPARRAY rows = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, w * 3, 1);
    while (cinfo.output_scanline < h)
    {
        uint32_t* dst = ctx.pixels + size_t(cinfo.output_scanline) * w;
        if (jpeg_read_scanlines(&cinfo, rows, 1) != 1)
            break;
        const JSAMPLE* p = rows[0];
        for (uint32_t x = 0; x < w; ++x, p += 3)
            dst[x] = 0xFF000000u | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    }
#endif
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    out.width = w;
    out.height = h;
    out.pixels = ctx.pixels;
    return true;
}

} // namespace imagelib
} // namespace misc
} // namespace qv
