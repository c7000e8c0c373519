/*
 * Pictures are built in memory as packed colour words and turned into files only at the end.
 * Rectangles and glyphs all end in the picture's own clipped pixel write, so shapes may hang over
 * an edge. The file writers create the parent folder first, then write, and pass a failed write
 * through one reporting function whose false they return, which lets callers chain them with &&.
 */
#pragma once
// The drawing helpers every generator of make_data shares: an ARGB picture
// with pixel and rectangle plots, text in the pixel font, and writers for
// PNG and JPEG files and for plain text.
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "PixelFont.h"
#include "qv/misc/StringUtils.h"
#include "qv/misc/imagelib/ImageLib.h"

namespace makedata {

namespace fs = std::filesystem;

// Always returns false, so a caller can report and fail in one expression, as in `ok ||
// Fail(...)`.
inline bool Fail(const std::string& what)
{
    std::fprintf(stderr, "make_data: %s\n", what.c_str());
    return false;
}

inline bool WriteText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << text;
    return out.good() || Fail("cannot write " + path.string());
}

// ------------------------------------------------------------------ pictures

struct Picture
{
    uint32_t Width, Height;
    std::vector<uint32_t> Pixels; ///< 0xAARRGGBB

    // The size is widened before multiplying so large pictures don't overflow 32 bits. The default
    // fill of 0 is fully transparent, so pixels a drawing skips stay see-through.
    Picture(uint32_t w, uint32_t h, uint32_t fill = 0) : Width(w), Height(h), Pixels(size_t(w) * h, fill) {}
    void Put(int x, int y, uint32_t c)
    {
        // The sign tests come before the casts, since a negative int would turn into a huge
        // unsigned value. The new colour replaces the old one, alpha included; nothing is blended.
        if (x >= 0 && y >= 0 && uint32_t(x) < Width && uint32_t(y) < Height)
            Pixels[size_t(y) * Width + uint32_t(x)] = c;
    }
    void Fill(int x0, int y0, int w, int h, uint32_t c)
    {
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                Put(x, y, c);
    }
};

inline uint32_t Argb(int a, int r, int g, int b)
{
    // Clamping keeps a brightened channel from spilling into its neighbour: 235 * 1.25 gives 293,
    // stored as 255.
    auto c = [](int v) { return uint32_t(v < 0 ? 0 : v > 255 ? 255 : v); };
    return c(a) << 24 | c(r) << 16 | c(g) << 8 | c(b);
}

inline const PixelGlyph* FindGlyph(char code)
{
    for (const PixelGlyph& g : kPixelFont)
        if (g.Code == code)
            return &g;
    return nullptr;
}

/// Draws one glyph shape: 5 columns by `rows` lines, each cell scale x scale
/// (vertically squeezed from the 7 table rows when rows < 7).
inline void DrawShape(Picture& p, const PixelGlyph& g, int x0, int y0, int scale, int rows, uint32_t color)
{
    for (int y = 0; y < rows * scale; ++y)
    {
        // With rows = 5 the lines read table rows 0, 1, 2, 4 and 5; with rows = 7 each line reads
        // its own.
        const int row = (y / scale) * 7 / rows;
        for (int x = 0; x < 5 * scale; ++x)
            if (g.Rows[row] & (0x10 >> (x / scale)))
                p.Put(x0 + x, y0 + y, color);
    }
}

/// Text in capitals of the pixel font; returns the width drawn.
inline int DrawText(Picture& p, const std::string& text, int x, int y, int scale, uint32_t color)
{
    int at = x;
    for (char ch : text)
    {
        char up = (ch >= 'a' && ch <= 'z') ? char(ch - 32) : ch;
        if (const PixelGlyph* g = FindGlyph(up))
            DrawShape(p, *g, at, y, scale, 7, color);
        // Advances even when no glyph was found, so an unknown character leaves a blank cell.
        at += 6 * scale;
    }
    return at - x;
}

// Leaves out the gap after the last glyph, which DrawText's result includes: 7 characters at scale
// 2 give 82 here and 84 there.
inline int TextWidth(const std::string& text, int scale) { return int(text.size()) * 6 * scale - scale; }

inline bool WritePng(const fs::path& path, const Picture& p)
{
    fs::create_directories(path.parent_path());
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = p.Width;
    image.height = p.Height;
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(size_t(p.Width) * p.Height * 4);
    // libpng's RGBA format wants bytes in R, G, B, A order, so each word is split by shifts,
    // whatever the machine's byte order.
    for (size_t i = 0; i < p.Pixels.size(); ++i)
    {
        const uint32_t c = p.Pixels[i];
        rgba[i * 4 + 0] = uint8_t(c >> 16);
        rgba[i * 4 + 1] = uint8_t(c >> 8);
        rgba[i * 4 + 2] = uint8_t(c);
        rgba[i * 4 + 3] = uint8_t(c >> 24);
    }
    if (!png_image_write_to_file(&image, path.string().c_str(), 0, rgba.data(), 0, nullptr))
        return Fail("cannot write " + path.string() + ": " + image.message);
    return true;
}

inline bool WriteJpeg(const fs::path& path, const Picture& p)
{
    fs::create_directories(path.parent_path());
    return qv::misc::imagelib::SaveJPEG(qv::misc::ConvertUtf8ToWide(path.string()), p.Pixels.data(), p.Width,
                                        p.Height, 92) ||
           Fail("cannot write " + path.string());
}

} // namespace makedata
