// Image records: the id, the image made from it, and animated textures
// moved onto the visual-effects timer group.
#include <gtest/gtest.h>

#include <string>

#include "BrickDataFixture.h"
#include "TestTextures.h"
#include "game/services/ImageInfo.h"

namespace {

bool DeclareTextures() { return gametest::DeclareTestTextures(); }

TEST(ImageInfo, IdAndImage)
{
    // A record without an id still gives an image, only one without a texture, so callers may ask
    // for it at any time.
    kd::ImageInfo none;
    EXPECT_TRUE(none.GetImageId().empty());
    EXPECT_EQ(none.GetImage().GetTexture(), nullptr);

    qv::core::CSettings doc;
    kd::ImageInfo unknown(gametest::ParseElement(doc, "<image image_id=\"no_such_texture\"/>"));
    EXPECT_STREQ(unknown.GetImageId().c_str(), "no_such_texture");
    EXPECT_EQ(unknown.GetImage().GetTexture(), nullptr) << "an unknown id is an image without texture";

    // The capture has to exist before the id is built, because the cut happens while the 100
    // characters go into the fixed-size string. Of its 88 places one is for the terminator, which
    // leaves 87.
    qvtest::CLogCapture log;
    kd::ImageInfo longId(qv::String<char, 88>(std::string(100, 'x')));
    EXPECT_EQ(longId.GetImageId().length(), 87u);
    EXPECT_GE(log.Count("cut"), 1) << "an over-long id is cut with a log line";
}

TEST(ImageInfo, AnimatedTexturesRunOnTheVisualEffectsGroup)
{
    if (!DeclareTextures())
        GTEST_SKIP() << "the process's textures were built without the test's declarations";
    // The timer tree has to stand before the images are made, or there would be no visual-effects
    // group to move their timers to.
    gametest::GameTimerTree timers;
    kd::ImageInfo still(qv::String<char, 88>("fx_still"));
    ASSERT_NE(still.GetImage().GetTexture(), nullptr);
    // A texture without animation gets no timer, so callers must expect null here.
    EXPECT_EQ(still.GetImage().GetTimer(), nullptr);

    kd::ImageInfo anim(qv::String<char, 88>("fx_anim"));
    ASSERT_NE(anim.GetImage().GetTimer(), nullptr);
    qv::core::CGroupTimer* effects = gametest::GameTimerTree::Get("visual_effects_timer");
    EXPECT_EQ(anim.GetImage().GetTimer()->GetGroup(), effects);
    timers.Tick(150);
    EXPECT_EQ(anim.GetImage().GetCurrentFrame(), 1u);
    effects->Pause(true);
    // The clock moves on by more than the 150 ms that reached frame 1, so an animation still
    // running would have left that frame.
    timers.Tick(200);
    EXPECT_EQ(anim.GetImage().GetCurrentFrame(), 1u) << "pausing the group freezes the animation";
    effects->Pause(false);

    // A copy animates on a timer of its own in the same group.
    kd::ImageInfo copy = anim;
    ASSERT_NE(copy.GetImage().GetTimer(), nullptr);
    EXPECT_NE(copy.GetImage().GetTimer(), anim.GetImage().GetTimer());
    EXPECT_EQ(copy.GetImage().GetTimer()->GetGroup(), effects);
}

// No timer tree is made here, so the lookup of the group fails; the animation timer must then stay
// attached where it was instead of being left without a group.
TEST(ImageInfo, WithoutTheVisualEffectsGroupTheTimerKeepsItsOwn)
{
    if (!DeclareTextures())
        GTEST_SKIP() << "the process's textures were built without the test's declarations";
    kd::ImageInfo anim(qv::String<char, 88>("fx_anim"));
    ASSERT_NE(anim.GetImage().GetTimer(), nullptr);
    EXPECT_TRUE(anim.GetImage().GetTimer()->IsAttached());
}

} // namespace
