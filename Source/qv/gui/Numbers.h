#pragma once
// Float to int conversions of the toolkit's geometry and colour arithmetic.
// Sizes and positions from data are finite; the guards keep a stray infinity
// or NaN from making a conversion undefined.
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace qv {
namespace gui {

/// Truncated towards zero; NaN and values outside the int range give 0.
inline int Trunc(float v)
{
    if (!(v > -2147483520.0f && v < 2147483520.0f))
        return 0;
    return static_cast<int>(v);
}

/// Truncated towards zero; finite values beyond the int range stop at its ends
/// (the lower one at -2147483647); NaN and infinities give 0.
inline int TruncSaturated(float v)
{
    if (!std::isfinite(v))
        return 0;
    if (v >= 2147483520.0f)
        return 2147483647;
    if (v <= -2147483520.0f)
        return -2147483647;
    return static_cast<int>(v);
}

/// A colour channel kept in 0..255.
inline int16_t Clamp255(int v) { return static_cast<int16_t>(std::min(255, std::max(0, v))); }

} // namespace gui
} // namespace qv
