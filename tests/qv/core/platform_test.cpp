/*
 * Checks the platform services directly, without an application object: frame pacing, mutexes,
 * clocks and dates, identifiers, folders, alerts and the lookup of Lua globals by dotted path. The
 * frame limiter and the alert hook are process-wide state, so the tests that start or install them
 * also switch them off. Tests that depend on the environment set it through scoped objects, which
 * have to be in place before the call under test. The remaining tests build what they need
 * locally.
 */
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <lua.hpp>

#include "qv/core/PlatformServices.h"
#include "qv/diag/Message.h"
#include "qv/lua/Lua.h"
#include "support/FakePlatform.h"

using namespace qv::core;

namespace {

TEST(FrameLimiter, RatesIntervalsAndStop)
{
    // The interval is 1000 / fps in whole milliseconds: 60 gives 16 and 1000 gives 1, the shortest
    // possible. 1001 gives 0, which means no limiting, just as a rate of 0 does.
    struct Case { unsigned fps, interval; };
    const Case cases[] = {{60, 16}, {1000, 1}, {0, 0}, {1001, 0}};
    for (const Case& c : cases)
    {
        CFrameLimiter::SetFrameRate(c.fps);
        EXPECT_EQ(CFrameLimiter::GetInterval(), c.interval) << c.fps;
        EXPECT_EQ(CFrameLimiter::IsRunning(), c.interval != 0) << c.fps;
    }
    CFrameLimiter::Stop(); // no worker: harmless
    EXPECT_FALSE(CFrameLimiter::IsRunning());
}

TEST(FrameLimiter, PacesFramesAndKeepsOneWorkerAcrossRateChanges)
{
    CFrameLimiter::SetFrameRate(100);
    CFrameLimiter::SetFrameRate(50); // same worker, new interval
    EXPECT_EQ(CFrameLimiter::GetInterval(), 20u);
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i)
        CFrameLimiter::WaitForFrame();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    // At 50 frames per second, three waits take at least two full intervals, 2 x 20 = 40 ms, when
    // the first returns at once. The bound of 35 leaves 5 ms for timer rounding.
    EXPECT_GE(ms, 35); // at most one frame per interval (the first may be already set)
    CFrameLimiter::Stop();
    EXPECT_FALSE(CFrameLimiter::IsRunning());
    CFrameLimiter::WaitForFrame(); // no event: returns at once
    CFrameLimiter::SetFrameRate(200); // a fresh worker after a stop
    EXPECT_TRUE(CFrameLimiter::IsRunning());
    CFrameLimiter::WaitForFrame();
    CFrameLimiter::Stop();
}

// The process ended by std::exit while the limiter's worker runs (Xlib ends
// it so when a display it has no handler for goes away): the exit waits for
// the worker, and the process ends with the status it was given, not by
// std::terminate on a thread still running.
TEST(FrameLimiter, AnExitWhileItRunsEndsWithTheStatusGiven)
{
    // In this style the child process runs the test binary again from the start instead of
    // continuing from a fork, which suits a test that involves threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Waiting for one frame first makes sure that the worker is running when exit is called.
    // Status 3 can be told apart from both a normal end and an abort.
    EXPECT_EXIT(
        {
            CFrameLimiter::SetFrameRate(60);
            CFrameLimiter::WaitForFrame();
            std::exit(3);
        },
        ::testing::ExitedWithCode(3), "");
}

TEST(Mutex, TryLockFailsWhileHeldElsewhere)
{
    MutexHandle m = nullptr;
    MutexCreate(&m);
    MutexLock(&m);
    // Starts as true, so a false afterwards must have been written by the thread. The attempt is
    // made on another thread because the question is whether a different holder is kept out.
    bool other = true;
    std::thread t([&] { other = MutexTryLock(&m); });
    t.join();
    EXPECT_FALSE(other);
    MutexUnlock(&m);
    // A successful try takes the lock, so it needs its own unlock before the mutex is destroyed.
    EXPECT_TRUE(MutexTryLock(&m));
    MutexUnlock(&m);
    MutexDestroy(&m);
    EXPECT_EQ(m, nullptr);
}

TEST(Time, WallClockDifferencesSurviveTheWrap)
{
    uint32_t a = GetCurrentTimeMs();
    SleepMs(20);
    uint32_t b = GetCurrentTimeMs();
    // Unsigned subtraction works modulo 2^32, so the difference is right even if the counter wraps
    // between the two readings. The upper bound catches a clock in the wrong unit.
    EXPECT_GE(b - a, 20u);
    EXPECT_LT(b - a, 1000u);
    // From 0xFFFFFFF0 it takes 0x10 steps to reach 0 and 0x10 more to reach the later value, so
    // the difference is 0x20.
    uint32_t before = 0xFFFFFFF0u, after = 0x10u;
    EXPECT_EQ(after - before, 0x20u);
}

class DateTest : public ::testing::Test
{
protected:
    // The member is built before SetUp runs, so tzset there picks up this zone. A zone with
    // daylight saving is needed for the summer case to differ from the winter one.
    qvtest::CScopedEnv m_Tz{"TZ", "Europe/Berlin"};
    void SetUp() override { tzset(); }
    void TearDown() override { tzset(); }
};

TEST_F(DateTest, FormatUsesRawFields)
{
    // The fields are written as struct tm holds them: year 112 (2012) becomes "0112" and month 2
    // (March) becomes "02". Neither 1900 nor 1 is added, and a reader of this text must expect
    // that.
    tm t{};
    t.tm_year = 112; t.tm_mon = 2; t.tm_mday = 5; t.tm_hour = 14; t.tm_min = 7; t.tm_sec = 9; t.tm_isdst = -1;
    time_t when = mktime(&t);
    char text[32];
    FormatDateTime(&when, text);
    EXPECT_STREQ(text, "0112.02.05.14.07.09");
}

TEST_F(DateTest, RoundTripsInWinterAndSummer)
{
    for (int month : {0, 6}) // January, and July (daylight saving)
    {
        tm t{};
        // tm_isdst = -1 lets mktime decide whether daylight saving applies. The text carries no
        // such flag, so parsing has to work it out again; a fixed choice would put one of the two
        // months an hour off.
        t.tm_year = 124; t.tm_mon = month; t.tm_mday = 15; t.tm_hour = 12; t.tm_min = 30; t.tm_isdst = -1;
        time_t when = mktime(&t);
        char text[32];
        FormatDateTime(&when, text);
        time_t back = 0;
        ASSERT_TRUE(ParseDateTime(&back, text)) << text;
        EXPECT_EQ(back, when) << text;
    }
}

TEST_F(DateTest, ParseRefusesTextAndKeepsOutput)
{
    // The value marks the output as untouched: neither refused text nor a null pointer may
    // overwrite it.
    time_t out = 1234;
    EXPECT_FALSE(ParseDateTime(&out, "not a date"));
    EXPECT_FALSE(ParseDateTime(&out, nullptr));
    EXPECT_EQ(out, 1234);
    time_t now = 0;
    // The macro compares by reference, so now is read after the call has filled it, and the result
    // and the output must agree.
    EXPECT_EQ(GetCurrentDateTime(&now), now);
    char date[64];
    EXPECT_TRUE(FormatDateLocalized(&now, date));
    EXPECT_GT(std::strlen(date), 0u);
}

TEST(Guid, Is36CharactersAndUnique)
{
    // Dashes at 8, 13, 18 and 23 split the text into groups of 8, 4, 4, 4 and 12. Hex digits of
    // either case pass. The cast is needed because isxdigit is undefined for negative char values.
    auto wellFormed = [](const std::string& id) {
        if (id.size() != 36)
            return false;
        for (size_t i = 0; i < id.size(); ++i)
        {
            bool dash = i == 8 || i == 13 || i == 18 || i == 23;
            if (dash ? id[i] != '-' : !std::isxdigit(static_cast<unsigned char>(id[i])))
                return false;
        }
        return true;
    };
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i)
    {
        std::string id = qv::misc::GenerateGuidString();
        EXPECT_TRUE(wellFormed(id)) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 20u);
}

// A new profile's identifier is made in the middle of a game; the game's
// random draws (std::rand, seeded by the game or a test) go on as seeded.
TEST(Guid, LeavesTheSeededRandomDrawsAlone)
{
    // Both runs start from the same seed. The identifier is made after three draws, so a generator
    // that used or reseeded std::rand would change the five that follow.
    const auto draws = [](bool withGuid) {
        std::srand(12345);
        std::vector<int> out;
        for (int i = 0; i < 8; ++i)
        {
            if (withGuid && i == 3)
                qv::misc::GenerateGuidString();
            out.push_back(std::rand());
        }
        return out;
    };
    EXPECT_EQ(draws(true), draws(false));
}

TEST(Folders, ApplicationSupportFollowsXdg)
{
    {
        // An absolute path is taken as it is, with a slash added at the end.
        qvtest::CScopedEnv xdg("XDG_DATA_HOME", "/tmp/xdg-data");
        EXPECT_EQ(GetApplicationSupportFolder(), L"/tmp/xdg-data/");
    }
    {
        // A relative path is passed over in favour of the home folder. The bytes C3 A9 are UTF-8
        // for U+00E9, so the result also shows that the path is decoded and not widened byte by
        // byte.
        qvtest::CScopedEnv xdg("XDG_DATA_HOME", "relative/ignored");
        qvtest::CScopedEnv home("HOME", "/home/p\xC3\xA9ter");
        EXPECT_EQ(GetApplicationSupportFolder(), L"/home/p\u00E9ter/.local/share/");
    }
    {
        // Unlike the support folder, this one comes back as narrow text and without an added
        // slash.
        qvtest::CScopedEnv data("QV_DATA_DIR", "/srv/game-data");
        EXPECT_EQ(GetResourceFolder(), "/srv/game-data");
    }
}

TEST(Alerts, CapturedWithoutBlocking)
{
    std::vector<std::string> seen;
    // The hook refers to the local vector, so it has to be removed before the vector goes out of
    // scope.
    SetAlertCaptureHook([&](const std::string& caption, const std::string& message) { seen.push_back(caption + "|" + message); });
    ShowPlatformAlert("Lua Error", "bad thing");
    SetAlertCaptureHook(nullptr);
    EXPECT_EQ(seen, std::vector<std::string>{"Lua Error|bad thing"});
    // Headless without a hook: reported on stderr, control characters
    // escaped, and returns at once.
    qvtest::CScopedEnv driver("SDL_VIDEODRIVER", "offscreen");
    EXPECT_TRUE(qv::diag::message::IsHeadless());
    // The escape byte 0x1b and the carriage return 0x0d must appear as the visible text \x1b and
    // \x0d. Printable characters stay as they are, and one newline ends the report.
    testing::internal::CaptureStderr();
    ShowPlatformAlert("Message", "headless \x1b[2J\rover");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Message: headless \\x1b[2J\\x0dover\n");
}

class PushGlobalTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A new Lua state for each test, with a nested table, a number and a string to serve as
        // the steps of a path.
        L = luaL_newstate();
        luaL_openlibs(L);
        luaL_dostring(L, "a = { b = { c = 5 }, s = 'text' }");
    }
    void TearDown() override { lua_close(L); }
    lua_State* L = nullptr;
};

TEST_F(PushGlobalTest, FindsValuesByDottedName)
{
    struct Case { const char* name; bool found; };
    // The last two cases have a value in mid-path that isn't a table. Strings have a metatable in
    // Lua, so plain indexing would find "len" through a.s, and indexing the number at a.b.c would
    // raise an error. Both have to come back as not found.
    const Case cases[] = {{"math.floor", true}, {"a.b.c", true}, {"a", true}, {"math.nothing", false},
                          {"nothing.floor", false}, {"a.s.len", false}, {"a.b.c.d", false}};
    for (const Case& c : cases)
    {
        int top = lua_gettop(L);
        bool found = qv::lua::PushGlobalByPath(L, c.name);
        EXPECT_EQ(found, c.found) << c.name;
        // The stack must stay balanced: one value more when the name is found, and none when it
        // isn't, even if the path fails halfway.
        EXPECT_EQ(lua_gettop(L), top + (c.found ? 1 : 0)) << c.name;
        if (found)
            lua_pop(L, 1);
    }
    ASSERT_TRUE(qv::lua::PushGlobalByPath(L, "math.floor"));
    EXPECT_TRUE(lua_isfunction(L, -1));
    lua_pop(L, 1);
}

TEST_F(PushGlobalTest, LongPartsAreFine)
{
    // A part of 600 characters would not fit a small fixed buffer. It is tried as the last part,
    // where it is found, and as the first part, where no such global exists.
    std::string longName(600, 'x');
    luaL_dostring(L, ("t = { " + longName + " = 1 }").c_str());
    EXPECT_TRUE(qv::lua::PushGlobalByPath(L, ("t." + longName).c_str()));
    lua_pop(L, 1);
    EXPECT_FALSE(qv::lua::PushGlobalByPath(L, (longName + ".y").c_str()));
}

} // namespace
