// The radial force applier: periods counted across frames, the ring's edges,
// the mass factor and the force reaching real bricks in a real world.
#include <gtest/gtest.h>

#include <cmath>

#include "BrickFixture.h"
#include "game/play/paddle/RadialForce.h"

using namespace bricktest;
using kd::CForceApplier;

namespace {

CForceApplier Loaded(const std::string& attributes)
{
    qv::core::CSettings doc;
    EXPECT_TRUE(doc.LoadXmlFromString("<?xml version=\"1.0\"?><effect " + attributes + "/>"));
    CForceApplier applier;
    EXPECT_TRUE(applier.Load(doc.GetFirstChild()));
    return applier;
}

TEST(RadialForce, PeriodsAreCountedAndTheRestCarriedOver)
{
    CForceApplier a = Loaded("apply_force_period=\"10\"");
    EXPECT_TRUE(a.Update(35.0f));
    EXPECT_EQ(a.GetPeriodsDue(), 3);
    EXPECT_FLOAT_EQ(a.GetAccumulated(), 5.0f);
    EXPECT_FALSE(a.Update(4.0f)) << "9 ms: no whole period";
    EXPECT_EQ(a.GetPeriodsDue(), 0);
    EXPECT_TRUE(a.Update(-1.0f)) << "the size of the step counts, not its sign";
    EXPECT_EQ(a.GetPeriodsDue(), 1);
    EXPECT_FLOAT_EQ(a.GetAccumulated(), 0.0f);
}

TEST(RadialForce, PeriodIsKeptAtATenthOfAMillisecondOrMore)
{
    const struct { const char* text; float period; } table[] = {
        {"", 1.0f}, {"apply_force_period=\"0.05\"", 0.1f}, {"apply_force_period=\"\"", 0.1f},
        {"apply_force_period=\"-3\"", 0.1f}, {"apply_force_period=\"2.5\"", 2.5f}};
    for (const auto& row : table)
        EXPECT_FLOAT_EQ(Loaded(row.text).GetPeriod(), row.period) << row.text;
    EXPECT_FLOAT_EQ(Loaded("mass_coeficient=\"3\"").GetMassCoefficient(), 3.0f);
}

TEST(RadialForce, MassFactorScalesBetweenTinyAndGiant)
{
    const struct { float mass, expected; } table[] = {{2, 1.0f}, {4, 1.5f}, {1, 0.5f}, {3, 1.25f}};
    for (const auto& row : table)
        EXPECT_FLOAT_EQ(CForceApplier::MassFactor(row.mass, 1, 2, 4, 0.5f), row.expected) << row.mass;
    EXPECT_FLOAT_EQ(CForceApplier::MassFactor(5, 2, 2, 2, 0.5f), 1.0f) << "equal sizes: no scaling";
}

class RadialForceOnBricks : public BrickTest
{
protected:
    /// A small undamped brick at (x, y), so its velocity tells the force it got.
    boost::intrusive_ptr<kd::CBrick> At(float x, float y = 300.0f)
    {
        auto brick = Build("", [x, y](kd::le::Brick& d) {
            d.Pos = Vec(x, y);
            d.Size = Vec(10.0f, 10.0f);
        });
        brick->GetBody().RaiseFlag(kd::physics::BodyFlagNoDamping);
        return brick;
    }
    /// The force toward `ball` the brick got, read from its velocity after one step of 100 ms.
    static float ForceToward(kd::CBrick& brick, const Vec& ball)
    {
        const Vec v = brick.GetBody().GetVelocity();
        const Vec q = brick.GetPosition();
        const float dx = ball.X - q.X, dy = ball.Y - q.Y, r = std::sqrt(dx * dx + dy * dy);
        return (v.X * dx + v.Y * dy) / r * brick.GetBody().GetMass() / 0.1f;
    }
};

TEST_F(RadialForceOnBricks, RingEdgesInterpolateAndOutsideGetsNothing)
{
    // Ball at (100, 300) with half size 10: the ring runs from 30 to 60 px.
    CForceApplier a = Loaded("min_effect_radius=\"20\" max_effect_radius=\"50\" min_radius_force=\"6\""
                             " max_radius_force=\"3\" apply_force_period=\"10\"");
    // Inner edge, outer edge, middle, just inside the inner edge, just past the outer one.
    kd::CLevelObjectList<kd::CBrick> bricks = {At(130.0f), At(100.0f, 360.0f), At(55.0f), At(100.0f, 271.0f),
                                      At(100.0f, 239.0f)};
    const Vec ball(100.0f, 300.0f);
    a.Update(35.0f);
    a.Apply(ball, 10.0f, 1.0f, bricks);
    World().Step(100.0f);
    World().ProcessEvents();
    const float expected[] = {6 * 3, 3 * 3, 4.5f * 3, 0, 0}; // toward the ball, three periods
    int i = 0;
    for (const auto& b : bricks)
    {
        EXPECT_NEAR(ForceToward(*b, ball), expected[i], 0.1f) << "brick " << i;
        ++i;
    }
}

TEST_F(RadialForceOnBricks, EqualRadiiOrNoPeriodDueApplyNothing)
{
    kd::CLevelObjectList<kd::CBrick> bricks = {At(140.0f)};
    CForceApplier flat = Loaded("min_effect_radius=\"30\" max_effect_radius=\"30\" min_radius_force=\"6\"");
    flat.Update(35.0f);
    flat.Apply(Vec(100.0f, 300.0f), 10.0f, 1.0f, bricks);
    CForceApplier early = Loaded("max_effect_radius=\"80\" min_radius_force=\"6\" apply_force_period=\"10\"");
    early.Update(5.0f);
    early.Apply(Vec(100.0f, 300.0f), 10.0f, 1.0f, bricks);
    World().Step(100.0f);
    World().ProcessEvents();
    EXPECT_FLOAT_EQ(bricks.front()->GetBody().GetVelocity().X, 0.0f);
}

} // namespace
