#pragma once
// The memory a process holds in RAM, as the kernel counts it (VmRSS).
#include <cstdlib>
#include <fstream>
#include <string>

namespace bench {

/// VmRSS of the process `pid` ("self": the calling one) in MB; 0 when it cannot be read.
inline double ResidentMb(const std::string& pid = "self")
{
    std::ifstream in("/proc/" + pid + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    return 0.0;
}

} // namespace bench
