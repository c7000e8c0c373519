// Profiles and difficulty from the main state: the profile manager's list and
// its name rules, the records lent to scripts (read-only where the manager
// hands out const ones), copies made by AddCampaign, saving, and the
// difficulty object and singleton.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "GameApiFixture.h"
#include "game/services/Difficulty.h"
#include "game/services/Profiles.h"
#include "qv/misc/StringUtils.h"
#include "support/TempFolder.h"

namespace {

class ProfileScripts : public gametest::GameApiTest
{
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(m_Home.Path() + "/saves");
        Profiles().SetFolder(qv::misc::ConvertUtf8ToWide(m_Home.Path()));
        Profiles().Load();
        m_Level = kd::CDifficulty::Instance().GetDifficultyLevel();
        ASSERT_TRUE(Run("pm = kd.g_ProfileManager.Instance()"));
    }
    void TearDown() override
    {
        Run("pm = nil");
        Collect();
        Profiles().Clear();
        Profiles().SetFolder(std::wstring());
        kd::CDifficulty::Instance().SetDifficultyLevel(m_Level);
    }
    static kd::CProfileManager& Profiles() { return kd::CProfileManager::Instance(); }
    std::string SavesFile() const
    {
        std::ifstream in(m_Home.Path() + "/saves/saves.xml");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    qvtest::TempFolder m_Home;
    int m_Level = 1;
};

// GetProfile by name ignores letter case; SetCurrentProfile and DeleteProfile
// match exactly; a name in use may be created again and the earlier profile
// is the one found; index lookups past the end (-1 among them) give nil.
TEST_F(ProfileScripts, NamesAndIndicesFollowTheManagersRules)
{
    EXPECT_TRUE(Run(R"lua(
        local ann = pm.CreateProfile("Ann", false)
        test.eq(pm.GetCurrentProfile(), nil, "makeCurrent false selects nothing")
        local twin = pm.CreateProfile("Ann", false)
        test.eq(pm.EnumProfiles(), 2, "a name in use is accepted")
        ann.SetVariableValue("which", 1)
        test.eq(pm.GetProfile("aNN").GetGUID().c_str(), ann.GetGUID().c_str(), "case-insensitive, the earlier one")

        pm.SetCurrentProfile("ann")
        test.eq(pm.GetCurrentProfile(), nil, "SetCurrentProfile matches exactly")
        pm.DeleteProfile("ANN")
        test.eq(pm.EnumProfiles(), 2, "DeleteProfile matches exactly")

        pm.SetCurrentProfile(1)
        test.eq(pm.GetCurrentProfile().GetGUID().c_str(), twin.GetGUID().c_str(), "by index")
        pm.SetCurrentProfile(5)
        test.eq(pm.GetCurrentProfile().GetGUID().c_str(), twin.GetGUID().c_str(), "past the end: no change")
        test.cases({{"count", pm.EnumProfiles()}, {"minus one", -1}}, function(c)
            test.eq(pm.GetProfile(c[2]), nil, c[1])
        end)

        local bob = pm.CreateProfile("Bob", true)
        test.eq(pm.GetCurrentProfile().GetName().c_str(), "Bob", "makeCurrent true selects the new one")
        test.eq(bob.IsShow(), true, "created profiles show bubble help")
        test.eq(bob.GetLastPlayedDifficultyLevelId().c_str(), "", "created profiles played nothing")
        test.eq(#bob.GetGUID().c_str() > 0, true, "created profiles get a GUID")
        pm.DeleteProfile("Bob")
        test.eq(pm.GetCurrentProfile(), nil, "deleting the current profile leaves none current")
        test.eq(pm.EnumProfiles(), 2)
    )lua"));
}

// Deleting a profile the current profile merely shares a name with leaves the
// current one selected: the current profile goes only when it is removed.
TEST_F(ProfileScripts, DeletingANamesakeKeepsTheCurrentProfile)
{
    EXPECT_TRUE(Run(R"lua(
        pm.CreateProfile("Cat", false)
        local second = pm.CreateProfile("Cat", true)
        local guid = second.GetGUID().c_str()
        pm.DeleteProfile("Cat")
        test.eq(pm.EnumProfiles(), 1)
        test.eq(pm.GetCurrentProfile().GetGUID().c_str(), guid, "the survivor stays current")
    )lua"));
}

// Records handed out const are read-only: GetProfile's profile answers only
// its const methods, GetCampaign by index gives a record whose members cannot
// be assigned; the non-const lookups give writable records.
TEST_F(ProfileScripts, ConstResultsAreReadOnly)
{
    EXPECT_TRUE(Run(R"lua(
        local p = pm.CreateProfile("Dee", true)
        p.AddCampaign(kd.CampaignInfo("First steps", 4.5, "guid-1"))
        local ro = pm.GetProfile(0)
        test.expect_report("Can't match method to call", function() return ro.GetCampaign("First steps") end)
        test.expect_report("Can't match method to call", function() ro.SetShow(false) end)
        test.eq(ro.EnumCampaigns(), 1, "const methods answer")
        local first = ro.GetCampaign(0)
        test.eq(first.Rating, 4.5)
        test.expect_report("const object", function() first.Rating = 1 end)
        test.eq(first.Rating, 4.5, "unchanged")
        test.eq(ro.GetCampaign(1), nil, "past the end")

        local rw = pm.GetCurrentProfile().GetCampaign("First steps")
        rw.Rating = 2
        test.eq(pm.GetProfile(0).GetCampaign(0).Rating, 2, "the writable record is the stored one")
        test.eq(p.GetCampaignByGUID("guid-1").Id.c_str(), "First steps")
        test.eq(p.GetCampaignByGUID("GUID-1"), nil, "GUIDs match exactly")
        test.expect_report("can't convert a variable to assign", function() rw.Rating = "high" end)
        test.eq(rw.Rating, 2)
    )lua"));
}

// AddCampaign stores a copy; difficulty records are found by exact id or by
// index, their counts and time read through properties.
TEST_F(ProfileScripts, CampaignRecordsAreCopiedAndSearched)
{
    kd::CProfile* p = Profiles().CreateProfile(L"Eve", true);
    ASSERT_TRUE(Run(R"lua(
        info = kd.CampaignInfo("Lake", 3, "guid-lake")
        test.eq(info.EnumDifficultyLevels(), 0)
        test.eq(info.GetDifficultyLevel(0), nil)
        pm.GetCurrentProfile().AddCampaign(info)
        info.Rating = 5
        test.eq(pm.GetCurrentProfile().GetCampaign("Lake").Rating, 3, "a copy was stored")
    )lua"));
    kd::DifficultyLevelInfo hard;
    hard.Id = "Hard";
    hard.PointNumber = 1200;
    hard.CurrentLevel = 4;
    hard.LastGD.tm_year = 126;
    p->GetCampaign("Lake")->AddDifficultyLevel(hard);
    EXPECT_TRUE(Run(R"lua(
        local lake = pm.GetCurrentProfile().GetCampaign("Lake")
        test.eq(lake.EnumDifficultyLevels(), 1)
        test.eq(lake.GetDifficultyLevel("hard"), nil, "ids match exactly")
        local level = lake.GetDifficultyLevel("Hard")
        test.eq(level.PointNumber, 1200)
        test.eq(level.CurrentLevel, 4)
        level.GemsColected = 9
        local ro = lake.GetDifficultyLevel(0)
        test.eq(ro.GemsColected, 9, "the same record by index")
        test.eq(ro.Id.c_str(), "Hard")
        test.expect_report("const object", function() ro.LifesCount = 2 end)
        test.eq(lake.GetDifficultyLevel(1), nil)
    )lua"));
    EXPECT_EQ(p->GetCampaign("Lake")->GetDifficultyLevel("Hard")->GemsColected, 9);
}

// A profile built by the constructor is blank: no GUID, "Normal" last played,
// bubble help on; SetName replaces the name.
TEST_F(ProfileScripts, ConstructedProfileIsBlank)
{
    EXPECT_TRUE(Run(R"lua(
        local p = kd.CProfile()
        test.eq(p.GetLastPlayedDifficultyLevelId().c_str(), "Normal")
        test.eq(p.GetGUID().c_str(), "")
        test.eq(p.GetName().c_str(), "")
        test.eq(p.IsShow(), true)
        test.eq(p.EnumCampaigns(), 0)
        p.SetName("Zoë")
        test.eq(p.GetName().c_str(), "Zoë")
        test.eq(pm.EnumProfiles(), 0, "not in the manager")
    )lua"));
}

// What a script does to the profiles reaches saves.xml through Save and comes
// back when the manager loads the file again.
TEST_F(ProfileScripts, SavedProfilesReloadNatively)
{
    ASSERT_TRUE(Run(R"lua(
        local p = pm.CreateProfile("Fay", true)
        p.SetVariableValue("tutorial_done", 1)
        p.SetShow(false)
        p.AddCampaign(kd.CampaignInfo("First steps", 4, "guid-first"))
        pm.CreateProfile("Gus", false)
        pm.Save()
    )lua"));
    EXPECT_NE(SavesFile().find("Fay"), std::string::npos) << SavesFile();
    Run("test.collect()");
    Profiles().Clear();
    Profiles().Load();
    ASSERT_EQ(Profiles().EnumProfiles(), 2u);
    const kd::CProfile* fay = Profiles().GetProfile(L"fay");
    ASSERT_NE(fay, nullptr);
    EXPECT_EQ(fay->GetVariableValue("tutorial_done"), 1);
    EXPECT_FALSE(fay->IsShow());
    ASSERT_EQ(fay->EnumCampaigns(), 1u);
    EXPECT_EQ(fay->GetCampaign(0u)->GUIDStr, "guid-first");
    ASSERT_NE(Profiles().GetCurrentProfile(), nullptr);
    EXPECT_EQ(Profiles().GetCurrentProfile()->GetName(), L"Fay");
}

// Lua objects of a deleted profile and of the records inside it are cleared:
// using them is reported, never a read of freed memory; other profiles' objects
// keep working.
TEST_F(ProfileScripts, ObjectsOfADeletedProfileAreCleared)
{
    EXPECT_TRUE(Run(R"lua(
        kept = pm.CreateProfile("Hal", true)
        kept.AddCampaign(kd.CampaignInfo("Lake", 1, "g"))
        keptCampaign = kept.GetCampaign("Lake")
        keptName = kept.GetName()
        local other = pm.CreateProfile("Ivy", false)
        holder = { deep = { deeper = { kept } } }
        closure = function() return keptCampaign end
        pm.DeleteProfile("Hal")
        -- The use is reported; what the script then gets is nothing (a call
        -- of nil fails in the script, caught here).
        local function use(f) return function() pcall(f) end end
        test.expect_report("destroyed object", use(function() return kept.GetGUID() end))
        test.expect_report("destroyed object", use(function() return holder.deep.deeper[1].EnumCampaigns() end))
        test.expect_report("destroyed object", use(function() return closure().EnumDifficultyLevels() end))
        test.expect_report("destroyed object", use(function() return keptName.c_str() end))
        test.eq(other.GetName().c_str(), "Ivy", "the other profile is untouched")
        kept, keptCampaign, keptName, holder, closure = nil
        test.collect()
    )lua"));
}

// The difficulty: its constants, a constructed object of its own holding 1,
// the singleton the game reads, and numbers and booleans as levels.
TEST_F(ProfileScripts, DifficultyLevels)
{
    EXPECT_TRUE(Run(R"lua(
        local D = kd.CDifficulty
        test.cases({{"DifficultyEasy", 0}, {"DifficultyNormal", 1}, {"DifficultyHard", 2}, {"DifficultyExpert", 3}},
            function(c) test.eq(D[c[1]], c[2], c[1]) end)
        local own = kd.CDifficulty()
        test.eq(own.GetDifficultyLevel(), 1)
        own.SetDifficultyLevel(3)
        local g = kd.g_Difficulty.Instance()
        test.cases({{2.9, 2}, {true, 1}, {0, 0}, {-0.5, 0}}, function(c)
            g.SetDifficultyLevel(c[1])
            test.eq(g.GetDifficultyLevel(), c[2], tostring(c[1]))
        end)
        g.SetDifficultyLevel(D.DifficultyHard)
    )lua"));
    EXPECT_EQ(kd::CDifficulty::Instance().GetDifficultyLevel(), 2) << "the singleton is the one the game reads";
    // A level without a name is refused (logged) and the current one stays.
    EXPECT_TRUE(Run(R"lua(
        local g = kd.g_Difficulty.Instance()
        g.SetDifficultyLevel(7)
        test.eq(g.GetDifficultyLevel(), 2)
    )lua"));
}

} // namespace
