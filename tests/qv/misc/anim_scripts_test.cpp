// qv.misc.anim through the engine's Lua API: the test functions of the
// scripts tests/qv/misc/scripts/anim_objects.lua (clip objects that scripts
// make) and anim_clips.lua (clips and what they hand out), one test each.
#include "AnimBindingFixture.h"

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

INSTANTIATE_TEST_SUITE_P(Objects, AnimScript,
                         ::testing::ValuesIn(Functions(
                             "anim_objects.lua",
                             {"test_tables_and_constants", "test_fresh_image_object", "test_flip_flags",
                              "test_animation_type_and_direction_ranges", "test_object_without_description",
                              "test_rows_without_a_class_for_their_values", "test_images_without_texture", "test_clip_views",
                              "test_values_read_by_reference_keep_their_object"})));

INSTANTIATE_TEST_SUITE_P(Clips, AnimScript,
                         ::testing::ValuesIn(Functions(
                             "anim_clips.lua",
                             {"test_new_clip", "test_load_plays_and_resets", "test_play_on_the_manual_clock",
                              "test_load_of_an_unknown_id_keeps_the_clip",
                              "test_pos_is_a_read_only_copy_size_and_colour_live_references", "test_objects_go_with_a_reload",
                              "test_objects_keep_their_clip_alive", "test_copy_is_independent", "test_objects_on_a_path"})));

} // namespace
