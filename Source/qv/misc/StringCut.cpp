#include "qv/misc/StringCut.h"

#include <cstdio>
#include <string>

namespace qv {

// Until the log is up this goes to standard error; the log replaces it.
void ReportStringCut(const void* text, int e, size_t wanted, size_t kept)
{
    std::string head;
    for (size_t i = 0; i < kept && i < 40; ++i)
    {
        unsigned c = e == 1 ? static_cast<const unsigned char*>(text)[i]
                            : static_cast<unsigned>(static_cast<const wchar_t*>(text)[i]);
        head += (c >= 32 && c < 127) ? static_cast<char>(c) : '?';
    }
    std::fprintf(stderr, "string cut from %zu to %zu characters: \"%s...\"\n", wanted, kept, head.c_str());
}

} // namespace qv
