// The circle outline against a recording render device, and the image
// cursors switched by the options.
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "GameTestEnv.h"
#include "game/services/GameHelpers.h"
#include "game/services/GameOptions.h"
#include "qv/sound/AudioManager.h"
#include "qv/graphics/RecordingDevice.h"
#include "qv/graphics/Renderer.h"
#include "qv/gui/Cursor.h"

using qv::graphics::CRenderer;
using qv::graphics::Color;
using qv::graphics::RenderVertex;
using qv::graphics::test::CRecordingDevice;
using qv::misc::Vector;

namespace {

// A full turn in radians, spelled out here so the expected angles do not depend on the code under
// test.
const double kTwoPi = 6.283185307179586;

// The renderer owns the recording device; dev only points at it, so it is valid for as long as
// renderer lives.
struct Circle : ::testing::Test
{
    Circle()
    {
        auto d = std::make_unique<CRecordingDevice>();
        // The raw pointer has to be taken before the move, since d is empty afterwards.
        dev = d.get();
        renderer = std::make_unique<CRenderer>(std::move(d));
    }
    /// The line segments drawn, each as its two vertices.
    std::vector<std::vector<RenderVertex>> Lines() const
    {
        // Works on a copy of what was recorded, and on the way checks that each draw was a line
        // list and not a strip, so segments may be read as separate vertex pairs.
        std::vector<std::vector<RenderVertex>> lines = dev->Draws();
        for (uint32_t type : dev->DrawTypes())
            EXPECT_EQ(type, uint32_t(qv::graphics::PrimLineList));
        return lines;
    }
    CRecordingDevice* dev = nullptr;
    std::unique_ptr<CRenderer> renderer;
};

// The tolerance of 1e-3 leaves room for float rounding in the vertices against the double angles
// computed here.
void ExpectOnCircle(const RenderVertex& v, float cx, float cy, float r, double angle, const char* what, int i)
{
    EXPECT_NEAR(v.x, cx + r * std::cos(angle), 1e-3) << what << " " << i;
    EXPECT_NEAR(v.y, cy + r * std::sin(angle), 1e-3) << what << " " << i;
}

TEST_F(Circle, SegmentsFollowTheCircleAndClose)
{
    const Vector<float> centre(100, 50);
    const float r = 40;
    for (int n : {3, 8, 64})
    {
        // Draws add up on the device, so the previous circle has to be dropped before segments are
        // counted.
        dev->Calls.clear();
        kd::DrawCircle(*renderer, centre, r, n, Color(255, 10, 20, 30));
        const auto lines = Lines();
        ASSERT_EQ(lines.size(), static_cast<size_t>(n)) << n;
        for (int i = 0; i < n; ++i)
        {
            ASSERT_EQ(lines[i].size(), 2u);
            ExpectOnCircle(lines[i][0], 100, 50, r, kTwoPi * i / n, "start", i);
            ExpectOnCircle(lines[i][1], 100, 50, r, kTwoPi * (i + 1) / n, "end", i);
            // Color takes alpha first, PackVertexColor takes it last: (255, 10, 20, 30) is
            // compared with (10, 20, 30, 255).
            EXPECT_EQ(lines[i][0].Diffuse, qv::graphics::PackVertexColor(10, 20, 30, 255));
            if (i > 0)
            {
                EXPECT_FLOAT_EQ(lines[i][0].x, lines[i - 1][1].x) << "joined";
                EXPECT_FLOAT_EQ(lines[i][0].y, lines[i - 1][1].y) << "joined";
            }
        }
        EXPECT_FLOAT_EQ(lines[0][0].x, 140) << "first vertex at centre + (radius, 0)";
        EXPECT_FLOAT_EQ(lines[0][0].y, 50);
        // The closing vertex may come from the angle of the full turn rather than from a copy of
        // the first vertex, so it is compared with a tolerance and not as equal floats.
        EXPECT_NEAR(lines[n - 1][1].x, 140, 1e-3) << "closed after the full turn, " << n;
        EXPECT_NEAR(lines[n - 1][1].y, 50, 1e-3) << "closed after the full turn, " << n;
    }
}

// Below three segments the step stays a third of a turn while the count is still n: 2 gives the
// sides from 0 to 120 and from 120 to 240 degrees, 1 gives one side, and 0 or a negative count
// draws nothing. The outline is therefore left open.
TEST_F(Circle, FewerThanThreeSegmentsDrawSidesOfATriangle)
{
    kd::DrawCircle(*renderer, Vector<float>(0, 0), 10, 2, Color());
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    ExpectOnCircle(lines[0][0], 0, 0, 10, 0, "start", 0);
    ExpectOnCircle(lines[0][1], 0, 0, 10, kTwoPi / 3, "end", 0);
    ExpectOnCircle(lines[1][1], 0, 0, 10, 2 * kTwoPi / 3, "end", 1);

    dev->Calls.clear();
    kd::DrawCircle(*renderer, Vector<float>(0, 0), 10, 1, Color());
    EXPECT_EQ(Lines().size(), 1u);
    for (int n : {0, -4})
    {
        dev->Calls.clear();
        kd::DrawCircle(*renderer, Vector<float>(0, 0), 10, n, Color());
        EXPECT_TRUE(dev->Draws().empty()) << n;
    }
}

TEST(OptionsCursor, ApplyingTheOptionsSwitchesTheImageCursors)
{
    gametest::InstallConstants(gametest::kDefaultOptions); // custom_cursor "true"
    qv::gui::CCursor& cursor = qv::gui::CCursor::Instance();
    // The cursor is one object for the whole process, so it is reset before and after to keep this
    // test independent of the others.
    cursor.Reset();
    {
        qvtest::TempFolder tmp;
        // Declared after tmp and so destroyed first: the working directory is left before the
        // folder goes away.
        qvtest::ScopedWorkingDirectory cwd(tmp.Path());
        kd::CGameOptions o;
        ASSERT_TRUE(o.GetCustomCursors());
        o.ApplyOptionsChanges();
        EXPECT_TRUE(cursor.IsCustomCursorsEnabled());
        // Read together with the check before it, this shows that the switch follows the options
        // in both directions and is not merely left on.
        o.SetCustomCursors(false);
        o.ApplyOptionsChanges();
        EXPECT_FALSE(cursor.IsCustomCursorsEnabled());
    }
    cursor.Reset();
    // The audio manager is process-wide: leave its groups as other tests expect them.
    qv::core::CAudioManager::DestroyInstance();
}

} // namespace
