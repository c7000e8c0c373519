#pragma once
// The five size classes that balls and paddles share, smallest first, and
// the names the data gives them ("sizes", "mass" and "states" keys).
#include <cstdint>

namespace kd {

enum SizeClass : int32_t
{
    SizeTiny = 0,
    SizeSmall = 1,
    SizeMedium = 2,
    SizeBig = 3,
    SizeGiant = 4,
    SizeCount = 5
};

inline constexpr const char* kSizeClassNames[SizeCount] = {"tiny", "small", "medium", "big", "giant"};

} // namespace kd
