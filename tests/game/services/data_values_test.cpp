/*
 * Checks how loosely written data text becomes ints, floats, bools and vectors, and when the
 * caller's default is used instead. The first test reads attributes through a parsed settings
 * group, the second hands text straight to the conversions. Both collect log lines meanwhile, so a
 * refused value is seen twice: as the default returned and as a line added.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/services/DataValues.h"
#include "qv/core/Settings.h"
#include "qv/diag/Log.h"

using namespace kd;

namespace {

// The observer captures this object's address, so the destructor has to take it off before `lines`
// is gone.
struct LogLines
{
    std::vector<std::string> lines;
    LogLines()
    {
        qv::diag::CLog::Instance().SetObserver(
            [this](const char*, int, const std::string& text) { lines.push_back(text); });
    }
    ~LogLines() { qv::diag::CLog::Instance().SetObserver(nullptr); }
};

// The group returned belongs to `s`, which must outlive its use.
const qv::core::CSettingsGroup& Element(qv::core::CSettings& s, const std::string& attributes)
{
    EXPECT_TRUE(s.LoadXmlFromString("<?xml version=\"1.0\"?><brick " + attributes + "/>"));
    return s.GetFirstChild();
}

} // namespace

TEST(DataValues, AbsentKeepsDefaultEmptyIsZeroNonNumberLogsAndKeepsDefault)
{
    LogLines log;
    qv::core::CSettings s;
    const auto& g = Element(s, "hp=\"7\" empty=\"\" bad=\"abc\" neg=\"-1\" big=\"4294967295\" oct=\"010\" "
                               "f=\"2.5\" partial=\"3x\" flag=\"true\" other=\"1\" pair=\"4 \" ");
    EXPECT_EQ(GetDataInt(g, "hp", 3), 7);
    EXPECT_EQ(GetDataInt(g, "missing", 3), 3);
    EXPECT_EQ(GetDataInt(g, "empty", 3), 0);
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(GetDataInt(g, "bad", 3), 3);
    // Stops the test here on a wrong count, since the next lines index the first entry.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("brick.bad"), std::string::npos);
    EXPECT_NE(log.lines[0].find("abc"), std::string::npos);
    // Text with a number in front is refused whole: "3x" gives the default 9, not 3, and adds the
    // second line.
    EXPECT_EQ(GetDataInt(g, "partial", 9), 9);
    EXPECT_EQ(log.lines.size(), 2u);

    // Both spellings of a 32-bit value, decimal only.
    EXPECT_EQ(GetDataUInt(g, "neg", 0), 4294967295u);
    EXPECT_EQ(GetDataUInt(g, "big", 0), 4294967295u);
    // The same 32 bits read as signed: 4294967295 becomes -1.
    EXPECT_EQ(GetDataInt(g, "big", 0), -1);
    EXPECT_EQ(GetDataInt(g, "oct", 0), 10);

    EXPECT_FLOAT_EQ(GetDataFloat(g, "f", 0), 2.5f);
    EXPECT_FLOAT_EQ(GetDataFloat(g, "bad", 1.5f), 1.5f);

    EXPECT_TRUE(GetDataBool(g, "flag", false));
    EXPECT_FALSE(GetDataBool(g, "other", true)); // only "true" is true
    EXPECT_TRUE(GetDataBool(g, "missing", true));
    EXPECT_TRUE(GetDataIntBool(g, "other", false));
    EXPECT_FALSE(GetDataIntBool(g, "empty", true));

    const auto v = GetDataVector(g, "pair", qv::misc::Vector<float>(8, 9));
    EXPECT_FLOAT_EQ(v.X, 4);
    // "4 " has no second number, so Y is 0 and not the default's 9.
    EXPECT_FLOAT_EQ(v.Y, 0);
    EXPECT_FLOAT_EQ(GetDataVector(g, "missing", qv::misc::Vector<float>(8, 9)).Y, 9);
    EXPECT_EQ(GetDataText(g, "bad", ""), "abc");
}

TEST(DataValues, LooseTextConversions)
{
    LogLines log;
    EXPECT_EQ(DataToInt("12", 0, "x"), 12);
    EXPECT_EQ(DataToInt("", 5, "x"), 0);
    EXPECT_EQ(DataToInt("1e3", 5, "chance"), 5);
    EXPECT_FLOAT_EQ(DataToFloat("1e3", 5, "chance"), 1000.0f);
    EXPECT_FLOAT_EQ(DataToFloat("nan", 5, "chance"), 5.0f);
    EXPECT_EQ(DataToUInt("-2", 0, "layer"), 4294967294u);
    // The two lines come from "1e3" read as an int and from "nan"; empty text and "-2" are
    // accepted silently.
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_NE(log.lines[0].find("chance"), std::string::npos);
}
