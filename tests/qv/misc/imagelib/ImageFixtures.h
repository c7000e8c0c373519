/*
 * Builds PNG, JPEG, PVR and LZO-packed PVR files in memory and returns each as a byte string. The
 * PNG and JPEG makers run the real encoders, while the PVR header is written by hand, field by
 * field. PackLzo takes finished bytes, such as a MakePvr result, and wraps them. Sizes and tags
 * can be given values that do not match the data, which lets a test make faulty files as well.
 */
#pragma once
// Fixture pictures made on the fly with libpng, libjpeg and LZO, so the tests
// carry no binary files.
#include <png.h>
#include <jpeglib.h>
#include <lzo/lzo1x.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace fixtures {

// Describes one PNG. The rows must match the other fields: one entry per line of height, each
// holding a full line at the given colour type and bit depth, since MakePng passes them on
// unchecked.
struct PngSpec
{
    uint32_t width = 0, height = 0;
    int colorType = PNG_COLOR_TYPE_RGB;
    int bitDepth = 8;
    bool interlaced = false;
    std::vector<png_color> palette;
    std::vector<uint8_t> trnsAlpha;        // palette transparency
    bool trnsColor = false;                // colour-key transparency (grey or RGB)
    png_color_16 trnsValue = {};
    std::vector<std::vector<uint8_t>> rows; // packed as the file stores them (16-bit big-endian)
};

// Collects libpng's output; the io pointer is the string that MakePng registered.
inline void PngWrite(png_structp png, png_bytep data, png_size_t n)
{
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), n);
}
inline void PngFlush(png_structp) {}

inline std::string MakePng(const PngSpec& s)
{
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back to this point, so it has to be set up before the calls
    // that may fail. The jump is turned into an exception here.
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("png write failed");
    }
    png_set_write_fn(png, &out, PngWrite, PngFlush);
    png_set_IHDR(png, info, s.width, s.height, s.bitDepth, s.colorType,
                 s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // The palette goes in before its transparency, and both before png_write_info, which writes
    // these chunks out.
    if (!s.palette.empty())
        png_set_PLTE(png, info, s.palette.data(), static_cast<int>(s.palette.size()));
    if (!s.trnsAlpha.empty())
        png_set_tRNS(png, info, s.trnsAlpha.data(), static_cast<int>(s.trnsAlpha.size()), nullptr);
    if (s.trnsColor)
        png_set_tRNS(png, info, nullptr, 0, &s.trnsValue);
    png_write_info(png, info);
    std::vector<png_bytep> rows;
    for (const auto& r : s.rows)
        rows.push_back(const_cast<png_bytep>(r.data()));
    // Writes the whole picture in one call, which also takes care of the passes of an interlaced
    // image.
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

/// components 1 (grey), 3 (RGB) or 4 (CMYK); data row-major.
/// An RGB picture of one colour.
inline std::string MakeSolidPng(uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b)
{
    PngSpec s;
    s.width = w;
    s.height = h;
    s.colorType = PNG_COLOR_TYPE_RGB;
    std::vector<uint8_t> row;
    for (uint32_t i = 0; i < w; ++i)
        row.insert(row.end(), {r, g, b});
    s.rows.assign(h, row);
    return MakePng(s);
}

// Needs w * h * components bytes of data. JPEG is lossy, so decoded pixels should be compared with
// a tolerance.
inline std::string MakeJpeg(uint32_t w, uint32_t h, int components, const std::vector<uint8_t>& data, int quality = 95)
{
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long memSize = 0;
    // libjpeg allocates and grows this buffer itself. It belongs to the caller afterwards, so it
    // is copied into the string and then released with free.
    jpeg_mem_dest(&c, &mem, &memSize);
    c.image_width = w;
    c.image_height = h;
    c.input_components = components;
    c.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < h)
    {
        JSAMPROW row = const_cast<JSAMPROW>(data.data() + size_t(c.next_scanline) * w * components);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::string out(reinterpret_cast<char*>(mem), memSize);
    free(mem);
    return out;
}

// Stores v lowest byte first over four existing bytes; the string must already reach at + 4.
inline void PutU32(std::string& s, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s[at + i] = static_cast<char>(v >> (8 * i));
}

/// A PVR v2 file: header, then payloadBytes of a repeating pattern.
inline std::string MakePvr(uint8_t type, uint32_t w, uint32_t h, uint32_t payloadBytes, const char* tag = "PVR!")
{
    // The header is 52 bytes, with height stored before width. The payload size is taken as given
    // and not derived from the dimensions, and tag must supply at least four characters.
    std::string s(52 + payloadBytes, '\0');
    PutU32(s, 0, 52);
    PutU32(s, 4, h);
    PutU32(s, 8, w);
    PutU32(s, 12, 0);
    s[16] = static_cast<char>(type);
    PutU32(s, 20, payloadBytes);
    std::memcpy(&s[44], tag, 4);
    PutU32(s, 48, 1);
    // The pattern wraps at 256: byte 37 is 259 and is stored as 3.
    for (uint32_t i = 0; i < payloadBytes; ++i)
        s[52 + i] = static_cast<char>(i * 7);
    return s;
}

/// ".pvrlzo": LZO1X stream, 4 unused bytes, u32 stated size.
inline std::string PackLzo(const std::string& plain, uint32_t statedSize)
{
    if (lzo_init() != LZO_E_OK)
        throw std::runtime_error("lzo_init");
    // Data that does not compress grows slightly, so the buffer is larger than the input: 1600
    // bytes get 1600 + 100 + 67 = 1767.
    std::vector<unsigned char> out(plain.size() + plain.size() / 16 + 64 + 3);
    std::vector<unsigned char> work(LZO1X_1_MEM_COMPRESS);
    lzo_uint outLen = out.size();
    lzo1x_1_compress(reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), out.data(), &outLen,
                     work.data());
    std::string s(reinterpret_cast<char*>(out.data()), outLen);
    // The first four bytes are the unused ones; the second four are a placeholder that PutU32 then
    // fills in.
    s.append(4, '\0');
    s.append(4, '\0');
    PutU32(s, s.size() - 4, statedSize);
    return s;
}

inline std::string PackLzo(const std::string& plain)
{
    return PackLzo(plain, static_cast<uint32_t>(plain.size()));
}

} // namespace fixtures
