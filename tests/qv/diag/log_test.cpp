#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "qv/diag/Log.h"
#include "qv/diag/Message.h"
#include "qv/misc/StringUtils.h"
#include "qv/misc/String.h"
#include "support/FileSizeLimit.h"
#include "support/StandardErrorPipe.h"
#include "support/TempFolder.h"

using qv::diag::CLog;

namespace {

uint32_t g_LogNow = 0;
uint32_t LogClock() { return g_LogNow; }

// Opens the log in a temp folder on a fake clock; closes and restores after.
class LogFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CLog::Instance().SetClock(&LogClock);
        g_LogNow = 4000000000u; // close to the 32-bit wrap on purpose
        m_Path = m_Tmp / "log.qvlog";
        CLog::Instance().Open(qv::misc::ConvertUtf8ToWide(m_Path).c_str());
    }
    void TearDown() override
    {
        CLog::Instance().Close();
        CLog::Instance().SetClock(nullptr);
    }
    std::string Contents() { return qvtest::TempFolder::Read(m_Path); }

    qvtest::TempFolder m_Tmp;
    std::string m_Path;
};

} // namespace

TEST_F(LogFile, LinePrefix)
{
    CLog& log = CLog::Instance();
    g_LogNow += 65042;
    log.Write("app", qv::diag::LogInfo, "app init...");
    g_LogNow += 3u * 3600000u + 2u * 60000u + 5700u - 65042u;
    log.Write("core", qv::diag::LogWarning, "%d%%", 50);
    g_LogNow += 97u * 3600000u;
    log.Write("big", 7, "hours");
    log.Flush();
    EXPECT_EQ(Contents(), "[00:00:00:000][log][1]: log created\n"
                          "[00:01:05:042][app][1]: app init...\n"
                          "[03:02:05:700][core][2]: 50%\n"
                          "[100:02:05:700][big][7]: hours\n");
}

TEST_F(LogFile, ErrorLinesAreFlushedAtOnce)
{
    CLog& log = CLog::Instance();
    log.Write("x", qv::diag::LogInfo, "buffered");
    const std::string before = Contents();
    EXPECT_EQ(before.find("buffered"), std::string::npos) << "a level-1 line may wait for the next flush";
    log.Write("x", qv::diag::LogError, "bad");
    EXPECT_NE(Contents().find("[x][3]: bad\n"), std::string::npos);
}

// A crash loses at most the last second of the log: a line reaches the disk
// once it has waited a second, flushed by the next line written or, when none
// follows, by the main loop's pass (FlushWhenDue); the lines of one second
// wait in the buffer together, one flush for all of them.
TEST_F(LogFile, LinesReachTheDiskOnceTheyWaitedASecond)
{
    CLog& log = CLog::Instance();
    const uint32_t opened = g_LogNow;
    // The last line the file on disk holds, "" when it holds none.
    const auto lastOnDisk = [this]() {
        const std::string text = Contents();
        if (text.empty() || text.back() != '\n')
            return std::string();
        const size_t begin = text.rfind('\n', text.size() - 2);
        const std::string line = text.substr(begin == std::string::npos ? 0 : begin + 1);
        return line.substr(line.find("]: ") + 3, line.size() - line.find("]: ") - 4);
    };
    struct Step
    {
        uint32_t At;         ///< ms after the log was opened
        const char* Written; ///< the line written then; null: the main loop's pass
        const char* OnDisk;  ///< the last line on disk after the step
    };
    const Step steps[] = {
        {0, "first", ""}, // "log created" waits with it
        {999, nullptr, ""},
        {999, "second", ""},
        {1000, nullptr, "second"},
        {1000, nullptr, "second"},
        {1500, "third", "second"},
        {2499, nullptr, "second"},
        {2499, "fourth", "second"},
        {2500, "fifth", "fifth"}, // the third waited a second: the write flushes
        {2600, "fifth", "fifth"}, // a repeat is counted, nothing waits
        {9000, nullptr, "fifth"},
        {9000, "sixth", "fifth"},
        {10000, nullptr, "sixth"},
    };
    for (const Step& step : steps)
    {
        g_LogNow = opened + step.At;
        if (step.Written)
            log.Write("x", qv::diag::LogInfo, "%s", step.Written);
        else
            log.FlushWhenDue();
        EXPECT_EQ(lastOnDisk(), step.OnDisk) << "at " << step.At << " ms, " << (step.Written ? step.Written : "a pass");
    }
    EXPECT_EQ(Contents().find("[00:00:00:000][log][1]: log created\n"), 0u);
}

// A flush a line makes (an error line, or a line written once the oldest in
// the buffer waited a second) empties the buffer: the lines of a burst that
// follows wait together for their own second, with no write to the disk of
// their own, until the second is up or an error line comes.
TEST_F(LogFile, AfterAFlushMadeByALineTheNextBurstWaitsItsSecondTogether)
{
    struct Case
    {
        const char* name;
        int flushingLevel; ///< of the line written 1.5 s after the first
    } cases[] = {{"an error line", qv::diag::LogError}, {"a line after a second", qv::diag::LogInfo}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CLog& log = CLog::Instance();
        log.Open(qv::misc::ConvertUtf8ToWide(m_Path).c_str());
        const uint32_t opened = g_LogNow;
        log.Write("x", qv::diag::LogInfo, "first");
        g_LogNow = opened + 1500;
        log.Write("x", c.flushingLevel, "flushing");
        const size_t flushed = Contents().size();
        ASSERT_NE(Contents().find("flushing\n"), std::string::npos);

        // 50 lines over the next 900 ms (far less than the stream's buffer
        // holds): none reaches the disk by itself.
        int writes = 0;
        size_t onDisk = flushed;
        for (int i = 0; i < 50; ++i)
        {
            g_LogNow = opened + 1600 + 18 * static_cast<uint32_t>(i);
            log.Write("x", qv::diag::LogInfo, "burst %d", i);
            const size_t now = Contents().size();
            writes += now != onDisk;
            onDisk = now;
        }
        EXPECT_EQ(writes, 0) << "lines of the burst were written to the disk one by one";
        g_LogNow = opened + 2599;
        log.FlushWhenDue();
        EXPECT_EQ(Contents().size(), flushed);
        g_LogNow = opened + 2600;
        log.FlushWhenDue();
        EXPECT_NE(Contents().find("burst 49\n"), std::string::npos) << "the burst waited past its second";
    }
}

TEST_F(LogFile, WideLinesAndScriptText)
{
    CLog& log = CLog::Instance();
    log.WriteW("font", qv::diag::LogInfo, L"%ls %i", L"gr\u00fc\u00df", 3);
    qv::diag::LogA("lua", qv::diag::LogInfo, "100%s %n %d");     // never a format
    qv::diag::LogW("lua", qv::diag::LogInfo, L"%ls \u20ac");
    log.Close();
    const std::string text = Contents();
    EXPECT_NE(text.find("[font][1]: gr\xC3\xBC\xC3\x9F 3\n"), std::string::npos);
    EXPECT_NE(text.find("[lua][1]: 100%s %n %d\n"), std::string::npos);
    EXPECT_NE(text.find("[lua][1]: %ls \xE2\x82\xAC\n"), std::string::npos);
    EXPECT_NE(text.find("[log][1]: log destroyed\n"), std::string::npos);
}

TEST_F(LogFile, ControlCharactersAreWrittenEscaped)
{
    qv::diag::LogA("lua\x1b[1m", qv::diag::LogError,
                   "red \x1b[31mtext\x1b[0m\rover\a\x7f end\ttab\nnext \xc2\x9b" "2J caf\xc3\xa9");
    EXPECT_NE(Contents().find("[lua\\x1b[1m][3]: red \\x1b[31mtext\\x1b[0m\\x0dover\\x07\\x7f end\ttab\nnext "
                              "\\xc2\\x9b" "2J caf\xc3\xa9\n"),
              std::string::npos)
        << Contents();
}

TEST_F(LogFile, RepeatedLinesAreCountedNotWrittenAgain)
{
    CLog& log = CLog::Instance();
    // A script refused every frame: one error line on disk at once, however
    // often it comes, and the observer still sees every one.
    size_t seen = 0;
    log.SetObserver([&seen](const char*, int, const std::string&) { ++seen; });
    for (int i = 0; i < 100000; ++i)
        log.Write("lua", qv::diag::LogError, "SetPos: x is not a number");
    log.SetObserver(nullptr);
    EXPECT_EQ(seen, 100000u);
    EXPECT_EQ(Contents(), "[00:00:00:000][log][1]: log created\n"
                          "[00:00:00:000][lua][3]: SetPos: x is not a number\n");
    // The same text on another level or channel is another line; the count
    // is written when a different line comes, and at the close.
    g_LogNow += 1500;
    log.Write("lua", qv::diag::LogWarning, "SetPos: x is not a number");
    log.Write("game", qv::diag::LogWarning, "SetPos: x is not a number");
    log.Write("game", qv::diag::LogWarning, "SetPos: x is not a number");
    log.Write("game", qv::diag::LogWarning, "done");
    log.Write("game", qv::diag::LogWarning, "done");
    log.Write("game", qv::diag::LogWarning, "done");
    log.Close();
    EXPECT_EQ(Contents(), "[00:00:00:000][log][1]: log created\n"
                          "[00:00:00:000][lua][3]: SetPos: x is not a number\n"
                          "[00:00:01:500][lua][3]: last line repeated 99999 more times\n"
                          "[00:00:01:500][lua][2]: SetPos: x is not a number\n"
                          "[00:00:01:500][game][2]: SetPos: x is not a number\n"
                          "[00:00:01:500][game][2]: last line repeated 1 more times\n"
                          "[00:00:01:500][game][2]: done\n"
                          "[00:00:01:500][game][2]: last line repeated 2 more times\n"
                          "[00:00:01:500][log][1]: log destroyed\n");
}

TEST_F(LogFile, DeferredLinesAreWrittenAndObservedWhenReplayedInTheOrderOfTheSteps)
{
    // Work done ahead of its turn keeps its lines back: neither the file nor
    // the observer gets them until they are replayed, after the lines of the
    // step that came between; they are made (and metered) once, and a replay
    // joins the file's repeat counting like any line.
    static int s_Made = 0;
    s_Made = 0;
    qv::diag::SetLineMeter([] { ++s_Made; });
    std::vector<std::string> seen;
    CLog& log = CLog::Instance();
    log.SetObserver([&seen](const char* channel, int, const std::string& text) {
        seen.push_back(std::string(channel) + "/" + text);
    });
    log.BeginDeferring();
    log.Write("kd", qv::diag::LogInfo, "loading %s", "a.xml");
    log.BeginDeferring(); // nested: its own lines only
    log.WriteW("graphics", qv::diag::LogError, L"%ls", L"decoding failed");
    const std::vector<CLog::Line> inner = log.EndDeferring();
    log.Write("kd", qv::diag::LogInfo, "loading %s", "b.xml");
    const std::vector<CLog::Line> outer = log.EndDeferring();
    g_LogNow += 200;
    log.Write("app", qv::diag::LogInfo, "app init complete...");
    g_LogNow += 5;
    log.Replay(outer);
    log.Write("kd", qv::diag::LogInfo, "loading b.xml");
    log.SetObserver(nullptr);
    qv::diag::SetLineMeter(nullptr);

    ASSERT_EQ(inner.size(), 1u);
    EXPECT_EQ(inner[0].Channel, "graphics");
    EXPECT_EQ(inner[0].Level, qv::diag::LogError);
    EXPECT_EQ(inner[0].Message, "decoding failed");
    EXPECT_EQ(s_Made, 5) << "every line is metered when it is made, not again when replayed";
    EXPECT_EQ(seen, (std::vector<std::string>{"app/app init complete...", "kd/loading a.xml", "kd/loading b.xml",
                                              "kd/loading b.xml"}));
    log.Flush();
    EXPECT_EQ(Contents(), "[00:00:00:000][log][1]: log created\n"
                          "[00:00:00:200][app][1]: app init complete...\n"
                          "[00:00:00:205][kd][1]: loading a.xml\n"
                          "[00:00:00:205][kd][1]: loading b.xml\n");
    EXPECT_TRUE(log.EndDeferring().empty()) << "an end without a beginning hands over nothing";
    log.Write("kd", qv::diag::LogInfo, "after");
    log.Close();
    EXPECT_NE(Contents().find("last line repeated 1 more times\n[00:00:00:205][kd][1]: after\n"), std::string::npos)
        << Contents();
}

TEST_F(LogFile, AFloodOfDistinctLinesStopsAtTheSizeLimitAndSaysSoOnce)
{
    CLog& log = CLog::Instance();
    const std::string stop = "[log][2]: the log stops here: it reached its limit of " +
                             std::to_string(CLog::MaxFileBytes) + " bytes\n";
    auto count = [](const std::string& text, const std::string& part) {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    };
    // More than the limit in lines of about 90 bytes that all differ, every
    // tenth an error.
    const std::string filler(60, 'x');
    for (size_t i = 0; i < CLog::MaxFileBytes / 70; ++i)
    {
        log.Write("lua", i % 10 == 9 ? qv::diag::LogError : qv::diag::LogInfo, "%s %zu", filler.c_str(), i);
        if (i == 999)
        {
            // An error line is on disk, whole, before anything could end the process.
            const std::string line = "[lua][3]: " + filler + " 999\n";
            const std::string text = Contents();
            ASSERT_GT(text.size(), line.size());
            EXPECT_EQ(text.substr(text.size() - line.size()), line);
        }
    }
    // Read without closing: the file is at its limit and says so last, on disk.
    const std::string text = Contents();
    EXPECT_LE(text.size(), CLog::MaxFileBytes);
    EXPECT_GT(text.size(), CLog::MaxFileBytes - 200);
    EXPECT_EQ(count(text, "the log stops here"), 1u);
    ASSERT_GT(text.size(), stop.size());
    EXPECT_EQ(text.substr(text.size() - stop.size()), stop);
    // Nothing more is written, errors and the close included.
    log.Write("lua", qv::diag::LogError, "after the stop");
    log.Close();
    const std::string closed = Contents();
    EXPECT_EQ(closed.size(), text.size());
    EXPECT_TRUE(closed == text);
    // The next run's file starts anew.
    log.Open(qv::misc::ConvertUtf8ToWide(m_Path).c_str());
    log.Write("lua", qv::diag::LogError, "next run");
    EXPECT_EQ(Contents(), "[00:00:00:000][log][1]: log created\n[00:00:00:000][lua][3]: next run\n");
}

// A file that may grow no further (a full disk; the file size limit stands in
// for one) stops the log: the lines it took stay, nothing more is written
// even once there is room again, and standard error says so, once.
TEST_F(LogFile, AFileThatCannotGrowStopsTheLogKeepingWhatItTookAndSaysSoOnce)
{
    CLog& log = CLog::Instance();
    log.Write("app", qv::diag::LogError, "taken before the disk filled");
    const std::string before = Contents();
    ASSERT_NE(before.find("taken before the disk filled\n"), std::string::npos);
    const size_t room = 100;
    std::string err;
    {
        qvtest::StandardErrorPipe pipe;
        ASSERT_TRUE(pipe.IsSet());
        {
            qvtest::FileSizeLimit full(before.size() + room);
            ASSERT_TRUE(full.IsSet());
            // Several times the stream's buffer, every tenth line an error.
            for (int i = 0; i < 1000; ++i)
                log.Write("lua", i % 10 == 9 ? qv::diag::LogError : qv::diag::LogInfo, "line %d of a flood", i);
        }
        log.Write("lua", qv::diag::LogError, "once there is room again");
        log.Close();
        err = pipe.Take();
    }
    const std::string text = Contents();
    EXPECT_EQ(text.size(), before.size() + room);
    EXPECT_EQ(text.compare(0, before.size(), before), 0) << text;
    EXPECT_EQ(text.find("room again"), std::string::npos);
    EXPECT_EQ(err, "the log " + m_Path + " stops here: writing it failed (" + std::strerror(EFBIG) +
                       "); the lines it took before stay in it\n");
}

// The lines still in the stream's buffer at exit are written then, and a file
// that does not take them is reported as well.
TEST(LogAtExit, LinesTheFileDoesNotTakeAtExitAreReported)
{
    qvtest::TempFolder tmp;
    const std::string path = tmp / "log.qvlog";
    EXPECT_EXIT(
        {
            CLog& log = CLog::Instance();
            log.Open(qv::misc::ConvertUtf8ToWide(path).c_str());
            for (int i = 0; i < 20; ++i)
                log.Write("app", qv::diag::LogInfo, "a line that waits in the buffer %d", i);
            // Room for half of them, and for gtest's copy of standard error.
            // (std::exit leaves the limit in force: it destroys no local object.)
            qvtest::FileSizeLimit full(600);
            std::exit(full.IsSet() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0),
        "^the log .*/log.qvlog stops here: writing it failed \\(File too large\\); the lines it took before "
        "stay in it\n$");
    const std::string text = qvtest::TempFolder::Read(path);
    EXPECT_EQ(text.size(), 600u);
    EXPECT_EQ(text.find("][log][1]: log created\n"), 13u) << "the file's first line";
}

TEST(Log, ClosedLogDropsLinesButObserverSeesThem)
{
    std::vector<std::string> seen;
    CLog::Instance().SetObserver([&](const char* channel, int level, const std::string& message) {
        seen.push_back(std::string(channel) + "/" + std::to_string(level) + "/" + message);
    });
    CLog::Instance().Write("core", qv::diag::LogTrace, "t %s", "x");
    qv::StringA24 cut("this text is longer than twenty-three characters");
    CLog::Instance().SetObserver(nullptr);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], "core/0/t x");
    EXPECT_EQ(seen[1].rfind("core/2/string cut from 48 to 23 characters", 0), 0u) << seen[1];
}

TEST(LogHold, LinesBeforeTheFileAreWrittenIntoItOnceItOpens)
{
    CLog& log = CLog::Instance();
    log.Close();
    log.SetClock(&LogClock);
    g_LogNow = 1000;
    log.Write("early", qv::diag::LogInfo, "dropped: nothing holds it");
    log.HoldUntilOpen();
    log.Write("strings", qv::diag::LogError, "Failed to load %s", "StringTable data");
    log.WriteW("app", qv::diag::LogWarning, L"%ls", L"caf\u00e9");
    for (size_t i = 0; i < CLog::HeldLineLimit + 5; ++i)
        log.Write("flood", qv::diag::LogInfo, "%zu", i);
    g_LogNow = 5000;
    qvtest::TempFolder tmp;
    const std::string path = tmp / "log.qvlog";
    log.Open(qv::misc::ConvertUtf8ToWide(path).c_str());
    log.Write("late", qv::diag::LogInfo, "after");
    log.Close();
    // A second file starts empty: the held lines went into the first only.
    const std::string second = tmp / "second.qvlog";
    log.Open(qv::misc::ConvertUtf8ToWide(second).c_str());
    log.Close();
    log.SetClock(nullptr);

    const std::string text = qvtest::TempFolder::Read(path);
    EXPECT_EQ(text.rfind("[00:00:00:000][log][1]: log created\n"
                         "[00:00:00:000][strings][3]: Failed to load StringTable data\n"
                         "[00:00:00:000][app][2]: caf\xC3\xA9\n"
                         "[00:00:00:000][flood][1]: 0\n",
                         0),
              0u)
        << text;
    EXPECT_EQ(text.find("dropped"), std::string::npos);
    EXPECT_NE(text.find("[flood][1]: 997\n"), std::string::npos);
    EXPECT_EQ(text.find("[flood][1]: 998\n"), std::string::npos) << "at most the limit is held";
    EXPECT_NE(text.find("[late][1]: after\n"), std::string::npos);
    EXPECT_EQ(qvtest::TempFolder::Read(second).find("flood"), std::string::npos);
}

// Standard error holds to the log's rules: scripts that fail or write many
// times a frame cannot fill the disk it may be sent to.
TEST(StandardError, RepeatedEntriesAreCountedAndWrittenWhenAnotherComesOrAtTheEnd)
{
    testing::internal::CaptureStderr();
    for (int i = 0; i < 1000; ++i)
        qv::diag::WriteErrorLine("Trying to use destroyed or invalid brick!");
    qv::diag::WriteErrorLine("Cannot use \"MoveTo\" on non-static brick!");
    qv::diag::WriteErrorReport("Cannot use \"MoveTo\" on non-static brick!"); // the same entry, either way
    qv::diag::WriteErrorLine("a\nb");
    qv::diag::WriteErrorReport("a\nb"); // not the same: its line break is kept
    qv::diag::WriteErrorReport("a\nb");
    qv::diag::FlushErrorRepeats();
    qv::diag::FlushErrorRepeats(); // nothing more is held
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Trying to use destroyed or invalid brick!\n"
                                                      "last line repeated 999 more times\n"
                                                      "Cannot use \"MoveTo\" on non-static brick!\n"
                                                      "last line repeated 1 more times\n"
                                                      "a\\x0ab\n"
                                                      "a\nb\n"
                                                      "last line repeated 1 more times\n");
}

TEST(StandardError, TheCountOfRepeatsIsWrittenAtExit)
{
    EXPECT_EXIT(
        {
            qv::diag::WriteErrorLine("failed");
            qv::diag::WriteErrorLine("failed");
            qv::diag::WriteErrorLine("failed");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "^failed\nlast line repeated 2 more times\n$");
}

TEST(StandardError, LongEntriesAreCutSayingHowMuch)
{
    const size_t max = qv::diag::MaxErrorEntryBytes;
    std::string escapes; // what max / 4 escape characters are written as: max bytes
    for (size_t i = 0; i < max / 4; ++i)
        escapes += "\\x1b";
    struct Case
    {
        const char* what;
        std::string text, written;
    } cases[] = {
        {"at the limit: whole", std::string(max, 'x'), std::string(max, 'x')},
        {"one byte more", std::string(max + 1, 'x'), std::string(max, 'x') + " ... (1 more bytes cut)"},
        {"a character across the limit goes whole", std::string(max - 1, 'x') + "\xc3\xa9" + std::string(10000, 'y'),
         std::string(max - 1, 'x') + " ... (10002 more bytes cut)"},
        {"the limit holds for the text as written", std::string(max / 4, '\x1b') + "z",
         escapes + " ... (1 more bytes cut)"},
    };
    for (const Case& c : cases)
    {
        testing::internal::CaptureStderr();
        qv::diag::WriteErrorReport(c.text);
        qv::diag::WriteErrorReport("next");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.written + "\nnext\n") << c.what;
    }
}

TEST(StandardError, AFloodOfDistinctLinesStopsAtTheLimitAndSaysSoOnce)
{
    const std::string stop =
        "standard error stops here: it reached its limit of " + std::to_string(qv::diag::MaxErrorBytes) + " bytes\n";
    testing::internal::CaptureStderr();
    // Three times the limit in long lines that all differ.
    const std::string filler(3000, 'e');
    for (size_t i = 0; i < 3 * qv::diag::MaxErrorBytes / filler.size(); ++i)
        qv::diag::WriteErrorLine(filler + std::to_string(i));
    qv::diag::WriteErrorLine("after the stop");
    qv::diag::WriteErrorLine("after the stop");
    qv::diag::FlushErrorRepeats();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_LE(err.size(), qv::diag::MaxErrorBytes);
    EXPECT_GT(err.size(), qv::diag::MaxErrorBytes - 3200);
    ASSERT_GT(err.size(), stop.size());
    EXPECT_EQ(err.substr(err.size() - stop.size()), stop);
    EXPECT_EQ(err.find("standard error stops here"), err.size() - stop.size()) << "said once";
    EXPECT_EQ(err.find("after the stop"), std::string::npos);

    // A new run writes again.
    testing::internal::CaptureStderr();
    qv::diag::RestartErrorLimits();
    qv::diag::WriteErrorLine("next run");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "next run\n");
}
