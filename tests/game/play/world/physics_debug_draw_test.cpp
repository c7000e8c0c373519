// Physics debug drawing through the renderer: every body's outline lands where
// the body is, in level pixels, and follows it as it moves; the application's
// frame draws it only while "debug_render" is on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <memory>
#include <vector>

#include "GameTestEnv.h"
#include "PhysicsDoubles.h"
#include "qv/core/Application.h"
#include "qv/graphics/RecordingDevice.h"
#include "qv/graphics/RenderTypes.h"
#include "qv/graphics/Renderer.h"
#include "support/FakePlatform.h"
#include "support/TempFolder.h"

using namespace kdtest;

namespace {

struct Segment
{
    Vec a, b;
};

/// The line segments the renderer handed its device.
std::vector<Segment> LinesOf(const qv::graphics::test::CRecordingDevice& device)
{
    std::vector<Segment> lines;
    for (const auto& call : device.Calls)
        if (call.Name == "Draw" && call.Value == qv::graphics::PrimLineList)
            for (size_t i = 0; i + 1 < call.Vertices.size(); i += 2)
                lines.push_back({Vec(call.Vertices[i].x, call.Vertices[i].y), Vec(call.Vertices[i + 1].x, call.Vertices[i + 1].y)});
    return lines;
}

bool Near(const Vec& p, const Vec& q) { return std::hypot(p.X - q.X, p.Y - q.Y) < 0.01f; }

bool HasSegment(const std::vector<Segment>& lines, const Vec& p, const Vec& q)
{
    for (const Segment& s : lines)
        if ((Near(s.a, p) && Near(s.b, q)) || (Near(s.a, q) && Near(s.b, p)))
            return true;
    return false;
}

/// Segments with both ends on the circle of `radius` around `centre`.
int ChordsOn(const std::vector<Segment>& lines, const Vec& centre, float radius)
{
    int n = 0;
    for (const Segment& s : lines)
        n += std::fabs(std::hypot(s.a.X - centre.X, s.a.Y - centre.Y) - radius) < 0.01f &&
             std::fabs(std::hypot(s.b.X - centre.X, s.b.Y - centre.Y) - radius) < 0.01f;
    return n;
}

/// An application whose renderer records what reaches its device.
class RecordingApplication : public qv::core::CApplication
{
public:
    RecordingApplication()
    {
        auto device = std::make_unique<qv::graphics::test::CRecordingDevice>();
        Recorded = device.get();
        m_Recording = std::make_unique<qv::graphics::CRenderer>(std::move(device));
    }
    qv::graphics::CRenderer& GetRenderer() override { return *m_Recording; }

    qv::graphics::test::CRecordingDevice* Recorded;

private:
    std::unique_ptr<qv::graphics::CRenderer> m_Recording;
};

/// Draws the world's debug data the way the game's frame does, under an
/// application with "debug_render" set to `value`; 0 when the brick's outline
/// came out, 1 when nothing was drawn, 2 for anything else. The switch is read
/// once per process, so each value needs a fresh one (see the test below).
int DrawDebugUnderApplication(const char* value)
{
    qvtest::RestoreWorkingDirectory cwd;
    qvtest::CTempDir dir;
    qvtest::CScopedEnv data("QV_DATA_DIR", dir.Path());
    qvtest::CScopedEnv xdg("XDG_DATA_HOME", dir.Path());
    RecordingApplication app;
    gametest::InstallGroup("game", std::string("<game><settings debug_render=\"") + value + "\"/></game>");
    kd::physics::CPhysicsWorld& world = kd::physics::CPhysicsWorld::Instance();
    world.ResetWithWalls();
    kd::CBrick brick;
    brick.GetBody().SetBoxShape(48.0f, 24.0f);
    brick.GetBody().SetPosition(300.0f, 200.0f);
    world.DrawDebug();
    app.GetRenderer().Flush();
    const std::vector<Segment> lines = LinesOf(*app.Recorded);
    if (lines.empty())
        return 1;
    return HasSegment(lines, Vec(276.0f, 188.0f), Vec(324.0f, 188.0f)) ? 0 : 2;
}

} // namespace

TEST(PhysicsDebugDrawSwitch, TheFrameDrawsTheWorldOnlyWhileDebugRenderIsOn)
{
    // Each case runs in a freshly started copy of this program, where the
    // switch has not been read yet; _exit keeps the child's exit code its own.
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(_exit(DrawDebugUnderApplication("true")), ::testing::ExitedWithCode(0), "") << "on: the brick outlined";
    EXPECT_EXIT(_exit(DrawDebugUnderApplication("false")), ::testing::ExitedWithCode(1), "") << "off: nothing drawn";
    EXPECT_EXIT(_exit(DrawDebugUnderApplication("TRUE")), ::testing::ExitedWithCode(1), "") << "only the exact text counts";
}

TEST_F(PhysicsWorldTest, DebugDrawingOutlinesEveryBodyWhereItIs)
{
    RecordingBrick brick(log, 300.0f, 200.0f, 48.0f, 24.0f);
    RecordingBall ball(log, 500.0f, 400.0f, 40.0f);
    gametest::SetBallVelocity(ball, 0.0f, -300.0f);

    auto device = std::make_unique<qv::graphics::test::CRecordingDevice>();
    qv::graphics::test::CRecordingDevice* recorded = device.get();
    qv::graphics::CRenderer renderer(std::move(device));
    World().DrawDebug(renderer);
    renderer.Flush();
    std::vector<Segment> lines = LinesOf(*recorded);

    // The brick's four edges, corner to corner.
    const Vec corners[4] = {Vec(276.0f, 188.0f), Vec(324.0f, 188.0f), Vec(324.0f, 212.0f), Vec(276.0f, 212.0f)};
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(HasSegment(lines, corners[i], corners[(i + 1) % 4])) << "brick edge " << i;
    // Its axes from its centre: 20 pixels along x, then along y.
    EXPECT_TRUE(HasSegment(lines, Vec(300.0f, 200.0f), Vec(320.0f, 200.0f)));
    EXPECT_TRUE(HasSegment(lines, Vec(300.0f, 200.0f), Vec(300.0f, 220.0f)));
    // The ball as eight chords of its 20-pixel circle.
    EXPECT_EQ(ChordsOn(lines, Vec(500.0f, 400.0f), 20.0f), 8);
    // The walls' inner faces bound the playfield: the left one lies on x = 0.
    bool leftFace = false;
    for (const Segment& s : lines)
        leftFace = leftFace || (std::fabs(s.a.X) < 0.01f && std::fabs(s.b.X) < 0.01f && std::fabs(s.a.Y - s.b.Y) > 768.0f);
    EXPECT_TRUE(leftFace);

    // One step later the ball's outline has moved with it and nothing is left
    // where it was.
    Step();
    const Vec moved = ball.GetPosition();
    ASSERT_LT(moved.Y, 399.0f);
    recorded->Calls.clear();
    World().DrawDebug(renderer);
    renderer.Flush();
    lines = LinesOf(*recorded);
    EXPECT_EQ(ChordsOn(lines, moved, 20.0f), 8);
    EXPECT_EQ(ChordsOn(lines, Vec(500.0f, 400.0f), 20.0f), 0);
    EXPECT_TRUE(HasSegment(lines, corners[0], corners[1])) << "the brick has not moved";
}
