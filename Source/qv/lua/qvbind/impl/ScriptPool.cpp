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

uint32_t* CScriptPool::ListHead(uint32_t payload)
{
    return payload > SmallLimit ? &m_BigFrees : &m_SmallFrees[payload / Granule];
}

void CScriptPool::InsertToFreeList(Chunk* c)
{
    uint32_t* head = ListHead(Payload(c));
    uint32_t off = Off(c);
    c->FreePrev = NoChunk;
    c->FreeNext = *head;
    if (*head != NoChunk)
        At(*head)->FreePrev = off;
    *head = off;
}

void CScriptPool::RemoveFromFreeList(Chunk* c)
{
    if (!IsFree(c))
        PoolFatal("unlinking a chunk that is not free");
    uint32_t* head = ListHead(Payload(c));
    uint32_t off = Off(c);
    if (c->FreePrev == NoChunk)
    {
        if (*head != off)
            PoolFatal("free list head does not match its first chunk");
        *head = c->FreeNext;
    }
    else
        At(c->FreePrev)->FreeNext = c->FreeNext;
    if (c->FreeNext != NoChunk)
        At(c->FreeNext)->FreePrev = c->FreePrev;
    c->FreeNext = c->FreePrev = NoChunk;
}

CScriptPool::Chunk* CScriptPool::TakeWhole(Chunk* c)
{
    RemoveFromFreeList(c);
    c->SizeWord &= ~FreeFlag;
    return c;
}

CScriptPool::Chunk* CScriptPool::AllocateAt(Chunk* c, uint32_t r)
{
    if (!IsFree(c) || Payload(c) < r || r % Granule != 0)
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
    if (!m_Base || n > MaxRequest)
        return nullptr;
    uint32_t r = static_cast<uint32_t>((n + Granule - 1) & ~static_cast<size_t>(Granule - 1));
    if (r == 0)
        r = Granule;
    uint32_t k = r / Granule;
    const uint32_t lastClass = SmallClassCount - 1;

    Chunk* taken = nullptr;
    // 1. Exact size class, taken whole.
    if (r <= SmallLimit && m_SmallFrees[k] != NoChunk)
        taken = TakeWhole(At(m_SmallFrees[k]));
    // 2. The next three classes, taken whole (at most 48 bytes too large, no split).
    for (uint32_t j = k + 1; !taken && j <= k + 3 && j <= lastClass; ++j)
        if (m_SmallFrees[j] != NoChunk)
            taken = TakeWhole(At(m_SmallFrees[j]));
    // 3. First fit in the big list.
    for (uint32_t off = m_BigFrees; !taken && off != NoChunk; off = At(off)->FreeNext)
        if (Payload(At(off)) >= r)
            taken = AllocateAt(At(off), r);
    // 4. Any larger small class, split. (Up to and including the last class.)
    for (uint32_t j = k + 2; !taken && r <= SmallLimit && j <= lastClass; ++j)
        if (m_SmallFrees[j] != NoChunk)
            taken = AllocateAt(At(m_SmallFrees[j]), r);
    if (!taken)
        return nullptr; // exhausted: Lua turns this into an out-of-memory error
    m_UsedBytes += Payload(taken) + HeaderSize;
    return reinterpret_cast<unsigned char*>(taken) + HeaderSize;
}

CScriptPool::Chunk* CScriptPool::ChunkOf(const void* payload, const char* what) const
{
    const unsigned char* p = static_cast<const unsigned char*>(payload);
    if (!m_Base || p < m_Base + HeaderSize || p >= m_Base + m_Sentinel ||
        (p - m_Base) % Granule != 0)
        PoolFatal(what);
    Chunk* c = reinterpret_cast<Chunk*>(const_cast<unsigned char*>(p) - HeaderSize);
    if (IsFree(c))
        PoolFatal(what);
    return c;
}

void CScriptPool::Free(void* payload)
{
    if (!payload)
        return;
    Chunk* c = ChunkOf(payload, "freeing a pointer that is not a chunk in use (foreign pointer or double free)");
    m_UsedBytes -= Payload(c) + HeaderSize;
    c->SizeWord |= FreeFlag;
    // Absorb every free neighbour on both sides before listing the chunk.
    for (;;)
    {
        if (c->Prev != NoChunk && IsFree(At(c->Prev)))
        {
            Chunk* prev = At(c->Prev);
            RemoveFromFreeList(prev);
            uint32_t merged = Payload(prev) + HeaderSize + Payload(c);
            prev->SizeWord = merged | FreeFlag;
            At(NextOff(prev))->Prev = Off(prev);
            c = prev;
            continue;
        }
        uint32_t nextOff = NextOff(c);
        if (nextOff != m_Sentinel && IsFree(At(nextOff)))
        {
            Chunk* next = At(nextOff);
            RemoveFromFreeList(next);
            uint32_t merged = Payload(c) + HeaderSize + Payload(next);
            c->SizeWord = merged | FreeFlag;
            At(NextOff(c))->Prev = Off(c);
            continue;
        }
        break;
    }
    InsertToFreeList(c);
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
    Free(payload);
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
size_t MyGetUsedBytes() { return GetScriptPool().GetUsedBytes(); }

} // namespace qvbind
