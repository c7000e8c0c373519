// Where campaigns live and how they are loaded and saved: the stock list and
// index, the counters in the player's folder, new file names, the save
// sequence and everything that keeps a player's work from being lost.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "CampaignFixture.h"
#include "game/campaign/DataLimits.h"
#include "game/services/SaveFile.h"

using namespace campaigntest;
using kd::le::CCampaign;
using kd::le::CCampaigns;
using kd::le::CLevelEntry;

namespace {

/// A container written by hand (entries as given, no checks).
std::string WriteContainer(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries)
{
    qv::misc::CSimpleArchiveFSWriter w;
    for (const auto& e : entries)
        w.Add(W(e.first), e.second.data(), e.second.size());
    EXPECT_TRUE(w.Save(W(path)));
    return path;
}

std::string Header(const std::string& campaignAttributes, const std::string& levels)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<campaign " + campaignAttributes + " >\n" + levels +
           "</campaign>\n";
}

std::string LevelText(const std::string& script)
{
    kd::le::LevelData data;
    data.Script = script;
    return data.SaveToText();
}

} // namespace

class CampaignStorage : public CampaignTest
{
protected:
    CampaignStorage() { m_List.SetFolder(W(m_User)); }

    /// A one-level campaign added to the list and saved in the user folder.
    CCampaign& AddSavedCampaign(const std::string& script)
    {
        CCampaign c;
        c.AddLevel(MakeLevel("a", script));
        EXPECT_TRUE(m_List.AddCampaign(c, true));
        return *m_List.GetCampaign(m_List.EnumCampaigns() - 1);
    }

    CCampaigns m_List;
};

// A three-level campaign saved into a temp user folder and read back: files
// 1, 2, 3, freelevelfile 4, descriptions read lazily and again after ClearCache.
TEST_F(CampaignStorage, SavesAndReloadsACampaign)
{
    CCampaigns& list = m_List;
    EXPECT_TRUE(std::filesystem::is_directory(m_User));
    EXPECT_EQ(std::filesystem::status(m_User).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);

    CCampaign c;
    c.SetId("mine");
    c.AddLevel(MakeLevel("a", "x = 1", 4));
    c.AddLevel(MakeLevel("b", "x = 2", 5));
    c.AddLevel(MakeLevel("c", "x = 3", 6));
    ASSERT_TRUE(list.AddCampaign(c, true));
    CCampaign& saved = *list.GetCampaign(0);
    EXPECT_EQ(saved.GetFilePath(), User("000001.tpk"));
    EXPECT_EQ(saved.GetFreeLevelFile(), 4);
    EXPECT_EQ(saved.GetLevel(0)->GetFile(), L"1");
    EXPECT_EQ(saved.GetLevel(2)->GetFile(), L"3");
    EXPECT_FALSE(saved.IsModified());
    EXPECT_EQ(EntryNames(saved.GetFilePath()), "1 2 3 header");
    EXPECT_FALSE(std::filesystem::exists(saved.GetFilePath() + ".tmp"));

    CCampaign back;
    ASSERT_TRUE(back.Load(saved.GetFilePath(), false));
    EXPECT_EQ(back.GetId(), "mine");
    EXPECT_EQ(back.GetGUIDStr(), saved.GetGUIDStr());
    EXPECT_EQ(back.GetFreeLevelFile(), 4);
    EXPECT_EQ(back.GetBoardTemplate(), "standard");
    ASSERT_EQ(back.EnumLevels(), 3u);
    CLevelEntry& b = *back.GetLevel(1);
    EXPECT_EQ(b.GetId(), "b");
    EXPECT_EQ(b.GetName(), "$b");
    EXPECT_EQ(b.GetOwner(), &back);
    EXPECT_FALSE(b.IsLoaded());
    EXPECT_EQ(b.GetData().Script, "x = 2");
    EXPECT_EQ(b.GetData().Mwb, 5);
    EXPECT_TRUE(b.IsLoaded());
    EXPECT_EQ(b.GetNextUid(2), 1u);
    EXPECT_EQ(b.GetNextUid(2), 2u);

    // ClearCache keeps the light and counters, drops the rest, reads it again.
    b.GetData().Script = "changed in memory";
    back.ClearCache();
    EXPECT_FALSE(b.IsLoaded());
    EXPECT_EQ(b.GetData().Script, "x = 2");

    // Loading with levels reads every description at once.
    CCampaign all;
    ASSERT_TRUE(all.Load(saved.GetFilePath(), true));
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_TRUE(all.GetLevel(i)->IsLoaded());
    EXPECT_EQ(all.GetLevel(2)->GetData().Script, "x = 3");
}

TEST_F(CampaignStorage, SaveWritesOnlyWhatIsAskedAndCarriesEntriesOver)
{
    const std::string path = User("000005.tpk");
    std::filesystem::create_directories(m_User);
    CCampaign c;
    c.SetFilePath(path);
    c.AddLevel(MakeLevel("a", "one"));
    EXPECT_TRUE(c.Save(false)); // editable but not modified: nothing written
    EXPECT_FALSE(std::filesystem::exists(path));
    c.SetModified();
    c.RemFlags(CCampaign::FlagEditable);
    EXPECT_TRUE(c.Save(false)); // modified but not editable
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(c.Save(true));
    EXPECT_EQ(EntryNames(path), "1 header");

    // Thumbnails and unloaded levels are carried over from the old file; the
    // entries of a removed level are not.
    WriteContainer(path, {{"header", Header("freelevelfile=\"3\" flags=\"3\"",
                                            "<level id=\"a\" file=\"1\" />\n<level id=\"b\" file=\"2\" />\n")},
                          {"1", LevelText("one")},
                          {"1_thumbnail", "jpeg one"},
                          {"2", LevelText("two")},
                          {"2_thumbnail", "jpeg two"},
                          {"stray", "not listed"}});
    CCampaign d;
    ASSERT_TRUE(d.Load(path, false));
    d.RemoveLevel(d.GetLevel(0));
    d.AddLevel(MakeLevel("n", "new"));
    d.SetModified();
    ASSERT_TRUE(d.Save(false));
    const auto entries = ReadContainer(path);
    EXPECT_EQ(EntryNames(path), "2 2_thumbnail 3 header");
    EXPECT_EQ(entries[0].second, LevelText("two"));
    EXPECT_EQ(entries[1].second, "jpeg two");
    EXPECT_EQ(entries[2].second, LevelText("new"));
    EXPECT_EQ(d.GetFreeLevelFile(), 4);
}

// A save that fails part-way (the disk fills up) leaves the old campaign
// readable, reports the failure and keeps the modified mark.
TEST_F(CampaignStorage, FailedSaveKeepsTheOldCampaign)
{
    CCampaigns& list = m_List;
    CCampaign& saved = AddSavedCampaign("first");
    const std::string before = qvtest::TempFolder::Read(saved.GetFilePath());

    saved.GetLevel(0)->GetData().Script = "edited";
    saved.AddLevel(MakeLevel("b", "second"));
    saved.SetModified();
    size_t writes = 0;
    qv::misc::CSimpleArchiveFSWriter::SetWriteHook([&](size_t) { return writes++ < 1; });
    qvtest::CLogCapture log;
    EXPECT_FALSE(saved.Save(false));
    qv::misc::CSimpleArchiveFSWriter::SetWriteHook(nullptr);
    EXPECT_EQ(log.Count("not saved"), 1);
    EXPECT_TRUE(saved.IsModified());
    EXPECT_TRUE(saved.GetLevel(1)->GetFile().empty()); // its number was not used up
    EXPECT_EQ(saved.GetFreeLevelFile(), 2);
    EXPECT_EQ(qvtest::TempFolder::Read(saved.GetFilePath()), before);
    CCampaign old;
    ASSERT_TRUE(old.Load(saved.GetFilePath(), true));
    EXPECT_EQ(old.EnumLevels(), 1u);
    EXPECT_EQ(old.GetLevel(0)->GetData().Script, "first");

    // The list reports it too; the next save succeeds.
    qv::misc::CSimpleArchiveFSWriter::SetWriteHook([](size_t) { return false; });
    EXPECT_FALSE(list.Save());
    qv::misc::CSimpleArchiveFSWriter::SetWriteHook(nullptr);
    EXPECT_TRUE(list.Save());
    EXPECT_FALSE(saved.IsModified());
    EXPECT_EQ(EntryNames(saved.GetFilePath()), "1 2 header");
}

// A level whose description cannot be read is never replaced by an empty
// one: it stays unloaded with an error mark and the save is refused.
TEST_F(CampaignStorage, UnreadableLevelRefusesTheSave)
{
    std::filesystem::create_directories(m_User);
    const std::string path = User("000001.tpk");
    WriteContainer(path, {{"header", Header("flags=\"3\"", "<level id=\"a\" file=\"1\" />\n<level id=\"b\" file=\"2\" />\n")},
                          {"1", LevelText("one")},
                          {"2", LevelText("two")}});
    DamageEntry(path, "2");
    const std::string before = qvtest::TempFolder::Read(path);
    const std::string damagedPath = User("000002.tpk");

    CCampaign c;
    ASSERT_TRUE(c.Load(path, false));
    qvtest::CLogCapture log;
    CLevelEntry& broken = *c.GetLevel(1);
    EXPECT_EQ(broken.GetData().Script, ""); // the body does not inflate
    EXPECT_FALSE(broken.IsLoaded());
    EXPECT_TRUE(broken.HasReadError());
    EXPECT_EQ(log.Count("cannot be read"), 1);

    c.GetLevel(0)->GetData().Script = "edited";
    c.SetModified();
    EXPECT_FALSE(c.Save(false));
    EXPECT_TRUE(c.IsModified());
    EXPECT_EQ(qvtest::TempFolder::Read(path), before);

    // An entry missing from the container altogether refuses it the same way.
    WriteContainer(damagedPath, {{"header", Header("flags=\"3\"", "<level id=\"a\" file=\"7\" />\n")}});
    CCampaign missing;
    ASSERT_TRUE(missing.Load(damagedPath, false));
    missing.SetModified();
    EXPECT_FALSE(missing.Save(false));
    EXPECT_TRUE(missing.GetLevel(0)->HasReadError());
    EXPECT_EQ(EntryNames(damagedPath), "header");
}

// A shared campaign may list any number of levels: past what a campaign
// holds, the header is refused before it is parsed, with a log line.
TEST_F(CampaignStorage, HeadersPastTheLimitsOfACampaignAreRefused)
{
    std::filesystem::create_directories(m_User);
    auto levels = [](size_t count) {
        std::string text;
        for (size_t i = 1; i <= count; ++i)
            text += "<level id=\"l" + std::to_string(i) + "\" file=\"" + std::to_string(i) + "\" />\n";
        return text;
    };
    std::string attributes;
    for (size_t i = 0; i < kd::le::CampaignHeaderLimits.MaxAttributes; ++i)
        attributes += " a" + std::to_string(i) + "=\"1\"";
    const size_t most = kd::le::MaxCampaignLevels;
    struct Case
    {
        const char* Name;
        std::string Header;
        size_t Levels;       // when it loads
        const char* Refusal; // null: it loads
    } cases[] = {
        {"as many levels as a campaign holds", Header("flags=\"3\"", levels(most)), most, nullptr},
        {"one more", Header("flags=\"3\"", levels(most + 1)), 0, "holds more than 1001 elements"},
        {"a level with too many attributes", Header("flags=\"3\"", "<level id=\"a\"" + attributes + "/>\n"), 0,
         "holds an element with more than 64 attributes"},
        {"a name too long", Header("flags=\"3\"", "<level id=\"a\" name=\"" + std::string(5000, 'n') + "\"/>\n"), 0,
         "holds an attribute value longer than 4096 bytes"},
    };
    for (const Case& c : cases)
    {
        const std::string path = User("000001.tpk");
        WriteContainer(path, {{"header", c.Header}});
        CCampaign campaign;
        qvtest::CLogCapture log;
        EXPECT_EQ(c.Refusal == nullptr, campaign.Load(path, false)) << c.Name;
        EXPECT_EQ(c.Levels, campaign.EnumLevels()) << c.Name;
        if (c.Refusal)
        {
            EXPECT_EQ(log.Count("the header of campaign " + path + " " + c.Refusal + "; it is refused"), 1) << c.Name;
        }
    }
}

// Entry names from a header never choose anything outside the container: a
// level with a foreign or duplicate name is renumbered at the next save.
TEST_F(CampaignStorage, ForeignAndDuplicateEntryNamesAreRenumbered)
{
    std::filesystem::create_directories(m_User);
    const std::string path = User("000001.tpk");
    WriteContainer(path, {{"header", Header("flags=\"3\" freelevelfile=\"2\"",
                                            "<level id=\"a\" file=\"../../evil\" />\n"
                                            "<level id=\"b\" file=\"2\" />\n"
                                            "<level id=\"c\" file=\"2\" />\n")},
                          {"../../evil", LevelText("evil")},
                          {"../../evil_thumbnail", "thumb"},
                          {"2", LevelText("two")}});
    CCampaign c;
    qvtest::CLogCapture log;
    ASSERT_TRUE(c.Load(path, false));
    EXPECT_EQ(log.Count("not a plain number"), 1);
    c.SetModified();
    ASSERT_TRUE(c.Save(false));
    EXPECT_EQ(c.GetLevel(0)->GetFile(), L"3");
    EXPECT_EQ(c.GetLevel(1)->GetFile(), L"2");
    EXPECT_EQ(c.GetLevel(2)->GetFile(), L"4");
    EXPECT_EQ(EntryNames(path), "2 3 3_thumbnail 4 header");
    const auto entries = ReadContainer(path);
    EXPECT_EQ(entries[1].second, LevelText("evil"));
    EXPECT_EQ(entries[3].second, LevelText("two"));
    EXPECT_FALSE(std::filesystem::exists(m_Root / "evil"));
    EXPECT_FALSE(std::filesystem::exists(m_Root / "user/evil"));
}

// A crafted header that gives two levels one entry name: the thumbnail stored
// under that name stays with the level that keeps the name and never becomes
// the renumbered level's own picture (a foreign name alike: the first level of
// it takes its thumbnail along). Each refusal is logged.
TEST_F(CampaignStorage, AThumbnailStoredUnderASharedNameStaysWithTheLevelThatKeepsIt)
{
    std::filesystem::create_directories(m_User);
    const std::string path = User("000001.tpk");
    WriteContainer(path, {{"header", Header("flags=\"3\" freelevelfile=\"3\"",
                                            "<level id=\"a\" file=\"1\" />\n"
                                            "<level id=\"b\" file=\"2\" />\n"
                                            "<level id=\"c\" file=\"2\" />\n"
                                            "<level id=\"d\" file=\"../t\" />\n"
                                            "<level id=\"e\" file=\"../t\" />\n")},
                          {"1", LevelText("one")},
                          {"1_thumbnail", "jpeg one"},
                          {"2", LevelText("two")},
                          {"2_thumbnail", "jpeg two"},
                          {"../t", LevelText("t")},
                          {"../t_thumbnail", "jpeg t"}});
    CCampaign c;
    ASSERT_TRUE(c.Load(path, false));
    c.SetModified();
    qvtest::CLogCapture log;
    ASSERT_TRUE(c.Save(false));
    const wchar_t* const files[] = {L"1", L"2", L"3", L"4", L"5"};
    for (unsigned i = 0; i < 5; ++i)
        EXPECT_EQ(c.GetLevel(i)->GetFile(), files[i]) << i;
    EXPECT_EQ(EntryNames(path), "1 1_thumbnail 2 2_thumbnail 3 4 4_thumbnail 5 header");
    for (const auto& entry : ReadContainer(path))
    {
        if (entry.first == "2_thumbnail")
        {
            EXPECT_EQ(entry.second, "jpeg two");
        }
        else if (entry.first == "4_thumbnail")
        {
            EXPECT_EQ(entry.second, "jpeg t");
        }
    }
    EXPECT_EQ(log.Count("level \"c\" shares the entry name \"2\" with an earlier level"), 1);
    EXPECT_EQ(log.Count("level \"e\" shares the entry name \"../t\" with an earlier level"), 1);
}

TEST_F(CampaignStorage, LevelsNamedLikeTheContainersOwnEntriesAreRenumbered)
{
    // Level names a crafted header gives: the header's own entry and another
    // level's thumbnail. Saved under them, one entry would overwrite the other.
    std::filesystem::create_directories(m_User);
    const std::string path = User("000001.tpk");
    const std::string header = Header("flags=\"3\" freelevelfile=\"2\"",
                                      "<level id=\"x\" file=\"header\" />\n"
                                      "<level id=\"y\" file=\"1\" />\n"
                                      "<level id=\"z\" file=\"1_thumbnail\" />\n");
    WriteContainer(path, {{"header", header}, {"1", LevelText("one")}, {"1_thumbnail", "thumb"}});
    CCampaign c;
    qvtest::CLogCapture log;
    ASSERT_TRUE(c.Load(path, false));
    EXPECT_EQ(log.Count("not a plain number"), 2);
    c.SetModified();
    ASSERT_TRUE(c.Save(false));
    EXPECT_EQ(c.GetLevel(0)->GetFile(), L"2");
    EXPECT_EQ(c.GetLevel(1)->GetFile(), L"1");
    EXPECT_EQ(c.GetLevel(2)->GetFile(), L"3");
    EXPECT_EQ(EntryNames(path), "1 1_thumbnail 2 3 header");
    for (const auto& entry : ReadContainer(path))
    {
        if (entry.first == "1")
        {
            EXPECT_EQ(entry.second, LevelText("one"));
        }
        else if (entry.first == "1_thumbnail" || entry.first == "3")
        {
            EXPECT_EQ(entry.second, "thumb") << entry.first;
        }
        else if (entry.first == "2")
        {
            EXPECT_EQ(entry.second, header) << "level x kept the bytes it was read from";
        }
    }
    CCampaign back;
    ASSERT_TRUE(back.Load(path, false));
    ASSERT_EQ(back.EnumLevels(), 3u);
    EXPECT_EQ(back.GetLevel(1)->GetData().Script, "one");
}

TEST_F(CampaignStorage, MakeFilePathSkipsExistingFiles)
{
    CCampaigns& list = m_List;
    m_Root.Write(std::string(kUserFolder) + "/misc.xml",
                 "<?xml version=\"1.0\"?>\n<CampaignsInfo ucampaignid=\"3\" uidfilename=\"7\">\n</CampaignsInfo>\n");
    list.Load();
    EXPECT_EQ(list.GetUIdFileName(), 7);
    EXPECT_EQ(list.MakeFilePath(), User("000007.tpk"));
    EXPECT_EQ(list.GetUIdFileName(), 8);
    m_Root.Write(std::string(kUserFolder) + "/000008.tpk", "");
    std::filesystem::create_directories(User("000009.tpk"));
    EXPECT_EQ(list.MakeFilePath(), User("000010.tpk"));
    EXPECT_EQ(list.GetUIdFileName(), 11);

    CCampaigns stockOnly;
    EXPECT_EQ(stockOnly.MakeFilePath(), "properties/campaigns/000001.tpk");
}

// The stock index seeds the counters; they are written to, and read back
// from, the player's folder, since the stock folder of an installed game
// cannot be written.
TEST_F(CampaignStorage, CountersLiveInTheUserFolder)
{
    m_Root.Write("properties/campaigns/misc.xml",
                 "<?xml version=\"1.0\"?>\n<CampaignsInfo ucampaignid=\"5\" uidfilename=\"9\">\n</CampaignsInfo>\n");
    ::chmod(Stock("").c_str(), 0500);
    {
        CCampaigns list;
        list.SetFolder(W(m_User));
        list.Load();
        EXPECT_EQ(list.GetNextCampaignId(), 5);
        list.MakeFilePath();
        EXPECT_TRUE(list.Save());
        EXPECT_EQ(qvtest::TempFolder::Read(User("misc.xml")),
                  "<?xml version=\"1.0\"?>\n<CampaignsInfo ucampaignid=\"6\" uidfilename=\"10\">\n</CampaignsInfo>\n");
    }
    {
        CCampaigns list;
        list.SetFolder(W(m_User));
        list.Load();
        EXPECT_EQ(list.GetUCampaignId(), 6);
        EXPECT_EQ(list.GetUIdFileName(), 10);
    }
    ::chmod(Stock("").c_str(), 0700);
    EXPECT_NE(qvtest::TempFolder::Read(Stock("misc.xml")).find("uidfilename=\"9\""), std::string::npos);

    // A shipped index newer than the player's copy wins where it is higher.
    m_Root.Write("properties/campaigns/misc.xml",
                 "<?xml version=\"1.0\"?>\n<CampaignsInfo ucampaignid=\"2\" uidfilename=\"40\">\n</CampaignsInfo>\n");
    CCampaigns list;
    list.SetFolder(W(m_User));
    list.Load();
    EXPECT_EQ(list.GetUCampaignId(), 6);
    EXPECT_EQ(list.GetUIdFileName(), 40);
}

TEST_F(CampaignStorage, StockListNamesCampaigns)
{
    const std::string header = Header("id=\"stock\" flags=\"4\"", "<level id=\"s1\" file=\"1\" />\n");
    WriteContainer(Stock("a.tpk"), {{"header", header}, {"1", LevelText("s")}});
    WriteContainer(Stock("c.tpk"), {{"header", header}});
    WriteContainer(Stock("noheader.tpk"), {{"1", LevelText("s")}});
    m_Root.Write("properties/campaigns/broken.tpk", "not a container");
    m_Root.Write("properties/campaigns/list.txt",
                 "a.tpk b.txt\r\nc.tpk\n missing.tpk broken.tpk noheader.tpk ../a.tpk " + std::string(130, 'x') +
                     ".tpk\n" + std::string(1, '\0') + " a.tpk");
    CCampaigns& list = m_List;
    qvtest::CLogCapture log;
    list.Load();
    ASSERT_EQ(list.EnumCampaigns(), 2u);
    EXPECT_EQ(list.GetCampaign(0)->GetFilePath(), "properties/campaigns/a.tpk");
    EXPECT_EQ(list.GetCampaign(1)->GetFilePath(), "properties/campaigns/c.tpk");
    EXPECT_EQ(list.GetCampaign(0)->GetLevel(0)->GetData().Script, "s");
    EXPECT_EQ(log.Count("is not a campaign file name"), 2);
    EXPECT_EQ(log.Count("no readable header"), 1);
    EXPECT_EQ(log.Count("broken.tpk refused"), 1);
    EXPECT_EQ(list.GetCampaign(2), nullptr);
    list.Load(); // once per list
    EXPECT_EQ(list.EnumCampaigns(), 2u);
}

// The XML reader passes over a raw "<" or "&"; a header holding one is not
// well-formed and its file is refused with the damaged-header line, while
// references and comments read as before.
TEST_F(CampaignStorage, HeaderThatIsNotWellFormedXmlIsRefused)
{
    struct Case
    {
        const char* attributes;
        bool read;
    };
    const Case cases[] = {
        {"id=\"Bricks & balls\"", false},
        {"id=\"a <b> c\"", false},
        {"id='x<y'", false},
        {"id=\"&nbsp;\"", false},
        {"id=\"&#;\"", false},
        {"id=\"&amp; &lt;&gt;&quot;&apos; &#x41; &#65;\"", true},
        {"id=\"a > b\" bonus_brick_template=\"'\"", true},
    };
    std::filesystem::create_directories(m_User);
    const std::string path = User("000001.tpk");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.attributes);
        WriteContainer(path, {{"header", Header(c.attributes, "<level id=\"a\" file=\"1\" />\n")}, {"1", LevelText("s")}});
        CCampaign campaign;
        qvtest::CLogCapture log;
        EXPECT_EQ(campaign.Load(path, false), c.read);
        EXPECT_EQ(log.Count("the header is damaged"), c.read ? 0 : 1);
        EXPECT_EQ(campaign.EnumLevels(), c.read ? 1u : 0u);
    }
    // A stray "&" in text, and comments that may hold one.
    const std::string text[][2] = {
        {"<campaign id=\"t\">a & b<level id=\"a\" file=\"1\" /></campaign>", "0"},
        {"<campaign id=\"t\"><!-- a & <b> --><level id=\"a\" file=\"1\" /></campaign>", "1"},
        {"<campaign id=\"t\"><!-- a & b <level id=\"a\" file=\"1\" /></campaign>", "0"},
    };
    for (const auto& t : text)
    {
        SCOPED_TRACE(t[0]);
        WriteContainer(path, {{"header", "<?xml version=\"1.0\"?>\n" + t[0]}, {"1", LevelText("s")}});
        CCampaign campaign;
        qvtest::CLogCapture log;
        EXPECT_EQ(campaign.Load(path, false), t[1] == "1");
        EXPECT_EQ(log.Count("the header is damaged"), t[1] == "1" ? 0 : 1);
    }
}

TEST_F(CampaignStorage, RemovingAndAddingCampaigns)
{
    CCampaigns& list = m_List;
    CCampaign& first = AddSavedCampaign("kept level");
    EXPECT_TRUE(list.AddCampaign(first, true)); // a list element: nothing happens
    EXPECT_EQ(list.EnumCampaigns(), 1u);

    // An outside copy of a listed campaign, with the same path: a file of its
    // own, with the levels it had, even though they were never loaded.
    CCampaign loaded;
    ASSERT_TRUE(loaded.Load(first.GetFilePath(), false));
    ASSERT_TRUE(list.AddCampaign(loaded, true));
    ASSERT_EQ(list.EnumCampaigns(), 2u);
    CCampaign& copy = *list.GetCampaign(1);
    EXPECT_EQ(copy.GetGUIDStr(), first.GetGUIDStr());
    EXPECT_NE(copy.GetFilePath(), first.GetFilePath());
    EXPECT_EQ(list.GetCampaignIndex(&copy), 1);
    EXPECT_EQ(list.GetCampaignIndex(&loaded), -1);
    CCampaign reread;
    ASSERT_TRUE(reread.Load(copy.GetFilePath(), false));
    EXPECT_EQ(reread.GetLevel(0)->GetData().Script, "kept level");

    // A copy without a path and save false: a fresh path, nothing written.
    CCampaign fresh;
    ASSERT_TRUE(list.AddCampaign(fresh, false));
    EXPECT_EQ(list.GetCampaign(2)->GetFilePath(), User("000003.tpk"));
    EXPECT_FALSE(std::filesystem::exists(User("000003.tpk")));

    // A campaign that can not be deleted is kept with its file.
    first.AddFlags(CCampaign::FlagCanNotBeDelete);
    const std::string firstPath = first.GetFilePath();
    qvtest::CLogCapture log;
    EXPECT_FALSE(list.RemoveCampaign(first));
    EXPECT_EQ(log.Count("can not be deleted"), 1);
    EXPECT_EQ(list.EnumCampaigns(), 3u);
    EXPECT_TRUE(std::filesystem::exists(firstPath));

    // Removing by guid takes the first match and deletes its own file only.
    first.RemFlags(CCampaign::FlagCanNotBeDelete);
    const std::string copyPath = copy.GetFilePath();
    EXPECT_TRUE(list.RemoveCampaign(first.GetGUIDStr()));
    EXPECT_FALSE(std::filesystem::exists(firstPath));
    EXPECT_TRUE(std::filesystem::exists(copyPath));
    EXPECT_EQ(list.GetCampaignByGUID(loaded.GetGUIDStr()), list.GetCampaign(0));
    EXPECT_FALSE(list.RemoveCampaign("no such guid"));
}

TEST_F(CampaignStorage, ClearCacheNeverDropsUnsavedWork)
{
    CCampaigns& list = m_List;
    CCampaign& saved = AddSavedCampaign("saved");
    saved.GetLevel(0)->GetData().Script = "unsaved edit";
    saved.SetModified();
    list.ClearCache();
    EXPECT_EQ(saved.GetLevel(0)->GetData().Script, "unsaved edit");
    ASSERT_TRUE(saved.Save(false));
    list.ClearCache();
    EXPECT_FALSE(saved.GetLevel(0)->IsLoaded());
    EXPECT_EQ(saved.GetLevel(0)->GetData().Script, "unsaved edit");

    // A level that was never stored keeps its description too.
    CLevelEntry* added = saved.AddLevel(MakeLevel("b", "only in memory"));
    added->ClearCache();
    EXPECT_EQ(added->GetData().Script, "only in memory");
}

TEST_F(CampaignStorage, LevelOrderEditing)
{
    CCampaign c;
    CLevelEntry* a = c.AddLevel(MakeLevel("a", ""));
    c.AddLevel(MakeLevel("b", ""));
    CLevelEntry* last = c.AddLevel(MakeLevel("c", ""));
    c.MoveLevel(a, true);    // first, earlier: nothing
    c.MoveLevel(last, false); // last, later: nothing
    EXPECT_EQ(c.GetLevel(0)->GetId(), "a");
    EXPECT_EQ(c.GetLevel(2)->GetId(), "c");
    c.MoveLevel(a, false);
    EXPECT_EQ(c.GetLevel(0)->GetId(), "b");
    EXPECT_EQ(c.GetLevel(1)->GetId(), "a");
    EXPECT_EQ(c.GetLevel(1)->GetOwner(), &c);
    EXPECT_EQ(c.GetLevelIndex(last), 2);
    EXPECT_EQ(c.GetLevelIndex(nullptr), -1);
    c.RemoveLevel(c.GetLevel(1));
    EXPECT_EQ(c.EnumLevels(), 2u);
    EXPECT_EQ(c.GetLevel(2), nullptr);

    CCampaign copy(c);
    EXPECT_EQ(copy.GetLevel(0)->GetOwner(), &copy);
    EXPECT_EQ(copy.GetBallTemplate(), "standard");
}

TEST_F(CampaignStorage, ImportsAPlainXmlCampaign)
{
    m_Root.Write("import/my.xml.campaign.xml",
                 "<?xml version=\"1.0\"?>\n<campaign id=\"imported\" freelevelfile=\"1\">"
                 "<level id=\"l1\" name=\"One\" background=\"bg\" script=\"y = 2\" mwb=\"7\"/></campaign>");
    CCampaign c;
    ASSERT_TRUE(c.ImportXml("import/my.xml.campaign.xml"));
    EXPECT_EQ(c.GetFilePath(), "import/my.xml.campaign.tpk");
    ASSERT_EQ(c.EnumLevels(), 1u);
    EXPECT_TRUE(c.GetLevel(0)->IsLoaded());
    EXPECT_EQ(c.GetLevel(0)->GetName(), "One");
    EXPECT_EQ(c.GetLevel(0)->GetData().Script, "y = 2");
    EXPECT_EQ(c.GetLevel(0)->GetData().Mwb, 7);

    m_Root.Write("import/none.xml", "<?xml version=\"1.0\"?>\n<other/>");
    CCampaign none;
    EXPECT_FALSE(none.ImportXml("import/none.xml"));
    EXPECT_EQ(none.EnumLevels(), 0u);
}
