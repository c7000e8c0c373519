/*
 * Hands out memory in two ways. The arena walks its chain from First, carves a piece off the first
 * block that fits, and appends a block when none does. The slot pool keeps slots, used map and
 * group counters in a single allocation; Allocate tries the hint left by Free, then uses the
 * counters to skip full groups and the map to find a clear bit. Iteration reads the map alone, in
 * index order.
 */
#include "qv/misc/MemoryPool.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace qv {
namespace misc {

// Block header; its size keeps the data area aligned like the block itself.
struct alignas(alignof(std::max_align_t)) ArenaBlock
{
    ArenaBlock* Next;
    size_t Free; // bytes left at the end of the data area

    unsigned char* Data() { return reinterpret_cast<unsigned char*>(this + 1); }
};

namespace {

const size_t kAlign = alignof(std::max_align_t);

ArenaBlock* NewBlock(size_t blockSize)
{
    const size_t room = ArenaBlockRoom(blockSize);
    // The header comes on top of the room. With nothrow a failure arrives as null, which
    // ArenaAlloc passes on to its caller.
    void* memory = ::operator new(sizeof(ArenaBlock) + room, std::nothrow);
    if (!memory)
        return nullptr;
    ArenaBlock* block = static_cast<ArenaBlock*>(memory);
    block->Next = nullptr;
    block->Free = room;
    return block;
}

// The piece of n bytes the block can give, or null.
void* Take(ArenaBlock* block, size_t room, size_t n)
{
    // Free is measured against room, so an arena needs the same blockSize on every call. With room
    // 56 and 16-byte alignment, after a 10-byte piece Free is 46, used is 10 and start is 16,
    // which leaves 40 bytes to give.
    const size_t used = room - block->Free;
    const size_t start = (used + kAlign - 1) / kAlign * kAlign;
    // Rounding up can carry start past room, so that is tested first; the unsigned subtraction
    // would otherwise wrap to a huge value.
    if (start > room || room - start < n)
        return nullptr;
    block->Free = room - start - n;
    return block->Data() + start;
}

} // namespace

void* ArenaAlloc(Arena& arena, size_t blockSize, size_t n)
{
    const size_t room = ArenaBlockRoom(blockSize);
    // Refused before any block is made, so the Take from a fresh block at the end cannot fail for
    // lack of space.
    if (n > room)
        return nullptr;
    if (!arena.First && !(arena.First = NewBlock(blockSize)))
        return nullptr;
    ArenaBlock* last = arena.First;
    for (ArenaBlock* b = arena.First; b; b = b->Next)
    {
        if (void* p = Take(b, room, n))
            return p;
        last = b;
    }
    ArenaBlock* fresh = NewBlock(blockSize);
    if (!fresh)
        return nullptr;
    last->Next = fresh;
    return Take(fresh, room, n);
}

void ArenaFreeAll(Arena& arena)
{
    ArenaBlock* b = arena.First;
    while (b)
    {
        // Read before the delete, because Next lives inside the block being freed.
        ArenaBlock* next = b->Next;
        ::operator delete(b);
        b = next;
    }
    arena.First = nullptr;
}

size_t ArenaBlockCount(const Arena& arena)
{
    size_t n = 0;
    for (const ArenaBlock* b = arena.First; b; b = b->Next)
        ++n;
    return n;
}

CFixedSizeAllocBuffer::CFixedSizeAllocBuffer(size_t elementSize, size_t maximumElements)
    : m_ElementSize(elementSize), m_MaximumElements(maximumElements), m_UsedMap(nullptr),
      m_MapBytes(maximumElements / 8 + 1), m_Buffer(nullptr), m_GroupCount(maximumElements / 255 + 1),
      m_GroupFree(nullptr), m_FreeHint(0), m_UsedCount(0)
{
    if (elementSize == 0 || maximumElements == 0)
        Fatal("CFixedSizeAllocBuffer::CFixedSizeAllocBuffer: (_element_size == 0 || _maximum_elements == 0). bye!");
    const size_t slots = elementSize * maximumElements;
    // Dividing back exposes a wrapped product. The count must also fit a long, since IndexOf and
    // the free hint hold slot indices in that type.
    const bool overflow = slots / elementSize != maximumElements || slots > SIZE_MAX - m_MapBytes - m_GroupCount ||
                          maximumElements > static_cast<size_t>(LONG_MAX);
    if (!overflow)
        m_Buffer = static_cast<unsigned char*>(std::malloc(slots + m_MapBytes + m_GroupCount));
    if (!m_Buffer)
        Fatal("CFixedSizeAllocBuffer::CFixedSizeAllocBuffer: (!m_Buffer). bye!");
    m_UsedMap = m_Buffer + slots;
    m_GroupFree = m_UsedMap + m_MapBytes;
    std::memset(m_UsedMap, 0, m_MapBytes);
    // Each counter starts at 255, even for the last group, which has fewer slots. With 100 slots
    // the counter still reads 155 when the pool is full, so Allocate cannot judge fullness by
    // counters alone.
    std::memset(m_GroupFree, 255, m_GroupCount);
}

CFixedSizeAllocBuffer::~CFixedSizeAllocBuffer() { std::free(m_Buffer); }

void CFixedSizeAllocBuffer::Fatal(const char* message)
{
    std::printf("%s\n", message);
    std::fflush(stdout);
    std::exit(1);
}

void* CFixedSizeAllocBuffer::Allocate()
{
    size_t index = m_MaximumElements;
    // The hinted slot is taken only while it really is free (SetUsed may have
    // marked it in the meantime).
    if (m_FreeHint >= 0 && static_cast<size_t>(m_FreeHint) < m_MaximumElements && !IsUsed(m_FreeHint))
        index = static_cast<size_t>(m_FreeHint);
    else
    {
        size_t g = 0;
        while (g < m_GroupCount && m_GroupFree[g] == 0)
            ++g;
        if (g < m_GroupCount)
        {
            // Groups do not start on byte boundaries: group 1 begins at slot 255, which is bit 7
            // of byte 31, so the scan starts in a byte shared with group 0.
            for (size_t byte = 255 * g / 8; byte < m_MapBytes; ++byte)
            {
                const unsigned bits = m_UsedMap[byte];
                if (bits == 0xFF)
                    continue;
                unsigned bit = 0;
                while ((bits >> bit) & 1)
                    ++bit;
                index = byte * 8 + bit;
                break;
            }
        }
        // Also catches a full pool: the map has at least one bit beyond the last slot, so the
        // search then ends on an index at or past the maximum.
        if (index >= m_MaximumElements)
            Fatal("CFixedSizeAllocBuffer::Allocate: out of memory. bye!");
    }
    // The hint remembers a single slot and is used up here; slots freed earlier are found again
    // through the map.
    m_FreeHint = -1;
    m_UsedMap[index / 8] |= static_cast<unsigned char>(1u << (index % 8));
    ++m_UsedCount;
    --m_GroupFree[index / 255];
    return Slot(index);
}

void CFixedSizeAllocBuffer::Free(void* slot)
{
    const long index = IndexOf(slot);
    // A second Free of the same slot finds its bit clear and stops here, before the counters could
    // be changed twice.
    if (index < 0 || !IsUsed(static_cast<size_t>(index)))
        return;
    m_UsedMap[index / 8] &= static_cast<unsigned char>(~(1u << (index % 8)));
    m_FreeHint = index;
    --m_UsedCount;
    ++m_GroupFree[index / 255];
}

void CFixedSizeAllocBuffer::SetUsed(size_t index, bool used)
{
    if (index >= m_MaximumElements)
        return;
    if (used)
        m_UsedMap[index / 8] |= static_cast<unsigned char>(1u << (index % 8));
    else
        m_UsedMap[index / 8] &= static_cast<unsigned char>(~(1u << (index % 8)));
}

long CFixedSizeAllocBuffer::IndexOf(const void* p) const
{
    const uintptr_t a = reinterpret_cast<uintptr_t>(p), base = reinterpret_cast<uintptr_t>(m_Buffer);
    // The remainder test rejects pointers into the middle of a slot: with 16-byte elements, base +
    // 32 is slot 2 but base + 40 gives -1.
    if (a < base || a >= base + m_ElementSize * m_MaximumElements || (a - base) % m_ElementSize != 0)
        return -1;
    return static_cast<long>((a - base) / m_ElementSize);
}

bool CFixedSizeAllocBuffer::IsAllocated(const void* p) const
{
    const long index = IndexOf(p);
    return index >= 0 && IsUsed(static_cast<size_t>(index));
}

void* CFixedSizeAllocBuffer::FindUsedFrom(size_t index) const
{
    for (size_t byte = index / 8; byte < m_MapBytes; ++byte)
    {
        if (m_UsedMap[byte] == 0)
            continue;
        for (unsigned bit = 0; bit < 8; ++bit)
        {
            const size_t i = byte * 8 + bit;
            if (i >= m_MaximumElements)
                return nullptr;
            // The first byte may hold slots below index, which must be passed over.
            if (i >= index && IsUsed(i))
                return Slot(i);
        }
    }
    return nullptr;
}

void* CFixedSizeAllocBuffer::GetFirst() const { return FindUsedFrom(0); }

void* CFixedSizeAllocBuffer::GetNext(const void* p) const
{
    const uintptr_t a = reinterpret_cast<uintptr_t>(p), base = reinterpret_cast<uintptr_t>(m_Buffer);
    if (a < base)
        return nullptr;
    // Rounds down instead of calling IndexOf, and does not ask whether p's slot is in use, so a
    // loop may free an element and still step on from its pointer.
    const size_t index = (a - base) / m_ElementSize;
    if (index >= m_MaximumElements)
        return nullptr;
    return FindUsedFrom(index + 1);
}

} // namespace misc
} // namespace qv
