// Bound lists that scripts grow (the renderer's CRenderer.ResolutionsT stands
// for every list class): what a level script adds is paid for and held to its
// share of the script pool for as long as a list keeps it, across frames, and
// no script may give a count that asks for more than the pool could hold.
#include "BindingFixture.h"
#include "qv/lua/qvbind/KeptMemory.h"

#include <algorithm>
#include <string>

namespace {

// One element of the list: the heap block of its node, which holds a mode
// (three 32-bit fields) and two links.
constexpr size_t ModeNodeBytes = qvbind::i::HeapBlockBytes(12 + 2 * sizeof(void*));

class BoundContainers : public qvtest::BindingTest
{
protected:
    BoundContainers()
    {
        // The level offers the engine's namespaces to its bodies.
        lua_State* L = this->L();
        Lua().PushRestrictedEnvironment();
        lua_getglobal(L, "qv");
        lua_setfield(L, -2, "qv");
        lua_pop(L, 1);
    }
    ~BoundContainers() override
    {
        if (m_Body != LUA_NOREF)
            luaL_unref(L(), LUA_REGISTRYINDEX, m_Body);
    }

    /// Compiles a level body once; each Frame calls it again, as a level calls
    /// its update every frame: what it keeps in its globals stays.
    void LoadBody(const std::string& code)
    {
        if (m_Body != LUA_NOREF)
            luaL_unref(L(), LUA_REGISTRYINDEX, m_Body);
        m_Body = LUA_NOREF;
        const std::string text = "local n = ...\nlocal R = qv.graphics.CRenderer.ResolutionsT\n" + code;
        ASSERT_TRUE(Lua().LoadRestricted(text.data(), text.size(), "level"));
        m_Body = luaL_ref(L(), LUA_REGISTRYINDEX);
    }
    /// One frame with the argument n; the body answers how many elements its lists hold.
    /// @return false when the run failed (reported).
    bool Frame(long n, double* held, long instructionLimit = qv::lua::CLua::DefaultInstructionLimit)
    {
        lua_State* L = this->L();
        lua_rawgeti(L, LUA_REGISTRYINDEX, m_Body);
        lua_pushnumber(L, static_cast<lua_Number>(n));
        if (!Lua().CallRestricted(1, 1, instructionLimit))
            return false;
        *held = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return true;
    }

    int m_Body = LUA_NOREF;
};

struct Growth
{
    const char* Name;
    const char* Frame; // adds n elements to what the body keeps; answers the elements kept
};

// Each form of growth, frame after frame: with n = 0 the body lets go of everything.
const Growth Growths[] = {
    {"push_back", "if n == 0 then kept = nil return 0 end kept = kept or R() local m = R(1).front()\n"
                  "for i = 1, n do kept.push_back(m) end return kept.size()"},
    {"insert of n copies", "if n == 0 then kept = nil return 0 end kept = kept or R()\n"
                           "kept.insert(kept._end(), n, R(1).front()) return kept.size()"},
    {"resize", "if n == 0 then kept = nil return 0 end kept = kept or R() kept.resize(kept.size() + n) return kept.size()"},
    {"counted constructor and copies", "if n == 0 then kept = nil return 0 end kept = kept or {}\n"
                                       "kept[#kept + 1] = R(R(n)) local total = 0 for _, l in ipairs(kept) do total = total + l.size() end return total"},
    {"swap into a kept list", "if n == 0 then kept = nil return 0 end kept = kept or {}\n"
                              "local made = R(n) kept[#kept + 1] = R() kept[#kept].swap(made) made = nil\n"
                              "local total = 0 for _, l in ipairs(kept) do total = total + l.size() end return total"},
    {"merge into a kept list", "if n == 0 then kept = nil return 0 end kept = kept or R()\n"
                               "local made = R() made.assign(n, R(1).front()) kept.merge(made) return kept.size()"},
};

} // namespace

// A level body that adds 50,000 modes a frame to lists it keeps (a frame's
// instructions pay for about three times as many): refused with a report
// before its lists hold more than the bodies' share of the pool (three
// quarters of it), however the list grows; letting go gives the share back.
TEST_F(BoundContainers, GrowthIsHeldToTheBodiesShareAcrossFrames)
{
    const double share = static_cast<double>(qvbind::CHost::GetPoolSize() / 4 * 3);
    for (const Growth& growth : Growths)
    {
        LoadBody(growth.Frame);
        double held = 0;
        bool refused = false;
        for (int frame = 0; frame < 24 && !refused; ++frame)
        {
            refused = !Frame(50000, &held);
            EXPECT_TRUE(frame > 0 || !refused) << growth.Name << ": the share of what went before was not given back";
            EXPECT_LE(held * ModeNodeBytes, share) << growth.Name << " after frame " << frame;
        }
        EXPECT_TRUE(refused) << growth.Name;
        std::vector<std::string> reports = TakeReports();
        ASSERT_EQ(1u, reports.size()) << growth.Name;
        // Refused where the list grows, or where Lua next allocates once the lists hold the share.
        EXPECT_TRUE(reports[0].find("list: the elements would exceed what a level script may hold") != std::string::npos ||
                    reports[0].find("not enough memory") != std::string::npos)
            << growth.Name << ": " << reports[0];
        ASSERT_TRUE(Frame(0, &held)) << growth.Name;
        Collect();
    }
    // Everything given back: the engine's own scripts and the next body grow lists freely.
    EXPECT_TRUE(Run("local l = qv.graphics.CRenderer.ResolutionsT(500000) assert(l.size() == 500000)"));
    LoadBody(Growths[0].Frame);
    double held = 0;
    EXPECT_TRUE(Frame(60000, &held));
    EXPECT_EQ(60000, held);
    for (const std::string& r : TakeReports())
        ADD_FAILURE() << r;
}

// A list a body lets go of holds its charge until the collector takes it, and
// Lua 5.1 never collects when memory runs out: when the bodies' share has no
// room, the garbage is collected first and the room looked for again, so what
// was dropped is given back within the same run, to a list that grows and to
// Lua's own memory alike (a table whose last resize needs eight megabytes).
// Lua's own collector is held back, as it is while it has not yet come round.
TEST_F(BoundContainers, ADroppedListIsGivenBackWhenItsRoomIsNeeded)
{
    const double share = static_cast<double>(qvbind::CHost::GetPoolSize() / 4 * 3);
    const long dropped = static_cast<long>(share * 0.7 / ModeNodeBytes);
    const struct
    {
        const char* Name;
        const char* Then;
        double Answer;
    } cases[] = {
        {"a list grows", "local l = R(n) return l.size()", static_cast<double>(dropped)},
        {"Lua allocates", "local t = {} for i = 1, 400000 do t[i] = i end return #t", 400000},
    };
    for (const auto& c : cases)
    {
        LoadBody(std::string("coroutine.wrap(function() local l = R(n) end)()\n") + c.Then);
        double answer = 0;
        lua_gc(L(), LUA_GCSTOP, 0);
        EXPECT_TRUE(Frame(dropped, &answer, 100000000)) << c.Name; // lists that big are paid for by many frames
        lua_gc(L(), LUA_GCRESTART, 0);
        EXPECT_EQ(c.Answer, answer) << c.Name;
        for (const std::string& r : TakeReports())
            ADD_FAILURE() << c.Name << ": " << r;
        Collect();
    }
}

// A count is refused, with a message saying so, when what it asks for could
// not fit in the script pool: in any script, before anything is built.
TEST_F(BoundContainers, CountsBeyondWhatThePoolHoldsAreRefused)
{
    EXPECT_TRUE(Run(R"lua(
        local R = qv.graphics.CRenderer.ResolutionsT
        local l = R(1)
        local m = l.front()
        test.cases({
            {"count constructor", function() return R(2000000) end},
            {"count and value", function() return R(2000000, m) end},
            {"resize", function() l.resize(2000000) end},
            {"resize with a value", function() l.resize(2000000, m) end},
            {"assign", function() l.assign(2000000, m) end},
            {"insert", function() l.insert(l._end(), 2000000, m) end},
            {"string of a count", function() return std.string(40000000, "x") end},
            {"string resize", function() std.string("x").resize(40000000, "x") end},
            {"string append", function() std.string("x").append(40000000, "x") end},
            {"max_size", function() return R(357913941) end},
        }, function(case)
            local ok, message = pcall(case[2])
            assert(not ok, "accepted")
            assert(message:find("is more than a script may ask for (at most ", 1, true), message)
        end)
        assert(l.size() == 1, "the list is unchanged")
    )lua"));
}

// What bound calls make for a body that holds its whole share (here the
// records of a list's element that `front` hands out) is never taken from the
// pool's part for the engine's own scripts, nor kept on the heap's loans,
// which serve a call's C++ work only: such a call fails at once with Lua's
// out-of-memory error, raised once the call is done, which the body may
// catch; letting go gives everything back.
TEST_F(BoundContainers, BoundCallsPastTheShareKeepNothingOnTheHeapNorInTheEnginesPart)
{
    const size_t share = qvbind::CHost::GetPoolSize() / 4 * 3, margin = 1u << 20;
    // Everything the body needs once its share is full is made before.
    LoadBody("if n == 0 then hog, refs, fill, take, failure = nil, nil, nil, nil, nil return 0 end\n"
             "if n == 1 then\n"
             "  refs, hog, taken = {}, {}, 0 for i = 1, 400000 do refs[i] = false end\n"
             "  local list = R(1)\n"
             "  fill = function() for i = #hog + 1, #hog + 20000 do hog[i] = {i} end end\n"
             "  take = function() for i = 1, 20000 do taken = taken + 1 refs[taken] = list.front() end end\n"
             "  return 0\n"
             "end\n"
             "if n == 2 then return pcall(fill) and 1 or 0 end\n"
             "local ok, message = pcall(take)\n"
             "if not ok then failure = message end\n"
             "return failure and -taken or taken");
    double answer = 0;
    ASSERT_TRUE(Frame(1, &answer));
    int refusals = 0;
    for (int frame = 0; frame < 400 && refusals < 3; ++frame)
        if (Frame(2, &answer) && answer == 0)
            ++refusals;
    ASSERT_EQ(refusals, 3) << "the share never filled";
    const size_t filled = qvbind::CHost::GetPoolUsedBytes();
    EXPECT_LE(filled, share + margin);

    size_t mostUsed = filled, mostLent = 0;
    answer = 0;
    for (int frame = 0; frame < 100 && answer >= 0; ++frame)
    {
        ASSERT_TRUE(Frame(3, &answer)) << TakeReports()[0];
        mostUsed = std::max(mostUsed, qvbind::CHost::GetPoolUsedBytes());
        mostLent = std::max(mostLent, qvbind::CHost::GetLentBytes());
    }
    EXPECT_LT(answer, 0) << "the calls were never refused";
    // Refused within the first frame's 20,000, in what the share had left.
    EXPECT_LT(-answer, 20000) << "records were kept past the share";
    EXPECT_LE(mostUsed, filled + margin) << "bound calls took the engine's part of the pool";
    EXPECT_LE(mostLent, qvbind::CHost::GetPoolSize() / 16) << "records were kept on the heap's loans";
    lua_rawgeti(L(), LUA_REGISTRYINDEX, m_Body);
    lua_getfenv(L(), -1);
    lua_getfield(L(), -1, "failure");
    EXPECT_STREQ(lua_tostring(L(), -1), "not enough memory");
    lua_pop(L(), 3);

    // The engine's own scripts still have their part of the pool.
    EXPECT_TRUE(Run("local t = {} for i = 1, 20000 do t[i] = {i} end assert(#t == 20000)"));

    ASSERT_TRUE(Frame(0, &answer));
    Collect();
    EXPECT_LT(qvbind::CHost::GetLentBytes(), size_t(64) << 10);
    EXPECT_LT(qvbind::CHost::GetPoolUsedBytes(), filled / 4);
    for (const std::string& r : TakeReports())
        ADD_FAILURE() << r;
}
