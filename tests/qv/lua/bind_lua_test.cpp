// qv.lua from scripts: hosts made, bound, run and found by identifier; a
// collected host goes with its own registry entry only.
#include "BindingFixture.h"

#include "qv/lua/LentHosts.h"
#include "qv/lua/qvbind/CallLua.h"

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

// A host whose own script has it dropped and collected by the state that made
// it (through a host it reached by name) finishes that script on a whole
// host: bound calls made after the drop still work, and the host goes once the
// call into it has returned, with its identifier and what others kept of it.
// Both ways in: a script's Run and a call from bound code.
TEST_F(BindLua, AHostDroppedByItsOwnScriptGoesWhenItsCallReturns)
{
    // Run in the host "made": has its maker drop it, then goes on with bound calls.
    const char* const dropItself = R"lua(
        local maker = qv.lua.CLua.GetLua('maker')
        assert(maker.Run(std.string('made = nil collectgarbage() collectgarbage()')))
        assert(qv.lua.CLua.GetLua('maker').GetId().c_str() == 'maker')
        finished = std.string('after the drop').c_str()
    )lua";
    struct Way
    {
        const char* name;
        std::function<bool()> call;
    };
    const Way ways[] = {
        {"a script's Run", [this] {
             return static_cast<bool>(Run(R"lua(
                 local made = qv.lua.CLua.GetLua("made")
                 test.eq(made.Run(std.string("drop_itself()")), true)
                 test.expect_report("destroyed object of class qv.lua.CLua", function() return made.GetId end)
             )lua"));
         }},
        {"a call from bound code", [] {
             qv::lua::CLua* made = qv::lua::CLua::GetLua("made");
             return made && qvbind::CallLuaFunction<bool>(made, "drop_itself_and_answer", 0);
         }},
    };
    for (const Way& way : ways)
    {
        ASSERT_TRUE(Run(R"lua(
            maker = qv.lua.CLua("maker", false)
            qv.lua.BindQV(maker)
            assert(maker.Run(std.string("made = qv.lua.CLua('made', false) qv.lua.BindQV(made)")))
        )lua")) << way.name;
        qv::lua::CLua* made = qv::lua::CLua::GetLua("made");
        ASSERT_NE(made, nullptr) << way.name;
        ASSERT_TRUE(made->Run("function drop_itself() " + std::string(dropItself) +
                              " end function drop_itself_and_answer() drop_itself() return finished ~= nil end"))
            << way.name;

        EXPECT_TRUE(way.call()) << way.name;
        EXPECT_EQ(qv::lua::CLua::GetLua("made"), nullptr) << way.name << ": the host is gone after its call";
        EXPECT_TRUE(TakeReports().empty()) << way.name;
        EXPECT_TRUE(Run("maker = nil test.collect()")) << way.name;
    }
}

// Many objects lent for one host: each collection takes out exactly its own
// object, those still kept are the ones cleared when the host goes, and then
// nothing of the host is left in the list.
TEST_F(BindLua, ManyObjectsLentForOneHostAreForgottenOneByOne)
{
    auto main = std::make_unique<qv::lua::CLua>("main", false);
    ASSERT_TRUE(Run(R"lua(
        kept = {}
        for i = 1, 600 do kept[i] = qv.lua.CLua.GetLua("main") end
    )lua"));
    EXPECT_EQ(qv::lua::CountLentObjects(main.get()), 600u);
    ASSERT_TRUE(Run(R"lua(
        for i = 1, 600 do if i % 3 ~= 0 then kept[i] = nil end end
        test.collect()
        for i = 3, 600, 3 do test.eq(kept[i].GetId().c_str(), "main") end
    )lua"));
    EXPECT_EQ(qv::lua::CountLentObjects(main.get()), 200u);

    const void* gone = main.get();
    main.reset();
    EXPECT_EQ(qv::lua::CountLentObjects(gone), 0u);
    ASSERT_TRUE(Run(R"lua(
        local refused = 0
        for i = 3, 600, 3 do
          test.expect_report("destroyed object of class qv.lua.CLua", function() return kept[i].GetId end)
          refused = refused + 1
        end
        test.eq(refused, 200)
        kept = nil
        test.collect()
    )lua"));
}

} // namespace
