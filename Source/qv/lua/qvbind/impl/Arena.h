#pragma once
// Bump arena for declarations: a chain of blocks, each starting with a 16-byte
// header (next block, free bytes). Allocations are rounded to
// alignof(std::max_align_t); nothing is freed alone.
#include <cstddef>

namespace qvbind {
namespace i {

struct ArenaBlock
{
    ArenaBlock* Next;
    size_t Free;
};

constexpr size_t ArenaBlockSize = 32768;

/// bytes from the first block of the chain with room, appending a block when none has.
/// A request larger than a block's room gets a block of its own. Null only when the system refuses.
void* ArenaAlloc(ArenaBlock** arena, size_t blockSize, size_t bytes);
/// Frees every block and leaves the arena empty.
void ArenaFreeAll(ArenaBlock** arena);

} // namespace i
} // namespace qvbind
