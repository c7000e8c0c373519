// Decoded frames: the conversions of every output mode, and the frame ring.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "qv/misc/videoplayer/TheoraColorTables.h"
#include "qv/misc/videoplayer/TheoraDecodedFrame.h"
#include "qv/misc/videoplayer/TheoraFrameRing.h"

namespace {

// A 2x2 picture of one Y'CbCr colour (one chroma sample for all four pixels).
struct Planes
{
    unsigned char y[4], u[1], v[1];
    th_ycbcr_buffer buf;
    Planes(int Y, int U, int V)
    {
        for (auto& b : y)
            b = static_cast<unsigned char>(Y);
        u[0] = static_cast<unsigned char>(U);
        v[0] = static_cast<unsigned char>(V);
        buf[0] = {2, 2, 2, y};
        buf[1] = {1, 1, 1, u};
        buf[2] = {1, 1, 1, v};
    }
};

std::vector<int> FirstPixel(int mode, int Y, int U, int V)
{
    TheoraFrameFormat f;
    f.Width = f.Height = f.Stride = 2;
    f.Mode = mode;
    TheoraDecodedFrame frame(nullptr, f);
    Planes p(Y, U, V);
    frame.FillFromPlanes(p.buf);
    EXPECT_TRUE(frame.m_Ready);
    const int bpp = TheoraBytesPerPixel(mode);
    // Every pixel of the flat picture is the same.
    for (int i = 1; i < 4; ++i)
        for (int b = 0; b < bpp; ++b)
            EXPECT_EQ(frame.GetBuffer()[i * bpp + b], frame.GetBuffer()[b]) << "mode " << mode;
    return std::vector<int>(frame.GetBuffer(), frame.GetBuffer() + bpp);
}

} // namespace

TEST(TheoraColorTables, ConstantsTruncateTowardZero)
{
    const TheoraColorTables& t = GetTheoraColorTables();
    EXPECT_EQ(t.Luma[16], 0);
    EXPECT_EQ(t.Luma[17], 9535);
    EXPECT_EQ(t.Luma[15], -9535);
    EXPECT_EQ(t.RedFromCr[129], 13074);
    EXPECT_EQ(t.RedFromCr[127], -13074);
    EXPECT_EQ(t.GreenFromCb[255], 406853);  // 127 x 3203.572 = 406853.6
    EXPECT_EQ(t.GreenFromCr[0], -852556);   // -128 x 6660.596 = -852556.3
    EXPECT_EQ(t.BlueFromCb[0], -2116090);   // -128 x 16531.956 = -2116090.4
    EXPECT_EQ(TheoraClip(-1), 0);
    EXPECT_EQ(TheoraClip(8191), 0);
    EXPECT_EQ(TheoraClip(8192), 1);
    EXPECT_EQ(TheoraClip(2097151), 255);
    EXPECT_EQ(TheoraClip(2097152), 255);
}

TEST(TheoraDecodedFrame, KnownPixelsInEveryMode)
{
    struct Case
    {
        int mode, y, u, v;
        std::vector<int> bytes;
    } cases[] = {
        {1, 16, 128, 128, {0, 0, 0}},
        {1, 235, 128, 128, {254, 254, 254}},
        {1, 236, 128, 128, {255, 255, 255}},
        {1, 81, 90, 240, {0, 0, 254}},       // strong red: B and G clip to 0
        {2, 16, 128, 128, {0, 0, 0, 255}},  // the fourth byte is never written
        {3, 235, 128, 128, {255, 254, 254, 254}},
        {4, 100, 10, 20, {100}},
        {5, 100, 10, 20, {100, 100, 100}},
        {6, 100, 10, 20, {100, 100, 100, 255}},
        {7, 100, 10, 20, {255, 100, 100, 100}},
        {8, 100, 10, 20, {100, 10, 20}},
        {9, 100, 10, 20, {100, 10, 20, 255}},
        {10, 100, 10, 20, {255, 100, 10, 20}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FirstPixel(c.mode, c.y, c.u, c.v), c.bytes) << "mode " << c.mode << " Y " << c.y;
}

TEST(TheoraDecodedFrame, ColourBarsFollowTheStudioSwingConversion)
{
    // ITU-R BT.601 with studio swing (Y' 16..235, Cb and Cr 16..240 around
    // 128), written out from its luma weights Kr = 0.299 and Kb = 0.114:
    //   R = 255/219 (Y' - 16) + 255/112 (1 - Kr) (Cr - 128)
    //   G = 255/219 (Y' - 16) - 255/112 (1 - Kb) Kb / Kg (Cb - 128) - 255/112 (1 - Kr) Kr / Kg (Cr - 128)
    //   B = 255/219 (Y' - 16) + 255/112 (1 - Kb) (Cb - 128)
    // with Kg = 1 - Kr - Kb, rounded and limited to 0..255. The frame works in
    // 13-bit fixed point and cuts its results, so it may be one below.
    const double kr = 0.299, kb = 0.114, kg = 1.0 - kr - kb;
    auto channel = [](double v) { return static_cast<int>(std::lround(std::min(255.0, std::max(0.0, v)))); };
    auto expected = [&](int y, int cb, int cr) {
        const double l = 255.0 / 219.0 * (y - 16), u = cb - 128.0, v = cr - 128.0;
        const double r = l + 255.0 / 112.0 * (1.0 - kr) * v;
        const double g = l - 255.0 / 112.0 * ((1.0 - kb) * kb / kg * u + (1.0 - kr) * kr / kg * v);
        const double b = l + 255.0 / 112.0 * (1.0 - kb) * u;
        return std::vector<int>{channel(b), channel(g), channel(r)}; // mode 1 is B, G, R
    };
    // The colour bars of 100 % colours in studio swing, and a few greys.
    const struct
    {
        const char* name;
        int y, cb, cr;
    } bars[] = {
        {"black", 16, 128, 128}, {"grey", 126, 128, 128}, {"white", 235, 128, 128}, {"red", 81, 90, 240},
        {"green", 145, 54, 34},  {"blue", 41, 240, 110},  {"yellow", 210, 16, 146},  {"cyan", 170, 166, 16},
        {"magenta", 106, 202, 222}, {"dark orange", 100, 80, 180},
    };
    for (const auto& bar : bars)
    {
        const std::vector<int> want = expected(bar.y, bar.cb, bar.cr);
        const std::vector<int> got = FirstPixel(1, bar.y, bar.cb, bar.cr);
        ASSERT_EQ(got.size(), 3u);
        for (int c = 0; c < 3; ++c)
        {
            EXPECT_LE(got[c], want[c]) << bar.name << " byte " << c;
            EXPECT_GE(got[c], want[c] - 1) << bar.name << " byte " << c;
        }
    }
}

TEST(TheoraDecodedFrame, ChromaIsSharedByTwoByTwoBlocks)
{
    // 4x2 luma, 2x1 chroma: the left pair takes the first Cb/Cr, the right pair the second.
    unsigned char y[8] = {1, 2, 3, 4, 5, 6, 7, 8}, u[2] = {10, 20}, v[2] = {30, 40};
    th_ycbcr_buffer b;
    b[0] = {4, 2, 4, y};
    b[1] = {2, 1, 2, u};
    b[2] = {2, 1, 2, v};
    TheoraFrameFormat f;
    f.Width = f.Stride = 4;
    f.Height = 2;
    f.Mode = 8;
    TheoraDecodedFrame frame(nullptr, f);
    frame.FillFromPlanes(b);
    const unsigned char expect[] = {1, 10, 30, 2, 10, 30, 3, 20, 40, 4, 20, 40,
                                    5, 10, 30, 6, 10, 30, 7, 20, 40, 8, 20, 40};
    EXPECT_EQ(std::vector<unsigned char>(frame.GetBuffer(), frame.GetBuffer() + 24),
              std::vector<unsigned char>(expect, expect + 24));
}

TEST(TheoraFrameRing, AllFramesInUseGiveNoFreeFrame)
{
    TheoraFrameRing ring(16, nullptr);
    EXPECT_EQ(ring.CountFrames(), 16);
    for (int i = 0; i < 16; ++i)
        ASSERT_NE(ring.TakeFreeFrame(), nullptr);
    EXPECT_EQ(ring.CountInUse(), 16);
    EXPECT_EQ(ring.TakeFreeFrame(), nullptr);
}

TEST(TheoraFrameRing, RecycleFrontMovesTheClearedFrontToTheBack)
{
    TheoraFrameRing ring(3, nullptr);
    const auto before = ring.Snapshot();
    TheoraDecodedFrame* first = ring.TakeFreeFrame();
    TheoraDecodedFrame* second = ring.TakeFreeFrame();
    EXPECT_EQ(first, before.front());
    first->m_Ready = true;
    second->m_Ready = true;
    EXPECT_EQ(ring.GetReadyFront(), first);
    ring.RecycleFront();
    const auto after = ring.Snapshot();
    EXPECT_EQ(after.back(), first);
    EXPECT_FALSE(first->m_Ready);
    EXPECT_FALSE(first->m_InUse);
    EXPECT_EQ(ring.GetReadyFront(), second);
    EXPECT_EQ(ring.CountInUse(), 1);
}

TEST(TheoraFrameRing, HeldFrameSurvivesAResetUntilReleased)
{
    TheoraFrameRing ring(2, nullptr);
    TheoraDecodedFrame* f = ring.TakeFreeFrame();
    f->m_Ready = true;
    ASSERT_TRUE(ring.HoldFront(f));
    ring.ResetAll(); // as a seek on the worker would
    EXPECT_TRUE(f->m_InUse); // no worker may decode into it while it is converted
    EXPECT_NE(ring.TakeFreeFrame(), f);
    ring.ReleaseHeld();
    EXPECT_FALSE(f->m_InUse);
    EXPECT_EQ(ring.Snapshot().back(), f);
}
