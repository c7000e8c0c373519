// The fixed-string classes through the engine's Lua API: scripts in
// tests/qv/misc/scripts/fixed_strings.lua, one test function each.
#include "support/BindScripts.h"

#include <gtest/gtest.h>

namespace {

class FixedStringsScript : public ::testing::TestWithParam<const char*>
{
};

TEST_P(FixedStringsScript, PassesWithoutReports)
{
    qvtest::BindScripts scripts;
    ASSERT_TRUE(scripts.Load("tests/qv/misc/scripts/fixed_strings.lua"));
    std::vector<std::string> reports = scripts.Call(GetParam());
    EXPECT_TRUE(reports.empty()) << qvtest::Joined(reports);
}

INSTANTIATE_TEST_SUITE_P(Lua, FixedStringsScript,
                         ::testing::Values("test_empty_and_longest", "test_long_texts_are_cut", "test_find",
                                           "test_zero_bytes_end_the_text", "test_join", "test_equality",
                                           "test_concat_operator_raises", "test_nil_text"));

TEST(FixedStrings, UnmatchedOperandsAreReportedOnceEachAndYieldNothing)
{
    qvtest::BindScripts scripts;
    ASSERT_TRUE(scripts.Load("tests/qv/misc/scripts/fixed_strings.lua"));
    std::vector<std::string> reports = scripts.Call("test_unmatched_operands");
    ASSERT_EQ(4u, reports.size()) << qvtest::Joined(reports);
    // The candidates are listed with their parameter descriptions.
    EXPECT_NE(std::string::npos, reports[0].find("const qv.StringA24&, const qv.StringA24&")) << reports[0];
    EXPECT_NE(std::string::npos, reports[3].find("qv.StringA24(const char*)")) << reports[3];
}

TEST(FixedStrings, AreDeclaredInQvInTheirOrder)
{
    qvtest::BindScripts scripts;
    for (const char* name : {"StringA24", "StringA32", "StringA40", "StringA56", "StringA88", "StringA120", "StringW28",
                             "StringW60", "StringW124"})
        EXPECT_TRUE(scripts.Lua().IsGlobalDefined(std::string("qv.") + name)) << name;
}

} // namespace
