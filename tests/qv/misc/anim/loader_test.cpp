// The clips loader: XML into the clip image, the cache written and read back
// byte for byte, cache validation, limits that reject one clip only.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "AnimTestSupport.h"
#include "qv/diag/Log.h"
#include "qv/diag/Message.h"

using namespace qv::misc::anim;
using animtest::ClipFolder;

namespace {

// Turns clip XML into the loader's single memory image and checks its records, its cache file and
// the input it refuses. A test writes files through the fixture's folder, calls Load, then walks
// records with FindClip, Objects and NextObject; SaveCache writes the image to disk, and the next
// Load prefers that file to the XML. The loader is one shared instance, so a test loads its own
// data before looking anything up. Messages logged on the way are collected by the fixture and
// searched for the reason of a refusal.
const char kLoaderClips[] = R"(
<Clip id="demo" x="0" y="0" w="200" h="100">
  <path id="road" closed="1" p="10 20" py="0 0 100 0 100 50 0 50">
    <p a="0 0" p1="0.3 0" p2="0 0"/>
    <p a="1 1" p1="1 1" p2="0.7 1"/>
  </path>
  <image id="ball" i_id="tex_ball" p="5 6" c="-1" vis="true" at="1" uflags="7" path="road" snap="true">
    <kp t="0" p="1 2" c="255" itpl="true" cf="1"/>
    <kp t="500" p="3 4" fl="2"/>
    <sd k="500" id="bounce"/>
  </image>
  <text id="label" ft="main" tx="Hi &#xE9;!" tx_fl="128" bnd="0 0 200 40" vis="True"/>
  <particle id="sparks" p_id="fire" adv_time="250" fix_emit="true" scale="yes"/>
  <clip id="inner" clip_id="other" vis="true"/>
</Clip>
<Clip id="other" w="10" h="10"/>
)";

struct LoaderTest : ::testing::Test
{
    ClipFolder folder;
    std::vector<std::string> log;
    void SetUp() override
    {
        // Attached before anything is loaded, so messages from reading the XML are collected too,
        // unlike those of an observer set after the load.
        qv::diag::CLog::Instance().SetObserver(
            [this](const char* c, int, const std::string& m) { log.push_back(std::string(c) + ": " + m); });
    }
    void TearDown() override
    {
        // The observer holds a pointer to this fixture, so it must be removed before the fixture
        // and its log are destroyed.
        qv::diag::CLog::Instance().SetObserver(nullptr);
    }
    CClipsLoader& L() { return CClipsLoader::Instance(); }
    // Looks for a part of the text in everything logged since SetUp, so a match may stem from any
    // earlier step of the same test.
    bool Logged(const std::string& part) const
    {
        for (const std::string& l : log)
            if (l.find(part) != std::string::npos)
                return true;
        return false;
    }
};

} // namespace

TEST_F(LoaderTest, BuildsRecordsWithTheFileLayout)
{
    ASSERT_TRUE(folder.LoadXml(kLoaderClips));
    EXPECT_TRUE(L().IsBuilt());
    EXPECT_EQ(L().GetClipCount(), 2u);
    const CClipsLoader::ClipRecord* clip = L().FindClip("demo");
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->W, 200.0f);
    EXPECT_EQ(clip->H, 100.0f);

    const CClipsLoader::ClipObjectBase* path = clip->Objects();
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->Type, CClipsLoader::TypePath);
    // A record is a common part of 276 bytes, then the block of its kind, then its lists. Here a
    // block of 4 and two path points of 24 (three pairs of floats) make 328.
    EXPECT_EQ(path->Size, 276 + 4 + 2 * 24);
    EXPECT_EQ(path->GetPathBlock()->Closed, 1);
    EXPECT_EQ(path->GetPathBlock()->GetPoints()[1].Control2.X, 0.7f);
    EXPECT_EQ(path->Polygon.P2.Y, 50.0f);

    const CClipsLoader::ClipObjectBase* image = clip->NextObject(path);
    ASSERT_NE(image, nullptr);
    // The block of 96 is followed by two keypoints of 72 and one sound point of 100, 616 bytes in
    // all. NextObject depends on these sizes to reach the following record.
    EXPECT_EQ(image->Size, 276 + 96 + 2 * 72 + 100);
    EXPECT_STREQ(image->ObjectId.c_str(), "ball");
    EXPECT_NE(image->ObjectId.hash(), 0);
    EXPECT_STREQ(image->GetImageBlock()->ImageId.c_str(), "tex_ball");
    EXPECT_EQ(image->Colour, qv::graphics::Color(255, 255, 255, 255)) << "-1 is opaque white";
    EXPECT_EQ(image->Visible, 1);
    EXPECT_EQ(image->SnapToPath, 1);
    EXPECT_EQ(image->AnimationType, 1);
    EXPECT_EQ(image->UserFlags, 7);
    EXPECT_STREQ(image->PathId.c_str(), "road");
    ASSERT_EQ(image->KeyPointCount, 2);
    const CClipsLoader::KeyPoint* kp = image->GetKeyPoints();
    EXPECT_EQ(kp[0].Colour, qv::graphics::Color(0, 0, 0, 255)) << "255 is blue with alpha 0 (alpha first)";
    EXPECT_EQ(kp[0].Interpolate, 1);
    EXPECT_EQ(kp[0].CustomFlags, 1);
    EXPECT_EQ(kp[1].Time, 500);
    EXPECT_EQ(kp[1].Colour, qv::graphics::Color(0, 0, 0, 0)) << "keypoint colours default to 0";
    EXPECT_EQ(kp[1].FlipFlags, 2);
    ASSERT_EQ(image->SoundPointCount, 1);
    EXPECT_EQ(image->GetSoundPoints()[0].Time, 500);
    EXPECT_STREQ(image->GetSoundPoints()[0].Name.c_str(), "bounce");

    const CClipsLoader::ClipObjectBase* text = clip->NextObject(image);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->Size, 276 + 300);
    // The label says vis="True" with a capital T, so it counts as invisible; no error is raised.
    EXPECT_EQ(text->Visible, 0) << "only the exact text \"true\" counts";
    EXPECT_STREQ(text->GetTextBlock()->Text.c_str(), "Hi !") << "characters above 127 are dropped";
    EXPECT_EQ(text->GetTextBlock()->TextFlags, 128);
    EXPECT_EQ(text->GetTextBlock()->Bounds[2], 200.0f);
    // Attributes left out of the XML read as defaults: a default colour and insets of 0.
    EXPECT_EQ(text->GetTextBlock()->BackgroundColor, qv::graphics::Color());
    EXPECT_EQ(text->GetTextBlock()->Insets[0], 0.0f);

    const CClipsLoader::ClipObjectBase* particle = clip->NextObject(text);
    ASSERT_NE(particle, nullptr);
    EXPECT_EQ(particle->GetParticleBlock()->AdvanceTime, 250);
    EXPECT_EQ(particle->GetParticleBlock()->FixedEmitter, 1);
    // scale="yes" gives 0 while fix_emit="true" gives 1, so flags of the particle block need the
    // exact word as well.
    EXPECT_EQ(particle->GetParticleBlock()->Scale, 0);

    const CClipsLoader::ClipObjectBase* view = clip->NextObject(particle);
    ASSERT_NE(view, nullptr);
    EXPECT_STREQ(view->GetClipBlock()->ClipId.c_str(), "other");
    EXPECT_EQ(clip->NextObject(view), nullptr);
    // A clip's size covers its own 116 bytes, the five object records and 4 bytes after the last
    // one. Changing any record layout changes this sum and the cache format with it.
    EXPECT_EQ(clip->Size, 116 + path->Size + image->Size + text->Size + particle->Size + view->Size + 4);

    EXPECT_EQ(L().FindClip("nothing"), nullptr);
    EXPECT_NE(L().FindClip("other"), nullptr);
    // An image built from XML has to pass the same check as a cache file, or a saved cache would
    // be refused on the next start.
    EXPECT_TRUE(CClipsLoader::ValidateImage(L().GetImage(), L().GetImageSize()));
}

TEST_F(LoaderTest, CacheReadBackEqualsTheBuiltImage)
{
    ASSERT_TRUE(folder.LoadXml(kLoaderClips));
    // Copied into a string because the next Load replaces the image that GetImage points to.
    const std::string built(reinterpret_cast<const char*>(L().GetImage()), L().GetImageSize());
    ASSERT_TRUE(L().SaveCache());

    // The cache now wins over the XML, which is made unreadable to prove it.
    folder.Write("properties/clips.xml", "broken");
    ASSERT_TRUE(L().Load());
    // IsBuilt tells the two sources apart: true after reading XML, false when the image came from
    // the cache file.
    EXPECT_FALSE(L().IsBuilt());
    ASSERT_EQ(L().GetImageSize(), built.size());
    EXPECT_EQ(std::memcmp(L().GetImage(), built.data(), built.size()), 0);
    ASSERT_NE(L().FindClip("demo"), nullptr);
    EXPECT_EQ(L().FindClip("demo")->Objects()->Type, CClipsLoader::TypePath);
    EXPECT_FALSE(L().SaveCache()) << "a cache view is never written back";
}

TEST_F(LoaderTest, IdsThatDifferOnlyAfterANulByteAreOneId)
{
    // Written ids end at the NUL, so the image the XML gives passes the cache
    // check and reads back; the later clip of the id replaces the earlier.
    ASSERT_TRUE(folder.LoadXml("<Clip id=\"a&#x0;b\" w=\"1\"/><Clip id=\"a&#x0;c\" w=\"2\"/><Clip id=\"b\"/>"));
    EXPECT_TRUE(CClipsLoader::ValidateImage(L().GetImage(), L().GetImageSize()));
    // Three clips are written but "a" appears twice, which leaves "a" and "b"; the width of 2
    // shows that the later one won.
    EXPECT_EQ(L().GetClipCount(), 2u);
    ASSERT_NE(L().FindClip("a"), nullptr);
    EXPECT_FLOAT_EQ(L().FindClip("a")->W, 2.0f);
    EXPECT_TRUE(Logged("holds a NUL byte"));
    ASSERT_TRUE(L().SaveCache());
    // The cache file is used here, so this also shows that the shortened ids survive being written
    // and looked up again.
    ASSERT_TRUE(L().Load());
    EXPECT_FALSE(L().IsBuilt());
    ASSERT_NE(L().FindClip("a"), nullptr);
    EXPECT_NE(L().FindClip("b"), nullptr);
}

TEST_F(LoaderTest, WrongRevisionAndCorruptCachesLoadNothing)
{
    ASSERT_TRUE(folder.LoadXml(kLoaderClips));
    std::string image(reinterpret_cast<const char*>(L().GetImage()), L().GetImageSize());

    std::string wrong = image;
    // This byte belongs to the revision number, as the message expected below shows: it names
    // format 2. The rest of the image stays valid, so the revision alone causes the refusal.
    wrong[3] = 2;
    folder.Write("properties/clips.bindump", wrong);
    EXPECT_FALSE(L().Load());
    EXPECT_EQ(L().FindClip("demo"), nullptr) << "no fall-back to the XML";
    EXPECT_TRUE(Logged("Supported format: 1, format in bindump: 2")) << "the message box text is logged";

    // A zero object size would make every walk spin; a record beyond the end
    // would read outside the file. Both are refused before use.
    const uint32_t firstRecord = 8 + 100 * 2;
    std::string zero = image;
    std::memset(&zero[firstRecord + 116], 0, 4);
    zero[firstRecord + 116] = 4;
    folder.Write("properties/clips.bindump", zero);
    EXPECT_FALSE(L().Load());
    EXPECT_EQ(L().FindClip("demo"), nullptr);

    std::string beyond = image;
    const uint32_t huge = 0x7FFFFFF0u;
    // Overwrites the last 4 bytes of the first index entry, bytes 96 to 99, with a value close to
    // 2 GB. It is copied bytewise because a string gives no promise of alignment for an integer.
    std::memcpy(&beyond[8 + 96], &huge, 4);
    folder.Write("properties/clips.bindump", beyond);
    EXPECT_FALSE(L().Load());
    EXPECT_TRUE(Logged("corrupted"));

    // Cutting 10 bytes off the end leaves the leading bytes and the index intact, so the refusal
    // must come from comparing them with the real length.
    folder.Write("properties/clips.bindump", image.substr(0, image.size() - 10));
    EXPECT_FALSE(L().Load());
}

TEST_F(LoaderTest, AClipBreakingALimitIsRejectedAndTheRestLoad)
{
    std::string many = "<Clip id=\"many\"><image id=\"i\">";
    // The times ascend from 0 to 255, so the order is valid and the count of 256 is the only limit
    // broken.
    for (int i = 0; i < 256; ++i)
        many += "<kp t=\"" + std::to_string(i) + "\"/>";
    many += "</image></Clip>";
    std::string back = "<Clip id=\"back\"><image id=\"i\"><kp t=\"500\"/><kp t=\"100\"/></image></Clip>";
    // Load still succeeds with two of the three clips rejected; a rejected clip is simply not
    // found and its reason is logged.
    ASSERT_TRUE(folder.LoadXml(many + back + "<Clip id=\"fine\"><image id=\"i\"><kp t=\"0\"/></image></Clip>"));
    EXPECT_EQ(L().FindClip("many"), nullptr);
    EXPECT_EQ(L().FindClip("back"), nullptr) << "keypoint times must ascend";
    EXPECT_NE(L().FindClip("fine"), nullptr);
    EXPECT_TRUE(Logged("clip 'many' rejected: more than 255 keypoints"));
    EXPECT_TRUE(Logged("clip 'back' rejected"));

    std::string limit = "<Clip id=\"limit\"><image id=\"i\">";
    // Exactly 255 of each kind is accepted. Keypoints and sound points are counted separately, so
    // 510 children in one object are fine.
    for (int i = 0; i < 255; ++i)
        limit += "<kp t=\"" + std::to_string(i) + "\"/><sd k=\"" + std::to_string(i) + "\" id=\"s\"/>";
    limit += "</image></Clip>";
    ASSERT_TRUE(folder.LoadXml(limit));
    ASSERT_NE(L().FindClip("limit"), nullptr);
    EXPECT_EQ(L().FindClip("limit")->Objects()->KeyPointCount, 255);
    EXPECT_EQ(L().FindClip("limit")->Objects()->SoundPointCount, 255);
}

TEST_F(LoaderTest, ChildrenInAnyOrderKeepTheirOwnAreas)
{
    // The sound point comes before both keypoints in the XML, yet each list must be stored in one
    // piece. Writing children in file order would put the sound's bytes where the keypoints are
    // read.
    ASSERT_TRUE(folder.LoadXml(R"(<Clip id="c"><image id="i"><sd k="0" id="snd"/><kp t="0" p="1 1"/><kp t="9" p="2 2"/></image></Clip>)"));
    const auto* o = animtest::FirstObject("c");
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->KeyPointCount, 2);
    EXPECT_EQ(o->GetKeyPoints()[1].Pos.X, 2.0f);
    EXPECT_STREQ(o->GetSoundPoints()[0].Name.c_str(), "snd");
}

TEST_F(LoaderTest, ClipsFolderWithoutClipsXml)
{
    const std::string head = "<?xml version=\"1.0\"?>\n";
    folder.Write("clips/a.xml", head + "<Clip id=\"a\" w=\"1\"/>");
    folder.Write("clips/b.xml", head + "<Clip id=\"b\" w=\"2\"/>");
    folder.Write("clips/groups.xml", head + "<Clip id=\"groups\"/>");
    folder.Write("clips/old.xml.bak", head + "<Clip id=\"old\"/>");
    // The folder is new, with neither a cache file nor properties/clips.xml, so Load falls back to
    // the single files under clips/.
    ASSERT_TRUE(L().Load());
    EXPECT_NE(L().FindClip("a"), nullptr);
    EXPECT_NE(L().FindClip("b"), nullptr);
    EXPECT_EQ(L().FindClip("groups"), nullptr);
    EXPECT_EQ(L().FindClip("old"), nullptr);
    // The logged number is not the number of usable clips: it says 3, while only "a" and "b" can
    // be looked up among the ids written here.
    EXPECT_TRUE(Logged("Found 3 clips"));
    EXPECT_TRUE(Logged("Can't load clip: 'properties/clips.xml'"));

    // The files under clips/ are still there, but once clips.xml can be read they are ignored and
    // not merged, so "a" disappears.
    folder.Write("properties/clips.xml", head + "<Clips><Clip id=\"only\"/></Clips>");
    ASSERT_TRUE(L().Load());
    EXPECT_EQ(L().GetClipCount(), 1u) << "an index of exactly one clip";
    EXPECT_NE(L().FindClip("only"), nullptr);
    EXPECT_EQ(L().FindClip("a"), nullptr);
}
