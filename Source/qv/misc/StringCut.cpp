/*
 * Logs a shortened text with its wanted and kept lengths, quoting at most 40 of the kept elements
 * and showing a question mark for each one outside printable ASCII.
 */
#include "qv/misc/StringCut.h"

#include <string>

#include "qv/diag/Log.h"

namespace qv {

void ReportStringCut(const void* text, int e, size_t wanted, size_t kept)
{
    std::string head;
    for (size_t i = 0; i < kept && i < 40; ++i)
    {
        unsigned c = e == 1 ? static_cast<const unsigned char*>(text)[i]
                            : static_cast<unsigned>(static_cast<const wchar_t*>(text)[i]);
        head += (c >= 32 && c < 127) ? static_cast<char>(c) : '?';
    }
    diag::CLog::Instance().Write("core", diag::LogWarning, "string cut from %zu to %zu characters: \"%s...\"", wanted,
                                 kept, head.c_str());
}

} // namespace qv
