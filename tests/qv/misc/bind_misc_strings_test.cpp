// The fixed-string classes through the engine's Lua API: scripts in
// tests/qv/misc/scripts/fixed_strings.lua, one test function each.
#include "qv/lua/BindingFixture.h"

#include <gtest/gtest.h>

namespace {

// Needs no declarations of its own; the parameter names the script function to run.
class FixedStringsScript : public qvtest::BindingTest, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(FixedStringsScript, Passes)
{
    // A script that fails to load ends the test here, since the function called next would not
    // exist.
    ASSERT_TRUE(RunScript("tests/qv/misc/scripts/fixed_strings.lua"));
    EXPECT_TRUE(Run(std::string(GetParam()) + "() test.collect()"));
}

// This list decides which script functions run, so a new one must be added here too.
INSTANTIATE_TEST_SUITE_P(Lua, FixedStringsScript,
                         ::testing::Values("test_empty_and_longest", "test_long_texts_are_cut", "test_find",
                                           "test_zero_bytes_end_the_text", "test_join", "test_equality",
                                           "test_concat_operator_raises", "test_unmatched_operands", "test_nil_text"));

class FixedStrings : public qvtest::BindingTest
{
};

TEST_F(FixedStrings, AreDeclaredInQv)
{
    // Unlike the geometry classes, these sit directly in qv, not in qv.misc.
    for (const char* name : {"StringA24", "StringA32", "StringA40", "StringA56", "StringA88", "StringA120", "StringW28",
                             "StringW60", "StringW124"})
        EXPECT_TRUE(Lua().IsGlobalDefined(std::string("qv.") + name)) << name;
}

} // namespace
