// Brick handles, the brick cursor and lists of handles as level scripts use
// them: over real bricks of a started level, with bricks killed and the
// level reset while scripts still hold what they took.
#include <gtest/gtest.h>

#include <new>

#include "SafeBrickFixture.h"

#include "game/scripting/GameApi.h"
#include "qv/lua/bind_qv.h"

namespace {

using leveltest::GoneLine;

class SafeBricksFromLua : public leveltest::SafeBrickLevel
{
protected:
    void SetUp() override
    {
        SafeBrickLevel::SetUp();
        A = AddBrick("a");
        B = AddBrick("b");
        C = AddBrick("c");
        Give("a", kd::CSafeBrick(A.get(), Level.get()));
        Give("b", kd::CSafeBrick(B.get(), Level.get()));
        Give("c", kd::CSafeBrick(C.get(), Level.get()));
        Out.Take();
    }
    void TearDown() override
    {
        A.reset();
        B.reset();
        C.reset();
        SafeBrickLevel::TearDown();
    }

    /// The list held by the scripts' global `name`, as the identifiers of its
    /// handles joined by commas ("_" for a handle without a brick).
    std::string Ids(const char* name)
    {
        qv::lua::CLua* lua = Level->GetScriptState();
        qvbind::CurrentHostScope scope(lua);
        lua_State* L = lua->GetLuaState();
        lua->PushRestrictedEnvironment();
        lua_getfield(L, -1, name);
        auto* record = static_cast<qvbind::i::ObjectRecord*>(lua_touserdata(L, -1));
        lua_pop(L, 2);
        if (!record || !record->Object)
            return "(no list)";
        std::string text;
        for (const kd::CSafeBrick& h : *static_cast<const kd::SafeBrickList*>(record->Object))
            text += (text.empty() ? "" : ",") + (h.GetId().empty() ? std::string("_") : h.GetId());
        return text;
    }

    boost::intrusive_ptr<kd::CBrick> A, B, C;
};

TEST_F(SafeBricksFromLua, ListOperationsGiveTheExpectedElements)
{
    struct Case
    {
        const char* code; // runs on l = {a, b, c}
        const char* ids;
    } cases[] = {
        {"", "a,b,c"},
        {"l.push_front(c)", "c,a,b,c"},
        {"l.push_back(a) l.push_back(a)", "a,b,c,a,a"},
        {"l.pop_back()", "a,b"},
        {"l.pop_front()", "b,c"},
        {"local p = l.begin() p.inc() local p2 = l.insert(p, c) p2.inc() assert(p2 == p)", "a,c,b,c"},
        {"l.insert(l._end(), 2, a)", "a,b,c,a,a"},
        {"l.insert(l.begin(), l.begin(), l._end())", "a,b,c,a,b,c"},
        {"l.insert(l._end(), l.rbegin(), l.rend())", "a,b,c,c,b,a"},
        {"local p = l.begin() p.inc() local q = l.erase(p) assert(q.value.IsExists())", "a,c"},
        {"assert(l.erase(l.begin(), l._end()) == l._end())", ""},
        {"l.assign(2, b)", "b,b"},
        {"l.assign(l.rbegin(), l.rend())", "c,b,a"},
        {"l.clear()", ""},
        {"l.resize(0)", ""},
        {"l.resize(5)", "a,b,c,_,_"},
        {"l.resize(4, a)", "a,b,c,a"},
        {"l.resize(2.9)", "a,b"},
        {"l.resize(true)", "a"},
        {"l.merge(l)", "a,b,c"},
        {"local m = SafeBrickVectorT(2, b) l.merge(m) assert(m.empty())", "a,b,c,b,b"},
        {"l.push_back(a) l.push_front(a) l.remove(a)", "b,c"},
        {"l.remove(SafeBrickVectorT(1).front())", "a,b,c"},
        {"l.reverse()", "c,b,a"},
        {"local o = SafeBrickVectorT(1, c) l.swap(o) assert(o.size() == 3)", "c"},
        // a count where a list is expected: a list of that many default handles, made for the call
        {"l.swap(3)", "_,_,_"},
        {"l.swap(true)", "_"},
        {"l.merge(2)", "a,b,c,_,_"},
        {"l.begin().value = c", "c,b,c"},
        {"local r = l.rbegin() r.inc() r.value = a", "a,a,c"},
        {"l = SafeBrickVectorT(l) l.pop_front()", "b,c"},
        {"l = SafeBrickVectorT(2)", "_,_"},
        {"l = SafeBrickVectorT(true, b)", "b"},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(Run("l = SafeBrickVectorT() l.push_back(a) l.push_back(b) l.push_back(c)\n" + std::string(c.code)))
            << c.code;
        EXPECT_EQ(Ids("l"), c.ids) << c.code;
    }
    EXPECT_EQ(Out.Take(), "");
    EXPECT_TRUE(Errors.Lines.empty()) << leveltest::Joined(Errors.Lines);
}

TEST_F(SafeBricksFromLua, PositionsAndCountsOfTheList)
{
    EXPECT_TRUE(Run("local e = SafeBrickVectorT()\n"
                    "assert(e.empty() and e.size() == 0 and e.max_size() == 357913941)\n"
                    "assert(e.begin() == e._end() and e.rbegin() == e.rend())\n"
                    "local l = SafeBrickVectorT() l.push_back(a) l.push_back(b)\n"
                    "assert(not l.empty() and l.size() == 2)\n"
                    "assert(not (l.begin() == l.rbegin()))\n"
                    "assert(not (l._end() == e._end()))\n"
                    "local r = l.rbegin() r.inc() r.inc() assert(r == l.rend())\n"
                    "local p = l.begin() p.inc() p.inc() assert(p == l._end()) p.dec() p.dec() assert(p == l.begin())\n"
                    "local f = l.front() l.begin().value = c assert(f.IsExists())\n"));
    EXPECT_TRUE(Errors.Lines.empty()) << leveltest::Joined(Errors.Lines);
}

TEST_F(SafeBricksFromLua, MisusesOfTheListAreRefusedAndLeaveItAsItWas)
{
    // Each of these would read or free what the list does not own, or
    // allocate billions of elements.
    struct Case
    {
        const char* code; // runs on l = {a, b}
        const char* ids;
    } misuses[] = {
        {"SafeBrickVectorT().front()", "a,b"},
        {"SafeBrickVectorT().back()", "a,b"},
        {"SafeBrickVectorT().pop_front()", "a,b"},
        {"SafeBrickVectorT().pop_back()", "a,b"},
        {"local v = l._end().value", "a,b"},
        {"l._end().value = a", "a,b"},
        {"local v = l.rend().value", "a,b"},
        {"l.erase(l._end())", "a,b"},
        {"local p = l._end() p.inc()", "a,b"},
        {"local p = l.begin() p.dec()", "a,b"},
        {"local p = l.begin() l.pop_front() local v = p.value", "b"},
        {"local p = l.begin() l.pop_front() l.insert(p, a)", "b"},
        {"local p = l.begin() l.pop_front() l.erase(p)", "b"},
        {"local p = l._end() l.erase(p, l.begin())", "a,b"},
        {"l.insert(SafeBrickVectorT()._end(), a)", "a,b"},
        {"l.resize(-1)", "a,b"},
        {"l.insert(l.begin(), 357913942, a)", "a,b"},
        {"local x = SafeBrickVectorT(-1)", "a,b"},
    };
    for (const Case& c : misuses)
    {
        ASSERT_TRUE(Run("l = SafeBrickVectorT() l.push_back(a) l.push_back(b)\n"
                        "local ok = pcall(function() " + std::string(c.code) + " end)\n"
                        "misused = not ok"))
            << c.code;
        EXPECT_TRUE(Run("assert(misused)")) << c.code;
        EXPECT_EQ(Ids("l"), c.ids) << c.code;
    }
    EXPECT_EQ(Out.Take(), "");
}

TEST_F(SafeBricksFromLua, WrongArgumentsAreReportedAndChangeNothing)
{
    struct Case
    {
        const char* code;
        const char* report;
    } cases[] = {
        {"l.push_back(nil)", "Can't match method to call"},
        {"l.push_back(l)", "Can't match method to call"},
        {"l.push_back()", "Can't match method to call"},
        {"local x = l[1]", "only string indexes"},
        {"local x = l.nothing", "unknown symbol"},
        {"local x = 2 + cur", "Can't match"},
        // Only a list or a count stands for a list.
        {"l.swap(a)", "Can't match method to call 'SafeBrickVectorT.swap'"},
        {"l.merge('x')", "Can't match method to call 'SafeBrickVectorT.merge'"},
    };
    Give("cur", kd::CSafeBrickIterator(Level.get()));
    for (const Case& c : cases)
    {
        Errors.Lines.clear();
        ASSERT_TRUE(Run("l = SafeBrickVectorT() l.push_back(a)\n" + std::string(c.code))) << c.code;
        EXPECT_TRUE(Errors.Contains(c.report)) << c.code << ": " << leveltest::Joined(Errors.Lines);
        EXPECT_EQ(Ids("l"), "a") << c.code;
    }
}

TEST_F(SafeBricksFromLua, TheCursorWalksAndAddsFromLua)
{
    Give("cur", kd::CSafeBrickIterator(Level.get()));
    EXPECT_TRUE(Run("assert(not cur.IsEnd())\n"
                    "local two = cur + 2 assert(not two.IsEnd())\n"
                    "assert((cur + 100).IsEnd() and not (cur + -1).IsEnd())\n"
                    "local n = 0 local w = cur + false while not w.IsEnd() do n = n + 1 w.Next() end assert(n == 3)\n"
                    "local t = cur + true t.Next() t.Next() assert(t.IsEnd()) t.Next() assert(t.IsEnd())\n"
                    "assert(not cur.IsEnd())\n"
                    // Counts beyond 32 bits go past the end too, never round to a step back.
                    "for _, n in ipairs({2^31, 2^32, 2^32 + 1, 2^53, 1e300, math.huge}) do\n"
                    "  assert((cur + n).IsEnd(), n)\n"
                    "end\n"
                    "for _, n in ipairs({-2^31, -2^32, -math.huge}) do\n"
                    "  local same = cur + n assert(not same.IsEnd(), n) same.Next() same.Next() same.Next()\n"
                    "  assert(same.IsEnd(), n)\n"
                    "end\n"));
    EXPECT_EQ(Out.Take(), "");
    EXPECT_TRUE(Errors.Lines.empty()) << leveltest::Joined(Errors.Lines);
}

TEST_F(SafeBricksFromLua, HandlesAndCursorsAreUsedAsTheirBricks)
{
    Give("cur", kd::CSafeBrickIterator(Level.get()));
    EXPECT_TRUE(Run("assert(a.GetId() == 'a' and a.IsExists())\n"
                    "a.SetPos(300, 200) a.SetHp(5)\n"
                    "assert(cur.GetId() == 'a') cur.Next() assert(cur.GetId() == 'b')\n"
                    "assert((cur + 1).GetId() == 'c')\n"
                    "local l = SafeBrickVectorT() l.push_back(c) assert(l.front().GetId() == 'c')\n"
                    "l.begin().value.SetHp(7)\n"));
    EXPECT_EQ(Out.Take(), "");
    EXPECT_FLOAT_EQ(A->GetPosition().X, 300.0f);
    EXPECT_FLOAT_EQ(A->GetPosition().Y, 200.0f);
    EXPECT_EQ(A->GetHp(), 5);
    EXPECT_EQ(C->GetHp(), 7);
    EXPECT_TRUE(Errors.Lines.empty()) << leveltest::Joined(Errors.Lines);
}

TEST_F(SafeBricksFromLua, ADestroyedBrickUsedFromLuaIsReportedWithItsIdAndOnlyThePlaceholderChanges)
{
    Give("cur", kd::CSafeBrickIterator(Level.get()) + 1);
    ASSERT_TRUE(Run("units = SafeBrickVectorT() units.push_back(b)"));
    const qv::misc::Vector<float> aPos = A->GetPosition(), cPos = C->GetPosition();
    Unlink(B.get());
    B.reset();

    struct Case
    {
        const char* code;
        std::string out;
    } cases[] = {
        {"assert(not b.IsExists())", ""},
        {"assert(b.GetId() == '')", GoneLine("b")},
        {"b.SetPos(1, 2)", GoneLine("b")},
        {"units.front().SetPos(3, 4)", GoneLine("b")},
        {"assert(cur.IsEnd()) assert(cur.GetId() == '')", GoneLine("b")},
        {"assert(SafeBrickVectorT(1).front().GetId() == '')", GoneLine()},
        {"local l = SafeBrickVectorT(1) l.front().SetHp(9)", GoneLine()},
    };
    for (const Case& c : cases)
    {
        EXPECT_TRUE(Run(c.code)) << c.code;
        EXPECT_EQ(Out.Take(), c.out) << c.code;
    }
    EXPECT_FLOAT_EQ(Placeholder->GetPosition().X, 3.0f);
    EXPECT_FLOAT_EQ(Placeholder->GetPosition().Y, 4.0f);
    EXPECT_EQ(Placeholder->GetHp(), 9);
    EXPECT_EQ(Placeholder->GetId(), "");
    EXPECT_EQ(A->GetPosition(), aPos);
    EXPECT_EQ(C->GetPosition(), cPos);
    EXPECT_EQ(Level->EnumBricks(), 2u);
    EXPECT_TRUE(Errors.Lines.empty()) << leveltest::Joined(Errors.Lines);
}

TEST_F(SafeBricksFromLua, AHandleIsNotFooledByANewBrickAtItsBricksAddress)
{
    // Built and destroyed in place, so the new brick has exactly the old one's address.
    alignas(kd::CBrick) unsigned char storage[sizeof(kd::CBrick)];
    kd::le::Brick d = Description("old");
    kd::CBrick* first = new (storage) kd::CBrick();
    ASSERT_TRUE(first->Init(d));
    Give("old", kd::CSafeBrick(first, Level.get()));
    first->~CBrick();
    d.Id = "new";
    kd::CBrick* second = new (storage) kd::CBrick();
    ASSERT_TRUE(second->Init(d));
    ASSERT_EQ(static_cast<void*>(first), static_cast<void*>(second));
    second->SetHp(1);

    EXPECT_TRUE(Run("assert(not old.IsExists()) old.SetHp(4) assert(old.GetId() == '')"));
    EXPECT_EQ(Out.Take(), GoneLine("old") + "last line repeated 1 more times\n"); // each use, the second counted
    EXPECT_EQ(second->GetHp(), 1);
    EXPECT_EQ(Placeholder->GetHp(), 4);
    Collect();
    second->~CBrick();
}

/// A Lua state with the engine and game APIs, as the game's main state has them.
struct GameState
{
    explicit GameState(const char* id) : Lua(id, false)
    {
        qv::lua::BindQV(Lua);
        kd::RegisterGameLuaApi(Lua);
    }
    /// Runs `code` as a chunk of the state; fails with the Lua error.
    ::testing::AssertionResult Run(const char* code)
    {
        qvbind::CurrentHostScope scope(&Lua);
        if (luaL_dostring(Lua.GetLuaState(), code) == 0)
            return ::testing::AssertionSuccess();
        std::string error = lua_tostring(Lua.GetLuaState(), -1);
        lua_pop(Lua.GetLuaState(), 1);
        return ::testing::AssertionFailure() << error;
    }
    /// Makes `value` (a copy owned by Lua) the global `name`.
    template <class T>
    void Give(const char* name, T value)
    {
        qvbind::CurrentHostScope scope(&Lua);
        qvbind::i::PushByValue(qvbind::CHost::GetCurrentHost(), Lua.GetLuaState(), std::move(value), false);
        lua_setglobal(Lua.GetLuaState(), name);
    }
    qv::lua::CLua Lua;
};

// Only the main state outlives a level: there the handles, lists and cursors
// a game script kept of a level that was reset or destroyed stay checked.
TEST_F(SafeBricksFromLua, HandlesOfAResetOrDestroyedLevelReportFalseInTheMainState)
{
    GameState main("safe_bricks_main");
    auto run = [&main](const char* code) { return main.Run(code); };
    main.Give("a", kd::CSafeBrick(A.get(), Level.get()));
    main.Give("cur", kd::CSafeBrickIterator(Level.get()));
    ASSERT_TRUE(run("u = kd.SafeBrickVectorT() u.push_back(a) u.push_back(a)\n"
                    "p = u.begin() cur.Next() ahead = cur + 1\n"
                    "assert(a.IsExists() and p.value.IsExists() and not cur.IsEnd() and not ahead.IsEnd())"));

    // Swept away with the level while the test still holds the bricks.
    Level->Clear();
    EXPECT_FALSE(kd::CBrick::IsExists(A.get()));
    EXPECT_TRUE(run("assert(not a.IsExists() and not u.front().IsExists() and not p.value.IsExists())\n"
                    "assert(cur.IsEnd() and ahead.IsEnd() and (cur + 1).IsEnd())\n"
                    "cur.Next() ahead.Next()"));
    // No level and no placeholder: a use as a brick is refused, never made.
    EXPECT_TRUE(run("a.SetHp(3) cur.SetHp(3)"));
    EXPECT_EQ(A->GetHp(), 1);
    EXPECT_EQ(B->GetHp(), 1);
    EXPECT_EQ(Out.Take(), GoneLine("a") + GoneLine("b"));
    Level->Init(*Campaign.GetLevel(0));
    EXPECT_TRUE(run("assert(not a.IsExists() and cur.IsEnd()) a.SetHp(3)"));
    EXPECT_EQ(A->GetHp(), 1);
    EXPECT_EQ(kd::CLevel::GetDummyBrick()->GetHp(), 3);
    EXPECT_EQ(Out.Take(), GoneLine("a"));
    // The level and its brick list are freed.
    Level.reset();
    EXPECT_TRUE(run("assert(not a.IsExists() and cur.IsEnd() and (cur + 3).IsEnd()) cur.Next()\n"
                    "u.remove(a) assert(u.empty())"));
    {
        qvbind::CurrentHostScope scope(&main.Lua);
        lua_gc(main.Lua.GetLuaState(), LUA_GCCOLLECT, 0);
    }
    EXPECT_EQ(Out.Take(), "");
}

// A game script's plain reference to a brick (from GetBrickTest of the level
// it reached) holds the brick: it acts on it after the brick has left play,
// and once the level is reset it is a destroyed object that gives its brick back.
TEST_F(SafeBricksFromLua, APlainReferenceInTheMainStateIsRefusedOnceTheLevelIsReset)
{
    GameState main("main");
    auto run = [&main](const char* code) { return main.Run(code); };
    {
        qvbind::CurrentHostScope scope(&main.Lua);
        qvbind::i::Result<kd::CLevel*>::Push(&main.Lua, main.Lua.GetLuaState(), Level.get());
        lua_setglobal(main.Lua.GetLuaState(), "level");
    }
    ASSERT_TRUE(run("kept = level.GetBrickTest('a') assert(kept.GetId() == 'a')"));
    const kd::CBrick* a = A.get();
    A->SetDead(true);
    A.reset();
    Frame();
    ASSERT_TRUE(kd::CBrick::IsExists(a)) << "the game script holds it";
    EXPECT_TRUE(run("kept.SetScore(9) assert(kept.GetScore() == 9 and kept.GetId() == 'a')"));
    EXPECT_TRUE(Errors.Lines.empty()) << leveltest::Joined(Errors.Lines);

    Level->Clear();
    EXPECT_FALSE(kd::CBrick::IsExists(a)) << "its reference gave the brick back";
    EXPECT_TRUE(run("assert(kept.GetId == nil)"));
    EXPECT_TRUE(Errors.Contains("Attempt to use a destroyed object of class")) << leveltest::Joined(Errors.Lines);
    EXPECT_EQ(Out.Take(), "");
}

// Bricks die while scripts hold handles, cursors, list positions, element
// references and moved cursors; every later use is checked (this runs under
// the address sanitizer, which would report any read of a freed brick or
// list entry).
TEST_F(SafeBricksFromLua, KillingBricksUnderHeldHandlesCursorsAndPositionsIsSafe)
{
    Give("cur", kd::CSafeBrickIterator(Level.get()));
    ASSERT_TRUE(Run("held = SafeBrickVectorT() held.push_back(a) held.push_back(b) held.push_back(c)\n"
                    "pos = held.begin() pos.inc()\n"
                    "elem = held.back()\n"
                    "cur.Next()\n"
                    "ahead = cur + 1\n"
                    "walkers = {} for i = 0, 3 do walkers[#walkers + 1] = cur + i end\n"));
    // b (the cursor's current brick) and c leave the level and are destroyed.
    Unlink(B.get());
    Unlink(C.get());
    B.reset();
    C.reset();
    ASSERT_TRUE(Run("assert(a.IsExists() and not b.IsExists() and not c.IsExists())\n"
                    "assert(not pos.value.IsExists() and not elem.IsExists())\n"
                    "assert(cur.IsEnd()) cur.Next() assert(cur.IsEnd())\n"
                    "assert(ahead.IsEnd()) ahead.Next()\n"
                    "assert((cur + 1).IsEnd())\n"
                    "for _, w in ipairs(walkers) do w.Next() local m = w + 2 m.Next() end\n"
                    "held.remove(b) assert(held.size() == 2)\n"));
    Collect();
    EXPECT_EQ(Out.Take(), "") << "IsExists, IsEnd and Next never report";
}

} // namespace
