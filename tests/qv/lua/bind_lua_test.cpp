// qv.lua from scripts: hosts made, bound, run and found by identifier; a
// collected host goes with its own registry entry only.
#include "BindingFixture.h"

namespace {

class BindLua : public qvtest::BindingTest
{
};

TEST_F(BindLua, HostsMadeByScripts)
{
    EXPECT_TRUE(RunScript("tests/qv/lua/scripts/hosts.lua"));
    EXPECT_EQ(&Lua(), qv::lua::CLua::GetLua("binding_test")) << "a collected namesake took the fixture host's entry";
    EXPECT_EQ(nullptr, qv::lua::CLua::GetLua("tmp"));
}

TEST_F(BindLua, TheGameHostIsFoundFromEveryHost)
{
    qv::lua::CLua main("main", false);
    qv::lua::BindQV(main);
    EXPECT_TRUE(Run(R"(
        local main = qv.lua.CLua.GetLua("main")
        test.eq(main.GetId().c_str(), "main")
        assert(main.Run(std.string("seen_from_test = 1")))
    )"));
    EXPECT_TRUE(main.Run("assert(seen_from_test == 1)"));
}

} // namespace
