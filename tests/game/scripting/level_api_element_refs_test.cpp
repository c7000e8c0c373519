// Element references of brick lists played through a real level: the game
// runs on the shipped data set, a campaign file of the player's own is read
// and its level built with real bricks in the real physics world, and level
// scripts take elements from lists (their own lists and the lists of brick
// unions the level hands out) and then erase them. Every later use is a
// script error, never a read of freed memory (the test build runs under
// AddressSanitizer), and the level plays on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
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

/// Plays the player's campaign level, without a level script, in the real
/// game: `play` gets it opened and two frames on, with what its scripts write
/// to the standard error stream and their reports captured.
void PlayOwnLevel(const std::function<void(OwnLevel&, leveltest::CapturedStderr&, ErrorReports&)>& play)
{
    std::vector<std::string> problems;
    ASSERT_NO_FATAL_FAILURE(gametest::RunRealGame(
        [&]() {
            leveltest::CapturedStderr err;
            ErrorReports reports;
            OwnLevel level("");
            level.Frames(2);
            play(level, err, reports);
        },
        qv::diag::LogError, problems));
}

/// What a level script said with Error('outcome: ...;'), or all it wrote when it said none.
std::string OutcomeIn(const std::string& text)
{
    const size_t at = text.find("outcome: ");
    return at == std::string::npos ? text : text.substr(at + 9, text.find(';', at) - at - 9);
}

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

// Cuts of part of a list, counts where a list is expected, and positions
// carried into another list, on a level script's own list and on a union's
// list of the real level: each element that goes takes what scripts hold of
// it, each that stays keeps it.
TEST(LevelElementReferences, PartsOfAListGoWithWhatIsHeldOfThemAndTheRestStays)
{
    struct Case
    {
        const char* code; // runs on l with three elements; r1, r2, r3 hold them; h is brick b3's handle
        const char* outcome;
    };
    // The outcome lists r1, r2 and r3: its element's place when it still
    // holds that brick, "=id" when it holds another, "x" when it is a
    // destroyed object; then what the case adds.
    const Case cases[] = {
        {"l.resize(1)", "1 x x"},
        {"l.resize(2, h)", "1 2 x"},
        {"l.resize(4, h)", "1 2 3"},
        {"l.assign(1, h)", "=b3 x x"},
        {"l.assign(2, h)", "=b3 =b3 x"},
        {"local q = l.begin() q.inc() q.inc() l.assign(l.begin(), q)", "1 2 x"},
        {"local p = l.begin() p.inc() local q = l.begin() q.inc() q.inc() l.erase(p, q)", "1 x 3"},
        {"local q = l.begin() q.inc() l.erase(l.begin(), q)", "x 2 3"},
        {"local p = l.begin() p.inc() extra = l.erase(p).value.GetId()", "1 x 3 b3"},
        {"l.swap(3) extra = l.size() .. tostring(l.front().IsExists() or l.back().IsExists())", "x x x 3false"},
        {"l.swap(true) extra = l.size()", "x x x 1"},
        {"l.merge(2) extra = l.size() .. tostring(l.back().IsExists())", "1 2 3 5false"},
        {"l.merge(l) l.merge(0) extra = l.size()", "1 2 3 3"},
        // positions hold their node into the other list, and walk it
        {"local p = l.begin() p.inc() local o = SafeBrickVectorT() o.swap(l)\n"
         "extra = p.value.GetId() p.inc() p.inc() extra = extra .. tostring(p == o._end()) .. l.size()",
         "1 2 3 b2true0"},
        {"local p = l.rbegin() local q = l.begin() local o = SafeBrickVectorT(1) o.merge(l) q.dec()\n"
         "extra = tostring(q == o.begin()) .. tostring(p == l.rend()) .. o.size()", "1 2 3 truetrue4"},
        {"local p = l.begin() local o = SafeBrickVectorT() o.swap(l) o.clear()\n"
         "extra = tostring(pcall(function() return p.value end))", "x x x false"},
    };
    const char* lists[] = {
        "local l = SafeBrickVectorT() l.push_back(g_Level.GetBrick('b1')) l.push_back(g_Level.GetBrick('b2'))"
        " l.push_back(g_Level.GetBrick('b3'))",
        "local l = g_Level.PrivateGetBrickUnion('U')",
    };
    const char* prologue =
        "local h = g_Level.GetBrick('b3')\n"
        "local ids = {} do local p = l.begin() while not (p == l._end()) do ids[#ids + 1] = p.value.GetId() p.inc() end end\n"
        "if table.concat(ids, ',') ~= 'b1,b2,b3' then Error('the list holds ' .. table.concat(ids, ',')) end\n"
        "local second = l.begin() second.inc()\n"
        "local held = {l.front(), second.value, l.back()}\n"
        "local extra\n";
    const char* epilogue =
        "\nlocal out = {}\n"
        "for i, r in ipairs(held) do\n"
        "  local ok, id = pcall(function() return r.GetId() end)\n"
        "  out[i] = not ok and 'x' or id == ids[i] and tostring(i) or '=' .. id\n"
        "end\n"
        "Error('outcome: ' .. table.concat(out, ' ') .. (extra and ' ' .. extra or '') .. ';')";
    std::vector<std::string> outcomes, reportsOf;
    ASSERT_NO_FATAL_FAILURE(PlayOwnLevel([&](OwnLevel& play, leveltest::CapturedStderr& err, ErrorReports& reports) {
        for (const char* list : lists)
            for (const Case& c : cases)
            {
                err.Take();
                reports.Texts.clear();
                play.Level->RunLevelScript(std::string(list) + "\n" + prologue + c.code + epilogue);
                play.Frames(2);
                outcomes.push_back(OutcomeIn(err.Take()));
                reportsOf.push_back(reports.Joined());
            }
    }));

    const size_t perList = sizeof cases / sizeof cases[0];
    ASSERT_EQ(outcomes.size(), 2 * perList);
    for (size_t n = 0; n < outcomes.size(); ++n)
    {
        const Case& c = cases[n % perList];
        const std::string what = std::string(lists[n / perList]) + "\n" + c.code;
        EXPECT_EQ(outcomes[n], c.outcome) << what;
        // one report for each use of a destroyed object, and no other use reported
        const size_t destroyed = static_cast<size_t>(std::count(c.outcome, c.outcome + std::strlen(c.outcome), 'x'));
        size_t reported = 0;
        for (size_t at = reportsOf[n].find("Attempt to use"); at != std::string::npos;
             at = reportsOf[n].find("Attempt to use", at + 1))
            ++reported;
        EXPECT_EQ(reported, destroyed) << what << "\n" << reportsOf[n];
    }
}

// Positions in a level script's lists and in a union's list of the real level
// follow their bricks through merges into lists that have positions of their
// own, both ways, between swaps, with the level's state collected between
// the steps; and 1,000 positions held at one brick while two lists are merged
// into each other 2,000 times, a fresh position taken in each list merged
// into, keep the chains of list nodes within the positions plus the lists.
TEST(LevelElementReferences, PositionsFollowTheirBricksThroughMergesOfListsWithPositions)
{
    const char* script =
        "CreateScript(function()\n"
        "  local function In(p, l) local n, at = 0, true\n"
        "    while not (p == l._end()) do\n"
        "      if n == l.size() or not pcall(p.inc) then at = false break end n = n + 1 end\n"
        "    for i = 1, n do p.dec() end return at end\n"
        "  local out = {}\n"
        "  local function say(ok) out[#out + 1] = ok and 'y' or 'n' end\n"
        "  local u, a, b = g_Level.PrivateGetBrickUnion('U'), SafeBrickVectorT(), SafeBrickVectorT()\n"
        "  a.push_back(g_Level.GetBrick('b3'))\n"
        "  local pu, pa, pu2 = u.begin(), a.begin(), u.begin() pu2.inc()\n"
        "  a.merge(u) pu2 = nil Wait(0)\n"
        "  say(u.empty() and a.size() == 4 and In(pu, a) and In(pa, a) and pu.value.GetId() == 'b1')\n"
        "  b.push_back(g_Level.GetBrick('b2')) local pb = b.begin()\n"
        "  b.merge(a) pa = nil Wait(0)\n"
        "  say(a.empty() and b.size() == 5 and In(pu, b) and In(pb, b))\n"
        "  u.swap(b) local pu3 = u.begin() Wait(0)\n"
        "  say(b.empty() and In(pu, u) and In(pb, u) and pu3 == pb)\n"
        "  a.push_back(g_Level.GetBrick('b1')) local qa = a.begin() a.merge(u) pb = nil Wait(0)\n"
        "  say(u.empty() and a.size() == 6 and In(pu, a) and In(pu3, a) and In(qa, a) and pu.value.GetId() == 'b1')\n"
        "  u.merge(a) Wait(0)\n"
        "  say(a.empty() and u.size() == 6 and In(pu, u) and In(qa, u) and pu3.value.GetId() == 'b2')\n"
        "  local x, y, held = SafeBrickVectorT(), SafeBrickVectorT(), {}\n"
        "  x.push_back(g_Level.GetBrick('b2')) for i = 1, 1000 do held[i] = x.begin() end\n"
        "  for k = 1, 1000 do\n"
        "    y.push_back(g_Level.GetBrick('b1')) local q = y.begin() y.merge(x) y.pop_front()\n"
        "    x.push_back(g_Level.GetBrick('b3')) q = x.begin() x.merge(y) x.pop_front()\n"
        "    if k % 100 == 0 then Wait(0) end\n"
        "  end\n"
        "  local ok = x.size() == 1 and y.empty()\n"
        "  for i, p in ipairs(held) do\n"
        "    ok = ok and p.value.GetId() == 'b2' and In(p, x)\n"
        "    if i % 100 == 0 then Wait(0) end\n"
        "  end\n"
        "  say(ok)\n"
        "  Error('outcome: ' .. table.concat(out) .. ';')\n"
        "end)";
    std::string outcome, reported;
    size_t before = 0, most = 0;
    ASSERT_NO_FATAL_FAILURE(PlayOwnLevel([&](OwnLevel& play, leveltest::CapturedStderr& err, ErrorReports& reports) {
        before = qvbind::i::LiveListChains();
        play.Level->RunLevelScript(script);
        for (int frame = 0; frame < 40; ++frame)
        {
            play.Frames(1); // then the level's state is collected whole
            lua_gc(play.Level->GetScriptState()->GetLuaState(), LUA_GCCOLLECT, 0);
            most = std::max(most, qvbind::i::LiveListChains());
        }
        outcome = OutcomeIn(err.Take());
        reported = reports.Joined();
    }));

    EXPECT_EQ(outcome, "yyyyyy");
    EXPECT_EQ(reported, "");
    // the held positions and a few others, the five lists and the level's own
    EXPECT_LE(most, before + 1000 + 5 + 16);
}
