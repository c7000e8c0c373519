#pragma once
// Fixed-point (13-bit, 1.0 = 8192) tables of the Y'CbCr to RGB conversion,
// shared by the video player's frames and the engine's video objects.
#include <cstdint>

struct TheoraColorTables
{
    int32_t Luma[256];      ///< (v - 16) x 9535.988
    int32_t RedFromCr[256]; ///< (v - 128) x 13074.932
    int32_t GreenFromCb[256]; ///< (v - 128) x 3203.572
    int32_t GreenFromCr[256]; ///< (v - 128) x 6660.596
    int32_t BlueFromCb[256];  ///< (v - 128) x 16531.956
};

/// The tables, built on first use (thread-safe), entries truncated toward zero.
const TheoraColorTables& GetTheoraColorTables();

/// x / 8192 for 0 <= x < 2097152, 0 below, 255 above.
inline uint8_t TheoraClip(int32_t x)
{
    if (x < 0)
        return 0;
    if (x >= 2097152)
        return 255;
    return static_cast<uint8_t>(x >> 13);
}
