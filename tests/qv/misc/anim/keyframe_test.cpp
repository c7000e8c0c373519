// The keyframe walk: track time per loop type, long steps over several
// cycles, ping-pong, hold keypoints, blends, a zero period, bounded cycles,
// and play, pause and stop on the shared clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AnimTestSupport.h"

using namespace qv::misc::anim;
using animtest::Clock;
using animtest::CProbe;

namespace {

// Drives single keyframed objects through time and compares the exact list of positions they were
// given. Track writes a clip whose keypoint positions equal their times, the fixture loads one
// such clip per loop type, and Make hands the first object record to a probe and plays it. A test
// then advances the shared clock, calls UpdateIfTimeChanged and reads the probe's list. The
// hand-driven clock has to be in place before the time manager is first used, which is why an
// environment installs it ahead of the first test.
struct ClockEnvironment : ::testing::Environment
{
    void SetUp() override { Clock::Manager(); }
};
// Registered while globals are initialised, so it is known before the tests start. GoogleTest owns
// the object and deletes it; nothing here may do so.
const ::testing::Environment* const g_Clock = ::testing::AddGlobalTestEnvironment(new ClockEnvironment);

// Keypoint x positions equal their times, so the applied list tells which
// keypoint (or blend) was shown.
std::string Track(const char* id, const char* type, const std::vector<int>& times, bool interpolate = true,
                  const std::string& extra = "")
{
    // For t 500 the result holds a keypoint with p "500 0" and cf 501. The + 1 keeps the flags of
    // the keypoint at 0 apart from the 0 that a blend reports.
    std::string s = std::string("<Clip id=\"") + id + "\"><image id=\"o\" vis=\"true\" at=\"" + type + "\"" + extra + ">";
    for (int t : times)
        s += "<kp t=\"" + std::to_string(t) + "\" p=\"" + std::to_string(t) + " 0\"" +
             (interpolate ? " itpl=\"true\"" : "") + " cf=\"" + std::to_string(t + 1) + "\"/>";
    return s + "</image></Clip>";
}

struct KeyframeTest : ::testing::Test
{
    animtest::ClipFolder folder;
    void SetUp() override
    {
        Clock::Advance(0); // the manager's first tick is behind us: objects start on a settled clock
        ASSERT_TRUE(folder.LoadXml(Track("loop", "1", {0, 500, 1000}) + Track("pp", "2", {0, 1000}) +
                                   Track("once", "0", {0, 1000}) + Track("hold", "0", {0, 1000}, false) +
                                   Track("zero", "1", {0, 0}) + Track("back", "1", {0, 500, 1000}, true, " ad=\"1\"")));
    }
    // A probe loaded with the clip's object and played at elapsed 0.
    std::unique_ptr<CProbe> Make(const char* clip)
    {
        // Load and Play may already set positions, so the list is cleared last and a test sees
        // just what its own steps apply. Playing starts the probe at elapsed 0 whatever the shared
        // clock reads.
        std::unique_ptr<CProbe> p(new CProbe());
        p->Load(animtest::FirstObject(clip), animtest::NoPaths());
        p->Play();
        p->applied.clear();
        return p;
    }
};

} // namespace

TEST_F(KeyframeTest, LoopTimeReadsTheEndAtExactMultiples)
{
    auto p = Make("loop");
    EXPECT_EQ(p->GetPeriodTime(), 1000);
    Clock::Advance(1000);
    // An exact multiple of the period reads as the end, 1000, and not as 0; one millisecond later
    // the track time is 1.
    EXPECT_EQ(p->GetTime(), 1000);
    Clock::Advance(1);
    EXPECT_EQ(p->GetTime(), 1);
    p->SetAnimationDirection(1);
    // Direction 1 mirrors the time within the cycle: 1000 - 1 = 999.
    EXPECT_EQ(p->GetTime(), 999);
    p->SetAnimationType(3);
    EXPECT_EQ(p->GetAnimationType(), 1) << "out-of-range types are ignored";
}

TEST_F(KeyframeTest, OneLongStepAppliesEveryPassedKeypointThenBlends)
{
    auto p = Make("loop");
    Clock::Advance(2600);
    p->UpdateIfTimeChanged();
    // Both passed cycles, the wrap showing the last and the first keypoint at
    // the same track time, then 500 -> 1000 at fraction 0.2.
    const std::vector<float> expected = {0, 500, 1000, 0, 500, 1000, 0, 500, 600};
    EXPECT_EQ(p->applied, expected);
    // The processed time is the raw elapsed time, not the time wrapped into the cycle, which would
    // be 600.
    EXPECT_EQ(p->GetLastProcessedTime(), 2600);
    p->applied.clear();
    p->UpdateIfTimeChanged();
    EXPECT_TRUE(p->applied.empty()) << "nothing moves while the clock stands";
    Clock::Advance(500);
    p->UpdateIfTimeChanged();
    // From 600 to 3100 the walk passes the keypoint at 1000, wraps to 0 and ends 100 into the new
    // cycle.
    EXPECT_EQ(p->applied, (std::vector<float>{1000, 0, 100}));
}

TEST_F(KeyframeTest, BackwardLoopWalksFromTheEnd)
{
    auto p = Make("back");
    Clock::Advance(700);
    p->UpdateIfTimeChanged();
    // Cycle time 0 shows the last keypoint; 500 later the middle one; then
    // towards the first at 200 / 500.
    EXPECT_EQ(p->applied, (std::vector<float>{1000, 500, 300}));
}

TEST_F(KeyframeTest, PingPongTurnsOnce)
{
    auto p = Make("pp");
    // There and back counts as one period, 2 x 1000. At 1500 the object is on its way back, at
    // 2000 - 1500 = 500.
    EXPECT_EQ(p->GetPeriodTime(), 2000);
    Clock::Advance(1500);
    EXPECT_EQ(p->GetTime(), 500);
    p->UpdateIfTimeChanged();
    EXPECT_EQ(p->applied, (std::vector<float>{0, 1000, 500})) << "the turning keypoint is shown once";
    Clock::Advance(1000);
    p->UpdateIfTimeChanged();
    // At 2500 it has turned again at 2000, where keypoint 0 is shown once, and is 500 into the
    // next way out.
    EXPECT_EQ(p->applied, (std::vector<float>{0, 1000, 500, 0, 500}));
}

TEST_F(KeyframeTest, OnceTrackStopsAtItsEnd)
{
    auto p = Make("once");
    Clock::Advance(5000);
    p->UpdateIfTimeChanged();
    // The 4000 ms past the end add nothing: each keypoint is shown once, and the object goes on
    // reporting that it plays.
    EXPECT_EQ(p->applied, (std::vector<float>{0, 1000}));
    EXPECT_EQ(p->GetTime(), 1000);
    EXPECT_EQ(p->GetAnimationState(), AnimationStatePlaying);
    Clock::Advance(100);
    p->UpdateIfTimeChanged();
    EXPECT_EQ(p->applied.size(), 2u);
}

TEST_F(KeyframeTest, HoldKeypointsAndBlendFlags)
{
    auto hold = Make("hold");
    Clock::Advance(600);
    hold->UpdateIfTimeChanged();
    EXPECT_EQ(hold->applied, (std::vector<float>{0})) << "held until the next keypoint";
    // The flags come from the keypoint at 0, written as 0 + 1, so the held keypoint supplies more
    // than its position.
    EXPECT_EQ(hold->custom, 1);

    // The second probe counts from its own Play, so the 600 ms already spent on the first do not
    // reach it.
    auto blend = Make("once");
    Clock::Advance(250);
    blend->UpdateIfTimeChanged();
    EXPECT_FLOAT_EQ(blend->pos.X, 250.0f);
    EXPECT_EQ(blend->custom, 0) << "custom flags of a blend are 0 away from its ends";
    // Track writes no c attribute, and keypoint colours default to 0, so a blend of two such
    // colours is 0 as well.
    EXPECT_EQ(blend->color, qv::graphics::Color(0, 0, 0, 0));
}

TEST_F(KeyframeTest, ZeroPeriodShowsStill)
{
    auto p = Make("zero");
    EXPECT_EQ(p->GetTime(), 0);
    Clock::Advance(100);
    p->UpdateIfTimeChanged();
    // Both keypoints sit at time 0 and each is applied once. A period of 0 cannot be divided into
    // cycles, so the walk must end here and not repeat on later ticks.
    EXPECT_EQ(p->applied, (std::vector<float>{0, 0}));
    Clock::Advance(100);
    p->UpdateIfTimeChanged();
    EXPECT_EQ(p->applied.size(), 2u);
}

TEST_F(KeyframeTest, AFarMoveWalksABoundedNumberOfCycles)
{
    auto p = Make("loop");
    Clock::Advance(10);
    p->UpdateIfTimeChanged();
    p->applied.clear();
    p->MoveTime(1000000000, true);
    // The move spans a million cycles, or about three million keypoints if each were walked. The
    // bound allows three keypoints for each permitted cycle and one more, plus a final blend.
    EXPECT_LE(p->applied.size(), size_t(3 * (CClipObject::MaxCyclesPerStep + 1) + 1));
    EXPECT_FALSE(p->applied.empty());
    EXPECT_EQ(p->GetLastProcessedTime(), 1000000000);
    // Guards the index below: with fewer than two entries, size() - 2 would wrap round to a huge
    // unsigned value.
    ASSERT_GE(p->applied.size(), 2u);
    EXPECT_EQ(p->applied[p->applied.size() - 2], 1000.0f) << "an exact multiple wraps: last keypoint, then the first";
    EXPECT_EQ(p->applied.back(), 0.0f);

    // Back in time: the walk restarts before the new time and shows it.
    p->applied.clear();
    p->MoveTime(250, true);
    EXPECT_EQ(p->applied, (std::vector<float>{250}));
}

TEST_F(KeyframeTest, StopPlayRestartsAndPausePlayContinues)
{
    auto p = Make("once");
    Clock::Advance(300);
    p->UpdateIfTimeChanged();
    EXPECT_FLOAT_EQ(p->pos.X, 300.0f);

    p->Pause();
    EXPECT_EQ(p->GetAnimationState(), AnimationStatePaused);
    Clock::Advance(400);
    // The 400 ms spent paused do not count, so 100 ms after Play the object stands at 300 + 100 =
    // 400.
    EXPECT_EQ(p->GetElapsed(), 300) << "a paused object keeps its place (it left the shared clock)";
    p->Play();
    Clock::Advance(100);
    p->UpdateIfTimeChanged();
    EXPECT_FLOAT_EQ(p->pos.X, 400.0f);

    p->Stop();
    EXPECT_EQ(p->GetAnimationState(), AnimationStateStopped);
    EXPECT_EQ(p->GetElapsed(), 0);
    p->Play();
    Clock::Advance(100);
    p->UpdateIfTimeChanged();
    EXPECT_FLOAT_EQ(p->pos.X, 100.0f) << "Stop then Play restarts from 0";
}

TEST_F(KeyframeTest, StoppedObjectShowsTheTrackByItsTimes)
{
    std::unique_ptr<CProbe> p(new CProbe());
    p->Load(animtest::FirstObject("loop"), animtest::NoPaths());
    p->Stop();
    p->SetTime(750, true);
    // 750 lies halfway between the keypoints at 500 and 1000, so SetTime blends even though the
    // object is not playing.
    EXPECT_FLOAT_EQ(p->pos.X, 750.0f);
    p->SetTime(5000, true);
    EXPECT_FLOAT_EQ(p->pos.X, 1000.0f) << "beyond the end shows the last keypoint";
}

TEST_F(KeyframeTest, ObjectWithoutKeypointsNeverChangesState)
{
    ASSERT_TRUE(folder.LoadXml("<Clip id=\"still\"><image id=\"o\" p=\"7 8\"/></Clip>"));
    CProbe p;
    p.Load(animtest::FirstObject("still"), animtest::NoPaths());
    p.Play();
    // Without keypoints there is no track, so Play leaves the object stopped; its position is the
    // one Load took from the image's own p attribute.
    EXPECT_EQ(p.GetAnimationState(), AnimationStateStopped);
    EXPECT_EQ(p.GetTime(), 0);
    EXPECT_EQ(p.GetPeriodTime(), 0);
    p.UpdateIfTimeChanged();
    EXPECT_EQ(p.pos, qv::misc::Vector<float>(7, 8));
}
