#pragma once
// The median of a set of timings, shared by the benchmarks that report one.
#include <algorithm>
#include <cstddef>
#include <vector>

namespace bench {

/// The middle value (the mean of the two middle ones for an even count); 0
/// for no values.
inline double Median(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

} // namespace bench
