#pragma once
// Small golden pictures for drawing tests: 0xAARRGGBB words, top row first,
// stored as 8-bit RGBA PNG files in a "golden" folder beside the test sources.
// Set QV_UPDATE_GOLDEN=1 to rewrite a golden after a deliberate change.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/TestPaths.h"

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

/// The test source `file` as __FILE__ gives it. The build names sources by
/// their paths below the project root, and the compiler cache may have the
/// compiler see them by paths relative to the build folder, so the path is
/// taken from its last "tests/" folder on, below the project root.
inline std::string TestSourcePath(const std::string& file)
{
    if (!file.empty() && file[0] == '/')
        return file;
    size_t at = file.rfind("tests/");
    while (at != std::string::npos && at > 0 && file[at - 1] != '/')
        at = file.rfind("tests/", at - 1);
    if (at == std::string::npos)
        return file;
    return std::string(SourceDir()) + "/" + file.substr(at);
}

/// What comparing a picture with its golden found.
struct GoldenCheck
{
    bool Rewritten = false; ///< QV_UPDATE_GOLDEN=1: the golden was written instead
    std::string Failure;    ///< empty when the picture matches
};

/// Compares `px` (w x h) with "golden/<name>" beside `sourceFile` (the test's
/// __FILE__). A pixel differs when one of its channels differs by more than
/// `tolerance` (rasterisers may differ by a rounding step on edges); the
/// picture matches when at most `maxDifferent` pixels differ.
inline GoldenCheck CheckGolden(const std::string& sourceFile, const std::string& name,
                               const std::vector<uint32_t>& px, int w, int h, int tolerance, int maxDifferent)
{
    GoldenCheck check;
    const std::string source = TestSourcePath(sourceFile);
    const std::string golden = source.substr(0, source.find_last_of('/') + 1) + "golden/" + name;
    if (UpdatingGoldens())
    {
        check.Rewritten = true;
        if (!WriteGoldenPng(golden, px, w, h))
            check.Failure = "cannot write " + golden;
        return check;
    }
    std::vector<uint32_t> expected;
    int gw = 0, gh = 0;
    if (!ReadGoldenPng(golden, expected, gw, gh))
        check.Failure = "cannot read " + golden;
    else if (gw != w || gh != h || px.size() != size_t(w) * h)
        check.Failure = golden + " is " + std::to_string(gw) + " x " + std::to_string(gh) + ", the picture " +
                        std::to_string(w) + " x " + std::to_string(h) + " (" + std::to_string(px.size()) + " pixels)";
    else
    {
        const int off = CountDifferentPixels(px, expected, tolerance);
        if (off > maxDifferent)
            check.Failure = std::to_string(off) + " pixels differ from " + golden + " by more than " +
                            std::to_string(tolerance) + " (at most " + std::to_string(maxDifferent) + " may)";
    }
    return check;
}

} // namespace qvtest

/// The picture matches the golden file `name` beside this test source; with
/// QV_UPDATE_GOLDEN=1 the golden is rewritten and the test skipped.
#define QV_EXPECT_GOLDEN(name, px, w, h, tolerance, maxDifferent)                                                  \
    do                                                                                                             \
    {                                                                                                              \
        const ::qvtest::GoldenCheck qvGoldenCheck_ =                                                               \
            ::qvtest::CheckGolden(__FILE__, name, px, w, h, tolerance, maxDifferent);                              \
        if (qvGoldenCheck_.Rewritten && qvGoldenCheck_.Failure.empty())                                            \
            GTEST_SKIP() << "golden rewritten: " << (name);                                                        \
        EXPECT_TRUE(qvGoldenCheck_.Failure.empty()) << qvGoldenCheck_.Failure;                                     \
    } while (0)
