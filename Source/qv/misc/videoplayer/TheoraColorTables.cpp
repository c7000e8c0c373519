/*
 * Precomputes the products of the colour conversion once, so converting a pixel needs only lookups
 * and sums.
 */
#include "qv/misc/videoplayer/TheoraColorTables.h"

namespace {

TheoraColorTables Build()
{
    TheoraColorTables t;
    for (int v = 0; v < 256; ++v)
    {
        // Casts truncate toward zero, as the tables always have.
        t.Luma[v] = static_cast<int32_t>((v - 16) * 9535.988);
        // Chroma 128 gives 0, so grey stays grey; 127 gives -13074, not -13075.
        t.RedFromCr[v] = static_cast<int32_t>((v - 128) * 13074.932);
        t.GreenFromCb[v] = static_cast<int32_t>((v - 128) * 3203.572);
        t.GreenFromCr[v] = static_cast<int32_t>((v - 128) * 6660.596);
        t.BlueFromCb[v] = static_cast<int32_t>((v - 128) * 16531.956);
    }
    return t;
}

} // namespace

const TheoraColorTables& GetTheoraColorTables()
{
    static const TheoraColorTables tables = Build();
    return tables;
}
