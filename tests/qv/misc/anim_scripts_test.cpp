// qv.misc.anim through the engine's Lua API: the test functions of the
// scripts tests/qv/misc/scripts/anim_objects.lua (clip objects that scripts
// make) and anim_clips.lua (clips and what they hand out), one test each.
#include "AnimBindingFixture.h"
#include "support/GoldenPng.h"

#include <utility>

namespace {

typedef std::pair<const char*, const char*> ScriptFunction;

class AnimScript : public animbind::AnimBindingTest, public ::testing::WithParamInterface<ScriptFunction>
{
};

TEST_P(AnimScript, Passes)
{
    ASSERT_TRUE(RunScript(std::string("tests/qv/misc/scripts/") + GetParam().first));
    EXPECT_TRUE(Run(std::string(GetParam().second) + "() test.collect()"));
}

std::vector<ScriptFunction> Functions(const char* script, std::initializer_list<const char*> names)
{
    std::vector<ScriptFunction> list;
    for (const char* name : names)
        list.emplace_back(script, name);
    return list;
}

/// Tests are named after their script function: a name must not change
/// between the run that lists the tests and the run that executes one.
std::string FunctionName(const ::testing::TestParamInfo<ScriptFunction>& info) { return info.param.second; }

INSTANTIATE_TEST_SUITE_P(Objects, AnimScript,
                         ::testing::ValuesIn(Functions(
                             "anim_objects.lua",
                             {"test_tables_and_constants", "test_fresh_image_object", "test_flip_flags",
                              "test_animation_type_and_direction_ranges", "test_object_without_description",
                              "test_rows_without_a_class_for_their_values", "test_images_without_texture", "test_clip_views",
                              "test_values_read_by_reference_keep_their_object"})),
                         FunctionName);

INSTANTIATE_TEST_SUITE_P(Clips, AnimScript,
                         ::testing::ValuesIn(Functions(
                             "anim_clips.lua",
                             {"test_new_clip", "test_load_plays_and_resets", "test_play_on_the_manual_clock",
                              "test_load_of_an_unknown_id_keeps_the_clip",
                              "test_pos_is_a_read_only_copy_size_and_colour_live_references", "test_objects_go_with_a_reload",
                              "test_objects_keep_their_clip_alive", "test_copy_is_independent", "test_objects_on_a_path",
                              "test_colour_is_a_live_reference", "test_draw_with_nil_is_refused"})),
                         FunctionName);

class AnimDraw : public animbind::AnimBindingTest
{
protected:
    static uint32_t At(const std::vector<uint32_t>& px, int x, int y)
    {
        return px[size_t(y) * qv::graphics::test::CSdlTestHost::kWidth + x] & 0xFFFFFF;
    }
};

TEST_F(AnimDraw, ScriptsDrawClipsFlippedViewsAndImages)
{
    using qv::graphics::test::CSdlTestHost;
    // The walker clip's view (32 x 24) centred at (32, 24): its origin lands
    // at (16, 12). The box walks from x 8 to 24, the grey mark sits at (4, 20).
    ASSERT_TRUE(Run(R"(
        local anim, V = qv.misc.anim, qv.misc.FloatVector
        clip = anim.CClip()
        clip.Load("walker")
        clip.SetPos(V(32, 24))
        view = anim.CClipViewObject("walker")
        view.SetPos(V(32, 24))
        view.AddFlipFlags(anim.CClipObject.FlipHorizontal)
        image = anim.CImageObject("red")
        image.SetPos(V(60, 4))
        clip.Update() view.Update()
    )"));
    const std::vector<uint32_t> start = DrawFrame("clip.Draw(renderer())");
    ASSERT_TRUE(Run("advance(250) advance(250) clip.Update() view.Update()"));
    const std::vector<uint32_t> half = DrawFrame("clip.Draw(renderer())");
    const std::vector<uint32_t> flipped = DrawFrame("view.Draw(renderer()) image.Draw(renderer()) clip.FindObject('box').Draw(renderer())");
    const uint32_t red = 0xE6281E, grey = 0x5A5A6E, black = 0;

    EXPECT_EQ(At(start, 24, 24), red);   // the box at x 8
    EXPECT_EQ(At(start, 32, 24), black);
    EXPECT_EQ(At(half, 32, 24), red);    // at x 16 after half a second
    EXPECT_EQ(At(half, 20, 32), grey);   // the mark
    EXPECT_EQ(At(flipped, 44, 32), grey); // mirrored about the view's centre
    EXPECT_EQ(At(flipped, 20, 32), black);
    EXPECT_EQ(At(flipped, 60, 4), red);  // the image on its own
    EXPECT_EQ(At(flipped, 16, 12), red); // the clip's object, drawn without the clip's transform

    std::vector<uint32_t> frames(start);
    frames.insert(frames.end(), half.begin(), half.end());
    frames.insert(frames.end(), flipped.begin(), flipped.end());
    QV_EXPECT_GOLDEN("anim_scripts.png", frames, CSdlTestHost::kWidth, CSdlTestHost::kHeight * 3, 6, 6);
}

} // namespace
