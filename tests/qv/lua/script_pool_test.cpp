// The script memory pool: size classes, whole takes, splitting, merging,
// reallocation rules and exhaustion, with the 16-byte header of 64-bit builds.
#include "qv/lua/qvbind/impl/ScriptPool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

using qvbind::i::CScriptPool;

namespace {

constexpr size_t H = CScriptPool::HeaderSize;

// A pool whose first chunk has exactly `payload` bytes.
void InitWithFirstChunk(CScriptPool& pool, size_t payload)
{
    // Init keeps two headers for itself, one before the first chunk and one for the sentinel, so
    // asking for payload + 32 bytes leaves exactly `payload`. A failed ASSERT returns from this
    // helper only; the calling test would run on.
    ASSERT_EQ(0, pool.Init(payload + 2 * H));
}

// A braced list can't be passed straight to EXPECT_EQ, whose template can't deduce a type from it;
// the call's parentheses also keep the commas away from the macro.
std::vector<uint32_t> L(std::initializer_list<uint32_t> v) { return v; }

} // namespace

TEST(ScriptPool, SetUpLeavesOneBigFreeChunk)
{
    CScriptPool pool;
    ASSERT_EQ(0, pool.Init(5242880));
    // Index -1 names the big list, for chunks beyond the size classes: 5242880 - 2 * 16 = 5242848.
    EXPECT_EQ(L({5242848}), pool.GetFreeList(-1));
    EXPECT_EQ(0u, pool.GetUsedBytes());

    void* p = pool.Alloc(8);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(16u, pool.GetPayloadSize(p));
    // The split costs the rounded payload and a new header: 5242848 - 16 - 16 = 5242816. Used
    // bytes count both as well, hence 32.
    EXPECT_EQ(L({5242816}), pool.GetFreeList(-1));
    EXPECT_EQ(32u, pool.GetUsedBytes());
    EXPECT_TRUE(pool.CheckIntegrity());
}

TEST(ScriptPool, RefusesUnusableSizes)
{
    CScriptPool pool;
    // After two headers only 8 of the 40 bytes remain, less than one 16-byte granule. The refusal
    // leaves the pool not set up, so the later Init with a usable size still succeeds.
    EXPECT_EQ(-1, pool.Init(40));
    EXPECT_FALSE(pool.IsInitialized());
    EXPECT_EQ(nullptr, pool.Alloc(16));
    ASSERT_EQ(0, pool.Init(4096));
    EXPECT_EQ(-1, pool.Init(4096)) << "a pool is set up once";
}

TEST(ScriptPool, RequestsRoundToSixteenBytes)
{
    CScriptPool pool;
    ASSERT_EQ(0, pool.Init(1 << 20));
    // Payloads round up to the next multiple of 16, and an empty request still gets one granule.
    // 5000 / 16 = 312.5, so 313 granules, 5008 bytes.
    struct Case { size_t request; size_t payload; } cases[] = {
        {0, 16}, {1, 16}, {8, 16}, {16, 16}, {17, 32}, {100, 112}, {2047, 2048}, {5000, 5008}};
    for (const Case& c : cases)
    {
        void* p = pool.Alloc(c.request);
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(c.payload, pool.GetPayloadSize(p)) << "request " << c.request;
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % 16) << "request " << c.request;
    }
    EXPECT_TRUE(pool.CheckIntegrity());
}

TEST(ScriptPool, FreedNeighboursMergeAndExactFitTakesThemWhole)
{
    CScriptPool pool;
    ASSERT_EQ(0, pool.Init(1 << 20));
    void* a = pool.Alloc(32);
    void* b = pool.Alloc(16);
    // Without this block in use, freeing b would merge it into the big remainder and class 4 would
    // stay empty.
    void* guard = pool.Alloc(16);
    ASSERT_TRUE(a && b && guard);
    size_t usedBefore = pool.GetUsedBytes();

    pool.Free(a);
    // b is still in use, so a can't merge and goes to class 32 / 16 = 2.
    EXPECT_EQ(L({32}), pool.GetFreeList(2));
    pool.Free(b);
    // 32 + 16 (header) + 16 = 64: size class 4.
    EXPECT_TRUE(pool.GetFreeList(2).empty());
    EXPECT_EQ(L({64}), pool.GetFreeList(4));
    // Freeing gives back headers as well as payloads: 32 + 16 + 16 + 16 = 80 bytes.
    EXPECT_EQ(usedBefore - 32 - H - 16 - H, pool.GetUsedBytes());
    EXPECT_TRUE(pool.CheckIntegrity());

    void* c = pool.Alloc(64);
    EXPECT_EQ(a, c) << "exact size class taken whole";
    EXPECT_EQ(64u, pool.GetPayloadSize(c));
    EXPECT_TRUE(pool.GetFreeList(4).empty());
}

TEST(ScriptPool, FreeAbsorbsBothNeighbours)
{
    CScriptPool pool;
    ASSERT_EQ(0, pool.Init(1 << 20));
    void* a = pool.Alloc(48);
    void* b = pool.Alloc(48);
    void* c = pool.Alloc(48);
    void* guard = pool.Alloc(16);
    ASSERT_TRUE(a && b && c && guard);
    pool.Free(a);
    pool.Free(c);
    // The two free chunks are kept apart by b, each in class 48 / 16 = 3. Freeing b must unlink
    // both from that list before joining them.
    EXPECT_EQ(L({48, 48}), pool.GetFreeList(3));
    pool.Free(b);
    EXPECT_TRUE(pool.GetFreeList(3).empty());
    // Two inner headers become payload: 144 + 32 = 176, class 11.
    EXPECT_EQ(L({48 * 3 + 2 * H}), pool.GetFreeList((48 * 3 + 2 * H) / 16));
    EXPECT_TRUE(pool.CheckIntegrity());

    // The last chunk before the sentinel merges back into the big remainder.
    pool.Free(guard);
    pool.Free(pool.Alloc(16)); // no-op round trip
    // A single entry of the full first-chunk size shows that no fragment was left behind.
    EXPECT_EQ(L({(1u << 20) - 2 * H}), pool.GetFreeList(-1));
    EXPECT_EQ(0u, pool.GetUsedBytes());
}

TEST(ScriptPool, NearFitIsTakenWholeWithinThreeClasses)
{
    CScriptPool pool;
    InitWithFirstChunk(pool, 64); // class 4 = class 1 + 3
    void* p = pool.Alloc(8);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(64u, pool.GetPayloadSize(p));
    // The whole 64 bytes count as used although 8 were asked for, since no remainder is split off.
    EXPECT_EQ(64u + H, pool.GetUsedBytes());
    EXPECT_EQ(nullptr, pool.Alloc(1)) << "nothing left";
}

TEST(ScriptPool, FartherSmallClassIsSplit)
{
    CScriptPool pool;
    InitWithFirstChunk(pool, 80); // class 5: beyond the whole-take window of class 1
    void* p = pool.Alloc(8);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(16u, pool.GetPayloadSize(p));
    EXPECT_EQ(L({48}), pool.GetFreeList(3)); // 80 - 16 - 16
    EXPECT_TRUE(pool.CheckIntegrity());
}

TEST(ScriptPool, SplitNeedsRoomForHeaderAndOneGranule)
{
    CScriptPool pool;
    // Asking for 4080 leaves 16 bytes, room for a header but no payload. Asking for 4064 leaves
    // 32, enough for a header and a 16-byte chunk in class 1.
    InitWithFirstChunk(pool, 4096);
    // Big-list fit that would leave less than header + 16: taken whole.
    void* p = pool.Alloc(4096 - 16);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(4096u, pool.GetPayloadSize(p));
    pool.Free(p);
    // Exactly header + 16 left over: split.
    p = pool.Alloc(4096 - 32);
    EXPECT_EQ(4096u - 32, pool.GetPayloadSize(p));
    EXPECT_EQ(L({16}), pool.GetFreeList(1));
}

TEST(ScriptPool, LastSizeClassIsReachable)
{
    CScriptPool pool;
    InitWithFirstChunk(pool, 2032); // class 127
    // 2032 / 16 = 127, the highest class. Both searches below must include it: one for a whole
    // take, one for a split.
    EXPECT_EQ(L({2032}), pool.GetFreeList(127));
    void* p = pool.Alloc(2000); // class 125: whole take from 127
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(2032u, pool.GetPayloadSize(p));
    pool.Free(p);
    p = pool.Alloc(16); // class 1: split out of class 127
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(16u, pool.GetPayloadSize(p));
    // 2032 - 16 - 16 = 2000 bytes remain, which is class 125.
    EXPECT_EQ(L({2000}), pool.GetFreeList(125));
    EXPECT_TRUE(pool.CheckIntegrity());
}

TEST(ScriptPool, BigListIsFirstFitInListOrder)
{
    CScriptPool pool;
    ASSERT_EQ(0, pool.Init(1 << 20));
    void* a = pool.Alloc(4000);
    // The small blocks after a and b stay in use, so the freed chunks can't merge with each other
    // or with the remainder.
    void* g1 = pool.Alloc(16);
    void* b = pool.Alloc(3000);
    void* g2 = pool.Alloc(16);
    ASSERT_TRUE(a && g1 && b && g2);
    pool.Free(a);
    pool.Free(b); // front of the big list now: b, a, remainder
    ASSERT_EQ(3u, pool.GetFreeList(-1).size());
    // The latest freed chunk comes first, and 3000 was rounded up to 3008.
    EXPECT_EQ(3008u, pool.GetFreeList(-1)[0]);
    void* c = pool.Alloc(2500);
    EXPECT_EQ(b, c) << "first chunk in list order that is large enough";
    void* d = pool.Alloc(3500);
    EXPECT_EQ(a, d);
    EXPECT_TRUE(pool.CheckIntegrity());
}

TEST(ScriptPool, ReallocKeepsOrMovesByTheEighthRule)
{
    CScriptPool pool;
    ASSERT_EQ(0, pool.Init(1 << 20));
    // A 64-byte block stays put for requests above 64 - 64 / 8 = 56 and up to 64. The raw request
    // decides: 56 would round to 64 again, yet the block moves.
    struct Case { size_t to; bool kept; } cases[] = {{64, true}, {60, true}, {57, true}, {56, false}, {65, false}, {1, false}};
    for (const Case& c : cases)
    {
        void* p = pool.Alloc(64);
        std::memset(p, 0x5A, 64);
        void* q = pool.Realloc(p, c.to);
        ASSERT_NE(nullptr, q);
        EXPECT_EQ(c.kept, p == q) << "64 -> " << c.to;
        const unsigned char* bytes = static_cast<unsigned char*>(q);
        // Only the smaller of the old and new sizes has defined content to compare.
        for (size_t i = 0; i < (c.to < 64 ? c.to : 64); ++i)
            ASSERT_EQ(0x5A, bytes[i]);
        pool.Free(q);
    }
    // Size 0 frees the block and gives null; the zero used-bytes check at the end would expose a
    // leak here. A null block makes Realloc act as Alloc.
    EXPECT_EQ(nullptr, pool.Realloc(pool.Alloc(10), 0));
    void* fresh = pool.Realloc(nullptr, 24);
    EXPECT_EQ(32u, pool.GetPayloadSize(fresh));
    pool.Free(fresh);
    EXPECT_EQ(0u, pool.GetUsedBytes());
}

TEST(ScriptPool, ExhaustionReturnsNullAndKeepsBlocks)
{
    CScriptPool pool;
    // The first chunk has 4064 bytes and each 100-byte request takes 112 + 16 = 128, so 31 blocks
    // fit and 96 bytes remain for the one-byte requests.
    ASSERT_EQ(0, pool.Init(4096));
    std::vector<void*> blocks;
    while (void* p = pool.Alloc(100))
        blocks.push_back(p);
    EXPECT_FALSE(blocks.empty());
    while (void* p = pool.Alloc(1)) // the last crumbs
        blocks.push_back(p);
    EXPECT_EQ(nullptr, pool.Alloc(4096));
    EXPECT_EQ(nullptr, pool.Alloc(size_t(1) << 40));

    std::memset(blocks[0], 0x33, 100);
    // Null from a failed growth doesn't release the old block; the caller still owns it and must
    // free it.
    EXPECT_EQ(nullptr, pool.Realloc(blocks[0], 1000)) << "cannot grow";
    EXPECT_EQ(0x33, static_cast<unsigned char*>(blocks[0])[99]) << "old block kept";
    // Going from 112 to 10 bytes would normally move the block, but with no free chunk to move to,
    // the same pointer comes back.
    EXPECT_EQ(blocks[0], pool.Realloc(blocks[0], 10)) << "a shrink without room stays in place";

    for (void* p : blocks)
        pool.Free(p);
    EXPECT_EQ(0u, pool.GetUsedBytes());
    // However the blocks were cut, freeing them all must merge everything into one chunk again.
    EXPECT_EQ(L({4096 - 2 * H}), pool.GetFreeList(-1));
}

TEST(ScriptPool, RandomWorkloadKeepsInvariantsAndData)
{
    CScriptPool pool;
    ASSERT_EQ(0, pool.Init(1 << 18));
    // The fixed seed repeats the same sequence of steps on each run, so a failing step number can
    // be reproduced.
    std::mt19937 rng(42);
    struct Block { unsigned char* p; size_t n; unsigned char tag; };
    std::vector<Block> live;
    for (int step = 0; step < 20000; ++step)
    {
        int op = rng() % 3;
        if (op == 0 || live.empty())
        {
            // About one request in eight may reach 6000 bytes and so the big list; the others stay
            // at 300 or less, within the size classes.
            size_t n = (rng() % 8 == 0) ? rng() % 6000 + 1 : rng() % 300 + 1;
            unsigned char* p = static_cast<unsigned char*>(pool.Alloc(n));
            if (!p)
                continue;
            unsigned char tag = static_cast<unsigned char>(rng());
            std::memset(p, tag, n);
            live.push_back({p, n, tag});
        }
        else
        {
            size_t i = rng() % live.size();
            Block& b = live[i];
            // Checking each byte before the block is touched reveals writes by the pool or by
            // another block's fill.
            for (size_t j = 0; j < b.n; ++j)
                ASSERT_EQ(b.tag, b.p[j]);
            if (op == 1)
            {
                pool.Free(b.p);
                live.erase(live.begin() + static_cast<long>(i));
            }
            else
            {
                // The new size is at least 1, so null can only mean lack of room; the entry then
                // keeps its old pointer and size.
                size_t n = rng() % 700 + 1;
                unsigned char* q = static_cast<unsigned char*>(pool.Realloc(b.p, n));
                if (!q)
                    continue;
                // The grown tail gets the same tag, so the next check can cover the whole new
                // length.
                if (n > b.n)
                    std::memset(q + b.n, b.tag, n - b.n);
                b.p = q;
                b.n = n;
            }
        }
        if (step % 500 == 0)
        {
            ASSERT_TRUE(pool.CheckIntegrity()) << "step " << step;
        }
    }
    for (const Block& b : live)
        pool.Free(b.p);
    EXPECT_TRUE(pool.CheckIntegrity());
    EXPECT_EQ(0u, pool.GetUsedBytes());
    EXPECT_EQ(L({(1u << 18) - 2 * H}), pool.GetFreeList(-1));
}

TEST(ScriptPoolDeathTest, DoubleFreeIsFatal)
{
    CScriptPool pool;
    ASSERT_EQ(0, pool.Init(4096));
    void* p = pool.Alloc(32);
    // This block stays in use and keeps the freed chunk from merging with the remainder.
    pool.Alloc(32);
    pool.Free(p);
    // The death check runs its statement in a child process, so the pool here is unchanged for the
    // next one. The text is matched against the child's error output.
    EXPECT_DEATH(pool.Free(p), "double free");
    int outside = 0;
    EXPECT_DEATH(pool.Free(&outside), "foreign pointer");
}
