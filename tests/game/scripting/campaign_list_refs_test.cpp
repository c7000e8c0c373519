// What the game's main script holds of the campaign list, played through the
// real game on the shipped data set: a campaign of the player's own (a real
// container with two levels, the first with a thumbnail of its own) joins the
// list, the script takes it (by index, by GUID), its file path, a level's
// thumbnail or both levels' thumbnails, and the campaign or its thumbnails
// go. Every later use of each thing held is one destroyed-object report,
// never a read of freed memory (the test build runs under AddressSanitizer),
// and the game goes on with its list.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../RealGameRun.h"
#include "../e2e/UserCampaignFile.h"
#include "game/campaign/Campaign.h"
#include "qv/lua/Lua.h"
#include "qv/lua/qvbind/Bind.h"
#include "support/ErrorReports.h"

namespace {

struct Case
{
    const char* Take;  ///< sets `held`, a list of what is held (and may use `c`, the campaign in the list)
    const char* Class; ///< the class the report names
    const char* Use;   ///< a method of each thing held, called as a script would
    const char* Going; ///< what goes
    size_t Held;       ///< the number of things held
};

TEST(CampaignListReferences, WhatAScriptHoldsOfAGoneCampaignOrThumbnailIsADestroyedObject)
{
    const Case takes[] = {
        {"held = {list.GetCampaign(list.EnumCampaigns() - 1)}", "kd.le.CCampaign", "EnumLevels", "", 1},
        {"held = {list.GetCampaignByGUID(guid)}", "kd.le.CCampaign", "EnumLevels", "", 1},
        {"held = {list.GetCampaignByGUID(guid).GetFilePath()}", "std.string", "c_str", "", 1},
        {"c.LoadLevelsThumbnails() held = {c.GetLevelThumbnail(0)}", "qv.graphics.CTexture", "GetWidth", "", 1},
        // The thumbnails go together: each one held goes.
        {"c.LoadLevelsThumbnails() held = {c.GetLevelThumbnail(0), c.GetLevelThumbnail(1)}", "qv.graphics.CTexture",
         "GetWidth", "", 2},
    };
    const char* const removals[] = {"list.RemoveCampaign(guid)", "list.RemoveCampaign(list.GetCampaignByGUID(guid))"};
    std::vector<Case> cases;
    for (const Case& take : takes)
        for (const char* removal : removals)
            cases.push_back({take.Take, take.Class, take.Use, removal, take.Held});
    // Emptying the list's thumbnails (here read again at once) takes the
    // thumbnails only: the campaign stays.
    for (const Case& take : {takes[3], takes[4]})
        cases.push_back({take.Take, take.Class, take.Use,
                         "list.ClearCache() c.LoadLevelsThumbnails() assert(c.EnumLevels() == 2)", take.Held});

    struct Outcome
    {
        std::string Code, Reports;
        size_t Destroyed, Held;
        bool Ran;
    };
    std::vector<Outcome> outcomes;
    unsigned stock = 0, after = 0;
    std::string thumbnailWidth;
    std::vector<std::string> problems;
    ASSERT_NO_FATAL_FAILURE(gametest::RunRealGame(
        [&]() {
            qv::lua::CLua* lua = qv::lua::CLua::GetLua("main");
            ASSERT_NE(lua, nullptr);
            kd::le::CCampaigns& list = kd::le::CCampaigns::Instance();
            stock = list.EnumCampaigns();
            gametest::UserCampaignFile own;
            own.Levels = 2;
            const std::string file = std::string(std::getenv("XDG_DATA_HOME")) + "/campaigns/refs.tpk";
            ErrorReports reports;
            for (const Case& c : cases)
            {
                ASSERT_TRUE(own.Write(file));
                const std::string code =
                    "local list = kd.le.g_Campaigns.Instance()\nlocal guid = '" + own.Guid +
                    "'\nlocal mine = kd.le.CCampaign()\nassert(mine.Load('" + file +
                    "', false))\nlist.AddCampaign(mine, false)\nlocal c = list.GetCampaignByGUID(guid)\nlocal held\n" +
                    c.Take + "\nassert(#held == " + std::to_string(c.Held) + ")\n" + c.Going +
                    "\nfor _, h in ipairs(held) do local use = h." + c.Use + " if use then use() end end\n" +
                    "if list.GetCampaignByGUID(guid) then list.RemoveCampaign(guid) end";
                reports.Texts.clear();
                const bool ran = lua->Run(code);
                const std::string destroyed = std::string("Attempt to use a destroyed object of class ") + c.Class;
                outcomes.push_back({code, reports.Joined(), reports.Count(destroyed), c.Held, ran});
            }
            // A thumbnail held while its campaign and the list keep it is the texture itself.
            ASSERT_TRUE(own.Write(file));
            reports.Texts.clear();
            lua->Run("local list = kd.le.g_Campaigns.Instance()\nlocal mine = kd.le.CCampaign()\nmine.Load('" + file +
                     "', false)\nlist.AddCampaign(mine, false)\nlocal c = list.GetCampaignByGUID('" + own.Guid +
                     "')\nc.LoadLevelsThumbnails()\nlocal t = c.GetLevelThumbnail(0)\nlist.Save()\n"
                     "thumbnail_width = tostring(t.GetWidth()) .. ' ' .. c.GetFilePath().c_str()\nlist.RemoveCampaign(c)");
            lua_State* L = lua->GetLuaState();
            lua_getglobal(L, "thumbnail_width");
            thumbnailWidth = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
            lua_pop(L, 1);
            EXPECT_EQ(reports.Joined(), "");
            after = list.EnumCampaigns();
        },
        qv::diag::LogError, problems));

    ASSERT_EQ(outcomes.size(), 12u);
    for (const Outcome& o : outcomes)
    {
        EXPECT_TRUE(o.Ran) << o.Code << "\nreports: " << o.Reports;
        EXPECT_EQ(o.Destroyed, o.Held) << o.Code << "\nreports: " << o.Reports;
    }
    EXPECT_NE(thumbnailWidth.find("128 "), std::string::npos) << thumbnailWidth;
    EXPECT_GT(stock, 0u) << "the stock campaigns are listed";
    EXPECT_EQ(after, stock) << "the list is back to the stock campaigns";
}

} // namespace
