// The paddle's flames: the drive the motion gives each pair, the emission
// scales it makes, its decay, and where the systems are put.
#include "BoardFixture.h"

#include <cmath>

#include "game/play/paddle/BoardFlames.h"

using namespace boardtest;

namespace {

const char* const kFlames =
    "<board central_particle_system=\"central\" central_particle_system_offset=\"1 2 3 4\">"
    "<board_flame_systems>"
    "<system flame_system=\"flame\" flame_offset=\"5 3\" flame_angle=\"0.5\" sleep_koef=\"0.5\""
    " move_corelation_koef=\"0.1\" flame_koef_slow=\"0.5\" flame_koef_acc=\"0.5\" min_flame_value=\"0.2\""
    " max_flame_value=\"3\" stop_mul_koef=\"0.8\"/>"
    "<other/>"
    "<system flame_system=\"flame\"/>"
    "</board_flame_systems></board>";

class BoardFlamesTest : public BoardTest
{
protected:
    void Step(kd::CBoardParticleSystems& flames, float ms, float x)
    {
        Timers.Tick(ms);
        flames.Update(Vec(x, 700.0f), Vec(100.0f, 40.0f), 4.0f);
    }
};

} // namespace

TEST_F(BoardFlamesTest, MotionSwellsTheTrailingSideAndTheDriveDecaysBySecond)
{
    gametest::InstallConstants(kFlames);
    kd::CBoardParticleSystems flames;
    ASSERT_EQ(flames.GetFlameSystems().size(), 2u);
    const kd::CBoardParticleSystems::FlameSystem& f = flames.GetFlameSystems()[0];
    EXPECT_FLOAT_EQ(f.Angle, 0.5f);
    EXPECT_FLOAT_EQ(f.Offset.X, 5.0f);

    // Rows: frame time, paddle x; then the drive used, the left and right
    // scales, and the drive left after the decay.
    struct Row { float ms; float x; float left; float right; float drive; } rows[] = {
        {0.0f, 500.0f, 0.8f, 0.8f, 0.0f},       // first update: no motion, both at the stop factor
        {1000.0f, 520.0f, 1.8f, 0.16f, -1.0f},  // moving right: drive -2, the left side swells; halves in a second
        {5000.0f, 520.0f, 1.275f, 0.4f, -0.125f}, // drive -1; a long frame decays as three seconds
        {0.0f, 510.0f, 0.45f, 1.212890625f, 0.875f}, // moving left: drive 0.875, the right side swells
    };
    for (const Row& r : rows)
    {
        Step(flames, r.ms, r.x);
        EXPECT_NEAR(f.Left.GetEmissionScale(), r.left, 1e-4f) << r.ms << " " << r.x;
        EXPECT_NEAR(f.Right.GetEmissionScale(), r.right, 1e-4f) << r.ms << " " << r.x;
        EXPECT_NEAR(f.Drive, r.drive, 1e-5f) << r.ms << " " << r.x;
    }

    // left = 510 - 50, top = 700 - 20, sunk by 4.
    EXPECT_FLOAT_EQ(f.Left.GetPosition().X, 465.0f);
    EXPECT_FLOAT_EQ(f.Left.GetPosition().Y, 679.0f);
    EXPECT_FLOAT_EQ(f.Right.GetPosition().X, 555.0f);
    EXPECT_FLOAT_EQ(flames.GetCentralSystem().GetPosition().X, 460.0f + 1.0f + 51.0f);
    EXPECT_FLOAT_EQ(flames.GetCentralSystem().GetPosition().Y, 680.0f + 2.0f + 21.0f);
}

TEST_F(BoardFlamesTest, AMaximumOfOneSwellsNothingInsteadOfDividingByZero)
{
    gametest::InstallConstants(kFlames);
    kd::CBoardParticleSystems flames;
    const kd::CBoardParticleSystems::FlameSystem& f = flames.GetFlameSystems()[1]; // every key at its default
    for (float x : {500.0f, 520.0f, 400.0f})
    {
        Step(flames, 16.0f, x);
        EXPECT_FALSE(std::isnan(f.Left.GetEmissionScale()));
        EXPECT_FLOAT_EQ(f.Left.GetEmissionScale(), 1.0f);
        EXPECT_FLOAT_EQ(f.Right.GetEmissionScale(), 1.0f);
    }
}

TEST_F(BoardFlamesTest, WithoutFlameSystemsOnlyTheCentralSystemRuns)
{
    kd::CBoardParticleSystems flames; // the fixture's constants name none
    EXPECT_TRUE(flames.GetFlameSystems().empty());
    Step(flames, 16.0f, 300.0f);
    EXPECT_FLOAT_EQ(flames.GetCentralSystem().GetPosition().X, 300.0f);
    EXPECT_FLOAT_EQ(flames.GetCentralSystem().GetPosition().Y, 700.0f);

    // The paddle carries the same flames and moves them with itself.
    auto board = MakeBoard();
    board->SetPos(200.0f, 700.0f);
    Frame(*board, 16.0f);
    EXPECT_FLOAT_EQ(board->GetCentralSystem().GetPosition().X, 200.0f);
}
