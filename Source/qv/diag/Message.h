#pragma once
// Message boxes and engine assertions.
//
// A message box always logs its texts (one entry, on channel "message" unless
// its caller names another) and then shows a blocking alert, unless boxes are
// switched off; an assertion always logs (channel "assert", flushed) and
// stops the program only while assertion stops are switched on. A run starts
// with boxes on, except where nobody could answer one (a headless run, which
// the tests' environment is): there boxes start off and only log. Assertion
// stops start off, so a failed check logs and lets the caller go on.
// `Supress` sets both switches; scripts reach only the boxes' switch
// (`SupressBoxes`). An alert that no box can show goes to standard error, its
// control characters escaped; after the first box the platform failed to
// show, no other is tried in that run.
#include <functional>
#include <string>
#include <vector>

namespace qv {
namespace diag {
namespace message {

/// Receives caption and message (UTF-8) in place of the platform alert.
typedef std::function<void(const std::string& caption, const std::string& message)> AlertHook;
/// Called in place of stopping the program when an assertion fails while
/// alerts are on (UTF-8 expression, file, line).
typedef std::function<void(const std::string& expression, const std::string& file, int line)> AssertStopHook;

/// Where a box's texts are logged: boxes log on channel "message" at level 1
/// (LogInfo), unless their caller logs its own kind of report elsewhere (the
/// script host logs its "Lua Error" reports as errors of channel "lua"). A
/// box is one entry of the log, so that the log counts a report made again
/// and again as repeats.
struct LogPlace
{
    const char* Channel;
    int Level;
};

/// ShowA("Message", message).
void ShowA(const char* message);
/// Logs "caption: ...\nmessage: ..." and, unless suppressed, shows a blocking
/// alert. Texts are taken as UTF-8.
void ShowA(const char* caption, const char* message);
/// The same, logged at `place`.
void ShowA(const char* caption, const char* message, const LogPlace& place);
/// Logs as ShowA does at `place`; where ShowA would show a box, writes caption
/// and message to standard error instead. For reports that must not hold the
/// game in boxes again and again (a level's scripts show one box per level).
void ShowWithoutBox(const char* caption, const char* message, const LogPlace& place);
/// Only the entry ShowA writes to the log at `place`: for a report that
/// something else shows in place of the box (a test's observer).
void LogBox(const char* caption, const char* message, const LogPlace& place);
/// ShowW(L"Message", message).
void ShowW(const wchar_t* message);
void ShowW(const wchar_t* caption, const wchar_t* message);
/// printf-style into 2048 bytes (longer output is cut), then ShowA.
void ShowFormattedA(const char* caption, const char* format, ...) __attribute__((format(printf, 2, 3)));
/// Wide printf-style into 2048 characters, then ShowW.
void ShowFormattedW(const wchar_t* caption, const wchar_t* format, ...);

/// Logs "assertion failed ..." at level 3 and, unless suppressed, stops.
void AssertA(const char* expression, const char* file, int line);
void AssertW(const wchar_t* expression, const wchar_t* file, int line);

/// True when nobody could answer a box: SDL's "offscreen" or "dummy" video
/// driver is chosen, or there is neither an X11 nor a Wayland display.
bool IsHeadless();
/// Puts the switches back as a run starts with them: boxes on unless the run
/// is headless (IsHeadless at this call), assertion stops off, no presenter
/// failure.
void ResetSwitches();
/// Sets the suppress flag of boxes and assertions alike.
void Supress(bool suppress);
/// Whether boxes are suppressed.
bool IsSupressed();
/// Sets the suppress flag of boxes only, leaving assertions as they are:
/// what scripts reach as qv.diag.message.Supress (spelled so there), since a
/// script must not be able to switch off the engine's stops.
void SupressBoxes(bool suppress);

/// Tests and headless runs: capture alerts instead of showing them. An empty
/// hook restores the platform alert.
void SetAlertHook(AlertHook hook);
/// Tests: observe assertion stops instead of aborting. Empty restores abort.
void SetAssertStopHook(AssertStopHook hook);

/// How a blocking message box ended.
struct BoxResult
{
    bool Shown = false;     ///< false: nothing appeared (see NoDisplay and Error)
    bool NoDisplay = false; ///< nobody could see a box (headless, or no platform)
    int Pressed = -1;       ///< index of the pressed button; -1 closed without one
    std::string Error;      ///< why the box could not be shown otherwise
};
/// Shows a blocking box (UTF-8 caption and text; the first button is the
/// default). The platform object installs one while it lives.
typedef std::function<BoxResult(const std::string& caption, const std::string& text,
                                const std::vector<std::string>& buttons)>
    BoxPresenter;
/// Installs the platform's presenter; an empty one removes it.
void SetBoxPresenter(BoxPresenter presenter);
/// A blocking box through the installed presenter; without one nothing is
/// shown and the result says NoDisplay. The first box the presenter fails to
/// show (neither Shown nor NoDisplay) logs the presenter's reason once and
/// switches boxes off until another presenter is installed or the switches are
/// reset: later calls fail at once, with that reason, and alerts go to the
/// log and standard error.
BoxResult ShowBox(const std::string& caption, const std::string& text, const std::vector<std::string>& buttons);

} // namespace message
} // namespace diag
} // namespace qv

/// Engine assertion: logs and (when alerts are on) stops on a false expression.
#define QV_ASSERT(expr) \
    ((expr) ? static_cast<void>(0) : ::qv::diag::message::AssertA(#expr, __FILE__, __LINE__))
