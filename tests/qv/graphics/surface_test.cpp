/*
 * Exercises surfaces and their pool on a real GL context: texture sizes, upload and read-back,
 * loading on demand, the least-recently-used list, and copying and resampling. The fixture
 * registers a fake host, which receives the texture memory changes and fills on-demand surfaces
 * when they are first used. The host, the use list and the clock g_CurrentTimeMs are shared by all
 * surfaces, so SetUp resets the clock and TearDown releases the pool before it removes the host.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GLContext.h"
#include "qv/core/TimeManager.h"
#include "qv/graphics/GraphicsLog.h"
#include "qv/graphics/Surface.h"
#include "qv/graphics/opengl/OpenGL.h"

using namespace qv::graphics;
using qv::graphics::test::CSdlTestHost;

namespace {

// Counts texture memory and loads on-demand surfaces with a fixed picture.
struct FakeHost final : CSurfaceHost
{
    // Has to be set before an on-demand surface is used, because LoadSurface creates the texture
    // through it.
    CSurfacePool* pool = nullptr;
    int64_t total = 0;
    int loads = 0;
    bool LoadSurface(CSurface& s) override
    {
        ++loads;
        pool->CreateTexture(&s);
        std::vector<uint32_t> px(size_t(s.GetWidth()) * s.GetHeight(), 0xFF123456u);
        return s.UploadBits(px.data());
    }
    // Releasing a texture reports a negative amount, so total is the memory held now, not the sum
    // of what was ever allocated.
    void AddTextureMemory(int64_t bytes) override { total += bytes; }
};

struct Surfaces : ::testing::Test
{
    void SetUp() override
    {
        QV_REQUIRE_GL();
        CSdlTestHost::Get()->MakeContextCurrent();
        qv::graphics::opengl::COpenGL::Get().ResetCache();
        host.pool = &pool;
        SetSurfaceHost(&host);
        g_CurrentTimeMs = 0;
    }
    void TearDown() override
    {
        // Comes before the host is removed, so that the memory given back is still reported to it.
        pool.ReleaseAll();
        SetSurfaceHost(nullptr);
    }
    FakeHost host;
    CSurfacePool pool;
};

} // namespace

TEST_F(Surfaces, ByteSizesAndUploadOfEveryFormat)
{
    // At 256 x 128 = 32768 pixels, 131072 bytes means 32 bits per pixel, 65536 means 16, 32768
    // means 8 and 16384 means 4. The last three formats have no size and refuse the upload, yet
    // CreateTexture still returns true for them.
    struct Case { uint8_t format; uint32_t bytes; bool uploads; } cases[] = {
        {1, 131072, true}, {2, 131072, true}, {3, 65536, true}, {4, 65536, true}, {5, 65536, true},
        {6, 65536, true},  {7, 65536, true},  {11, 16384, true}, {13, 32768, true}, {15, 32768, true},
        {8, 0, false},     {10, 0, false},    {12, 0, false},
    };
    std::vector<std::string> log;
    GraphicsLogSink old = SetGraphicsLogSink([&](const char*, int, const std::string& t) { log.push_back(t); });
    for (const Case& c : cases)
    {
        CSurface* s = pool.AddSurface(256, 128, 0);
        s->SetFormat(c.format);
        ASSERT_TRUE(pool.CreateTexture(s));
        EXPECT_EQ(s->GetByteSize(), c.bytes) << "format " << int(c.format);
        // Data large enough for any format at this size (32 bits per pixel).
        std::vector<uint8_t> data(256 * 128 * 4, 0x7F);
        const size_t bytes = size_t(256) * 128 * GetFormatBitsPerPixel(c.format) / 8;
        EXPECT_EQ(s->Upload(data.data(), bytes, 256, 128, c.format), c.uploads) << "format " << int(c.format);
    }
    SetGraphicsLogSink(old);
    // All surfaces are still alive here, so each one is counted exactly once: creating and then
    // uploading must not add the size twice.
    EXPECT_EQ(host.total, 131072 * 2 + 65536 * 5 + 16384 + 32768 * 2);
    bool sawCreate = false, sawUpload = false;
    for (const auto& l : log)
    {
        sawCreate |= l == "unknown format for mac texture: 8";
        sawUpload |= l == "unknown surface format for mac platform: 8";
    }
    EXPECT_TRUE(sawCreate);
    EXPECT_TRUE(sawUpload);
}

TEST_F(Surfaces, UploadSizeMismatchAndRoundTrip)
{
    CSurface* s = pool.AddSurface(128, 128, 0);
    pool.CreateTexture(s);
    std::vector<uint32_t> small(64 * 64, 0xFFFFFFFFu);
    // The data fits its own 64 x 64 size, but the surface is 128 x 128, so the upload is refused
    // rather than scaled.
    EXPECT_FALSE(s->Upload(small.data(), small.size() * 4, 64, 64, 1));

    std::vector<uint32_t> px(128 * 128);
    // Scatters the colours so that shifted rows or swapped channels would show; pixel 1, for
    // example, is 0xFF9E3779. Alpha stays at 255.
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
    ASSERT_TRUE(s->UploadBits(px.data()));
    // LoadBuffer reads the texture back into the memory that CreateBuffer sets up, so the
    // comparison covers the whole trip through GL.
    s->CreateBuffer();
    s->LoadBuffer();
    ASSERT_NE(s->GetPixels(), nullptr);
    EXPECT_EQ(std::vector<uint32_t>(s->GetPixels(), s->GetPixels() + px.size()), px);
    // The device's binding cache is left as it was.
    EXPECT_EQ(qv::graphics::opengl::COpenGL::Get().BoundTexture(0), 0u);
    s->ReleaseTexture();
    EXPECT_FALSE(s->IsValid());
    EXPECT_EQ(s->GetPixels(), nullptr);
    EXPECT_EQ(host.total, 0);
}

TEST_F(Surfaces, LeastRecentlyUsedList)
{
    CSurface* a = pool.AddSurface(8, 8, CSurface::FlagOnDemand);
    CSurface* b = pool.AddSurface(8, 8, CSurface::FlagOnDemand);
    g_CurrentTimeMs = 10;
    EXPECT_NE(a->GetTextureName(), 0u); // loads on first use
    EXPECT_EQ(host.loads, 1);
    // Loaded at the same clock value as a, but later, so b goes in front of it.
    b->GetTextureName();
    EXPECT_EQ(CSurface::GetListHead(), b);
    EXPECT_EQ(CSurface::GetListTail(), a);
    a->GetTextureName(); // same clock value: not moved
    EXPECT_EQ(CSurface::GetListHead(), b);
    g_CurrentTimeMs = 20;
    a->GetTextureName();
    EXPECT_EQ(CSurface::GetListHead(), a);
    EXPECT_EQ(CSurface::GetListTail(), b);
    EXPECT_EQ(a->GetLastUse(), 20u);

    // Unloading takes the surface out of the use list, which leaves b at the head.
    a->Unload();
    EXPECT_TRUE(a->GetFlags() & CSurface::FlagUnloaded);
    EXPECT_EQ(CSurface::GetListHead(), b);
    g_CurrentTimeMs = 30;
    EXPECT_NE(a->GetTextureName(), 0u); // drawing an unloaded surface loads it again
    EXPECT_FALSE(a->GetFlags() & CSurface::FlagUnloaded);
    EXPECT_EQ(CSurface::GetListHead(), a);
    b->ReleaseTexture();
    a->ReleaseTexture();
    EXPECT_EQ(CSurface::GetListHead(), nullptr);
    EXPECT_EQ(CSurface::GetListTail(), nullptr);
}

TEST_F(Surfaces, DeleteUnusedKeepsReferencedSurfaces)
{
    CSurface* kept = pool.AddSurface(4, 4, 0);
    pool.AddSurface(4, 4, 0);
    // A new surface starts without a reference, so the second one, never referenced, is what
    // DeleteUnused removes.
    kept->AddRef();
    pool.DeleteUnused();
    EXPECT_EQ(pool.GetCount(), 1u);
    kept->Release();
}

TEST_F(Surfaces, CopyAndResample)
{
    CSurface* src = pool.AddSurface(4, 4, 0);
    pool.CreateTexture(src);
    // 2 x 2 blocks with known averages: top-left block 0x10, 0x20, 0x30, 0x40 in red.
    std::vector<uint32_t> px(16, 0xFF000000u);
    const uint32_t reds[4] = {0x10, 0x20, 0x30, 0x40};
    px[0] |= reds[0] << 16;
    px[1] |= reds[1] << 16;
    px[4] |= reds[2] << 16;
    px[5] |= reds[3] << 16;
    src->UploadBits(px.data());

    // Created as 1 x 1 on purpose: CopySurface has to give the target the size of the source.
    CSurface* copy = pool.AddSurface(1, 1, 0);
    ASSERT_TRUE(pool.CopySurface(src, copy));
    EXPECT_EQ(copy->GetWidth(), 4);
    copy->CreateBuffer();
    copy->LoadBuffer();
    EXPECT_EQ(std::vector<uint32_t>(copy->GetPixels(), copy->GetPixels() + 16), px);

    CSurface* half = pool.AddSurface(1, 1, 0);
    ASSERT_TRUE(pool.ResampleSurface(src, half, 2, 2));
    // The resampled picture is already in the target's buffer, with no CreateBuffer or LoadBuffer
    // as the plain copy needed.
    ASSERT_NE(half->GetPixels(), nullptr);
    // (16 + 32 + 48 + 64) / 4 = 40, so the pixel is 0xFF280000; the bottom-right block below
    // averages four black pixels.
    EXPECT_EQ(half->GetPixels()[0], 0xFF000000u | (((0x10 + 0x20 + 0x30 + 0x40) / 4) << 16));
    EXPECT_EQ(half->GetPixels()[3], 0xFF000000u);
    EXPECT_EQ(src->GetPixels(), nullptr) << "the temporary source copy is freed";

    CSurface* big = pool.AddSurface(1, 1, 0);
    ASSERT_TRUE(pool.ResampleSurface(src, big, 8, 8)); // enlarging samples single pixels
    // Pixel 0 stays 0xFF100000; blending with its neighbours, which have other reds, would change
    // it.
    EXPECT_EQ(big->GetPixels()[0], px[0]);
}
