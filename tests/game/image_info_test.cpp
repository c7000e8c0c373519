// Image records: the id, the image made from it, and animated textures
// moved onto the visual-effects timer group.
#include <gtest/gtest.h>

#include <string>

#include "BrickDataFixture.h"
#include "game/ImageInfo.h"
#include "qv/graphics/TextureDeclarations.h"
#include "qv/graphics/TextureManager.h"

namespace {

/// Two textures declared once for the process (the texture manager builds
/// its textures once and keeps the declarations): a 4-frame loop of 10 x 10
/// frames and a still 40 x 10 picture. No file is read: the surfaces are
/// never loaded.
bool DeclareTextures()
{
    static const bool declared = [] {
        qv::core::CTextureManager& textures = qv::core::CTextureManager::Instance();
        if (textures.GetItem("fx_anim"))
            return true;
        qvtest::TempFolder tmp;
        qvtest::ScopedWorkingDirectory cwd(tmp.Path());
        tmp.Write("properties/resources.xml",
                  "<?xml version=\"1.0\"?><r><surfaces><surface path=\"tex/fx.png\" width=\"40\" height=\"10\"/>"
                  "</surfaces><group id=\"fx\" flags=\"load_on_demand\">"
                  "<image id=\"fx_anim\" path=\"tex/fx.png\" cols=\"4\" rows=\"1\" anim_type=\"loop\" "
                  "frame_delay=\"100\"/><image id=\"fx_still\" path=\"tex/fx.png\" cols=\"1\" rows=\"1\"/>"
                  "</group></r>");
        auto* decl = new qv::graphics::CTextureDeclarations();
        if (!decl->LoadXml("properties/resources.xml"))
            return false;
        textures.CreateTextures(*decl);
        return textures.GetItem("fx_anim") != nullptr;
    }();
    return declared;
}

TEST(ImageInfo, IdAndImage)
{
    kd::ImageInfo none;
    EXPECT_TRUE(none.GetImageId().empty());
    EXPECT_EQ(none.GetImage().GetTexture(), nullptr);

    qv::core::CSettings doc;
    kd::ImageInfo unknown(gametest::ParseElement(doc, "<image image_id=\"no_such_texture\"/>"));
    EXPECT_STREQ(unknown.GetImageId().c_str(), "no_such_texture");
    EXPECT_EQ(unknown.GetImage().GetTexture(), nullptr) << "an unknown id is an image without texture";

    qvtest::CLogCapture log;
    kd::ImageInfo longId(qv::String<char, 88>(std::string(100, 'x')));
    EXPECT_EQ(longId.GetImageId().length(), 87u);
    EXPECT_GE(log.Count("cut"), 1) << "an over-long id is cut with a log line";
}

TEST(ImageInfo, AnimatedTexturesRunOnTheVisualEffectsGroup)
{
    if (!DeclareTextures())
        GTEST_SKIP() << "the process's textures were built without the test's declarations";
    gametest::GameTimerTree timers;
    kd::ImageInfo still(qv::String<char, 88>("fx_still"));
    ASSERT_NE(still.GetImage().GetTexture(), nullptr);
    EXPECT_EQ(still.GetImage().GetTimer(), nullptr);

    kd::ImageInfo anim(qv::String<char, 88>("fx_anim"));
    ASSERT_NE(anim.GetImage().GetTimer(), nullptr);
    qv::core::CGroupTimer* effects = gametest::GameTimerTree::Get("visual_effects_timer");
    EXPECT_EQ(anim.GetImage().GetTimer()->GetGroup(), effects);
    timers.Tick(150);
    EXPECT_EQ(anim.GetImage().GetCurrentFrame(), 1u);
    effects->Pause(true);
    timers.Tick(200);
    EXPECT_EQ(anim.GetImage().GetCurrentFrame(), 1u) << "pausing the group freezes the animation";
    effects->Pause(false);

    // A copy animates on a timer of its own in the same group.
    kd::ImageInfo copy = anim;
    ASSERT_NE(copy.GetImage().GetTimer(), nullptr);
    EXPECT_NE(copy.GetImage().GetTimer(), anim.GetImage().GetTimer());
    EXPECT_EQ(copy.GetImage().GetTimer()->GetGroup(), effects);
}

TEST(ImageInfo, WithoutTheVisualEffectsGroupTheTimerKeepsItsOwn)
{
    if (!DeclareTextures())
        GTEST_SKIP() << "the process's textures were built without the test's declarations";
    kd::ImageInfo anim(qv::String<char, 88>("fx_anim"));
    ASSERT_NE(anim.GetImage().GetTimer(), nullptr);
    EXPECT_TRUE(anim.GetImage().GetTimer()->IsAttached());
}

} // namespace
