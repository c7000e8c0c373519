#pragma once
// The script memory pool: one block taken once from the system allocator and
// cut into chunks, serving every Lua state of the process.
//
// Chunk layout (16 bytes of header, then the payload):
//   u32 previous chunk in memory (offset from the block start, NoChunk for the first)
//   u32 size word: low 31 bits payload bytes, top bit set while the chunk is free
//   u32 next chunk in its free list, u32 previous chunk in its free list (offsets)
// The next chunk in memory is the chunk's offset + 16 + payload. Links are
// 32-bit offsets so the header stays 16 bytes on 64-bit builds; payloads are
// multiples of 16 and start 16-byte aligned (what Lua and max_align_t need).
//
// Free lists: SmallFrees[k] holds free chunks with payload / 16 == k (k 1..127,
// payloads up to 2047 bytes); BigFrees holds the free chunks of 2048 bytes or more.
// A 128-bit mask mirrors which SmallFrees entries are non-empty, so the searches
// over a range of size classes are a bit scan instead of a walk over the heads.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qvbind {
namespace i {

class CScriptPool
{
public:
    static constexpr uint32_t HeaderSize = 16;
    static constexpr uint32_t Granule = 16;            ///< rounding of requests and payloads
    static constexpr int SmallClassCount = 128;        ///< SmallFrees entries (entry 0 stays empty)
    static constexpr uint32_t SmallLimit = Granule * SmallClassCount - 1; ///< largest small payload (2047)
    static constexpr uint32_t MaxRequest = 0x7FFFFFF0u; ///< larger requests are refused (null)
    static constexpr uint32_t NoChunk = 0xFFFFFFFFu;

    CScriptPool() = default;
    ~CScriptPool();
    CScriptPool(const CScriptPool&) = delete;
    CScriptPool& operator=(const CScriptPool&) = delete;

    /// Takes the block (size rounded down to 16 bytes, 48 bytes at least, below 2 GiB).
    /// @return 0, or -1 when the size is unusable or the system allocator refused the block.
    int Init(size_t bytes);
    /// Gives the block back; every payload handed out becomes invalid.
    void Release();
    bool IsInitialized() const { return m_Base != nullptr; }
    size_t GetPoolSize() const { return m_Size; }

    /// @return a 16-byte aligned payload of at least n bytes, or null when the pool is exhausted.
    void* Alloc(size_t n);
    /// Null payload: Alloc. Size 0: Free and null. Keeps the block when it is large enough and
    /// shrinks by less than an eighth, else moves it; null when it cannot grow (old block kept).
    void* Realloc(void* payload, size_t n);
    /// Null does nothing. A pointer outside the pool or a chunk already free is a fatal error.
    void Free(void* payload);
    /// True when the address lies in the pool's block.
    bool Owns(const void* p) const
    {
        const unsigned char* c = static_cast<const unsigned char*>(p);
        return m_Base && c >= m_Base && c < m_Base + m_Size;
    }
    /// Sum over chunks in use of payload + 16.
    size_t GetUsedBytes() const { return m_UsedBytes; }

    // Inspection (tests and diagnostics).
    /// Payload size of a chunk handed out by this pool.
    size_t GetPayloadSize(const void* payload) const;
    /// Payload sizes of the free chunks of SmallFrees[k] (k 1..127), or of BigFrees for k = -1, in list order.
    std::vector<uint32_t> GetFreeList(int k) const;
    /// Walks every chunk and every list; false when a link, flag or list placement disagrees.
    bool CheckIntegrity() const;

private:
    struct Chunk
    {
        uint32_t Prev;
        uint32_t SizeWord;
        uint32_t FreeNext;
        uint32_t FreePrev;
    };
    static constexpr uint32_t FreeFlag = 0x80000000u;

    Chunk* At(uint32_t off) const { return reinterpret_cast<Chunk*>(m_Base + off); }
    uint32_t Off(const Chunk* c) const { return static_cast<uint32_t>(reinterpret_cast<const unsigned char*>(c) - m_Base); }
    static uint32_t Payload(const Chunk* c) { return c->SizeWord & ~FreeFlag; }
    static bool IsFree(const Chunk* c) { return (c->SizeWord & FreeFlag) != 0; }
    uint32_t NextOff(const Chunk* c) const { return Off(c) + HeaderSize + Payload(c); }
    Chunk* ChunkOf(const void* payload, const char* what) const;

    /// First non-empty SmallFrees entry in [lo, hi] (hi capped at the last class), or -1.
    int FirstSmallClass(uint32_t lo, uint32_t hi) const;
    void InsertToFreeList(Chunk* c);
    void RemoveFromFreeList(Chunk* c);
    /// Takes the first chunk of SmallFrees[k] whole (the entry must not be empty).
    Chunk* TakeFirstWhole(uint32_t k);
    Chunk* AllocateAt(Chunk* c, uint32_t r);
    void FreeChunk(Chunk* c);

    unsigned char* m_Base = nullptr;
    size_t m_Size = 0;
    size_t m_UsedBytes = 0;
    uint32_t m_First = NoChunk;
    uint32_t m_Sentinel = NoChunk;
    uint32_t m_SmallFrees[SmallClassCount] = {};
    uint64_t m_SmallMask[2] = {}; ///< bit k set while SmallFrees[k] is not empty
    uint32_t m_BigFrees = NoChunk;
};

} // namespace i

// The process-wide pool behind every state a binding host creates.
/// Sets the process pool up. @return 0, or -1 when its block could not be had.
int MyInitPool(size_t bytes);
bool MyIsPoolInitialized();
/// @return the payload, or null when the pool is exhausted (Lua then reports out of memory).
void* MyAlloc(size_t n);
void* MyRealloc(void* payload, size_t n);
void MyFree(void* payload);
bool MyOwns(const void* payload);
size_t MyGetUsedBytes();
/// The process pool itself (inspection).
i::CScriptPool& GetScriptPool();

} // namespace qvbind
