// The property tree through the engine's Lua API: scripts in
// tests/qv/core/scripts/settings.lua, one test function each.
#include "qv/lua/BindingFixture.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

namespace {

// The parameter is the name of a global Lua function. Each one runs as its own test with a new
// fixture, so no script depends on what another left in the tree.
class SettingsScript : public qvtest::BindingTest, public ::testing::WithParamInterface<const char*>
{
protected:
    // FIXTURE: a file with a named object; BROKEN: one cut short.
    void SetUp() override
    {
        // The text ends inside the id attribute, so the document can't be read to its end.
        const std::string broken = m_Folder.Write("broken.xml", "<?xml version=\"1.0\"?><root_group answer=\"1\"><item id=\"");
        // Both globals are set before the script file is loaded. Lua's long brackets take the
        // paths literally, so a backslash in one is not read as an escape.
        ASSERT_TRUE(Run("FIXTURE = [[" + std::string(qvtest::SourceDir()) + "/tests/qv/core/data/bind_settings.xml]] BROKEN = [[" +
                        broken + "]]"));
        ASSERT_TRUE(RunScript("tests/qv/core/scripts/settings.lua"));
    }

    // Held as a member so that broken.xml exists until the test body has finished.
    qvtest::TempFolder m_Folder;
};

TEST_P(SettingsScript, Passes)
{
    // Collecting inside the same run lets objects the function dropped be finalised while the run
    // is still checked.
    EXPECT_TRUE(Run(std::string(GetParam()) + "() test.collect()"));
}

// The names must match functions in settings.lua exactly. A function added there isn't run until
// it is listed here.
INSTANTIATE_TEST_SUITE_P(Lua, SettingsScript,
                         ::testing::Values("test_load_with_named_object", "test_failed_loads_keep_the_tree",
                                           "test_ref_and_plain_lookups", "test_recursive_lookups",
                                           "test_values_sorted_with_duplicates", "test_identifiers_are_read_only_fixed_strings",
                                           "test_adding_children", "test_copy_keeps_old_children_in_front", "test_refusals",
                                           "test_a_group_is_adopted_once", "test_found_groups_keep_their_tree",
                                           "test_removed_groups_are_destroyed_objects",
                                           "test_groups_of_a_tree_whose_owner_goes_are_destroyed_objects",
                                           "test_what_stays_is_still_usable",
                                           "test_every_value_text_held_of_a_group_goes_with_it"));

} // namespace
