/*
 * Checks how Color stores, combines and prints its channels. Constructors keep values as given,
 * the operators work on each channel, alpha included, and return clamped results, and
 * ColorToString prints the packed word as signed decimal.
 */
#include <gtest/gtest.h>

#include "qv/graphics/Color.h"

using qv::graphics::Color;

TEST(ColorValue, ConstructorsAndClampingArithmetic)
{
    EXPECT_EQ(Color(), Color(255, 255, 255));
    const Color packed(0x80FF0000u);
    EXPECT_EQ(packed.Red, 255);
    EXPECT_EQ(packed.Green, 0);
    EXPECT_EQ(packed.Blue, 0);
    EXPECT_EQ(packed.Alpha, 128);
    const Color argb(10, 20, 30, 40);
    EXPECT_EQ(argb.Alpha, 10) << "four values: alpha first";
    EXPECT_EQ(argb.Blue, 40);

    Color raw(300, -5, 0);
    EXPECT_EQ(raw.Red, 300) << "construction stores as given";
    raw.Clamp();
    EXPECT_EQ(raw, Color(255, 0, 0));

    EXPECT_EQ(Color(200, 100, 50) + Color(100, 100, 100), Color(255, 200, 150));
    EXPECT_EQ(Color(100, 100, 100) - Color(200, 50, 100), Color(0, 0, 50, 0));
    // Alpha scales too and fractions are dropped: 255 * 0.5 = 127.5 gives 127.
    EXPECT_EQ(Color(200, 200, 200) * 0.5f, Color(127, 100, 100, 100));
    // 200 * 200 = 40000 becomes -25536 in 16 bits, so it clamps to 0.
    EXPECT_EQ(Color(200, 200, 200) * 200.0f, Color(0, 0, 0, 0)) << "16-bit wrap before the clamp";
    EXPECT_EQ(Color(255, 255, 255) * Color(128, 64, 0), Color(128, 64, 0));
    EXPECT_EQ(Color(10, 10, 10) * 1e30f, Color(0, 0, 0, 0)) << "out-of-range products are defined";
}

TEST(ColorToString, SignedArgbWord)
{
    // 0, 1, 2, 3 packs to 65536 + 512 + 3 = 66051.
    const struct { Color colour; const char* text; } cases[] = {
        {Color(), "-1"},
        {Color(0, 1, 2, 3), "66051"},
        {Color(0x80FF0000u), "-2130771968"},
        {Color(0x7FFFFFFFu), "2147483647"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(ColorToString(c.colour), c.text);
}
