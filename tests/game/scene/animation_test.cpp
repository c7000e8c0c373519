// Animated objects on the game's timer tree, ticked by hand: the key list and
// its segments, the four behaviours, the mode machine, the 0.001 s rule of
// ApplyTime, loading and saving key states, and a snapped object on a path.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ElementText.h"
#include "GameplayFixture.h"
#include "game/scene/Animation.h"
#include "qv/core/Settings.h"
#include "support/LogCapture.h"

namespace {

using kd::AnimatedObjectStatePtr;
using kd::CAnimatedObject;
using kd::CAnimatedObjectState;
using kd::CAnimation;
using kd::PathPosition;
typedef qv::misc::Vector<float> Vec;

// A key with a look of its own: one number, blended linearly.
class CProbeState : public CAnimatedObjectState
{
public:
    float value = 0.0f;
    // The base copies the time, the begin flag and the path position. The cast is unchecked, so
    // other must be a CProbeState too.
    void CopyFrom(const CAnimatedObjectState& other) override
    {
        CAnimatedObjectState::CopyFrom(other);
        value = static_cast<const CProbeState&>(other).value;
    }
};

// One call of ApplyState. A null next means that the object stands on a single key, and the
// fraction is then 0.
struct Applied
{
    const CAnimatedObjectState* state;
    const CAnimatedObjectState* next;
    float fraction;
};

// The smallest animated class: its look is one number and, when snapped to
// a path, a point on it.
class CProbe : public CAnimatedObject
{
public:
    explicit CProbe(qv::core::CGroupTimer* group) : CAnimatedObject(group) {}

    std::vector<Applied> applied;
    float value = 0.0f;
    Vec pos;

    // Loading and AddCurrentState depend on this override for their keys; a class without it is
    // refused, as a later test shows.
    AnimatedObjectStatePtr CreateState() override { return new CProbeState; }
    void SaveState(CAnimatedObjectState* state) override
    {
        CAnimatedObject::SaveState(state);
        static_cast<CProbeState*>(state)->value = value;
    }
    // Logs the call, then blends: from 10 to 30 at fraction 0.5 gives 10 + 20 * 0.5 = 20. Without
    // a next key the first value is taken as it is. The point is worked out only when the object
    // is both snapped and on a path, and the path itself interpolates between the two positions.
    bool ApplyState(const CAnimatedObjectState* state, const CAnimatedObjectState* next, float fraction) override
    {
        applied.push_back(Applied{state, next, fraction});
        const float from = static_cast<const CProbeState*>(state)->value;
        value = next ? from + (static_cast<const CProbeState*>(next)->value - from) * fraction : from;
        if (IsSnap() && GetPath()) {
            const PathPosition a = state->GetPathPosition();
            pos = GetPath()->GetPosition(next ? GetPath()->Interpolate(a, next->GetPathPosition(), fraction) : a);
        }
        return true;
    }
};

struct Animation : ::testing::Test
{
    // Must stay above obj, whose initialiser looks up a timer group in this tree.
    gametest::GameTimerTree timers;
    CProbe obj{gametest::GameTimerTree::Get("animation_timer")};

    // Adds a key and returns a plain pointer to it for comparisons. The fields are set before
    // AddState because the list sorts by time. The object's list holds the reference, so once a
    // key is removed its pointer should only be compared, not followed.
    CProbeState* Key(float time, bool begin, float value = 0.0f)
    {
        CProbeState* s = new CProbeState;
        s->SetTime(time);
        s->SetBeginAnim(begin);
        s->value = value;
        obj.GetAnimation().AddState(s);
        return s;
    }
    // One frame of `ms`, then the object's per-frame update.
    void Frame(float ms)
    {
        // The clock moves first, since the update reads its time from it. Frames are in
        // milliseconds and key times in seconds: a frame of 500 moves the animation by 0.5.
        timers.Tick(ms);
        obj.UpdateAnimation();
    }
    // The animation time after each of `frames` frames of `ms`.
    std::vector<float> Times(int frames, float ms)
    {
        std::vector<float> out;
        for (int i = 0; i < frames; ++i) {
            Frame(ms);
            out.push_back(obj.GetAnimation().GetTime());
        }
        return out;
    }
    // Segments as (from, to) key pairs.
    std::vector<std::pair<const CAnimatedObjectState*, const CAnimatedObjectState*>> Segments() const
    {
        std::vector<std::pair<const CAnimatedObjectState*, const CAnimatedObjectState*>> out;
        for (const kd::SimpleAnimationPtr& s : obj.GetAnimation().GetSegments())
            out.emplace_back(s->from, s->to);
        return out;
    }
    typedef std::pair<const CAnimatedObjectState*, const CAnimatedObjectState*> Seg;
};

TEST_F(Animation, BetweenKeysTheObjectIsBlendedOnlyWhenMotionBegins)
{
    for (bool begin : {true, false}) {
        SCOPED_TRACE(begin ? "begin_anim set" : "begin_anim clear");
        // The log is emptied last because StopAnimation can itself apply a state, which would
        // upset the count of one below.
        obj.StopAnimation();
        obj.ClearStates();
        obj.applied.clear();
        CProbeState* k0 = Key(0.0f, begin, 10.0f);
        CProbeState* k2 = Key(2.0f, false, 30.0f);
        obj.PlayAnimation();
        // One second lies halfway between the keys at 0 and 2. With the flag set the value is 20;
        // without it the object holds the first key's 10 and gets no next key.
        Frame(1000.0f);
        ASSERT_EQ(obj.applied.size(), 1u);
        EXPECT_EQ(obj.applied[0].state, k0);
        EXPECT_EQ(obj.applied[0].next, begin ? k2 : nullptr);
        EXPECT_FLOAT_EQ(obj.applied[0].fraction, begin ? 0.5f : 0.0f);
        EXPECT_FLOAT_EQ(obj.value, begin ? 20.0f : 10.0f);
    }
}

TEST_F(Animation, BeforeTheFirstKeyTheFirstShowsAfterTheLastTheLast)
{
    // The keys span 1 to 3, which leaves room to ask for a time on either side: 0.5 shows the
    // first key and 4 the last, both unblended.
    CProbeState* k1 = Key(1.0f, true, 1.0f);
    CProbeState* k3 = Key(3.0f, true, 3.0f);
    obj.SetAnimationBehavior(CAnimatedObject::AnimLoop);
    EXPECT_TRUE(obj.ApplyTime(0.5f));
    EXPECT_EQ(obj.applied.back().state, k1);
    EXPECT_EQ(obj.applied.back().fraction, 0.0f);
    EXPECT_TRUE(obj.ApplyTime(4.0f));
    EXPECT_EQ(obj.applied.back().state, k3);
    EXPECT_EQ(obj.applied.back().fraction, 0.0f);
    EXPECT_FLOAT_EQ(obj.value, 3.0f);
    // A single key shows at every time.
    obj.ClearStates();
    CProbeState* only = Key(2.0f, true, 7.0f);
    EXPECT_TRUE(obj.ApplyTime(0.0f));
    EXPECT_EQ(obj.applied.back().state, only);
    // No keys at all: nothing is shown.
    obj.ClearStates();
    // The count is kept so that the test can tell a refused time from one that reached ApplyState.
    const size_t before = obj.applied.size();
    EXPECT_FALSE(obj.ApplyTime(1.0f));
    EXPECT_EQ(obj.applied.size(), before);
}

TEST_F(Animation, ApplyTimeSkipsTimesWithinAMillisecondOfTheLastOne)
{
    Key(0.0f, true, 0.0f);
    Key(2.0f, false, 2.0f);
    EXPECT_EQ(obj.GetLastAppliedTime(), -1.0f);
    struct Case
    {
        float t;
        bool applied;
    };
    // Each time is compared with the last one applied, not the last one asked for. After 1.0, both
    // 1.0005 and 0.9991 are less than 0.001 away and are skipped, while 1.002 is applied.
    // Repeating it does nothing, and going back to 0 counts again, which makes three calls.
    for (const Case& c : {Case{1.0f, true}, Case{1.0005f, false}, Case{0.9991f, false}, Case{1.002f, true},
                          Case{1.002f, false}, Case{0.0f, true}})
        EXPECT_EQ(obj.ApplyTime(c.t), c.applied) << c.t;
    EXPECT_EQ(obj.applied.size(), 3u);
    // -1 means "never": a fresh object applies time -1 like any other.
    obj.SetLastAppliedTime(-1.0f);
    EXPECT_TRUE(obj.ApplyTime(-1.0f));
}

TEST_F(Animation, BehaviourOneStopsOnTheLastKeyAndPlayRestarts)
{
    CProbeState* k0 = Key(0.0f, true, 0.0f);
    CProbeState* k2 = Key(2.0f, false, 2.0f);
    obj.SetAnimationBehavior(CAnimatedObject::AnimOne);
    // Twenty frames of 100 ms bring the clock to exactly 2 s. That shows the last key but does not
    // end the run: it takes a frame beyond the end to pause it.
    for (int i = 0; i < 20; ++i)
        Frame(100.0f);
    EXPECT_EQ(obj.applied.back().state, k2);
    EXPECT_EQ(obj.applied.back().next, nullptr);
    EXPECT_EQ(obj.GetAnimation().GetMode(), CAnimation::ModePlaying);
    Frame(100.0f); // runs out
    EXPECT_EQ(obj.GetAnimation().GetMode(), CAnimation::ModePaused);
    // The animation time is held at the last key and not at 2.1, while the clock is set back to 0.
    // This is why playing again starts from the first key.
    EXPECT_FLOAT_EQ(obj.GetAnimation().GetTime(), 2.0f);
    EXPECT_EQ(obj.GetAnimation().GetTimer()->GetTime(), 0.0f);
    const size_t shown = obj.applied.size();
    for (int i = 0; i < 5; ++i)
        Frame(100.0f);
    EXPECT_EQ(obj.applied.size(), shown); // paused: nothing more
    EXPECT_FLOAT_EQ(obj.value, 2.0f);

    obj.PlayAnimation();
    Frame(500.0f);
    EXPECT_EQ(obj.applied.back().state, k0);
    // 0.5 s into a motion of 2 s is a quarter of the way.
    EXPECT_FLOAT_EQ(obj.applied.back().fraction, 0.25f);
}

TEST_F(Animation, PingPongInverseAndLoopTimes)
{
    Key(0.0f, true);
    Key(2.0f, false);
    struct Case
    {
        int behavior;
        std::vector<float> times;
    };
    // The time that overshoots an end is dropped. Frame 5 would reach 2.5: loop goes to 0,
    // ping-pong turns round and shows 2 a second time, and inverse, which runs from 2 down to 0,
    // jumps back to 2.
    for (const Case& c :
         {Case{CAnimatedObject::AnimPingPong, {0.5f, 1, 1.5f, 2, 2, 1.5f, 1, 0.5f, 0, 0, 0.5f, 1, 1.5f, 2, 2, 1.5f}},
          Case{CAnimatedObject::AnimInverse, {1.5f, 1, 0.5f, 0, 2, 1.5f, 1, 0.5f, 0, 2, 1.5f}},
          Case{CAnimatedObject::AnimLoop, {0.5f, 1, 1.5f, 2, 0, 0.5f, 1, 1.5f, 2, 0}},
          Case{7, {0.5f, 1, 1.5f, 2, 0, 0.5f}}}) { // unknown numbers play as loop
        SCOPED_TRACE(c.behavior);
        // Stopping first resets the clock and the direction, so a case does not inherit the turn
        // in which the one before it ended.
        obj.StopAnimation();
        obj.SetAnimationBehavior(c.behavior);
        obj.PlayAnimation();
        const std::vector<float> got = Times(static_cast<int>(c.times.size()), 500.0f);
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_FLOAT_EQ(got[i], c.times[i]) << "frame " << i;
        // Each turn restarts the clock at 0, so it never passes the key list.
        EXPECT_LE(obj.GetAnimation().GetTimer()->GetTime(), 2000.0f);
    }
    EXPECT_EQ(obj.GetAnimation().GetMode(), CAnimation::ModePlaying);
}

TEST_F(Animation, ModeMachinePausesTheClockExactlyOnce)
{
    CProbeState* k0 = Key(0.0f, true, 0.0f);
    Key(2.0f, false, 2.0f);
    qv::core::CTimer* timer = obj.GetAnimation().GetTimer();
    EXPECT_EQ(timer->GetGroup(), gametest::GameTimerTree::Get("animation_timer"));
    EXPECT_FALSE(timer->IsPaused()); // runs from construction
    Frame(1000.0f);
    obj.PauseAnimation();
    obj.PauseAnimation();
    // Timer pauses are counted, so pausing twice must add only one; otherwise a single Play would
    // leave the clock standing.
    EXPECT_EQ(timer->GetPauseCount(), 1);
    EXPECT_EQ(obj.GetAnimation().GetMode(), CAnimation::ModePaused);
    Frame(1000.0f);
    EXPECT_FLOAT_EQ(timer->GetTime(), 1000.0f);

    // Stop while paused shows time 0 at once.
    obj.applied.clear();
    // The result tells whether a state was applied. Time 0 differs from the 1.0 shown last, so the
    // first Stop returns true.
    EXPECT_TRUE(obj.StopAnimation());
    ASSERT_EQ(obj.applied.size(), 1u);
    EXPECT_EQ(obj.applied[0].state, k0);
    EXPECT_EQ(obj.applied[0].fraction, 0.0f);
    EXPECT_EQ(obj.GetAnimation().GetMode(), CAnimation::ModeStopped);
    // The clock was already paused, so Stop adds no second pause to the count.
    EXPECT_EQ(timer->GetPauseCount(), 1);
    EXPECT_EQ(timer->GetTime(), 0.0f);
    EXPECT_FALSE(obj.StopAnimation()); // time 0 is already shown
    EXPECT_EQ(timer->GetPauseCount(), 1);

    obj.PlayAnimation();
    obj.PlayAnimation();
    EXPECT_EQ(timer->GetPauseCount(), 0);
    // Stop while playing pauses the clock once.
    Frame(700.0f);
    obj.StopAnimation();
    EXPECT_EQ(timer->GetPauseCount(), 1);
    // Stop also puts the direction back to forward.
    EXPECT_EQ(obj.GetAnimation().GetDirection(), 1);
    // Pausing the whole group holds every animation in it.
    obj.PlayAnimation();
    // This group lies above the one that owns the timer, so pausing it stops the clock while the
    // animation stays in playing mode. No new Play is needed once the group runs again.
    gametest::GameTimerTree::Get("lvl_obj_anim_timer")->Pause(true);
    Frame(500.0f);
    EXPECT_EQ(timer->GetTime(), 0.0f);
    gametest::GameTimerTree::Get("lvl_obj_anim_timer")->Pause(false);
    Frame(500.0f);
    EXPECT_FLOAT_EQ(obj.GetAnimation().GetTime(), 0.5f);
}

TEST_F(Animation, WithoutKeysTheFirstUpdatePausesAndShowsNothing)
{
    Frame(100.0f);
    EXPECT_TRUE(obj.applied.empty());
    // With nothing to show, the update pauses the animation and its clock instead of letting time
    // run on.
    EXPECT_EQ(obj.GetAnimation().GetMode(), CAnimation::ModePaused);
    EXPECT_FALSE(obj.GetAnimation().IsActive());
    EXPECT_TRUE(obj.GetAnimation().GetTimer()->IsPaused());
    // Keys added later make it active again, but it waits for Play.
    Key(0.0f, true, 0.0f);
    Key(1.0f, false, 1.0f);
    // Being active depends on having keys, not on the mode, so the next frame still applies
    // nothing.
    EXPECT_TRUE(obj.GetAnimation().IsActive());
    Frame(100.0f);
    EXPECT_TRUE(obj.applied.empty());
    obj.PlayAnimation();
    Frame(500.0f);
    ASSERT_FALSE(obj.applied.empty());
    EXPECT_FLOAT_EQ(obj.value, 0.5f);
}

TEST_F(Animation, AddingAKeySplitsTheSegmentAndTakesOverItsBeginFlag)
{
    CProbeState* k0 = Key(0.0f, true);
    CProbeState* k2 = Key(2.0f, false);
    EXPECT_EQ(Segments(), (std::vector<Seg>{{k0, k2}}));
    // The key is added with a clear flag inside a moving segment. It takes over the set flag of
    // k0; without that the object would stand still from 1 to 2 instead of moving on to k2.
    CProbeState* k1 = Key(1.0f, false);
    EXPECT_TRUE(k1->IsBeginAnim()); // the motion from k0 now begins again at k1
    EXPECT_EQ(Segments(), (std::vector<Seg>{{k0, k1}, {k1, k2}}));
    // Keys beyond either end split nothing: each adds one segment, joining it to the old last or
    // first key.
    CProbeState* k3 = Key(3.0f, false);
    CProbeState* first = Key(-1.0f, false);
    EXPECT_EQ(Segments(), (std::vector<Seg>{{first, k0}, {k0, k1}, {k1, k2}, {k2, k3}}));
    const auto& states = obj.GetAnimation().GetStates();
    std::vector<const CAnimatedObjectState*> order;
    for (const AnimatedObjectStatePtr& s : states)
        order.push_back(s.get());
    EXPECT_EQ(order, (std::vector<const CAnimatedObjectState*>{first, k0, k1, k2, k3}));
    // A key is found within a small tolerance, so 1.0005 still gives the one at 1.0, while 1.5
    // lies between keys and gives null.
    EXPECT_EQ(obj.GetAnimation().FindStateAt(1.0005f), k1);
    EXPECT_EQ(obj.GetAnimation().FindStateAt(1.5f), nullptr);
    const kd::SimpleAnimation* mid = obj.GetAnimation().FindSegment(1.5f);
    ASSERT_NE(mid, nullptr);
    EXPECT_EQ(Seg(mid->from, mid->to), Seg(k1, k2));
}

TEST_F(Animation, RemovingAKeyJoinsItsNeighbouringSegments)
{
    CProbeState* k0 = Key(0.0f, true);
    CProbeState* k1 = Key(1.0f, true);
    CProbeState* k2 = Key(2.0f, true);
    CProbeState* k3 = Key(3.0f, true);
    // The segments k0 to k1 and k1 to k2 become one, so the motion has no gap where the key was.
    EXPECT_TRUE(obj.RemoveState(k1));
    EXPECT_EQ(Segments(), (std::vector<Seg>{{k0, k2}, {k2, k3}}));
    EXPECT_TRUE(obj.RemoveState(k3)); // the last key: its segment goes
    EXPECT_EQ(Segments(), (std::vector<Seg>{{k0, k2}}));
    // A key that was not added to the list must be refused, as must null.
    CProbeState stranger;
    stranger.AddRef(); // on the stack: never released to zero
    EXPECT_FALSE(obj.RemoveState(&stranger));
    EXPECT_FALSE(obj.RemoveState(nullptr));
    EXPECT_TRUE(obj.RemoveState(k0)); // the first key
    // A lone key has no segment but still counts as something to show, so the animation stays
    // active until the last key goes.
    EXPECT_TRUE(Segments().empty());
    EXPECT_TRUE(obj.GetAnimation().IsActive());
    EXPECT_TRUE(obj.RemoveState(k2));
    EXPECT_FALSE(obj.GetAnimation().IsActive());
    EXPECT_TRUE(obj.GetAnimation().GetStates().empty());
}

TEST_F(Animation, KeysOfEqualTimeNeverLeaveASegmentWithoutItsKey)
{
    CProbeState* k0 = Key(0.0f, true, 0.0f);
    CProbeState* k1 = Key(1.0f, true, 1.0f);
    CProbeState* k2 = Key(2.0f, true, 2.0f);
    // Shares time 1 with k1 but has a value of 5, so a blend that used it by mistake would show in
    // the result.
    CProbeState* twin = Key(1.0f, false, 5.0f);
    // A zero-length segment after the others; the last key still shows last.
    EXPECT_EQ(Segments().back(), Seg(k1, twin));
    // The zero-length segment is now last in the segment list, so the state after the end must
    // come from the last key and not from the last segment.
    EXPECT_TRUE(obj.ApplyTime(3.0f));
    EXPECT_EQ(obj.applied.back().state, k2);
    // Removing either twin leaves only segments between listed keys.
    ASSERT_TRUE(obj.RemoveState(k1));
    for (const Seg& s : Segments()) {
        EXPECT_NE(s.first, k1);
        EXPECT_NE(s.second, k1);
    }
    // The remaining twin belongs to no segment, and the motion runs straight from k0 to k2. At 1.5
    // the fraction is 0.75, so the value is 0 + 2 * 0.75 = 1.5.
    EXPECT_EQ(Segments(), (std::vector<Seg>{{k0, k2}}));
    EXPECT_TRUE(obj.ApplyTime(1.5f));
    EXPECT_EQ(obj.applied.back().state, k0);
    EXPECT_FLOAT_EQ(obj.value, 1.5f);
    // A key outside every segment can still be removed.
    EXPECT_TRUE(obj.RemoveState(twin));
}

TEST_F(Animation, LoadReadsBehaviourAndKeysFromTheFirstStateOn)
{
    struct Case
    {
        const char* animation;
        int behavior;
    };
    // Names must match in case: "PingPong" and a missing attribute both fall back to loop, 1.
    // Without an <animation> element the behaviour set beforehand stays, which is why each object
    // starts with 3.
    for (const Case& c : {Case{"<animation behavior=\"one\"/>", 0}, Case{"<animation behavior=\"loop\"/>", 1},
                          Case{"<animation behavior=\"pingpong\"/>", 2}, Case{"<animation behavior=\"inverse\"/>", 3},
                          Case{"<animation behavior=\"PingPong\"/>", 1}, Case{"<animation/>", 1},
                          Case{"", 3}}) {
        qv::core::CSettings doc;
        ASSERT_TRUE(doc.LoadXmlFromString(std::string("<?xml version=\"1.0\"?>\n<obj>") + c.animation + "</obj>"));
        // The object needs no timer group merely to load.
        CProbe o(nullptr);
        o.SetAnimationBehavior(3);
        o.LoadAnimation(doc.GetChild("obj"));
        EXPECT_EQ(o.GetAnimationBehavior(), c.behavior) << c.animation;
    }

    qv::core::CSettings doc;
    ASSERT_TRUE(doc.LoadXmlFromString("<?xml version=\"1.0\"?>\n"
                                      "<obj><other t=\"9\"/><keys>"
                                      "<state time=\"0.5\" begin_anim=\"2\" path_point=\"2\" path_coefficient=\"1.5\" "
                                      "t=\"7\"/>"
                                      "<key t=\"2\" ba=\"0\" pp=\"\" pc=\"-0.25\"/>"
                                      "<k t=\"1\" ba=\"1\" pp=\"3\" pc=\"0.5\"/>"
                                      "</keys></obj>"));
    // Keys start at the first <state>, even nested, so <other> is ignored although it has a time.
    // The siblings after it are read whatever their element name. The list ends up in time order,
    // 0.5, 1, 2, not in the order of the file.
    obj.LoadAnimation(doc.GetChild("obj"));
    const CAnimation::StateList& states = obj.GetAnimation().GetStates();
    ASSERT_EQ(states.size(), 3u);
    auto it = states.begin();
    const CAnimatedObjectState* a = (it++)->get();
    const CAnimatedObjectState* k = (it++)->get();
    const CAnimatedObjectState* b = (it++)->get();
    EXPECT_FLOAT_EQ(a->GetTime(), 0.5f); // long names when "time" is present
    // The flag was given as 2: any number but 0 should be taken as set here.
    EXPECT_TRUE(a->IsBeginAnim());
    // The coefficient 1.5 is limited to 1. In the same way the -0.25 of the last key becomes 0.
    EXPECT_EQ(a->GetPathPosition(), PathPosition(2, 1.0f)); // clamped
    EXPECT_FLOAT_EQ(k->GetTime(), 1.0f);
    EXPECT_EQ(k->GetPathPosition(), PathPosition(3, 0.5f));
    EXPECT_FLOAT_EQ(b->GetTime(), 2.0f);
    EXPECT_FALSE(b->IsBeginAnim());
    EXPECT_EQ(b->GetPathPosition(), PathPosition(0, 0.0f)); // missing point: the closing segment
}

TEST_F(Animation, AClassWithoutKeyStatesIsRefusedWithALogLine)
{
    qvtest::CLogCapture log;
    CAnimatedObject plain(gametest::GameTimerTree::Get("animation_timer"));
    EXPECT_FALSE(plain.AddCurrentState(1.0f));
    qv::core::CSettings doc;
    ASSERT_TRUE(doc.LoadXmlFromString("<?xml version=\"1.0\"?>\n<obj><state t=\"1\"/><state t=\"2\"/></obj>"));
    plain.LoadAnimation(doc.GetChild("obj"));
    EXPECT_TRUE(plain.GetAnimation().GetStates().empty());
    // Three keys are asked for, one directly and two in the XML, yet only two lines are logged, so
    // a file with many keys does not fill the log.
    EXPECT_EQ(log.Count("no key states of its own"), 2);
    // The base shows nothing and says so by succeeding.
    EXPECT_TRUE(plain.ApplyState(nullptr, nullptr, 0.0f));
}

TEST_F(Animation, CurrentStateAndStateWriterAndCopy)
{
    obj.value = 4.0f;
    obj.SetPathPosition(PathPosition(2, 0.75f));
    // Takes a snapshot of the object as a new key: SaveState fills in the value and the path
    // position, and the argument becomes its time.
    ASSERT_TRUE(obj.AddCurrentState(1.5f));
    const auto* s = static_cast<const CProbeState*>(obj.GetAnimation().GetStates().front().get());
    EXPECT_FLOAT_EQ(s->GetTime(), 1.5f);
    EXPECT_EQ(s->GetPathPosition(), PathPosition(2, 0.75f));
    EXPECT_FLOAT_EQ(s->value, 4.0f);

    CProbeState copy;
    // The extra reference keeps the count above zero, since a local object must not be deleted
    // through its smart pointers.
    copy.AddRef();
    copy.CopyFrom(*s);
    EXPECT_FLOAT_EQ(copy.GetTime(), 1.5f);
    EXPECT_EQ(copy.GetPathPosition(), s->GetPathPosition());
    EXPECT_FLOAT_EQ(copy.value, 4.0f);

    copy.SetBeginAnim(true);
    copy.SetTime(2.0f);
    const std::string xml = gametest::ElementText("state", [&](qv::misc::CXmlElement& e) { copy.Save(e); });
    // Saving uses the short attribute names and writes the coefficient with three decimals.
    EXPECT_EQ(xml, "<state t=\"2\" ba=\"1\" pp=\"2\" pc=\"0.750\" />\n");
    qv::core::CSettings doc;
    // The element text has no document header, so one is put in front before it is read back.
    ASSERT_TRUE(doc.LoadXmlFromString("<?xml version=\"1.0\"?>\n" + xml));
    CProbeState back;
    back.AddRef();
    back.Load(doc.GetChild("state"));
    EXPECT_FLOAT_EQ(back.GetTime(), 2.0f);
    EXPECT_TRUE(back.IsBeginAnim());
    EXPECT_EQ(back.GetPathPosition(), PathPosition(2, 0.75f));
}

TEST_F(Animation, CopiedObjectsShareKeysButNotSegmentsOrClocks)
{
    CProbeState* k0 = Key(0.0f, true);
    CProbeState* k2 = Key(2.0f, false);
    // Runs the clock before copying, so that the copy can be seen to take over the time of 300
    // instead of starting at 0.
    Frame(300.0f);
    CProbe copy(obj);
    qv::core::CTimer* mine = obj.GetAnimation().GetTimer();
    qv::core::CTimer* theirs = copy.GetAnimation().GetTimer();
    EXPECT_NE(mine, theirs);
    EXPECT_EQ(theirs->GetGroup(), mine->GetGroup());
    EXPECT_FLOAT_EQ(theirs->GetTime(), 300.0f);
    // Both lists point to the same key objects, so changing a field of a shared key shows in both
    // animations.
    EXPECT_EQ(copy.GetAnimation().GetStates().front().get(), k0);

    CProbeState* k1 = new CProbeState;
    k1->SetTime(1.0f);
    // The new key splits the segment of the copy only; the original keeps its single one.
    copy.GetAnimation().AddState(k1);
    EXPECT_EQ(copy.GetAnimation().GetSegments().size(), 2u);
    EXPECT_EQ(Segments(), (std::vector<Seg>{{k0, k2}}));
    copy.PauseAnimation();
    // The tick reaches both clocks, but the copy's is paused and stays at 300 while the original's
    // goes on to 400.
    Frame(100.0f);
    EXPECT_FLOAT_EQ(theirs->GetTime(), 300.0f);
    EXPECT_FLOAT_EQ(mine->GetTime(), 400.0f);
}

TEST_F(Animation, SnappedObjectMovesAlongItsPathAtConstantSpeed)
{
    qv::core::CSettings doc;
    // A closed square with sides of 100, so its fourth side leads from the last point back to the
    // first.
    ASSERT_TRUE(doc.LoadXmlFromString("<?xml version=\"1.0\"?>\n<path lock=\"1\">"
                                      "<point x=\"0\" y=\"0\" line=\"1\"/><point x=\"100\" y=\"0\" line=\"1\"/>"
                                      "<point x=\"100\" y=\"100\" line=\"1\"/><point x=\"0\" y=\"100\" line=\"1\"/>"
                                      "</path>"));
    kd::CPath square;
    square.Load(doc.GetChild("path"));
    // Returns whether the path changed: true for a new one, false for the same one again, and true
    // when it is taken away at the end.
    EXPECT_TRUE(obj.SetPath(&square));
    EXPECT_FALSE(obj.SetPath(&square));
    obj.SetSnap(true);
    // Keys just after and just before the first corner: the short way.
    CProbeState* a = Key(0.0f, true);
    // A position names the side that ends at its point. Point 1 at 0.1 is (10, 0), and point 0 at
    // 0.9 lies on the closing side at (0, 10). Round the corner they are 20 units apart, against
    // 380 the other way.
    a->SetPathPosition(PathPosition(1, 0.1f));
    CProbeState* b = Key(2.0f, false);
    b->SetPathPosition(PathPosition(0, 0.9f));
    struct Case
    {
        float ms;
        Vec want;
    };
    // 20 units in 2 s is 10 units a second, so each frame of 500 ms covers 5: from (10, 0) to (5,
    // 0), to the corner, then 5 up the other side.
    for (const Case& c : {Case{500, Vec(5, 0)}, Case{500, Vec(0, 0)}, Case{500, Vec(0, 5)}}) {
        Frame(c.ms);
        EXPECT_NEAR(obj.pos.X, c.want.X, 1e-3f) << obj.GetAnimation().GetTime();
        EXPECT_NEAR(obj.pos.Y, c.want.Y, 1e-3f) << obj.GetAnimation().GetTime();
    }
    // The square is local to this test while obj belongs to the fixture, so the path is taken off
    // before the square goes out of scope.
    EXPECT_TRUE(obj.SetPath(nullptr));
    EXPECT_EQ(obj.GetPath(), nullptr);
}

} // namespace
