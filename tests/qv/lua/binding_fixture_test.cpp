// The binding tests' fixture itself: a Lua error or an untaken report fails a
// run; reports are taken in Lua where the case expects them.
#include "BindingFixture.h"

namespace {

class BindingFixture : public qvtest::BindingTest
{
};

TEST_F(BindingFixture, RunFailsOnLuaErrorsAndOnUntakenReports)
{
    EXPECT_TRUE(Run("test.eq(1 + 1, 2, 'sum')"));
    EXPECT_FALSE(Run("error('boom')"));
    EXPECT_FALSE(Run("test.eq('a', 'b', 'letters')"));
    EXPECT_FALSE(Run("std.abs('not a number')"));
    EXPECT_TRUE(RunAllowingReports("std.abs('not a number')"));
    EXPECT_EQ(1u, TakeReports().size());
}

TEST_F(BindingFixture, ReportsAreTakenInLua)
{
    EXPECT_TRUE(Run("test.expect_report('no one can be used', std.abs, 'x')"));
    EXPECT_TRUE(Run("test.eq(test.expect_no_report(std.abs, -2), 2)"));
    EXPECT_FALSE(Run("test.expect_report('no one can be used', std.abs, -2)"));
    EXPECT_FALSE(Run("test.expect_no_report(std.abs, 'x')"));
    EXPECT_FALSE(Run("test.cases({ { name = 'second', 2 } }, function(c) test.eq(c[1], 1) end)"));
}

} // namespace
