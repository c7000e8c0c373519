#pragma once
// Free platform services: critical regions, sleeping, wall-clock and date
// helpers, unique identifiers, the user's folders and platform alerts. The
// Lua lookup by dotted name is in qv/lua/Lua.h; the frame limiter in
// FrameLimiter.h.
#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>

#include "qv/core/FrameLimiter.h"

namespace qv { namespace core {

/// A critical region (used by the video decoders' frame queue).
typedef std::mutex* MutexHandle;

/// Creates a critical region into *handle.
void MutexCreate(MutexHandle* handle);
/// Deletes it; *handle becomes null.
void MutexDestroy(MutexHandle* handle);
/// Enters it, waiting without limit.
void MutexLock(MutexHandle* handle);
/// Enters it only if that needs no waiting.
bool MutexTryLock(MutexHandle* handle);
/// Leaves it.
void MutexUnlock(MutexHandle* handle);

/// Suspends the calling thread for ms milliseconds.
void SleepMs(unsigned ms);
/// Would start a background task; runs nothing on this platform.
void StartBackgroundTask(void (*task)(void*), void* argument);

/// Wall-clock milliseconds kept to 32 bits (wraps; use differences only).
uint32_t GetCurrentTimeMs();

/// Local time as "%04d.%02d.%02d.%02d.%02d.%02d" of the raw broken-down fields
/// (years since 1900, month from 0): 5 March 2012 14:07:09 -> "0112.02.05.14.07.09".
/// `out` must hold at least 32 bytes.
void FormatDateTime(const time_t* when, char* out);
/// Reads FormatDateTime's form back; false (out untouched) when it cannot.
/// Daylight saving is left to the C library, so summer times round-trip.
bool ParseDateTime(time_t* out, const char* text);
/// The current calendar time, stored and returned.
time_t GetCurrentDateTime(time_t* out);
/// The date alone in the user's short date style; false for a non-ASCII text.
/// Writes at most 63 bytes, terminator included.
bool FormatDateLocalized(const time_t* when, char* out);

/// The user's application-data root: "$XDG_DATA_HOME/" or "~/.local/share/"
/// (trailing slash included); empty when neither can be found.
std::wstring GetApplicationSupportFolder();
/// The resource folder that becomes the working directory: $QV_DATA_DIR, else
/// the folder "data" beside the executable, else (an installed game) the
/// installed data folder, share/kdgame, seen from the executable's folder.
/// UTF-8 bytes.
std::string GetResourceFolder();

/// Shows a blocking alert, or only reports it (on standard error, escaped)
/// when the run is headless (diag::message::IsHeadless), or hands it to the
/// capture hook while one is installed (never blocks then).
void ShowPlatformAlert(const std::string& caption, const std::string& message);
/// Alerts go to the hook instead of the screen while one is set (tests);
/// pass an empty function to remove it.
void SetAlertCaptureHook(std::function<void(const std::string&, const std::string&)> hook);

}} // namespace qv::core

namespace qv { namespace misc {
/// A new UUID in its 36-character text form, in a static buffer that the
/// next call overwrites. Main thread only.
const char* GenerateGuidString();
}} // namespace qv::misc
