#pragma once
// One funnel for the sound code's log lines (channel "sound").
// stand-in until qv/diag/Log.h lands: writes to standard error; switching it
// to CLog::Write is a change in SoundLog.cpp only.

namespace qv {
namespace sound {

/// Logs one line on the channel "sound" at a level (0 trace .. 3 error).
void LogSound(int level, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

} // namespace sound
} // namespace qv

namespace qv {
namespace sound {
/// The application's debug level (the setting "debug").
/// stand-in until qv/core/Application.h lands: 0, or what tests set.
int GetAppDebugLevel();
void SetAppDebugLevelForTests(int level);
} // namespace sound
} // namespace qv
