// The fast picture conversions against plain per-pixel formulas, on pictures
// that run every luma and chroma value through the 16-pixel blocks and leave
// columns over for the plain tail.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "qv/misc/videoplayer/TheoraColorTables.h"
#include "qv/misc/videoplayer/TheoraDecodedFrame.h"
#include "qv/misc/videoplayer/TheoraYuvConvert.h"

namespace {

// A picture with padded rows: luma (x + 5 r), Cb (x + 7 r), Cr (3 x + r), all mod 256.
struct Picture
{
    // Planes points into Y, U and V, so a Picture must stay in place, with its vectors unresized,
    // while the planes are in use.
    int Width, Height, ChromaWidth, ChromaHeight;
    std::vector<unsigned char> Y, U, V;
    th_ycbcr_buffer Planes;

    Picture(int width, int height, bool halved) : Width(width), Height(height)
    {
        ChromaWidth = halved ? (width + 1) / 2 : width;
        ChromaHeight = halved ? (height + 1) / 2 : height;
        // Rows are wider than the picture and the padding keeps 0xEE: code that takes the width
        // for the stride reads shifted values and fails the comparison.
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
                // 3 and 256 share no factor, so 256 neighbouring columns run Cr through each value
                // once, in another order than Cb.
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
    // These modes put the filler byte first, so px below starts one byte into the pixel.
    const bool xFirst = mode == TH_OUTPUT_XBGR || mode == TH_OUTPUT_XGREY3 || mode == TH_OUTPUT_XYUV;
    // Filler bytes are not written below; they keep this 0xFF, which the frame's buffer must hold
    // there too.
    std::vector<unsigned char> out(size_t(p.Width) * size_t(p.Height) * size_t(bpp), 0xFF);
    const bool halvedX = p.ChromaWidth < p.Width, halvedY = p.ChromaHeight < p.Height;
    for (int r = 0; r < p.Height; ++r)
        for (int x = 0; x < p.Width; ++x)
        {
            const int y = p.Planes[0].data[r * p.Planes[0].stride + x];
            // Halved chroma is repeated, not interpolated: columns 528 and 529 both read sample
            // 264.
            const int cx = halvedX ? x / 2 : x, cy = halvedY ? r / 2 : r;
            const int u = p.Planes[1].data[cy * p.Planes[1].stride + cx];
            const int v = p.Planes[2].data[cy * p.Planes[2].stride + cx];
            unsigned char* px = &out[(size_t(r) * size_t(p.Width) + size_t(x)) * size_t(bpp)] + (xFirst ? 1 : 0);
            // The chain depends on the order of the mode constants. Grey is tested first because
            // each later branch writes three bytes, while a grey pixel fills just one.
            if (mode == TH_OUTPUT_GREY)
                px[0] = static_cast<unsigned char>(y);
            else if (mode <= TH_OUTPUT_XBGR)
            {
                // Blue comes first in memory. The table terms are summed unclipped and each
                // channel is clipped once, at the end.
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

TheoraFrameFormat FrameFormat(int width, int height, int mode)
{
    TheoraFrameFormat f;
    // A stride equal to the width leaves no gaps between rows, so the frame's buffer can be
    // compared byte for byte with Reference's output.
    f.Width = f.Stride = width;
    f.Height = height;
    f.Mode = mode;
    return f;
}

uint32_t ReferenceArgb(int y, int cb, int cr, uint32_t alpha)
{
    auto clamp = [](int v) { return static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
    // 4640 is 298 x 16 - 128: it takes off the black level of 16 and adds half of 256 so that the
    // shift rounds. For (81, 90, 240), k = 19498, d = -38 and e = 112; blue is (19498 - 19608) >>
    // 8 = -1, clamped to 0, and red is 65306 >> 8 = 255.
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
    // 35 is two blocks and 3 columns; 7 is less than one block, so just the plain tail runs.
    for (const auto& pc : pictures)
    {
        const Picture p(pc.width, pc.height, pc.halved);
        for (int mode = TH_OUTPUT_BGR; mode <= TH_OUTPUT_XYUV; ++mode)
        {
            TheoraDecodedFrame frame(nullptr, FrameFormat(pc.width, pc.height, mode));
            frame.FillFromPlanes(p.Planes);
            const std::vector<unsigned char> expect = Reference(p, mode);
            const std::vector<unsigned char> got(frame.GetBuffer(), frame.GetBuffer() + expect.size());
            size_t firstBad = 0;
            // firstBad stops at the first differing byte, or at size() when none differs. In a
            // four-byte mode at width 530, byte 2124 is pixel 531: row 1, column 1.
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
    TheoraDecodedFrame frame(nullptr, FrameFormat(40, 6, TH_OUTPUT_BGRX));
    frame.FillFromPlanes(p.Planes);
    const unsigned char* b = frame.GetBuffer();
    // Pixel 20 of the first row is the first one right of the 20 x 4 picture; the next check, byte
    // 653, lies in row 4, column 3. Both must keep the buffer's initial 0xFF, so the picture is
    // not stretched to the frame.
    EXPECT_EQ(b[20 * 4], 0xFF);             // right of the picture, first row
    EXPECT_EQ(b[(4 * 40 + 3) * 4 + 1], 0xFF); // below it
    EXPECT_EQ(b[3], 0xFF);
}

TEST(TheoraPlanesToArgb, MatchesTheIntegerFormulaForEveryAlphaSource)
{
    // 4:2:0 (blocks of 64, 32 and 16 columns, as wide as the processor has,
    // and a tail) and 4:4:4 (the plain loop), odd heights, every luma value in
    // each row and chroma running through 0..255.
    struct Case
    {
        int Width, Height;
        bool Halved;
    };
    // 565 = 8 x 64 + 32 + 16 + 5, so each block width and the tail can get work; 533 leaves out
    // the 32; 16 is one block without a tail and 7 a tail alone.
    for (const Case c : {Case{16 * 35 + 5, 37, true}, Case{16 * 33 + 5, 5, true}, Case{16, 2, true}, Case{7, 3, true}, Case{300, 9, false}})
    {
        SCOPED_TRACE(testing::Message() << c.Width << "x" << c.Height << (c.Halved ? " 4:2:0" : " 4:4:4"));
        const Picture p(c.Width, c.Height, c.Halved);
        std::vector<unsigned char> alphaLuma(size_t(c.Width + 3) * size_t(c.Height));
        for (size_t i = 0; i < alphaLuma.size(); ++i)
            alphaLuma[i] = static_cast<unsigned char>(i * 11 + i / 7);
        const size_t stride = size_t(c.Width) + 2; // padded output rows stay untouched past the width
        for (TheoraAlphaSource source :
             {TheoraAlphaSource::Opaque, TheoraAlphaSource::Keep, TheoraAlphaSource::FromLuma})
        {
            std::vector<uint32_t> out(stride * size_t(c.Height));
            // The top byte varies so that Keep has distinct alphas to preserve; the fixed low
            // bytes make a stray write to the padding visible.
            for (size_t i = 0; i < out.size(); ++i)
                out[i] = uint32_t(i * 29 & 0xFF) << 24 | 0x123456u;
            const std::vector<uint32_t> before = out;
            TheoraPlanesToArgb(p.Planes, c.Width, c.Height, out.data(), stride, source, alphaLuma.data(),
                               c.Width + 3);
            int bad = 0;
            for (int r = 0; r < c.Height && bad < 5; ++r)
                for (int x = 0; x < int(stride) && bad < 5; ++x)
                {
                    const size_t at = size_t(r) * stride + size_t(x);
                    // Columns past the width keep this starting value as their expectation, so a
                    // change in the row padding is reported.
                    uint32_t expect = before[at];
                    if (x < c.Width)
                    {
                        const int cx = c.Halved ? x / 2 : x, cy = c.Halved ? r / 2 : r;
                        // 255 stands for Opaque. alphaLuma is passed for each source, but only
                        // FromLuma may let it affect the result.
                        uint32_t alpha = 255;
                        if (source == TheoraAlphaSource::Keep)
                            alpha = before[at] >> 24;
                        else if (source == TheoraAlphaSource::FromLuma)
                            alpha = TheoraAlphaFromLuma(alphaLuma[size_t(r) * size_t(c.Width + 3) + size_t(x)]);
                        expect = ReferenceArgb(p.Planes[0].data[r * p.Planes[0].stride + x],
                                               p.Planes[1].data[cy * p.Planes[1].stride + cx],
                                               p.Planes[2].data[cy * p.Planes[2].stride + cx], alpha);
                    }
                    if (out[at] != expect)
                    {
                        ++bad;
                        ADD_FAILURE() << "pixel " << x << "," << r << " source " << static_cast<int>(source)
                                      << std::hex << ": " << out[at] << " != " << expect;
                    }
                }
        }
    }
}

TEST(TheoraPlanesToArgb, KnownPixels)
{
    // Three 2 x 2 pictures (one chroma sample each) side by side, 16 wide so
    // the block path runs: black, white, strong red; the rest grey.
    unsigned char y[2][16], u[8], v[8];
    std::memset(y, 128, sizeof y);
    std::memset(u, 128, sizeof u);
    std::memset(v, 128, sizeof v);
    const unsigned char px[3][3] = {{16, 128, 128}, {235, 128, 128}, {81, 90, 240}};
    for (int i = 0; i < 3; ++i)
    {
        // Picture i covers columns 2i and 2i + 1 of both rows and has chroma sample i to itself.
        y[0][2 * i] = y[0][2 * i + 1] = y[1][2 * i] = y[1][2 * i + 1] = px[i][0];
        u[i] = px[i][1];
        v[i] = px[i][2];
    }
    th_ycbcr_buffer planes;
    planes[0] = {16, 2, 16, &y[0][0]};
    planes[1] = {8, 1, 8, u};
    planes[2] = {8, 1, 8, v};
    uint32_t out[2][16];
    TheoraPlanesToArgb(planes, 16, 2, &out[0][0], 16, TheoraAlphaSource::Opaque);
    for (int r = 0; r < 2; ++r)
    {
        EXPECT_EQ(out[r][0], 0xFF000000u);
        EXPECT_EQ(out[r][3], 0xFFFFFFFFu); // (298 x 235 - 4640) >> 8 = 255
        EXPECT_EQ(out[r][4] >> 24, 0xFFu);
        EXPECT_EQ(out[r][5] & 0xFF, 0u); // strong red: blue clips to 0
    }
    EXPECT_EQ(TheoraAlphaFromLuma(16), 0);
    EXPECT_EQ(TheoraAlphaFromLuma(17), 1);
    // Alpha has a scale of its own: the colour formula would give (298 x 234 - 4640) >> 8 = 254
    // here. Truncating (y - 16) x 255 / 219 fits the four values: 218 x 255 / 219 = 253.8 becomes
    // 253.
    EXPECT_EQ(TheoraAlphaFromLuma(234), 253);
    EXPECT_EQ(TheoraAlphaFromLuma(235), 255);
}

TEST(TheoraDecodedFrame, PlanesModeKeepsThePictureForTheConsumer)
{
    const Picture p(37, 9, true);
    TheoraDecodedFrame frame(nullptr, FrameFormat(37, 9, TH_OUTPUT_PLANES));
    th_ycbcr_buffer got;
    EXPECT_FALSE(frame.GetPlanes(got)) << "nothing before the first picture";
    frame.FillFromPlanes(p.Planes);
    ASSERT_TRUE(frame.GetPlanes(got));
    // The frame's planes convert to what the decoder's own planes give.
    std::vector<uint32_t> a(37 * 9), b(37 * 9);
    // Comparing converted pixels rather than plane bytes leaves the frame free to use strides of
    // its own.
    TheoraPlanesToArgb(p.Planes, 37, 9, a.data(), 37, TheoraAlphaSource::Opaque);
    TheoraPlanesToArgb(got, 37, 9, b.data(), 37, TheoraAlphaSource::Opaque);
    EXPECT_EQ(a, b);
    EXPECT_EQ(got[1].width, 19);
    EXPECT_EQ(got[1].height, 5);
}

TEST(TheoraDecodedFrame, WordModesConvertForTheSurfaceAndExchangeTheirBlock)
{
    const Picture p(40, 10, true);
    std::vector<uint32_t> opaque(40 * 10), stacked(40 * 5);
    TheoraPlanesToArgb(p.Planes, 40, 10, opaque.data(), 40, TheoraAlphaSource::Opaque);
    // Stacked: the top half's colour with the bottom half's luma as alpha.
    th_ycbcr_buffer top;
    // th_ycbcr_buffer is an array type and can't be assigned, hence the copy. top keeps the full
    // plane heights; the 5 passed to the conversion limits it to the upper rows, which read chroma
    // rows 0 to 2.
    std::copy(p.Planes, p.Planes + 3, top);
    TheoraPlanesToArgb(top, 40, 5, stacked.data(), 40, TheoraAlphaSource::FromLuma,
                       p.Planes[0].data + 5 * p.Planes[0].stride, p.Planes[0].stride);

    TheoraDecodedFrame frame(nullptr, FrameFormat(40, 10, TH_OUTPUT_ARGB));
    frame.FillFromPlanes(p.Planes);
    ASSERT_EQ(frame.GetWordRows(), 10);
    ASSERT_NE(frame.GetWords(), nullptr);
    EXPECT_EQ(std::vector<uint32_t>(frame.GetWords(), frame.GetWords() + 400), opaque);

    TheoraDecodedFrame half(nullptr, FrameFormat(40, 10, TH_OUTPUT_ARGB_STACKED));
    half.FillFromPlanes(p.Planes);
    ASSERT_EQ(half.GetWordRows(), 5);
    EXPECT_EQ(std::vector<uint32_t>(half.GetWords(), half.GetWords() + 200), stacked);

    // The block goes to a consumer, another comes back and takes the next picture.
    uint32_t* other = static_cast<uint32_t*>(std::calloc(400, 4));
    uint32_t* taken = frame.ExchangeWords(other);
    EXPECT_EQ(std::vector<uint32_t>(taken, taken + 400), opaque);
    EXPECT_EQ(frame.GetWords(), other);
    frame.FillFromPlanes(p.Planes);
    EXPECT_EQ(std::vector<uint32_t>(other, other + 400), opaque);
    std::free(taken);
    // Other modes have no block to exchange: the offer is handed back.
    TheoraDecodedFrame planes(nullptr, FrameFormat(40, 10, TH_OUTPUT_PLANES));
    // A single word on the stack is enough because this mode must return the pointer without
    // storing it or writing through it.
    uint32_t word = 7;
    EXPECT_EQ(planes.ExchangeWords(&word), &word);
    EXPECT_EQ(planes.GetWords(), nullptr);
}
