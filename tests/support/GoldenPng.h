#pragma once
// Small golden pictures for drawing tests: 0xAARRGGBB words, top row first,
// stored as 8-bit RGBA PNG files beside the test sources. Set
// QV_UPDATE_GOLDEN=1 to rewrite a golden after a deliberate change.
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace qvtest {

inline bool WriteGoldenPng(const std::string& path, const std::vector<uint32_t>& px, int w, int h)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(w);
    image.height = static_cast<png_uint_32>(h);
    image.format = PNG_FORMAT_BGRA;
    return png_image_write_to_file(&image, path.c_str(), 0, px.data(), 0, nullptr) != 0;
}

inline bool ReadGoldenPng(const std::string& path, std::vector<uint32_t>& px, int& w, int& h)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_BGRA;
    w = static_cast<int>(image.width);
    h = static_cast<int>(image.height);
    px.assign(size_t(w) * h, 0);
    if (!png_image_finish_read(&image, nullptr, px.data(), 0, nullptr))
    {
        png_image_free(&image);
        return false;
    }
    return true;
}

inline bool UpdatingGoldens()
{
    const char* update = std::getenv("QV_UPDATE_GOLDEN");
    return update && *update == '1';
}

/// Number of pixels whose largest channel difference exceeds `tolerance`.
inline int CountDifferentPixels(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int tolerance)
{
    if (a.size() != b.size())
        return -1;
    int off = 0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        int d = 0;
        for (int c = 0; c < 32; c += 8)
            d = std::max(d, std::abs(int((a[i] >> c) & 0xFF) - int((b[i] >> c) & 0xFF)));
        off += d > tolerance;
    }
    return off;
}

} // namespace qvtest
