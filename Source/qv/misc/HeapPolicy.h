#pragma once
// How the process's heap treats the memory given back to it. Frames allocate
// and free the same large blocks again and again: the software GL driver's
// vertex and binning memory at each draw call, Box2D's island and contact
// solver arrays at each physics step (over a megabyte at the level's contact
// limit). A page the heap gives back to the system and takes again comes back
// through a page fault that zeroes it, and in a virtual machine each costs
// 10 microseconds and more: a megabyte given back and taken again costs its
// frame several milliseconds, every frame.
#include <cstddef>

namespace qv {
namespace misc {

/// The heap keeps what is freed for the allocations that follow: up to 64 MiB
/// free at its top stay, and blocks under 16 MiB are served from the heap,
/// not from pages mapped for each block alone and unmapped at its free. Both
/// are set: glibc raises its mapping threshold by itself to the largest block
/// freed so far, but stops doing so once a program sets any of its thresholds:
/// setting the first alone would leave every block from 128 KiB up mapped
/// anew at each allocation. Once a process; later calls do nothing. Nothing
/// under an allocator other than glibc's (a sanitizer's).
void KeepFreedHeap();

/// Keeps freed memory in the heap (KeepFreedHeap), then takes `bytes` from it,
/// touches each of their pages and gives them back: the heap then holds that
/// much memory whose pages exist, so that work that takes it next faults none
/// in. For work whose first frame would otherwise take its memory fresh.
/// Nothing under an allocator other than glibc's, which would keep nothing.
void WarmHeap(size_t bytes);

} // namespace misc
} // namespace qv
