// The falling bonus on a headless level: launch fan, walls and bottom,
// random-bonus resolution, one catch with its feedback at once, the score
// and the "main" state's script one level frame later, and a bonus a level
// script builds.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "BrickFixture.h"
#include "HelpWindowEnv.h"
#include "LevelFixture.h"
#include "PhysicsDoubles.h"
#include "TinyFont.h"
#include "game/play/bricks/Bonus.h"
#include "game/play/world/FloatTextEffect.h"
#include "qv/misc/GamePack.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

namespace {

using leveltest::LevelFixture;
typedef qv::misc::Vector<float> V;

const std::string kBonusConstants =
    "<bonus score=\"100\" glare_image=\"\" min_fall_speed=\"50\" max_fall_speed=\"150\">"
    "<speeds min_start_speed=\"100\" max_start_speed=\"300\"/>"
    "<direction direction=\"270\" spread=\"60\"/>"
    "<accelerations grav_force=\"500\"/></bonus>";

constexpr int kHalf = 1 << 30; // a draw of exactly 0.5

class BonusTest : public LevelFixture
{
protected:
    void SetUp() override
    {
        LevelFixture::SetUp();
        gametest::InstallConstants(leveltest::kLevelConstants + kBonusConstants);
        Level->SetRect(qv::misc::Rect<float>(0.0f, 0.0f, 800.0f, 600.0f));
        World().ResetWithWalls();
        ASSERT_TRUE(Main.Lua().Run("bonus = {}\n"
                                   "function bonus.grow(id) record('grow:' .. id) end\n"
                                   "function bonus.life(id) record('life:' .. id) end\n"
                                   "function bonus.first(id) record('first:' .. id) end\n"
                                   "function bonus.random(id) record('random:' .. id) end\n"));
    }
    void TearDown() override
    {
        LevelFixture::TearDown();
        World().ResetWithWalls();
    }
    static kd::physics::CPhysicsWorld& World() { return kd::physics::CPhysicsWorld::Instance(); }

    /// A bonus that falls straight at `speed`, added to the level.
    boost::intrusive_ptr<kd::CBonus> Falling(const std::string& id, V at, float speed = 100.0f)
    {
        boost::intrusive_ptr<kd::CBonus> bonus(new kd::CBonus(id, at, speed, false));
        Level->AddBonus(bonus);
        return bonus;
    }

    gametest::ScopedGroup Bonuses{"Bonuses", "bonuses.xml"};
    gametest::ScopedGroup Templates{"GUITemplates", "bonus_templates.xml"};
    gametest::ScopedGroup Effects{"Effects", "bonus_effects.xml"};
    gametest::TinyFont Font;
    gametest::ScriptedRandom Random;
    gametest::RecordingMainLua Main;
};

/// The velocity the launch fan gives for the three draws.
V Fan(int r1, int r2, int r3)
{
    const double u1 = r1 / 2147483648.0, u2 = r2 / 2147483648.0, u3 = r3 / 2147483648.0;
    const double dir = 270 * 0.017452778, spread = 60 * 0.017452778;
    const double speed = 100 + 200 * u1;
    const double angle = (u2 < 0.5 ? dir : 3.1415 - dir) + 0.5 * spread - u3 * spread;
    return V(static_cast<float>(speed * std::cos(angle)), static_cast<float>(speed * std::sin(angle)));
}

TEST_F(BonusTest, ADyingBrickWithChancesLaunchesItsBonusInTheFan)
{
    boost::intrusive_ptr<kd::CBrick> brick(new kd::CBrick());
    kd::le::Brick d;
    d.Template = bricktest::MakeTemplate("");
    d.Id = "b1";
    d.Pos = V(200.0f, 150.0f);
    d.Size = V(50.0f, 26.0f);
    d.Hp = 1;
    d.Bonuses = {{"grow", 100.0f}};
    ASSERT_TRUE(brick->Init(d));
    Level->AddBrick(brick);

    // The brick's roll and fall speed, then the bonus's speed, side and place in the fan.
    Random.Script({0, 0, kHalf, 0, kHalf, 4242});
    brick->SetHp(0);
    brick->OnDestroyed();
    ASSERT_EQ(Level->EnumBonuses(), 1u);
    kd::CBonus* bonus = Level->GetBonuses().front().get();
    EXPECT_FALSE(bonus->IsDead());
    EXPECT_EQ(bonus->GetId(), "grow");
    EXPECT_NEAR(bonus->GetPosition().X, 200.0f, 1e-3f);
    EXPECT_NEAR(bonus->GetPosition().Y, 150.0f, 1e-3f);
    const V want = Fan(kHalf, 0, kHalf); // straight up at 200 px/s
    EXPECT_NEAR(bonus->GetBody().GetVelocity().X, want.X, 1e-2f);
    EXPECT_NEAR(bonus->GetBody().GetVelocity().Y, want.Y, 1e-2f);
    EXPECT_NEAR(want.Y, -200.0f, 1e-2f);
    EXPECT_EQ(kd::GameRand(), 4242);
}

TEST_F(BonusTest, TheFanIsMirroredAboutTheVerticalForHalfTheDraws)
{
    struct Case { int r1, r2, r3; } cases[] = {
        {0, 0, 0}, {kHalf, 0, 2147483647}, {0, kHalf, 0}, {2147483647, 2147483647, kHalf}};
    for (const Case& c : cases)
    {
        Random.Script({c.r1, c.r2, c.r3});
        kd::CBonus bonus("grow", V(400.0f, 300.0f), 999.0f, true);
        const V want = Fan(c.r1, c.r2, c.r3);
        EXPECT_NEAR(bonus.GetBody().GetVelocity().X, want.X, 1e-2f) << c.r1 << " " << c.r2 << " " << c.r3;
        EXPECT_NEAR(bonus.GetBody().GetVelocity().Y, want.Y, 1e-2f) << c.r1 << " " << c.r2 << " " << c.r3;
    }
}

TEST_F(BonusTest, DefinitionLightAndBodyComeFromTheData)
{
    kd::CBonus bonus("grow", V(100.0f, 100.0f), 50.0f, false);
    EXPECT_FALSE(bonus.IsDead());
    EXPECT_EQ(bonus.GetScript(), "bonus.grow");
    EXPECT_EQ(bonus.GetDrawOrder(), 300);
    EXPECT_EQ(bonus.GetBody().GetKind(), kd::physics::KindBonus);
    EXPECT_TRUE(bonus.GetBody().HasFlag(kd::physics::BodyFlagNoDamping));
    EXPECT_NEAR(bonus.GetBody().GetWidth(), 45.0f, 1e-3f); // no back picture
    // "out_circle" below "inner_circle": the outer radius is the inner one.
    EXPECT_EQ(bonus.GetLight()->GetInnerRadius(), 40.0f);
    EXPECT_EQ(bonus.GetLight()->GetOuterRadius(), 40.0f);
    EXPECT_EQ(bonus.GetLight()->GetColor().Green, 20);
    // Not scattered: the given fall speed, straight down.
    EXPECT_NEAR(bonus.GetBody().GetVelocity().X, 0.0f, 1e-3f);
    EXPECT_NEAR(bonus.GetBody().GetVelocity().Y, 50.0f, 1e-3f);

    // A bare definition: no template, so no light and the default body.
    kd::CBonus bare("bare", V(0.0f, 0.0f), 0.0f, false);
    EXPECT_FALSE(bare.IsDead());
    EXPECT_EQ(bare.GetLight()->GetOuterRadius(), 0.0f);
    EXPECT_EQ(bare.GetLight()->GetColor().Alpha, 0);
}

TEST_F(BonusTest, AnUnknownIdIsDeadAtOnceAndTheLevelDropsIt)
{
    leveltest::CapturedErrors errors;
    auto bonus = Falling("no_such_bonus", V(100.0f, 100.0f));
    EXPECT_TRUE(bonus->IsDead());
    EXPECT_TRUE(errors.Contains("no_such_bonus"));
    bonus->Catch(nullptr);
    EXPECT_FALSE(bonus->IsCaught());
    Frame();
    EXPECT_EQ(Level->EnumBonuses(), 0u);
}

TEST_F(BonusTest, ScatteredBonusesBounceOffWallsAndCeilingAndLeaveThroughTheBottom)
{
    // w = 45: the walls are at 22.5 and 800 - 22.5; the ceiling at 22.5.
    struct Case { V at; V velocity; V place; V bounced; } cases[] = {
        {V(22.5f, 300.0f), V(-50.0f, 10.0f), V(22.5f, 300.0f), V(50.0f, 10.0f)},   // exactly at w / 2 bounces
        {V(790.0f, 300.0f), V(50.0f, 10.0f), V(777.5f, 300.0f), V(-50.0f, 10.0f)},
        {V(400.0f, 5.0f), V(0.0f, -80.0f), V(400.0f, 22.5f), V(0.0f, 80.0f)},
    };
    for (const Case& c : cases)
    {
        Random.Script({0, 0, 0});
        boost::intrusive_ptr<kd::CBonus> bonus(new kd::CBonus("grow", c.at, 0.0f, true));
        Level->AddBonus(bonus);
        bonus->SetVelocity(c.velocity.X, c.velocity.Y);
        bonus->DoUpdate(); // no time has passed: no gravity push
        EXPECT_NEAR(bonus->GetPosition().X, c.place.X, 1e-2f) << c.at.X << "," << c.at.Y;
        EXPECT_NEAR(bonus->GetPosition().Y, c.place.Y, 1e-2f) << c.at.X << "," << c.at.Y;
        EXPECT_NEAR(bonus->GetBody().GetVelocity().X, c.bounced.X, 1e-2f) << c.at.X << "," << c.at.Y;
        EXPECT_NEAR(bonus->GetBody().GetVelocity().Y, c.bounced.Y, 1e-2f) << c.at.X << "," << c.at.Y;
        bonus->SetDead(true);
    }
    Frame();

    // Gravity pushes a scattered bonus down; it is gone below 600 + 22.5.
    Random.Script({0, 0, 0});
    boost::intrusive_ptr<kd::CBonus> bonus(new kd::CBonus("grow", V(400.0f, 580.0f), 0.0f, true));
    Level->AddBonus(bonus);
    bonus->SetVelocity(0.0f, 0.0f);
    Timers.Tick(20.0f);
    bonus->DoUpdate();
    EXPECT_GT(bonus->GetBody().GetVelocity().Y, 0.0f);
    EXPECT_FALSE(bonus->IsDead());
    bonus->SetPosition(400.0f, 622.5f);
    bonus->DoUpdate();
    EXPECT_TRUE(bonus->IsDead());
}

TEST_F(BonusTest, AStraightBonusKeepsItsSpeedAndIgnoresTheWalls)
{
    auto bonus = Falling("grow", V(5.0f, 5.0f), 80.0f);
    Timers.Tick(20.0f);
    bonus->DoUpdate();
    EXPECT_NEAR(bonus->GetPosition().X, 5.0f, 1e-3f);
    EXPECT_NEAR(bonus->GetPosition().Y, 5.0f, 1e-3f);
    EXPECT_NEAR(bonus->GetBody().GetVelocity().Y, 80.0f, 1e-3f);
}

TEST_F(BonusTest, ADoubleContactCatchesOnceWithFeedbackNowAndScoreAndScriptNextFrame)
{
    Player.SetScore(1000);
    kdtest::CallLog log;
    kdtest::RecordingBoard board(log, 400.0f, 560.0f);
    auto bonus = Falling("grow", V(400.0f, 520.0f), 200.0f);
    for (int i = 0; i < 20 && !bonus->IsCaught(); ++i)
    {
        World().Step(16.0f);
        World().ProcessEvents();
    }
    ASSERT_TRUE(bonus->IsCaught());
    bonus->Catch(&board); // a second contact in the same frame
    // The feedback at once: one information text, one float text, one burst.
    ASSERT_EQ(Window.Infos.size(), 1u);
    EXPECT_EQ(Window.Infos[0], "AB\n+100");
    EXPECT_EQ(FloatTexts(), 1u);
    EXPECT_EQ(Level->GetParticleSystems().size(), 1u);
    EXPECT_EQ(Player.GetScore(), 1000);
    EXPECT_EQ(Main.Calls(), "");

    // The next level frame applies it, once.
    Frame();
    EXPECT_EQ(Player.GetScore(), 1100);
    EXPECT_EQ(Main.Calls(), "grow:grow");
    EXPECT_EQ(Level->EnumBonuses(), 0u);
    Frame();
    EXPECT_EQ(Player.GetScore(), 1100);
    EXPECT_EQ(Main.Calls(), "grow:grow");
}

/// The level with its own script state, as a level starts it: the game's
/// helpers (read from the game's data folder), and the static brick "mark"
/// at (400, 200), which keeps the level in play.
class ScriptedBonus : public BonusTest
{
protected:
    void SetUp() override
    {
        qv::misc::CGamePack::Reopen(nullptr);
        BonusTest::SetUp();
        Level->CreateScriptState();
        Level->StartStages();
        Mark = bricktest::AddLevelBrick(*Level, "mark", "", kd::CBrick::PhysicalStatic, V(400.0f, 200.0f));
    }
    void TearDown() override
    {
        BonusTest::TearDown();
        qv::misc::CGamePack::Reopen(nullptr);
    }
    /// One step of the physics world as the game makes it.
    void Step()
    {
        World().Step(16.0f);
        World().ProcessEvents();
    }

    kd::BrickPtr Mark;

private:
    qvtest::ScopedWorkingDirectory m_Cwd{std::string(qvtest::SourceDir()) + "/data/files"};
};

// A bonus a level script builds hangs outside the level's physics while the
// script keeps it. Once the script adds it to the level it falls like any
// other, and the paddle catches it: its score and its script come one level
// frame later.
TEST_F(ScriptedBonus, ABonusAScriptBuildsAndAddsToTheLevelFallsAndThePaddleCatchesIt)
{
    Player.SetScore(1000);
    kdtest::CallLog log;
    boost::intrusive_ptr<kdtest::RecordingBoard> board(new kdtest::RecordingBoard(log, 400.0f, 560.0f));
    Level->SetBoard(board);
    Level->RunLevelScript("local at = g_Level.GetBrick('mark').GetPos() at.Y = 500\n"
                          "local bonus = CBonus('grow', at, 200, false)\n"
                          "Wait(0)\n"
                          "g_Level.AddBonus(bonus)");
    for (int i = 0; i < 5; ++i)
        Step();
    EXPECT_EQ(Level->EnumBonuses(), 0u);
    Frame(); // the script adds it
    ASSERT_EQ(Level->EnumBonuses(), 1u) << leveltest::Joined(Main.Errors);
    kd::CBonus* bonus = Level->GetBonuses().front().get();
    EXPECT_NEAR(bonus->GetPosition().Y, 500.0f, 1e-3f) << "it moved while the script kept it";
    for (int i = 0; i < 20 && !bonus->IsCaught(); ++i)
        Step();
    ASSERT_TRUE(bonus->IsCaught()) << "it hangs at " << bonus->GetPosition().Y;
    Frame();
    EXPECT_EQ(Player.GetScore(), 1100);
    EXPECT_EQ(Main.Calls(), "grow:grow");
    EXPECT_EQ(Level->EnumBonuses(), 0u);
    EXPECT_TRUE(Main.Errors.empty()) << leveltest::Joined(Main.Errors);
}

TEST_F(BonusTest, FromTheStopBallsStageOnlyExtraLifeAndPointsCallTheirScript)
{
    // Stage 3 and later: score and information text, but no float text or
    // script unless the id always counts.
    struct Case { const char* id; bool applies; } cases[] = {{"grow", false}, {"extra_life", true}};
    for (const Case& c : cases)
    {
        Level = new kd::CLevel(&Window, &Player);
        Level->SetRect(qv::misc::Rect<float>(0.0f, 0.0f, 800.0f, 600.0f));
        Level->CreateShowTexts(nullptr, nullptr, nullptr);
        // Stage 0 -> 1 -> 2 on the first frames; a level without bricks then stops the balls.
        for (int i = 0; i < 10 && Level->GetCurrentStage() < kd::LevelStageStopBalls; ++i)
            Frame();
        ASSERT_GE(Level->GetCurrentStage(), kd::LevelStageStopBalls) << c.id;
        ASSERT_TRUE(Main.Lua().Run("calls = {}"));
        Window.Infos.clear();
        const int score = Player.GetScore();
        auto bonus = Falling(c.id, V(400.0f, 300.0f));
        bonus->Catch(nullptr);
        EXPECT_EQ(Window.Infos.size(), 1u) << c.id;
        EXPECT_EQ(FloatTexts(), c.applies ? 1u : 0u) << c.id;
        bonus->DoUpdate();
        EXPECT_EQ(Player.GetScore(), score + 100) << c.id;
        EXPECT_EQ(Main.Calls(), c.applies ? "life:extra_life" : "") << c.id;
    }
}

TEST_F(BonusTest, TheRandomBonusTableGivesThirtyToTheFirstAndTheRestToTheSecond)
{
    const std::map<std::string, float> table = {{"first", 30.0f}, {"second", 70.0f}};
    struct Case { float v; const char* id; } cases[] = {
        {0.0f, "first"}, {30.0f, "first"}, {30.01f, "second"}, {99.99f, "second"}};
    for (const Case& c : cases)
        EXPECT_EQ(kd::CBonus::ChooseRandomBonus(table, c.v), c.id) << c.v;
    // Chances that sum below 100 leave the rest to the last entry.
    EXPECT_EQ(kd::CBonus::ChooseRandomBonus({{"first", 10.0f}, {"second", 20.0f}}, 95.0f), "second");

    // Added to a level: the draw 3000 % 10000 / 100 = 30 picks "first" and its script.
    Level->GetRandomBonuses() = table;
    Random.Script({3000});
    auto first = Falling("random_bonus", V(400.0f, 300.0f));
    EXPECT_EQ(first->GetId(), "first");
    EXPECT_EQ(first->GetScript(), "bonus.first");
    // "second" has no script: the random bonus's own stays.
    Random.Script({3001});
    auto second = Falling("random_bonus", V(400.0f, 300.0f));
    EXPECT_EQ(second->GetId(), "second");
    EXPECT_EQ(second->GetScript(), "bonus.random");
}

TEST_F(BonusTest, AnUnresolvedRandomBonusShowsNoFloatTextButRunsItsOwnScript)
{
    auto bonus = Falling("random_bonus", V(400.0f, 300.0f));
    EXPECT_EQ(bonus->GetId(), "random_bonus");
    bonus->Catch(nullptr);
    EXPECT_EQ(FloatTexts(), 0u);
    EXPECT_EQ(Window.Infos.size(), 1u);
    bonus->DoUpdate();
    EXPECT_EQ(Main.Calls(), "random:random_bonus");
}

TEST_F(BonusTest, AMissingScriptFunctionIsReportedAndTheBonusGoesOn)
{
    ASSERT_TRUE(Main.Lua().Run("bonus.grow = nil"));
    auto bonus = Falling("grow", V(400.0f, 300.0f));
    bonus->Catch(nullptr);
    bonus->DoUpdate();
    EXPECT_TRUE(bonus->IsDead());
    ASSERT_EQ(Main.Errors.size(), 1u);
    EXPECT_NE(Main.Errors[0].find("can't find function bonus.grow"), std::string::npos);
}

TEST_F(BonusTest, ARemovedBonusHandsItsTrailToTheLevel)
{
    auto bonus = Falling("grow", V(400.0f, 300.0f));
    bonus->SetDead(true);
    Frame();
    EXPECT_EQ(Level->EnumBonuses(), 0u);
    EXPECT_EQ(Level->GetParticleSystems().size(), 1u);
}

/// The first fall of a scattered bonus with a profile that shows bubble help.
class BonusHelp : public BonusTest
{
protected:
    void SetUp() override
    {
        BonusTest::SetUp();
        Env = std::make_unique<gametest::HelpWindowEnv>(
            leveltest::kLevelConstants + kBonusConstants +
                "<bubble_help><actions><a name=\"grow\"/></actions></bubble_help>",
            std::initializer_list<std::pair<const char*, const char*>>{{"Bonuses", "bonuses.xml"},
                                                                       {"GUITemplates", "bonus_templates.xml"},
                                                                       {"Effects", "bonus_effects.xml"}});
        ASSERT_TRUE(Main.Lua().Run("help_window = {}\n"
                                   "function help_window.fill_bonus_info_window(w, id)\n"
                                   "  record('fill:' .. id)\n"
                                   "end\n"));
    }
    void TearDown() override
    {
        Env.reset();
        BonusTest::TearDown();
    }
    /// A scattered bonus at (400, 300) that moves with `vy` and updates once.
    boost::intrusive_ptr<kd::CBonus> Fall(const std::string& id, float vy = 10.0f)
    {
        Random.Script({0, 0, 0});
        boost::intrusive_ptr<kd::CBonus> bonus(new kd::CBonus(id, V(400.0f, 300.0f), 0.0f, true));
        Level->AddBonus(bonus);
        bonus->SetVelocity(0.0f, vy);
        bonus->DoUpdate();
        return bonus;
    }
    std::unique_ptr<gametest::HelpWindowEnv> Env;
};

TEST_F(BonusHelp, TheFirstFallOpensTheHelpBubbleOncePerProfileAndAction)
{
    Fall("grow", -10.0f);
    EXPECT_EQ(Env->Bubble(), nullptr) << "still rising";

    Fall("grow");
    kd::CBubbleHelpWindow* bubble = Env->Bubble();
    ASSERT_NE(bubble, nullptr);
    EXPECT_NEAR(bubble->GetTargetPosition().X, 400.0f, 1e-3f);
    EXPECT_NEAR(bubble->GetTargetPosition().Y, 300.0f, 1e-3f);
    EXPECT_EQ(bubble->GetTargetSize().X, 0.0f) << "no pictures: the largest picture size is 0";
    EXPECT_EQ(Main.Calls(), "fill:grow");
    EXPECT_TRUE(Env->Profile().HasBubbleHelpAction("grow"));

    Env->CloseBubble();
    Fall("grow");
    EXPECT_EQ(Env->Bubble(), nullptr) << "seen by this profile";
    EXPECT_EQ(Main.Calls(), "fill:grow");
}

// A bubble opens over play alone: while a window is open over the main one
// (the pause menu), and while one that closed in this frame is still there
// (it goes at the frame's end), the first fall's bubble waits; it opens at
// the first frame of the fall once nothing is over play.
TEST_F(BonusHelp, TheBubbleWaitsWhileAWindowIsOpenOverPlay)
{
    qv::gui::WindowPtr menu(new qv::gui::CWindow());
    Env->Main->AddChildWindow(menu);
    boost::intrusive_ptr<kd::CBonus> bonus = Fall("grow");
    menu->AddFlags(qv::gui::CBaseWidget::FlagDead);
    bonus->DoUpdate();
    EXPECT_EQ(menu->GetChildWindow(), nullptr) << "a bubble over the menu";
    EXPECT_EQ(Env->Main->GetChildWindow(), menu);
    EXPECT_FALSE(Env->Profile().HasBubbleHelpAction("grow")) << "the help is marked seen while nobody saw it";
    EXPECT_EQ(Main.Calls(), "");

    Env->Main->RemoveChildWindow();
    bonus->DoUpdate();
    ASSERT_NE(Env->Bubble(), nullptr);
    EXPECT_EQ(Main.Calls(), "fill:grow");
    EXPECT_TRUE(Env->Profile().HasBubbleHelpAction("grow"));
}

TEST_F(BonusHelp, NoBubbleForOtherActionsStraightBonusesOrAProfileWithoutHelp)
{
    Fall("extra_life");
    EXPECT_EQ(Env->Bubble(), nullptr) << "not a bubble-help action";
    EXPECT_FALSE(Env->Profile().HasBubbleHelpAction("extra_life"));

    auto straight = Falling("grow", V(400.0f, 300.0f), 80.0f);
    Timers.Tick(20.0f);
    straight->DoUpdate();
    EXPECT_EQ(Env->Bubble(), nullptr) << "a straight bonus shows no help";

    Env->Profile().SetShow(false);
    Fall("grow");
    EXPECT_EQ(Env->Bubble(), nullptr);
    EXPECT_FALSE(Env->Profile().HasBubbleHelpAction("grow")) << "kept for when help is switched on";
    EXPECT_EQ(Main.Calls(), "");
}

} // namespace
