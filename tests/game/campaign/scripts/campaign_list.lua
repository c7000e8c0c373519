-- Lists, creates, edits, saves and removes campaigns through kd.le, as the
-- campaign editor screens do. The list starts empty (no stock campaigns).
local CCampaign = kd.le.CCampaign

test.eq(CCampaign.FlagPlayerRatingAviable, 1, "FlagPlayerRatingAviable")
test.eq(CCampaign.FlagEditable, 2, "FlagEditable")
test.eq(CCampaign.FlagCanNotBeDelete, 4, "FlagCanNotBeDelete")

local list = kd.le.g_Campaigns.Instance()
list.Load()
test.eq(list.EnumCampaigns(), 0, "no campaign yet")

-- A new campaign, edited before it joins the list.
local c = CCampaign()
c.SetId("Spring")
c.SetGUIDStr("guid-spring")
c.RemFlags(CCampaign.FlagPlayerRatingAviable)
c.AddFlags(CCampaign.FlagCanNotBeDelete)
test.eq(c.GetFlags(), CCampaign.FlagEditable + CCampaign.FlagCanNotBeDelete, "flags")
c.SetAverageRating(3.5)
test.eq(c.GetAverageRating(), 3.5, "rating")
c.SetMinVersion(1, 2)
local v = c.GetMinVersion()
test.eq(v.X * 10 + v.Y, 12, "min version")
c.SetBonusBrickTemplate("bonus_gold")
test.eq(c.EnumLevels(), 0, "levels")

-- Instance is one list: what one handle adds, the other sees. A list a
-- script makes is a separate, empty one.
list.AddCampaign(c, true)
test.eq(kd.le.g_Campaigns.Instance().EnumCampaigns(), 1, "the same list")
local own = kd.le.CCampaigns()
test.eq(own.EnumCampaigns(), 0, "a script's own list")
test.eq(own.GetCampaign(0), nil, "nothing in it")

local stored = list.GetCampaign(0)
test.eq(stored.GetId().c_str(), "Spring", "stored id")
test.eq(list.GetCampaign(list.EnumCampaigns()), nil, "index equal to the count")
test.eq(list.GetCampaignByGUID("guid-spring").GetId().c_str(), "Spring", "by guid")
test.eq(list.GetCampaignByGUID("no such guid"), nil, "unknown guid")
saved_path = stored.GetFilePath().c_str()
test.eq(string.sub(saved_path, -10), "000001.tpk", "first file name")

-- Save answers whether it worked.
stored.SetId("Spring 2")
test.eq(stored.Save(true), true, "saved")
test.eq(list.Save(), true, "list saved")

-- A second campaign that may be deleted; removal by object and by guid.
local d = CCampaign()
d.SetGUIDStr("guid-summer")
list.AddCampaign(d, true)
test.eq(list.EnumCampaigns(), 2, "two campaigns")
second_path = list.GetCampaign(1).GetFilePath().c_str()
test.eq(second_path ~= saved_path, true, "a fresh file per campaign")
list.RemoveCampaign(list.GetCampaign(1))
test.eq(list.EnumCampaigns(), 1, "removed by object")
list.RemoveCampaign("guid-spring")
test.eq(list.EnumCampaigns(), 1, "a campaign that can not be deleted stays")
list.GetCampaign(0).RemFlags(CCampaign.FlagCanNotBeDelete)
list.RemoveCampaign("guid-spring")
test.eq(list.EnumCampaigns(), 0, "removed by guid")

-- A path that cannot be written: Save answers false.
local lost = CCampaign()
lost.SetFilePath(saved_path .. "/no/such/folder/x.tpk")
test.eq(lost.Save(true), false, "save refused")
