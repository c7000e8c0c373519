#pragma once
// A fast 64-bit hash of a byte run and a short-run equality, for the in-memory
// hash tables of the name and value pools. The hash is not stable across
// versions: never store it in a file.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qv {
namespace misc {

namespace TextHashDetail {
inline uint64_t Mix(uint64_t a, uint64_t b)
{
    const unsigned __int128 r = static_cast<unsigned __int128>(a) * b;
    return static_cast<uint64_t>(r) ^ static_cast<uint64_t>(r >> 64);
}
inline uint64_t Read8(const char* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
inline uint64_t Read4(const char* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
// The last 1..8 bytes of a run of `length` bytes ending at `end`, read without
// a variable-length copy (overlapping fixed reads; both ends are always in range).
inline uint64_t ReadTail(const char* end, size_t tail, size_t length)
{
    if (length >= 8)
        return Read8(end - 8);
    if (tail >= 4)
        return (Read4(end - tail) << 32) | Read4(end - 4);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(end - tail);
    return (uint64_t(p[0]) << 16) | (uint64_t(p[tail >> 1]) << 8) | p[tail - 1];
}
} // namespace TextHashDetail

/// Hash of `length` bytes at `text` (eight at a time; short texts in one step).
inline size_t HashText(const char* text, size_t length)
{
    using namespace TextHashDetail;
    const uint64_t k0 = 0xa0761d6478bd642full, k1 = 0xe7037ed1a0b428dbull;
    uint64_t h = k0 ^ (length * k1);
    size_t i = 0;
    for (; i + 8 <= length; i += 8)
        h = Mix(h ^ Read8(text + i), k1);
    if (i < length)
        h = Mix(h ^ ReadTail(text + length, length - i, length), k1 ^ (length - i));
    return static_cast<size_t>(Mix(h, k0));
}

/// Whether two runs of `length` bytes are equal (short runs without a call).
inline bool SameText(const char* a, const char* b, size_t length)
{
    using namespace TextHashDetail;
    if (length > 8)
        return std::memcmp(a, b, length) == 0;
    if (length >= 4)
        return Read4(a) == Read4(b) && Read4(a + length - 4) == Read4(b + length - 4);
    for (size_t i = 0; i < length; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

} // namespace misc
} // namespace qv
