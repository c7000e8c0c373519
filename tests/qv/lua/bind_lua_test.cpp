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

// A host that another host's script made, taken with GetLua here: once its
// maker collects it, what this state kept of it is refused as a destroyed
// object, never read. Kept answers of a host made by C++ alike.
TEST_F(BindLua, HostsFoundFromAnotherHostAreCheckedAfterTheirMakerDropsThem)
{
    EXPECT_TRUE(Run(R"lua(
        maker = qv.lua.CLua("maker", false)
        qv.lua.BindQV(maker)
        assert(maker.Run(std.string("made = qv.lua.CLua('made', false)")))
        kept = qv.lua.CLua.GetLua("made")
        test.eq(kept.GetId().c_str(), "made")
        kept_run = kept.Run
        assert(maker.Run(std.string("made = nil collectgarbage() collectgarbage()")))
        test.eq(qv.lua.CLua.GetLua("made"), nil)
    )lua"));
    EXPECT_TRUE(Run(R"lua(
        test.expect_report("destroyed object of class qv.lua.CLua", function() return kept.GetId end)
        test.eq(test.expect_report("destroyed object of class qv.lua.CLua", kept_run, std.string("x = 1")), nil)
    )lua"));

    {
        auto main = std::make_unique<qv::lua::CLua>("main", false);
        EXPECT_TRUE(Run(R"lua(game = qv.lua.CLua.GetLua("main") test.eq(game.GetId().c_str(), "main"))lua"));
    }
    EXPECT_TRUE(Run(R"lua(test.expect_report("destroyed object", function() return game.GetId end))lua"));
    EXPECT_TRUE(Run(R"lua(maker = nil kept = nil kept_run = nil game = nil test.collect())lua"));
}

} // namespace
