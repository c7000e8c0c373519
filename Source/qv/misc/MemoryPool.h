#pragma once
// Two small allocators.
//
// Arena: many small pieces that live until the whole arena is released at
// once (interned names, string-table texts, binding declarations). Blocks of a
// fixed size are chained; a request is served from the first block with room
// (first fit), so later small requests still fill the tails of early blocks.
// Every block offers `block size - 8` bytes of data; pieces start at multiples
// of alignof(std::max_align_t) within it, the padding coming out of the room.
//
// CFixedSizeAllocBuffer: equally sized slots in one block with a bit map of
// used slots and per-group free counters (groups of 255 slots).
#include <cstddef>
#include <cstdint>

namespace qv {
namespace misc {

struct ArenaBlock;

/// An arena: its chain of blocks, empty at first. Owned by the variable that holds it.
struct Arena
{
    ArenaBlock* First = nullptr;
};

/// Bytes of data a block of `blockSize` bytes offers.
inline size_t ArenaBlockRoom(size_t blockSize) { return blockSize > 8 ? blockSize - 8 : 0; }

/// n bytes from the arena, aligned for any type; null when n exceeds the data
/// area of one block (block size - 8) or the system cannot supply a new block.
/// Pieces are never freed one by one.
void* ArenaAlloc(Arena& arena, size_t blockSize, size_t n);
/// Frees every block; the arena becomes empty.
void ArenaFreeAll(Arena& arena);
/// Number of blocks in the arena's chain.
size_t ArenaBlockCount(const Arena& arena);

/// Fixed-size slot pool. Creating it with a zero size or count, failing to get
/// its block, or allocating from a full pool prints a message on the standard
/// output and ends the process.
class CFixedSizeAllocBuffer
{
public:
    CFixedSizeAllocBuffer(size_t elementSize, size_t maximumElements);
    /// Frees the block without looking at slots still in use.
    ~CFixedSizeAllocBuffer();
    CFixedSizeAllocBuffer(const CFixedSizeAllocBuffer&) = delete;
    CFixedSizeAllocBuffer& operator=(const CFixedSizeAllocBuffer&) = delete;

    /// A free slot: the one freed last when there is one (constant time),
    /// otherwise the free slot with the lowest index.
    void* Allocate();
    /// Returns a slot. Pointers that are not allocated slots of this pool are ignored.
    void Free(void* slot);
    /// Sets or clears the slot's used bit only (counters unchanged).
    void SetUsed(size_t index, bool used);
    /// True for a pointer to the start of an allocated slot.
    bool IsAllocated(const void* p) const;
    size_t GetUsedCount() const { return m_UsedCount; }
    /// The allocated slot with the lowest index, or null.
    void* GetFirst() const;
    /// The allocated slot with the next higher index than p's, or null.
    void* GetNext(const void* p) const;

private:
    bool IsUsed(size_t index) const { return (m_UsedMap[index / 8] >> (index % 8)) & 1; }
    void* Slot(size_t index) const { return m_Buffer + index * m_ElementSize; }
    // Slot index of p, or -1 when p is not the start of a slot.
    long IndexOf(const void* p) const;
    void* FindUsedFrom(size_t index) const;
    [[noreturn]] static void Fatal(const char* message);

    size_t m_ElementSize;
    size_t m_MaximumElements;
    unsigned char* m_UsedMap;
    size_t m_MapBytes;
    unsigned char* m_Buffer;
    size_t m_GroupCount;
    unsigned char* m_GroupFree;
    long m_FreeHint;
    size_t m_UsedCount;
};

} // namespace misc
} // namespace qv
