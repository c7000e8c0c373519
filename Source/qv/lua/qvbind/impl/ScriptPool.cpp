#include "qv/lua/qvbind/impl/ScriptPool.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace qvbind {
namespace i {

namespace {

// Broken links or a foreign pointer mean the binding code corrupted the pool:
// nothing sound can follow, so stop here instead of spreading the damage.
[[noreturn]] void PoolFatal(const char* what)
{
    std::fprintf(stderr, "script pool: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

constexpr size_t MinPoolSize = 3 * CScriptPool::HeaderSize; // first chunk with one granule, sentinel

} // namespace

CScriptPool::~CScriptPool()
{
    Release();
}

int CScriptPool::Init(size_t bytes)
{
    if (m_Base)
        return -1;
    bytes &= ~static_cast<size_t>(Granule - 1);
    // Payload sizes live in 31 bits; offsets in 32.
    if (bytes < MinPoolSize || bytes > static_cast<size_t>(MaxRequest))
        return -1;
    void* block = ::operator new(bytes, std::align_val_t(Granule), std::nothrow);
    if (!block)
        return -1;
    m_Base = static_cast<unsigned char*>(block);
    m_Size = bytes;
    m_UsedBytes = 0;
    for (uint32_t& head : m_SmallFrees)
        head = NoChunk;
    m_SmallMask[0] = m_SmallMask[1] = 0;
    m_First = 0;
    m_Sentinel = static_cast<uint32_t>(bytes - HeaderSize);

    Chunk* first = At(m_First);
    first->Prev = NoChunk;
    first->SizeWord = static_cast<uint32_t>(bytes - 2 * HeaderSize) | FreeFlag;
    first->FreeNext = first->FreePrev = NoChunk;

    // The sentinel is free but in no list; having no next chunk, it never merges.
    Chunk* sentinel = At(m_Sentinel);
    sentinel->Prev = m_First;
    sentinel->SizeWord = FreeFlag;
    sentinel->FreeNext = sentinel->FreePrev = NoChunk;

    m_BigFrees = NoChunk;
    InsertToFreeList(first);
    return 0;
}

void CScriptPool::Release()
{
    if (!m_Base)
        return;
    ::operator delete(m_Base, std::align_val_t(Granule));
    m_Base = nullptr;
    m_Size = 0;
    m_UsedBytes = 0;
    m_First = m_Sentinel = m_BigFrees = NoChunk;
}

// The helpers below are inline so the hot paths are one function each (a
// shared library build would otherwise call every helper through the PLT).

inline int CScriptPool::FirstSmallClass(uint32_t lo, uint32_t hi) const
{
    if (hi > SmallClassCount - 1)
        hi = SmallClassCount - 1;
    if (lo > hi)
        return -1;
    if (lo < 64)
    {
        uint64_t w = m_SmallMask[0] & (~uint64_t(0) << lo);
        if (hi < 64)
        {
            w &= (uint64_t(2) << hi) - 1; // hi == 63 wraps to all ones
            return w ? __builtin_ctzll(w) : -1;
        }
        if (w)
            return __builtin_ctzll(w);
        lo = 64;
    }
    uint64_t w = m_SmallMask[1] & (~uint64_t(0) << (lo - 64)) & ((uint64_t(2) << (hi - 64)) - 1);
    return w ? 64 + __builtin_ctzll(w) : -1;
}

inline void CScriptPool::InsertToFreeList(Chunk* c)
{
    uint32_t payload = Payload(c);
    uint32_t off = Off(c);
    uint32_t* head;
    if (payload > SmallLimit)
        head = &m_BigFrees;
    else
    {
        uint32_t k = payload / Granule;
        head = &m_SmallFrees[k];
        m_SmallMask[k >> 6] |= uint64_t(1) << (k & 63);
    }
    c->FreePrev = NoChunk;
    c->FreeNext = *head;
    if (*head != NoChunk)
        At(*head)->FreePrev = off;
    *head = off;
}

inline void CScriptPool::RemoveFromFreeList(Chunk* c)
{
    if (__builtin_expect(!IsFree(c), 0))
        PoolFatal("unlinking a chunk that is not free");
    uint32_t payload = Payload(c);
    uint32_t off = Off(c);
    if (c->FreePrev == NoChunk)
    {
        uint32_t k = payload / Granule;
        uint32_t* head = payload > SmallLimit ? &m_BigFrees : &m_SmallFrees[k];
        if (__builtin_expect(*head != off, 0))
            PoolFatal("free list head does not match its first chunk");
        *head = c->FreeNext;
        if (c->FreeNext == NoChunk && payload <= SmallLimit)
            m_SmallMask[k >> 6] &= ~(uint64_t(1) << (k & 63));
    }
    else
        At(c->FreePrev)->FreeNext = c->FreeNext;
    if (c->FreeNext != NoChunk)
        At(c->FreeNext)->FreePrev = c->FreePrev;
    c->FreeNext = c->FreePrev = NoChunk;
}

inline CScriptPool::Chunk* CScriptPool::TakeFirstWhole(uint32_t k)
{
    uint32_t off = m_SmallFrees[k];
    Chunk* c = At(off);
    if (__builtin_expect(!IsFree(c) || c->FreePrev != NoChunk, 0))
        PoolFatal("free list head does not match its first chunk");
    uint32_t next = c->FreeNext;
    m_SmallFrees[k] = next;
    if (next != NoChunk)
        At(next)->FreePrev = NoChunk;
    else
        m_SmallMask[k >> 6] &= ~(uint64_t(1) << (k & 63));
    c->FreeNext = NoChunk;
    c->SizeWord &= ~FreeFlag;
    return c;
}

inline CScriptPool::Chunk* CScriptPool::AllocateAt(Chunk* c, uint32_t r)
{
    if (__builtin_expect(!IsFree(c) || Payload(c) < r || r % Granule != 0, 0))
        PoolFatal("AllocateAt on an unsuitable chunk");
    RemoveFromFreeList(c);
    uint32_t payload = Payload(c);
    // Split only when the rest can hold a header and one granule of payload.
    if (payload >= r + HeaderSize + Granule)
    {
        uint32_t nextOff = NextOff(c);
        uint32_t restOff = Off(c) + HeaderSize + r;
        Chunk* rest = At(restOff);
        rest->Prev = Off(c);
        rest->SizeWord = (payload - r - HeaderSize) | FreeFlag;
        At(nextOff)->Prev = restOff;
        c->SizeWord = r; // in use
        InsertToFreeList(rest);
    }
    else
        c->SizeWord = payload;
    return c;
}

void* CScriptPool::Alloc(size_t n)
{
    if (__builtin_expect(!m_Base || n > MaxRequest, 0))
        return nullptr;
    uint32_t r = static_cast<uint32_t>((n + Granule - 1) & ~static_cast<size_t>(Granule - 1));
    if (r == 0)
        r = Granule;
    uint32_t k = r / Granule;

    Chunk* taken = nullptr;
    if (r <= SmallLimit)
    {
        // 1. The exact size class, 2. else the next three classes: taken whole
        // (at most 48 bytes too large, no split). One scan finds the first of both.
        int j = FirstSmallClass(k, k + 3);
        if (j >= 0)
            taken = TakeFirstWhole(static_cast<uint32_t>(j));
    }
    // 3. First fit in the big list.
    for (uint32_t off = m_BigFrees; !taken && off != NoChunk;)
    {
        Chunk* c = At(off);
        if (Payload(c) >= r)
            taken = AllocateAt(c, r);
        else
            off = c->FreeNext;
    }
    // 4. Any larger small class, split (up to and including the last class).
    //    Classes k + 2 and k + 3 were found empty above, so the scan starts at k + 4.
    if (!taken && r <= SmallLimit)
    {
        int j = FirstSmallClass(k + 4, SmallClassCount - 1);
        if (j >= 0)
            taken = AllocateAt(At(m_SmallFrees[j]), r);
    }
    if (__builtin_expect(!taken, 0))
        return nullptr; // exhausted: Lua turns this into an out-of-memory error
    m_UsedBytes += Payload(taken) + HeaderSize;
    return reinterpret_cast<unsigned char*>(taken) + HeaderSize;
}

inline CScriptPool::Chunk* CScriptPool::ChunkOf(const void* payload, const char* what) const
{
    const unsigned char* p = static_cast<const unsigned char*>(payload);
    if (__builtin_expect(!m_Base || p < m_Base + HeaderSize || p >= m_Base + m_Sentinel ||
                             (p - m_Base) % Granule != 0, 0))
        PoolFatal(what);
    Chunk* c = reinterpret_cast<Chunk*>(const_cast<unsigned char*>(p) - HeaderSize);
    if (__builtin_expect(IsFree(c), 0))
        PoolFatal(what);
    return c;
}

inline void CScriptPool::FreeChunk(Chunk* c)
{
    const Chunk* c0 = c;
    uint32_t size = Payload(c);
    m_UsedBytes -= size + HeaderSize;
    uint32_t off = Off(c);
    // Absorb every free neighbour on both sides before listing the chunk. Since
    // no two neighbours are ever both free, there is at most one on each side.
    if (c->Prev != NoChunk)
    {
        Chunk* prev = At(c->Prev);
        if (IsFree(prev))
        {
            RemoveFromFreeList(prev);
            off = c->Prev;
            size = Payload(prev) + HeaderSize + size;
            c = prev;
        }
    }
    bool relink = off != Off(c0);
    uint32_t nextOff = off + HeaderSize + size;
    Chunk* next = At(nextOff);
    if (nextOff != m_Sentinel && IsFree(next))
    {
        RemoveFromFreeList(next);
        size += HeaderSize + Payload(next);
        nextOff = off + HeaderSize + size;
        next = At(nextOff);
        relink = true;
    }
    c->SizeWord = size | FreeFlag;
    if (relink) // its previous chunk changed (a chunk with no merge keeps its link)
        next->Prev = off;
    InsertToFreeList(c);
}

void CScriptPool::Free(void* payload)
{
    if (!payload)
        return;
    FreeChunk(ChunkOf(payload, "freeing a pointer that is not a chunk in use (foreign pointer or double free)"));
}

void* CScriptPool::Realloc(void* payload, size_t n)
{
    if (!payload)
        return Alloc(n);
    if (n == 0)
    {
        Free(payload);
        return nullptr;
    }
    Chunk* c = ChunkOf(payload, "reallocating a pointer that is not a chunk in use");
    size_t s = Payload(c);
    if (s >= n && s - n < s / 8)
        return payload;
    void* moved = Alloc(n);
    if (!moved)
        // A shrink that finds no room keeps its larger block; a growth fails and
        // the caller keeps the old block.
        return n <= s ? payload : nullptr;
    std::memcpy(moved, payload, n < s ? n : s);
    FreeChunk(c);
    return moved;
}

size_t CScriptPool::GetPayloadSize(const void* payload) const
{
    return Payload(ChunkOf(payload, "size of a pointer that is not a chunk in use"));
}

std::vector<uint32_t> CScriptPool::GetFreeList(int k) const
{
    std::vector<uint32_t> sizes;
    if (!m_Base || k >= SmallClassCount || k < -1)
        return sizes;
    uint32_t off = k < 0 ? m_BigFrees : m_SmallFrees[k];
    for (; off != NoChunk; off = At(off)->FreeNext)
        sizes.push_back(Payload(At(off)));
    return sizes;
}

bool CScriptPool::CheckIntegrity() const
{
    if (!m_Base)
        return true;
    size_t used = 0, freeChunks = 0;
    uint32_t prev = NoChunk;
    uint32_t off = m_First;
    bool prevFree = false;
    while (off != m_Sentinel)
    {
        if (off > m_Sentinel)
            return false;
        const Chunk* c = At(off);
        if (c->Prev != prev)
            return false;
        if (IsFree(c))
        {
            if (prevFree)
                return false; // two free neighbours
            ++freeChunks;
        }
        else
            used += Payload(c) + HeaderSize;
        if (Payload(c) % Granule != 0 || Payload(c) == 0)
            return false;
        prevFree = IsFree(c);
        prev = off;
        off = NextOff(c);
    }
    if (At(m_Sentinel)->Prev != prev || used != m_UsedBytes)
        return false;
    size_t listed = 0;
    for (int k = 1; k < SmallClassCount; ++k)
        if (((m_SmallMask[k >> 6] >> (k & 63)) & 1) != (m_SmallFrees[k] != NoChunk ? 1u : 0u))
            return false; // the non-empty mask disagrees with the list heads
    if ((m_SmallMask[0] & 1) || m_SmallFrees[0] != NoChunk)
        return false;
    for (int k = -1; k < SmallClassCount; ++k)
    {
        uint32_t last = NoChunk;
        for (uint32_t o = k < 0 ? m_BigFrees : m_SmallFrees[k]; o != NoChunk; o = At(o)->FreeNext)
        {
            const Chunk* c = At(o);
            bool big = Payload(c) > SmallLimit;
            if (!IsFree(c) || c->FreePrev != last || (k < 0) != big ||
                (k >= 0 && static_cast<int>(Payload(c) / Granule) != k))
                return false;
            last = o;
            if (++listed > freeChunks)
                return false;
        }
    }
    return listed == freeChunks;
}

} // namespace i

i::CScriptPool& GetScriptPool()
{
    // Never destroyed: states may still be closed during static destruction.
    static i::CScriptPool* pool = new i::CScriptPool();
    return *pool;
}

int MyInitPool(size_t bytes) { return GetScriptPool().Init(bytes); }
bool MyIsPoolInitialized() { return GetScriptPool().IsInitialized(); }
void* MyAlloc(size_t n) { return GetScriptPool().Alloc(n); }
void* MyRealloc(void* payload, size_t n) { return GetScriptPool().Realloc(payload, n); }
void MyFree(void* payload) { GetScriptPool().Free(payload); }
bool MyOwns(const void* payload) { return GetScriptPool().Owns(payload); }
size_t MyGetUsedBytes() { return GetScriptPool().GetUsedBytes(); }

} // namespace qvbind
