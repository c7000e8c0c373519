// stand-in until qv/diag/Log.h and qv/diag/Message.h land (see the header).
#include "qv/misc/StringTableStandIn.h"

#include <cstdarg>
#include <cstdio>

namespace qv {
namespace standin {

void LogLine(const char* channel, int level, const char* format, ...)
{
    std::fprintf(stderr, "[%s][%i]: ", channel, level);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
}

void ShowMessage(const char* caption, const char* message)
{
    LogLine("message", 1, "caption: %s\nmessage: %s", caption, message);
}

} // namespace standin
} // namespace qv
