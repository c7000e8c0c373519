#pragma once
// The in-memory hash tables of the name and value pools: a fast 64-bit hash
// of a byte run, a short-run equality and an open-addressing table of
// pointers. The hash is not stable across versions: never store it in a file.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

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

/// Hash of an address, for tables keyed by the objects' identity.
inline size_t HashAddress(const void* p)
{
    return static_cast<size_t>(TextHashDetail::Mix(reinterpret_cast<uintptr_t>(p), 0x9e3779b97f4a7c15ull));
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

/// An open-addressing table of pointers to items its user owns, keyed by their
/// hash: linear probing, at most half full, removal without tombstones. The
/// slots keep the whole hash, so a probe looks at an item only when its hash
/// is the one searched.
template <class T>
class CProbeTable
{
public:
    struct Slot
    {
        T* item;
        size_t hash;
    };

    explicit CProbeTable(size_t initialSlots) : m_Initial(initialSlots) {}

    /// The item of this hash that `same(item)` accepts, or null.
    template <class Same>
    T* Find(size_t hash, Same same) const
    {
        if (m_Slots.empty())
            return nullptr;
        for (size_t i = hash & m_Mask;; i = (i + 1) & m_Mask) {
            const Slot& slot = m_Slots[i];
            if (!slot.item)
                return nullptr;
            if (slot.hash == hash && same(slot.item))
                return slot.item;
        }
    }

    /// The slot a search for this hash starts at (null while the table is empty), for prefetching.
    const Slot* Home(size_t hash) const { return m_Slots.empty() ? nullptr : &m_Slots[hash & m_Mask]; }

    void Insert(T* item, size_t hash)
    {
        if ((m_Count + 1) * 2 > m_Slots.size())
            Grow();
        Place(Slot{item, hash});
        ++m_Count;
    }

    /// Removes the item; `hash` needs only its bits below the table size (the
    /// low 32 bits will do). The items after the hole that may live in it move back.
    void Remove(const T* item, size_t hash)
    {
        size_t hole = hash & m_Mask;
        while (m_Slots[hole].item != item)
            hole = (hole + 1) & m_Mask;
        for (size_t i = (hole + 1) & m_Mask; m_Slots[i].item; i = (i + 1) & m_Mask) {
            const size_t home = m_Slots[i].hash & m_Mask;
            if (((i - home) & m_Mask) >= ((i - hole) & m_Mask)) {
                m_Slots[hole] = m_Slots[i];
                hole = i;
            }
        }
        m_Slots[hole] = Slot{nullptr, 0};
        --m_Count;
    }

    size_t Count() const { return m_Count; }

    /// Calls `visit(item)` for every item, in no particular order; `visit`
    /// must not change the table.
    template <class Visit>
    void ForEach(Visit visit) const
    {
        for (const Slot& slot : m_Slots)
            if (slot.item)
                visit(slot.item);
    }

    /// Empties the table (it keeps its slots).
    void Clear()
    {
        for (Slot& slot : m_Slots)
            slot = Slot{nullptr, 0};
        m_Count = 0;
    }

private:
    void Place(const Slot& slot)
    {
        size_t i = slot.hash & m_Mask;
        while (m_Slots[i].item)
            i = (i + 1) & m_Mask;
        m_Slots[i] = slot;
    }

    void Grow()
    {
        std::vector<Slot> old;
        old.swap(m_Slots);
        m_Slots.assign(old.empty() ? m_Initial : old.size() * 2, Slot{nullptr, 0});
        m_Mask = m_Slots.size() - 1;
        for (const Slot& slot : old)
            if (slot.item)
                Place(slot);
    }

    std::vector<Slot> m_Slots;
    size_t m_Mask = 0;
    size_t m_Count = 0;
    size_t m_Initial;
};

} // namespace misc
} // namespace qv
