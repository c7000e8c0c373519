// The kd.le namespace driven by Lua test scripts, as the menus and the
// campaign editor screens drive it: the campaign list, campaigns, brick
// descriptions, and the classes of the game's API it hands out.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <filesystem>

#include "LevelTestEnv.h"
#include "game/campaign/Campaign.h"
#include "game/campaign/CampaignLua.h"
#include "game/campaign/ObjectDescriptions.h"
#include "qv/lua/BindingFixture.h"
#include "qv/misc/StringUtils.h"
#include "support/TempFolder.h"

namespace {

const char* TemplateId(const kd::CBrickTemplate& t) { return t.GetId().c_str(); }
int Year(const std::tm& t) { return t.tm_year; }
int Month(const std::tm& t) { return t.tm_mon; }

} // namespace

class CampaignLua : public qvtest::BindingTest
{
protected:
    CampaignLua() : m_Cwd(m_Root.Path())
    {
        qv::misc::CGamePack::Reopen(nullptr);
        m_Root.Write("properties/campaigns/.keep", "");
        kd::le::RegisterLuaApi(Lua());
        // The game's API classes that kd.le hands out and takes, declared
        // here as far as the scripts use them (CTexture comes from the
        // engine's graphics pass).
        Declare([](qv::lua::CLua&) {
            using namespace qvbind;
            i::Namespace* ns = NewNamespace(nullptr);
            i::CCl<kd::CBrickTemplate>* t = Class<kd::CBrickTemplate>("CBrickTemplate");
            t->Method("GetId", &TemplateId);
            AddClass(ns, t);
            i::CCl<std::tm>* time = Class<std::tm>("Time");
            time->Constructor<>().Member("tm_year", &std::tm::tm_year).Member("tm_mon", &std::tm::tm_mon);
            time->Method("Year", &Year).Method("Month", &Month);
            AddClass(ns, time);
            CHost::GetDeclaringHost()->Insert(ns);
        });
    }

    /// Sets the global `name` to a reference to the object (not owned by Lua).
    template <class T>
    void SetGlobal(const char* name, T* object)
    {
        qvbind::CurrentHostScope scope(&Lua());
        qvbind::i::PushByPointer<T>(&Lua(), L(), object);
        lua_setglobal(L(), name);
    }

    std::string Global(const char* name)
    {
        lua_getglobal(L(), name);
        std::string value = lua_isstring(L(), -1) ? lua_tostring(L(), -1) : "";
        lua_pop(L(), 1);
        return value;
    }

    qvtest::TempFolder m_Root;
    qvtest::ScopedWorkingDirectory m_Cwd;
};

TEST_F(CampaignLua, ScriptListsCreatesSavesAndRemovesCampaigns)
{
    kd::le::CCampaigns& list = kd::le::CCampaigns::Instance();
    list.SetFolder(qv::misc::ConvertUtf8ToWide(m_Root / "user/properties/campaigns"));
    ASSERT_TRUE(RunScript("tests/game/campaign/scripts/campaign_list.lua"));

    EXPECT_EQ(list.EnumCampaigns(), 0u);
    const std::string saved = Global("saved_path");
    EXPECT_EQ(saved, m_Root / "user/properties/campaigns/000001.tpk");
    EXPECT_FALSE(std::filesystem::exists(saved)) << "removing a campaign deletes its file";
    EXPECT_FALSE(std::filesystem::exists(Global("second_path")));
}

TEST_F(CampaignLua, BrickPropertiesConvertOrReportAndKeepTheirValue)
{
    leveltest::BrickTemplates templates;
    kd::le::Brick brick;
    SetGlobal("brick", &brick);
    SetGlobal("red", &templates.Get("red"));
    ASSERT_TRUE(RunScript("tests/game/campaign/scripts/campaign_brick.lua"));
    EXPECT_EQ(brick.Template.get(), &templates.Get("red"));
    EXPECT_EQ(brick.Hp, 2);
}

TEST_F(CampaignLua, LastUpdateAndThumbnailsReachScriptsAsTheGameClasses)
{
    ASSERT_TRUE(Run(R"lua(
local c = kd.le.CCampaign()
local t = Time()
t.tm_year = 126
t.tm_mon = 4
c.SetLastUpdate(t)
local back = c.GetLastUpdate()
test.eq(back.Year(), 126, "year")
test.eq(back.Month(), 4, "month")
-- Without a container the thumbnails list stays empty: every index gives
-- the one empty texture.
c.LoadLevelsThumbnails()
test.eq(c.GetLevelThumbnail(0).GetWidth(), 0, "empty texture")
test.eq(c.GetFilePath().c_str(), "", "no path yet")
)lua"));
}

TEST_F(CampaignLua, RegisteringTwiceIsRefusedAndReported)
{
    kd::le::RegisterLuaApi(Lua());
    EXPECT_EQ(TakeReports().size(), 1u);
    ASSERT_TRUE(Run("test.eq(kd.le.CCampaign.FlagEditable, 2)"));
}

