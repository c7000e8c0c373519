// Element references of brick lists played through a real level: the game
// runs on the shipped data set, a campaign file of the player's own is read
// and its level built with real bricks in the real physics world, and level
// scripts take elements from lists (their own lists and the lists of brick
// unions the level hands out) and then erase them. Every later use is a
// script error, never a read of freed memory (the test build runs under
// AddressSanitizer), and the level plays on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../LevelFixture.h"
#include "../RealGameRun.h"
#include "../e2e/UserCampaignFile.h"
#include "game/campaign/Campaign.h"
#include "game/play/world/Level.h"
#include "qv/lua/Lua.h"
#include "qv/lua/qvbind/Bind.h"
#include "support/ErrorReports.h"

namespace {

/// The player's campaign file, written with `script` as its level script
/// and a brick union "U".
std::string OwnCampaignFile(const std::string& script)
{
    gametest::UserCampaignFile own;
    own.Script = script;
    own.Union = "U";
    const std::string file = std::string(std::getenv("XDG_DATA_HOME")) + "/campaigns/my_bricks.tpk";
    EXPECT_TRUE(own.Write(file));
    return file;
}

/// The player's campaign level, built from the file written with `script`,
/// shown by a level widget and played frame by frame.
struct OwnLevel : gametest::CampaignLevel
{
    explicit OwnLevel(const std::string& script) : CampaignLevel(OwnCampaignFile(script), true) { Open(); }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
            gametest::StepLevelFrame(*Level);
    }
    /// Gives the level scripts `AsConst(list)`: the list as a constant list,
    /// whose positions are the const kinds (as a game script gets with __const).
    void OfferConstViews()
    {
        qv::lua::CLua* lua = Level->GetScriptState();
        ASSERT_NE(lua, nullptr);
        qvbind::CurrentHostScope scope(lua);
        lua_State* L = lua->GetLuaState();
        lua->PushRestrictedEnvironment();
        const char* code = "local c, k = __const, __cast return function(l) return c(k(l, SafeBrickVectorT)) end";
        ASSERT_EQ(luaL_loadstring(L, code), 0);
        ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
        lua_setfield(L, -2, "AsConst");
        lua_pop(L, 1);
    }
};

const char* const kDestroyed = "Attempt to use a destroyed object of class CSafeBrick";

// A campaign's one-line level script that once read freed memory: now one
// script error, no read of freed memory, and the level plays on.
const char* const kOneLine =
    "local v = SafeBrickVectorT() v.push_back(g_Level.GetBrick('b1')) local f = v.front() v.pop_back() f.GetId()";

TEST(LevelElementReferences, EveryErasureOfATakenElementIsAScriptErrorAndTheLevelPlaysOn)
{
    struct Outcome
    {
        std::string Case;
        size_t Destroyed;
        std::string Reports;
    };
    std::vector<Outcome> outcomes;
    size_t oneLineDestroyed = 0;
    std::string kept, last;
    unsigned bricksAfter = 0;
    std::vector<std::string> problems;
    ASSERT_NO_FATAL_FAILURE(gametest::RunRealGame(
        [&]() {
            leveltest::CapturedStderr err;
            ErrorReports reports;
            OwnLevel play(kOneLine);
            play.Frames(10);
            oneLineDestroyed = reports.Count(kDestroyed);
            play.OfferConstViews();

            const char* lists[] = {
                "local l = SafeBrickVectorT() l.push_back(g_Level.GetBrick('b1')) l.push_back(g_Level.GetBrick('b2'))"
                " l.push_back(g_Level.GetBrick('b3'))",
                "local l = g_Level.PrivateGetBrickUnion('U') if l.size() ~= 3 then Error('union of ' .. l.size()) end",
            };
            const char* ways[] = {"l.front()",        "l.back()",         "l.begin().value",
                                  "AsConst(l).begin().value", "l.rbegin().value", "AsConst(l).rbegin().value"};
            const char* erasures[] = {
                "while not l.empty() do l.pop_back() end",
                "while not l.empty() do l.pop_front() end",
                "while not l.empty() do l.erase(l.begin()) end",
                "l.erase(l.begin(), l._end())",
                "l.clear()",
                "l.remove(r)",
                "l.resize(0)",
                "l.assign(0, g_Level.GetBrick('b2'))",
                "local other = SafeBrickVectorT() l.swap(other) other.clear()",
                "local other = SafeBrickVectorT() other.merge(l) other.clear()",
            };
            for (const char* list : lists)
                for (const char* way : ways)
                    for (const char* erase : erasures)
                    {
                        const std::string code = std::string(list) + "\nlocal r = " + way + "\n" + erase + "\nr.GetId()";
                        reports.Texts.clear();
                        play.Level->RunLevelScript(code);
                        play.Frames(2);
                        outcomes.push_back({code, reports.Count(kDestroyed), reports.Joined()});
                    }

            // A reference stays the element while it exists: it shows a value
            // written in place, an assign over it, and follows it into another list.
            err.Take();
            play.Level->RunLevelScript(
                "local l = g_Level.PrivateGetBrickUnion('U') local f = l.front()\n"
                "l.begin().value = g_Level.GetBrick('b3') Error('written ' .. f.GetId())\n"
                "l.assign(2, g_Level.GetBrick('b2')) Error('assigned ' .. f.GetId())\n"
                "local other = SafeBrickVectorT() other.swap(l) l.clear() Error('swapped ' .. f.GetId())");
            play.Frames(2);
            kept = err.Take();
            play.Level->RunLevelScript("Error('still playing with ' .. g_Level.EnumBricks() .. ' bricks')");
            play.Frames(2);
            last = err.Take();
            bricksAfter = play.Level->EnumBricks();
        },
        qv::diag::LogError, problems));

    EXPECT_EQ(oneLineDestroyed, 1u) << "the one-line level script of the campaign file";
    ASSERT_EQ(outcomes.size(), 2u * 6u * 10u);
    for (const Outcome& o : outcomes)
        EXPECT_EQ(o.Destroyed, 1u) << o.Case << "\nreports: " << o.Reports;
    EXPECT_NE(kept.find("written b3\n"), std::string::npos) << kept;
    EXPECT_NE(kept.find("assigned b2\n"), std::string::npos) << kept;
    EXPECT_NE(kept.find("swapped b2\n"), std::string::npos) << kept;
    EXPECT_NE(last.find("still playing with 3 bricks"), std::string::npos) << last;
    EXPECT_EQ(bricksAfter, 3u);
}

} // namespace
