/*
 * Logs message texts and failed assertions, then decides how far each goes beyond the log. A box
 * request is written and flushed first, then stops there if boxes are suppressed; otherwise it
 * goes to the alert hook, else the installed presenter, else standard error. An assertion takes
 * the same log-first path and ends in the stop hook or an abort. The two switches, the presenter
 * with its failure state and the two hooks are process-wide state that these calls read without
 * locking.
 */
#include "qv/diag/Message.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "qv/diag/Log.h"
#include "qv/misc/StringUtils.h"

namespace qv {
namespace diag {
namespace message {
namespace {

struct Switches
{
    bool Boxes;   // suppressed: boxes only log
    bool Asserts; // suppressed: failed assertions only log
};

// With SDL_VIDEODRIVER set to "dummy" this gives {true, true}: boxes and assertions both only log.
// With a usable display it gives {false, true}.
Switches StartSwitches() { return Switches{IsHeadless(), true}; }

// Made on first use, so the environment the run was started with decides.
Switches& Current()
{
    static Switches switches = StartSwitches();
    return switches;
}

// An empty hook tests false, which selects the default path in Alert; the assertion hook works the
// same way in Stop.
AlertHook g_AlertHook;
AssertStopHook g_AssertStopHook;

// Reported as the file when a null argument fails the checks in ShowA or ShowW, so those log lines
// do not depend on the build's path.
const char* const kMessageFile = "Source/qv/diag/message";

std::string Utf8(const wchar_t* text)
{
    return text ? misc::ConvertWideToUtf8(text) : std::string();
}

struct PresenterState
{
    BoxPresenter Presenter;
    // Set by the first box the presenter failed to show: its reason. The
    // presenter is not asked again: the next attempt would fail alike, and
    // each attempt costs the platform a program it tries to start.
    bool Failed = false;
    std::string Reason;
};

PresenterState& Presenter()
{
    static PresenterState state;
    return state;
}

// Where no box can be shown (no platform, or one without a display) the
// alert goes to standard error instead of a box nobody could close.
void Alert(const std::string& caption, const std::string& text)
{
    if (g_AlertHook)
    {
        // Show tests the switch before calling Alert, so the hook sees nothing while boxes are
        // suppressed.
        g_AlertHook(caption, text);
        return;
    }
    if (ShowBox(caption, text, {"OK"}).Shown)
        return;
    WriteErrorReport(caption + ": " + text);
}

const LogPlace kBoxPlace{"message", LogInfo};

// The texts are passed as arguments, so a percent sign in them is not read as a format. The flush
// comes before any box, because a box blocks and the entry would otherwise wait in the buffer
// meanwhile.
void WriteEntry(const std::string& caption, const std::string& text, const LogPlace& place)
{
    CLog& log = CLog::Instance();
    log.Write(place.Channel, place.Level, "caption: %s\nmessage: %s", caption.c_str(), text.c_str());
    log.Flush();
}

void Show(const std::string& caption, const std::string& text, const LogPlace& place)
{
    WriteEntry(caption, text, place);
    if (Current().Boxes)
        return;
    Alert(caption, text);
}

// Returns only when a hook is installed; the caller then goes on as if stops were off. std::abort
// runs no exit handlers, so the assertion must already be logged and flushed by the time this is
// called.
void Stop(const std::string& expression, const std::string& file, int line)
{
    if (g_AssertStopHook)
    {
        g_AssertStopHook(expression, file, line);
        return;
    }
    WriteErrorLine("assertion failed \"" + expression + "\", file \"" + file + "\" line " + std::to_string(line));
    std::abort();
}

} // namespace

void ShowA(const char* message)
{
    ShowA("Message", message);
}

void ShowA(const char* caption, const char* message)
{
    ShowA(caption, message, kBoxPlace);
}

void ShowA(const char* caption, const char* message, const LogPlace& place)
{
    if (!caption)
    {
        // With assertion stops off, AssertA returns, so the return below is what keeps a null
        // pointer from being made into a std::string.
        AssertA("_caption", kMessageFile, __LINE__);
        return;
    }
    if (!message)
    {
        AssertA("_message", kMessageFile, __LINE__);
        return;
    }
    Show(caption, message, place);
}

void ShowW(const wchar_t* message)
{
    ShowW(L"Message", message);
}

void ShowW(const wchar_t* caption, const wchar_t* message)
{
    if (!caption)
    {
        AssertA("_caption", kMessageFile, __LINE__);
        return;
    }
    if (!message)
    {
        AssertA("_message", kMessageFile, __LINE__);
        return;
    }
    Show(Utf8(caption), Utf8(message), kBoxPlace);
}

// Null texts become empty instead of failing an assertion. Neither the alert hook nor the
// presenter is asked, so this never blocks on a box.
void ShowWithoutBox(const char* caption, const char* message, const LogPlace& place)
{
    const std::string c = caption ? caption : "";
    const std::string m = message ? message : "";
    WriteEntry(c, m, place);
    if (!Current().Boxes)
        WriteErrorReport(c + ": " + m);
}

void LogBox(const char* caption, const char* message, const LogPlace& place)
{
    WriteEntry(caption ? caption : "", message ? message : "", place);
}

void ShowFormattedA(const char* caption, const char* format, ...)
{
    // Output is cut to 2047 bytes plus the terminator: a text of 3000 bytes keeps its first 2047.
    // A null format leaves the buffer empty, and an empty message is shown.
    char buffer[2048];
    buffer[0] = 0;
    if (format)
    {
        va_list args;
        va_start(args, format);
        std::vsnprintf(buffer, sizeof buffer, format, args);
        va_end(args);
    }
    ShowA(caption, buffer);
}

void ShowFormattedW(const wchar_t* caption, const wchar_t* format, ...)
{
    wchar_t buffer[2048];
    buffer[0] = 0;
    if (format)
    {
        va_list args;
        va_start(args, format);
        // vswprintf gives -1 for longer output and leaves the buffer unspecified.
        if (std::vswprintf(buffer, 2048, format, args) < 0)
            buffer[2047] = 0;
        va_end(args);
    }
    ShowW(caption, buffer);
}

void AssertA(const char* expression, const char* file, int line)
{
    const char* e = expression ? expression : "";
    const char* f = file ? file : "";
    CLog& log = CLog::Instance();
    log.Write("assert", LogError, "assertion failed \"%s\", file \"%s\" line %i", e, f, line);
    log.Flush();
    if (!Current().Asserts)
        Stop(e, f, line);
}

void AssertW(const wchar_t* expression, const wchar_t* file, int line)
{
    const std::string e = Utf8(expression);
    const std::string f = Utf8(file);
    CLog& log = CLog::Instance();
    log.Write("assert", LogError, "assertion failed \"%s\", file \"%s\" line %i", e.c_str(), f.c_str(), line);
    log.Flush();
    if (!Current().Asserts)
        Stop(e, f, line);
}

bool IsHeadless()
{
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0))
        return true;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // A variable set to an empty string counts as unset: DISPLAY="" with
    // WAYLAND_DISPLAY="wayland-0" is not headless, while both empty is.
    return !(x11 && x11[0]) && !(wayland && wayland[0]);
}

void ResetSwitches()
{
    // Reads the environment again, so a change since the first use takes effect here. The
    // presenter and both hooks stay installed.
    Current() = StartSwitches();
    Presenter().Failed = false;
    Presenter().Reason.clear();
}

void Supress(bool suppress)
{
    Current() = Switches{suppress, suppress};
}

void SupressBoxes(bool suppress)
{
    Current().Boxes = suppress;
}

bool IsSupressed()
{
    return Current().Boxes;
}

void SetBoxPresenter(BoxPresenter presenter)
{
    PresenterState& state = Presenter();
    state.Presenter = std::move(presenter);
    // The failure belonged to the previous presenter; clearing it lets the next ShowBox ask the
    // new one.
    state.Failed = false;
    state.Reason.clear();
}

// Does not look at the suppress switch; Show does that before it gets here, and a direct caller
// gets a box even while boxes are suppressed.
BoxResult ShowBox(const std::string& caption, const std::string& text, const std::vector<std::string>& buttons)
{
    PresenterState& state = Presenter();
    BoxResult result;
    if (!state.Presenter)
    {
        result.NoDisplay = true;
        return result;
    }
    if (state.Failed)
    {
        result.Error = "message boxes are off for this run: " + state.Reason;
        return result;
    }
    // A copy: the presenter may be replaced while its box is up.
    const BoxPresenter presenter = state.Presenter;
    result = presenter(caption, text, buttons);
    if (!result.Shown && !result.NoDisplay)
    {
        // Set before the log line below, so a box requested from the log's observer fails at once
        // instead of asking the presenter again. A NoDisplay result does not count as a failure,
        // and the presenter is asked again next time.
        state.Failed = true;
        state.Reason = result.Error.empty() ? std::string("no reason given") : result.Error;
        CLog::Instance().Write("message", LogError,
                               "a message box cannot be shown (%s): boxes are off for this run, and their texts "
                               "go to the log and standard error",
                               state.Reason.c_str());
    }
    return result;
}

void SetAlertHook(AlertHook hook)
{
    g_AlertHook = std::move(hook);
}

void SetAssertStopHook(AssertStopHook hook)
{
    g_AssertStopHook = std::move(hook);
}

} // namespace message
} // namespace diag
} // namespace qv
