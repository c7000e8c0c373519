// Float to int conversions of widget geometry and colours at the edges of the
// int range and for values that are not numbers.
#include <gtest/gtest.h>

#include <limits>

#include "qv/gui/Numbers.h"

using namespace qv::gui;

TEST(GuiNumbers, TruncationsAtTheEdges)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        float v;
        int trunc;     // out of range: 0
        int saturated; // out of range: the range's ends
    } cases[] = {
        {0.0f, 0, 0},
        {2.9f, 2, 2},
        {-2.9f, -2, -2},
        {2147483520.0f, 0, 2147483647},
        {-2147483520.0f, 0, -2147483647},
        {2147483392.0f, 2147483392, 2147483392}, // the largest float below the limit
        {3.0e9f, 0, 2147483647},
        {-3.0e9f, 0, -2147483647},
        {inf, 0, 0},
        {-inf, 0, 0},
        {nan, 0, 0},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Trunc(c.v), c.trunc) << c.v;
        EXPECT_EQ(TruncSaturated(c.v), c.saturated) << c.v;
    }
}

TEST(GuiNumbers, ColourChannelsStayInRange)
{
    const int cases[][2] = {{-1, 0}, {0, 0}, {128, 128}, {255, 255}, {256, 255}, {-2147483647, 0}, {2147483647, 255}};
    for (const auto& c : cases)
        EXPECT_EQ(Clamp255(c[0]), c[1]) << c[0];
}
