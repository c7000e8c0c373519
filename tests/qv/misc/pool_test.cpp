/*
 * Checks two allocators: an arena that cuts pieces out of larger blocks, and a pool of equal slots
 * that marks the ones in use. The arena cases pass the block size with each request, then check
 * the pointer, the number of blocks and the release of them all. The pool cases compare slot
 * addresses with the first slot's, and follow one slot through being freed, walked past and handed
 * out again. Requests the arena cannot serve return null, whereas a pool that is full or has no
 * slot size ends the process, so that case runs in a child process.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "qv/misc/MemoryPool.h"

using qv::misc::Arena;
using qv::misc::ArenaAlloc;
using qv::misc::CFixedSizeAllocBuffer;

namespace {
bool Aligned(const void* p) { return reinterpret_cast<uintptr_t>(p) % alignof(std::max_align_t) == 0; }
} // namespace

TEST(Arena, WholeBlockAndOneByteMore)
{
    Arena arena;
    // 32760 is the largest piece a 32768-byte block can serve, because 8 bytes of the block are
    // not data area.
    void* p = ArenaAlloc(arena, 32768, 32760);
    ASSERT_NE(p, nullptr);
    std::memset(p, 0xAB, 32760);
    EXPECT_EQ(ArenaAlloc(arena, 32768, 32761), nullptr);
    EXPECT_EQ(qv::misc::ArenaBlockCount(arena), 1u);
    qv::misc::ArenaFreeAll(arena);
    EXPECT_EQ(arena.First, nullptr);
    qv::misc::ArenaFreeAll(arena); // an empty arena frees nothing
}

TEST(Arena, FirstFitUsesTailOfEarlierBlock)
{
    Arena arena;
    char* a = static_cast<char*>(ArenaAlloc(arena, 32768, 20000));
    // The first block has 32760 - 20000 = 12760 bytes left, too few for this piece, so a second
    // block is made.
    char* b = static_cast<char*>(ArenaAlloc(arena, 32768, 20000));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(qv::misc::ArenaBlockCount(arena), 2u);
    char* c = static_cast<char*>(ArenaAlloc(arena, 32768, 10000));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c, a + 20000) << "served from the first block's tail";
    EXPECT_EQ(qv::misc::ArenaBlockCount(arena), 2u);
    std::memset(c, 1, 10000);
    qv::misc::ArenaFreeAll(arena);
}

TEST(Arena, PiecesAreAlignedForAnyType)
{
    Arena arena;
    // The odd sizes matter: without rounding, the piece after the 1-byte one would start at an odd
    // address.
    for (size_t n : {1u, 3u, 7u, 24u, 1u, 100u})
    {
        void* p = ArenaAlloc(arena, 4096, n);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(Aligned(p)) << n;
        std::memset(p, 0, n);
    }
    // The 4096-byte block still has room for one byte, yet the request is refused: the size is
    // judged against the block size passed in, here 8 - 8 = 0 bytes of data.
    EXPECT_EQ(ArenaAlloc(arena, 8, 1), nullptr) << "a block without data area serves nothing";
    qv::misc::ArenaFreeAll(arena);
}

TEST(FixedSizeAllocBuffer, AllocateFreeAndWalk)
{
    CFixedSizeAllocBuffer pool(16, 3);
    char* s0 = static_cast<char*>(pool.Allocate());
    char* s1 = static_cast<char*>(pool.Allocate());
    char* s2 = static_cast<char*>(pool.Allocate());
    EXPECT_EQ(s1, s0 + 16);
    EXPECT_EQ(s2, s0 + 32);
    EXPECT_EQ(pool.GetUsedCount(), 3u);
    EXPECT_TRUE(pool.IsAllocated(s1));
    EXPECT_FALSE(pool.IsAllocated(s1 + 4)) << "middle of a slot";
    EXPECT_FALSE(pool.IsAllocated(s0 + 48)) << "past the slots";

    pool.Free(s1);
    EXPECT_FALSE(pool.IsAllocated(s1));
    EXPECT_EQ(pool.GetFirst(), s0);
    EXPECT_EQ(pool.GetNext(s0), s2);
    EXPECT_EQ(pool.GetNext(s2), nullptr);
    EXPECT_EQ(pool.Allocate(), s1) << "the slot freed last comes back first";

    pool.Free(s1);
    pool.Free(s1); // a second free of the same slot is ignored
    pool.Free(s1 + 3);
    EXPECT_EQ(pool.GetUsedCount(), 2u);
    // Index 1 is the slot at s1. Its bit is set again without the count following, so three slots
    // are marked while the count stays at 2.
    pool.SetUsed(1, true);
    EXPECT_TRUE(pool.IsAllocated(s1));
    EXPECT_EQ(pool.GetUsedCount(), 2u) << "SetUsed touches the bit only";
}

TEST(FixedSizeAllocBuffer, ScansPastFullGroups)
{
    CFixedSizeAllocBuffer pool(4, 600);
    void* slots[600];
    for (int i = 0; i < 600; ++i)
        slots[i] = pool.Allocate();
    // The order of the two frees decides the result: the hint keeps the later one, 520, and 300
    // can then be found only by scanning over the full slots before it.
    pool.Free(slots[300]);
    pool.Free(slots[520]);
    // The hint gives 520; then the scan finds 300 (first group with room).
    EXPECT_EQ(pool.Allocate(), slots[520]);
    EXPECT_EQ(pool.Allocate(), slots[300]);
}

TEST(FixedSizeAllocBufferDeath, EndsTheProcessWhenFullOrEmpty)
{
    // This style runs the test program afresh for the child instead of going on from a fork, which
    // matters once other threads exist.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    // Three slots are served; the fourth request finds none and must exit with code 1 rather than
    // return null.
    EXPECT_EXIT(
        {
            CFixedSizeAllocBuffer pool(8, 3);
            for (int i = 0; i < 4; ++i)
                pool.Allocate();
        },
        testing::ExitedWithCode(1), "");
    // A slot size of 0 is refused by the constructor itself, before any allocation.
    EXPECT_EXIT(CFixedSizeAllocBuffer(0, 3), testing::ExitedWithCode(1), "");
}
