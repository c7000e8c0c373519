#include "qv/sound/SoundLog.h"

#include <cstdarg>
#include <cstdio>

namespace qv {
namespace sound {

void LogSound(int level, const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    std::fprintf(stderr, "[sound][%i]: %s\n", level, text);
}

} // namespace sound
} // namespace qv

namespace qv {
namespace sound {
namespace {
int g_DebugLevel = 0;
}
int GetAppDebugLevel() { return g_DebugLevel; }
void SetAppDebugLevelForTests(int level) { g_DebugLevel = level; }
} // namespace sound
} // namespace qv
