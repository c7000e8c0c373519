// The level widget: the level's and the sound player's rectangle, drawing
// (background, shadows, objects), mouse forwarding and the testers' grab.
#include "LevelBuildFixture.h"
#include "TestTextures.h"

#include "game/LevelWidget.h"
#include "qv/gui/WidgetFactory.h"

namespace {

using namespace leveltest;
typedef qv::misc::Vector<float> Vec;
typedef qv::misc::Vector<int> Point;
using qv::gui::CBaseWidget;

// Runs the widget over a level that the base fixture provides. The tests call the mouse handlers
// directly and read the outcome from the level's objects, from the shared grab state, or from the
// opening effect, which shows whether a click got past the widget.
class LevelWidget : public LevelBuildFixture
{
protected:
    void SetUp() override
    {
        LevelBuildFixture::SetUp();
        Widget = new kd::CLevelWidget();
        // The base SetUp has to come first, because the level must exist before it can be handed
        // to the widget.
        Widget->SetLevel(Level.get());
    }
    void TearDown() override
    {
        // The grab state is static, so it would outlive this widget and reach the next test if it
        // were not cleared here.
        kd::CLevelWidget::ClearGrabState();
        // The widget is released before the base fixture is torn down, so it does not outlast the
        // level it was given.
        Widget.reset();
        LevelBuildFixture::TearDown();
    }
    /// The gameplay switches the widget reads at each click.
    static void Switches(bool grab, bool cheats)
    {
        gametest::InstallGroup("game", std::string("<game><settings enable_finish_level_effect=\"true\"><gameplay"
                                                   " allow_element_grab=\"") +
                                           (grab ? "true" : "false") + "\" cheats=\"" + (cheats ? "true" : "false") +
                                           "\"/></settings></game>");
    }
    /// A click reaches the level at its start: it finishes the opening effects.
    bool LevelSawClick() const { return Level->FindEffect("brick_creatiion_effect")->IsFinished(); }

    boost::intrusive_ptr<kd::CLevelWidget> Widget;
};

TEST_F(LevelWidget, TheFactoryMakesOneByItsType)
{
    qv::gui::WidgetPtr made = qv::gui::CWidgetFactory::Instance().Create(qv::StringA88("kd_level_widget"));
    ASSERT_NE(made, nullptr);
    EXPECT_NE(dynamic_cast<kd::CLevelWidget*>(made.get()), nullptr);
    EXPECT_EQ(static_cast<kd::CLevelWidget*>(made.get())->GetLevel(), nullptr);
}

TEST_F(LevelWidget, MovingOrResizingGivesTheLevelItsRectangle)
{
    Widget->SetOffset(10.0f, 20.0f);
    Widget->SetSize(400.0f, 300.0f);
    EXPECT_FLOAT_EQ(Level->GetRect().X, 10.0f);
    EXPECT_FLOAT_EQ(Level->GetRect().Y, 20.0f);
    EXPECT_FLOAT_EQ(Level->GetRect().Width, 400.0f);
    EXPECT_FLOAT_EQ(Level->GetRect().Height, 300.0f);
}

TEST_F(LevelWidget, DrawsTheShadowPassBeforeTheMainPassAndNothingWithoutALevel)
{
    ASSERT_TRUE(gametest::DeclareTestTextures());
    // Direction (1, 0) times a distance of 4 puts each shadow 4 px to the right and 0 px down,
    // which the checks below measure.
    Level->Init(Entry("<dir_light dir_x=\"1\" dir_y=\"0\" shadow_dist=\"4\"/><layer>"
                      "<image image_id=\"fx_still\" pos=\"100 100\" size=\"40 10\"/>"
                      "<image image_id=\"fx_still\" pos=\"300 100\" size=\"40 10\"/></layer>"));
    gametest::RecordingRenderer r;
    Widget->DoDraw(r.get());
    const auto draws = r.Device->Draws();
    // Two images, each drawn once as a shadow and once as a picture, give four draws.
    ASSERT_EQ(draws.size(), 4u);
    // Both shadows first, black, four pixels to the right of their pictures.
    for (int i : {0, 1})
    {
        // Shadow i belongs to picture i + 2 (0 with 2, 1 with 3), which holds only while both
        // passes visit the images in the same order.
        EXPECT_EQ(draws[i][0].Diffuse, qv::graphics::PackVertexColor(0, 0, 0, 255));
        EXPECT_NEAR(draws[i][0].x - draws[i + 2][0].x, 4.0f, 1e-3f);
        EXPECT_NEAR(draws[i][0].y, draws[i + 2][0].y, 1e-3f);
    }

    // This widget never gets SetLevel, so drawing has to cope with a null level.
    kd::CLevelWidget empty;
    gametest::RecordingRenderer none;
    empty.DoDraw(none.get());
    EXPECT_TRUE(none.Device->Draws().empty());
}

TEST_F(LevelWidget, AGrabbedLightFollowsTheMouseAndTheLevelDoesNotSeeTheClick)
{
    // Cheats stay off: a light needs only the grab switch.
    Switches(true, false);
    Level->Init(Entry("<layer><point_light pos=\"100 100\"/></layer>"));
    // The click is 2 px right of the light and 3 px above it, about 3.6 px away, yet it grabs. The
    // last click of this test, 3 px straight to the right, misses, so the reach is not a plain
    // radius.
    Widget->OnMouseDown(Point(102, 97), CBaseWidget::LeftButton, 0, false);
    ASSERT_EQ(kd::CLevelWidget::GetGrabbedLight(), Level->GetLights().front().get());
    EXPECT_FALSE(LevelSawClick());
    Widget->OnMouseMove(Point(150, 160), 0, false);
    // The light lands on the mouse point itself. Keeping the offset of the click would have given
    // (148, 163).
    EXPECT_FLOAT_EQ(Level->GetLights().front()->GetPosition().X, 150.0f);
    EXPECT_FLOAT_EQ(Level->GetLights().front()->GetPosition().Y, 160.0f);
    Widget->OnMouseUp(Point(150, 160), CBaseWidget::LeftButton, 0, false);
    EXPECT_EQ(kd::CLevelWidget::GetGrabbedLight(), nullptr);

    // A click beside the light (3 px is outside) reaches the level.
    Widget->OnMouseDown(Point(153, 160), CBaseWidget::LeftButton, 0, false);
    EXPECT_EQ(kd::CLevelWidget::GetGrabbedLight(), nullptr);
    EXPECT_TRUE(LevelSawClick());
}

TEST_F(LevelWidget, WithoutTheGrabSwitchEveryClickGoesToTheLevel)
{
    // Cheats are on here, which shows that they do not allow grabbing by themselves. The click
    // hits the light's exact position, so a near miss cannot explain the empty grab.
    Switches(false, true);
    Level->Init(Entry("<layer><point_light pos=\"100 100\"/></layer>"));
    Widget->OnMouseDown(Point(100, 100), CBaseWidget::LeftButton, 0, false);
    EXPECT_EQ(kd::CLevelWidget::GetGrabbedLight(), nullptr);
    EXPECT_TRUE(LevelSawClick());
}

TEST_F(LevelWidget, WithCheatsAMiddleClickKillsABrickAndADragMovesOne)
{
    Switches(true, true);
    Level->Init(Entry("<layer><brick id=\"a\" template=\"red\" size=\"50 26\" pos=\"100 100\" ps=\"4\"/>"
                      "<brick id=\"b\" template=\"red\" size=\"50 26\" pos=\"300 100\" ps=\"4\"/></layer>"));
    Widget->OnMouseDown(Point(110, 105), CBaseWidget::MiddleButton, 0, false);
    // The list runs opposite to the description: "a" is declared first and sits at the back, "b"
    // at the front. The id check below guards this assumption.
    boost::intrusive_ptr<kd::CBrick> a = Level->GetBricks().back();
    ASSERT_EQ(a->GetId(), "a");
    EXPECT_TRUE(a->IsDead());
    EXPECT_FALSE(LevelSawClick());

    boost::intrusive_ptr<kd::CBrick> b = Level->GetBricks().front();
    // The brick is taken 10 px left of its position and 5 px above it, and the drag keeps that
    // offset: (390, 195) gives (400, 200).
    Widget->OnMouseDown(Point(290, 95), CBaseWidget::LeftButton, 0, false);
    Widget->OnMouseMove(Point(390, 195), 0, false);
    EXPECT_NEAR(b->GetPosition().X, 400.0f, 1e-2f);
    EXPECT_NEAR(b->GetPosition().Y, 200.0f, 1e-2f);
    Widget->OnMouseUp(Point(390, 195), CBaseWidget::LeftButton, 0, false);
    // A brick still held would follow this move to (10, 5).
    Widget->OnMouseMove(Point(0, 0), 0, false);
    EXPECT_NEAR(b->GetPosition().X, 400.0f, 1e-2f);
}

TEST_F(LevelWidget, AGrabbedBallStopsFollowsAndLeavesWithItsOldVelocity)
{
    Switches(true, true);
    Level->Init(Entry("<layer/>"));
    boost::intrusive_ptr<kd::CBall> ball(new kd::CBall());
    ball->GetBody().SetCircleShape(20.0f);
    ball->GetBody().SetPosition(200.0f, 200.0f);
    Level->AddBall(ball);
    ball->GetBody().SetVelocity(30.0f, -40.0f);
    // Grabbed at offset (5, -5), the ball keeps it while dragged, so the mouse at (305, 95) puts
    // it at (300, 100).
    Widget->OnMouseDown(Point(205, 195), CBaseWidget::LeftButton, 0, false);
    EXPECT_NEAR(ball->GetVel().X, 0.0f, 1e-3f);
    EXPECT_NEAR(ball->GetVel().Y, 0.0f, 1e-3f);
    Widget->OnMouseMove(Point(305, 95), 0, false);
    EXPECT_NEAR(ball->GetPosition().X, 300.0f, 1e-2f);
    EXPECT_NEAR(ball->GetPosition().Y, 100.0f, 1e-2f);
    Widget->OnMouseUp(Point(305, 95), CBaseWidget::LeftButton, 0, false);
    // The velocity read as zero during the grab, so the old one must have been kept aside and put
    // back on release.
    EXPECT_NEAR(ball->GetVel().X, 30.0f, 1e-2f);
    EXPECT_NEAR(ball->GetVel().Y, -40.0f, 1e-2f);
}

TEST_F(LevelWidget, ClearingTheLevelReleasesWhatATesterHolds)
{
    Switches(true, false);
    Level->Init(Entry("<layer><point_light pos=\"100 100\"/></layer>"));
    Widget->OnMouseDown(Point(100, 100), CBaseWidget::LeftButton, 0, false);
    ASSERT_NE(kd::CLevelWidget::GetGrabbedLight(), nullptr);
    // The grabbed light belongs to the level being cleared, so the static grab has to let go of it
    // here, without any mouse up.
    Level->Clear();
    EXPECT_EQ(kd::CLevelWidget::GetGrabbedLight(), nullptr);
    // A move after the level changed touches nothing.
    Widget->OnMouseMove(Point(10, 10), 0, false);
}

TEST_F(LevelWidget, ADoubleClickAsksTheLevelToSkipAndKeysAreNotTaken)
{
    // Only the return values are checked: true means the event was taken, false leaves the key to
    // others.
    EXPECT_TRUE(Widget->OnDoubleClick(Point(0, 0), 0, false));
    EXPECT_FALSE(Widget->OnKeyDown(32, 0, 0, false));
}

} // namespace
