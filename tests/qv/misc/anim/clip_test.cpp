// Clips: loading by id, play control, path links and copies, the view
// matrix, and clips that show themselves.
#include <gtest/gtest.h>

#include <string>

#include "AnimTestSupport.h"
#include "qv/diag/Log.h"
#include "qv/misc/anim/Clip.h"
#include "qv/misc/anim/ClipViewObject.h"

using namespace qv::misc;
using namespace qv::misc::anim;
using animtest::Clock;

namespace {

// Builds clips by id from one small XML set and checks their object lists, path links, sizes,
// matrices and nesting. The fixture writes this text into a scratch folder and has the shared
// loader read it; a test then loads a CClip, moves the hand-driven clock where time matters, calls
// Update and reads the objects back. Loader, clock, log observer and the invisible-objects switch
// outlive a single test, so the fixture prepares the first three and puts the last two back.
const char kClips[] = R"(
<Clip id="main" x="0" y="0" w="200" h="100">
  <image id="a" vis="true" path="road" snap="true"><kp t="0" k="0.5" itpl="true"/><kp t="1000" k="1"/></image>
  <path id="road" closed="0" py="0 0 100 0 100 100 0 100">
    <p a="0 0.5" p1="0.3 0.5" p2="0 0.5"/><p a="1 0.5" p1="1 0.5" p2="0.7 0.5"/>
  </path>
  <image id="hidden" p="1 2"/>
  <clip id="view" clip_id="small" vis="true" py="-20 -10 20 -10 20 10 -20 10"/>
  <weird id="x"/>
</Clip>
<Clip id="small" w="10" h="5"><image id="s" vis="true"/></Clip>
<Clip id="self" w="10" h="10"><clip id="me" clip_id="self" vis="true"/></Clip>
<Clip id="ping" w="10" h="10"><clip id="to" clip_id="pong" vis="true"/></Clip>
<Clip id="pong" w="10" h="10"><clip id="back" clip_id="ping" vis="true"/></Clip>
)";

struct ClipTest : ::testing::Test
{
    animtest::ClipFolder folder;
    std::vector<std::string> log;
    void SetUp() override
    {
        // Moving by 0 still installs the hand-driven clock and ticks the manager before any clip
        // is created.
        Clock::Advance(0);
        ASSERT_TRUE(folder.LoadXml(kClips));
        // Attached after LoadXml, so the log holds messages of the test body and none from reading
        // the XML.
        qv::diag::CLog::Instance().SetObserver(
            [this](const char* c, int, const std::string& m) { log.push_back(std::string(c) + ": " + m); });
    }
    void TearDown() override
    {
        // The switch is static and the reload test turns it off; restoring it here also covers a
        // test that a failed ASSERT ended early.
        CClip::SetLoadInvisibleObjects(true);
        qv::diag::CLog::Instance().SetObserver(nullptr);
    }
};

} // namespace

TEST_F(ClipTest, LoadsObjectsPathsFirstAndFollowsThem)
{
    CClip clip;
    ASSERT_TRUE(clip.Load("main"));
    EXPECT_STREQ(clip.GetId().c_str(), "main");
    // Of the five children, "a", "hidden" and "view" count; "road" goes to the path list and
    // "weird" is dropped.
    ASSERT_EQ(clip.GetObjects().size(), 3u) << "paths and unknown kinds are not objects";
    ASSERT_EQ(clip.GetPaths().size(), 1u);
    const CClipObject* a = clip.FindObject("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetPath(), &clip.GetPaths().front()) << "linked although the path comes later";
    EXPECT_EQ(a->GetAnimationState(), AnimationStatePlaying);
    EXPECT_EQ(clip.GetSize(), Vector<float>(200, 100));
    EXPECT_FALSE(clip.FindObject("hidden")->IsVisible());

    clip.Update();
    EXPECT_NEAR(a->GetPos().X, 50.0f, 0.5f) << "keypoint path position 0.5 along the road";
    Clock::Advance(500);
    clip.Update();
    // Halfway between k 0.5 and k 1 the path position is 0.75, which is x 75 on a road 100 wide.
    EXPECT_NEAR(a->GetPos().X, 75.0f, 0.5f);

    CClip copy(clip);
    const CClipObject* b = copy.FindObject("a");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetPath(), &copy.GetPaths().front()) << "copies follow their own paths";
    EXPECT_NE(b->GetPath(), a->GetPath());
}

TEST_F(ClipTest, ReloadKeepsOrResetsTheTransform)
{
    CClip clip;
    ASSERT_TRUE(clip.Load("main"));
    clip.SetPos(Vector<float>(5, 6));
    clip.SetSize(Vector<float>(1, 2));
    clip.SetColor(qv::graphics::Color(1, 2, 3));
    // Passing false keeps the position and the 1 x 2 size set above; the default, used next, takes
    // 10 x 5 from the record and moves the clip back to 0, 0.
    ASSERT_TRUE(clip.Load("small", false));
    EXPECT_EQ(clip.GetPos(), Vector<float>(5, 6));
    EXPECT_EQ(clip.GetSize(), Vector<float>(1, 2));
    ASSERT_TRUE(clip.Load("small"));
    EXPECT_EQ(clip.GetSize(), Vector<float>(10, 5));
    EXPECT_EQ(clip.GetPos(), Vector<float>(0, 0));

    // A failed load does not keep the previous clip: its objects and id are gone afterwards.
    EXPECT_FALSE(clip.Load("nothing"));
    EXPECT_TRUE(clip.GetObjects().empty());
    EXPECT_STREQ(clip.GetId().c_str(), "");

    CClip::SetLoadInvisibleObjects(false);
    ASSERT_TRUE(clip.Load("main"));
    EXPECT_EQ(clip.FindObject("hidden"), nullptr);
}

TEST_F(ClipTest, ClipViewSizesAndFlipsTheInnerClip)
{
    CClip clip;
    ASSERT_TRUE(clip.Load("main"));
    auto* view = dynamic_cast<const CClipViewObject*>(clip.FindObject("view"));
    ASSERT_NE(view, nullptr);
    // The view's polygon spans -20 to 20 and -10 to 10, so the inner clip becomes 40 x 20 in place
    // of its declared 10 x 5.
    EXPECT_EQ(view->GetClip().GetSize(), Vector<float>(40, 20));
    EXPECT_EQ(view->GetClip().GetObjects().size(), 1u);
    const_cast<CClipViewObject*>(view)->AddFlipFlags(FlipHorizontal);
    EXPECT_EQ(view->GetClip().GetFlipFlags(), FlipHorizontal);
}

TEST_F(ClipTest, DrawMatrixPutsTheViewCentreAtThePosition)
{
    CClip clip;
    ASSERT_TRUE(clip.Load("main"));
    clip.SetPos(Vector<float>(512, 384));
    clip.SetSize(Vector<float>(400, 100));
    const FloatMatrix m = clip.GetDrawMatrix();
    const Vector<float> centre = m.Transform(Vector<float>(100, 50));
    EXPECT_NEAR(centre.X, 512.0f, 1e-3f);
    EXPECT_NEAR(centre.Y, 384.0f, 1e-3f);
    // x 200 lies 100 right of the centre and the scale is 400 / 200 = 2, giving 512 + 200 = 712;
    // flipped below, the same offset goes left to 312.
    EXPECT_NEAR(m.Transform(Vector<float>(200, 50)).X, 712.0f, 1e-3f) << "stretched twice in x";
    clip.SetFlipFlags(FlipHorizontal);
    EXPECT_NEAR(clip.GetDrawMatrix().Transform(Vector<float>(200, 50)).X, 312.0f, 1e-3f);
}

TEST_F(ClipTest, AClipThatShowsItselfIsRefused)
{
    CClip self;
    ASSERT_TRUE(self.Load("self"));
    auto* me = dynamic_cast<const CClipViewObject*>(self.FindObject("me"));
    ASSERT_NE(me, nullptr);
    EXPECT_TRUE(me->GetClip().GetObjects().empty()) << "the inner copy of itself is not loaded";

    CClip ping;
    ASSERT_TRUE(ping.Load("ping"));
    auto* to = dynamic_cast<const CClipViewObject*>(ping.FindObject("to"));
    ASSERT_NE(to, nullptr);
    // Comparing a clip with its direct parent is not enough: pong differs from ping, yet the ping
    // inside pong must stay empty.
    ASSERT_EQ(to->GetClip().GetObjects().size(), 1u) << "pong loads inside ping";
    auto* back = dynamic_cast<const CClipViewObject*>(to->GetClip().FindObject("back"));
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->GetClip().GetObjects().empty()) << "ping inside pong inside ping is refused";
    bool logged = false;
    for (const std::string& l : log)
        logged = logged || l.find("Clip 'ping' shows itself") != std::string::npos;
    EXPECT_TRUE(logged);
}
