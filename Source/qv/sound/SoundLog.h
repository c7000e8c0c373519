#pragma once
// One funnel for the sound code's log lines (channel "sound") and the
// application's debug level.

namespace qv {
namespace sound {

/// Logs one line on the channel "sound" at a level (0 trace .. 3 error).
void LogSound(int level, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

/// The application's debug level (the setting "debug"); 0 without an application.
int GetAppDebugLevel();

} // namespace sound
} // namespace qv
