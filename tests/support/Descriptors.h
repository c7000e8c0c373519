#pragma once
// The descriptors the process holds open, for tests that show that a failing
// call leaves none behind.
#include <cstddef>
#include <filesystem>

namespace qvtest {

/// How many descriptors are open now (the listing's own one included, so
/// that two counts compare).
inline size_t OpenDescriptors()
{
    size_t n = 0;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd"); it != std::filesystem::directory_iterator();
         ++it)
        ++n;
    return n;
}

} // namespace qvtest
