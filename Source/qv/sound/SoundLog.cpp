/*
 * Forwards formatted messages to the shared log and holds the debug level in an atomic, so threads
 * can set and read it without a lock.
 */
#include "qv/sound/SoundLog.h"

#include "qv/diag/Log.h"

#include <atomic>
#include <cstdarg>

namespace qv {
namespace sound {

void LogSound(int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    diag::CLog::Instance().WriteV("sound", level, format, args);
    va_end(args);
}

namespace {
std::atomic<int> g_DebugLevel{0};
} // namespace

void SetDebugLevel(int level) { g_DebugLevel = level; }
int GetDebugLevel() { return g_DebugLevel; }

} // namespace sound
} // namespace qv
