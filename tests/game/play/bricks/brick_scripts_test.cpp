// Brick hooks in a level's own Lua state with the shipped helpers, the
// collision handlers, and brick connections in a real physics world.
#include "LevelFixture.h"

#include <unistd.h>

#include <optional>

#include <box2d/box2d.h>

#include "BrickFixture.h"
#include "PlayfieldFixture.h"
#include "scripting/LevelApiFixture.h"
#include "game/play/bricks/BrickEffects.h"
#include "game/play/bricks/BrickScripts.h"
#include "game/play/bricks/SafeBrick.h"
#include "game/play/world/LevelLimits.h"
#include "game/play/world/Physics.h"
#include "qv/lua/Lua.h"
#include "qv/misc/GamePack.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

namespace {

using namespace leveltest;
typedef qv::misc::Vector<float> Vec;

class BrickScripts : public LevelFixture
{
protected:
    BrickScripts() : m_Cwd(std::string(qvtest::SourceDir()) + "/data/files") {}
    void SetUp() override
    {
        qv::misc::CGamePack::Reopen(nullptr);
        LevelFixture::SetUp();
        kd::physics::CPhysicsWorld::Instance().ResetWithWalls();
        Level->CreateScriptState();
        Level->StartStages();
        Keeper = Brick({"", "", ""}, "keeper", "", 0, Vec(800.0f, 600.0f)); // keeps the level in play
    }
    void TearDown() override
    {
        LevelFixture::TearDown();
        kd::physics::CPhysicsWorld::Instance().ResetWithWalls();
        qv::misc::CGamePack::Reopen(nullptr);
    }

    /// A brick of the level with the three script bodies (brick collision,
    /// ball collision, destroy).
    kd::BrickPtr Brick(const std::array<std::string, 3>& scripts, const std::string& id = "b1",
                       const std::string& tmpl = "", int state = 0, Vec pos = Vec(200.0f, 150.0f))
    {
        return bricktest::AddLevelBrick(*Level, id, tmpl, state, pos, scripts);
    }

    kd::BrickPtr Keeper;
    CapturedErrors Errors;
    CapturedStderr Out;

    std::string TakeOut() { return Out.Take(); }

private:
    qvtest::ScopedWorkingDirectory m_Cwd;
};

TEST_F(BrickScripts, HooksAreNamedPerBrickWithOneNumberAndTheCounterMovesOnlyForBricksWithScripts)
{
    const int32_t n = kd::GetBrickScriptCounter();
    auto both = Brick({"", "x = 1", "y = 2"});
    EXPECT_EQ(both->GetHookName(0), "");
    EXPECT_EQ(both->GetHookName(1), "brick_script" + std::to_string(n) + "_ballcoll");
    EXPECT_EQ(both->GetHookName(2), "brick_script" + std::to_string(n) + "_destroy");
    auto none = Brick({"", "", ""});
    EXPECT_EQ(kd::GetBrickScriptCounter(), n + 1);
    auto bricks = Brick({"z = 3", "", ""});
    EXPECT_EQ(bricks->GetHookName(0), "brick_script" + std::to_string(n + 1) + "_brickcoll");
    EXPECT_EQ(kd::GetBrickScriptCounter(), n + 2);
    EXPECT_EQ(kd::MakeBrickScriptName(12, "_destroy"), "brick_script12_destroy");
    EXPECT_TRUE(Errors.Lines.empty()) << Joined(Errors.Lines);
}

TEST_F(BrickScripts, CollisionHooksRunAFrameLaterWithTheBrickAndTheOtherObject)
{
    auto a = Brick({"Error('touched ' .. self.GetId() .. ' by ' .. brick.GetId())",
                    "Error('ball on ' .. self.GetId() .. ' ' .. tostring(ball))", ""}, "a");
    auto b = Brick({"", "", ""}, "b", "", 0, Vec(400.0f, 150.0f));
    a->OnBrickCollision(b.get());
    a->OnBallCollision(nullptr);
    EXPECT_EQ(TakeOut(), "") << "the collision hooks wait one frame";
    Frame();
    EXPECT_EQ(TakeOut(), "touched a by b\nball on a nil\n");
    EXPECT_TRUE(Errors.Lines.empty()) << Joined(Errors.Lines);
}

TEST_F(BrickScripts, ADeadBrickStillRunsItsBallHookButNotItsBrickHook)
{
    auto a = Brick({"Error('brick hook')", "Error('ball hook')", ""});
    a->SetDead(true);
    a->OnBallCollision(nullptr);
    a->OnBrickCollision(Keeper.get());
    Frame();
    EXPECT_EQ(TakeOut(), "ball hook\n");
}

TEST_F(BrickScripts, AHookThatOutlivesItsBrickInPlayStillActsOnItsBrick)
{
    // The hook holds its brick: out of play, the brick is still the hook's
    // brick, for its handles too, while the level no longer lists it. The
    // sanitizer build checks that nothing reads freed memory meanwhile.
    auto a = Brick({"", "kept = g_Level.GetBrick('gone') Wait(0) Wait(0) "
                        "self.SetHp(2) kept.SetScore(77) "
                        "Error(self.GetId() .. ' ' .. self.GetHp() .. ' ' .. self.GetScore() .. ' ' .. "
                        "tostring(g_Level.IsBrickExists(self)) .. ' ' .. "
                        "tostring(g_Level.IsBrickExists(self.GetId())) .. ' ' .. tostring(kept.IsExists()) .. "
                        "' at ' .. math.floor(self.GetPos().X + 0.5) .. ',' .. math.floor(self.GetPos().Y + 0.5))",
                    "Error('destroyed ' .. self.GetId())"},
                   "gone");
    a->OnBallCollision(nullptr);
    a->SetDead(true);
    const kd::CBrick* watched = a.get();
    const kd::CSafeBrick handle(a.get(), Level.get());
    a.reset(); // only the level and the hook's brick hold it now
    Frame();   // removed; the destroy hook still sees it
    EXPECT_EQ(TakeOut(), "destroyed gone\n");
    EXPECT_EQ(Level->EnumBricks(), 1u);
    ASSERT_TRUE(kd::CBrick::IsExists(watched)) << "the waiting hook holds it";
    EXPECT_TRUE(handle.IsExists());
    EXPECT_TRUE(watched->HasLeftLevel());
    Frame();
    Frame();
    // Out of the world, it is still where it left from.
    EXPECT_EQ(TakeOut(), "gone 2 77 true false true at 200,150\n");
    EXPECT_TRUE(Errors.Lines.empty()) << Joined(Errors.Lines);
    EXPECT_EQ(Level->EnumDyingBricks(), 0u);
    // Once the ended hook is collected nothing holds the brick: it is
    // destroyed, and its handle says so.
    Frame();
    CollectLevelState(Level->GetScriptState());
    EXPECT_FALSE(kd::CBrick::IsExists(watched));
    EXPECT_FALSE(handle.IsExists());
    EXPECT_EQ(handle.GetBrick(), kd::CLevel::GetDummyBrick());
    EXPECT_EQ(TakeOut(), "Trying to use destroyed or invalid brick! Brick id = \"gone\"\n");
    // The game goes on with the next script.
    auto next = Brick({"", "Error('alive')", ""}, "next");
    next->OnBallCollision(nullptr);
    Frame();
    EXPECT_EQ(TakeOut(), "alive\n");
}

// A level script kills 300 bricks together, each with a destroy hook that
// never ends. All the script work of a frame shares one budget: the first
// hook spends it and is stopped, the other hooks of that frame are not run,
// one report is made and no thread is left waiting; the next frame's script
// threads and hooks run as usual.
TEST_F(BrickScripts, SpinningDestroyHooksShareTheFramesBudgetAndTheNextFrameRuns)
{
    lua_State* L = Level->GetScriptState()->GetLuaState();
    std::vector<kd::BrickPtr> spinning;
    for (int i = 0; i < 300; ++i)
        spinning.push_back(Brick({"", "", "while true do end"}, "s" + std::to_string(i), "", kd::CBrick::PhysicalStatic,
                                 Vec(20.0f + 7.0f * static_cast<float>(i % 100), 300.0f + 30.0f * static_cast<float>(i / 100))));
    auto later = Brick({"", "", "Error('destroyed ' .. self.GetId())"}, "later", "", kd::CBrick::PhysicalStatic,
                       Vec(600.0f, 500.0f));
    lua_gc(L, LUA_GCCOLLECT, 0);
    const int kilobytesBefore = lua_gc(L, LUA_GCCOUNT, 0);
    Level->RunLevelScript("for i = 0, 299 do g_Level.GetBrick('s' .. i).SetDead(true) end\n"
                          "while true do Wait(0) Error('frame') end");
    Frame(); // the 300 hooks start
    EXPECT_EQ(TakeOut(), "frame\n");
    size_t stops = 0;
    for (const std::string& line : Errors.Lines)
        stops += line.rfind("report: script stopped", 0) == 0;
    EXPECT_EQ(1u, stops) << Joined(Errors.Lines);
    EXPECT_FALSE(Errors.Contains("script not run")) << Joined(Errors.Lines);
    EXPECT_EQ(2u, Level->EnumBricks()) << "the 300 bricks leave the level all the same"; // the keeper and "later"
    Errors.Lines.clear();

    later->SetDead(true);
    Frame();
    EXPECT_EQ(TakeOut(), "frame\ndestroyed later\n");
    EXPECT_TRUE(Errors.Lines.empty()) << Joined(Errors.Lines);
    // What the hooks held is given back: no thread of theirs waits on (the
    // second collection frees the records the first one finalized).
    spinning.clear();
    Frame();
    lua_gc(L, LUA_GCCOLLECT, 0);
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_LT(lua_gc(L, LUA_GCCOUNT, 0), kilobytesBefore + 64);
}

// The level's first report shows its box, which the player reads for longer
// than the frame's script budget lasts, in the middle of the frame's
// threads. That time is no script's: what the frame runs after the threads
// (the destroy hook of the brick the failing thread killed) still has the
// budget the scripts left, and runs in that frame.
TEST_F(BrickScripts, AReportBoxReadForLongerThanTheFramesBudgetLeavesTheFramesLaterHooksTheirTurn)
{
    auto later = Brick({"", "", "Error('destroyed ' .. self.GetId())"}, "later", "", kd::CBrick::PhysicalStatic,
                       Vec(600.0f, 500.0f));
    const std::vector<std::string> boxes = FrameWithAReportBoxReadLong("Wait(0)\n"
                                                                       "g_Level.EnumBricks(1, 2, 3)\n"
                                                                       "Error('went on')\n"
                                                                       "g_Level.GetBrick('later').SetDead(true)");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("Lua Error: [string \"level_init\"]:2: Can't match method to call", 0), 0u) << boxes[0];
    // Nothing put off: no "script not run" report on standard error.
    EXPECT_EQ(TakeOut(), "went on\ndestroyed later\n");
}

// One frame's threads, run together: a member the level does not have is
// reported by the binding, and Lua's error for calling the nil it gave, at
// that place, is not reported again. The same error of a member of that
// name at another place is another error of the script, reported: on
// another line of the level script, and on the same line of a ball hook.
TEST_F(BrickScripts, ANilValueErrorIsLeftOutOnlyAtThePlaceOfTheBindingsReport)
{
    const int32_t number = kd::GetBrickScriptCounter();
    auto hooked = Brick({"", "local t = {} t.NoSuchField(1)", ""}, "hooked");
    Level->RunLevelScript("CreateScript(function() Wait(0) g_Level.NoSuchField(1) end)\n"
                          "CreateScript(function() Wait(0) local t = {} t.NoSuchField(1) end)");
    hooked->OnBallCollision(nullptr); // its thread comes after the level's
    Errors.Lines.clear();
    Frame();
    const std::string nil = "attempt to call field 'NoSuchField' (a nil value)";
    const std::vector<std::string> expected = {
        "[string \"level_init\"]:1: MetaOperatorIndex: error - unknown symbol NoSuchField.",
        "[string \"level_init\"]:2: " + nil,
        "[string \"" + kd::MakeBrickScriptName(number, "_ballcoll") + "\"]:1: " + nil,
    };
    const std::vector<std::string> reports = Errors.Reports();
    ASSERT_EQ(reports.size(), expected.size()) << Joined(reports);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(reports[i].rfind(expected[i], 0), 0u) << reports[i];
}

// Ten ball hooks that never end, started together: they run on in the script
// threads of the next frames, which share each frame's budget. Each frame
// stops the hook that spent it with one report and puts the rest off; the
// frames drain them, and then the level's hooks run as before.
TEST_F(BrickScripts, SpinningCollisionHooksAreStoppedOneReportAFrameUntilNoneIsLeft)
{
    std::vector<kd::BrickPtr> spinning;
    for (int i = 0; i < 10; ++i)
        spinning.push_back(Brick({"", "while true do end", ""}, "s" + std::to_string(i), "", kd::CBrick::PhysicalStatic,
                                 Vec(20.0f + 50.0f * static_cast<float>(i), 300.0f)));
    for (auto& brick : spinning)
        brick->OnBallCollision(nullptr);
    int frames = 0;
    for (; frames < 20; ++frames)
    {
        Errors.Lines.clear();
        Frame();
        size_t stops = 0;
        for (const std::string& line : Errors.Lines)
            stops += line.rfind("report: ", 0) == 0;
        ASSERT_LE(stops, 1u) << "frame " << frames << ": " << Joined(Errors.Lines);
        if (stops == 0)
            break;
    }
    EXPECT_EQ(10, frames); // each frame stops one
    auto later = Brick({"", "Error('ball on ' .. self.GetId())", ""}, "later", "", kd::CBrick::PhysicalStatic,
                       Vec(600.0f, 500.0f));
    later->OnBallCollision(nullptr);
    Frame();
    EXPECT_EQ(TakeOut(), "ball on later\n");
    EXPECT_TRUE(Errors.Lines.empty()) << Joined(Errors.Lines);
}

// The level's script threads are all taken by threads that wait for good;
// then a brick with a ball hook is hit thousands of times in a frame (as a
// pile of balls would hit it). Each start of the hook is refused with its report, and each
// report is charged to the frame's budget as the scripts' work, until the
// reports have spent it: the next start is refused without running, with
// the one report that says so, and the rest of the frame's starts without a
// word. The next frame has a budget again.
TEST_F(BrickScripts, RefusedHookStartsSpendTheFramesBudgetAndTheNextIsRefusedWithItsOneReport)
{
    auto hooked = Brick({"", "Error('ball hook ran')", ""}, "hooked");
    Level->RunLevelScript("while pcall(CreateScript, function() Wait(1e9) end) do end Wait(1e9)");
    Frame();
    ASSERT_TRUE(Errors.Lines.empty()) << Joined(Errors.Lines);
    const std::string refused = "the level already holds 5000 script threads; " + hooked->GetHookName(1) +
                                " is not started";
    const std::string putOff = "script not run: the scripts before it spent what they may run at once";
    size_t starts = 0;
    while (starts < 20000 && (Errors.Lines.empty() || Errors.Lines.back().find(putOff) == std::string::npos))
    {
        hooked->OnBallCollision(nullptr);
        ++starts;
    }
    std::vector<std::string> made = Errors.Reports();
    ASSERT_FALSE(made.empty());
    ASSERT_TRUE(made.back().find(putOff) != std::string::npos)
        << starts << " starts, and no report of the spent budget";
    EXPECT_EQ(made.size(), starts) << "a start without its report";
    EXPECT_GT(starts, 1000u);
    for (size_t i = 0; i + 1 < made.size(); ++i)
        ASSERT_NE(made[i].find(refused), std::string::npos) << i << ": " << made[i];
    for (int i = 0; i < 100; ++i)
        hooked->OnBallCollision(nullptr);
    EXPECT_EQ(Errors.Reports().size(), starts) << "the budget's refusal was said again";

    Errors.Lines.clear();
    Frame();
    hooked->OnBallCollision(nullptr);
    made = Errors.Reports();
    ASSERT_EQ(made.size(), 1u) << Joined(made);
    EXPECT_NE(made[0].find(refused), std::string::npos) << made[0];
    EXPECT_EQ(TakeOut(), "");
}

TEST_F(BrickScripts, TheBallHookHoldsItsBallAfterTheBallIsGone)
{
    auto a = Brick({"", "Wait(0) Error('ball at speed ' .. ball.GetSpeed() .. ' on ' .. self.GetId())", ""}, "a");
    boost::intrusive_ptr<ProbeBall> ball(new ProbeBall("ball"));
    a->OnBallCollision(ball.get());
    ball.reset(); // only the hook's ball holds it now
    Frame();
    Frame();
    EXPECT_EQ(TakeOut(), "ball at speed 0 on a\n");
    EXPECT_TRUE(Errors.Lines.empty()) << Joined(Errors.Lines);
}

TEST_F(BrickScripts, ABodyThatTriesToCloseItsFunctionDoesNotCompileAndRunsNothing)
{
    unlink("/tmp/brick_scripts_test");
    const std::string hostile = "end os.execute(\"touch /tmp/brick_scripts_test\") function y()";
    auto a = Brick({hostile, hostile, hostile});
    EXPECT_FALSE(Errors.Lines.empty()) << "the failed compile is logged";
    EXPECT_FALSE(a->GetHookName(2).empty()) << "the name is kept";
    Errors.Lines.clear();
    a->OnBallCollision(nullptr);
    a->OnBrickCollision(Keeper.get());
    for (int i = 0; i < 3; ++i)
        Frame();
    EXPECT_NE(0, access("/tmp/brick_scripts_test", F_OK));
    EXPECT_EQ(TakeOut(), "");
}

TEST_F(BrickScripts, RestrainedBricksDieOnBrickAndWallContact)
{
    auto slide = Brick({"", "", ""}, "s", "", kd::CBrick::PhysicalRestrainMovement);
    auto free = Brick({"", "", ""}, "f", "", kd::CBrick::PhysicalDynamic, Vec(400.0f, 150.0f));
    free->OnBrickCollision(slide.get());
    free->OnSideCollision();
    EXPECT_FALSE(free->IsDead());
    slide->OnBrickCollision(free.get());
    EXPECT_TRUE(slide->IsDead());
    auto wall = Brick({"", "", ""}, "w", "", kd::CBrick::PhysicalRestrainMovement, Vec(600.0f, 150.0f));
    wall->OnSideCollision();
    EXPECT_TRUE(wall->IsDead());
}

TEST_F(BrickScripts, EdgePointsFollowTheShape)
{
    auto box = Brick({"", "", ""}, "box");                                                  // 50 x 26 at (200, 150)
    auto circle = Brick({"", "", ""}, "circle", "shape=\"2\"", 0, Vec(400.0f, 150.0f));   // diameter 50
    auto triangle = Brick({"", "", ""}, "tri", "shape=\"1\"", 0, Vec(600.0f, 150.0f)); // apex up
    const struct { kd::CBrick* brick; Vec p; bool found; Vec edge; } table[] = {
        {box.get(), Vec(300.0f, 150.0f), true, Vec(225.0f, 150.0f)},
        {box.get(), Vec(200.0f, 50.0f), true, Vec(200.0f, 137.0f)},
        {box.get(), Vec(210.0f, 155.0f), false, Vec()}, // inside: no crossing
        {circle.get(), Vec(400.0f, 250.0f), true, Vec(400.0f, 175.0f)},
        {triangle.get(), Vec(600.0f, 300.0f), true, Vec(600.0f, 150.0f + triangle->GetBody().GetHeight() / 3.0f)},
    };
    for (const auto& row : table)
    {
        Vec edge;
        ASSERT_EQ(kd::FindBrickEdgePoint(*row.brick, row.p, edge), row.found) << row.brick->GetId();
        if (!row.found)
            continue;
        EXPECT_NEAR(edge.X, row.edge.X, 0.01f) << row.brick->GetId();
        EXPECT_NEAR(edge.Y, row.edge.Y, 0.01f) << row.brick->GetId();
    }
}

size_t Links(const kd::CBrick& b)
{
    size_t n = 0;
    for (auto it = b.GetEffects(); !it.AtEnd(); it.Next())
        n += dynamic_cast<kd::CBrickConnectionEffect*>(it.Get()) != nullptr;
    return n;
}

TEST_F(BrickScripts, ConnectJoinsUnlessBothAreStatic)
{
    kd::physics::CPhysicsWorld& world = kd::physics::CPhysicsWorld::Instance();
    auto s1 = Brick({"", "", ""}, "s1", "", kd::CBrick::PhysicalStatic);
    auto s2 = Brick({"", "", ""}, "s2", "", kd::CBrick::PhysicalStatic, Vec(300.0f, 150.0f));
    s1->Connect(s2.get(), false);
    s1->Connect(s2.get(), true);
    EXPECT_EQ(world.GetJointCount(s1->GetBody(), s2->GetBody()), 0u);
    EXPECT_EQ(Links(*s1), 0u);

    auto d = Brick({"", "", ""}, "d", "", 0, Vec(300.0f, 300.0f));
    s1->Connect(d.get(), false); // s1 at (200, 150), d at (300, 300)
    EXPECT_EQ(world.GetJointCount(s1->GetBody(), d->GetBody()), 1u);
    ASSERT_EQ(Links(*s1), 1u);
    auto* link = dynamic_cast<kd::CBrickConnectionEffect*>(s1->GetEffects().Get());
    for (auto it = s1->GetEffects(); !it.AtEnd(); it.Next())
        if (auto* l = dynamic_cast<kd::CBrickConnectionEffect*>(it.Get()))
            link = l;
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->GetOther(), d.get());
    // Edge of s1 toward d: the bottom edge at y 163; of d toward s1: its top edge at y 287.
    EXPECT_NEAR(link->GetAnchor().Y, (163.0f + 287.0f) / 2.0f - 150.0f, 0.01f);

    auto fixed = Brick({"", "", ""}, "fx", "", 0, Vec(500.0f, 300.0f));
    d->Connect(fixed.get(), true);
    EXPECT_EQ(world.GetJointCount(d->GetBody(), fixed->GetBody()), 1u);
    EXPECT_EQ(Links(*d), 0u) << "a fixed joint draws no link";
}

// A level script joins a moving brick to each of 1,001 static bricks, a
// hundred a frame. The level holds 1,000 joints at most: the last Connect
// joins nothing and draws no link, and the level says so once, naming the
// brick. Once a joined brick has left play, a joint may be made again.
TEST_F(BrickScripts, ALevelHoldsAThousandJointsAndTheConnectPastThemJoinsNothing)
{
    const size_t limit = kd::limits::MaxJoints;
    kd::physics::CPhysicsWorld& world = kd::physics::CPhysicsWorld::Instance();
    qvtest::CLogCapture lines;
    auto hub = Brick({"", "", ""}, "hub", "", kd::CBrick::PhysicalDynamic, Vec(800.0f, 1400.0f));
    std::vector<kd::BrickPtr> joined;
    for (size_t i = 0; i <= limit; ++i)
        joined.push_back(Brick({"", "", ""}, "s" + std::to_string(i), "", kd::CBrick::PhysicalStatic,
                               Vec(30.0f + 60.0f * static_cast<float>(i % 25),
                                   20.0f + 30.0f * static_cast<float>(i / 25))));
    Level->RunLevelScript("local hub = g_Level.GetBrick('hub')\n"
                          "local c, n = g_Level.GetAllBricks(), 0\n"
                          "while not c.IsEnd() do\n"
                          "  if c.GetId():sub(1, 1) == 's' then\n"
                          "    hub.Connect(c) n = n + 1\n"
                          "    if n % 100 == 0 then Wait(0) end\n"
                          "  end\n"
                          "  c.Next()\n"
                          "end\n"
                          "Error('joined ' .. n)");
    for (int i = 0; i < 12; ++i)
        Frame();
    EXPECT_EQ(TakeOut(), "joined " + std::to_string(limit + 1) + "\n");
    EXPECT_EQ(static_cast<size_t>(world.GetWorld().GetJointCount()), limit);
    EXPECT_EQ(Links(*hub), limit) << "links drawn";
    // The cursor walks the bricks in the order they were added: the last is not joined.
    EXPECT_EQ(world.GetJointCount(hub->GetBody(), joined.back()->GetBody()), 0u);
    EXPECT_EQ(world.GetJointCount(hub->GetBody(), joined[limit - 1]->GetBody()), 1u);
    EXPECT_EQ(lines.Count("joints, the most it may: brick \"hub\" is not joined"), 1);

    joined.front()->SetDead(true);
    Frame();
    EXPECT_EQ(static_cast<size_t>(world.GetWorld().GetJointCount()), limit - 1);
    hub->Connect(joined.back().get(), false);
    EXPECT_EQ(world.GetJointCount(hub->GetBody(), joined.back()->GetBody()), 1u);
    EXPECT_EQ(static_cast<size_t>(world.GetWorld().GetJointCount()), limit);
    EXPECT_TRUE(Errors.Reports().empty()) << Joined(Errors.Reports());
}

// A real ball flying into a brick whose ball hook fails, in a level with
// its own script state and the shipped helpers.
class BallHookReports : public playfieldtest::PlayfieldFixture
{
protected:
    void SetUp() override
    {
        PlayfieldFixture::SetUp();
        // The sound set-up works in a folder of its own; the level's state
        // loads the shipped helpers from the game's data folder.
        m_Cwd.emplace(std::string(qvtest::SourceDir()) + "/data/files");
        qv::misc::CGamePack::Reopen(nullptr);
        Level->CreateScriptState();
        Errors.Lines.clear(); // what the set-up logged is not the scripts'
    }
    void TearDown() override
    {
        Level->Clear();
        m_Cwd.reset();
        PlayfieldFixture::TearDown();
        qv::misc::CGamePack::Reopen(nullptr);
    }

    /// A 50 x 26 brick of 3 hit points at (300, 300) with that ball hook,
    /// whose hooks are named "brick_script<Number>_...".
    kd::BrickPtr HookedBrick(const std::string& ballHook)
    {
        Number = kd::GetBrickScriptCounter();
        return bricktest::AddLevelBrick(*Level, "hooked", "", 0, Vec(300.0f, 300.0f), {"", ballHook, ""});
    }

    /// A ball sent straight up at the brick from `y`, and the frames until it
    /// hit it (false when it never did).
    bool HitFrom(kd::CBrick& brick, float y)
    {
        Ball = MakeBall(300.0f, y);
        Launch(*Ball, 0.0f, -400.0f);
        for (int i = 0; i < 60; ++i)
        {
            Frame();
            if (brick.GetHp() < 3)
                return true;
        }
        return false;
    }

    /// The reports so far that name the hook.
    std::vector<std::string> HookReports() const
    {
        const std::string name = "[string \"" + kd::MakeBrickScriptName(Number, "_ballcoll") + "\"]";
        std::vector<std::string> reports;
        for (const std::string& report : Errors.Reports())
            if (report.find(name) != std::string::npos)
                reports.push_back(report);
        return reports;
    }
    size_t Stops() const
    {
        size_t n = 0;
        for (const std::string& line : Errors.Lines)
            n += line.rfind("report: script stopped", 0) == 0;
        return n;
    }

    std::optional<qvtest::ScopedWorkingDirectory> m_Cwd;
    int32_t Number = 0;
    boost::intrusive_ptr<kd::CBall> Ball;
    CapturedErrors Errors;
    CapturedStderr Out;
};

// The hook calls a method bricks do not have: one report, naming the hook
// and its line, with the error's text.
TEST_F(BallHookReports, AFailingBallHookIsReportedOnceWithItsNameAndTheError)
{
    auto brick = HookedBrick("Error('hit ' .. self.GetId()) self.NoSuchHook()");
    ASSERT_TRUE(HitFrom(*brick, 400.0f));
    Frames(3);
    EXPECT_EQ(Out.Take(), "hit hooked\n");
    EXPECT_EQ(Joined(HookReports()), "[string \"" + kd::MakeBrickScriptName(Number, "_ballcoll") +
                                         "\"]:1: MetaOperatorIndex: error - unknown symbol NoSuchHook.\n");
    EXPECT_EQ(Errors.Lines.size(), 2u) << Joined(Errors.Lines); // the report and its log line, nothing else
}

// Level threads that never end spend the budget of one frame after another;
// the ball meets the brick meanwhile. The physics step that starts the hook
// belongs to the next frame, whose budget is whole: the hook starts, waits
// behind the threads that are stopped one a frame, runs and is reported.
TEST_F(BallHookReports, ABallHookMetAfterAFrameThatSpentItsBudgetRunsAndIsReported)
{
    Level->RunLevelScript("for i = 1, 8 do CreateScript(function() Wait(0) while true do end end) end");
    auto brick = HookedBrick("self.NoSuchHook()");
    ASSERT_TRUE(HitFrom(*brick, 360.0f));
    EXPECT_GE(Stops(), 1u) << "the frame before the hit spent its budget";
    EXPECT_TRUE(HookReports().empty()) << "the hook waits behind the threads";
    Frames(12);
    EXPECT_EQ(Stops(), 8u) << Joined(Errors.Lines);
    ASSERT_EQ(HookReports().size(), 1u) << Joined(Errors.Lines);
    EXPECT_NE(HookReports()[0].find("unknown symbol NoSuchHook"), std::string::npos) << HookReports()[0];
}

} // namespace
