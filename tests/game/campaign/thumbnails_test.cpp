// Level thumbnails: a capture shrunk to 128 x 128, stored as JPEG in the
// campaign's container with the save, and shown as the level's own texture;
// the stock picture for a level without a sound thumbnail.
#include <gtest/gtest.h>

#include <filesystem>

#include "CampaignFixture.h"
#include "qv/graphics/Surface.h"
#include "qv/graphics/TextureDeclarations.h"
#include "qv/graphics/TextureManager.h"
#include "support/GlContext.h"
#include "support/LogCapture.h"

using namespace campaigntest;
using kd::le::CCampaign;
using kd::le::CLevelEntry;

namespace {

const char* const kStockBackground = "backgrounds_static_blackgradient";

/// Declares the stock picture once for the process (its file is never read).
const qv::graphics::CTexture* StockTexture()
{
    // A function's static is initialised on the first call only, so the lambda runs once and later
    // calls return the same pointer, null included if the declaration failed.
    static const qv::graphics::CTexture* stock = [] {
        qv::core::CTextureManager& textures = qv::core::CTextureManager::Instance();
        if (!textures.GetItem(kStockBackground))
        {
            // The relative paths below resolve inside this folder, which lasts only to the end of
            // the block. Only the XML is written there, not the picture, so the group has to be
            // loaded on demand.
            qvtest::TempFolder tmp;
            qvtest::ScopedWorkingDirectory cwd(tmp.Path());
            tmp.Write("properties/resources.xml",
                      "<?xml version=\"1.0\"?><r><surfaces><surface path=\"tex/black.png\" width=\"64\" height=\"32\"/>"
                      "</surfaces><group id=\"bg\" flags=\"load_on_demand\">"
                      "<image id=\"backgrounds_static_blackgradient\" path=\"tex/black.png\" cols=\"1\" rows=\"1\"/>"
                      "</group></r>");
            auto* declarations = new qv::graphics::CTextureDeclarations();
            if (declarations->LoadXml("properties/resources.xml"))
                textures.CreateTextures(*declarations);
        }
        return textures.GetItem(kStockBackground);
    }();
    return stock;
}

/// A 512 x 384 capture: in the left half only red, varying over each 4 x 3
/// box as 0, 40, 80, 120 (mean 60); in the right half only green, varying as
/// 0, 60, 120 down each box (mean 60).
std::vector<uint32_t> Capture()
{
    // A box is 4 x 3 because 512 / 128 = 4 and 384 / 128 = 3. The colours change at x = 256, a box
    // edge (256 / 4 = 64), so no thumbnail pixel mixes them. No single source pixel has the value
    // 60 except in the green rows with y % 3 = 1, so a reduction that merely picks pixels would
    // show up in the red half.
    std::vector<uint32_t> pixels(512 * 384);
    for (uint32_t y = 0; y < 384; ++y)
        for (uint32_t x = 0; x < 512; ++x)
            pixels[y * 512 + x] = 0xFF000000u | (x < 256 ? ((x % 4) * 40u) << 16 : ((y % 3) * 60u) << 8);
    return pixels;
}

// Pixels are 0xAARRGGBB: a shift of 16 gives red and 8 gives green.
int Channel(uint32_t pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xFF); }

} // namespace

// Each test works on one container file in a temporary folder of its own: SaveCampaign writes it,
// PutEntry swaps an entry in it, and the test loads it back through a new CCampaign. The stock
// texture is the exception, as it is shared by the whole process.
class Thumbnails : public qvtest::GlContextTest
{
protected:
    Thumbnails() : m_Cwd(m_Root.Path()) { qv::misc::CGamePack::Reopen(nullptr); }

    void SetUp() override
    {
        // The base class goes first, so that the GL context is set up before the stock texture is
        // declared. A failed assertion here keeps the test body from running.
        GlContextTest::SetUp();
        ASSERT_NE(StockTexture(), nullptr);
    }

    /// A saved two-level campaign at "c.tpk"; the first level carries `capture`.
    std::string SaveCampaign(const std::vector<uint32_t>* capture)
    {
        CCampaign c;
        c.SetFilePath(Path());
        CLevelEntry* first = c.AddLevel(MakeLevel("a", "first"));
        c.AddLevel(MakeLevel("b", "second"));
        if (capture)
            first->SetThumbnail(capture->data(), 512, 384);
        // EXPECT rather than ASSERT, because gtest's fatal assertions need a function that returns
        // void.
        EXPECT_TRUE(c.Save(true));
        return Path();
    }

    /// Rewrites the container with the entry `name` holding `body`.
    void PutEntry(const std::string& name, const std::string& body)
    {
        // Every other entry is copied as it is and the new body is added last. Where no entry has
        // that name yet, nothing is dropped and the entry is simply added.
        qv::misc::CSimpleArchiveFSWriter writer;
        for (const auto& e : ReadContainer(Path()))
            if (e.first != name)
                writer.Add(W(e.first), e.second.data(), e.second.size());
        writer.Add(W(name), body.data(), body.size());
        ASSERT_TRUE(writer.Save(W(Path())));
    }

    std::string Path() const { return m_Root / "c.tpk"; }

    // Declared before m_Cwd on purpose: members are built in this order and destroyed in reverse,
    // so the folder exists before it is entered and is left before it goes.
    qvtest::TempFolder m_Root;
    qvtest::ScopedWorkingDirectory m_Cwd;
};

TEST_F(Thumbnails, CaptureIsShrunkStoredInTheContainerAndShownAsTheLevelsOwn)
{
    const std::vector<uint32_t> capture = Capture();
    SaveCampaign(&capture);
    EXPECT_EQ(EntryNames(Path()), "1 1_thumbnail 2 header");
    // Index 1 is the thumbnail by the entry order just checked: 1, 1_thumbnail, 2, header.
    const std::string jpeg = ReadContainer(Path())[1].second;
    ASSERT_GE(jpeg.size(), 4u);
    EXPECT_EQ(jpeg.substr(0, 2), "\xFF\xD8") << "a JPEG file";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_Root.Path()))
        EXPECT_NE(entry.path().extension(), ".jpg") << "no loose file: " << entry.path();

    // A second campaign object, so that the picture has to come from the file and not from what
    // the first one still held in memory.
    CCampaign reloaded;
    ASSERT_TRUE(reloaded.Load(Path(), false));
    CLevelEntry& level = *reloaded.GetLevel(0);
    const qv::graphics::CTexture texture = level.GetThumbnailTexture();
    EXPECT_TRUE(level.IsOwnThumbnail());
    ASSERT_NE(texture.GetSurface(), nullptr);
    EXPECT_EQ(texture.GetWidth(), 128u);
    EXPECT_EQ(texture.GetHeight(), 128u);
    const uint32_t* pixels = texture.GetSurface()->GetPixels();
    ASSERT_NE(pixels, nullptr);
    // Each thumbnail pixel is the mean of its 4 x 3 box (JPEG keeps it within a few steps).
    for (uint32_t y : {10u, 64u, 120u})
    {
        // Columns 0 to 63 of the thumbnail are the red half and 64 to 127 the green one. Pixel
        // (20, 10), for one, is the mean of capture columns 80 to 83 and rows 30 to 32.
        const uint32_t left = pixels[y * 128 + 20], right = pixels[y * 128 + 100];
        EXPECT_EQ(left >> 24, 0xFFu);
        EXPECT_NEAR(Channel(left, 16), 60, 6) << y;
        EXPECT_NEAR(Channel(left, 8), 0, 6) << y;
        EXPECT_NEAR(Channel(right, 8), 60, 6) << y;
        EXPECT_NEAR(Channel(right, 16), 0, 6) << y;
    }

    // The second level has no thumbnail: the stock picture, once.
    CLevelEntry& second = *reloaded.GetLevel(1);
    EXPECT_EQ(second.GetThumbnailTexture().GetSurface(), StockTexture()->GetSurface());
    EXPECT_FALSE(second.IsOwnThumbnail());

    // A later save without a new capture keeps the stored thumbnail.
    reloaded.SetModified();
    ASSERT_TRUE(reloaded.Save(true));
    EXPECT_EQ(EntryNames(Path()), "1 1_thumbnail 2 header");
    // Equality to the byte asks for the stored data to be carried over, not for the picture to be
    // encoded afresh.
    EXPECT_EQ(ReadContainer(Path())[1].second, jpeg);
}

TEST_F(Thumbnails, CachedTextureIsKeptWithoutReadingTheContainerAgain)
{
    SaveCampaign(nullptr);
    CCampaign c;
    ASSERT_TRUE(c.Load(Path(), false));
    CLevelEntry& level = *c.GetLevel(0);
    EXPECT_EQ(level.GetThumbnailTexture().GetSurface(), StockTexture()->GetSurface());
    EXPECT_FALSE(level.IsOwnThumbnail());
    PutEntry("1_thumbnail", ReadContainer(Path())[0].second);
    EXPECT_EQ(level.GetThumbnailTexture().GetSurface(), StockTexture()->GetSurface()) << "cached";

    // A level that was not added to a campaign has no container to look in, and it gets no stock
    // picture either.
    CLevelEntry orphan;
    EXPECT_EQ(orphan.GetThumbnailTexture().GetSurface(), nullptr) << "no owner: an empty texture";
}

TEST_F(Thumbnails, BrokenThumbnailShowsTheStockPictureAndIsLogged)
{
    const std::vector<uint32_t> capture = Capture();
    SaveCampaign(&capture);
    const std::string jpeg = ReadContainer(Path())[1].second;
    struct Case
    {
        const char* name;
        std::string body;
    };
    // The bodies break off at different depths: within the picture data, within the headers, right
    // after the two opening bytes, in a foreign format, and before the first byte.
    const Case cases[] = {
        {"truncated", jpeg.substr(0, jpeg.size() / 2)},
        {"cut before the first scan", jpeg.substr(0, 200)},
        {"header only", jpeg.substr(0, 2)},
        {"not a JPEG", "GIF89a this is not a picture"},
        {"empty", ""},
    };
    for (const Case& c : cases)
    {
        PutEntry("1_thumbnail", c.body);
        // A new capture for each case keeps the count at the end from adding up over the loop.
        qvtest::CLogCapture log;
        CCampaign campaign;
        // A broken thumbnail must not make the campaign itself fail to load.
        ASSERT_TRUE(campaign.Load(Path(), false)) << c.name;
        CLevelEntry& level = *campaign.GetLevel(0);
        EXPECT_EQ(level.GetThumbnailTexture().GetSurface(), StockTexture()->GetSurface()) << c.name;
        EXPECT_FALSE(level.IsOwnThumbnail()) << c.name;
        // One line in all for loading, asking for the texture and asking whose it is.
        EXPECT_EQ(log.Count("its thumbnail does not decode"), 1) << c.name;
    }
}

TEST_F(Thumbnails, CampaignListOfThumbnailsIsFilledOnceAndEmptiedByTheCache)
{
    const std::vector<uint32_t> capture = Capture();
    SaveCampaign(&capture);
    CCampaign c;
    ASSERT_TRUE(c.Load(Path(), false));
    // The address is kept, since later checks compare pointers to tell that one shared empty
    // texture from a list entry.
    qv::graphics::CTexture* empty = c.GetLevelThumbnail(0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetSurface(), nullptr) << "before LoadLevelsThumbnails";

    c.LoadLevelsThumbnails();
    EXPECT_EQ(c.GetLevelThumbnail(0)->GetWidth(), 128u);
    EXPECT_EQ(c.GetLevelThumbnail(1)->GetSurface(), StockTexture()->GetSurface());
    // The campaign has levels 0 and 1, so 2 is the first index past the end.
    EXPECT_EQ(c.GetLevelThumbnail(2), empty) << "index equal to the count: the one empty texture";

    // With the file gone, a second filling that read the container again could not produce the 128
    // pixel picture; the entry must come from the list made before.
    std::filesystem::remove(Path());
    c.LoadLevelsThumbnails();
    EXPECT_EQ(c.GetLevelThumbnail(0)->GetWidth(), 128u) << "a second call changes nothing";
    c.ClearCache();
    // Now the list is empty and has to be filled again, but there is no file to fill it from, so
    // even index 0 gives the empty texture.
    c.LoadLevelsThumbnails();
    EXPECT_EQ(c.GetLevelThumbnail(0), empty) << "no container: the list stays empty";
}

TEST_F(Thumbnails, NewCaptureReplacesTheStoredOneAndTheShownTexture)
{
    std::vector<uint32_t> capture = Capture();
    SaveCampaign(&capture);
    CCampaign c;
    ASSERT_TRUE(c.Load(Path(), false));
    CLevelEntry& level = *c.GetLevel(0);
    // Filled before the new capture, so that the check after the save can tell that saving dropped
    // the old list.
    c.LoadLevelsThumbnails();
    EXPECT_TRUE(level.IsOwnThumbnail());

    // Smaller than a thumbnail both ways, so this capture has to be enlarged: it has 64 * 48 =
    // 3072 pixels, while the check at the end reads index 64 * 128 + 64 = 8256.
    const std::vector<uint32_t> white(64 * 48, 0xFFFFFFFFu);
    level.SetThumbnail(white.data(), 64, 48);
    EXPECT_TRUE(c.IsModified()) << "the capture waits for the next save";
    // A null capture is ignored: the white one set before it is still what the save stores.
    level.SetThumbnail(nullptr, 0, 0);
    ASSERT_TRUE(c.Save(false));
    EXPECT_EQ(c.GetLevelThumbnail(0)->GetSurface(), nullptr) << "the list is made again";
    const qv::graphics::CTexture texture = level.GetThumbnailTexture();
    ASSERT_NE(texture.GetSurface(), nullptr);
    EXPECT_TRUE(level.IsOwnThumbnail());
    // The middle pixel lies in the old picture's green half, where green was about 60, so 250 or
    // more can only be the new picture.
    EXPECT_GE(Channel(texture.GetSurface()->GetPixels()[64 * 128 + 64], 8), 250) << "the new, white picture";
}
