// The level widget: the level's and the sound player's rectangle, drawing
// (background, shadows, objects), mouse forwarding and the testers' grab; and
// the stock campaign's third level drawn through it inside the running game.
#include "BallVelocity.h"
#include "LevelBuildFixture.h"
#include "RealGameRun.h"
#include "TestTextures.h"

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <set>

#include "game/services/GameHelpers.h"
#include "game/screens/GameWindow.h"
#include "game/app/KDApp.h"
#include "game/screens/GameWidgets.h"
#include "game/screens/LevelWidget.h"
#include "game/play/world/ObjectGroup.h"
#include "game/campaign/Campaign.h"
#include "game/services/GameOptions.h"
#include "game/services/GameRandom.h"
#include "linux/StandaloneApplication.h"
#include "qv/core/PlatformServices.h"
#include "qv/diag/Log.h"
#include "qv/graphics/FontManager.h"
#include "qv/graphics/ParticleSystem.h"
#include "qv/graphics/Renderer.h"
#include "qv/graphics/TextureManager.h"
#include "qv/graphics/opengl/OpenGL.h"
#include "qv/graphics/opengl/OpenGLRenderDevice.h"
#include "qv/gui/Window.h"
#include "qv/gui/WidgetManager.h"
#include "qv/gui/WidgetFactory.h"
#include "support/GlContext.h"
#include "support/GoldenPng.h"
#include "support/XvfbServer.h"

// Last: Xlib's macros (None, Bool, Status ...) would clash with the names above.
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using namespace leveltest;
typedef qv::misc::Vector<float> Vec;
typedef qv::misc::Vector<int> Point;
using qv::gui::CBaseWidget;

class LevelWidget : public LevelBuildFixture
{
protected:
    void SetUp() override
    {
        LevelBuildFixture::SetUp();
        Widget = new kd::CLevelWidget();
        Widget->SetLevel(Level.get());
    }
    void TearDown() override
    {
        kd::CLevelWidget::ClearGrabState();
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
    kd::RegisterGameWidgets();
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
    // The switch is read once per process; with it on the physics outlines show too.
    if (kd::IsDebugRenderEnabled())
        GTEST_SKIP() << "\"debug_render\" is on in this process";
    ASSERT_TRUE(gametest::DeclareTestTextures());
    Level->Init(Entry("<dir_light dir_x=\"1\" dir_y=\"0\" shadow_dist=\"4\"/><layer>"
                      "<image image_id=\"fx_still\" pos=\"100 100\" size=\"40 10\"/>"
                      "<image image_id=\"fx_still\" pos=\"300 100\" size=\"40 10\"/></layer>"));
    gametest::RecordingRenderer r;
    Widget->DoDraw(r.get());
    const auto draws = r.Device->Draws();
    ASSERT_EQ(draws.size(), 4u);
    // Both shadows first, black, four pixels to the right of their pictures.
    for (int i : {0, 1})
    {
        EXPECT_EQ(draws[i][0].Diffuse, qv::graphics::PackVertexColor(0, 0, 0, 255));
        EXPECT_NEAR(draws[i][0].x - draws[i + 2][0].x, 4.0f, 1e-3f);
        EXPECT_NEAR(draws[i][0].y, draws[i + 2][0].y, 1e-3f);
    }

    kd::CLevelWidget empty;
    gametest::RecordingRenderer none;
    empty.DoDraw(none.get());
    EXPECT_TRUE(none.Device->Draws().empty());
}

// A brick's shadow is its picture moved by the light's shadow distance along
// the light's direction as the picture's own frame measures it, however the
// brick is turned and however its 40 x 10 art is scaled to its size: on
// screen, along the light, by 4 of the art's units that way.
TEST_F(LevelWidget, ATurnedScaledBricksShadowLiesAlongTheLightInItsPicturesFrame)
{
    if (kd::IsDebugRenderEnabled())
        GTEST_SKIP() << "\"debug_render\" is on in this process";
    ASSERT_TRUE(gametest::DeclareTestTextures());
    // The templates again, their pictures found now.
    kd::CKDSettings::Instance().Load();
    struct Case
    {
        float Angle;   ///< the brick's, in radians
        Vec Direction; ///< the light's
    } cases[] = {{0.0f, Vec(1.0f, 0.0f)}, {1.5707964f, Vec(1.0f, 0.0f)}, {0.5f, Vec(0.6f, 0.8f)},
                 {-2.0f, Vec(0.0f, -1.0f)}};
    for (const Case& c : cases)
    {
        char description[320];
        std::snprintf(description, sizeof description,
                      "<dir_light dir_x=\"%g\" dir_y=\"%g\" shadow_dist=\"4\"/><layer><brick id=\"b\" "
                      "template=\"pictured\" pos=\"300 200\" size=\"60 30\" angle=\"%g\"/></layer>",
                      c.Direction.X, c.Direction.Y, c.Angle);
        Level->Init(Entry(description));
        gametest::RecordingRenderer r;
        Widget->DoDraw(r.get());
        const auto draws = r.Device->Draws();
        ASSERT_EQ(draws.size(), 2u) << c.Angle;
        ASSERT_EQ(draws[0].size(), 6u);
        ASSERT_EQ(draws[1].size(), 6u);
        // The art's unit steps on screen, from the picture's corners (top
        // left, top right, bottom left), and the light's direction in them.
        const auto at = [&draws](int d, int v) { return Vec(draws[d][v].x, draws[d][v].y); };
        const Vec x = (at(1, 1) - at(1, 0)) * (1.0f / 40.0f), y = (at(1, 2) - at(1, 0)) * (1.0f / 10.0f);
        const float det = x.X * y.Y - x.Y * y.X;
        ASSERT_GT(std::fabs(det), 1e-3f);
        const float a = (c.Direction.X * y.Y - c.Direction.Y * y.X) / det;
        const float b = (x.X * c.Direction.Y - x.Y * c.Direction.X) / det;
        const float along = 4.0f / std::sqrt(a * a + b * b);
        for (int i = 0; i < 6; ++i)
        {
            EXPECT_NEAR(draws[0][i].x - draws[1][i].x, along * c.Direction.X, 1e-3f) << c.Angle << " vertex " << i;
            EXPECT_NEAR(draws[0][i].y - draws[1][i].y, along * c.Direction.Y, 1e-3f) << c.Angle << " vertex " << i;
        }
    }
}

TEST_F(LevelWidget, AGrabbedLightFollowsTheMouseAndTheLevelDoesNotSeeTheClick)
{
    Switches(true, false);
    Level->Init(Entry("<layer><point_light pos=\"100 100\"/></layer>"));
    Widget->OnMouseDown(Point(102, 97), CBaseWidget::LeftButton, 0, false);
    ASSERT_EQ(kd::CLevelWidget::GetGrabbedLight(), Level->GetLights().front().get());
    EXPECT_FALSE(LevelSawClick());
    Widget->OnMouseMove(Point(150, 160), 0, false);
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
    boost::intrusive_ptr<kd::CBrick> a = Level->GetBricks().back();
    ASSERT_EQ(a->GetId(), "a");
    EXPECT_TRUE(a->IsDead());
    EXPECT_FALSE(LevelSawClick());

    boost::intrusive_ptr<kd::CBrick> b = Level->GetBricks().front();
    Widget->OnMouseDown(Point(290, 95), CBaseWidget::LeftButton, 0, false);
    Widget->OnMouseMove(Point(390, 195), 0, false);
    EXPECT_NEAR(b->GetPosition().X, 400.0f, 1e-2f);
    EXPECT_NEAR(b->GetPosition().Y, 200.0f, 1e-2f);
    Widget->OnMouseUp(Point(390, 195), CBaseWidget::LeftButton, 0, false);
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
    gametest::SetBallVelocity(*ball, 30.0f, -40.0f);
    Widget->OnMouseDown(Point(205, 195), CBaseWidget::LeftButton, 0, false);
    EXPECT_NEAR(ball->GetVel().X, 0.0f, 1e-3f);
    EXPECT_NEAR(ball->GetVel().Y, 0.0f, 1e-3f);
    Widget->OnMouseMove(Point(305, 95), 0, false);
    EXPECT_NEAR(ball->GetPosition().X, 300.0f, 1e-2f);
    EXPECT_NEAR(ball->GetPosition().Y, 100.0f, 1e-2f);
    Widget->OnMouseUp(Point(305, 95), CBaseWidget::LeftButton, 0, false);
    EXPECT_NEAR(ball->GetVel().X, 30.0f, 1e-2f);
    EXPECT_NEAR(ball->GetVel().Y, -40.0f, 1e-2f);
}

TEST_F(LevelWidget, ClearingTheLevelReleasesWhatATesterHolds)
{
    Switches(true, false);
    Level->Init(Entry("<layer><point_light pos=\"100 100\"/></layer>"));
    Widget->OnMouseDown(Point(100, 100), CBaseWidget::LeftButton, 0, false);
    ASSERT_NE(kd::CLevelWidget::GetGrabbedLight(), nullptr);
    Level->Clear();
    EXPECT_EQ(kd::CLevelWidget::GetGrabbedLight(), nullptr);
    // A move after the level changed touches nothing.
    Widget->OnMouseMove(Point(10, 10), 0, false);
}

TEST_F(LevelWidget, ADoubleClickAsksTheLevelToSkipAndKeysAreNotTaken)
{
    EXPECT_TRUE(Widget->OnDoubleClick(Point(0, 0), 0, false));
    EXPECT_FALSE(Widget->OnKeyDown(32, 0, 0, false));
}

/// The picture as 200 x 150 boxes, each the average of the pixels it covers,
/// whatever the window's scale: what a loose comparison looks at.
std::vector<uint32_t> Shrink(const std::vector<uint32_t>& px, int w, int h, int& sw, int& sh)
{
    sw = 200;
    sh = 150;
    std::vector<uint32_t> out(size_t(sw) * sh);
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw; ++x)
        {
            const int x0 = x * w / sw, x1 = std::max(x0 + 1, (x + 1) * w / sw);
            const int y0 = y * h / sh, y1 = std::max(y0 + 1, (y + 1) * h / sh);
            uint32_t sum[4] = {0, 0, 0, 0};
            for (int yy = y0; yy < y1; ++yy)
                for (int xx = x0; xx < x1; ++xx)
                {
                    const uint32_t c = px[size_t(yy) * w + xx];
                    for (int k = 0; k < 4; ++k)
                        sum[k] += (c >> (8 * k)) & 0xFF;
                }
            const uint32_t n = uint32_t((x1 - x0) * (y1 - y0));
            uint32_t c = 0;
            for (int k = 0; k < 4; ++k)
                c |= (sum[k] / n) << (8 * k);
            out[size_t(y) * sw + x] = c | 0xFF000000u;
        }
    return out;
}

// The stock campaign's "Devices" level, built inside the running program from
// the packed data, drawn through its level widget over the night background
// (the still drawing of it, so no particle varies) and read back from the
// offscreen window.
TEST(LevelWidgetInTheGame, StockDevicesLevelOverItsBackgroundMatchesItsPicture)
{
    std::vector<uint32_t> picture;
    int width = 0, height = 0;
    std::vector<std::string> order, problems, gate;
    std::vector<bool> shadows;
    qv::misc::Vector<float> memberPlace(99.0f, 99.0f);
    // Builds, draws and reads back the level once the main script ran, then
    // ends the program whatever happened.
    auto drawLevel = [&]() {
        kd::CKDApp* app = kd::CKDApp::GetKDApp();
        ASSERT_NE(app, nullptr);
        // The shipped campaign, read from the game's data as the campaign list reads it.
        kd::le::CCampaign stockCampaign;
        ASSERT_TRUE(stockCampaign.Load(std::string(kd::le::CCampaigns::StockFolder) + "/000001.tpk", false));
        kd::le::CCampaign* stock = &stockCampaign;
        ASSERT_EQ(stock->GetId(), "First steps");
        ASSERT_GE(stock->EnumLevels(), 4u);
        ASSERT_EQ(stock->GetLevel(3)->GetName(), "Devices");

        kd::CGameOptions::Instance().SetGraphQuality(1);
        kd::CGameWindow window;
        kd::CPlayer player(&window);
        player.SetCampaign(stock);
        boost::intrusive_ptr<kd::CLevel> level(new kd::CLevel(&window, &player));
        level->CreateShowTexts(nullptr, nullptr, nullptr);
        boost::intrusive_ptr<kd::CLevelWidget> widget(new kd::CLevelWidget());
        widget->SetLevel(level.get());
        widget->SetSize(800.0f, 600.0f);
        widget->SetOffset(0.0f, 0.0f);
        // Drawn as built: without the sweep its opening picks at random, in
        // which the objects come in one by one.
        stock->GetLevel(3)->GetData().ChangeEffectRandom = false;
        level->Init(*stock->GetLevel(3));
        for (const auto& brick : level->GetBricks())
            order.insert(order.begin(), brick->GetId());
        if (kd::CLevel::BrickUnion* bricks = level->FindBrickUnion("gate"))
            for (const auto& brick : *bricks)
                gate.push_back(brick->GetId());
        if (!level->GetObjectGroups().empty() && !level->GetObjectGroups().front().GetBricks().empty())
            memberPlace = level->GetObjectGroups().front().GetBricks().front().LocalPosition;

        qv::graphics::CRenderer& renderer = app->GetRenderer();
        ASSERT_TRUE(renderer.BeginScene());
        renderer.Clear(qv::graphics::Color(255, 0, 0, 0));
        widget->DoDraw(&renderer);
        // The level's 800 x 600 in window pixels.
        const qv::misc::Vector<float> scale = renderer.GetScale(), offset = renderer.GetAspectOffset();
        EXPECT_TRUE(renderer.CaptureScreen(
            picture, width, height,
            qv::misc::Rect<int>(int(offset.X), int(offset.Y), int(800 * scale.X), int(600 * scale.Y))));
        renderer.EndScene();
        // The same frame into a recording renderer: which draws are shadows
        // (black), in the order they reach the device.
        gametest::RecordingRenderer recording;
        widget->DoDraw(recording.get());
        recording->Flush();
        for (const auto& draw : recording.Device->Draws())
            if (!draw.empty())
                shadows.push_back((draw[0].Diffuse & 0x00ffffffu) == 0u);
        level->Clear();
        widget->SetLevel(nullptr);
    };
    ASSERT_NO_FATAL_FAILURE(gametest::RunRealGame(drawLevel, qv::diag::LogWarning, problems));

    // Built in the order of the layer keys, the group's two bricks between
    // the gate and the bricks with effects.
    EXPECT_EQ(order, (std::vector<std::string>{"gate_left", "gate_right", "g1", "g2", "phase", "float", "gem",
                                               "lucky"}));
    EXPECT_EQ(gate, (std::vector<std::string>{"gate_left", "gate_right"}));
    // "g1" at (150, 140) in the group at (125, 140).
    EXPECT_NEAR(memberPlace.X, 25.0f, 1e-4f);
    EXPECT_NEAR(memberPlace.Y, 0.0f, 1e-4f);
    // Background, then every shadow in one pass, then the level's main pass.
    const auto firstShadow = std::find(shadows.begin(), shadows.end(), true);
    ASSERT_NE(firstShadow, shadows.end()) << "the sun casts shadows";
    EXPECT_NE(firstShadow, shadows.begin()) << "the background is drawn first";
    const auto mainPass = std::find(firstShadow, shadows.end(), false);
    ASSERT_NE(mainPass, shadows.end()) << "the objects are drawn after their shadows";
    EXPECT_EQ(std::find(mainPass, shadows.end(), true), shadows.end()) << "no shadow after the main pass began";
    ASSERT_GE(width, 200);
    ASSERT_GE(height, 150);
    int sw = 0, sh = 0;
    const std::vector<uint32_t> small = Shrink(picture, width, height, sw, sh);
    QV_EXPECT_GOLDEN("stock_level_devices.png", small, sw, sh, 24, sw * sh / 50);
}

} // namespace

namespace {

/// The whole window as the renderer reads it back (0xAARRGGBB, top row first).
std::vector<uint32_t> WholeWindow(qv::graphics::CRenderer& renderer)
{
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    EXPECT_TRUE(renderer.CaptureScreen(px, w, h, qv::misc::Rect<int>(0, 0, renderer.GetWidth(), renderer.GetHeight())));
    return px;
}

/// Whether the frame just drawn (where it changed) holds the pixels of the
/// same frame drawn again whole by `draw`.
bool HoldsTheWholeFramesPixels(qv::graphics::CRenderer& renderer, const std::function<void()>& draw)
{
    const std::vector<uint32_t> partly = WholeWindow(renderer);
    qv::graphics::opengl::COpenGL::Get().ForgetSentFrame();
    draw();
    const std::vector<uint32_t> whole = WholeWindow(renderer);
    EXPECT_EQ(partly.size(), whole.size());
    return partly == whole;
}

/// Runs `play` inside the running program at graphics quality `quality`,
/// with the renderer and the platform's own host, which draws the frames.
void PlayInTheGame(int quality,
                   const std::function<void(qv::graphics::CRenderer&, qv::core::CLinuxRenderHost&)>& play)
{
    std::vector<std::string> problems;
    auto inTheGame = [&]() {
        kd::CKDApp* app = kd::CKDApp::GetKDApp();
        ASSERT_NE(app, nullptr);
        auto* host = dynamic_cast<qv::core::CLinuxRenderHost*>(qv::graphics::GetRenderHost());
        ASSERT_NE(host, nullptr) << "the platform's own host draws";
        kd::CGameOptions::Instance().SetGraphQuality(quality);
        play(app->GetRenderer(), *host);
    };
    ASSERT_NO_FATAL_FAILURE(gametest::RunRealGame(inTheGame, qv::diag::LogError, problems));
}

/// Frame `i` of a scripted play of a stock level: at frame 40 the ball is
/// launched, after that the paddle follows it, and (with `hitBricks`) from
/// frame 60 on, every 15th frame, the first live brick is hit (a new picture)
/// and the next one killed (it goes, with its shadow, and its end throws
/// particles). Then the level steps one frame.
void ScriptedFrame(gametest::StockLevel& one, int i, bool hitBricks = true)
{
    kd::CLevel& level = *one.Level;
    if (i == 40)
    {
        one.Widget->OnMouseDown(qv::misc::Vector<int>(512, 650), CBaseWidget::LeftButton, 0, false);
        one.Widget->OnMouseUp(qv::misc::Vector<int>(512, 650), CBaseWidget::LeftButton, 0, false);
    }
    if (i > 40 && !level.GetBalls().empty())
        one.Widget->OnMouseMove(
            qv::misc::Vector<int>(static_cast<int>(level.GetBalls().front()->GetPosition().X), 650), 0, false);
    if (hitBricks && i >= 60 && i % 15 == 0)
    {
        int touched = 0;
        for (const auto& brick : level.GetBricks())
            if (!brick->IsDead() && brick->GetHp() > 0 && touched < 2)
                brick->SetHp(touched++ == 0 ? brick->GetHp() - 1 : 0);
    }
    gametest::StepLevelFrame(level);
}

} // namespace

// The stock campaign's first level in play inside the running program, on
// the offscreen driver whose pixel buffer keeps the frame drawn last: frames
// are drawn only where they changed (ScriptedFrame: the ball flies, the
// paddle follows it, bricks are hit and killed) with lines of text that
// change around one that does not, and every few frames the picture is read and the same frame drawn
// again whole: the two must give the same pixels. An expose makes the next
// frame a whole one.
TEST(LevelWidgetInTheGame, FramesDrawnWhereTheyChangedGiveTheWholeFramesPixels)
{
    PlayInTheGame(1, [](qv::graphics::CRenderer& renderer, qv::core::CLinuxRenderHost& host) {
        gametest::StockLevel one;
        ASSERT_NO_FATAL_FAILURE(one.Open());
        ASSERT_GE(one.Level->EnumBricks(), 6u);
        const qv::graphics::CFont* font = qv::core::CFontManager::Instance().GetItem("main");
        ASSERT_NE(font, nullptr);

        qv::graphics::opengl::COpenGL& gl = qv::graphics::opengl::COpenGL::Get();
        int score = 0, frame = 0;
        const auto draw = [&]() {
            ASSERT_TRUE(renderer.BeginScene());
            one.Widget->DoDraw(&renderer);
            // A column of texts as the game's side panel shows them: the still
            // one lies in the box that the changes above and below it share.
            renderer.RenderString(font, L"Score " + std::to_wstring(score), 900.0f, 20.0f, 2, 2, 0.0f,
                                  qv::graphics::Color(), qv::graphics::Color(0, 0, 0, 0));
            renderer.RenderString(font, L"Lives", 900.0f, 50.0f, 2, 2, 0.0f, qv::graphics::Color(),
                                  qv::graphics::Color(0, 0, 0, 0));
            renderer.RenderString(font, L"Time " + std::to_wstring(frame), 900.0f, 80.0f, 2, 2, 0.0f,
                                  qv::graphics::Color(), qv::graphics::Color(0, 0, 0, 0));
            renderer.EndScene();
        };
        draw();
        ASSERT_TRUE(host.KeepsDrawnFrame()) << "the offscreen driver's buffer keeps its frame";
        const uint32_t damaged0 = gl.Counters().DamagedFrames;
        int compared = 0, differing = 0;
        for (int i = 0; i < 150; ++i)
        {
            if (i >= 60 && i % 15 == 0)
                score += 150;
            frame = i;
            if (i == 100)
                host.OnExposed();
            ScriptedFrame(one, i);
            const uint32_t damagedBefore = gl.Counters().DamagedFrames;
            draw();
            if (i == 100)
            {
                EXPECT_EQ(gl.Counters().DamagedFrames, damagedBefore) << "the frame after an expose is whole";
                EXPECT_TRUE(host.KeepsDrawnFrame()) << "and the next one may be drawn where it changed";
            }
            // Frames drawn where they changed build on each other between
            // the comparisons, so a fault anywhere in the run shows.
            if (i % 6 != 5)
                continue;
            ++compared;
            if (!HoldsTheWholeFramesPixels(renderer, draw))
                ++differing;
        }
        EXPECT_EQ(differing, 0) << "of " << compared << " frames compared";
        // Most frames were drawn where they changed (the others: the whole
        // frames after the level's opening pictures were made).
        EXPECT_GT(gl.Counters().DamagedFrames - damaged0, 100u);
    });
}

// The stock campaign's sunset level in play inside the running program (the
// ball launched and followed, every background object moving: the sun's
// pulse, the embers over the hills), drawn where it changed after a stretch
// of play unseen; each frame is read, drawn again whole and read again: the
// two must give the same pixels. Only part of a draw is sent where a frame
// is drawn where it changed, and a draw's pixels must not depend on the rest
// of it (the software rasteriser rounded some particles over the hills a step
// apart when it did).
TEST(LevelWidgetInTheGame, FramesDrawnWhereTheyChangedOnTheSunsetLevelGiveTheWholeFramesPixels)
{
    PlayInTheGame(2, [](qv::graphics::CRenderer& renderer, qv::core::CLinuxRenderHost& host) {
        // The same play whatever ran before: the game's draws and the
        // particles' from known starts.
        struct KnownDraws
        {
            std::mt19937 Next{20261214u};
            KnownDraws() { kd::SetGameRandSource([this] { return static_cast<int>(Next() >> 1); }); }
            ~KnownDraws() { kd::SetGameRandSource(nullptr); }
        } knownDraws;
        qv::graphics::SeedParticleRandom();
        gametest::StockLevel sunset;
        ASSERT_NO_FATAL_FAILURE(sunset.Open(1));
        ASSERT_EQ(sunset.Campaign.GetLevel(1)->GetBackground(), "sunset");
        qv::graphics::opengl::COpenGL& gl = qv::graphics::opengl::COpenGL::Get();
        const auto draw = [&]() {
            ASSERT_TRUE(renderer.BeginScene());
            sunset.Widget->DoDraw(&renderer);
            renderer.EndScene();
        };
        const int unseen = 780, seen = 160;
        for (int i = 0; i < unseen; ++i)
            ScriptedFrame(sunset, i, false);
        draw();
        ASSERT_TRUE(host.KeepsDrawnFrame()) << "the offscreen driver's buffer keeps its frame";
        const uint32_t damaged0 = gl.Counters().DamagedFrames;
        std::vector<int> differing;
        for (int i = unseen; i < unseen + seen; ++i)
        {
            ScriptedFrame(sunset, i, false);
            draw();
            if (!HoldsTheWholeFramesPixels(renderer, draw))
                differing.push_back(i);
        }
        EXPECT_TRUE(differing.empty()) << "frames " << ::testing::PrintToString(differing);
        EXPECT_GT(gl.Counters().DamagedFrames - damaged0, 60u) << "most frames were drawn where they changed";
    });
}

// The sunset level in play, then paused as the game window pauses it: the
// picture keeps what it showed, the sun (whose pulse and the embers over the
// hills stop) among it. The frame right after the pause may show one more
// step of play; from then on nothing moves.
TEST(LevelWidgetInTheGame, ThePausedSunsetLevelKeepsItsSun)
{
    PlayInTheGame(2, [](qv::graphics::CRenderer& renderer, qv::core::CLinuxRenderHost&) {
        gametest::StockLevel sunset;
        ASSERT_NO_FATAL_FAILURE(sunset.Open(1));
        const auto frame = [&]() {
            gametest::StepLevelFrame(*sunset.Level);
            EXPECT_TRUE(renderer.BeginScene());
            sunset.Widget->DoDraw(&renderer);
            renderer.EndScene();
        };
        // The sun's square of the background, 128 pixels wide at (448, 430)
        // as it pulses.
        const auto sun = [](const std::vector<uint32_t>& window) {
            std::vector<uint32_t> square;
            for (int y = 422; y < 566; ++y)
                square.insert(square.end(), window.begin() + y * 1024 + 440, window.begin() + y * 1024 + 584);
            return square;
        };
        for (int i = 0; i < 150; ++i)
            frame();
        const std::vector<uint32_t> playing = WholeWindow(renderer);
        ASSERT_EQ(playing.size(), size_t(1024 * 768));
        sunset.Window.PauseGame(true);
        frame();
        const std::vector<uint32_t> paused = WholeWindow(renderer);
        int most = 0;
        const std::vector<uint32_t> a = sun(playing), b = sun(paused);
        for (size_t i = 0; i < a.size(); ++i)
            for (int shift : {0, 8, 16})
                most = std::max(most, std::abs(int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF)));
        EXPECT_LE(most, 2) << "the sun as it was a step before";
        const uint32_t centre = paused[494 * 1024 + 512];
        EXPECT_GT((centre >> 16) & 0xFF, 240u) << std::hex << centre << ": the sun is there";
        for (int i = 0; i < 30; ++i)
            frame();
        EXPECT_TRUE(WholeWindow(renderer) == paused) << "nothing moved in half a second of the pause";
        sunset.Window.PauseGame(false);
    });
}

// The sunset level's start inside the running program loads the pictures its
// first frame draws with (its background's, its bricks' and their shadows',
// the paddle's), which the level's clearing unloaded: the level is drawn at
// the end of its start through the program's renderer, which sends nothing
// then, and the first frame loads nothing more. What the level shows is the
// same whether its pictures were loaded so once more or not.
TEST(LevelWidgetInTheGame, ALevelsStartLoadsThePicturesItsFirstFrameDrawsWith)
{
    PlayInTheGame(2, [](qv::graphics::CRenderer& renderer, qv::core::CLinuxRenderHost&) {
        qv::graphics::opengl::COpenGL& gl = qv::graphics::opengl::COpenGL::Get();
        const qv::core::CTextureManager& textures = qv::core::CTextureManager::Instance();
        gametest::StockLevel sunset;
        const auto draw = [&]() {
            EXPECT_TRUE(renderer.BeginScene());
            sunset.Widget->DoDraw(&renderer);
            renderer.EndScene();
        };
        auto* device = dynamic_cast<qv::graphics::opengl::COpenGLRenderDevice*>(&renderer.GetDevice());
        ASSERT_NE(device, nullptr);
        const uint32_t draws = gl.Counters().DrawCalls;
        ASSERT_NO_FATAL_FAILURE(sunset.Open(1));
        EXPECT_EQ(gl.Counters().DrawCalls, draws) << "the start drew";
        EXPECT_EQ(device->GetQueuedCount(), 0u) << "the start queued vertices to draw";
        // Nor does a text drawn so (the game's texts of a level's start).
        const qv::graphics::CFont* font = qv::core::CFontManager::Instance().GetItem("main");
        ASSERT_NE(font, nullptr);
        renderer.SetLoadingOnly(true);
        renderer.RenderString(font, L"Level 2", 500.0f, 300.0f, 2, 2, 0.0f, qv::graphics::Color(),
                              qv::graphics::Color(0, 0, 0, 0));
        renderer.SetLoadingOnly(false);
        EXPECT_EQ(device->GetQueuedCount(), 0u) << "a text drawn only to load its font was queued";
        const uint32_t loaded = textures.GetLoadedBytes();
        gametest::StepLevelFrame(*sunset.Level);
        draw();
        EXPECT_EQ(textures.GetLoadedBytes(), loaded) << "the first frame loaded pictures";
        const std::vector<uint32_t> first = WholeWindow(renderer);
        const std::set<uint32_t> colours(first.begin(), first.end());
        EXPECT_GT(colours.size(), 1000u) << "the first frame shows the level";
        sunset.Level->LoadPictures();
        gl.ForgetSentFrame();
        draw();
        EXPECT_TRUE(WholeWindow(renderer) == first) << "loading the pictures again changed the frame";
    });
}

// The same play in the program's real window on an X server of the test's
// own (Xvfb, whose GLX copies rectangles of the back buffer to the window):
// each frame is drawn and shown by the platform object, which copies to the
// window only the rectangles that changed. Every few frames the window's
// pixels, read from the X server, must be the frame's own (the back buffer
// holds the whole frame); at the end a whole frame shown after an expose
// must leave the window as it was.
TEST(LevelOnAnX11Window, TheWindowShowsTheWholeFrameWhenOnlyWhatChangedIsCopied)
{
    qvtest::CXvfbServer server;
    if (!server.Start())
    {
        if (server.Why() == std::string("Xvfb is not installed"))
            GTEST_SKIP() << "Xvfb is not installed (tools/setup-deps.sh installs it)";
        FAIL() << server.Why();
    }
    setenv("DISPLAY", server.Display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    std::vector<std::string> problems;
    auto play = [&]() {
        kd::CKDApp* app = kd::CKDApp::GetKDApp();
        ASSERT_NE(app, nullptr);
        qv::core::CStandaloneApplicationLinux* platform = qv::core::CStandaloneApplicationLinux::GetInstance();
        ASSERT_NE(platform, nullptr);
        ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
        auto* host = dynamic_cast<qv::core::CLinuxRenderHost*>(qv::graphics::GetRenderHost());
        ASSERT_NE(host, nullptr) << "the platform's own host draws";
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        ASSERT_TRUE(SDL_GetWindowWMInfo(platform->GetWindow(), &info));
        ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
        Display* display = info.info.x11.display;
        const Window window = info.info.x11.window;

        kd::CGameOptions::Instance().SetGraphQuality(1);
        gametest::StockLevel one;
        ASSERT_NO_FATAL_FAILURE(one.Open());
        // The level is the application's main window, drawn by its own frame.
        boost::intrusive_ptr<qv::gui::CWindow> shownWindow(new qv::gui::CWindow());
        shownWindow->SetSize(1024.0f, 768.0f);
        shownWindow->SetOffset(0.0f, 0.0f);
        shownWindow->AddWidget(one.Widget);
        app->SetMainWindow(shownWindow);
        app->GetWidgetManager().Update();
        ASSERT_EQ(app->GetMainWindow(), shownWindow);

        qv::graphics::CRenderer& renderer = app->GetRenderer();
        qv::graphics::opengl::COpenGL& gl = qv::graphics::opengl::COpenGL::Get();
        // The window's pixels as the X server has them (0xRRGGBB, top row first).
        const auto shown = [&]() {
            std::vector<uint32_t> px;
            XSync(display, False);
            XImage* image = XGetImage(display, window, 0, 0, renderer.GetWidth(), renderer.GetHeight(), AllPlanes,
                                      ZPixmap);
            EXPECT_NE(image, nullptr);
            if (!image)
                return px;
            px.reserve(size_t(image->width) * size_t(image->height));
            for (int y = 0; y < image->height; ++y)
                for (int x = 0; x < image->width; ++x)
                    px.push_back(static_cast<uint32_t>(XGetPixel(image, x, y) & 0xFFFFFFu));
            XDestroyImage(image);
            return px;
        };
        // The frame as drawn, read from the back buffer.
        const auto drawn = [&]() {
            std::vector<uint32_t> px = WholeWindow(renderer);
            for (uint32_t& p : px)
                p &= 0xFFFFFFu;
            return px;
        };
        const auto describe = [&](const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
            size_t count = 0, first = a.size();
            for (size_t k = 0; k < a.size() && k < b.size(); ++k)
                if (a[k] != b[k])
                {
                    first = std::min(first, k);
                    ++count;
                }
            const int w = static_cast<int>(renderer.GetWidth());
            return std::to_string(count) + " pixels differ, the first at " + std::to_string(int(first) % w) + ", " +
                   std::to_string(int(first) / w);
        };

        const uint32_t damaged0 = gl.Counters().DamagedFrames;
        int compared = 0, differing = 0;
        std::string firstDifference;
        std::vector<uint32_t> last;
        for (int i = 0; i < 120; ++i)
        {
            ScriptedFrame(one, i);
            platform->DrawFrame();
            if (i % 6 != 5)
                continue;
            last = shown();
            const std::vector<uint32_t> frame = drawn();
            ASSERT_EQ(last.size(), frame.size());
            ++compared;
            if (last != frame)
            {
                if (firstDifference.empty())
                    firstDifference = "frame " + std::to_string(i) + ": " + describe(last, frame);
                ++differing;
            }
        }
        EXPECT_EQ(differing, 0) << "of " << compared << " frames compared; " << firstDifference;
        EXPECT_GT(gl.Counters().DamagedFrames - damaged0, 60u) << "frames were shown where they changed";

        // The same frame shown whole.
        const uint32_t whole0 = gl.Counters().WholeFrames;
        host->OnExposed();
        platform->DrawFrame();
        EXPECT_EQ(gl.Counters().WholeFrames, whole0 + 1);
        const std::vector<uint32_t> whole = shown();
        EXPECT_TRUE(whole == last) << describe(whole, last);
        shownWindow->RemoveWidget(one.Widget);
    };
    ASSERT_NO_FATAL_FAILURE(gametest::RunRealGame(play, qv::diag::LogError, problems));
}
