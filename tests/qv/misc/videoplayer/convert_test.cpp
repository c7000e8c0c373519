// The fast picture conversions against plain per-pixel formulas, on pictures
// that run every luma and chroma value through the 16-pixel blocks and leave
// columns over for the plain tail.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "qv/misc/videoplayer/TheoraColorTables.h"
#include "qv/misc/videoplayer/TheoraDecodedFrame.h"
#include "qv/misc/videoplayer/TheoraYuvConvert.h"

namespace {

// A picture with padded rows: luma (x + 5 r), Cb (x + 7 r), Cr (3 x + r), all mod 256.
struct Picture
{
    int Width, Height, ChromaWidth, ChromaHeight;
    std::vector<unsigned char> Y, U, V;
    th_ycbcr_buffer Planes;

    Picture(int width, int height, bool halved) : Width(width), Height(height)
    {
        ChromaWidth = halved ? (width + 1) / 2 : width;
        ChromaHeight = halved ? (height + 1) / 2 : height;
        const int ys = width + 9, cs = ChromaWidth + 5;
        Y.assign(size_t(ys) * size_t(height), 0xEE);
        U.assign(size_t(cs) * size_t(ChromaHeight), 0xEE);
        V = U;
        for (int r = 0; r < height; ++r)
            for (int x = 0; x < width; ++x)
                Y[size_t(r) * size_t(ys) + size_t(x)] = static_cast<unsigned char>(x + 5 * r);
        for (int r = 0; r < ChromaHeight; ++r)
            for (int x = 0; x < ChromaWidth; ++x)
            {
                U[size_t(r) * size_t(cs) + size_t(x)] = static_cast<unsigned char>(x + 7 * r);
                V[size_t(r) * size_t(cs) + size_t(x)] = static_cast<unsigned char>(3 * x + r);
            }
        Planes[0] = {width, height, ys, Y.data()};
        Planes[1] = {ChromaWidth, ChromaHeight, cs, U.data()};
        Planes[2] = {ChromaWidth, ChromaHeight, cs, V.data()};
    }
};

// The conversion one pixel at a time, straight from the tables.
std::vector<unsigned char> Reference(const Picture& p, int mode)
{
    const TheoraColorTables& t = GetTheoraColorTables();
    const int bpp = TheoraBytesPerPixel(mode);
    const bool xFirst = mode == TH_OUTPUT_XBGR || mode == TH_OUTPUT_XGREY3 || mode == TH_OUTPUT_XYUV;
    std::vector<unsigned char> out(size_t(p.Width) * size_t(p.Height) * size_t(bpp), 0xFF);
    const bool halvedX = p.ChromaWidth < p.Width, halvedY = p.ChromaHeight < p.Height;
    for (int r = 0; r < p.Height; ++r)
        for (int x = 0; x < p.Width; ++x)
        {
            const int y = p.Planes[0].data[r * p.Planes[0].stride + x];
            const int cx = halvedX ? x / 2 : x, cy = halvedY ? r / 2 : r;
            const int u = p.Planes[1].data[cy * p.Planes[1].stride + cx];
            const int v = p.Planes[2].data[cy * p.Planes[2].stride + cx];
            unsigned char* px = &out[(size_t(r) * size_t(p.Width) + size_t(x)) * size_t(bpp)] + (xFirst ? 1 : 0);
            if (mode == TH_OUTPUT_GREY)
                px[0] = static_cast<unsigned char>(y);
            else if (mode <= TH_OUTPUT_XBGR)
            {
                px[0] = TheoraClip(t.Luma[y] + t.BlueFromCb[u]);
                px[1] = TheoraClip(t.Luma[y] - (t.GreenFromCb[u] + t.GreenFromCr[v]));
                px[2] = TheoraClip(t.Luma[y] + t.RedFromCr[v]);
            }
            else if (mode <= TH_OUTPUT_XGREY3)
                px[0] = px[1] = px[2] = static_cast<unsigned char>(y);
            else
            {
                px[0] = static_cast<unsigned char>(y);
                px[1] = static_cast<unsigned char>(u);
                px[2] = static_cast<unsigned char>(v);
            }
        }
    return out;
}

uint32_t ReferenceArgb(int y, int cb, int cr, uint32_t alpha)
{
    auto clamp = [](int v) { return static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
    const int k = 298 * y - 4640, d = cb - 128, e = cr - 128;
    return alpha << 24 | clamp((k + 409 * e) >> 8) << 16 | clamp((k - 208 * e - 100 * d) >> 8) << 8 |
           clamp((k + 516 * d) >> 8);
}

} // namespace

TEST(TheoraConvertPlanes, EveryModeMatchesThePlainFormulas)
{
    // 530 = 33 blocks of 16 and 2 columns; the 265 (halved) or 530 chroma
    // columns hold every value in each row; odd heights end on a lone row.
    const struct
    {
        int width, height;
        bool halved;
    } pictures[] = {{530, 37, true}, {530, 5, false}, {35, 9, true}, {7, 3, true}};
    for (const auto& pc : pictures)
    {
        const Picture p(pc.width, pc.height, pc.halved);
        for (int mode = TH_OUTPUT_BGR; mode <= TH_OUTPUT_XYUV; ++mode)
        {
            TheoraFrameFormat f;
            f.Width = f.Stride = pc.width;
            f.Height = pc.height;
            f.Mode = mode;
            TheoraDecodedFrame frame(nullptr, f);
            frame.FillFromPlanes(p.Planes);
            const std::vector<unsigned char> expect = Reference(p, mode);
            const std::vector<unsigned char> got(frame.GetBuffer(), frame.GetBuffer() + expect.size());
            size_t firstBad = 0;
            while (firstBad < got.size() && got[firstBad] == expect[firstBad])
                ++firstBad;
            EXPECT_EQ(firstBad, got.size()) << "mode " << mode << ", " << pc.width << "x" << pc.height
                                            << (pc.halved ? " 4:2:0" : " 4:4:4");
        }
    }
}

TEST(TheoraConvertPlanes, PlanesSmallerThanTheFrameLeaveTheRest)
{
    const Picture p(20, 4, true);
    TheoraFrameFormat f;
    f.Width = f.Stride = 40;
    f.Height = 6;
    f.Mode = TH_OUTPUT_BGRX;
    TheoraDecodedFrame frame(nullptr, f);
    frame.FillFromPlanes(p.Planes);
    const unsigned char* b = frame.GetBuffer();
    EXPECT_EQ(b[20 * 4], 0xFF);             // right of the picture, first row
    EXPECT_EQ(b[(4 * 40 + 3) * 4 + 1], 0xFF); // below it
    EXPECT_EQ(b[3], 0xFF);
}

TEST(TheoraYCbCrToArgbRow, MatchesTheIntegerFormulaForEveryAlphaSource)
{
    const int n = 256 * 3 + 5; // blocks of 16 and a tail, every value in each channel
    std::vector<unsigned char> in(size_t(n) * 3), alphaRow(size_t(n) * 3);
    for (int i = 0; i < n; ++i)
    {
        in[size_t(i) * 3] = static_cast<unsigned char>(i);
        in[size_t(i) * 3 + 1] = static_cast<unsigned char>(i * 7 + i / 256);
        in[size_t(i) * 3 + 2] = static_cast<unsigned char>(i * 13 + 5 + i / 256 * 3);
        alphaRow[size_t(i) * 3] = static_cast<unsigned char>(i * 11);
        alphaRow[size_t(i) * 3 + 1] = alphaRow[size_t(i) * 3 + 2] = 0x55; // never read as alpha
    }
    for (TheoraAlphaSource source :
         {TheoraAlphaSource::Opaque, TheoraAlphaSource::Keep, TheoraAlphaSource::FromLuma})
    {
        std::vector<uint32_t> out(size_t(n) + 1);
        for (int i = 0; i <= n; ++i)
            out[size_t(i)] = uint32_t(i * 29 & 0xFF) << 24 | 0x123456u;
        TheoraYCbCrToArgbRow(in.data(), n, out.data(), source, alphaRow.data());
        int bad = 0;
        for (int i = 0; i < n && bad < 5; ++i)
        {
            uint32_t alpha = 255;
            if (source == TheoraAlphaSource::Keep)
                alpha = uint32_t(i * 29 & 0xFF);
            else if (source == TheoraAlphaSource::FromLuma)
                alpha = TheoraAlphaFromLuma(alphaRow[size_t(i) * 3]);
            const uint32_t expect = ReferenceArgb(in[size_t(i) * 3], in[size_t(i) * 3 + 1], in[size_t(i) * 3 + 2], alpha);
            if (out[size_t(i)] != expect)
            {
                ++bad;
                ADD_FAILURE() << "pixel " << i << " source " << static_cast<int>(source) << std::hex << ": "
                              << out[size_t(i)] << " != " << expect;
            }
        }
        EXPECT_EQ(out[size_t(n)], uint32_t(n * 29 & 0xFF) << 24 | 0x123456u); // nothing written past the row
    }
}

TEST(TheoraYCbCrToArgbRow, KnownPixels)
{
    const unsigned char in[] = {16, 128, 128, 235, 128, 128, 81, 90, 240};
    uint32_t out[3];
    TheoraYCbCrToArgbRow(in, 3, out, TheoraAlphaSource::Opaque, nullptr);
    EXPECT_EQ(out[0], 0xFF000000u);
    EXPECT_EQ(out[1], 0xFFFFFFFFu); // (298 x 235 - 4640) >> 8 = 255
    EXPECT_EQ(out[2] >> 24, 0xFFu);
    EXPECT_EQ(out[2] & 0xFF, 0u); // strong red: blue clips to 0
    EXPECT_EQ(TheoraAlphaFromLuma(16), 0);
    EXPECT_EQ(TheoraAlphaFromLuma(17), 1);
    EXPECT_EQ(TheoraAlphaFromLuma(234), 253);
    EXPECT_EQ(TheoraAlphaFromLuma(235), 255);
}
