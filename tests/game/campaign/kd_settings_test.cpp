/*
 * Checks how the brick template settings are read from a stock and a user XML file, looked up and
 * written back. The fixture makes a fresh temp folder the working directory, and each test writes
 * its input there before calling Load on the one shared settings instance. That instance outlives
 * a test, so it is cleared afterwards to keep sets from leaking into the next one.
 */
#include <unistd.h>
#include <string>

#include "GameTestEnv.h"
#include "game/campaign/KDSettings.h"

namespace {

// The settings files are read relative to the working directory (the data folder).
class KDSettingsFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char buf[4096];
        m_Old = getcwd(buf, sizeof buf) ? buf : ".";
        ASSERT_EQ(chdir(tmp.Path().c_str()), 0);
    }
    void TearDown() override
    {
        kd::CKDSettings::Instance().Clear();
        if (chdir(m_Old.c_str()) != 0)
            ADD_FAILURE();
    }

    qvtest::TempFolder tmp;
    std::string m_Old;
};

// Holds the odd cases on purpose: an element before the first setting, "red" twice in one set,
// "blue" in two sets, a set under another tag and a set with neither id nor templates.
const char* kStock =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<KDSettings>\n<note/>\n"
    "<setting id=\"classic\"><BrickTemplates>"
    "<brick_template id=\"red\" score=\"1\"/><brick_template id=\"blue\" score=\"2\"/>"
    "<brick_template id=\"red\" score=\"9\"/></BrickTemplates></setting>\n"
    "<other id=\"late\"><BrickTemplates><brick_template id=\"blue\" score=\"5\"/>"
    "<brick_template id=\"gold\" score=\"3\"/></BrickTemplates></other>\n"
    "<setting/>\n</KDSettings>\n";

TEST_F(KDSettingsFiles, StockSetsComeFirstAndKeepTheFirstTemplate)
{
    tmp.Write("properties/settings.xml", kStock);
    tmp.Write("properties/usersettings.xml",
              "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<UserKDSettings><setting id=\"mine\"><BrickTemplates>"
              "<brick_template id=\"gold\" score=\"99\"/><brick_template id=\"pink\" score=\"4\"/>"
              "</BrickTemplates></setting></UserKDSettings>\n");
    kd::CKDSettings& s = kd::CKDSettings::Instance();
    s.Load();
    s.Load(); // a second load replaces everything
    // Three sets come from the stock file (classic, late and the one without an id) and "mine"
    // from the user file. Had the second Load appended, there would be eight.
    ASSERT_EQ(s.GetSets().size(), 4u);
    EXPECT_EQ(s.GetSets().front().id, "classic");
    EXPECT_EQ(s.FindSet("late")->templates.size(), 2u) << "a non-\"setting\" sibling after the first is a set";
    EXPECT_EQ(s.FindSet("")->templates.size(), 0u);
    // "red" appears twice in classic, with scores 1 and 9, and the first one stays.
    EXPECT_EQ(s.FindBrickTemplate("red")->GetScore(), 1);
    // Both classic and late define "blue"; a lookup across sets answers from the earlier set.
    EXPECT_EQ(s.FindBrickTemplate("blue")->GetSetting(), "classic");
    EXPECT_EQ(s.FindBrickTemplate("gold")->GetScore(), 3) << "stock before user";
    EXPECT_EQ(s.FindBrickTemplate("pink")->GetSetting(), "mine");
    EXPECT_EQ(s.FindBrickTemplate("none"), nullptr);
    EXPECT_EQ(kd::GetSettingsTree().EnumChildren(qv::StringA88("KDSettings")), 1u);
}

TEST_F(KDSettingsFiles, SaveWritesEachSetBackInIdOrder)
{
    tmp.Write("properties/settings.xml", kStock);
    kd::CKDSettings& s = kd::CKDSettings::Instance();
    s.Load();
    ASSERT_TRUE(s.Save());
    const std::string stock = gametest::ReadFile(tmp / "properties/settings.xml");
    // Every template is written whole, with the reader's values for what
    // its element did not say.
    auto brick = [](const char* id, int score) {
        return std::string("<brick_template id=\"") + id +
               "\" shape=\"0\" size=\"0 0\" max_hp=\"1\" mass=\"0\" angle=\"0\" score=\"" +
               std::to_string(score) +
               "\" flag=\"0\" light_k=\"0\" physical_state=\"0\" move_restraint=\"0 0\" "
               "hp_from_hard_side=\"1\" feed_back=\"\" destruction_effect=\"\" sound=\"\" "
               "invulnerable_sound=\"\" />\n";
    };
    // Templates come out sorted by id, blue before red, while sets keep their load order, with the
    // empty id last. The note element and the second "red" are gone, and the other tag has become
    // a setting.
    EXPECT_EQ(stock, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<KDSettings >\n"
                     "<setting id=\"classic\" >\n<BrickTemplates >\n" +
                         brick("blue", 2) + brick("red", 1) +
                         "</BrickTemplates>\n</setting>\n"
                         "<setting id=\"late\" >\n<BrickTemplates >\n" +
                         brick("blue", 5) + brick("gold", 3) +
                         "</BrickTemplates>\n</setting>\n"
                         "<setting id=\"\" >\n<BrickTemplates />\n</setting>\n"
                         "</KDSettings>\n");
    // No user file existed before, yet Save creates one with an empty root.
    EXPECT_EQ(gametest::ReadFile(tmp / "properties/usersettings.xml"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<UserKDSettings />\n");
}

TEST_F(KDSettingsFiles, MissingOrForeignFilesAddNoSets)
{
    // The root name decides: a setting under a foreign root is ignored. The user file is absent
    // here, which covers the missing case.
    tmp.Write("properties/settings.xml", "<?xml version=\"1.0\" ?>\n<Other><setting id=\"x\"/></Other>\n");
    kd::CKDSettings& s = kd::CKDSettings::Instance();
    s.Load();
    EXPECT_TRUE(s.GetSets().empty());
}

} // namespace
