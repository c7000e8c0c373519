/*
 * Checks how an XML list of surfaces, groups and images becomes one block of records, and how that
 * block is saved to and read back from a binary cache. The tests write an XML file and small PNGs
 * into a temporary folder, load them by relative path, then look images up by id and compare
 * frames, durations and maps. The fixture also records log messages, which the failure tests
 * compare. Later tests damage the cache, make its save fail or feed in malformed XML, and expect a
 * false return with no data left, or the earlier cache kept.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../misc/imagelib/ImageFixtures.h"
#include "qv/diag/Log.h"
#include "qv/graphics/TextureDeclarations.h"
#include "qv/misc/GamePack.h"
#include "qv/misc/SaveFile.h"
#include "support/SaveSteps.h"
#include "support/TempFolder.h"

using qv::graphics::CTextureDeclarations;
using qv::graphics::TexImageRecord;
using qv::misc::CSaveFile;
using qv::misc::SaveStep;

namespace {

// Makes a grey PNG of the given size with one byte per pixel. Only the size matters to these
// tests, since it is what grid images are measured from.
std::string Png(uint32_t w, uint32_t h)
{
    fixtures::PngSpec s;
    s.width = w;
    s.height = h;
    s.colorType = PNG_COLOR_TYPE_GRAY;
    s.rows.assign(h, std::vector<uint8_t>(w, 0x80));
    return fixtures::MakePng(s);
}

// The strip and grid surfaces declare sizes of 0 and 1 on purpose: the expected values below hold
// only if the real size is taken from the PNG. The closing lines matter too, because a later test
// searches for their exact text and indentation to insert another image.
const char* kXml = R"(<?xml version="1.0" encoding="utf-8"?>
<resources>
  <surfaces>
    <surface path="tex/strip.png" width="0" height="0"/>
    <surface path="tex/atlas.png" width="256" height="128"/>
    <surface path="tex/grid!nearest.png" width="1" height="1"/>
  </surfaces>
  <group id="gui" flags="load_on_demand">
    <image id="loop4" path="tex/strip.png" cols="4" rows="1" anim_type="loop"/>
    <image id="loop4d" path="tex/strip.png" cols="4" rows="1" anim_type="Loop" frame_delay="100"/>
    <image id="ping" path="tex/strip.png" cols="4" rows="1" anim_type="pingpong"/>
    <image id="bping" path="tex/strip.png" cols="4" rows="1" anim_type="backward pingpong"/>
    <image id="bloop" path="tex/strip.png" cols="4" rows="1" anim_type="backward loop"/>
    <group id="inner">
      <image id="grid" path="tex/grid!nearest.png" cols="2" rows="2" anim_type="loop" frame_delay="50, 60"/>
      <image id="part" path="tex/atlas.png"><part rect_x="10" rect_y="20" rect_w="30" rect_h="40"/></image>
      <image id="still" path="tex/strip.png" cols="1" rows="1"/>
      <image id="dup" path="tex/atlas.png"><part rect_x="0" rect_y="0" rect_w="1" rect_h="1"/></image>
      <image id="dup" path="tex/atlas.png"><part rect_x="0" rect_y="0" rect_w="2" rect_h="2"/></image>
    </group>
  </group>
</resources>
)";

// Member order counts: `cwd` is built from `tmp.Path()`, so `tmp` must be declared first, and it
// is destroyed last. The relative paths in the tests rely on this working directory.
struct TextureDeclarationsTest : ::testing::Test
{
    qvtest::TempFolder tmp;
    qvtest::ScopedWorkingDirectory cwd{tmp.Path()};
    std::vector<std::string> log;

    void SetUp() override
    {
        qv::misc::CGamePack::Reopen(nullptr);
        tmp.Write("tex/strip.png", Png(64, 16));
        tmp.Write("tex/grid!nearest.png", Png(32, 32));
        tmp.Write("tex/atlas.png", Png(8, 8)); // declared 256 x 128; parts use the declared size
        // The observer captures `this`, so TearDown has to clear it before the fixture is
        // destroyed. Messages are kept as "channel: text", the form the tests compare against.
        qv::diag::CLog::Instance().SetObserver(
            [this](const char* channel, int, const std::string& m) { log.push_back(std::string(channel) + ": " + m); });
    }
    void TearDown() override
    {
        // Cleared here as well as in the test, because a fatal assertion can leave a test early
        // while a hook still refers to its local variables.
        qv::misc::CSaveFile::SetStepHook(nullptr);
        qv::diag::CLog::Instance().SetObserver(nullptr);
    }

    // Looks up in two steps: the id gives an index record, which then gives the image record.
    // Returns null for an unknown id, so a test that dereferences the result relies on the id
    // being in its XML.
    const TexImageRecord* Image(const CTextureDeclarations& d, const char* id)
    {
        const auto* index = d.FindImage(qv::String<char, 88>(id));
        return index ? d.GetImage(*index) : nullptr;
    }
};

std::vector<int> Durations(const TexImageRecord* r)
{
    return std::vector<int>(r->Durations, r->Durations + r->DurationCount);
}
// The map has its own length, which can differ from the frame count: four frames played as a
// ping-pong give six entries.
std::vector<int> Map(const TexImageRecord* r)
{
    return std::vector<int>(r->FrameMap, r->FrameMap + r->MapLength);
}

} // namespace

TEST_F(TextureDeclarationsTest, BuildsRecordsFromXml)
{
    tmp.Write("properties/resources.xml", kXml);
    CTextureDeclarations d;
    ASSERT_TRUE(d.LoadXml("properties/resources.xml")) << (log.empty() ? "" : log.back());
    EXPECT_EQ(d.GetSurfaceCount(), 3u);
    EXPECT_EQ(d.GetGroupCount(), 2u);
    // The XML holds ten image elements, but the two with the id "dup" count as one.
    EXPECT_EQ(d.GetImageCount(), 9u);

    const TexImageRecord* loop4 = Image(d, "loop4");
    ASSERT_NE(loop4, nullptr);
    EXPECT_EQ(loop4->FrameCount, 4);
    // With no frame_delay, every frame has duration 0, and so does the total.
    EXPECT_EQ(Durations(loop4), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(Map(loop4), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(loop4->TotalDuration, 0);
    // The strip is 64 x 16 in its file, so four columns and one row give 64 / 4 = 16 by 16 / 1 =
    // 16.
    EXPECT_EQ(loop4->FrameWidth, 16);
    EXPECT_EQ(loop4->FrameHeight, 16);
    // Both arrays carry an end mark just past their used part: -1 after the durations and 255
    // after the map. The helpers stop at the counts, so the marks are checked here.
    EXPECT_EQ(loop4->Durations[4], -1);
    EXPECT_EQ(loop4->FrameMap[4], 255);
    EXPECT_EQ(loop4->Flags, 1u);
    // Frame 1 covers pixels 16 to 32 of 64, hence 0.25 to 0.5.
    EXPECT_FLOAT_EQ(loop4->Frames()[1].u1, 0.25f);
    EXPECT_FLOAT_EQ(loop4->Frames()[1].u2, 0.5f);

    const TexImageRecord* delayed = Image(d, "loop4d");
    EXPECT_EQ(Durations(delayed), (std::vector<int>{100, 100, 100, 100}));
    EXPECT_EQ(delayed->TotalDuration, 400);
    // A ping-pong does not repeat its two end frames, so n frames give 2n - 2 entries: 4 forward,
    // then 2 and 1 on the way back. The backward kind starts at the last frame instead.
    EXPECT_EQ(Map(Image(d, "ping")), (std::vector<int>{0, 1, 2, 3, 2, 1}));
    EXPECT_EQ(Map(Image(d, "bping")), (std::vector<int>{3, 2, 1, 0, 1, 2}));
    EXPECT_EQ(Map(Image(d, "bloop")), (std::vector<int>{3, 2, 1, 0}));

    const TexImageRecord* grid = Image(d, "grid");
    // Two delays are given for four frames. The last one fills the remaining frames, so the total
    // is 50 + 3 * 60 = 230.
    EXPECT_EQ(Durations(grid), (std::vector<int>{50, 60, 60, 60}));
    EXPECT_EQ(grid->TotalDuration, 230);
    EXPECT_EQ(grid->Flags, 0u); // the inner group's own flags
    // An image record refers to its surface by offset within the block, not by index, so the
    // offset is converted before the surface is fetched.
    const auto* gridSurface = d.GetSurface(uint32_t(d.SurfaceIndexOfOffset(grid->Surface)));
    EXPECT_STREQ(gridSurface->Path.c_str(), "tex/grid!nearest.png");
    EXPECT_EQ(gridSurface->Flags, 16);
    EXPECT_EQ(gridSurface->Width, 32);

    const TexImageRecord* part = Image(d, "part");
    ASSERT_EQ(part->FrameCount, 1);
    // The part is divided by the declared 256 x 128, not the 8 x 8 file: 10 / 256, 20 / 128, (10 +
    // 30) / 256 and (20 + 40) / 128.
    EXPECT_FLOAT_EQ(part->Frames()[0].u1, 0.0390625f);
    EXPECT_FLOAT_EQ(part->Frames()[0].v1, 0.15625f);
    EXPECT_FLOAT_EQ(part->Frames()[0].u2, 0.15625f);
    EXPECT_FLOAT_EQ(part->Frames()[0].v2, 0.46875f);
    EXPECT_EQ(part->FrameWidth, 30);
    EXPECT_EQ(part->FrameHeight, 40);

    const TexImageRecord* still = Image(d, "still");
    EXPECT_EQ(still->FrameCount, 1);
    EXPECT_FLOAT_EQ(still->Frames()[0].u2, 1.0f);
    EXPECT_EQ(still->FrameWidth, 64);
    EXPECT_EQ(still->FrameHeight, 16);
    EXPECT_EQ(Durations(still), std::vector<int>{0});
    EXPECT_EQ(Map(still), std::vector<int>{0});

    EXPECT_EQ(Image(d, "dup")->FrameWidth, 2); // the later one wins
    EXPECT_EQ(Image(d, "missing"), nullptr);
    EXPECT_EQ(Image(d, ""), nullptr);

    // Surfaces sorted by path, index sorted by id.
    EXPECT_STREQ(d.GetSurface(0)->Path.c_str(), "tex/atlas.png");
    // Strictly ascending order also shows that no id appears twice in the index.
    for (uint32_t i = 1; i < d.GetImageCount(); ++i)
        EXPECT_LT(d.GetIndex(i - 1)->Id.Compare(d.GetIndex(i)->Id), 0);

    CTextureDeclarations empty;
    EXPECT_EQ(empty.FindImage(qv::String<char, 88>("loop4")), nullptr);
}

TEST_F(TextureDeclarationsTest, BindumpReadsBackTheSameBlock)
{
    tmp.Write("properties/resources.xml", kXml);
    CTextureDeclarations built;
    ASSERT_TRUE(built.LoadXml("properties/resources.xml"));
    ASSERT_TRUE(built.SaveBindump());

    // With both files present only the bindump is read: break the XML to prove it.
    tmp.Write("properties/resources.xml", "garbage");
    CTextureDeclarations cached;
    ASSERT_TRUE(cached.Load());
    // Not owning the block is the sign that it came from the cache; the tests below use the same
    // check.
    EXPECT_FALSE(cached.IsOwned());
    ASSERT_EQ(cached.GetSize(), built.GetSize());
    // Compares every byte, so the sizes must be known to match first.
    EXPECT_EQ(0, std::memcmp(cached.GetData(), built.GetData(), built.GetSize()));
    for (const char* id : {"loop4", "grid", "part", "dup", "nope"})
    {
        const auto* a = built.FindImage(qv::String<char, 88>(id));
        const auto* b = cached.FindImage(qv::String<char, 88>(id));
        // The two objects hold separate blocks, so positions are compared, not pointers. 999 means
        // not found and cannot clash with a real position among nine images; "nope" must give it
        // on both sides.
        EXPECT_EQ(a ? built.IndexOf(a) : 999u, b ? cached.IndexOf(b) : 999u) << id;
    }
}

// A cache that cannot be written whole (whichever step of the save fails)
// leaves the cache the game had, which still loads, and no temporary file.
TEST_F(TextureDeclarationsTest, AFailedBindumpSaveKeepsTheCacheItHad)
{
    tmp.Write("properties/resources.xml", kXml);
    {
        CTextureDeclarations first;
        ASSERT_TRUE(first.LoadXml("properties/resources.xml"));
        ASSERT_TRUE(first.SaveBindump());
    }
    const std::string cache = tmp / "properties/resources.bindump";
    const std::string before = qvtest::TempFolder::Read(cache);

    std::string xml = kXml;
    // The extra image marks the new content: a cache without "added" is the old one, and one with
    // it is the new one.
    xml.insert(xml.find("  </group>\n</resources>"),
               "    <image id=\"added\" path=\"tex/strip.png\" cols=\"1\" rows=\"1\"/>\n");
    tmp.Write("properties/resources.xml", xml);
    CTextureDeclarations next;
    ASSERT_TRUE(next.LoadXml("properties/resources.xml"));
    ASSERT_NE(Image(next, "added"), nullptr);

    for (const qvtest::SaveStepCase& step : qvtest::kSaveSteps)
    {
        SCOPED_TRACE(step.Logged);
        // A nonzero return makes the chosen step fail with that error, while 0 lets the other
        // steps go ahead.
        CSaveFile::SetStepHook([&](SaveStep s, const std::string&) { return s == step.Which ? step.Error : 0; });
        log.clear();
        EXPECT_FALSE(next.SaveBindump());
        CSaveFile::SetStepHook(nullptr);
        // Compares the whole log, so a failed save must give exactly one message, naming the step
        // and the system's error text. The log is cleared before each save for this reason.
        EXPECT_EQ(log, std::vector<std::string>{std::string("texman: save of properties/resources.bindump failed (") +
                                                step.Logged + ": " + std::strerror(step.Error) +
                                                "); the previous file is kept"});
        EXPECT_EQ(qvtest::TempFolder::Read(cache), before);
        EXPECT_FALSE(std::filesystem::exists(cache + ".tmp"));
        CTextureDeclarations cached;
        ASSERT_TRUE(cached.Load());
        EXPECT_FALSE(cached.IsOwned());
        // The XML on disk already has "added", so its absence shows that Load took the old cache.
        EXPECT_EQ(Image(cached, "added"), nullptr);
    }

    // The same object saves once the hook is gone, so the failed attempts did not spoil its block.
    ASSERT_TRUE(next.SaveBindump());
    CTextureDeclarations cached;
    ASSERT_TRUE(cached.Load());
    EXPECT_NE(Image(cached, "added"), nullptr);
}

TEST_F(TextureDeclarationsTest, GroupsWithoutIdRoundTripThroughTheBindump)
{
    tmp.Write("properties/resources.xml", R"(<?xml version="1.0"?>
<resources>
  <surfaces><surface path="tex/atlas.png" width="256" height="128"/></surfaces>
  <group><image id="a" path="tex/atlas.png"><part rect_x="0" rect_y="0" rect_w="4" rect_h="4"/></image>
    <group flags="load_on_demand"><image id="b" path="tex/atlas.png" cols="1" rows="1"/></group>
  </group>
</resources>
)");
    CTextureDeclarations built;
    ASSERT_TRUE(built.LoadXml("properties/resources.xml")) << (log.empty() ? "" : log.back());
    CTextureDeclarations probe;
    // Checks the block in memory before any file is involved, which separates a fault in the block
    // from one in saving or reading.
    EXPECT_TRUE(probe.UseBindump(built.GetData(), built.GetSize()))
        << "the block the XML gives passes its own cache check";
    ASSERT_TRUE(built.SaveBindump());
    CTextureDeclarations cached;
    ASSERT_TRUE(cached.Load());
    EXPECT_FALSE(cached.IsOwned()) << "read from the cache, not from the XML";
    EXPECT_NE(Image(cached, "a"), nullptr);
    EXPECT_NE(Image(cached, "b"), nullptr);
}

TEST_F(TextureDeclarationsTest, ForeignOrBrokenBindumpFails)
{
    tmp.Write("properties/resources.xml", kXml);
    CTextureDeclarations built;
    ASSERT_TRUE(built.LoadXml("properties/resources.xml"));
    ASSERT_TRUE(built.SaveBindump());
    std::string bytes = qvtest::TempFolder::Read(tmp / "properties/resources.bindump");

    std::string rev2 = bytes;
    // Byte 3 holds the revision, so this turns a valid revision 1 cache into revision 2.
    rev2[3] = 2;
    tmp.Write("properties/resources.bindump", rev2);
    CTextureDeclarations d;
    // The XML beside it is still valid, yet a bad cache makes Load fail; it does not fall back to
    // the XML.
    EXPECT_FALSE(d.Load());
    EXPECT_EQ(d.GetData(), nullptr);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "texman: Textures bindump is corrupted or has another version. Current revision: 1, "
                          "bindump's revision2");

    std::string badOffset = bytes;
    // The index follows 16 leading bytes, three surface records of 136 bytes and two group records
    // of 104: 16 + 408 + 208 = 632. A change to any record size has to be carried over here.
    const size_t indexAt = 16 + 136 * 3 + 104 * 2;
    // The offset points far past the end of the file but is still positive as a signed 32-bit
    // number, so a test for negative values alone would miss it.
    fixtures::PutU32(badOffset, indexAt + 96, 0x7FFFFFF0); // first index record's image offset
    tmp.Write("properties/resources.bindump", badOffset);
    EXPECT_FALSE(d.Load());
    EXPECT_EQ(d.GetData(), nullptr);

    // 100 bytes keep the first 16 but end inside the first surface record, which runs to byte 152.
    tmp.Write("properties/resources.bindump", bytes.substr(0, 100));
    EXPECT_FALSE(d.Load());
}

TEST_F(TextureDeclarationsTest, LimitsAreChecked)
{
    const std::string head = R"(<?xml version="1.0"?><r><surfaces><surface path="tex/strip.png" width="64" height="16"/></surfaces>)";
    std::string manyDelays;
    for (int i = 0; i < 33; ++i)
        manyDelays += "10,";
    // Each body breaks one rule. The ping-pong has only 18 frames but would need 2 * 18 - 2 = 34
    // map entries, and the frame map names frame 5 of an image that has frames 0 and 1. The last
    // body stops inside a tag.
    struct Case { const char* what; std::string body; } cases[] = {
        {"zero cols", R"(<group id="g"><image id="a" path="tex/strip.png" cols="0" rows="1"/></group>)"},
        {"33 delays", R"(<group id="g"><image id="a" path="tex/strip.png" cols="4" rows="1" frame_delay=")" + manyDelays + R"("/></group>)"},
        {"grid of 33", R"(<group id="g"><image id="a" path="tex/strip.png" cols="33" rows="1" anim_type="loop"/></group>)"},
        {"pingpong of 18", R"(<group id="g"><image id="a" path="tex/strip.png" cols="18" rows="1" anim_type="pingpong"/></group>)"},
        {"outside a group", R"(<image id="a" path="tex/strip.png" cols="1" rows="1"/>)"},
        {"unknown surface", R"(<group id="g"><image id="a" path="tex/none.png" cols="1" rows="1"/></group>)"},
        {"long id", R"(<group id="g"><image id=")" + std::string(88, 'x') + R"(" path="tex/strip.png" cols="1" rows="1"/></group>)"},
        {"map beyond frames", R"(<group id="g"><image id="a" path="tex/strip.png" cols="2" rows="1" anim_type="loop" frame_map="0,5"/></group>)"},
        {"cut document", R"(<group id="g"><image id="a" path="tex/strip.png" cols="1" )"},
    };
    for (const Case& c : cases)
    {
        tmp.Write("properties/resources.xml", head + c.body + "</r>");
        CTextureDeclarations d;
        log.clear();
        EXPECT_FALSE(d.LoadXml("properties/resources.xml")) << c.what;
        EXPECT_FALSE(log.empty()) << c.what;
        // A load that fails partway must not leave a half-built block behind.
        EXPECT_EQ(d.GetData(), nullptr);
    }
    // Surfaces declared after a group still land in their own area.
    tmp.Write("properties/resources.xml",
              R"(<?xml version="1.0"?><r><group id="g"><image id="a" path="tex/x.png"><part rect_w="4" rect_h="4"/></image></group>)"
              R"(<surfaces><surface path="tex/x.png" width="8" height="8"/></surfaces></r>)");
    CTextureDeclarations late;
    EXPECT_FALSE(late.LoadXml("properties/resources.xml")); // the image named a surface not yet declared
    tmp.Write("properties/resources.xml",
              R"(<?xml version="1.0"?><r><surfaces><surface path="tex/x.png" width="8" height="8"/></surfaces><group id="g"/>)"
              R"(<surfaces><surface path="tex/a.png" width="8" height="8"/></surfaces><group id="h"><image id="a" path="tex/x.png"><part rect_w="4" rect_h="4"/></image></group></r>)");
    // Reuses the object whose last load failed, so a failure must not prevent a later load.
    ASSERT_TRUE(late.LoadXml("properties/resources.xml"));
    EXPECT_STREQ(late.GetGroup(0)->Id.c_str(), "g");
    EXPECT_STREQ(late.GetGroup(1)->Id.c_str(), "h");
    const auto* img = late.GetImage(*late.FindImage(qv::String<char, 88>("a")));
    // "tex/a.png" is declared last but sorts before "tex/x.png", so the image's offset has to lead
    // to the surface it named after sorting.
    EXPECT_STREQ(late.GetSurface(uint32_t(late.SurfaceIndexOfOffset(img->Surface)))->Path.c_str(), "tex/x.png");
}

// A grid image needs its surface's real size. When the file is absent the load still succeeds, but
// the declared 64 is not used instead: the surface width becomes 0, and so does the frame width.
TEST_F(TextureDeclarationsTest, UnmeasurableGridSurfaceIsLogged)
{
    tmp.Write("properties/resources.xml",
              R"(<?xml version="1.0"?><r><surfaces><surface path="tex/gone.png" width="64" height="16"/></surfaces>)"
              R"(<group id="g"><image id="a" path="tex/gone.png" cols="2" rows="1" anim_type="loop"/></group></r>)");
    CTextureDeclarations d;
    ASSERT_TRUE(d.LoadXml("properties/resources.xml"));
    EXPECT_NE(std::find(log.begin(), log.end(), "texman: Cannot load surface dimensions: \"tex/gone.png\""), log.end());
    EXPECT_EQ(d.GetSurface(0)->Width, 0);
    EXPECT_EQ(d.GetImage(*d.GetIndex(0))->FrameWidth, 0);
}
