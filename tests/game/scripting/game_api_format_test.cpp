// The text helpers of the game API: FormatString and its checked directives,
// the text conversions and the class Time.
#include <gtest/gtest.h>

#include <string>

#include "GameApiFixture.h"
#include "game/scripting/GameApiFormat.h"

namespace {

// The text helpers are given literal inputs and their exact results are compared, mostly from Lua
// tables that pair each call with what it must give. FormatString returns a string object rather
// than a Lua string, so the scripts pass it through tostring before comparing. The length limit is
// tested by calling the native function directly, with one call through Lua to show that the
// binding keeps it.
class GameApiFormat : public gametest::GameApiTest
{
};

TEST_F(GameApiFormat, FormatStringFillsDirectivesInOrder)
{
    // Arguments are taken from left to right and spare ones are ignored, which is why the calls
    // with one number can pass two empty texts after it. Booleans print as 1 and 0, and fractions
    // are cut towards zero: 2.9 gives 2 and -2.9 gives -2.
    EXPECT_TRUE(Run(R"lua(
        local F = kd.FormatString
        test.cases({
          { F("%5s", "ab"), "   ab" },
          { F("%s", "ab"), "ab" },
          { F("%ls!", "wide"), "wide!" },
          { F("%.2s", "abc"), "ab" },
          { F("%03d", 7, "", ""), "007" },
          { F("%3d|", 7, "", ""), "  7|" },
          { F("%i%%", 50, "", ""), "50%" },
          { F("%d", true, "", ""), "1" },
          { F("%d", false, "", ""), "0" },
          { F("%d", 2.9, "", ""), "2" },
          { F("%d", -2.9, "", ""), "-2" },
          { F("%d: %s and %s", 4, "a", "b"), "4: a and b" },
          { F("%s has %d of %s %s", "Ann", 3, "5", "x"), "Ann has 3 of 5 x" },
          { F("%s", "x", 1, "y", "z"), "x" },
          { F("no directive", "x"), "no directive" },
          { F("", "x"), "" },
          { F("caf\195\169 %s", "\226\156\147"), "caf\195\169 \226\156\147" },
        }, function(c) test.eq(tostring(c[1]), c[2]) end)
    )lua"));
}

// Format texts come from data: a directive that does not suit its argument,
// or finds none left, is written as it stands (its argument is used up all
// the same, so the following directives keep their places).
TEST_F(GameApiFormat, FormatStringNeverMisreadsAnArgument)
{
    // In "%s|%s|%s" with 7, "a", "b", the first %s meets a number, so it is written out and the 7
    // is spent; "a" and "b" then fill their own places, giving "%s|a|b".
    EXPECT_TRUE(Run(R"lua(
        local F = kd.FormatString
        test.cases({
          { F("%d", "ab"), "%d" },
          { F("%s", 7, "a", "b"), "%s" },
          { F("%s|%s|%s", 7, "a", "b"), "%s|a|b" },
          { F("%s %s %s", "a"), "a %s %s" },
          { F("%x %p %n %c", 7, "a", "b"), "%x %p %n %c" },
          { F("%-5s|%s", "ab"), "%-5s|ab" },
          { F("%*d", 7, "", ""), "%*d" },
          { F("100%", "x"), "100%" },
          { F("50%%", "x"), "50%" },
          { F("%5", "x"), "%5" },
        }, function(c) test.eq(tostring(c[1]), c[2]) end)
    )lua"));
}

// The result holds at most 9999 characters, however it grows.
TEST_F(GameApiFormat, FormatStringCutsAt9999Characters)
{
    const std::wstring longText(12000, L'x');
    EXPECT_EQ(kd::FormatString(L"%s", longText).size(), 9999u);
    // The limit also holds for plain text with no directive in it.
    EXPECT_EQ(kd::FormatString(std::wstring(10005, L'a'), L"").size(), 9999u);
    // The width alone is too large for a 32-bit int, so it has to be bounded, not just parsed, for
    // the result to end at the limit.
    EXPECT_EQ(kd::FormatString(L"%999999999999d", 5, L"", L"").size(), 9999u);
    // 9990 characters and ten digits make 10000, one too many, so only the final 9 is lost.
    const std::wstring tail = kd::FormatString(std::wstring(9990, L'a') + L"%s", L"0123456789");
    EXPECT_EQ(tail, std::wstring(9990, L'a') + L"012345678");
    EXPECT_TRUE(Run("test.eq(kd.FormatString('%s', string.rep('y', 10050)).size(), 9999)"));
}

TEST_F(GameApiFormat, TextConversions)
{
    // Reading stops at the first character that does not fit, and values out of range stick at the
    // nearest limit instead of wrapping: 4294967297 would wrap to 1 in 32 bits but must give
    // 2147483647. In "0x10 010" the first number is 0 and ends at the x, so the second cannot be
    // read and is 0 as well.
    EXPECT_TRUE(Run(R"lua(
        test.cases({ { "12abc", 12 }, { "abc", 0 }, { "  -7", -7 }, { "", 0 }, { "010", 10 },
                     { "2147483647", 2147483647 }, { "-2147483648", -2147483648 },
                     { "2147483648", 2147483647 }, { "4294967297", 2147483647 },
                     { "-2147483649", -2147483648 }, { "99999999999999999999999", 2147483647 },
                     { "-99999999999999999999999", -2147483648 } },
          function(c) test.eq(kd.StringToInt(c[1]), c[2], c[1]) end)
        test.eq(kd.StringToFloat("1.5x"), 1.5)
        test.eq(kd.StringToFloat("x"), 0)
        -- Numbers in stored and data texts are decimal: a leading 0 or 0x
        -- makes no other base.
        test.cases({ { "", 0, 0 }, { "12", 12, 0 }, { "3 -4", 3, -4 }, { "10 010", 10, 10 }, { "0x10 010", 0, 0 } },
          function(c)
            local v = kd.StringToIntVector(c[1])
            test.eq(v.X, c[2], c[1] .. " x") test.eq(v.Y, c[3], c[1] .. " y")
          end)
        local f = kd.StringToFloatVector("1.5")
        test.eq(f.X, 1.5) test.eq(f.Y, 0)
        f = kd.StringToFloatVector("")
        test.eq(f.X, 0) test.eq(f.Y, 0)
        f.X = 2 -- a result belongs to the script
        test.eq(f.X, 2)
    )lua"));
}

TEST_F(GameApiFormat, TimeRecords)
{
    // StringToTime stores the fields as written, year 2012 and month 5, whereas GetCurrTime counts
    // years from 1900 and months from 0, so the two kinds of record cannot be compared directly.
    // The weekday is not worked out from the date: 17 May 2012 was a Thursday, yet tm_wday is 0.
    // Changing a's month leaves b alone, because each call gives its own record.
    EXPECT_TRUE(Run(R"lua(
        local fields = { "tm_sec", "tm_min", "tm_hour", "tm_mday", "tm_mon", "tm_year", "tm_wday" }
        local t = kd.Time()
        for _, name in ipairs(fields) do test.eq(t[name], 0, name) end
        test.cases({ { 3.9, 3 }, { -2.5, -2 }, { true, 1 }, { false, 0 } },
          function(c) t.tm_mon = c[1] test.eq(t.tm_mon, c[2], tostring(c[1])) end)
        t.tm_mon = 4
        test.expect_report("can't convert a variable to assign", function() t.tm_mon = "five" end)
        test.eq(t.tm_mon, 4, "after a refused text")

        local a = kd.StringToTime("2012 5 17 13 45 30")
        local want = { tm_year = 2012, tm_mon = 5, tm_mday = 17, tm_hour = 13, tm_min = 45, tm_sec = 30, tm_wday = 0 }
        for name, value in pairs(want) do test.eq(a[name], value, name) end
        local b = kd.StringToTime("2012 5 17 13 45 30")
        a.tm_mon = 9
        test.eq(b.tm_mon, 5, "another copy")
        local short = kd.StringToTime("2020 1")
        test.eq(short.tm_mday, 0, "a field the text does not give")

        -- Now, as the calendar gives it (years from 1900, months from 0).
        local now, clock = kd.GetCurrTime(), os.date("*t")
        test.eq(now.tm_year + 1900, clock.year)
        test.eq(now.tm_mon + 1, clock.month)
        test.eq(now.tm_mday, clock.day)
    )lua"));
}

} // namespace
