#pragma once
// The machine's load, printed beside every figure a benchmark gives.
#include <fstream>
#include <string>

namespace bench {

/// The load averages over 1, 5 and 15 minutes, as /proc/loadavg has them;
/// "unknown" where it cannot be read.
inline std::string Load()
{
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    if (!(in >> a >> b >> c))
        return "unknown";
    return a + " " + b + " " + c;
}

} // namespace bench
