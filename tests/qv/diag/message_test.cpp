/*
 * Drives the message and assertion reporting through its replaceable outlets (log observer, alert
 * hook, stop hook, box presenter, standard error) and compares the exact text that comes out. A
 * report reaches the log whether or not boxes are on, and goes on to an alert only while they are.
 * The outlets and switches belong to the whole process, so each test has to put them back, through
 * the destructor of a helper object or by hand at its end.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "qv/diag/Log.h"
#include "qv/diag/Message.h"
#include "support/Descriptors.h"

namespace msg = qv::diag::message;
using qv::diag::CLog;

namespace {

// The callbacks hold `this`, so the object must stay in place until its destructor unhooks them.
// That destructor installs null, not the earlier hooks, so two of these must not overlap.
struct Capture
{
    std::vector<std::string> lines;
    std::vector<std::string> alerts;
    std::vector<std::string> stops;

    Capture()
    {
        // Builds one string per log entry, for example "[message][1]: caption: ..." for channel
        // "message" at level 1.
        CLog::Instance().SetObserver([this](const char* channel, int level, const std::string& text) {
            lines.push_back(std::string("[") + channel + "][" + std::to_string(level) + "]: " + text);
        });
        msg::SetAlertHook([this](const std::string& caption, const std::string& text) {
            alerts.push_back(caption + "|" + text);
        });
        msg::SetAssertStopHook([this](const std::string& e, const std::string& f, int line) {
            stops.push_back(e + "|" + f + "|" + std::to_string(line));
        });
    }
    ~Capture()
    {
        CLog::Instance().SetObserver(nullptr);
        msg::SetAlertHook(nullptr);
        msg::SetAssertStopHook(nullptr);
        // The switches are worked out again from the environment as it is at this moment, so any
        // changed variables must be restored before this runs.
        msg::ResetSwitches();
    }
};

/// Sets (value) or removes (null) an environment variable for its lifetime.
class ScopedVariable
{
public:
    ScopedVariable(const char* name, const char* value) : m_Name(name)
    {
        // The value is copied before the change below, because setenv or unsetenv may invalidate
        // the pointer getenv returned.
        const char* old = std::getenv(name);
        // Kept apart from the text so that a variable set to "" is put back as empty and not
        // removed.
        m_Had = old != nullptr;
        if (old)
            m_Old = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedVariable()
    {
        if (m_Had)
            ::setenv(m_Name.c_str(), m_Old.c_str(), 1);
        else
            ::unsetenv(m_Name.c_str());
    }
    // A copy would restore the variable a second time.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    std::string m_Name, m_Old;
    bool m_Had = false;
};

/// A platform box that cannot be shown, failing as SDL does where its helper
/// program is missing: each attempt leaves a pipe open (closed at the end).
struct FailingPresenter
{
    int Calls = 0;
    std::vector<int> Leaked;
    ~FailingPresenter()
    {
        for (int fd : Leaked)
            ::close(fd);
    }
    // The returned function points back at this object, so the presenter must be replaced before
    // the object goes away.
    msg::BoxPresenter Get()
    {
        return [this](const std::string&, const std::string&, const std::vector<std::string>&) {
            ++Calls;
            int fds[2];
            if (::pipe(fds) == 0)
                Leaked.insert(Leaked.end(), {fds[0], fds[1]});
            msg::BoxResult result;
            result.Error = "zenity reported error or failed to launch: 129";
            return result;
        };
    }
};

} // namespace

TEST(Message, SuppressedByDefaultOnlyLogs)
{
    Capture c;
    // Holds only where the environment counts as headless, since the switch starts from that.
    EXPECT_TRUE(msg::IsSupressed());
    msg::ShowA("Load error", "missing file");
    msg::ShowA("just text");
    // Wide text is logged as UTF-8: U+00E4 must come out as the bytes C3 A4.
    msg::ShowW(L"W\u00e4rning", L"caf\u00e9");
    EXPECT_TRUE(c.alerts.empty());
    ASSERT_EQ(c.lines.size(), 3u);
    EXPECT_EQ(c.lines[0], "[message][1]: caption: Load error\nmessage: missing file");
    EXPECT_EQ(c.lines[1], "[message][1]: caption: Message\nmessage: just text");
    EXPECT_EQ(c.lines[2], "[message][1]: caption: W\xC3\xA4rning\nmessage: caf\xC3\xA9");
}

TEST(Message, AlertsWhenSwitchedOn)
{
    Capture c;
    msg::Supress(false);
    msg::ShowFormattedA("Error", "file %s line %d", "a.xml", 7);
    msg::ShowFormattedW(L"Error", L"%ls!", L"wide");
    EXPECT_EQ(c.alerts, (std::vector<std::string>{"Error|file a.xml line 7", "Error|wide!"}));

    // 3000 characters are cut to 2047, which leaves one byte of the buffer for the closing NUL;
    // with "Long|" in front the alert is 2052 long.
    const std::string longText(3000, 'x');
    msg::ShowFormattedA("Long", "%s", longText.c_str());
    ASSERT_EQ(c.alerts.size(), 3u);
    EXPECT_EQ(c.alerts[2].size(), std::string("Long|").size() + 2047) << "cut to the 2048-byte buffer";
}

TEST(Message, Assertions)
{
    Capture c;
    msg::AssertA("x > 0", "Source/qv/a.cpp", 12);
    ASSERT_EQ(c.lines.size(), 1u);
    EXPECT_EQ(c.lines[0], "[assert][3]: assertion failed \"x > 0\", file \"Source/qv/a.cpp\" line 12");
    EXPECT_TRUE(c.stops.empty()) << "suppressed: the caller goes on";

    // This opens the stop hook as well as the alerts, so the next failed assertion is recorded in
    // `stops`.
    msg::Supress(false);
    msg::AssertW(L"ok", L"f.cpp", 3);
    EXPECT_EQ(c.stops, std::vector<std::string>{"ok|f.cpp|3"});

    // A null caption is itself reported as a failed assertion. Only the start of the entry is
    // compared, so the line number in the reporting source may change.
    msg::ShowA(nullptr, "text");
    ASSERT_EQ(c.stops.size(), 2u);
    EXPECT_EQ(c.stops[1].rfind("_caption|Source/qv/diag/message|", 0), 0u);
    EXPECT_TRUE(c.alerts.empty()) << "a null caption shows nothing";

    int value = 0;
    QV_ASSERT(value == 1);
    EXPECT_EQ(c.stops.size(), 3u);
}

TEST(Message, BoxesStartOnUnlessNobodyCouldAnswerThem)
{
    // Null removes a variable, while "" sets it to nothing. The offscreen and dummy drivers are
    // headless even with a display named, and the last row shows that empty display names count as
    // none.
    const struct
    {
        const char* driver;
        const char* x11;
        const char* wayland;
        bool headless;
    } cases[] = {
        {nullptr, ":0", nullptr, false},   {"x11", ":0", nullptr, false},     {nullptr, nullptr, "wayland-0", false},
        {"offscreen", ":0", nullptr, true}, {"dummy", ":0", "wayland-0", true}, {nullptr, nullptr, nullptr, true},
        {"x11", "", "", true},
    };
    for (const auto& c : cases)
    {
        const std::string name = std::string(c.driver ? c.driver : "-") + " " + (c.x11 ? c.x11 : "-") + " " +
                                 (c.wayland ? c.wayland : "-");
        // Declared outside the inner block so that its final switch reset runs after the variables
        // are restored.
        Capture capture;
        {
            ScopedVariable driver("SDL_VIDEODRIVER", c.driver), x11("DISPLAY", c.x11), wayland("WAYLAND_DISPLAY", c.wayland);
            EXPECT_EQ(msg::IsHeadless(), c.headless) << name;
            msg::ResetSwitches(); // as a run started in this environment
        }
        // The environment is already back to normal here, so this also shows that the switch keeps
        // the value it got at the reset.
        EXPECT_EQ(msg::IsSupressed(), c.headless) << name;
        msg::ShowA("Lua Error", "in level script");
        EXPECT_EQ(capture.alerts.size(), c.headless ? 0u : 1u) << name << ": a box shows where one can be answered";
        msg::AssertA("checked", "file", 1);
        // Holds for the rows with boxes on too: a reset can enable alerts without enabling
        // assertion stops, unlike Supress(false) above.
        EXPECT_TRUE(capture.stops.empty()) << name << ": a failed check logs and lets the caller go on";
        ASSERT_EQ(capture.lines.size(), 2u) << name;
    }
}

TEST(Message, AlertsNoBoxCanShowGoToStandardErrorEscaped)
{
    // Boxes on, no capture hook and no platform box: standard error gets the alert.
    msg::SupressBoxes(false);
    // Control bytes are written as \x and two hex digits, but newline, tab and printable UTF-8
    // pass unchanged. C2 9B is a control character in UTF-8, so both its bytes are escaped. The
    // literal is split before "2J" because the 2 would otherwise be read as part of the hex
    // escape.
    const struct
    {
        std::string text, written;
    } cases[] = {
        {"plain text", "plain text"},
        {"\x1b[31mred\x1b[0m \x1b]0;title\x07", "\\x1b[31mred\\x1b[0m \\x1b]0;title\\x07"},
        {"cr\roverwrites, del\x7f, c1 \xc2\x9b" "2J", "cr\\x0doverwrites, del\\x7f, c1 \\xc2\\x9b" "2J"},
        {"line\nbreak and\ttab stay, caf\xc3\xa9 \xe2\x82\xac too", "line\nbreak and\ttab stay, caf\xc3\xa9 \xe2\x82\xac too"},
    };
    for (const auto& c : cases)
    {
        testing::internal::CaptureStderr();
        msg::ShowA("Lua Error", c.text.c_str());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Lua Error: " + c.written + "\n");
    }
    msg::ResetSwitches();

    // Texts with a NUL of their own (a level script's report) keep it, escaped.
    testing::internal::CaptureStderr();
    // The length 12 is 6 + 1 + 5; without it the string would end at the NUL.
    qv::diag::WriteErrorLine(std::string("before\0after", 12));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "before\\x00after\n");
}

TEST(Message, ABoxThePlatformFailedToShowIsNotTriedAgain)
{
    std::vector<std::string> lines;
    // Only the log is observed, with no alert hook set, so that the reports go on to the
    // presenter. `lines` is held by reference, so the observer is removed before the test returns.
    CLog::Instance().SetObserver([&lines](const char* channel, int level, const std::string& text) {
        lines.push_back(std::string("[") + channel + "][" + std::to_string(level) + "]: " + text);
    });
    FailingPresenter failing;
    msg::SetBoxPresenter(failing.Get());
    msg::SupressBoxes(false);

    testing::internal::CaptureStderr();
    msg::ShowA("Lua Error", "report 1");
    // Counted after the first report, so the one pipe that attempt leaves open is part of the
    // baseline; five more attempts would add ten descriptors. The second count comes before the
    // capture of standard error ends, as that changes the open descriptors too.
    const size_t open = qvtest::OpenDescriptors();
    for (int i = 2; i <= 6; ++i)
        msg::ShowA("Lua Error", ("report " + std::to_string(i)).c_str());
    // What asks for a box itself (the rate prompt) learns why it is not shown.
    const msg::BoxResult asked = msg::ShowBox("Rate", "Do you like it?", {"Yes", "No"});
    EXPECT_EQ(qvtest::OpenDescriptors(), open) << "later reports leave no descriptors behind";
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(failing.Calls, 1) << "one attempt, for the first report";
    EXPECT_FALSE(asked.Shown);
    EXPECT_FALSE(asked.NoDisplay);
    EXPECT_NE(asked.Error.find("zenity reported error or failed to launch: 129"), std::string::npos) << asked.Error;
    // Every report in the log and on standard error; the reason logged once.
    std::string expectedErr;
    // Each comparison adds 1 when the line starts with the given text, since find returns 0 only
    // then.
    size_t reasons = 0, logged = 0;
    for (const std::string& line : lines)
    {
        reasons += line.find("[message][3]: a message box cannot be shown (zenity reported error or failed to "
                             "launch: 129)") == 0;
        logged += line.find("[message][1]: caption: Lua Error\nmessage: report ") == 0;
    }
    for (int i = 1; i <= 6; ++i)
        expectedErr += "Lua Error: report " + std::to_string(i) + "\n";
    EXPECT_EQ(reasons, 1u);
    EXPECT_EQ(logged, 6u);
    // An exact match also proves that the failed ShowBox call wrote nothing of its own here.
    EXPECT_EQ(err, expectedErr);

    // A presenter installed later gets its own chance.
    int shown = 0;
    // Installing a presenter must clear the remembered failure, or report 7 would never reach it.
    msg::SetBoxPresenter([&shown](const std::string&, const std::string&, const std::vector<std::string>&) {
        ++shown;
        msg::BoxResult result;
        result.Shown = true;
        result.Pressed = 0;
        return result;
    });
    msg::ShowA("Lua Error", "report 7");
    EXPECT_EQ(shown, 1);

    msg::SetBoxPresenter(nullptr);
    CLog::Instance().SetObserver(nullptr);
    msg::ResetSwitches();
}
