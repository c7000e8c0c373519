/*
 * Hands out memory by bumping through a chain of blocks, first fit from the head. Positions are
 * derived from the free count and the caller's block size, so one chain needs the same size
 * throughout. Freeing runs no destructors.
 */
#include "qv/lua/qvbind/impl/Arena.h"

#include <cstdlib>
#include <new>

namespace qvbind {
namespace i {

namespace {
constexpr size_t Align = alignof(std::max_align_t);
constexpr size_t HeaderBytes = (sizeof(ArenaBlock) + Align - 1) & ~(Align - 1);

ArenaBlock* NewBlock(size_t size)
{
    void* memory = ::operator new(size, std::align_val_t(Align), std::nothrow);
    if (!memory)
        return nullptr;
    ArenaBlock* block = static_cast<ArenaBlock*>(memory);
    block->Next = nullptr;
    block->Free = size - HeaderBytes;
    return block;
}

size_t BlockSizeOf(const ArenaBlock* /*b*/, size_t blockSize) { return blockSize; }
} // namespace

void* ArenaAlloc(ArenaBlock** arena, size_t blockSize, size_t bytes)
{
    size_t n = (bytes + Align - 1) & ~(Align - 1);
    // Zero bytes still take one unit; with n at 0, a full block would match the search below.
    if (n == 0)
        n = Align;
    ArenaBlock** link = arena;
    for (ArenaBlock* b = *arena; b; b = b->Next)
    {
        if (b->Free >= n)
        {
            // The used part of a block is its size less its free bytes; blocks
            // made for one large request are exactly full and never match here.
            unsigned char* end = reinterpret_cast<unsigned char*>(b) + HeaderBytes;
            size_t size = BlockSizeOf(b, blockSize) - HeaderBytes;
            // With a 16-byte header and 32768-byte blocks, 32 bytes taken leave Free at 32720, so
            // p is 48 bytes into the block.
            void* p = end + (size - b->Free);
            b->Free -= n;
            return p;
        }
        link = &b->Next;
    }
    bool own = n > blockSize - HeaderBytes;
    ArenaBlock* block = NewBlock(own ? n + HeaderBytes : blockSize);
    // Linked only after success, so a failure leaves the chain unchanged.
    if (!block)
        return nullptr;
    *link = block;
    void* p = reinterpret_cast<unsigned char*>(block) + HeaderBytes;
    block->Free -= n;
    return p;
}

void ArenaFreeAll(ArenaBlock** arena)
{
    ArenaBlock* b = *arena;
    while (b)
    {
        // Read first, since the link lives inside the memory being released.
        ArenaBlock* next = b->Next;
        ::operator delete(b, std::align_val_t(Align));
        b = next;
    }
    *arena = nullptr;
}

} // namespace i
} // namespace qvbind
