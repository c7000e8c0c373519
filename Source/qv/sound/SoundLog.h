#pragma once
// One funnel for the sound code's log lines (channel "sound") and the debug
// level the application hands down.

namespace qv {
namespace sound {

/// Logs one line on the channel "sound" at a level (0 trace .. 3 error).
void LogSound(int level, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

/// The application's debug level (its setting "debug"), set by the application
/// whenever it changes; 0 until then and after the application is gone.
/// From 3 on the audio manager writes its statistics dumps.
void SetDebugLevel(int level);
int GetDebugLevel();

} // namespace sound
} // namespace qv
