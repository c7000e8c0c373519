#include "qv/misc/HeapPolicy.h"

#include <cstdlib>
#ifdef __GLIBC__
#include <malloc.h>
#endif

// Whether glibc's allocator serves the heap: a sanitizer brings its own, which
// takes none of these settings and keeps nothing freed for reuse.
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
#define QV_HEAP_IS_GLIBC 1
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#undef QV_HEAP_IS_GLIBC
#endif
#endif
#endif

namespace qv {
namespace misc {

#ifdef QV_HEAP_IS_GLIBC
namespace {

// Free memory the heap keeps at its top before it gives any back.
constexpr int KeptFreeBytes = 64 << 20;
// Blocks from this size up get pages of their own, given back at their free
// (the script pool, a container grown very large).
constexpr int SmallestMappedBlock = 16 << 20;
// Touching one byte this far apart reaches every page (no page is smaller).
constexpr size_t PageStride = 4096;

} // namespace
#endif

void KeepFreedHeap()
{
#ifdef QV_HEAP_IS_GLIBC
    static const bool done = [] {
        mallopt(M_TRIM_THRESHOLD, KeptFreeBytes);
        mallopt(M_MMAP_THRESHOLD, SmallestMappedBlock);
        return true;
    }();
    (void)done;
#endif
}

void WarmHeap(size_t bytes)
{
#ifdef QV_HEAP_IS_GLIBC
    KeepFreedHeap();
    char* block = static_cast<char*>(std::malloc(bytes));
    if (!block)
        return;
    // Written through a volatile pointer: the stores, and so the block, stay.
    volatile char* pages = block;
    for (size_t at = 0; at < bytes; at += PageStride)
        pages[at] = 0;
    std::free(block);
#else
    (void)bytes;
#endif
}

} // namespace misc
} // namespace qv
