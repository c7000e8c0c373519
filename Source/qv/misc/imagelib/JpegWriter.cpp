// JPEG writing for level thumbnails, whole or not at all (qv/misc/SaveFile.h):
// a failed compression fails the save like a failed write.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>

#include "qv/diag/Log.h"
#include "qv/misc/FileSystem.h"
#include "qv/misc/SaveFile.h"
#include "qv/misc/imagelib/ImageLib.h"

namespace qv {
namespace misc {
namespace imagelib {

namespace {

// Carries everything a failed compression needs to get back to Compress: the libjpeg error
// manager, the jump target and the formatted reason.
struct JpegWriteContext
{
    jpeg_error_mgr error; // first: libjpeg hands us this pointer
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Replaces the stock error_exit, which would end the process. The text is formatted while cinfo is
// still intact, then control jumps to the setjmp in Compress; libjpeg does not expect this handler
// to return.
void WriterErrorExit(j_common_ptr cinfo)
{
    JpegWriteContext* ctx = reinterpret_cast<JpegWriteContext*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, ctx->message);
    std::longjmp(ctx->jump, 1);
}

/// Compresses into an open file; false (with ctx.message) on a libjpeg error.
bool Compress(FILE* file, const uint32_t* pixels, uint32_t width, uint32_t height, int quality, JSAMPLE* row,
              JpegWriteContext& ctx)
{
    jpeg_compress_struct cinfo;
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = jpeg_std_error(&ctx.error);
    // Has to follow jpeg_std_error, which fills in all the handlers, this one included.
    ctx.error.error_exit = WriterErrorExit;
    // Armed before jpeg_create_compress because that call can already raise an error.
    if (setjmp(ctx.jump))
    {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // Reads in_color_space, so the input description must be set first; it also resets the
    // quality, so jpeg_set_quality comes after it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // jpeg_write_scanlines advances next_scanline, which is why the loop has no counter of its
    // own.
    while (cinfo.next_scanline < height)
    {
        const uint32_t* src = pixels + size_t(cinfo.next_scanline) * width;
        JSAMPLE* p = row;
        for (uint32_t x = 0; x < width; ++x, p += 3)
        {
            // The top byte is dropped: 0xFF336699 becomes 0x33, 0x66, 0x99.
            p[0] = static_cast<JSAMPLE>(src[x] >> 16);
            p[1] = static_cast<JSAMPLE>(src[x] >> 8);
            p[2] = static_cast<JSAMPLE>(src[x]);
        }
        JSAMPROW rows[1] = {row};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    // Flushes what is still buffered, so a write error can still jump back from here.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

} // namespace

bool SaveJPEG(const std::wstring& path, const uint32_t* pixels, uint32_t width, uint32_t height, unsigned quality)
{
    if (quality > 100)
        quality = 100;
    if (!pixels || width == 0 || height == 0 || width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION)
    {
        qv::diag::CLog::Instance().Write("graphics", qv::diag::LogError, "SaveJPEG: nothing to write (%ux%u)", width,
                                         height);
        return false;
    }
    char target[kMaxPathBytes + 1];
    if (!WidePathToUtf8(path.c_str(), target, sizeof target))
    {
        qv::diag::CLog::Instance().Write("graphics", qv::diag::LogError, "SaveJPEG: the path is too long");
        return false;
    }
    // Allocated outside Compress, so a longjmp there cannot skip the vector's destructor.
    std::vector<JSAMPLE> row(size_t(width) * 3);
    return SaveWholeFile(target, "graphics", [&](CSaveFile& file) {
        JpegWriteContext ctx;
        std::memset(&ctx, 0, sizeof ctx);
        return Compress(file.Get(), pixels, width, height, static_cast<int>(quality), row.data(), ctx) ||
               file.FailWrite(ctx.message);
    });
}

} // namespace imagelib
} // namespace misc
} // namespace qv
