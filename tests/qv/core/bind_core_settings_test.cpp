// The property tree through the engine's Lua API: scripts in
// tests/qv/core/scripts/settings.lua, one test function each.
#include "support/BindScripts.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace {

class SettingsScripts
{
public:
    SettingsScripts()
    {
        m_Broken = m_Folder.Write("broken.xml", "<?xml version=\"1.0\"?><root_group answer=\"1\"><item id=\"");
        m_Scripts.Run("FIXTURE = [[" + std::string(QV_TEST_SOURCE_DIR) + "/tests/qv/core/data/bind_settings.xml]] BROKEN = [[" +
                      m_Broken + "]]");
        m_Loaded = m_Scripts.Load("tests/qv/core/scripts/settings.lua");
    }
    bool Loaded() const { return m_Loaded; }
    std::vector<std::string> Call(const std::string& name) { return m_Scripts.Call(name); }

private:
    qvtest::TempFolder m_Folder;
    std::string m_Broken;
    qvtest::BindScripts m_Scripts;
    bool m_Loaded = false;
};

class SettingsScript : public ::testing::TestWithParam<const char*>
{
};

TEST_P(SettingsScript, PassesWithoutReports)
{
    SettingsScripts scripts;
    ASSERT_TRUE(scripts.Loaded());
    std::vector<std::string> reports = scripts.Call(GetParam());
    EXPECT_TRUE(reports.empty()) << qvtest::Joined(reports);
}

INSTANTIATE_TEST_SUITE_P(Lua, SettingsScript,
                         ::testing::Values("test_load_with_named_object", "test_failed_loads_keep_the_tree",
                                           "test_ref_and_plain_lookups", "test_recursive_lookups",
                                           "test_values_sorted_with_duplicates", "test_identifiers_are_read_only_fixed_strings",
                                           "test_adding_children", "test_copy_keeps_old_children_in_front"));

TEST(SettingsBinding, TreeBreakingChangesAreRefusedWithOneReportEach)
{
    SettingsScripts scripts;
    ASSERT_TRUE(scripts.Loaded());
    std::vector<std::string> reports = scripts.Call("test_refusals");
    ASSERT_EQ(11u, reports.size()) << qvtest::Joined(reports);
    const char* const starts[] = {
        "CSettingsGroup::AddChild: the child pointer is empty",
        "CSettingsGroup::AddChild: the child pointer is empty",
        "CSettingsGroup::AddChild: a group cannot be added below itself",
        "CSettingsGroup::AddChild: a group cannot be added below itself",
        "CSettingsGroup::AddChild: a group cannot be added below itself",
        "CSettingsGroup::CopyTo: the target is the group itself or lies below it",
        "CSettingsGroup::CopyTo: the target is the group itself or lies below it",
        "CSettingsGroup::AddChild: the group already belongs to a tree",
        "CSettingsGroup::AddChild: the group is not the script's own to hand over",
    };
    for (size_t i = 0; i < sizeof(starts) / sizeof(starts[0]); ++i)
        EXPECT_EQ(0u, reports[i].find(starts[i])) << i << ": " << reports[i];
    // The read-only groups: no overload of AddValue matches.
    EXPECT_NE(std::string::npos, reports[9].find("AddValue")) << reports[9];
    EXPECT_NE(std::string::npos, reports[10].find("AddValue")) << reports[10];
}

TEST(SettingsBinding, AGroupGetsOneOwnerOnly)
{
    SettingsScripts scripts;
    ASSERT_TRUE(scripts.Loaded());
    std::vector<std::string> reports = scripts.Call("test_a_group_is_adopted_once");
    // Only the read-only group given to the constructor is reported; the other
    // two refusals are errors the script catches.
    ASSERT_EQ(1u, reports.size()) << qvtest::Joined(reports);
    EXPECT_NE(std::string::npos, reports[0].find("qv.core.SettingsGroupPtrT(qv.core.CSettingsGroup*)")) << reports[0];
}

} // namespace
