// The campaign header: the "campaign" element's attributes in their fixed
// order, one "level" child per level, the read fallbacks.
#include <gtest/gtest.h>

#include "CampaignFixture.h"
#include "../GameTestEnv.h"
#include "game/services/GameHelpers.h"
#include "game/services/GameSettingsTree.h"
#include "qv/core/Settings.h"

using namespace campaigntest;
using kd::le::CCampaign;
using kd::le::CLevelEntry;

namespace {

// Writes campaign headers to text, reads header texts back and compares the results with fixed
// strings and values. ReadHeader parses a text, gives the root element to the campaign and, if a
// list is passed, each child to a new level entry. A missing min_version is looked up in the
// global settings tree, so the test of that fallback installs a group there and must remove it
// before the next case. The other tests pin the values of a new campaign and the rules for entry
// names.
const char* const kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

/// Reads a header text into a fresh campaign.
void ReadHeader(const std::string& text, CCampaign& campaign, std::vector<CLevelEntry>* levels = nullptr)
{
    qv::core::CSettings tree;
    // A failed ASSERT returns from this helper only; the calling test goes on with a campaign that
    // has not been read.
    ASSERT_TRUE(tree.LoadXmlFromString(text));
    const qv::core::CSettingsGroup* element = tree.GetFirstChildRef();
    ASSERT_NE(element, nullptr);
    // Attributes are applied on top of what the campaign already holds, which lets a test read
    // twice into one object.
    campaign.ReadAttributes(*element);
    if (levels)
        for (const qv::core::CSettingsGroup* c = element->GetFirstChildRef(); c; c = c->GetNextSiblingRef())
        {
            levels->emplace_back();
            levels->back().ReadHeader(*c, false);
        }
}

// Loops because there may be several Game groups. The lookup is repeated each round, as a removed
// group must not be used again.
void RemoveVersionGroup()
{
    qv::core::CSettings& tree = kd::GetSettingsTree();
    while (const qv::core::CSettingsGroup* g = tree.GetChildRef(qv::StringA88("Game")))
        tree.RemoveChild(*g);
}

// Does the removal from a destructor, so that it also happens when the test body is left early.
struct VersionGroupReset
{
    ~VersionGroupReset() { RemoveVersionGroup(); }
};

} // namespace

TEST(CampaignHeader, WrittenWithAttributesInTheirOrder)
{
    CCampaign c;
    c.SetId("Tom's \"best\" <campaign> & more");
    c.SetAverageRating(3.5f);
    // A new campaign has flags 3 and the header below shows 2, so this flag is the bit with value
    // 1.
    c.RemFlags(CCampaign::FlagPlayerRatingAviable);
    c.SetGUIDStr("0b7e0c4a-6f3a-4d1c-9a55-2a7c3c1e9f00");
    c.SetBonusBrickTemplate("bonus_x");
    // The header holds the raw tm fields: years since 1900 and months from 0, so March 2013 is
    // written as "113 2".
    c.SetLastUpdate(Time(2013, 3, 5, 14, 7, 9));
    c.SetMinVersion(1, 2);
    // The two calls use up ids 1 and 2, and the header stores the next free one, ulevelid 3.
    c.GetNextLevelId();
    c.GetNextLevelId();
    CLevelEntry a = MakeLevel("l1", "");
    // The literal is split because a hex escape takes every hex digit that follows: "\x9Cber"
    // would swallow the b and the e.
    a.SetName("\xC3\x9C" "ber <alles>");
    c.AddLevel(a);
    c.AddLevel(MakeLevel("l2", ""));

    EXPECT_EQ(c.WriteHeaderText(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<campaign ulevelid=\"3\" id=\"Tom&apos;s &quot;best&quot; &lt;campaign&gt; &amp; more\" "
              "average_rating=\"3.500\" flags=\"2\" guid=\"0b7e0c4a-6f3a-4d1c-9a55-2a7c3c1e9f00\" "
              "bonus_brick_template=\"bonus_x\" last_update=\"113 2 5 14 7 9\" min_version=\"1 2\" "
              "freelevelfile=\"1\" >\n"
              "<level id=\"l1\" name=\"\xC3\x9C" "ber &lt;alles&gt;\" background=\"back_l1\" file=\"\" />\n"
              "<level id=\"l2\" name=\"$l2\" background=\"back_l2\" file=\"\" />\n"
              "</campaign>\n");

    // Whatever the texts hold, they read back unchanged.
    CCampaign back;
    std::vector<CLevelEntry> levels;
    ReadHeader(c.WriteHeaderText(), back, &levels);
    EXPECT_EQ(back.GetId(), c.GetId());
    EXPECT_FLOAT_EQ(back.GetAverageRating(), 3.5f);
    EXPECT_EQ(back.GetFlags(), 2);
    EXPECT_EQ(back.GetGUIDStr(), c.GetGUIDStr());
    EXPECT_EQ(back.GetBonusBrickTemplate(), "bonus_x");
    EXPECT_EQ(back.GetMinVersion().X, 1);
    EXPECT_EQ(back.GetMinVersion().Y, 2);
    // The counter goes on where the written campaign stopped, so ids already given out are not
    // issued again.
    EXPECT_EQ(back.GetNextLevelId(), 3);
    EXPECT_EQ(kd::TimeToString(back.GetLastUpdate()), "113 2 5 14 7 9");
    ASSERT_EQ(levels.size(), 2u);
    EXPECT_EQ(levels[0].GetName(), "\xC3\x9C" "ber <alles>");
    EXPECT_EQ(levels[1].GetBackground(), "back_l2");
    EXPECT_TRUE(levels[0].GetFile().empty());
    EXPECT_FALSE(levels[0].IsLoaded());
    // Neither template of the paddle or the ball travels in the header.
    EXPECT_EQ(c.WriteHeaderText().find("standard"), std::string::npos);
}

TEST(CampaignHeader, AbsentAttributesKeepValuesButDatesAndVersionsAreAlwaysSet)
{
    VersionGroupReset reset;
    // The attribute wins over the settings. Without it, a version group at any depth below Game is
    // used, and a missing x counts as 0. With neither, both parts become -1. An attribute with one
    // number, "2", means 2.0.
    struct Case
    {
        const char* attributes;
        const char* versionGroup; ///< a "version" group somewhere in the settings, or null
        int major, minor;
    } cases[] = {
        {"min_version=\"2\"", nullptr, 2, 0},
        {"min_version=\"3 5\"", "<Game><version x=\"1\" y=\"4\"/></Game>", 3, 5},
        {"", "<Game><inner><version x=\"1\" y=\"4\"/></inner></Game>", 1, 4},
        {"", "<Game><version y=\"4\"/></Game>", 0, 4},
        {"", nullptr, -1, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.attributes);
        if (c.versionGroup)
            gametest::InstallGroup("Game", c.versionGroup);
        CCampaign campaign;
        ReadHeader(kDeclaration + std::string("<campaign ") + c.attributes + " />", campaign);
        EXPECT_EQ(campaign.GetMinVersion().X, c.major);
        EXPECT_EQ(campaign.GetMinVersion().Y, c.minor);
        // The next case may install no group. The last one expects -1 and would otherwise find the
        // 0.4 left by the case before it.
        RemoveVersionGroup();
    }

    CCampaign campaign;
    campaign.SetId("kept");
    const std::string guid = campaign.GetGUIDStr();
    // A date with too few numbers is filled up with zeros: "120 11" sets year and month and leaves
    // the rest 0.
    ReadHeader(kDeclaration + std::string("<campaign last_update=\"120 11\" flags=\"x\" />"), campaign);
    EXPECT_EQ(campaign.GetId(), "kept");
    EXPECT_EQ(campaign.GetGUIDStr(), guid);
    EXPECT_EQ(campaign.GetFlags(), 3); // not a number: logged, the value stays
    EXPECT_FLOAT_EQ(campaign.GetAverageRating(), -1.0f);
    EXPECT_EQ(kd::TimeToString(campaign.GetLastUpdate()), "120 11 0 0 0 0");
    // Read into the same campaign, an absent date does not keep "120 11" but clears all six
    // fields, unlike the id and the GUID above.
    ReadHeader(kDeclaration + std::string("<campaign />"), campaign);
    EXPECT_EQ(kd::TimeToString(campaign.GetLastUpdate()), "0 0 0 0 0 0");
}

TEST(CampaignHeader, FreshCampaignDefaults)
{
    CCampaign c, d;
    EXPECT_EQ(c.GetFlags(), 3);
    EXPECT_FLOAT_EQ(c.GetAverageRating(), -1.0f);
    EXPECT_EQ(c.GetFreeLevelFile(), 1);
    // This 0.0 holds only until a header is read; one without min_version replaces it as shown in
    // the test above.
    EXPECT_EQ(c.GetMinVersion().X, 0);
    EXPECT_EQ(c.GetMinVersion().Y, 0);
    EXPECT_EQ(c.GetBoardTemplate(), "standard");
    EXPECT_EQ(c.GetBallTemplate(), "standard");
    EXPECT_EQ(c.GetBonusBrickTemplate(), "bonus01_ancient_bricks_common_circ_nm412_412");
    EXPECT_EQ(c.GetGUIDStr().size(), 36u);
    EXPECT_NE(c.GetGUIDStr(), d.GetGUIDStr());
    EXPECT_FALSE(c.IsModified());
    EXPECT_EQ(c.GetNextLevelId(), 1);
    EXPECT_EQ(c.GetNextLevelId(), 2);
    // The last update of a new campaign is now, not an undefined record.
    const std::tm now = kd::GetCurrTime();
    EXPECT_EQ(c.GetLastUpdate().tm_year, now.tm_year);
    // Days of the month count from 1, so a record filled with zeros would fail here.
    EXPECT_GE(c.GetLastUpdate().tm_mday, 1);
}

TEST(CampaignHeader, EntryNamesAreChecked)
{
    struct Case
    {
        const wchar_t* name;
        bool valid;
    } cases[] = {
        {L"1", true}, {L"42_thumbnail", true}, {L"Abc_9", true}, {L"12345678901234567890123456789012", true},
        {L"", false}, {L"123456789012345678901234567890123", false}, {L"../x", false}, {L"a/b", false},
        {L"/etc", false}, {L"a b", false}, {L"\u00e41", false}, {L"1.xml", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kd::le::IsValidEntryName(c.name), c.valid) << qv::misc::ConvertWideToUtf8(c.name);

    // A level's own entry never takes a name the container uses for itself.
    const Case levels[] = {
        {L"1", true},           {L"Abc_9", true},        {L"thumbnail", true}, {L"Header", true},
        {L"header", false},     {L"42_thumbnail", false}, {L"_thumbnail", false}, {L"header_thumbnail", false},
        {L"../x", false},       {L"", false},
    };
    // Beyond the general rule, the exact name "header" and names ending in "_thumbnail" are
    // refused. The match is case-sensitive and needs the underscore, so "Header" and "thumbnail"
    // pass.
    for (const Case& c : levels)
        EXPECT_EQ(kd::le::IsLevelEntryName(c.name), c.valid) << qv::misc::ConvertWideToUtf8(c.name);
}
