// CLevel as level scripts see it: counts, lookups by identifier, made and
// added objects, the brick unions, and the positions in the level's lists,
// which stay safe while the level removes what they point at.
#include "LevelApiFixture.h"

#include <box2d/box2d.h>

#include <algorithm>

#include "game/play/world/ExplosionEffect.h"
#include "game/campaign/KDSettings.h"
#include "game/play/bricks/SafeBrick.h"
#include "game/play/world/Physics.h"
#include "game/campaign/ObjectDescriptions.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace {

using kd::CLevel;
using leveltest::LevelApiTest;

const char* const kTemplates = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<KDSettings><setting id=\"classic\">"
                               "<BrickTemplates>"
                               "<brick_template id=\"red\" shape=\"0\" size=\"50 26\" max_hp=\"1\" score=\"10\"/>"
                               "<brick_template id=\"bare\" shape=\"0\" size=\"50 26\" max_hp=\"1\"/>"
                               "</BrickTemplates></setting></KDSettings>\n";

/// The level of LevelApiTest with three bricks built from level data: "a" and
/// "b" form the union "u", "b" is not needed to win, "c" stands alone.
class LevelApiLevel : public LevelApiTest
{
protected:
    void SetUp() override
    {
        LevelApiTest::SetUp();
        m_Templates.Write("settings.xml", kTemplates);
        kd::CKDSettings::Instance().ReadFile(m_Templates / "settings.xml", "KDSettings", false);
        kd::physics::CPhysicsWorld::Instance().ResetWithWalls();
        Level->SetRect(qv::misc::Rect<float>(0.0f, 0.0f, 800.0f, 600.0f));
        kd::le::Layer layer;
        // Built bricks go to the front of the brick list: the list is "a b c".
        layer.Bricks = {Describe("c", "", 0, 300.0f), Describe("b", "u", kd::CBrick::FlagNotNeedToWin, 200.0f),
                        Describe("a", "u", 0, 100.0f)};
        Level->BuildLayer(layer);
        ASSERT_EQ(3u, Level->EnumBricks());
    }
    void TearDown() override
    {
        LevelApiTest::TearDown();
        kd::CKDSettings::Instance().Clear();
        kd::physics::CPhysicsWorld::Instance().ResetWithWalls();
    }

    static kd::le::Brick Describe(const std::string& id, const std::string& group, uint32_t flags, float x)
    {
        kd::le::Brick d;
        d.SetTemplate(*kd::FindBrickTemplate("red"));
        d.Id = id;
        d.BGroup = group;
        d.Flags = flags;
        d.Pos = qv::misc::Vector<float>(x, 100.0f);
        return d;
    }

    /// Runs `code` where level scripts run, with id(b): the brick's identifier as a Lua string.
    ::testing::AssertionResult Run(const std::string& code) { return LevelApiTest::Run(kIdHelper + code); }
    static constexpr const char* kIdHelper = "local function id(b) return tostring(b.GetId()) end ";

    /// Empties the level, gives it `bricks` bricks and a new script state and
    /// runs `script` as its level script, which its budget must stop; answers
    /// how much `count` grew meanwhile.
    template <class Count>
    size_t GrowthOfAStoppedScript(unsigned bricks, const std::string& script, Count count)
    {
        Level->Clear();
        Level->CreateScriptState();
        for (unsigned i = 0; i < bricks; ++i)
            Level->AddBrick(Make<kd::CBrick>());
        const size_t before = count();
        Errors.Lines.clear();
        Level->RunLevelScript(script);
        EXPECT_TRUE(Errors.Contains("script stopped")) << bricks;
        Out.Take();
        return count() - before;
    }

    kd::CBrick* Brick(const std::string& id)
    {
        for (auto& brick : Level->GetBricks())
            if (brick->GetId() == id)
                return brick.get();
        return nullptr;
    }

    /// Kills the brick and runs frames until the level has let it go.
    void KillBrick(const std::string& id)
    {
        kd::CBrick* brick = Brick(id);
        ASSERT_NE(nullptr, brick);
        brick->SetDead(true);
        auto dying = [&] {
            const auto& list = Level->GetDyingBricks();
            return std::any_of(list.begin(), list.end(), [brick](const auto& b) { return b.get() == brick; });
        };
        Frame();
        for (int i = 0; i < 500 && dying(); ++i)
            Frame();
        ASSERT_EQ(nullptr, Brick(id));
        ASSERT_FALSE(dying());
    }

    /// The identifiers of the brick list, in order.
    std::string Ids()
    {
        std::string text;
        for (auto& brick : Level->GetBricks())
            text += (text.empty() ? "" : " ") + brick->GetId();
        return text;
    }

private:
    qvtest::TempFolder m_Templates;
};

// ---------------------------------------------------------------- counts and lookups

TEST_F(LevelApiTest, AnEmptyLevelCountsNothingAndItsPositionsStartAtTheEnd)
{
    EXPECT_TRUE(Run("assert(g_Level.EnumBricks() == 0 and g_Level.EnumNeedToWinBricks() == 0)\n"
                    "assert(g_Level.EnumBalls() == 0 and g_Level.EnumBonuses() == 0)\n"
                    "local it = g_Level.GetBricks()\n"
                    "assert(it.IsEnd() and it.Get() == nil)\n"
                    "it.Next()\n"
                    "assert(it.IsEnd(), 'an empty ring stays at its end')\n"
                    "assert(g_Level.GetBalls().IsEnd() and g_Level.GetInvisibleBalls().IsEnd())\n"
                    "assert(g_Level.GetAllBricks().IsEnd())\n"
                    "assert(g_Level.GetBoard() == nil)\n"
                    "assert(g_Level.GetCurrentStage() == CLevel.LevelStageStartNewLevel)\n"
                    "assert(g_Level.GetMinBricksForWarp() == 3)"));
    EXPECT_TRUE(Errors.Lines.empty()) << leveltest::Joined(Errors.Lines);
}

TEST_F(LevelApiLevel, TheCountOfBricksNeededToWinFollowsTheirFlags)
{
    EXPECT_TRUE(Run("assert(g_Level.EnumBricks() == 3)\n"
                    "assert(g_Level.EnumNeedToWinBricks() == 2)"));
    Brick("a")->RaiseFlag(kd::CBrick::FlagNotNeedToWin);
    Brick("c")->RaiseFlag(kd::CBrick::FlagNotNeedToWin);
    EXPECT_TRUE(Run("assert(g_Level.EnumBricks() == 3 and g_Level.EnumNeedToWinBricks() == 0)"));
}

TEST_F(LevelApiLevel, LookupsTakeTheFirstBrickWithExactlyThatIdentifier)
{
    // A second "a" after the first: the lookups find the first one.
    kd::le::Brick twin = Describe("a", "", 0, 400.0f);
    boost::intrusive_ptr<kd::CBrick> second(new kd::CBrick());
    second->SetLevel(Level.get());
    ASSERT_TRUE(second->Init(twin));
    Level->AddBrick(second);
    EXPECT_TRUE(Run("assert(math.abs(g_Level.GetBrickTest('a').GetPos().X - 100) < 0.1)\n"
                    "assert(math.abs(g_Level.GetBrick('a').GetPos().X - 100) < 0.1)\n"
                    "for _, id in ipairs({'A', 'a ', '', 'zz'}) do\n"
                    "  assert(g_Level.GetBrickTest(id) == nil, id)\n"
                    "  assert(not g_Level.IsBrickExists(id), id)\n"
                    "end\n"
                    "assert(g_Level.IsBrickExists('b') and g_Level.IsBrickExists(g_Level.GetBrickTest('c')))\n"
                    "assert(g_Level.GetBrickTest(nil) == nil and not g_Level.IsBrickExists(nil))"));
    EXPECT_EQ("", Out.Take());

    // A missing brick: a handle without a brick, which says so once.
    EXPECT_TRUE(Run("local h = g_Level.GetBrick('zz')\n"
                    "assert(not h.IsExists())"));
    EXPECT_EQ("Trying to use destroyed or invalid brick!\n", Out.Take());
}

TEST_F(LevelApiLevel, AHandleOfADestroyedBrickDoesNotCountAsAnExistingBrick)
{
    // A plain reference counts (it keeps the brick); the handle does not.
    // "c" is in no union: once out of play nothing holds it.
    EXPECT_TRUE(Run("assert(g_Level.IsBrickExists(g_Level.GetBrickTest('c')))\n"
                    "kept_handle = g_Level.GetBrick('c')\n"
                    "assert(g_Level.IsBrickExists(kept_handle))"));
    Collect();
    KillBrick("c");
    Out.Take();
    EXPECT_TRUE(Run("assert(not g_Level.IsBrickExists(kept_handle))\n"
                    "assert(not kept_handle.IsExists())"));
    // The conversion of the dead handle reports the brick it lost.
    EXPECT_NE(std::string::npos, Out.Take().find("Trying to use destroyed or invalid brick! Brick id = \"c\""));
    EXPECT_TRUE(Run("assert(not g_Level.IsBrickExists('c'))"));
}

// ---------------------------------------------------------------- making and adding

TEST_F(LevelApiLevel, CreateBrickAddsOnlyNewIdentifiersOfKnownTemplates)
{
    struct Case
    {
        const char* Call;
        bool Made;
    } cases[] = {
        {"g_Level.CreateBrick('a', 'red', 500, 300)", false},     // the identifier is taken
        {"g_Level.CreateBrick('d', 'no_such', 500, 300)", false}, // no such template
        {"g_Level.CreateBrick('d', 'red', 0/0, 300)", false},     // no place to put it
        {"g_Level.CreateBrick('d', 'red', 500, math.huge)", false},
        {"g_Level.CreateBrick('d', 'red', -math.huge, -math.huge)", false},
        {"g_Level.CreateBrick('d', 'red', 500, 300)", true},
        {"g_Level.CreateBrick('d', 'red', 600, 300)", false}, // taken now
    };
    for (const Case& c : cases)
    {
        const unsigned before = Level->EnumBricks();
        EXPECT_TRUE(Run(std::string("made = ") + c.Call + "\nassert(made.IsExists() == " + (c.Made ? "true" : "false") +
                        ")"))
            << c.Call;
        EXPECT_EQ(before + (c.Made ? 1u : 0u), Level->EnumBricks()) << c.Call;
        EXPECT_EQ(c.Made ? "" : "Trying to use destroyed or invalid brick!\n", Out.Take()) << c.Call;
    }
    // Appended at the end of the brick list, where it was asked for, and found by its identifier.
    EXPECT_EQ("a b c d", Ids());
    EXPECT_NEAR(500.0f, Brick("d")->GetPosition().X, 0.01f);
    EXPECT_NEAR(300.0f, Brick("d")->GetPosition().Y, 0.01f);
    EXPECT_EQ(Level.get(), Brick("d")->GetLevel());
    EXPECT_TRUE(Run("assert(g_Level.GetBrick('d').IsExists() and g_Level.EnumNeedToWinBricks() == 3)"));
}

// A template without a mass gives its bricks mass 0, and they keep it: Box2D
// moves such a body as one of mass 1. One line says so for the template,
// however many of its bricks are made.
TEST_F(LevelApiLevel, BricksOfATemplateWithoutMassKeepMassZeroMoveWithMassOneAndAreLoggedOnce)
{
    qvtest::CLogCapture log;
    ASSERT_TRUE(Run("for n = 1, 5 do assert(g_Level.CreateBrick('bare' .. n, 'bare', 60 * n, 400).IsExists()) end\n"
                    "for n = 1, 3 do assert(g_Level.CreateBrick('red' .. n, 'red', 60 * n, 500).IsExists()) end\n"
                    "for n = 1, 5 do assert(g_Level.GetBrick('bare' .. n).GetMass() == 0) end"));
    EXPECT_EQ(log.Count("Brick \"bare1\" of template \"bare\" has mass 0: Box2D moves it as a body of mass 1"), 1);
    EXPECT_EQ(log.Count("of template \"bare\""), 1) << "one line for the template";
    EXPECT_EQ(log.Count("of template \"red\""), 0) << "its line came when the level was built";
    EXPECT_EQ(log.Count("Body mass"), 0);

    kd::CBrick* brick = Brick("bare3");
    ASSERT_NE(nullptr, brick);
    const b2Body* body = brick->GetBody().GetBody();
    ASSERT_EQ(b2_dynamicBody, body->GetType());
    EXPECT_FLOAT_EQ(1.0f, body->GetMass());
    // An impulse of 300 gives a body of mass 1 a speed of 300 pixels a second.
    brick->GetBody().ApplyImpulse(qv::misc::Vector<float>(300.0f, 0.0f));
    EXPECT_NEAR(300.0f, brick->GetBody().GetVelocity().X, 0.5f);
    const float x = brick->GetPosition().X;
    kd::physics::CPhysicsWorld::Instance().Step(20.0f);
    kd::physics::CPhysicsWorld::Instance().ProcessEvents();
    EXPECT_GT(brick->GetPosition().X, x + 3.0f);
    EXPECT_LT(brick->GetPosition().X, x + 7.0f);

    // Each change of the physical state has Box2D work the mass out again:
    // whenever the brick moves, it moves with mass 1.
    for (const char* state : {"PhysicalNoRotation", "PhysicalDynamic", "PhysicalStatic", "PhysicalNoMovement",
                              "PhysicalStatic", "PhysicalRestrainMovement", "PhysicalDynamic"})
    {
        ASSERT_TRUE(Run(std::string("local b = g_Level.GetBrick('bare3')\n"
                                    "b.SetPhysicalState(CBrick.") + state + ")\n"
                        "assert(b.GetMass() == 0)"))
            << state;
        if (std::string(state) != "PhysicalStatic")
        {
            EXPECT_EQ(b2_dynamicBody, body->GetType()) << state;
            EXPECT_FLOAT_EQ(1.0f, body->GetMass()) << state;
        }
    }
}

TEST_F(LevelApiLevel, MakingBricksChargesTheBuildAndTheWalkSoALoopOfThemStops)
{
    // A script's budget is 10,000,000 instruction equivalents. A flat price
    // per call let one run add 20,000 bricks, each looked up by a walk over
    // all of them; charged for the build (1,000 each) and for every brick
    // the identifier check looks at, the run is stopped long before.
    struct Case
    {
        unsigned Existing;
        unsigned AtMost;
    } cases[] = {
        {0, 5000},    // the builds and the walks over the bricks it made
        {5000, 1000}, // each call also walks the 5,000 bricks already there
    };
    for (const Case& c : cases)
    {
        const size_t made = GrowthOfAStoppedScript(
            c.Existing, "for n = 1, 20000 do g_Level.CreateBrick('made' .. n, 'red', 400, 300) end",
            [this] { return size_t{Level->EnumBricks()}; });
        EXPECT_GT(made, 0u) << c.Existing;
        EXPECT_LE(made, c.AtMost) << c.Existing;
    }
}

// An explosion's blast looks at every brick of the level for those it
// reaches, after the script and outside its time, so the script pays for
// each of them (50 a brick, on top of 10,000 for the explosion). A loop of
// explosions far from every brick would make about a thousand on an empty
// level before it is stopped, past the level's limit of explosions, where
// those after are refused; on a level of 2,000 bricks it makes about ninety;
// at the explosion's price alone the large level's next frame would blast a
// thousand times over 2,000 bricks.
TEST_F(LevelApiLevel, ExplosionsPayForEveryBrickTheirBlastLooksAtSoAFloodOnALargeLevelStops)
{
    gametest::ScopedGroup effects("Effects", "paddle_helper_effects.xml");
    struct Case
    {
        unsigned Bricks;
        size_t AtLeast;
        size_t AtMost;
    } cases[] = {{0, kd::limits::MaxExplosions, kd::limits::MaxExplosions}, {2000, 80, 91}};
    for (const Case& c : cases)
    {
        const size_t made = GrowthOfAStoppedScript(
            c.Bricks, "for n = 1, 20000 do g_Level.AddExplosion('mine_explosion', -500, -500) end",
            [this] { return Level->GetEffectCount(); });
        EXPECT_GE(made, c.AtLeast) << c.Bricks;
        EXPECT_LE(made, c.AtMost) << c.Bricks;
    }
}

// A lookup by identifier pays 2 for every brick it looks at: a walk over the
// level's bricks costs what the bricks cost, so a script cannot buy walks over
// thousands of them at the price of a call. The run looks each time for an
// identifier no brick has (all 5,003 bricks looked at) or for the first brick
// of the list (one looked at), at most 2,000 times in the frame's budget of
// ten million, and counts its calls in the score of brick "c".
TEST_F(LevelApiLevel, ALookupPaysForEveryBrickItLooksAt)
{
    for (int i = 0; i < 5000; ++i)
        Level->AddBrick(Make<kd::CBrick>());
    ASSERT_EQ(5003u, Level->EnumBricks());
    ASSERT_EQ("a", Level->GetBricks().front()->GetId());
    struct Case
    {
        const char* Call;
        int AtLeast, AtMost; ///< calls made before the run is stopped
    } cases[] = {
        // 10,000,000 / (5,003 * 2, and the calls' own charges) calls.
        {"g_Level.GetBrickTest('missing')", 900, 999},
        {"g_Level.IsBrickExists('missing')", 900, 999},
        {"g_Level.GetBrick('missing')", 750, 999}, // and for the handle it makes
        {"g_Level.GetBrickTest('a')", 2000, 2000}, // not stopped
    };
    kd::CBrick* counter = Brick("c");
    for (const Case& c : cases)
    {
        Level->CreateScriptState();
        Errors.Lines.clear();
        counter->SetScore(0);
        Level->RunLevelScript(std::string("local counter = g_Level.GetBrickTest('c')\n"
                                          "for n = 1, 2000 do ") +
                              c.Call + " counter.SetScore(n) end\nError('done')");
        const bool stopped = c.AtMost < 2000;
        EXPECT_EQ(stopped, Out.Take().find("done") == std::string::npos) << c.Call;
        EXPECT_EQ(stopped, Errors.Contains("script stopped")) << c.Call << "\n" << leveltest::Joined(Errors.Lines);
        EXPECT_GE(counter->GetScore(), c.AtLeast) << c.Call;
        EXPECT_LE(counter->GetScore(), c.AtMost) << c.Call;
    }
}

// Every call that builds, or makes a log line, pays for that work. Each script
// first spends nine of its frame's ten million instructions on a loop of its
// own, then makes its calls: charged for what they build (1,000 each), rebuild
// (200) and log (2,000 a line), the calls overrun the million left and the
// script is stopped before it says "done", with one report; at the flat price
// of a bound call they would all fit many times over.
TEST_F(LevelApiLevel, CallsThatBuildOrLogPayForItSoALoopOfThemStops)
{
    gametest::ScopedGroup effects("Effects", "paddle_helper_effects.xml");
    gametest::ScopedGroup bonuses("Bonuses", "bonuses.xml");
    struct Case
    {
        const char* Call;
        int Times;
    } cases[] = {
        {"g_Level.CreateBonus('grow', 100, 100, 50)", 2000},
        {"g_Level.AddExplosion('mine_explosion', 120, 80)", 2000},
        {"g_Level.AddExplosion('no_such_effect', 1, 2)", 1000}, // a refusal: a line each
        {"CBonus('grow', a.GetPos(), 50, true)", 2000},
        {"a.SetPos(0/0, 0)", 1000}, // not a number: a log line each
        {"c.MoveTo(100, 100, 1000)", 2000},
        {"a.AddPhasing(70, 2400, 400, 0)", 2000},
        {"a.Connect(b)", 2000},
        {"a.SetSize(50, 26)", 8000},
    };
    for (const Case& c : cases)
    {
        Level->CreateScriptState();
        Errors.Lines.clear();
        Level->RunLevelScript(std::string("local a, b, c = g_Level.GetBrick('a'), g_Level.GetBrick('b'), g_Level.GetBrick('c')\n"
                                          "c.SetPhysicalState(CBrick.PhysicalStatic)\n"
                                          "for i = 1, 9000000 do end\n"
                                          "for n = 1, ") +
                              std::to_string(c.Times) + " do " + c.Call + " end\nError('done')");
        const std::string out = Out.Take();
        EXPECT_EQ(std::string::npos, out.find("done")) << c.Call;
        size_t stops = 0;
        for (const std::string& line : Errors.Lines)
            stops += line.rfind("report: script stopped", 0) == 0;
        EXPECT_EQ(1u, stops) << c.Call << "\n" << leveltest::Joined(Errors.Lines).substr(0, 2000);
    }
}

TEST_F(LevelApiLevel, ExplosionsNeedADescriptionAndBonusesAKnownId)
{
    gametest::ScopedGroup effects("Effects", "paddle_helper_effects.xml");
    gametest::ScopedGroup bonuses("Bonuses", "bonuses.xml");
    const size_t effectsBefore = Level->GetEffectCount();
    EXPECT_TRUE(Run("assert(g_Level.AddExplosion('mine_explosion', 120, 80) == true)"));
    ASSERT_EQ(effectsBefore + 1, Level->GetEffectCount());
    kd::CExplosionEffect* explosion = nullptr;
    for (auto it = Level->GetEffects(); !it.AtEnd(); it.Next())
        if (auto* e = dynamic_cast<kd::CExplosionEffect*>(it.Get()))
            explosion = e;
    ASSERT_NE(nullptr, explosion);
    EXPECT_EQ(qv::misc::Vector<float>(120.0f, 80.0f), explosion->GetPosition());

    // An id without a description makes nothing and says so.
    EXPECT_TRUE(Run("assert(g_Level.AddExplosion('no_such_effect', 1, 2) == false)\n"
                    "assert(g_Level.AddExplosion(nil, 1, 2) == false)"));
    EXPECT_EQ(effectsBefore + 1, Level->GetEffectCount());
    EXPECT_EQ("AddExplosion: no effect \"no_such_effect\"\nAddExplosion: no effect \"\"\n", Out.Take());

    EXPECT_TRUE(Run("assert(g_Level.CreateBonus('no_such_bonus', 100, 100, 50) == false)\n"
                    "assert(g_Level.EnumBonuses() == 0)\n"
                    "assert(g_Level.CreateBonus('grow', 100, 100, 50) == true)\n"
                    "assert(g_Level.EnumBonuses() == 1)"));
    ASSERT_EQ(1u, Level->GetBonuses().size());
    EXPECT_EQ("grow", Level->GetBonuses().front()->GetId());
    EXPECT_EQ(Level.get(), Level->GetBonuses().front()->GetLevel());
}

TEST_F(LevelApiLevel, AddingRefusesNothingTwiceAndDeadObjects)
{
    auto ball = Make<leveltest::ProbeBall>("ball");
    Level->AddBall(ball);
    struct Case
    {
        const char* Call;
        const char* Said;
    } cases[] = {
        {"g_Level.AddBrick(CBrickPtrT(nil))", "AddBrick: no brick given\n"},
        {"g_Level.AddBrick(nil)", "AddBrick: no brick given\n"},
        {"g_Level.AddBrick(g_Level.GetBrickTest('a'))", "AddBrick: the brick is in the level already\n"},
        {"g_Level.AddBrick(g_Level.GetBricks().Get())", "AddBrick: the brick is in the level already\n"},
        {"g_Level.AddBall(nil)", "AddBall: no ball given\n"},
        {"g_Level.AddBall(g_Level.GetBalls().Get())", "AddBall: the ball is in the level already\n"},
        {"g_Level.AddBonus(nil)", "AddBonus: no bonus given\n"},
    };
    for (const Case& c : cases)
    {
        EXPECT_TRUE(Run(c.Call)) << c.Call;
        EXPECT_EQ(c.Said, Out.Take()) << c.Call;
    }
    // A handle is no counted pointer: the binding finds no way to make one of it.
    EXPECT_TRUE(Run("g_Level.AddBrick(g_Level.GetBrick('b'))"));
    EXPECT_EQ("a b c", Ids());
    EXPECT_EQ(1u, Level->EnumBalls());
    EXPECT_EQ(0u, Level->EnumBonuses());

    // A brick that left play and a script kept: it does not come back, not
    // even brought back to life (it has no body any more).
    EXPECT_TRUE(Run("kept = CBrickPtrT(g_Level.GetBrickTest('c'))"));
    KillBrick("c");
    EXPECT_TRUE(Run("g_Level.AddBrick(kept)"));
    EXPECT_EQ("AddBrick: the brick is dead\n", Out.Take());
    Errors.Lines.clear();
    EXPECT_TRUE(Run("kept.SetDead(false) g_Level.AddBrick(kept) assert(not g_Level.IsBrickExists('c'))"));
    EXPECT_EQ("AddBrick: the brick \"c\" has left play\n", Out.Take());
    EXPECT_TRUE(Errors.Contains("AddBrick: the brick \"c\" has left play")) << leveltest::Joined(Errors.Lines);
    EXPECT_EQ("a b", Ids());
}

// ---------------------------------------------------------------- unions

// "b" was built before "a".
TEST_F(LevelApiLevel, EachUnionListIsANewListOfItsBricksInBuildingOrder)
{
    EXPECT_TRUE(Run("local u = g_Level.PrivateGetBrickUnion('u')\n"
                    "assert(u.size() == 2)\n"
                    "assert(id(u.front()) == 'b' and id(u.back()) == 'a')\n"
                    "local none = g_Level.PrivateGetBrickUnion('v')\n"
                    "assert(none.size() == 0)\n"
                    "assert(g_Level.PrivateGetBrickUnion(nil).size() == 0)\n"
                    "assert(u.size() == 2, 'a later call leaves an earlier list alone')\n"
                    "u.pop_front()\n"
                    "assert(g_Level.PrivateGetBrickUnion('u').size() == 2, 'the union is not the list')"));
    ASSERT_NE(nullptr, Level->FindBrickUnion("u"));
    EXPECT_EQ(2u, Level->FindBrickUnion("u")->size());
}

TEST_F(LevelApiLevel, AUnionsBrickLeavesItAtItsDestructionAndItsHandlesStayValidUntilTheReset)
{
    // Two more bricks in a union "w", each saying at its destruction how many
    // bricks its union still has: built "e" then "d", so "d" comes first in
    // the brick list and dies first in the frame both die in.
    kd::le::Layer layer;
    for (const char* name : {"e", "d"})
    {
        kd::le::Brick d = Describe(name, "w", 0, 500.0f);
        d.Scripts[2] = std::string("Error(self.GetId() .. ' sees ' .. g_Level.PrivateGetBrickUnion('w').size())");
        layer.Bricks.push_back(d);
    }
    Level->BuildLayer(layer);
    ASSERT_EQ("d e a b c", Ids());
    Errors.Lines.clear(); // what building said of the descriptions' masses
    const kd::CSafeBrick e(Brick("e"), Level.get());
    EXPECT_TRUE(Run("kept_w = g_Level.PrivateGetBrickUnion('w')\n"
                    "assert(kept_w.size() == 2 and id(kept_w.front()) == 'e')"));
    Brick("d")->SetDead(true);
    Brick("e")->SetDead(true);
    Frame();
    // Each leaves its union right after its own destruction.
    EXPECT_EQ("d sees 2\ne sees 1\n", Out.Take());
    EXPECT_EQ("a b c", Ids());
    EXPECT_TRUE(Run("assert(g_Level.PrivateGetBrickUnion('w').size() == 0)\n"
                    "assert(not g_Level.IsBrickExists('e') and not g_Level.IsBrickExists('d'))\n"
                    "for _, h in ipairs({kept_w.front(), kept_w.back()}) do\n"
                    "  assert(h.IsExists() and g_Level.IsBrickExists(h))\n"
                    "  h.SetScore(5) assert(h.GetScore() == 5)\n"
                    "end\n"
                    "assert(id(kept_w.front()) == 'e' and id(kept_w.back()) == 'd')"));
    EXPECT_EQ("", Out.Take());
    EXPECT_TRUE(e.IsExists());
    // Until the level is reset.
    Level->Clear();
    EXPECT_FALSE(e.IsExists());
    EXPECT_TRUE(Errors.Lines.empty()) << leveltest::Joined(Errors.Lines);
}

// ---------------------------------------------------------------- the rest of the class

TEST_F(LevelApiLevel, TheRectangleIsReadOnlyAndTheGameWindowStaysInTheMainState)
{
    EXPECT_TRUE(Run("local r = g_Level.GetRect()\n"
                    "assert(r.Width == 800 and r.Height == 600)\n"
                    "r.Width = 5\n"
                    "assert(g_Level.GetRect().Width == 800)"));
    EXPECT_TRUE(Errors.Contains("'Width' of a const object")) << leveltest::Joined(Errors.Lines);
    EXPECT_EQ(800.0f, Level->GetRect().Width);
    Errors.Lines.clear();

    EXPECT_TRUE(Run("assert(g_Level.GetGameWindow() == nil)"));
    EXPECT_EQ("GetGameWindow: the game window is not available to level scripts\n", Out.Take());
    EXPECT_TRUE(Errors.Lines.empty()) << leveltest::Joined(Errors.Lines);

    EXPECT_TRUE(Run("assert(g_Level.GetPlayer() ~= nil)\n"
                    "assert(not g_Level.IsComplete())\n"
                    "assert(CLevel.LevelStageGameplay == 2 and CLevel.LevelStageLevelFinished == 7)"));
}

TEST_F(LevelApiLevel, ThePositionClassesHaveNoNames)
{
    EXPECT_TRUE(Run("local it = g_Level.GetBricks()\n"
                    "assert(it.Get ~= nil and it.Next ~= nil and it.IsEnd ~= nil)"));
    // Nothing but the API's own names reaches the globals.
    lua_State* L = Level->GetScriptState()->GetLuaState();
    lua_pushnil(L);
    while (lua_next(L, LUA_GLOBALSINDEX) != 0)
    {
        if (lua_type(L, -2) == LUA_TSTRING)
        {
            const std::string name = lua_tostring(L, -2);
            EXPECT_EQ(std::string::npos, name.find("ListPosition")) << name;
            EXPECT_FALSE(name.empty());
        }
        lua_pop(L, 1);
    }
}

// ---------------------------------------------------------------- positions

TEST_F(LevelApiLevel, APositionWalksTheBrickListAsARing)
{
    EXPECT_TRUE(Run("local it, other = g_Level.GetBricks(), g_Level.GetBricks()\n"
                    "local seen = {}\n"
                    "for i = 1, 3 do\n"
                    "  assert(not it.IsEnd())\n"
                    "  seen[#seen + 1] = id(it.Get())\n"
                    "  it.Next()\n"
                    "end\n"
                    "assert(table.concat(seen, ' ') == 'a b c')\n"
                    "assert(it.IsEnd() and it.Get() == nil)\n"
                    "assert(id(other.Get()) == 'a', 'two positions walk on their own')\n"
                    "it.Next()\n"
                    "assert(not it.IsEnd() and id(it.Get()) == 'a', 'past the end comes the first')"));
}

TEST_F(LevelApiLevel, WhatGetGivesIsACopyThatNeverReachesTheList)
{
    EXPECT_TRUE(Run("local it = g_Level.GetBricks()\n"
                    "local p = it.Get()\n"
                    "assert(id(p.get()) == 'a')\n"
                    "local empty = CBrickPtrT(nil)\n"
                    "p.swap(empty)\n"
                    "assert(p.get() == nil and id(empty.get()) == 'a')\n"
                    "assert(id(it.Get()) == 'a' and id(g_Level.GetBricks().Get()) == 'a')"));
    EXPECT_EQ("a b c", Ids());
    for (auto& brick : Level->GetBricks())
        EXPECT_NE(nullptr, brick.get());
    Frame(); // the level updates its bricks as before
}

TEST_F(LevelApiLevel, PositionsHandlesAndCursorsOutliveTheObjectsTheyPointAt)
{
    auto first = Make<leveltest::ProbeBall>("first");
    auto second = Make<leveltest::ProbeBall>("second");
    Level->AddBall(first);
    Level->AddBall(second);
    EXPECT_TRUE(Run("bricks = g_Level.GetBricks()\n"
                    "bricks.Next()\n"
                    "assert(id(bricks.Get()) == 'b')\n"
                    "balls = g_Level.GetBalls()\n"
                    "all = g_Level.GetAllBricks()\n"
                    "all.Next()\n"
                    "all.Next()\n"
                    "handle = g_Level.GetBrick('c')\n"
                    "union = g_Level.PrivateGetBrickUnion('u')"));
    Collect();
    first->SetDead(true);
    KillBrick("b");
    KillBrick("c");
    Out.Take();
    // Every reference into the lists finds its entry gone: nothing reads the freed entries.
    EXPECT_TRUE(Run("assert(bricks.IsEnd() and bricks.Get() == nil)\n"
                    "bricks.Next()\n"
                    "assert(id(bricks.Get()) == 'a')\n"
                    "assert(balls.IsEnd() and balls.Get() == nil)\n"
                    "balls.Next()\n"
                    "assert(balls.Get() ~= nil and g_Level.EnumBalls() == 1)\n"
                    "assert(not handle.IsExists() and all.IsEnd())\n"
                    "all.Next()\n"
                    "assert(union.size() == 2)\n"
                    "for i = 1, 4 do bricks.Next() end"));
    // The level empties itself: what the scripts hold sees an empty level.
    Level->Clear();
    Level->CreateScriptState(); // the old state went with the level's contents
    EXPECT_TRUE(Run("assert(g_Level.EnumBricks() == 0 and g_Level.GetBricks().IsEnd())"));
}

// A brick hit to death first plays its dying feedback in the dying list,
// then leaves the level: what scripts hold of its entry has ended from the
// moment it left the brick list, while everything around it walks on.
TEST_F(LevelApiLevel, PositionsOnABrickEndAsItMovesToTheDyingListAndStayEnded)
{
    EXPECT_TRUE(Run("bricks = g_Level.GetBricks() bricks.Next()\n"
                    "all = g_Level.GetAllBricks() all.Next()\n"
                    "after = g_Level.GetAllBricks() after.Next() after.Next()\n"
                    "before = g_Level.GetBricks()\n"
                    "assert(id(bricks.Get()) == 'b' and all.GetId() == 'b' and after.GetId() == 'c')"));
    Brick("b")->SetHp(0);
    Frame();
    ASSERT_EQ("a c", Ids());
    ASSERT_EQ(1u, Level->EnumDyingBricks()) << "b plays its feedback";
    EXPECT_TRUE(Run("assert(bricks.IsEnd() and bricks.Get() == nil)\n"
                    "assert(all.IsEnd() and (all + 1).IsEnd()) all.Next() assert(all.IsEnd())\n"
                    "assert(id(before.Get()) == 'a') before.Next() assert(id(before.Get()) == 'c')\n"
                    "assert(after.GetId() == 'c') after.Next() assert(after.IsEnd())\n"
                    "bricks.Next() assert(id(bricks.Get()) == 'a', 'the ring starts again at the first brick')"));
    for (int i = 0; i < 500 && Level->EnumDyingBricks() > 0; ++i)
        Frame();
    ASSERT_EQ(0u, Level->EnumDyingBricks());
    EXPECT_TRUE(Run("assert(all.IsEnd()) all.Next() assert(all.IsEnd() and (all + 1).IsEnd())\n"
                    "assert(id(bricks.Get()) == 'a')"));
    EXPECT_EQ("", Out.Take());
}

// ---------------------------------------------------------------- a level script

TEST_F(LevelApiLevel, ALevelScriptFindsMakesAndEndsItsLevel)
{
    gametest::ScopedGroup effects("Effects", "paddle_helper_effects.xml");
    gametest::ScopedGroup bonuses("Bonuses", "bonuses.xml");
    Level->RunLevelScript(std::string(kIdHelper) +
                          "local a = g_Level.GetBrick('a')\n"
                          "local made = g_Level.CreateBrick('d', 'red', 500, 300)\n"
                          "local ids = {}\n"
                          "local all = g_Level.GetAllBricks()\n"
                          "while not all.IsEnd() do ids[#ids + 1] = id(all); all.Next() end\n"
                          "Error('bricks ' .. table.concat(ids, ' '))\n"
                          "local union = g_Level.PrivateGetBrickUnion('u')\n"
                          "Error('union ' .. union.size() .. ' ' .. id(union.front()))\n"
                          "while g_Level.GetCurrentStage() ~= CLevel.LevelStageGameplay do Wait(0) end\n"
                          "Wait(100)\n"
                          "local bonus = g_Level.CreateBonus('grow', a.GetPos().X, 150, 80)\n"
                          "local blast = g_Level.AddExplosion('mine_explosion', made.GetPos().X, 300)\n"
                          "Error('made ' .. (bonus and 'bonus' or '-') .. ' ' .. (blast and 'explosion' or '-'))\n"
                          "g_Level.SetComplete()\n"
                          "Error('complete ' .. (g_Level.IsComplete() and 'yes' or 'not yet'))\n");
    EXPECT_EQ("bricks a b c d\nunion 2 b\n", Out.Take());
    EXPECT_EQ("a b c d", Ids());

    std::string said;
    std::string stages = std::to_string(Level->GetCurrentStage());
    for (int i = 0; i < 2000 && !Level->IsComplete(); ++i)
    {
        const int before = Level->GetCurrentStage();
        Frame();
        said += Out.Take();
        if (Level->GetCurrentStage() != before)
            stages += " " + std::to_string(Level->GetCurrentStage());
        // The bonus is caught once the balls stop.
        if (Level->GetCurrentStage() == kd::LevelStageStopBalls)
            for (auto& bonus : Level->GetBonuses())
                bonus->SetDead(true);
    }
    EXPECT_EQ("made bonus explosion\ncomplete not yet\n", said);
    EXPECT_TRUE(Level->IsComplete());
    EXPECT_EQ("0 1 2 3 4 6 7", stages);
    // A warp: the bricks stay (but "d", which the explosion took), and the level says so.
    EXPECT_EQ("a b c", Ids());
    ASSERT_FALSE(Window.Infos.empty());
    EXPECT_EQ("warp", Window.Infos.back());
    EXPECT_TRUE(Run("assert(g_Level.IsComplete() and g_Level.GetCurrentStage() == CLevel.LevelStageLevelFinished)"));
}

// ---------------------------------------------------------------- natively

TEST_F(LevelApiLevel, APositionEndsWhenItsEntryLeavesTheListOrItsLevelGoes)
{
    CLevel::CObjectIterator<kd::CBrick> it(Level->GetBricks(), Level->GetLifeToken());
    it.Next();
    ASSERT_EQ("b", it.Get()->GetId());
    CLevel::CConstObjectIterator<kd::CBrick> constant(static_cast<const CLevel&>(*Level).GetBricks(),
                                                      Level->GetLifeToken());
    KillBrick("a");
    EXPECT_EQ("b", it.Get()->GetId()); // an earlier entry's removal does not move it
    EXPECT_TRUE(constant.IsEnd());
    EXPECT_EQ(nullptr, constant.Get());
    constant.Next();
    EXPECT_EQ("b", constant.Get()->GetId());

    boost::intrusive_ptr<kd::CBrick> b = it.Get();
    Level->GetBricks().remove(b);
    EXPECT_TRUE(it.IsEnd());
    EXPECT_EQ(nullptr, it.Get());

    // Emptied, the level goes on: what its lists held has ended, and the ring
    // starts again at what they hold next.
    CLevel::CConstObjectIterator<kd::CBrick> onC(Level->GetBricks(), Level->GetLifeToken());
    ASSERT_EQ("c", onC.Get()->GetId());
    auto ball = Make<leveltest::ProbeBall>("ball");
    Level->AddBall(ball);
    CLevel::CObjectIterator<kd::CBall> balls(Level->GetBalls(), Level->GetLifeToken());
    ASSERT_EQ(ball, balls.Get());
    Level->Clear();
    EXPECT_TRUE(onC.IsEnd());
    EXPECT_TRUE(balls.IsEnd());
    EXPECT_EQ(nullptr, balls.Get());
    onC.Next();
    EXPECT_TRUE(onC.IsEnd());
    auto fresh = Make<leveltest::ProbeBall>("fresh");
    Level->AddBall(fresh);
    balls.Next();
    EXPECT_EQ(fresh, balls.Get());

    // Destroyed (the level's state, which held g_Level, went as it emptied
    // itself): no position reads its lists again.
    std::weak_ptr<const void> token = Level->GetLifeToken();
    Level->Clear();
    Level.reset();
    EXPECT_TRUE(token.expired());
    EXPECT_TRUE(it.IsEnd());
    EXPECT_EQ(nullptr, it.Get());
    it.Next();
    EXPECT_TRUE(it.IsEnd());
    balls.Next();
    EXPECT_TRUE(balls.IsEnd());
}

// A portal takes a ball in (to the hidden balls, for a moment in both lists)
// and lets it out again at the end of the ball list: a new entry, which no
// position taken before reaches but by walking there.
TEST_F(LevelApiLevel, ABallHiddenAndShownAgainIsANewEntryForEveryPosition)
{
    auto first = Make<leveltest::ProbeBall>("first");
    auto second = Make<leveltest::ProbeBall>("second");
    Level->AddBall(first);
    Level->AddBall(second);
    CLevel::CObjectIterator<kd::CBall> onFirst(Level->GetBalls(), Level->GetLifeToken());
    CLevel::CConstObjectIterator<kd::CBall> onSecond(Level->GetBalls(), Level->GetLifeToken());
    onSecond.Next();
    ASSERT_EQ(first, onFirst.Get());
    ASSERT_EQ(second, onSecond.Get());

    Level->HideBall(first);
    EXPECT_TRUE(onFirst.IsEnd());
    EXPECT_EQ(second, onSecond.Get());
    CLevel::CObjectIterator<kd::CBall> hidden(Level->GetInvisibleBalls(), Level->GetLifeToken());
    EXPECT_EQ(first, hidden.Get());

    Level->ShowBall(first);
    EXPECT_TRUE(hidden.IsEnd());
    EXPECT_TRUE(onFirst.IsEnd()) << "the ball is back, in a new entry";
    EXPECT_EQ(second, onSecond.Get());
    onSecond.Next();
    EXPECT_EQ(first, onSecond.Get());
    onSecond.Next();
    EXPECT_TRUE(onSecond.IsEnd());
    onFirst.Next();
    EXPECT_EQ(second, onFirst.Get()) << "an ended position starts the ring again";
    hidden.Next();
    EXPECT_TRUE(hidden.IsEnd()) << "an empty list stays at its end";
    Frame();
    EXPECT_EQ(second, onFirst.Get());
}

} // namespace
