/*
 * Checks the list of player profiles kept in saves/saves.xml: reading and writing it, coping with
 * hand-edited or cut files, and the rules for which profile is current. Each test makes its own
 * manager, points it at a temporary folder and loads before doing anything else. Selecting a
 * profile also selects its options in the process-wide options object, so the fixture installs the
 * option constants together with the bubble help actions.
 */
#include "GameTestEnv.h"
#include "game/services/GameOptions.h"
#include "game/services/Profiles.h"
#include "qv/misc/StringUtils.h"

namespace {

using gametest::Golden;
using gametest::ReadFile;

class Profiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The option constants stay in because selecting a profile selects options too; the added
        // actions are the ones the tests ask about.
        gametest::InstallConstants(std::string(gametest::kDefaultOptions) +
                                   "<bubble_help><actions><a name=\"ball_lost\"/><a name=\"bonus_fire\"/></actions>"
                                   "</bubble_help>");
        std::filesystem::create_directories(tmp / "saves");
    }
    std::wstring Folder() const { return qv::misc::ConvertUtf8ToWide(tmp.Path()); }
    std::string File() const { return tmp / "saves/saves.xml"; }

    qvtest::TempFolder tmp;
};

TEST_F(Profiles, FileRoundTripsByteForByte)
{
    tmp.Write("saves/saves.xml", Golden("saves.xml"));
    kd::CProfileManager m;
    m.SetFolder(Folder());
    m.Load();
    ASSERT_EQ(m.EnumProfiles(), 2u);
    ASSERT_NE(m.GetCurrentProfile(), nullptr);
    EXPECT_EQ(m.GetCurrentProfile()->GetGUID(), "GUID-B");
    // The name holds a non-ASCII letter, an ampersand and quotes, so the byte comparison at the
    // end also covers encoding and escaping.
    EXPECT_EQ(m.GetCurrentProfile()->GetName(), L"Zo\u00eb & \"Co\"");
    EXPECT_EQ(kd::CGameOptions::Instance().GetCurrentProfileOptions().guid, "GUID-B") << "selection selects options";
    // An unsigned index looks a profile up by position, while a wide string looks it up by name.
    const kd::CProfile* anna = m.GetProfile(0u);
    EXPECT_EQ(anna->GetVariableValue("app_rate_state"), 2);
    EXPECT_EQ(anna->GetLastPlayedDifficultyLevelId(), "Hard");
    ASSERT_EQ(anna->EnumCampaigns(), 2u);
    EXPECT_EQ(anna->GetCampaign(0u)->Rating, 4.5f);
    EXPECT_EQ(anna->GetCampaign(0u)->GetDifficultyLevel(0u)->PointNumber, 123456);
    EXPECT_TRUE(anna->HasBubbleHelpAction("bonus_fire"));
    EXPECT_TRUE(m.IsBubbleHelpAction("ball_lost"));
    EXPECT_EQ(m.GetProfile(1u)->GetVariableValue("a<b"), 7);
    // The golden file is still on disk, so the comparison says something only once the save has
    // reported success.
    ASSERT_TRUE(m.Save());
    EXPECT_EQ(ReadFile(File()), Golden("saves.xml"));
}

TEST_F(Profiles, ALoadReadsTheBubbleHelpActionsOfTheConstantsInForce)
{
    kd::CProfileManager m;
    m.SetFolder(Folder());
    m.Load();
    EXPECT_TRUE(m.IsBubbleHelpAction("ball_lost"));
    gametest::InstallConstants(std::string(gametest::kDefaultOptions) +
                               "<bubble_help><actions><a name=\"bonus_ice\"/></actions></bubble_help>");
    // The second load on the same manager must replace the set of actions, not add to it.
    m.Load();
    EXPECT_TRUE(m.IsBubbleHelpAction("bonus_ice"));
    EXPECT_FALSE(m.IsBubbleHelpAction("ball_lost")) << "no longer in the constants";
    EXPECT_FALSE(m.IsBubbleHelpAction("bonus_fire"));
}

TEST_F(Profiles, EmptyManagerSavesAnEmptyList)
{
    kd::CProfileManager m;
    m.SetFolder(Folder());
    m.Load();
    ASSERT_TRUE(m.Save());
    EXPECT_EQ(ReadFile(File()), "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
                                "<Profiles current_profile_name=\"\"  current_profile_guid=\"\" >\n</Profiles>\n");
}

TEST_F(Profiles, HandEditedFileLoadsWhatIsThere)
{
    // The first profile has no guid, an unreadable rating, half-numeric and empty counts and a
    // parameter given twice; the second has an empty guid and no name.
    tmp.Write("saves/saves.xml",
              "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Profiles current_profile_name=\"nobody\">\n"
              "<profile name=\"A\"><campaigns><campaign name=\"c\" rating=\"high\"><difficulty_levels>"
              "<difficulty_level id=\"Easy\" gems_colected=\"12x\" lifes_count=\"\" points_numer=\"5\"/>"
              "</difficulty_levels></campaign></campaigns>"
              "<params><param name=\"p\" value=\"1\"/><param name=\"p\" value=\"2\"/><param name=\"q\" value=\"zz\"/>"
              "</params></profile>\n<stray/>\n<profile guid=\"\"/>\n</Profiles>\n");
    kd::CProfileManager m;
    m.SetFolder(Folder());
    m.Load();
    // The stray element is passed over, while the nameless profile still counts.
    ASSERT_EQ(m.EnumProfiles(), 2u);
    EXPECT_EQ(m.GetCurrentProfile(), nullptr) << "an unknown current name leaves none";
    const kd::CProfile* a = m.GetProfile(0u);
    EXPECT_EQ(a->GetLastPlayedDifficultyLevelId(), "Normal") << "no last_game_info";
    EXPECT_EQ(a->GetLastPlayedCampaignId(), "");
    // A GUID in text form is 32 hex digits and 4 hyphens, 36 characters in all.
    EXPECT_EQ(a->GetGUID().size(), 36u) << "no guid: a generated one";
    const kd::DifficultyLevelInfo* d = a->GetCampaign(0u)->GetDifficultyLevel(0u);
    EXPECT_EQ(a->GetCampaign(0u)->Rating, 0.0f);
    // "12x" is refused as a whole and not read as 12.
    EXPECT_EQ(d->GemsColected, 0);
    EXPECT_EQ(d->PointNumber, 5);
    EXPECT_EQ(d->LastGD.tm_year, 0);
    EXPECT_EQ(a->GetVariableValue("p"), 1) << "the first value of a name stays";
    EXPECT_EQ(a->GetVariableValue("q"), 0);
    EXPECT_NE(m.GetProfile(1u)->GetGUID(), "");
}

TEST_F(Profiles, TruncatedFileKeepsThePlayersDataOnDisk)
{
    const std::string golden = Golden("saves.xml");
    // Cuts just before the profile whose name starts with "Zo", so the one ahead of it is complete
    // in the remaining text. It is still not loaded: a damaged file gives no profiles rather than
    // some.
    const std::string cut = golden.substr(0, golden.find("<profile name=\"Zo"));
    tmp.Write("saves/saves.xml", cut);
    kd::CProfileManager m;
    m.SetFolder(Folder());
    m.Load();
    EXPECT_EQ(m.EnumProfiles(), 0u);
    // New play after the damage has to go into a new file without touching the copy kept aside.
    m.CreateProfile(L"new", true);
    EXPECT_EQ(ReadFile(File() + ".damaged"), cut);
    EXPECT_TRUE(m.Save()) << "what the player does from now on is kept";
    EXPECT_NE(ReadFile(File()).find("<profile name=\"new\""), std::string::npos);
    EXPECT_EQ(ReadFile(File() + ".damaged"), cut);
}

TEST_F(Profiles, CurrentProfileRules)
{
    kd::CProfileManager m;
    m.SetFolder(Folder());
    m.Load();
    // The second argument says whether the new profile becomes current; with true its options are
    // selected as well, which gives them an entry in the options map.
    kd::CProfile* first = m.CreateProfile(L"Sam", true);
    EXPECT_EQ(m.GetCurrentProfile(), first);
    EXPECT_EQ(kd::CGameOptions::Instance().GetProfileOptionsMap().count(first->GetGUID()), 1u);
    kd::CProfile* second = m.CreateProfile(L"Sam", false);
    kd::CProfile* other = m.CreateProfile(L"Kim", false);
    EXPECT_NE(first->GetGUID(), second->GetGUID());

    m.SetCurrentProfile(L"sam");
    EXPECT_EQ(m.GetCurrentProfile(), first) << "selection by name is case-sensitive";
    EXPECT_EQ(m.GetProfile(L"KIM"), other) << "lookup ignores case";
    // The list holds three profiles at indexes 0 to 2, so 7 names none and the selection stays.
    m.SetCurrentProfile(7u);
    EXPECT_EQ(m.GetCurrentProfile(), first);
    // An index tells the two profiles named Sam apart, which a name cannot do.
    m.SetCurrentProfile(1u);
    EXPECT_EQ(m.GetCurrentProfile(), second);
    m.DeleteProfile(L"Sam"); // removes the first Sam, which is not current
    EXPECT_EQ(m.GetCurrentProfile(), second);
    EXPECT_EQ(m.EnumProfiles(), 2u);
    // The remaining Sam is the current one. Deleting it leaves no current profile; the selection
    // does not move on to Kim.
    m.DeleteProfile(L"Sam");
    EXPECT_EQ(m.GetCurrentProfile(), nullptr);
    EXPECT_EQ(m.GetProfile(0u), other);
}

TEST(ProfileSymbols, DollarsBecomeS)
{
    EXPECT_EQ(kd::replace_bad_profile_symbols(L"$a$"), L"SaS");
    EXPECT_EQ(kd::replace_bad_profile_symbols(L"plain"), L"plain");
}

} // namespace
