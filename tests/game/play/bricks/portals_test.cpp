// Portals: a ball touching an entrance waits hidden in the exit its
// description names and leaves from there after the teleport delay; the
// entrance reloads; the exit opens and closes around releases.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "SpecialObjectFixture.h"
#include "game/play/bricks/BallGenerator.h"
#include "game/play/bricks/Portals.h"
#include "game/play/bricks/SpecialObject.h"

namespace {

using specialtest::TrailBall;
typedef qv::misc::Vector<float> Vec;

class PortalTest : public specialtest::SpecialObjectFixture
{
};

TEST_F(PortalTest, BallTouchingTheEntranceLeavesTheExitAfterTheTeleportDelayInItsEntryDirection)
{
    auto entrance = Place<kd::CEntrancePortal>("entrance", "in", Vec(300.0f, 300.0f), "out");
    auto exit = Place<kd::CExitPortal>("exit", "out", Vec(100.0f, 120.0f));
    ASSERT_TRUE(entrance && exit);
    auto ball = AddBall(Vec(300.0f, 345.0f), Vec(0.0f, -300.0f));

    // The world steps on its own: the contact only remembers the ball.
    for (int i = 0; i < 12; ++i)
    {
        World().Step(16.0f);
        World().ProcessEvents();
    }
    EXPECT_LT(ball->GetPosition().Y, 320.0f); // inside the entrance by now
    EXPECT_TRUE(Holds(Level->GetBalls(), ball.get()));
    EXPECT_EQ(0u, Level->EnumInvisibleBalls());
    EXPECT_FALSE(entrance->IsBusy());

    Tick();
    // Sent: hidden in the exit, held at its centre, no trail.
    EXPECT_TRUE(entrance->IsBusy());
    EXPECT_TRUE(Holds(Level->GetInvisibleBalls(), ball.get()));
    EXPECT_FALSE(Holds(Level->GetBalls(), ball.get()));
    EXPECT_TRUE(ball->HasStateFlag(kd::CBall::StateHeld));
    EXPECT_TRUE(ball->HasStateFlag(kd::CBall::StateInExit));
    EXPECT_NEAR(100.0f, ball->GetPosition().X, 0.01f);
    EXPECT_NEAR(120.0f, ball->GetPosition().Y, 0.01f);
    EXPECT_NEAR(0.0f, ball->GetBody().GetVelocity().Y, 0.01f);
    EXPECT_EQ(leveltest::Joined(ball->Trail), "drop stop");
    EXPECT_EQ(1u, exit->GetWaitingBalls());

    // Released at the first update whose time lies strictly past 500 ms.
    const int updatesBefore = ball->Updates;
    Tick(25);
    EXPECT_TRUE(Holds(Level->GetInvisibleBalls(), ball.get()));
    EXPECT_EQ(updatesBefore + 25, ball->Updates); // the exit updates it while hidden
    Tick();
    EXPECT_TRUE(Holds(Level->GetBalls(), ball.get()));
    EXPECT_EQ(0u, Level->EnumInvisibleBalls());
    EXPECT_FALSE(ball->HasStateFlag(kd::CBall::StateHeld));
    EXPECT_FALSE(ball->HasStateFlag(kd::CBall::StateInExit));
    EXPECT_EQ(leveltest::Joined(ball->Trail), "drop stop resume show static");
    const Vec v = ball->GetBody().GetVelocity();
    EXPECT_NEAR(0.0f, v.X, 0.01f);
    EXPECT_NEAR(-300.0f, v.Y, 0.5f);

    // It flies on from the exit in the world.
    World().Step(16.0f);
    World().ProcessEvents();
    EXPECT_LT(ball->GetPosition().Y, 120.0f);
    EXPECT_NEAR(100.0f, ball->GetPosition().X, 0.01f);
}

TEST_F(PortalTest, TwoQueuedBallsLeaveAtTheirOwnTimesAndEachReleaseReopensTheExit)
{
    auto exit = Place<kd::CExitPortal>("exit", "out", Vec(100.0f, 100.0f));
    auto first = AddBall(Vec(300.0f, 300.0f), Vec(100.0f, 0.0f));
    auto second = AddBall(Vec(400.0f, 300.0f), Vec(0.0f, 200.0f));
    exit->ReceiveBall(first, 500.0f); // leaves after 500 ms
    Tick(5);
    exit->ReceiveBall(second, 500.0f); // 100 ms later: leaves after 600 ms
    EXPECT_EQ(2u, Level->EnumInvisibleBalls());

    Tick(20); // up to 480 ms
    EXPECT_EQ(2u, exit->GetWaitingBalls());
    // Opening over the last 200 ms before the first release: 1 + (2 - 1) * (200 - 20) / 200.
    EXPECT_NEAR(1.9f, exit->GetCurrentScale(), 1e-4f);
    Tick(); // 500 ms: still not strictly past
    EXPECT_EQ(2u, exit->GetWaitingBalls());
    Tick();
    EXPECT_TRUE(Holds(Level->GetBalls(), first.get()));
    EXPECT_TRUE(Holds(Level->GetInvisibleBalls(), second.get()));
    Tick();
    EXPECT_FLOAT_EQ(2.0f, exit->GetCurrentScale()); // fully open after a release
    Tick(3);
    EXPECT_TRUE(Holds(Level->GetInvisibleBalls(), second.get()));
    Tick();
    EXPECT_TRUE(Holds(Level->GetBalls(), second.get()));
    EXPECT_EQ(0u, exit->GetWaitingBalls());
    EXPECT_NEAR(200.0f, second->GetBody().GetVelocity().Y, 0.5f);

    // Open for stay_open_delay, then closing over close_delay, then closed.
    Tick(5);
    EXPECT_FLOAT_EQ(2.0f, exit->GetCurrentScale());
    Tick(10);
    EXPECT_LT(exit->GetCurrentScale(), 2.0f);
    EXPECT_GT(exit->GetCurrentScale(), 1.0f);
    Tick(10);
    EXPECT_FLOAT_EQ(1.0f, exit->GetCurrentScale());
}

TEST_F(PortalTest, EntranceScaleOverOneReload)
{
    struct Sample
    {
        int frames; // updates since the one that sent the ball
        float scale;
        bool busy;
    };
    struct Case
    {
        const char* templateId;
        std::vector<Sample> samples;
    } cases[] = {
        // close 300 ms from 2 to 1, closed, reopen over the last 200 ms of 1000.
        {"entrance", {{5, 2.0f - 100.0f / 300.0f, true}, {15, 1.0f, true}, {43, 1.3f, true}, {50, 2.0f, false}}},
        // close_delay beyond the reload: the ramp is cut off where the scale jumps open.
        {"entrance_long_close", {{22, 3.0f - 2.0f * 440.0f / 800.0f, true}, {24, 1.0f + 2.0f * 80.0f / 100.0f, true}, {25, 3.0f, false}}},
        // open below close: never under close_diameter, open at the end.
        {"entrance_inverted", {{1, 2.0f, true}, {22, 2.0f, true}, {25, 1.0f, false}}},
    };
    for (const Case& c : cases)
    {
        ClearSpecialObjects();
        auto entrance = Place<kd::CEntrancePortal>(c.templateId, "in", Vec(300.0f, 300.0f), "nowhere");
        auto ball = AddBall(Vec(300.0f, 300.0f), Vec(0.0f, -100.0f));
        entrance->OnBallContact(ball.get());
        Tick();
        int done = 0;
        for (const Sample& s : c.samples)
        {
            Tick(s.frames - done - 1);
            // The sample is the state after the update at t = 20 * frames.
            for (const kd::SpecialObjectPtr& object : Level->GetSpecialObjects())
                object->AnimateAndUpdate();
            EXPECT_NEAR(s.scale, entrance->GetCurrentScale(), 1e-4f) << c.templateId << " " << s.frames;
            EXPECT_EQ(s.busy, entrance->IsBusy()) << c.templateId << " " << s.frames;
            Timers.Tick(20.0f);
            done = s.frames;
        }
        ClearBalls();
    }
}

TEST_F(PortalTest, EntranceSendsOnlyTheFirstRememberedBallAndIgnoresBallsWhileReloading)
{
    auto entrance = Place<kd::CEntrancePortal>("entrance", "in", Vec(300.0f, 300.0f), "out");
    auto exit = Place<kd::CExitPortal>("exit", "out", Vec(100.0f, 100.0f));
    auto first = AddBall(Vec(300.0f, 300.0f), Vec(0.0f, -100.0f));
    auto second = AddBall(Vec(310.0f, 300.0f), Vec(0.0f, -100.0f));
    boost::intrusive_ptr<TrailBall> stranger(new TrailBall(Vec(290.0f, 300.0f), Vec(0.0f, -100.0f)));

    entrance->OnBallContact(stranger.get()); // not in the level's ball list: not taken
    entrance->OnBallContact(first.get());
    entrance->OnBallContact(second.get());
    Tick();
    EXPECT_EQ(1u, exit->GetWaitingBalls());
    EXPECT_TRUE(Holds(Level->GetInvisibleBalls(), first.get()));
    EXPECT_TRUE(Holds(Level->GetBalls(), second.get()));

    // Reloading: contacts are ignored, also after the forgotten second ball touches again.
    entrance->OnBallContact(second.get());
    Tick(40);
    EXPECT_TRUE(Holds(Level->GetBalls(), second.get()));
    Tick(10); // reloaded at 1000 ms
    EXPECT_FALSE(entrance->IsBusy());
    entrance->OnBallContact(second.get());
    Tick();
    EXPECT_TRUE(Holds(Level->GetInvisibleBalls(), second.get()));
}

TEST_F(PortalTest, ExitIdNamingNoExitKeepsTheBallInPlayAndStillReloads)
{
    // "gen" names a generator, "none" nothing: neither takes the ball.
    Place<kd::CBallGenerator>("generator", "gen", Vec(100.0f, 100.0f));
    for (const char* exitId : {"none", "gen"})
    {
        auto entrance = Place<kd::CEntrancePortal>("entrance", std::string("in_") + exitId, Vec(300.0f, 300.0f),
                                                   exitId);
        auto ball = AddBall(Vec(300.0f, 300.0f), Vec(0.0f, -100.0f));
        entrance->OnBallContact(ball.get());
        Tick();
        EXPECT_TRUE(entrance->IsBusy()) << exitId;
        EXPECT_TRUE(Holds(Level->GetBalls(), ball.get())) << exitId;
        EXPECT_EQ(0u, Level->EnumInvisibleBalls()) << exitId;
        EXPECT_NEAR(300.0f, ball->GetPosition().X, 0.01f) << exitId;
        ClearBalls();
    }
}

TEST_F(PortalTest, ExitTurnsTheBallByItsSpread)
{
    gametest::ScriptedRandom random;
    auto exit = Place<kd::CExitPortal>("exit_spread", "out", Vec(100.0f, 100.0f));
    auto ball = AddBall(Vec(300.0f, 300.0f), Vec(0.0f, -200.0f));
    random.Script({0}); // r = 0: the turn is spread / 2 = 0.5
    exit->ReceiveBall(ball, 100.0f);
    Tick(7);
    ASSERT_TRUE(Holds(Level->GetBalls(), ball.get()));
    const Vec v = ball->GetBody().GetVelocity();
    EXPECT_NEAR(-200.0f * std::sin(0.5f), v.X, 0.5f);
    EXPECT_NEAR(-200.0f * std::cos(0.5f), v.Y, 0.5f);
}

TEST_F(PortalTest, WaitingBallsMoveWithTheExitAndLeaveFromWhereItIs)
{
    auto exit = Place<kd::CExitPortal>("exit", "out", Vec(100.0f, 100.0f));
    auto ball = AddBall(Vec(300.0f, 300.0f), Vec(0.0f, -200.0f));
    exit->ReceiveBall(ball, 100.0f);
    exit->SetPosition(200.0f, 50.0f);
    Tick();
    EXPECT_NEAR(200.0f, ball->GetPosition().X, 0.01f);
    EXPECT_NEAR(50.0f, ball->GetPosition().Y, 0.01f);
    Tick(6);
    ASSERT_TRUE(Holds(Level->GetBalls(), ball.get()));
    EXPECT_NEAR(200.0f, ball->GetPosition().X, 0.01f);
}

TEST_F(PortalTest, NearlyStillBallLeavesStill)
{
    auto exit = Place<kd::CExitPortal>("exit", "out", Vec(100.0f, 100.0f));
    auto ball = AddBall(Vec(300.0f, 300.0f), Vec(0.0f, 0.00001f));
    EXPECT_FLOAT_EQ(0.0f, ball->GetDirection().X);
    EXPECT_FLOAT_EQ(0.0f, ball->GetDirection().Y);
    exit->ReceiveBall(ball, 0.0f);
    Tick(2);
    ASSERT_TRUE(Holds(Level->GetBalls(), ball.get()));
    EXPECT_NEAR(0.0f, ball->GetBody().GetVelocity().Y, 0.001f);
}

TEST_F(PortalTest, BallTouchingTwoEntrancesInOneStepIsSentOnce)
{
    auto first = Place<kd::CEntrancePortal>("entrance", "in1", Vec(300.0f, 300.0f), "out");
    auto second = Place<kd::CEntrancePortal>("entrance", "in2", Vec(310.0f, 300.0f), "out");
    auto exit = Place<kd::CExitPortal>("exit", "out", Vec(100.0f, 100.0f));
    auto ball = AddBall(Vec(305.0f, 300.0f), Vec(0.0f, -100.0f));
    first->OnBallContact(ball.get());
    second->OnBallContact(ball.get());
    Tick();
    EXPECT_EQ(1u, exit->GetWaitingBalls());
    EXPECT_EQ(1u, Level->EnumInvisibleBalls());
    EXPECT_EQ(0u, Level->EnumBalls());
    // One of them sent it and reloads; the other had nothing left to send.
    EXPECT_NE(first->IsBusy(), second->IsBusy());

    // A ball already waiting is not taken again.
    exit->ReceiveBall(ball, 10.0f);
    EXPECT_EQ(1u, exit->GetWaitingBalls());
    Tick(26);
    EXPECT_EQ(1u, Level->EnumBalls());
    EXPECT_EQ(0u, Level->EnumInvisibleBalls());
}

TEST_F(PortalTest, PausingTheSpecialObjectsTimerGroupHoldsTheWaitingBall)
{
    auto exit = Place<kd::CExitPortal>("exit", "out", Vec(100.0f, 100.0f));
    auto ball = AddBall(Vec(300.0f, 300.0f), Vec(0.0f, -100.0f));
    exit->ReceiveBall(ball, 100.0f);
    qv::core::CGroupTimer* group = gametest::GameTimerTree::Get("bonus_main_timer");
    ASSERT_TRUE(group);
    group->Pause(true);
    Tick(20);
    EXPECT_EQ(1u, exit->GetWaitingBalls());
    group->Pause(false);
    Tick(7);
    EXPECT_EQ(0u, exit->GetWaitingBalls());
}

} // namespace
