#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "FrameTables.h"
#include "RecordingDevice.h"
#include "qv/graphics/Image.h"
#include "qv/graphics/Renderer.h"
#include "qv/graphics/Surface.h"
#include "qv/graphics/Texture.h"

using namespace qv::graphics;
using qv::graphics::test::MakeTable;
using qv::misc::Rect;

TEST(Texture, FrameByTime)
{
    CTexture loop;
    loop.SetFrameTable(MakeTable({100, 100, 100}, {0, 1, 2}, 2, 10, 10, 3), true);
    CTexture once;
    once.SetFrameTable(MakeTable({100, 100, 100}, {0, 1, 2}, 1, 10, 10, 3), true);
    struct Case { int t, loop, once; } cases[] = {
        {0, 0, 0}, {99, 0, 0}, {100, 1, 1}, {299, 2, 2}, {300, 0, 2}, {450, 1, 2}, {-5, 0, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(loop.GetFrameByTime(c.t), c.loop) << c.t;
        EXPECT_EQ(once.GetFrameByTime(c.t), c.once) << c.t;
    }
    EXPECT_EQ(loop.GetTimeByFrame(2), 200);
    EXPECT_EQ(loop.GetTimeByFrame(3), 0);

    // A zero (or wrapped negative) total is a still frame, never a division by zero.
    CTexture zero;
    zero.SetFrameTable(MakeTable({0, 0, 0, 0}, {2, 1, 0, 3}, 2, 10, 10, 4), true);
    EXPECT_EQ(zero.GetFrameByTime(500), 2);
    CTexture negative;
    negative.SetFrameTable(MakeTable({20000, 20000}, {0, 1}, 2, 10, 10, 2), true); // total wraps below 0
    EXPECT_EQ(negative.GetFrameByTime(40000), 0);
    // Negative map entries mean frame 0.
    CTexture signedMap;
    signedMap.SetFrameTable(MakeTable({100, 100}, {200, 1}, 2, 10, 10, 2), true);
    EXPECT_EQ(signedMap.GetFrameByTime(50), 0);

    CTexture none;
    EXPECT_EQ(none.GetFrameByTime(0), -1);
}

TEST(Texture, FromSurfaceCopiesAndPixels)
{
    CSurface surface(128, 64, 0);
    {
        CTexture t(&surface);
        EXPECT_EQ(surface.GetRefCount(), 1);
        EXPECT_EQ(t.GetWidth(), 128);
        EXPECT_EQ(t.GetHeight(), 64);
        EXPECT_FALSE(t.IsAnimated());
        EXPECT_EQ(t.EnumFrames(), 1u);
        EXPECT_EQ(t.GetFrameByTime(12345), 0);
        CTexture copy = t;
        EXPECT_EQ(surface.GetRefCount(), 2);
        EXPECT_NE(copy.GetFrameTable(), t.GetFrameTable()); // own tables are copied
        CTexture other;
        other = copy;
        EXPECT_EQ(surface.GetRefCount(), 3);
        EXPECT_EQ(t.Pixel(0, 0, 0), 0u); // no CPU copy
    }
    EXPECT_EQ(surface.GetRefCount(), 0);

    // Pixels of a frame come from the CPU copy; outside the frame or surface: nothing.
    CSurface strip(4, 2, 0);
    // No GL texture: CreateBuffer only allocates the CPU copy for a surface that is not on demand.
    strip.CreateBuffer();
    for (int i = 0; i < 8; ++i)
        strip.GetPixels()[i] = 0x100u + i;
    CTexture t(&strip);
    t.SetFrames(2, 2, {UVRect{0, 0, 0.5f, 1}, UVRect{0.5f, 0, 1, 1}});
    EXPECT_EQ(t.Pixel(1, 1, 1), 0x100u + 7);
    EXPECT_EQ(t.Pixel(0, 0, -1), 0x100u);
    EXPECT_EQ(t.Pixel(0, 1, 9), 0x100u + 4);
    EXPECT_EQ(t.GetPixelPtr(2, 0, 0), nullptr);
    EXPECT_EQ(t.GetPixelPtr(0, 2, 0), nullptr);
}

struct ImageTest : ::testing::Test
{
    ImageTest()
    {
        auto d = std::make_unique<test::CRecordingDevice>();
        dev = d.get();
        renderer = std::make_unique<CRenderer>(std::move(d));
        surface = std::make_unique<CSurface>(64, 32, 0);
        anim = std::make_unique<CTexture>(surface.get());
        anim->SetFrameTable(MakeTable({100, 100}, {0, 1}, 2, 32, 32, 2), true);
        still = std::make_unique<CTexture>(surface.get());
    }
    test::CRecordingDevice* dev;
    std::unique_ptr<CRenderer> renderer;
    std::unique_ptr<CSurface> surface;
    std::unique_ptr<CTexture> anim, still;
    std::vector<RenderVertex> Draw0() const { return dev->Draws().at(0); }
};

TEST_F(ImageTest, AnimationFollowsItsTimer)
{
    CImage img(anim.get());
    ASSERT_NE(img.GetTimer(), nullptr);
    img.SetTime(150);
    EXPECT_EQ(img.GetCurrentFrame(), 1u);
    img.SetTime(200);
    EXPECT_EQ(img.GetCurrentFrame(), 0u);
    img.SetFrame(1);
    EXPECT_EQ(img.GetTime(), 100);
    img.SetFrame(2); // beyond a map of length 2
    EXPECT_EQ(img.GetTime(), 0);

    img.SetAnimationK(0.5f);
    EXPECT_FLOAT_EQ(img.GetAnimationK(), 0.5f);
    img.SetTime(70);
    CImage copy = img;
    ASSERT_NE(copy.GetTimer(), nullptr);
    EXPECT_NE(copy.GetTimer(), img.GetTimer());
    EXPECT_EQ(copy.GetTime(), 70);
    copy.SetTime(10);
    EXPECT_EQ(img.GetTime(), 70);

    CImage plain(still.get());
    EXPECT_EQ(plain.GetTimer(), nullptr);
    EXPECT_FLOAT_EQ(plain.GetAnimationK(), 1.0f);
    plain.SetTexture(anim.get(), false);
    EXPECT_NE(plain.GetTimer(), nullptr);
    plain.SetTexture(still.get(), true);
    EXPECT_EQ(plain.GetTimer(), nullptr);
}

TEST_F(ImageTest, RectsAndSourceRects)
{
    CImage img(anim.get());
    img.SetRect(Rect<float>(10, 20, 0, 0));
    EXPECT_EQ(img.GetRect().Width, 32);
    EXPECT_EQ(img.GetRect().Height, 32);
    img.SetSourceRect(Rect<int>(1, 2, 3, 4)); // ignored: animated
    EXPECT_FALSE(img.HasSourceRect());

    CImage s(still.get());
    s.SetSourceRect(Rect<int>(1, 2, 3, 4));
    ASSERT_TRUE(s.HasSourceRect());
    EXPECT_EQ(s.GetSourceRect().Width, 3);
    s.SetSourceRect(Rect<int>(1, 2, -1, 4));
    EXPECT_FALSE(s.HasSourceRect());
    EXPECT_EQ(s.GetSourceRect().Width, 64); // frame 0 in surface pixels

    CImage none(static_cast<const CTexture*>(nullptr));
    none.Draw(renderer.get(), 5, 5);
    EXPECT_EQ(none.GetFrameCount(), 0u);
}

TEST_F(ImageTest, DrawingScaleIntDestAndFrames)
{
    ASSERT_TRUE(renderer->BeginScene());
    CImage img(still.get());
    img.SetScale(0.0f);
    img.Draw(renderer.get());
    renderer->Flush();
    EXPECT_TRUE(dev->Draws().empty());

    img.SetScale(1.0f);
    img.SetFlags(CImage::FlagIntDest);
    img.Draw(renderer.get(), Rect<float>(10.7f, 20.2f, 30.9f, 40.5f));
    renderer->Flush();
    ASSERT_EQ(dev->Draws().size(), 1u);
    float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
    for (const RenderVertex& v : Draw0())
    {
        minX = std::min(minX, v.x), minY = std::min(minY, v.y);
        maxX = std::max(maxX, v.x), maxY = std::max(maxY, v.y);
    }
    // The renderer maps virtual units to the window; compare against a whole-pixel draw.
    dev->Calls.clear();
    CImage ref(still.get());
    ref.Draw(renderer.get(), Rect<float>(10, 20, 30, 40));
    renderer->Flush();
    ASSERT_EQ(dev->Draws().size(), 1u);
    float rMinX = 1e9f, rMaxY = -1e9f;
    for (const RenderVertex& v : Draw0())
        rMinX = std::min(rMinX, v.x), rMaxY = std::max(rMaxY, v.y);
    EXPECT_FLOAT_EQ(minX, rMinX);
    EXPECT_FLOAT_EQ(maxY, rMaxY);

    // An animated image draws the frame its timer points at.
    dev->Calls.clear();
    CImage a(anim.get());
    a.SetTime(150);
    a.Draw(renderer.get(), 0, 0);
    renderer->Flush();
    ASSERT_EQ(dev->Draws().size(), 1u);
    float minU = 1e9f;
    for (const RenderVertex& v : Draw0())
        minU = std::min(minU, v.u);
    EXPECT_FLOAT_EQ(minU, 0.5f);
    renderer->EndScene();
}

// Images refer to textures they do not own: when a texture goes first, every
// image that shows it, however it came to show it, shows none; images that
// went first, or that show another texture now, are no longer its business.
TEST_F(ImageTest, AnImageWhoseTextureGoesShowsNone)
{
    CSurface surface(16, 8, 0);
    auto texture = std::make_unique<CTexture>(&surface);
    CTexture other(&surface);
    CImage made(texture.get());
    CImage set;
    set.SetTexture(texture.get(), true);
    CImage copied(made);
    CImage assigned;
    assigned = set;
    CImage moved(texture.get());
    moved.SetTexture(&other, false);
    auto gone = std::make_unique<CImage>(texture.get());
    CImage copyOfCopy(copied);
    gone.reset();
    CTexture copyOfTexture(*texture); // shown by none of them
    CImage showsCopy(&copyOfTexture);

    texture.reset();
    for (const CImage* image : {&made, &set, &copied, &assigned, &copyOfCopy})
    {
        EXPECT_EQ(image->GetTexture(), nullptr);
        unsigned w = 1, h = 1;
        image->GetTextureSize(w, h);
        EXPECT_EQ(w, 0u);
    }
    EXPECT_EQ(moved.GetTexture(), &other);
    EXPECT_EQ(showsCopy.GetTexture(), &copyOfTexture);
    made.Draw(renderer.get(), 0.0f, 0.0f);
    EXPECT_TRUE(dev->Draws().empty()) << "an image without a texture draws nothing";
    // The list of the images showing a texture stays whole as they go in any order.
    showsCopy = made;
    moved = CImage(&copyOfTexture);
    CImage last(&copyOfTexture);
    moved.SetTexture(nullptr, false);
    EXPECT_EQ(last.GetTexture(), &copyOfTexture);
}
