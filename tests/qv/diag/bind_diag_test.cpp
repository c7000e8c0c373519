// qv.diag from scripts: log lines with the engine's prefix and the script's
// text written as text, message boxes under their captions, and the switch
// that hides boxes without touching the engine's assertions.
#include "qv/lua/BindingFixture.h"

#include "qv/diag/Log.h"
#include "qv/diag/Message.h"
#include "qv/misc/StringUtils.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <cstdint>

using qv::diag::CLog;
namespace msg = qv::diag::message;

namespace {

// Runs script snippets against the qv.diag binding and checks what arrives on the engine's side.
// The first fixture opens a real log file on a fake clock, so its contents can be compared byte
// for byte, time prefix included. The second puts hooks in place of the alert and the assertion
// stop, which record their texts in vectors. Both change process-wide state, the log or the
// message settings, and put it back when the test ends.
uint32_t g_ScriptLogNow = 0;
uint32_t ScriptLogClock() { return g_ScriptLogNow; }

class BindDiag : public qvtest::BindingTest
{
protected:
    void SetUp() override
    {
        // The clock goes in before Open, because the prefix counts from the moment of opening.
        CLog::Instance().SetClock(&ScriptLogClock);
        g_ScriptLogNow = 1000;
        m_Path = m_Tmp / "log.qvlog";
        CLog::Instance().Open(qv::misc::ConvertUtf8ToWide(m_Path).c_str());
        g_ScriptLogNow += 3723004; // 1 h 2 min 3 s 4 ms after the log opened
    }
    void TearDown() override
    {
        // Close writes a last line of its own, so it comes before the fake clock is taken away.
        CLog::Instance().Close();
        CLog::Instance().SetClock(nullptr);
    }
    std::string Contents() { return qvtest::TempFolder::Read(m_Path); }

    qvtest::TempFolder m_Tmp;
    std::string m_Path;
};

TEST_F(BindDiag, LogLinesCarryTheEnginePrefixAndTheScriptTextAsItStands)
{
    // A level may be any number: 2.9 is truncated to 2, true becomes 1, and 7, outside the four
    // named levels, passes through unchanged.
    ASSERT_TRUE(Run(R"(
        test.eq(qv.diag.LogTrace, 0) test.eq(qv.diag.LogInfo, 1)
        test.eq(qv.diag.LogWarning, 2) test.eq(qv.diag.LogError, 3)
        qv.diag.LogA("game", qv.diag.LogWarning, "hello")
        qv.diag.LogA("game", 2.9, "level 2.9 is 2")
        qv.diag.LogA("game", true, "true is 1")
        qv.diag.LogW("wide", qv.diag.LogInfo, "wide text")
        qv.diag.LogA("game", 7, "100%s %n %d%% stay text")
    )"));
    // Level 7 flushed the file: everything before it is there without a Flush.
    EXPECT_EQ("[00:00:00:000][log][1]: log created\n"
              "[01:02:03:004][game][2]: hello\n"
              "[01:02:03:004][game][2]: level 2.9 is 2\n"
              "[01:02:03:004][game][1]: true is 1\n"
              "[01:02:03:004][wide][1]: wide text\n"
              "[01:02:03:004][game][7]: 100%s %n %d%% stay text\n",
              Contents());
}

TEST_F(BindDiag, AWrongLevelKindIsReportedAndLogsNothing)
{
    // A string is refused even when it reads as a number, and so is a table.
    ASSERT_TRUE(Run(R"(
        test.expect_report("no one can be used", qv.diag.LogA, "game", "2", "text")
        test.expect_report("N2qv4diag8LogLevelE", qv.diag.LogW, "game", {}, "text")
    )"));
    // Lines of low level may still wait in the buffer; without the flush their absence from the
    // file would prove nothing.
    CLog::Instance().Flush();
    EXPECT_EQ(std::string::npos, Contents().find("[game]")) << Contents(); // the reports themselves go to "lua"
}

// Boxes are captured at the alert; assertion stops at their hook.
class BindDiagBoxes : public qvtest::BindingTest
{
protected:
    // The old setting is read in the initializer list, before the body overwrites it.
    BindDiagBoxes() : m_WasSuppressed(msg::IsSupressed())
    {
        msg::SetAlertHook([this](const std::string& c, const std::string& t) { m_Boxes.push_back(c + "|" + t); });
        msg::SetAssertStopHook([this](const std::string& e, const std::string&, int) { m_Stops.push_back(e); });
        msg::Supress(false); // boxes shown, assertions stop
    }
    // The hooks hold this, so they must be gone before the vectors they write to.
    ~BindDiagBoxes() override
    {
        msg::Supress(m_WasSuppressed);
        msg::SetAssertStopHook(nullptr);
        msg::SetAlertHook(nullptr);
    }
    // Leaves the list empty, so a check sees just the boxes since the previous one. m_Stops is not
    // emptied this way.
    std::vector<std::string> TakeBoxes() { return std::exchange(m_Boxes, {}); }

    bool m_WasSuppressed;
    std::vector<std::string> m_Boxes;
    std::vector<std::string> m_Stops;
};

TEST_F(BindDiagBoxes, BoxesShowUnderTheirCaptions)
{
    qvtest::CLogCapture log;
    // A single argument is the message, under the caption "Message"; with two, the caption comes
    // first. A nil becomes an empty text on its side of the bar.
    ASSERT_TRUE(Run(R"(
        qv.diag.message.ShowA("one")
        qv.diag.message.ShowA("Caption", "two")
        qv.diag.message.ShowW("three")
        qv.diag.message.ShowW("Wide", "four")
        qv.diag.message.ShowA(nil, "no caption")
        qv.diag.message.ShowW("no message", nil)
    )"));
    EXPECT_EQ((std::vector<std::string>{"Message|one", "Caption|two", "Message|three", "Wide|four", "|no caption", "no message|"}),
              TakeBoxes());
    EXPECT_TRUE(m_Stops.empty()) << "a missing caption or message is an empty text, never an engine stop";
    EXPECT_EQ(1, log.Count("[message][1]: caption: Caption\nmessage: two"));
}

TEST_F(BindDiagBoxes, ScriptsHideBoxesButNeverTurnAssertionsOff)
{
    qvtest::CLogCapture log;
    ASSERT_TRUE(Run("qv.diag.message.Supress(true) qv.diag.message.ShowA('hidden')"));
    EXPECT_TRUE(msg::IsSupressed());
    EXPECT_TRUE(TakeBoxes().empty());
    EXPECT_EQ(1, log.Count("caption: Message\nmessage: hidden")) << "a hidden box still writes its log line";

    // Called from the engine's side while the script's switch is on: the stop hook must still
    // fire, although boxes are hidden.
    msg::AssertA("still stops", "file", 1);
    EXPECT_EQ(std::vector<std::string>{"still stops"}, m_Stops);

    // 0.5 is truncated to 0 before it becomes a bool: boxes are back.
    ASSERT_TRUE(Run("qv.diag.message.Supress(0.5) qv.diag.message.ShowA('shown')"));
    EXPECT_FALSE(msg::IsSupressed());
    EXPECT_EQ(std::vector<std::string>{"Message|shown"}, TakeBoxes());
}

} // namespace
