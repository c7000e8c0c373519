/*
 * Packs a record and its k frame rectangles into one zeroed block and fills in the timing and
 * texture coordinates. The block comes from calloc, so it pairs with free, not delete.
 */
#pragma once
// Frame tables for texture tests, made in memory.
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "qv/graphics/TextureDeclarations.h"

namespace qv::graphics::test {

/// An own frame table: durations, map, animation type, k frames of a strip.
inline TexImageRecord* MakeTable(std::vector<int> durations, std::vector<int> map, uint32_t type, uint16_t w, uint16_t h,
                                 unsigned k)
{
    TexImageRecord* t = static_cast<TexImageRecord*>(std::calloc(1, sizeof(TexImageRecord) + sizeof(UVRect) * k));
    // calloc runs no constructors, so the string is constructed in place.
    new (&t->Id) qv::String<char, 88>("anim");
    t->AnimType = type;
    t->FrameWidth = w;
    t->FrameHeight = h;
    int total = 0;
    for (size_t i = 0; i < durations.size(); ++i)
        t->Durations[i] = static_cast<int16_t>(durations[i]);
    for (size_t i = 0; i < map.size(); ++i)
    {
        t->FrameMap[i] = static_cast<uint8_t>(map[i]);
        // Sums durations along the map: {100, 50} with map {0, 1, 0} gives 250. Entries naming no
        // duration add nothing.
        total += map[i] >= 0 && size_t(map[i]) < durations.size() ? durations[size_t(map[i])] : 0;
    }
    t->DurationCount = static_cast<uint8_t>(durations.size());
    t->MapLength = static_cast<uint8_t>(map.size());
    t->TotalDuration = static_cast<int16_t>(total);
    t->FrameCount = static_cast<uint16_t>(k);
    // Equal slices across the full width: with k = 4, frame 1 spans 0.25 to 0.5.
    for (unsigned i = 0; i < k; ++i)
        t->Frames()[i] = UVRect{float(i) / k, 0.0f, float(i + 1) / k, 1.0f};
    return t;
}

} // namespace qv::graphics::test
