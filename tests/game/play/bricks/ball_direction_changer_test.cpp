// The ball direction changer: balls turned to its angle with and without a
// spread, one speed boost per ball that is never stacked, held balls left
// alone, the emission decay, the box rebuilt between steps, angles from
// descriptions and instances.
#include <gtest/gtest.h>

#include <cmath>

#include "DeviceFixture.h"
#include "game/play/bricks/BallDirectionChanger.h"
#include "game/play/paddle/BallSpeedEffects.h"
#include "qv/core/Settings.h"
#include "support/LogCapture.h"

using namespace devicetest;

class DirectionChangerTest : public DeviceTest
{
protected:
    boost::intrusive_ptr<kd::CBallDirectionChanger> Changer(const std::string& id = "changer", float angle = 0.5f,
                                                            float x = 400.0f, float y = 300.0f)
    {
        return Make<kd::CBallDirectionChanger>(id, x, y, [angle](kd::le::SpecialObject& d) {
            d.Size = Vec(80.0f, 20.0f);
            d.Angle = angle;
        });
    }
    static kd::CIncressBallSpeedEffect* Boost(kd::CBall& ball)
    {
        return dynamic_cast<kd::CIncressBallSpeedEffect*>(ball.FindEffect("ball_incres_speed_effect"));
    }
    static float Heading(kd::CBall& ball) { return std::atan2(ball.GetVel().Y, ball.GetVel().X); }
    static float Speed(kd::CBall& ball) { return std::hypot(ball.GetVel().X, ball.GetVel().Y); }
};

TEST_F(DirectionChangerTest, EveryBallLeavesAtTheAngleWithOneBoost)
{
    auto changer = Changer();
    ASSERT_TRUE(changer);
    EXPECT_EQ(changer->GetBody().GetKind(), kd::physics::KindBallDirectionChanger);
    EXPECT_EQ(changer->GetBody().GetShapeKind(), kd::physics::ShapeBox);
    EXPECT_FLOAT_EQ(changer->GetDirectionAngle(), 0.5f);

    // Whatever the entry direction, spread 0 sends each ball at exactly the
    // changer's angle, at its own speed.
    const Vec entries[] = {Vec(0.0f, 300.0f), Vec(-250.0f, 0.0f), Vec(120.0f, -160.0f)};
    std::vector<boost::intrusive_ptr<kd::CBall>> balls;
    for (const Vec& v : entries)
    {
        balls.push_back(AddBall(400.0f, 300.0f, v));
        changer->OnBallContact(balls.back().get());
    }
    Frame(*changer, 20.0f);
    for (size_t i = 0; i < balls.size(); ++i)
    {
        kd::CBall& ball = *balls[i];
        EXPECT_NEAR(Heading(ball), 0.5f, 1e-5f) << i;
        EXPECT_NEAR(Speed(ball), std::hypot(entries[i].X, entries[i].Y), 1e-2f) << i;
        kd::CIncressBallSpeedEffect* boost = Boost(ball);
        ASSERT_TRUE(boost) << i;
        EXPECT_EQ(boost->GetDirectionChanger(), changer.get());
        EXPECT_FLOAT_EQ(boost->GetTotalTime(), 3000.0f);
        EXPECT_NEAR(boost->GetSpeedDelta(), 0.5f * std::hypot(entries[i].X, entries[i].Y), 1e-2f) << i;
        EXPECT_FLOAT_EQ(boost->GetRampUpTime(), 200.0f);
        EXPECT_FLOAT_EQ(boost->GetRampDownTime(), 300.0f);
        EXPECT_EQ(ball.GetEffectCount(), 1u);
    }
    EXPECT_EQ(Playing("click"), 3) << "one click per boosted ball";
}

TEST_F(DirectionChangerTest, ABoostedBallIsTurnedAgainButNeverBoostedTwice)
{
    auto changer = Changer();
    auto other = Changer("changer", -1.0f, 600.0f, 300.0f);
    auto ball = AddBall(400.0f, 300.0f);
    changer->OnBallContact(ball.get());
    Frame(*changer, 20.0f);
    kd::CIncressBallSpeedEffect* boost = Boost(*ball);
    ASSERT_TRUE(boost);
    Wait(*changer, 200.0f); // the click plays out
    ASSERT_EQ(Playing("click"), 0);

    // Same changer again while the boost lasts: turned, silent, same boost.
    ball->SetDirection(0.0f, 1.0f);
    changer->OnBallContact(ball.get());
    Frame(*changer, 20.0f);
    EXPECT_NEAR(Heading(*ball), 0.5f, 1e-5f);
    EXPECT_EQ(Playing("click"), 0);
    EXPECT_EQ(Boost(*ball), boost);
    EXPECT_EQ(ball->GetEffectCount(), 1u);

    // Another changer only takes the boost over, with its sound.
    other->OnBallContact(ball.get());
    Frame(*other, 20.0f);
    EXPECT_NEAR(Heading(*ball), -1.0f, 1e-5f);
    EXPECT_EQ(Playing("click"), 1);
    EXPECT_EQ(Boost(*ball), boost);
    EXPECT_EQ(boost->GetDirectionChanger(), other.get());
    EXPECT_EQ(ball->GetEffectCount(), 1u);
}

TEST_F(DirectionChangerTest, HeldBallsAndBallsOutsideTheLevelAreLeftAlone)
{
    auto changer = Changer();
    auto held = AddBall(400.0f, 300.0f);
    held->RaiseFlag(kd::CBall::StateHeld);
    boost::intrusive_ptr<kd::CBall> stray(new TestBall(Vec(400.0f, 300.0f), Vec(0.0f, 300.0f)));
    changer->OnBallContact(held.get());
    changer->OnBallContact(stray.get());
    changer->OnBallContact(nullptr);
    Frame(*changer, 20.0f);
    for (kd::CBall* b : {held.get(), stray.get()})
    {
        EXPECT_NEAR(Heading(*b), std::atan2(1.0f, 0.0f), 1e-5f);
        EXPECT_FALSE(Boost(*b));
    }
}

TEST_F(DirectionChangerTest, SpreadTurnsAroundTheAngleByTheRandomDraw)
{
    auto changer = Changer("changer_spread", 0.25f);
    auto ball = AddBall(400.0f, 300.0f);
    // φ = angle + s/2 − r·s with r = draw / 2^31 and s = 1.
    const struct { int draw; float heading; } rows[] = {{0, 0.75f}, {1 << 30, 0.25f}, {3 << 29, 0.0f}};
    for (const auto& row : rows)
    {
        Random.Script({row.draw});
        changer->OnBallContact(ball.get());
        Frame(*changer, 20.0f);
        EXPECT_NEAR(Heading(*ball), row.heading, 1e-5f) << row.draw;
    }
}

TEST_F(DirectionChangerTest, TemplateValuesThatAreMissingOrBroken)
{
    // speed_incres_koef missing: the boost is 0, not the default 0.2.
    auto plain = Changer("changer_no_koef");
    EXPECT_FLOAT_EQ(plain->GetSpeedIncresKoef(), 0.0f);
    auto ball = AddBall(400.0f, 300.0f);
    plain->OnBallContact(ball.get());
    Frame(*plain, 20.0f);
    ASSERT_TRUE(Boost(*ball));
    EXPECT_FLOAT_EQ(Boost(*ball)->GetSpeedDelta(), 0.0f);
    EXPECT_FLOAT_EQ(Boost(*ball)->GetTotalTime(), 3000.0f);
    EXPECT_FLOAT_EQ(Boost(*ball)->GetRampUpTime(), 0.0f) << "speed_inc_time missing reads 0";

    // A side length that is not a number is logged; a time of 0 to reach
    // the minimum emission never divides by zero.
    qvtest::CLogCapture log;
    auto broken = Changer("changer_bad_data");
    EXPECT_EQ(log.Count("side_length"), 1);
    Frame(*broken, 0.0f);
    EXPECT_FLOAT_EQ(broken->GetEmissionRate(), 5.0f);
    auto other = AddBall(400.0f, 300.0f);
    broken->OnBallContact(other.get());
    Frame(*broken, 0.0f);
    EXPECT_FLOAT_EQ(broken->GetEmissionRate(), 5.0f);
}

TEST_F(DirectionChangerTest, ANegativeBoostIsReadAsNoneAndLeavesNoSpeedBehind)
{
    qvtest::CLogCapture log;
    auto changer = Changer("changer_negative_koef");
    EXPECT_EQ(log.Count("speed_incres_koef"), 1);
    EXPECT_FLOAT_EQ(changer->GetSpeedIncresKoef(), 0.0f);
    auto ball = AddBall(400.0f, 300.0f);
    changer->OnBallContact(ball.get());
    Frame(*changer, 20.0f);
    ASSERT_TRUE(Boost(*ball));
    // The whole ramp and past its end: the ball's speed addition ends where it began.
    for (int i = 0; i < 60; ++i)
    {
        Frame(*changer, 20.0f);
        ball->Update();
        EXPECT_GE(ball->GetSpeedAddition(), 0.0f);
    }
    EXPECT_EQ(Boost(*ball), nullptr);
    EXPECT_FLOAT_EQ(ball->GetSpeedAddition(), 0.0f);
}

TEST_F(DirectionChangerTest, EmissionJumpsToMaxOnAPassAndFallsBackToMin)
{
    auto changer = Changer();
    Frame(*changer, 20.0f);
    EXPECT_FLOAT_EQ(changer->GetEmissionRate(), 5.0f) << "starts at rest";
    auto ball = AddBall(400.0f, 300.0f);
    changer->OnBallContact(ball.get());
    const struct { float advance, rate; } rows[] = {{20, 45.0f - 40.0f * 20 / 400}, {180, 25.0f}, {200, 5.0f}, {100, 5.0f}};
    for (const auto& row : rows)
    {
        Frame(*changer, row.advance);
        EXPECT_NEAR(changer->GetEmissionRate(), row.rate, 1e-4f) << changer->GetEmissionTime();
    }
}

TEST_F(DirectionChangerTest, TheBoxIsRebuiltBetweenStepsAndTurnsABallInTheRealWorld)
{
    auto changer = Changer("changer", 0.0f);
    EXPECT_EQ(changer->GetBody().GetRotation(), qv::misc::MatrixIdentity()) << "angle 0: the body is not turned";
    changer->SetSize(120.0f, 30.0f);
    Frame(*changer, 16.0f);
    EXPECT_FLOAT_EQ(changer->GetBody().GetWidth(), 120.0f);
    EXPECT_FLOAT_EQ(changer->GetBody().GetHeight(), 30.0f);

    // A ball falling onto the pad is turned along it by the update after the
    // step that reported the contact.
    auto ball = AddBall(450.0f, 240.0f, Vec(0.0f, 400.0f));
    for (int i = 0; i < 30 && ball->GetVel().X == 0.0f; ++i)
    {
        World().Step(16.0f);
        World().ProcessEvents();
        Frame(*changer, 16.0f);
    }
    EXPECT_NEAR(ball->GetVel().X, 400.0f, 1e-2f);
    EXPECT_NEAR(ball->GetVel().Y, 0.0f, 1e-2f);
    EXPECT_TRUE(Boost(*ball));

    // A turned pad keeps its turn through the rebuilds.
    auto turned = Changer("changer", 0.5f, 200.0f, 500.0f);
    const qv::misc::FloatMatrix rotation = turned->GetBody().GetRotation();
    EXPECT_NE(rotation, qv::misc::MatrixIdentity());
    Frame(*turned, 16.0f);
    EXPECT_EQ(turned->GetBody().GetRotation(), rotation);
}

TEST_F(DirectionChangerTest, InstanceAnglesAreDegrees)
{
    auto changer = Changer("changer", 0.0f);
    qv::core::CSettings doc;
    ASSERT_TRUE(doc.LoadXmlFromString("<?xml version=\"1.0\"?><i id=\"pad\" pos=\"10 20\" angle=\"90\"/>"));
    EXPECT_TRUE(changer->LoadInstance(doc.GetFirstChild()));
    EXPECT_FLOAT_EQ(changer->GetDirectionAngle(), 90.0f * 0.017452778f);
    EXPECT_NEAR(changer->GetPosition().X, 10.0f, 1e-3f);

    // Without "angle" the angle stays as it is, already in radians.
    qv::core::CSettings plain;
    ASSERT_TRUE(plain.LoadXmlFromString("<?xml version=\"1.0\"?><i pos=\"30 40\"/>"));
    EXPECT_TRUE(changer->LoadInstance(plain.GetFirstChild()));
    EXPECT_FLOAT_EQ(changer->GetDirectionAngle(), 90.0f * 0.017452778f);
}
