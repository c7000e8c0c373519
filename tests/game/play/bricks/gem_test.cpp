// Gems on a headless level: growth to the common size, the gravity push,
// walls, ceiling and bottom, the catch that counts at once, the trail handed
// over on removal, the one shared animation group and the first-gem help
// bubble whose label takes the number as plain text.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "GameTestEnv.h"
#include "HelpWindowEnv.h"
#include "LevelFixture.h"
#include "PhysicsDoubles.h"
#include "TestTextures.h"
#include "TinyFont.h"
#include "game/play/world/FloatTextEffect.h"
#include "game/services/GameHelpers.h"
#include "game/play/bricks/Gem.h"
#include "qv/gui/LabelWidget.h"
#include "qv/gui/Widget.h"

namespace {

using leveltest::LevelFixture;
typedef qv::misc::Vector<float> V;

const std::string kGemConstants =
    "<gems><accelerations grav_force=\"500\"/><sizes def_size=\"30\"/>"
    "<delays to_def_size_transform_delay=\"700\"/>"
    "<light color=\"255 10 20 30\" inner_circle=\"40\" outer_circle=\"25\"/>"
    "<effects apply_effect=\"gem_burst\"/><information_effect text=\"gem +%i\"/>"
    "<score for_catch=\"50\"/><sounds sound_on_catch=\"\"/><text_effect text=\"AB\" color=\"255 1 2 3\"/>"
    "<speeds min_start_speed=\"100\" max_start_speed=\"100\"/><direction direction=\"90\" spread=\"0\"/></gems>"
    "<difficulty_levels><gems_for_getting_life easy=\"100\" normal=\"100\" hard=\"100\" expert=\"100\"/>"
    "</difficulty_levels>";

class GemTest : public LevelFixture
{
protected:
    void SetUp() override
    {
        LevelFixture::SetUp();
        Install(kGemConstants);
        Level->SetRect(qv::misc::Rect<float>(0.0f, 0.0f, 800.0f, 600.0f));
        World().ResetWithWalls();
    }
    void TearDown() override
    {
        LevelFixture::TearDown();
        World().ResetWithWalls();
    }
    void Install(const std::string& gems) { gametest::InstallConstants(leveltest::kLevelConstants + gems); }
    static kd::physics::CPhysicsWorld& World() { return kd::physics::CPhysicsWorld::Instance(); }

    /// A gem of start size `size` at `at`, moving at `velocity`, in the level.
    kd::GemPtr Add(V at, V velocity = V(0.0f, 0.0f), float size = 10.0f)
    {
        kd::GemPtr gem(new kd::CGem(qv::StringA88(""), size));
        gem->SetPosition(at.X, at.Y);
        gem->LoadParticleSystem(nullptr);
        gem->SetVelocity(velocity.X, velocity.Y);
        Level->AddGem(gem);
        return gem;
    }

    gametest::ScopedGroup Effects{"Effects", "gem_effects.xml"};
    gametest::TinyFont Font;
};

TEST_F(GemTest, AGemIsASensorTriggerWithItsLightFromTheConstants)
{
    kd::CGem gem(qv::StringA88(""), 10.0f);
    EXPECT_EQ(gem.GetDrawOrder(), 350);
    EXPECT_EQ(gem.GetBody().GetKind(), kd::physics::KindGem);
    EXPECT_TRUE(gem.GetBody().HasFlag(kd::physics::BodyFlagNoDamping));
    EXPECT_TRUE(gem.GetBody().HasFlag(kd::physics::BodyFlagTrigger));
    EXPECT_TRUE(gem.IsA(kd::CTriggerObject::GetStaticTypeId())) << "the contact report routes triggers";
    EXPECT_NEAR(gem.GetBody().GetWidth(), 10.0f, 1e-3f);
    // "outer_circle" below "inner_circle": the outer radius is the inner one.
    EXPECT_EQ(gem.GetLight()->GetInnerRadius(), 40.0f);
    EXPECT_EQ(gem.GetLight()->GetOuterRadius(), 40.0f);
    EXPECT_EQ(gem.GetLight()->GetColor().Green, 20);
    // No size given: the common size from the start.
    kd::CGem common(qv::StringA88(""), 0.0f);
    EXPECT_EQ(common.GetStartSize(), 30.0f);
    EXPECT_NEAR(common.GetBody().GetWidth(), 30.0f, 1e-3f);
}

TEST_F(GemTest, AGemGrowsFromTenToThirtyOverSevenHundredMilliseconds)
{
    kd::GemPtr gem = Add(V(400.0f, 300.0f));
    struct Step { float advance; float size; } steps[] = {{0, 10}, {350, 20}, {350, 30}, {300, 30}};
    for (const Step& s : steps)
    {
        Timers.Tick(s.advance);
        gem->DoUpdate();
        EXPECT_NEAR(gem->GetCurrentSize(), s.size, 1e-3f) << "after " << gem->GetTimer()->GetTime();
        EXPECT_NEAR(gem->GetBody().GetWidth(), s.size, 1e-3f);
        EXPECT_NEAR(gem->GetImage().GetRect().Width, s.size, 1e-3f);
    }

    // A grow time of 0.001 ms or less: the common size from the first update.
    for (const char* delay : {"0.001", "0", ""})
    {
        std::string gems = kGemConstants;
        gems.replace(gems.find("\"700\""), 5, std::string("\"") + delay + "\"");
        Install(gems);
        kd::GemPtr quick = Add(V(400.0f, 300.0f));
        EXPECT_EQ(quick->GetCurrentSize(), 10.0f) << delay;
        quick->DoUpdate();
        EXPECT_EQ(quick->GetCurrentSize(), 30.0f) << delay;
    }
}

TEST_F(GemTest, GravityPushesDownAndWallsAndCeilingBounce)
{
    // Size 30 from the start: the walls are at 15 and 800 - 15, the ceiling at 15.
    struct Case { V at; V velocity; V place; V bounced; } cases[] = {
        {V(15.0f, 300.0f), V(-50.0f, 10.0f), V(15.0f, 300.0f), V(50.0f, 10.0f)},  // exactly at w / 2 bounces
        {V(795.0f, 300.0f), V(50.0f, 10.0f), V(785.0f, 300.0f), V(-50.0f, 10.0f)},
        {V(400.0f, 5.0f), V(0.0f, -80.0f), V(400.0f, 15.0f), V(0.0f, 80.0f)},
    };
    for (const Case& c : cases)
    {
        kd::GemPtr gem = Add(c.at, c.velocity, 30.0f);
        gem->DoUpdate(); // no time has passed: no gravity push
        EXPECT_NEAR(gem->GetPosition().X, c.place.X, 1e-2f) << c.at.X << "," << c.at.Y;
        EXPECT_NEAR(gem->GetPosition().Y, c.place.Y, 1e-2f) << c.at.X << "," << c.at.Y;
        EXPECT_NEAR(gem->GetVelocity().X, c.bounced.X, 1e-2f) << c.at.X << "," << c.at.Y;
        EXPECT_NEAR(gem->GetVelocity().Y, c.bounced.Y, 1e-2f) << c.at.X << "," << c.at.Y;
        EXPECT_FALSE(gem->IsDead());
        gem->SetDead(true);
    }

    kd::GemPtr gem = Add(V(400.0f, 300.0f), V(0.0f, 0.0f), 30.0f);
    Timers.Tick(20.0f);
    gem->DoUpdate();
    const float first = gem->GetVelocity().Y;
    EXPECT_GT(first, 0.0f);
    Timers.Tick(40.0f);
    gem->DoUpdate();
    EXPECT_NEAR(gem->GetVelocity().Y, 3.0f * first, 1e-3f) << "the push follows the frame time";
    // The light and the trail follow the gem.
    EXPECT_NEAR(gem->GetLight()->GetPosition().X, 400.0f, 1e-3f);
    EXPECT_EQ(gem->GetTrail().GetPosition().Y, gem->GetPosition().Y);
}

TEST_F(GemTest, AGemLeavingThroughTheBottomGivesNeitherGemNorScore)
{
    Player.SetScore(1000);
    kd::GemPtr gem = Add(V(400.0f, 614.0f), V(0.0f, 50.0f), 30.0f);
    gem->DoUpdate();
    EXPECT_FALSE(gem->IsDead()) << "still above 600 + 15";
    gem->SetPosition(400.0f, 615.0f);
    gem->DoUpdate();
    EXPECT_TRUE(gem->IsDead());
    Frame();
    EXPECT_EQ(Level->EnumGems(), 0u);
    EXPECT_EQ(Player.GetGems(), 0u);
    EXPECT_EQ(Player.GetScore(), 1000);
    EXPECT_TRUE(Window.Infos.empty());
    // The trail is handed to the level to fade out.
    EXPECT_EQ(Level->GetParticleSystems().size(), 1u);
}

TEST_F(GemTest, ThePaddleCatchCountsAtOnceWithItsFeedback)
{
    Player.SetScore(1000);
    kdtest::CallLog log;
    kdtest::RecordingBoard board(log, 400.0f, 560.0f);
    kd::GemPtr gem = Add(V(400.0f, 520.0f), V(0.0f, 200.0f));
    for (int i = 0; i < 20 && !gem->IsDead(); ++i)
    {
        World().Step(16.0f);
        World().ProcessEvents();
    }
    ASSERT_TRUE(gem->IsDead());
    // Everything in the contact itself, before any level frame.
    EXPECT_EQ(Player.GetGems(), 1u);
    EXPECT_EQ(Player.GetScore(), 1050);
    ASSERT_EQ(Window.Infos.size(), 1u);
    EXPECT_EQ(Window.Infos[0], "gem +50");
    EXPECT_EQ(std::count(Window.Calls.begin(), Window.Calls.end(), "PlayAddGemEffect"), 1);
    EXPECT_EQ(FloatTexts(), 1u);
    ASSERT_EQ(Level->GetParticleSystems().size(), 1u) << "the burst";
    EXPECT_NEAR(Level->GetParticleSystems().front()->GetPosition().X, gem->GetPosition().X, 1e-3f);
    EXPECT_EQ(Level->GetParticleSystems().front()->GetDrawOrder(), 350);

    // A second contact of the dead gem counts nothing.
    gem->OnBoardContact(&board);
    EXPECT_EQ(Player.GetGems(), 1u);
    EXPECT_EQ(Player.GetScore(), 1050);
    EXPECT_EQ(Window.Infos.size(), 1u);
    Frame();
    EXPECT_EQ(Level->EnumGems(), 0u);
    EXPECT_EQ(Player.GetScore(), 1050);
}

TEST_F(GemTest, TheLevelGetsTheLightAndADestroyedGemMarksItDead)
{
    kd::GemPtr gem = Add(V(400.0f, 300.0f));
    ASSERT_EQ(Level->GetLights().size(), 1u);
    boost::intrusive_ptr<kd::CPointLight> light(gem->GetLight());
    EXPECT_EQ(Level->GetLights().front(), light);
    EXPECT_FALSE(light->IsDead());
    gem->SetDead(true);
    Frame();
    gem.reset();
    EXPECT_TRUE(light->IsDead());
}

TEST_F(GemTest, EveryGemPictureAnimatesInOneSharedGroup)
{
    if (!gametest::DeclareTestTextures())
        GTEST_SKIP() << "the process's textures were built without the test's declarations";
    kd::CGem a(qv::StringA88("fx_anim"), 10.0f), b(qv::StringA88("fx_anim"), 10.0f);
    ASSERT_NE(a.GetImage().GetTimer(), nullptr);
    ASSERT_NE(b.GetImage().GetTimer(), nullptr);
    qv::core::CGroupTimer* group = a.GetImage().GetTimer()->GetGroup();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group, b.GetImage().GetTimer()->GetGroup());
    EXPECT_EQ(group, kd::CGem::GetAnimationGroup());
    EXPECT_EQ(group->GetParent(), gametest::GameTimerTree::Get("game"));
    EXPECT_EQ(group->GetChildren().size(), 0u);
    // The gem's picture rectangle is its size.
    EXPECT_EQ(a.GetImage().GetRect().Width, 10.0f);
}

TEST_F(GemTest, TheShadowFallsAlongTheLevelsLightBeforeTheGemIsDrawn)
{
    // The switch is read once per process; with it on the gem's debug circle is drawn too.
    if (kd::IsDebugRenderEnabled())
        GTEST_SKIP() << "\"debug_render\" is on in this process";
    if (!gametest::DeclareTestTextures())
        GTEST_SKIP() << "the process's textures were built without the test's declarations";
    Level->GetDirectionalLight().SetDirection(V(1.0f, 0.0f));
    kd::GemPtr gem(new kd::CGem(qv::StringA88("fx_still"), 30.0f));
    gem->SetPosition(400.0f, 300.0f);
    gem->LoadParticleSystem(nullptr);
    Level->AddGem(gem);
    gametest::RecordingRenderer r;
    gem->DrawShadow(r.get());
    gem->Draw(r.get());
    const auto draws = r.Device->Draws();
    ASSERT_GE(draws.size(), 2u);
    ASSERT_FALSE(draws[0].empty());
    ASSERT_FALSE(draws[1].empty());
    // The same picture, moved by the shadow distance along the light, in black.
    const float distance = Level->GetDirectionalLight().GetShadowDistance();
    EXPECT_NEAR(draws[0][0].x - draws[1][0].x, distance, 1e-3f);
    EXPECT_NEAR(draws[0][0].y, draws[1][0].y, 1e-3f);
    EXPECT_EQ(draws[0][0].Diffuse & 0x00ffffffu, 0u);

    // A gem without a picture casts nothing.
    kd::CGem bare(qv::StringA88(""), 0.0f);
    bare.SetLevel(Level.get());
    gametest::RecordingRenderer none;
    bare.DrawShadow(none.get());
    EXPECT_TRUE(none.Device->Draws().empty());
}

class FirstGemHelp : public GemTest
{
protected:
    void SetUp() override
    {
        GemTest::SetUp();
        Env = std::make_unique<gametest::HelpWindowEnv>(leveltest::kLevelConstants + kGemConstants,
                                                        std::initializer_list<std::pair<const char*, const char*>>{});
    }
    void TearDown() override
    {
        Env.reset();
        GemTest::TearDown();
    }
    std::unique_ptr<gametest::HelpWindowEnv> Env;
};

TEST_F(FirstGemHelp, TheFirstFallOpensTheBubbleOnceWithTheNumberPutInAsText)
{
    kd::GemPtr rising = Add(V(400.0f, 300.0f), V(0.0f, -50.0f));
    rising->DoUpdate();
    EXPECT_FALSE(rising->IsHelpShown());
    EXPECT_EQ(Env->Bubble(), nullptr);

    kd::GemPtr gem = Add(V(400.0f, 300.0f), V(0.0f, 50.0f));
    gem->DoUpdate();
    EXPECT_TRUE(gem->IsHelpShown());
    kd::CBubbleHelpWindow* bubble = Env->Bubble();
    ASSERT_NE(bubble, nullptr);
    EXPECT_NEAR(bubble->GetTargetPosition().X, 400.0f, 1e-3f);
    EXPECT_NEAR(bubble->GetTargetPosition().Y, 300.0f, 1e-3f);
    EXPECT_EQ(bubble->GetTargetSize().X, 10.0f);
    auto* label = dynamic_cast<qv::gui::CLabelWidget*>(bubble->GetWidget(qv::StringA88("bonus_info_label"), true).get());
    ASSERT_NE(label, nullptr);
    // The "%s" of the data stays text; only the number takes the "%i".
    EXPECT_EQ(label->GetText(), L"%s: 100 gems give a life");
    EXPECT_EQ(Env->Profile().GetVariableValue("first_gem"), 1);

    // Once per profile: neither another gem nor another fall opens it again.
    Env->CloseBubble();
    kd::GemPtr second = Add(V(200.0f, 300.0f), V(0.0f, 50.0f));
    second->DoUpdate();
    EXPECT_TRUE(second->IsHelpShown());
    EXPECT_EQ(Env->Bubble(), nullptr);
}

// As a bonus's bubble does, the first gem's waits while a window (the pause
// menu) is open over play, and opens once nothing is.
TEST_F(FirstGemHelp, TheBubbleWaitsWhileAWindowIsOpenOverPlay)
{
    qv::gui::WindowPtr menu(new qv::gui::CWindow());
    Env->Main->AddChildWindow(menu);
    kd::GemPtr gem = Add(V(400.0f, 300.0f), V(0.0f, 50.0f));
    gem->DoUpdate();
    EXPECT_FALSE(gem->IsHelpShown());
    EXPECT_EQ(menu->GetChildWindow(), nullptr) << "a bubble over the menu";
    EXPECT_EQ(Env->Profile().GetVariableValue("first_gem"), 0);

    Env->Main->RemoveChildWindow();
    gem->DoUpdate();
    EXPECT_TRUE(gem->IsHelpShown());
    EXPECT_NE(Env->Bubble(), nullptr);
    EXPECT_EQ(Env->Profile().GetVariableValue("first_gem"), 1);
}

TEST_F(FirstGemHelp, TheBubbleSitsOverTheLevelWidgetAndWaitsForAProfileThatShowsHelp)
{
    qv::gui::WidgetPtr levelWidget(new qv::gui::CWidget("kd_level_widget", 0, 0));
    levelWidget->SetOffset(20.0f, 30.0f);
    Env->Main->AddWidget(levelWidget);

    Env->Profile().SetShow(false);
    kd::GemPtr hidden = Add(V(400.0f, 300.0f), V(0.0f, 50.0f));
    hidden->DoUpdate();
    EXPECT_EQ(Env->Bubble(), nullptr);
    EXPECT_EQ(Env->Profile().GetVariableValue("first_gem"), 0) << "kept for when help is switched on";

    Env->Profile().SetShow(true);
    kd::GemPtr gem = Add(V(400.0f, 300.0f), V(0.0f, 50.0f));
    gem->DoUpdate();
    ASSERT_NE(Env->Bubble(), nullptr);
    EXPECT_NEAR(Env->Bubble()->GetTargetPosition().X, 420.0f, 1e-3f);
    EXPECT_NEAR(Env->Bubble()->GetTargetPosition().Y, 330.0f, 1e-3f);
}

} // namespace
