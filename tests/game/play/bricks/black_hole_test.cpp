// The black hole: one wake per dormant spell, the intensity ramps with the
// looping sound and its fade, the swirl impulse on real bricks at known
// distances, sleep and reload.
#include <gtest/gtest.h>

#include <cmath>

#include "DeviceFixture.h"
#include "game/play/bricks/BlackHole.h"
#include "qv/sound/AudioManager.h"
#include "support/LogCapture.h"

using namespace devicetest;

namespace {

/// The impulse the swirl formula gives a brick at offset d from the hole.
Vec ExpectedImpulse(const Vec& d, bool counterClockwise, float nearDist, float farDist, float nearCenter,
                    float farCenter, float nearRadial, float farRadial, float intensity, float step)
{
    const float a = std::sqrt(d.X * d.X + d.Y * d.Y);
    const float s = (a - nearDist) / (farDist - nearDist);
    const float center = a < nearDist ? 0.0f : nearCenter + (farCenter - nearCenter) * s;
    const float radial = nearRadial + (farRadial - nearRadial) * s;
    const Vec u = d / a;
    const double alpha = counterClockwise ? static_cast<double>(1.57f) : -static_cast<double>(1.57f);
    const Vec w(static_cast<float>(u.X * std::cos(alpha) + u.Y * std::sin(alpha)),
                static_cast<float>(u.Y * std::cos(alpha) - u.X * std::sin(alpha)));
    return (w * radial - u * (center + radial)) * (intensity * step / 1000.0f);
}

} // namespace

class BlackHoleTest : public DeviceTest
{
protected:
    /// A hole at (400, 300); its description carries black-hole parameters
    /// with the turning direction unless `withParams` is false.
    boost::intrusive_ptr<kd::CBlackHole> Hole(const std::string& id = "black_hole_special_object",
                                              bool clockwise = false, bool withParams = true)
    {
        return Make<kd::CBlackHole>(id, 400.0f, 300.0f, [clockwise, withParams](kd::le::SpecialObject& d) {
            if (!withParams)
            {
                d.Params = new kd::le::CSpecialObjectParam;
                return;
            }
            boost::intrusive_ptr<kd::le::CBlackHoleParam> p(new kd::le::CBlackHoleParam);
            p->Clockwise = clockwise;
            d.Params = p;
        });
    }
};

TEST_F(BlackHoleTest, TemplateAndDescriptionSetItUp)
{
    auto hole = Hole();
    ASSERT_TRUE(hole);
    EXPECT_EQ(hole->GetDrawOrder(), 70);
    EXPECT_EQ(hole->GetBody().GetKind(), kd::physics::KindBlackHole);
    EXPECT_EQ(hole->GetBody().GetShapeKind(), kd::physics::ShapeCircle);
    EXPECT_FLOAT_EQ(hole->GetBody().GetWidth(), 30.0f);
    EXPECT_EQ(hole->GetState(), kd::CBlackHole::StateReady);
    EXPECT_FLOAT_EQ(hole->GetPictureSize(), 40.0f);
    EXPECT_TRUE(hole->IsCounterClockwise());
    EXPECT_FALSE(Hole("black_hole_special_object", true)->IsCounterClockwise());

    // A description without black-hole parameters (its template id gives
    // none): the hole is still made, turns counter-clockwise and says why.
    qvtest::CLogCapture log;
    auto plain = Hole("black_hole_special_object", true, false);
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->IsCounterClockwise());
    EXPECT_EQ(log.Count("no black-hole parameters"), 1);
}

TEST_F(BlackHoleTest, TwoBallsWakeItOnceAndTheRampsFollowTheTimer)
{
    auto hole = Hole();
    auto a = AddBall(380.0f, 300.0f), b = AddBall(420.0f, 300.0f);
    Frame(*hole, 20.0f);
    hole->OnBallContact(a.get());
    hole->OnBallContact(b.get());
    hole->OnBallContact(a.get());
    Frame(*hole, 20.0f);
    ASSERT_EQ(hole->GetState(), kd::CBlackHole::StateActive);
    EXPECT_FLOAT_EQ(hole->GetTimer()->GetTime(), 0.0f);
    EXPECT_EQ(Playing("wake"), 1);
    ASSERT_TRUE(hole->GetActiveSound());
    const uint32_t hum = hole->GetActiveSound()->GetId();
    EXPECT_TRUE(Am().IsSound(hum));
    EXPECT_EQ(Am().GetRepeatCount(hum), -1) << "the active sound loops";
    const float fullVolume = Am().GetVolume(hum);

    // Touches while awake are ignored: they never wake it again later.
    hole->OnBallContact(a.get());

    // Wake-up ramp over the first second, full strength, then the sleep ramp
    // over the last second with the sound fading to silence.
    struct Row { float advance, intensity, size; };
    const Row rows[] = {{500, 0.5f, 65.0f}, {500, 1.0f, 90.0f}, {1000, 1.0f, 90.0f}, {1500, 0.5f, 65.0f}};
    for (const Row& r : rows)
    {
        Frame(*hole, r.advance);
        EXPECT_NEAR(hole->GetIntensity(), r.intensity, 1e-4f) << hole->GetTimer()->GetTime();
        EXPECT_NEAR(hole->GetPictureSize(), r.size, 1e-3f) << hole->GetTimer()->GetTime();
    }
    EXPECT_EQ(hole->GetActiveSound()->GetId(), hum) << "one looping sound for the whole spell";
    Frame(*hole, 250.0f);
    EXPECT_LT(Am().GetVolume(hum), fullVolume) << "the hum fades with the sleep ramp";
    EXPECT_GT(Am().GetVolume(hum), 0.0f);

    // Past effect_time: asleep at idle size, the hum stopped, the picture
    // resting for that frame.
    const float angle = hole->GetPictureAngle();
    Frame(*hole, 300.0f);
    EXPECT_EQ(hole->GetState(), kd::CBlackHole::StateSleeping);
    EXPECT_FLOAT_EQ(hole->GetPictureSize(), 40.0f);
    EXPECT_FLOAT_EQ(hole->GetPictureAngle(), angle);
    EXPECT_FALSE(hole->GetActiveSound());
    Frame(*hole, 20.0f);
    EXPECT_FALSE(Am().IsSound(hum));
    EXPECT_NE(hole->GetPictureAngle(), angle) << "asleep, the picture turns again";

    // Touches while asleep are ignored too; after reload_time it is ready
    // and stays so until a ball touches it again.
    hole->OnBallContact(b.get());
    Frame(*hole, 300.0f);
    EXPECT_EQ(hole->GetState(), kd::CBlackHole::StateSleeping);
    Frame(*hole, 300.0f);
    EXPECT_EQ(hole->GetState(), kd::CBlackHole::StateReady);
    Frame(*hole, 20.0f);
    EXPECT_EQ(hole->GetState(), kd::CBlackHole::StateReady);
    hole->OnBallContact(b.get());
    Frame(*hole, 20.0f);
    EXPECT_EQ(hole->GetState(), kd::CBlackHole::StateActive);
}

TEST_F(BlackHoleTest, ABallThatIsNotInTheLevelDoesNotWakeIt)
{
    auto hole = Hole();
    boost::intrusive_ptr<kd::CBall> stray(new TestBall(Vec(400.0f, 300.0f), Vec(0.0f, 0.0f)));
    hole->OnBallContact(stray.get());
    hole->OnBallContact(nullptr);
    Frame(*hole, 20.0f);
    EXPECT_EQ(hole->GetState(), kd::CBlackHole::StateReady);
}

TEST_F(BlackHoleTest, ABallEnteringTheSensorWakesItInARealStep)
{
    auto hole = Hole();
    Level->AddSpecialObject(hole);
    auto ball = AddBall(400.0f, 230.0f, Vec(0.0f, 400.0f));
    for (int i = 0; i < 30 && hole->GetState() == kd::CBlackHole::StateReady; ++i)
    {
        World().Step(16.0f);
        World().ProcessEvents();
        Frame(*hole, 16.0f);
    }
    EXPECT_EQ(hole->GetState(), kd::CBlackHole::StateActive);
    EXPECT_NEAR(ball->GetVel().Y, 400.0f, 1e-2f) << "balls pass through the hole unpulled";
}

TEST_F(BlackHoleTest, ActivateTimeZeroGivesFullStrengthAndNoFade)
{
    auto hole = Hole("hole_at_full_strength");
    auto ball = AddBall(400.0f, 300.0f);
    hole->OnBallContact(ball.get());
    Frame(*hole, 20.0f);
    ASSERT_EQ(hole->GetState(), kd::CBlackHole::StateActive);
    EXPECT_FLOAT_EQ(hole->GetIntensity(), 1.0f) << "from the first active frame";
    EXPECT_FLOAT_EQ(hole->GetPictureSize(), 90.0f);
    const uint32_t hum = hole->GetActiveSound()->GetId();
    const float volume = Am().GetVolume(hum);
    for (int i = 0; i < 9; ++i)
    {
        Frame(*hole, 100.0f);
        EXPECT_FLOAT_EQ(hole->GetIntensity(), 1.0f) << hole->GetTimer()->GetTime();
    }
    EXPECT_FLOAT_EQ(Am().GetVolume(hum), volume) << "no fade without a wake-up ramp";
    Frame(*hole, 200.0f);
    EXPECT_EQ(hole->GetState(), kd::CBlackHole::StateSleeping);
}

TEST_F(BlackHoleTest, SwirlImpulseOnBricksAtKnownDistances)
{
    for (bool clockwise : {false, true})
    {
        auto hole = Hole("hole_at_full_strength", clockwise);
        ASSERT_TRUE(hole);
        hole->SetPosition(400.0f, 300.0f);
        struct Case { Vec offset; bool pulled; };
        const Case cases[] = {
            {Vec(100.0f, 0.0f), true},    // inside the band: s = 1/3
            {Vec(0.0f, -30.0f), true},    // inside near_distance: no centre pull, radial swirl and pull
            {Vec(200.5f, 0.0f), false},   // just beyond far_distance
            {Vec(-150.0f, 150.0f), false} // beyond far_distance
        };
        std::vector<boost::intrusive_ptr<kd::CBrick>> bricks;
        for (const Case& c : cases)
            bricks.push_back(AddBrick(400.0f + c.offset.X, 300.0f + c.offset.Y));
        auto ball = AddBall(400.0f, 300.0f);
        hole->OnBallContact(ball.get());
        Frame(*hole, 20.0f);
        ASSERT_EQ(hole->GetState(), kd::CBlackHole::StateActive);
        for (size_t i = 0; i < bricks.size(); ++i)
        {
            const Vec v = bricks[i]->GetBody().GetVelocity();
            const float mass = bricks[i]->GetBody().GetMass();
            const Vec d = bricks[i]->GetPosition() - hole->GetPosition();
            Vec expected(0.0f, 0.0f);
            if (cases[i].pulled)
                expected = ExpectedImpulse(d, !clockwise, 50, 200, 8, 2, 240, 150, 1.0f, 20.0f);
            EXPECT_NEAR(v.X * mass, expected.X, 1e-3f) << i << " clockwise " << clockwise;
            EXPECT_NEAR(v.Y * mass, expected.Y, 1e-3f) << i << " clockwise " << clockwise;
        }
        // The brick in the band swirls: counter-clockwise sends the brick to
        // the right of the hole upward (negative y), clockwise downward; both
        // pull it toward the centre.
        const Vec v = bricks[0]->GetBody().GetVelocity();
        EXPECT_LT(v.X, 0.0f);
        EXPECT_EQ(v.Y < 0.0f, !clockwise);
        // The real world moves the pulled brick inside near_distance closer.
        const float before = std::fabs(bricks[1]->GetPosition().Y - 300.0f);
        World().Step(20.0f);
        World().ProcessEvents();
        EXPECT_LT(std::fabs(bricks[1]->GetPosition().Y - 300.0f), before);

        Level->Clear();
        World().ResetWithWalls();
    }
}

TEST_F(BlackHoleTest, ABrickAtTheCentreAndEqualDistancesGetFiniteImpulses)
{
    auto hole = Hole("hole_without_band");
    auto centre = AddBrick(400.0f, 300.0f);
    auto inside = AddBrick(460.0f, 300.0f);
    auto edge = AddBrick(400.0f, 400.5f);
    auto ball = AddBall(400.0f, 300.0f);
    hole->OnBallContact(ball.get());
    Frame(*hole, 20.0f);
    ASSERT_EQ(hole->GetState(), kd::CBlackHole::StateActive);
    // At the centre (within 0.01 px) there is no direction: no impulse.
    EXPECT_FLOAT_EQ(centre->GetBody().GetVelocity().X, 0.0f);
    EXPECT_FLOAT_EQ(centre->GetBody().GetVelocity().Y, 0.0f);
    // near == far: no band to interpolate over; the brick inside is swirled
    // and pulled with the near radial speed, never by a division by zero.
    const Vec v = inside->GetBody().GetVelocity() * inside->GetBody().GetMass();
    ASSERT_TRUE(std::isfinite(v.X) && std::isfinite(v.Y));
    const double alpha = static_cast<double>(1.57f);
    EXPECT_NEAR(v.X, (std::cos(alpha) * 240.0 - 240.0) * 0.02, 1e-3);
    EXPECT_NEAR(v.Y, -std::sin(alpha) * 240.0 * 0.02, 1e-3);
    EXPECT_FLOAT_EQ(edge->GetBody().GetVelocity().Y, 0.0f) << "beyond far_distance";
}
