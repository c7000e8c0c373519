#pragma once
// Processor time, printed beside wall-clock figures: on a shared machine the
// figure that other programs do not swell.
#include <ctime>

namespace bench {

/// The time of `clock` in milliseconds: by default the calling thread's.
inline double CpuMs(clockid_t clock = CLOCK_THREAD_CPUTIME_ID)
{
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

} // namespace bench
