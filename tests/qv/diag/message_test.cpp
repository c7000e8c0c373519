#include <gtest/gtest.h>

#include <vector>

#include "qv/diag/Log.h"
#include "qv/diag/Message.h"

namespace msg = qv::diag::message;
using qv::diag::CLog;

namespace {

struct Capture
{
    std::vector<std::string> lines;
    std::vector<std::string> alerts;
    std::vector<std::string> stops;

    Capture()
    {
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
        msg::Supress(true);
    }
};

} // namespace

TEST(Message, SuppressedByDefaultOnlyLogs)
{
    Capture c;
    EXPECT_TRUE(msg::IsSupressed());
    msg::ShowA("Load error", "missing file");
    msg::ShowA("just text");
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

    msg::Supress(false);
    msg::AssertW(L"ok", L"f.cpp", 3);
    EXPECT_EQ(c.stops, std::vector<std::string>{"ok|f.cpp|3"});

    msg::ShowA(nullptr, "text");
    ASSERT_EQ(c.stops.size(), 2u);
    EXPECT_EQ(c.stops[1].rfind("_caption|Source/qv/diag/message|", 0), 0u);
    EXPECT_TRUE(c.alerts.empty()) << "a null caption shows nothing";

    int value = 0;
    QV_ASSERT(value == 1);
    EXPECT_EQ(c.stops.size(), 3u);
}
