// The ball generator: a touching ball is copied at the generator, the copy
// waits hidden for the clone time and leaves in the touching ball's direction;
// the generator sleeps, reloads, and respects the level's ball limit.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "SpecialObjectFixture.h"
#include "game/play/bricks/BallGenerator.h"
#include "game/play/bricks/SpecialObject.h"

namespace {

typedef qv::misc::Vector<float> Vec;

class BallGeneratorTest : public specialtest::SpecialObjectFixture
{
protected:
    /// The first shown ball that is not `other`.
    kd::CBall* ShownBallBut(const kd::CBall* other) const
    {
        for (const auto& ball : Level->GetBalls())
            if (ball.get() != other)
                return ball.get();
        return nullptr;
    }
};

TEST_F(BallGeneratorTest, TouchingBallIsCopiedHeldAndReleasedInItsDirectionThenTheGeneratorReloads)
{
    auto generator = Place<kd::CBallGenerator>("generator", "gen", Vec(300.0f, 300.0f));
    ASSERT_TRUE(generator);
    EXPECT_EQ(kd::physics::KindBallGenerator, generator->GetBody().GetKind());
    EXPECT_NEAR(30.0f, generator->GetBody().GetWidth(), 0.01f);
    EXPECT_EQ(3, generator->GetMaxBalls()); // the level's "ball"/"max_balls"
    auto ball = AddBall(Vec(300.0f, 345.0f), Vec(0.0f, -300.0f));

    // The world steps on its own: the contact only remembers the ball.
    for (int i = 0; i < 12; ++i)
    {
        World().Step(16.0f);
        World().ProcessEvents();
    }
    EXPECT_LT(ball->GetPosition().Y, 320.0f);
    EXPECT_EQ(1u, Level->EnumBalls());
    EXPECT_EQ(0u, Level->EnumInvisibleBalls());
    EXPECT_EQ(kd::CBallGenerator::StateReady, generator->GetState());

    Tick();
    ASSERT_EQ(kd::CBallGenerator::StateCreating, generator->GetState());
    kd::CBall* copy = generator->GetNewBall();
    ASSERT_TRUE(copy);
    EXPECT_TRUE(Holds(Level->GetInvisibleBalls(), copy));
    EXPECT_TRUE(copy->HasStateFlag(kd::CBall::StateHeld));
    EXPECT_TRUE(copy->HasStateFlag(kd::CBall::StateTrailHidden));
    EXPECT_NEAR(300.0f, copy->GetPosition().X, 0.01f);
    EXPECT_NEAR(300.0f, copy->GetPosition().Y, 0.01f);
    EXPECT_NEAR(0.0f, copy->GetBody().GetVelocity().Y, 0.01f);

    // The touching ball turns meanwhile; the copy keeps the direction it had.
    ball->SetDirection(1.0f, 0.0f);
    Tick(14); // up to 280 ms of the 300 ms clone time
    EXPECT_EQ(kd::CBallGenerator::StateCreating, generator->GetState());
    EXPECT_FLOAT_EQ(1.0f, generator->GetCreationProgress()); // 300 ms passed; the release comes with the update
    Tick();
    EXPECT_EQ(kd::CBallGenerator::StateSleeping, generator->GetState());
    EXPECT_EQ(nullptr, generator->GetNewBall());
    EXPECT_EQ(2u, Level->EnumBalls());
    EXPECT_EQ(0u, Level->EnumInvisibleBalls());
    kd::CBall* released = ShownBallBut(ball.get());
    ASSERT_TRUE(released);
    EXPECT_FALSE(released->HasStateFlag(kd::CBall::StateHeld));
    EXPECT_FALSE(released->HasStateFlag(kd::CBall::StateTrailHidden));
    EXPECT_NEAR(0.0f, released->GetBody().GetVelocity().X, 0.01f);
    EXPECT_NEAR(-300.0f, released->GetBody().GetVelocity().Y, 0.5f);

    // Sleeping: touches are ignored until the 500 ms reload is over.
    generator->OnBallContact(ball.get());
    Tick(24);
    EXPECT_EQ(kd::CBallGenerator::StateSleeping, generator->GetState());
    EXPECT_EQ(2u, Level->EnumBalls() + Level->EnumInvisibleBalls());
    Tick();
    EXPECT_EQ(kd::CBallGenerator::StateReady, generator->GetState());
    generator->OnBallContact(ball.get());
    Tick();
    EXPECT_EQ(kd::CBallGenerator::StateCreating, generator->GetState());
}

TEST_F(BallGeneratorTest, OnlyTheLastTouchingBallOfAFrameIsCopied)
{
    auto generator = Place<kd::CBallGenerator>("generator", "gen", Vec(300.0f, 300.0f));
    auto up = AddBall(Vec(300.0f, 300.0f), Vec(0.0f, -100.0f));
    auto right = AddBall(Vec(300.0f, 300.0f), Vec(100.0f, 0.0f));
    boost::intrusive_ptr<specialtest::TrailBall> stranger(new specialtest::TrailBall(Vec(), Vec(0.0f, 50.0f)));
    generator->OnBallContact(up.get());
    generator->OnBallContact(right.get());
    generator->OnBallContact(stranger.get()); // not a ball of the level: ignored
    Tick(16);
    EXPECT_EQ(kd::CBallGenerator::StateSleeping, generator->GetState());
    EXPECT_EQ(3u, Level->EnumBalls());
    const Vec v = Level->GetBalls().back()->GetBody().GetVelocity();
    EXPECT_NEAR(100.0f, v.X, 0.5f);
    EXPECT_NEAR(0.0f, v.Y, 0.01f);
}

TEST_F(BallGeneratorTest, BallLimitHoldsAtContactAndAtCopyingAndReachingItIsReported)
{
    auto generator = Place<kd::CBallGenerator>("generator", "gen", Vec(300.0f, 300.0f));
    auto a = AddBall(Vec(100.0f, 100.0f), Vec(0.0f, -100.0f));
    auto b = AddBall(Vec(150.0f, 100.0f), Vec(100.0f, 0.0f));

    // At copying: a third ball arrives after the touch; the generator waits
    // and keeps the ball it remembered.
    generator->OnBallContact(a.get());
    // A third ball waits hidden elsewhere (a portal, say): it counts too.
    boost::intrusive_ptr<specialtest::TrailBall> c(new specialtest::TrailBall(Vec(), Vec(0.0f, -100.0f)));
    Level->HideBall(c);
    Tick(3);
    EXPECT_EQ(kd::CBallGenerator::StateReady, generator->GetState());
    EXPECT_EQ(1u, Level->EnumInvisibleBalls());
    // At contact: at the limit nothing is remembered.
    generator->OnBallContact(b.get());

    // Room again: the remembered ball is copied.
    Level->GetInvisibleBalls().remove(c);
    EXPECT_TRUE(Window.Infos.empty());
    Tick();
    ASSERT_EQ(kd::CBallGenerator::StateCreating, generator->GetState());
    EXPECT_NEAR(-100.0f, generator->GetNewBall()->GetVel().Y, 0.5f); // a's copy, not b's
    EXPECT_EQ(3u, Level->EnumBalls() + Level->EnumInvisibleBalls());
    Tick(15);
    EXPECT_EQ(kd::CBallGenerator::StateSleeping, generator->GetState());
    EXPECT_EQ(3u, Level->EnumBalls());
    // The release brought the level to its limit: the level's reward ran.
    ASSERT_EQ(1u, Window.Infos.size());
    EXPECT_EQ("max balls 500", Window.Infos[0]);
}

TEST_F(BallGeneratorTest, RememberedBallThatLeftThePlayIsNotCopied)
{
    auto generator = Place<kd::CBallGenerator>("generator", "gen", Vec(300.0f, 300.0f));
    auto ball = AddBall(Vec(300.0f, 300.0f), Vec(0.0f, -100.0f));
    generator->OnBallContact(ball.get());
    ClearBalls();
    Tick();
    EXPECT_EQ(kd::CBallGenerator::StateReady, generator->GetState());
    EXPECT_EQ(0u, Level->EnumInvisibleBalls());
    // Nothing is left remembered either.
    AddBall(Vec(0.0f, 0.0f), Vec(1.0f, 0.0f));
    Tick();
    EXPECT_EQ(kd::CBallGenerator::StateReady, generator->GetState());
}

TEST_F(BallGeneratorTest, WithoutRadialBallsTheCopyShowsAtTheStartAlphaThroughout)
{
    auto generator = Place<kd::CBallGenerator>("generator", "gen", Vec(300.0f, 300.0f));
    auto ball = AddBall(Vec(300.0f, 300.0f), Vec(0.0f, -100.0f));
    generator->OnBallContact(ball.get());
    for (int i = 0; i < 20; ++i)
    {
        Tick();
        EXPECT_TRUE(generator->GetRadialBalls().empty());
        EXPECT_FLOAT_EQ(20.0f, generator->GetCentralAlpha());
    }
}

TEST_F(BallGeneratorTest, RadialBallsFlyToTheCentreAndRaiseTheCopysAlphaWithTheProgress)
{
    gametest::ScriptedRandom random;
    auto generator = Place<kd::CBallGenerator>("generator_radial", "gen", Vec(300.0f, 300.0f));
    auto ball = AddBall(Vec(300.0f, 300.0f), Vec(0.0f, -100.0f));
    generator->OnBallContact(ball.get());
    // The exit turn (r = 0: half the spread of 1), then the first radial
    // ball's countdown, angle, alpha and speed.
    random.Script({0, 0, 0, 0, 0});
    Tick(); // the copy is made; no frame step yet, so no radial ball
    EXPECT_EQ(kd::CBallGenerator::StateCreating, generator->GetState());
    EXPECT_TRUE(generator->GetRadialBalls().empty());

    Tick(); // t = 20: one radial ball starts 20 px right of the centre and moves 20 px
    ASSERT_EQ(1u, generator->GetRadialBalls().size());
    const kd::CBallGenerator::RadialBall& radial = generator->GetRadialBalls()[0];
    EXPECT_NEAR(0.0f, radial.offset.X, 1e-3f);
    EXPECT_NEAR(-1.0f, radial.direction.X, 1e-6f);
    EXPECT_FLOAT_EQ(100.0f, radial.alpha);
    EXPECT_FLOAT_EQ(10.0f, generator->GetCentralAlpha());

    Tick(); // t = 40: past the centre; alpha = 10 + (210 - 10) * 40 / 400
    EXPECT_TRUE(generator->GetRadialBalls().empty());
    EXPECT_NEAR(30.0f, generator->GetCentralAlpha(), 1e-3f);

    for (int i = 0; i < 30; ++i)
    {
        Tick();
        EXPECT_LE(generator->GetRadialBalls().size(), 2u);
    }
    // Released long since, turned by half the spread from straight up.
    EXPECT_EQ(kd::CBallGenerator::StateSleeping, generator->GetState());
    const Vec v = ShownBallBut(ball.get())->GetBody().GetVelocity();
    EXPECT_NEAR(-100.0f * std::sin(0.5f), v.X, 0.5f);
    EXPECT_NEAR(-100.0f * std::cos(0.5f), v.Y, 0.5f);
}

} // namespace
