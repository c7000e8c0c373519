#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../misc/imagelib/ImageFixtures.h"
#include "GLContext.h"
#include "qv/core/TimeManager.h"
#include "support/TestClock.h"
#include "qv/diag/Log.h"
#include "qv/graphics/Image.h"
#include "qv/graphics/TextureDeclarations.h"
#include "qv/graphics/TextureManager.h"
#include "qv/graphics/opengl/OpenGL.h"
#include "qv/misc/GamePack.h"
#include "support/ScopedLanguage.h"
#include "support/TempFolder.h"

using namespace qv::graphics;
using qv::core::CTextureManager;
using qv::graphics::test::CSdlTestHost;

namespace {

std::string Png(uint32_t w, uint32_t h, uint8_t grey)
{
    fixtures::PngSpec s;
    s.width = w;
    s.height = h;
    s.colorType = PNG_COLOR_TYPE_GRAY;
    s.rows.assign(h, std::vector<uint8_t>(w, grey));
    return fixtures::MakePng(s);
}

/// `count` 64 x 64 surfaces (16 KiB each) under "tex/", one image each, and a broken one.
std::string Declarations(int count)
{
    std::string xml = R"(<?xml version="1.0"?><r><surfaces>)";
    for (int i = 0; i < count; ++i)
        xml += "<surface path=\"tex/s" + std::to_string(i) + ".png\" width=\"64\" height=\"64\"/>";
    xml += R"(<surface path="tex/broken.png" width="8" height="8"/></surfaces><group id="g">)";
    for (int i = 0; i < count; ++i)
        xml += "<image id=\"img" + std::to_string(i) + "\" path=\"tex/s" + std::to_string(i) +
               ".png\" cols=\"1\" rows=\"1\"/>";
    xml += "<image id=\"broken\" path=\"tex/broken.png\"><part rect_w=\"8\" rect_h=\"8\"/></image>";
    xml += "</group></r>";
    return xml;
}

struct TextureManagerTest : ::testing::Test
{
    qvtest::TempFolder tmp;
    std::unique_ptr<qvtest::ScopedWorkingDirectory> cwd;
    std::unique_ptr<CTextureDeclarations> decl;
    std::unique_ptr<CTextureManager> manager;
    std::vector<std::string> log;

    void SetUp() override
    {
        QV_REQUIRE_GL();
        CSdlTestHost::Get()->MakeContextCurrent();
        qv::graphics::opengl::COpenGL::Get().ResetCache();
        ::g_CurrentTimeMs = 0;
        for (int i = 0; i < 6; ++i)
            tmp.Write("tex/s" + std::to_string(i) + ".png", Png(64, 64, uint8_t(i * 40)));
        tmp.Write("tex/broken.png", "not a png");
        tmp.Write("properties/resources.xml", Declarations(6));
        cwd.reset(new qvtest::ScopedWorkingDirectory(tmp.Path()));
        qv::misc::CGamePack::Reopen(nullptr);
        decl.reset(new CTextureDeclarations());
        ASSERT_TRUE(decl->LoadXml("properties/resources.xml"));
        manager.reset(new CTextureManager());
        manager->CreateTextures(*decl);
        qv::diag::CLog::Instance().SetObserver(
            [this](const char* channel, int, const std::string& m) { log.push_back(std::string(channel) + ": " + m); });
    }
    void TearDown() override
    {
        qv::diag::CLog::Instance().SetObserver(nullptr);
        if (manager)
            manager->DeleteAllGLTextures();
        manager.reset();
    }
    CSurface* SurfaceOf(const char* id) { return manager->GetItem(id)->GetSurface(); }
};

} // namespace

TEST_F(TextureManagerTest, LookupAndOnDemandLoading)
{
    EXPECT_EQ(manager->GetItem(nullptr), nullptr);
    EXPECT_EQ(manager->GetItem(""), nullptr);
    EXPECT_EQ(manager->GetItem("nope"), nullptr);
    CTextureManager fresh;
    EXPECT_EQ(fresh.GetItem("img0"), nullptr); // nothing created yet
    qv::graphics::SetSurfaceHost(manager.get());

    CTexture* t = manager->GetItem("img2");
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(manager->GetItemId(*t), "img2");
    EXPECT_EQ(t->GetWidth(), 64);
    CSurface* s = t->GetSurface();
    EXPECT_EQ(s->GetFlags() & (CSurface::FlagOnDemand | CSurface::FlagUnloaded),
              CSurface::FlagOnDemand | CSurface::FlagUnloaded);
    EXPECT_FALSE(s->IsValid());
    EXPECT_EQ(manager->GetLoadedBytes(), 0u);

    ASSERT_NE(s->GetTextureName(), 0u); // first use loads the file
    EXPECT_EQ(s->GetFlags() & CSurface::FlagUnloaded, 0);
    EXPECT_EQ(manager->GetLoadedBytes(), 64u * 64 * 4);

    manager->UnloadAllOnDemandSurfaces();
    EXPECT_FALSE(s->IsValid());
    EXPECT_EQ(manager->GetLoadedBytes(), 0u);
    EXPECT_NE(s->GetTextureName(), 0u); // and again after unloading

    // An undecodable file is logged; drawing goes on without pixels.
    manager->GetItem("broken")->GetSurface()->GetTextureName();
    EXPECT_NE(std::find(log.begin(), log.end(), "texman: Cannot load surface data with imagelib: \"tex/broken.png\""),
              log.end());
}

TEST_F(TextureManagerTest, TrimmingEvictsOldestButNotThisFrame)
{
    qv::graphics::SetSurfaceHost(manager.get());
    const uint32_t one = 64 * 64 * 4;
    manager->SetMemoryLimit(3 * one + 100); // three fit; a fourth passes the limit
    manager->SetMemoryTarget(one + 100);    // trimming goes down to one
    int flushes = 0;
    manager->SetBatchFlush([&] { ++flushes; });

    CSurface* fixed = manager->CreateSurface(64, 64); // never trimmed, but counted
    EXPECT_EQ(manager->GetLoadedBytes(), one);
    for (int i = 0; i < 2; ++i)
    {
        ::g_CurrentTimeMs = float(10 + i); // each in its own frame
        SurfaceOf(("img" + std::to_string(i)).c_str())->GetTextureName();
    }
    EXPECT_EQ(manager->GetLoadedBytes(), 3 * one);
    EXPECT_EQ(flushes, 0);

    // Frame 20 draws img2 and img3: loading img3 passes the limit. img0 and
    // img1 (older frames) go; img2 was used in this frame and stays.
    ::g_CurrentTimeMs = 20;
    SurfaceOf("img2")->GetTextureName();
    SurfaceOf("img3")->GetTextureName();
    EXPECT_FALSE(SurfaceOf("img0")->IsValid());
    EXPECT_FALSE(SurfaceOf("img1")->IsValid());
    EXPECT_TRUE(SurfaceOf("img2")->IsValid());
    EXPECT_TRUE(SurfaceOf("img3")->IsValid());
    EXPECT_NE(SurfaceOf("img0")->GetFlags() & CSurface::FlagUnloaded, 0);
    EXPECT_TRUE(fixed->IsValid());
    EXPECT_EQ(flushes, 1); // queued quads are drawn before any texture goes
    EXPECT_EQ(manager->GetLoadedBytes(), 3 * one);

    // The next frame uses img0 again: it reloads, and the now-old img2/img3 go.
    ::g_CurrentTimeMs = 30;
    EXPECT_NE(SurfaceOf("img0")->GetTextureName(), 0u);
    SurfaceOf("img1")->GetTextureName();
    EXPECT_TRUE(SurfaceOf("img0")->IsValid());
    EXPECT_TRUE(SurfaceOf("img1")->IsValid());
    EXPECT_LE(manager->GetLoadedBytes(), 3 * one);
}

TEST_F(TextureManagerTest, PreloadingIsBoundedPerFrame)
{
    qv::graphics::SetSurfaceHost(manager.get());
    double fakeNow = 0;
    qv::core::CTimeManager::SetClock([&] { fakeNow += 3.0; return fakeNow; }); // each reading: 3 ms later
    qv::core::CTimeManager clockBase; // takes its base from the fake clock
    manager->PreloadSurfacesByPrefix("tex");
    ASSERT_TRUE(manager->IsPreloading());
    int frames = 0;
    while (manager->IsPreloading() && frames < 100)
    {
        manager->UpdatePreloading();
        ++frames;
    }
    qvtest::UseSteadyClock();
    EXPECT_EQ(frames, 2); // 7 surfaces listed, 4 per frame (the check comes after each load)
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(SurfaceOf(("img" + std::to_string(i)).c_str())->IsValid()) << i;
    manager->StopSurfacesPreloading();
    manager->UpdatePreloading(); // nothing queued: nothing happens
}

TEST_F(TextureManagerTest, ImagesByIdDraw)
{
    qv::graphics::SetSurfaceHost(manager.get());
    EXPECT_EQ(manager->GetTextureCount(), 7);
    EXPECT_EQ(manager->GetSurfaceCount(), 7u);
    CTexture copy;
    ASSERT_TRUE(manager->CopyTexture(*manager->GetItem("img1"), copy));
    EXPECT_NE(copy.GetSurface(), SurfaceOf("img1"));
    EXPECT_EQ(copy.GetWidth(), 64);
    EXPECT_FALSE(manager->CopyTexture(CTexture(), copy));
}

namespace {

/// Declared surfaces with parts of their own: "tex/atlas.png" (128 x 64, two
/// images side by side), "tex/menu_2!.png" (256 x 128, a picture drawn at half
/// its pixel size) and "tex/plain.png" (64 x 32). The German copies of the
/// first two have other sizes; the third has none.
struct TextureLanguageCopies : ::testing::Test
{
    qvtest::TempFolder tmp;
    std::unique_ptr<qvtest::ScopedWorkingDirectory> cwd;
    std::unique_ptr<qvtest::ScopedLanguage> language;
    std::unique_ptr<CTextureDeclarations> decl;
    std::unique_ptr<CTextureManager> manager;

    void SetUp() override
    {
        QV_REQUIRE_GL();
        CSdlTestHost::Get()->MakeContextCurrent();
        qv::graphics::opengl::COpenGL::Get().ResetCache();
        tmp.Write("tex/atlas.png", Png(128, 64, 10));
        tmp.Write("tex/menu_2!.png", Png(256, 128, 20));
        tmp.Write("tex/plain.png", Png(64, 32, 30));
        tmp.Write("!langs/de/tex/atlas.png", Png(96, 48, 200));
        tmp.Write("!langs/de/tex/menu_2!.png", Png(512, 256, 210));
        tmp.Write("properties/resources.xml",
                  R"(<?xml version="1.0"?><r><surfaces>)"
                  R"(<surface path="tex/atlas.png" width="128" height="64"/>)"
                  R"(<surface path="tex/menu_2!.png" width="256" height="128"/>)"
                  R"(<surface path="tex/plain.png" width="64" height="32"/></surfaces><group id="g">)"
                  R"(<image id="atlas_a" path="tex/atlas.png"><part rect_w="64" rect_h="64"/></image>)"
                  R"(<image id="atlas_b" path="tex/atlas.png"><part rect_x="64" rect_w="64" rect_h="64"/></image>)"
                  R"(<image id="menu" path="tex/menu_2!.png"><part rect_w="256" rect_h="128"/></image>)"
                  R"(<image id="plain" path="tex/plain.png"><part rect_w="32" rect_h="16"/></image>)"
                  R"(</group></r>)");
        cwd.reset(new qvtest::ScopedWorkingDirectory(tmp.Path()));
    }
    /// Declarations and textures made while the player's language is `lang`.
    void CreateFor(const char* lang)
    {
        language.reset(new qvtest::ScopedLanguage(lang));
        qv::misc::CGamePack::Reopen(nullptr);
        decl.reset(new CTextureDeclarations());
        ASSERT_TRUE(decl->LoadXml("properties/resources.xml"));
        manager.reset(new CTextureManager());
        manager->CreateTextures(*decl);
        qv::graphics::SetSurfaceHost(manager.get());
    }
    void TearDown() override
    {
        if (manager)
            manager->DeleteAllGLTextures();
        manager.reset();
        language.reset();
    }
};

struct ExpectedFrame
{
    int width, height, surfaceWidth, surfaceHeight;
    float u1, u2, v2;
};

void ExpectFrame(CTextureManager& manager, const char* id, const ExpectedFrame& want, const char* lang)
{
    const CTexture* t = manager.GetItem(id);
    ASSERT_NE(t, nullptr) << id;
    EXPECT_STREQ(manager.GetItemId(*t), id);
    EXPECT_EQ(t->GetFrameCount(), 1u) << id << " " << lang;
    EXPECT_EQ(t->GetWidth(), want.width) << id << " " << lang;
    EXPECT_EQ(t->GetHeight(), want.height) << id << " " << lang;
    EXPECT_EQ(t->GetSurface()->GetWidth(), want.surfaceWidth) << id << " " << lang;
    EXPECT_EQ(t->GetSurface()->GetHeight(), want.surfaceHeight) << id << " " << lang;
    const UVRect uv = t->GetSurfaceRect();
    EXPECT_FLOAT_EQ(uv.u1, want.u1) << id << " " << lang;
    EXPECT_FLOAT_EQ(uv.v1, 0.0f) << id << " " << lang;
    EXPECT_FLOAT_EQ(uv.u2, want.u2) << id << " " << lang;
    EXPECT_FLOAT_EQ(uv.v2, want.v2) << id << " " << lang;
}

} // namespace

TEST_F(TextureLanguageCopies, ACopyGivesItsOwnSizeAndOneWholeSurfaceFrame)
{
    const struct
    {
        const char* lang;
        ExpectedFrame atlasA, atlasB, menu, plain;
    } cases[] = {
        // No copies for this language: every image keeps its declared part.
        {nullptr, {64, 64, 128, 64, 0.0f, 0.5f, 1.0f}, {64, 64, 128, 64, 0.5f, 1.0f, 1.0f},
         {256, 128, 256, 128, 0.0f, 1.0f, 1.0f}, {32, 16, 64, 32, 0.0f, 0.5f, 0.5f}},
        // German: the copies' real sizes, each image one frame of the whole
        // surface, halved for a "_2!" name; the surface without a copy is as declared.
        {"de", {96, 48, 96, 48, 0.0f, 1.0f, 1.0f}, {96, 48, 96, 48, 0.0f, 1.0f, 1.0f},
         {256, 128, 512, 256, 0.0f, 1.0f, 1.0f}, {32, 16, 64, 32, 0.0f, 0.5f, 0.5f}},
    };
    for (const auto& c : cases)
    {
        const char* lang = c.lang ? c.lang : "none";
        CreateFor(c.lang);
        ExpectFrame(*manager, "atlas_a", c.atlasA, lang);
        ExpectFrame(*manager, "atlas_b", c.atlasB, lang);
        ExpectFrame(*manager, "menu", c.menu, lang);
        ExpectFrame(*manager, "plain", c.plain, lang);
        EXPECT_EQ(manager->GetItem("atlas_a")->GetSurface(), manager->GetItem("atlas_b")->GetSurface()) << lang;
        TearDown();
    }
}

TEST_F(TextureLanguageCopies, TheCopyIsWhatLoads)
{
    CreateFor("de");
    CSurface* atlas = manager->GetItem("atlas_a")->GetSurface();
    ASSERT_NE(atlas->GetTextureName(), 0u);
    EXPECT_EQ(manager->GetLoadedBytes(), 96u * 48 * 4) << "the copy's pixels, not the plain file's";
    // Its pixels are the copy's grey.
    atlas->CreateBuffer();
    atlas->LoadBuffer();
    ASSERT_NE(atlas->GetPixels(), nullptr);
    EXPECT_EQ(atlas->GetPixels()[0], 0xFFC8C8C8u);
    EXPECT_EQ(atlas->GetPixels()[96 * 48 - 1], 0xFFC8C8C8u);
    atlas->DropBuffer();
}

// The textures answer for the declarations last given: the same ones again
// change nothing, other ones are built and looked up from then on, while a
// texture taken before stays usable.
TEST_F(TextureManagerTest, OtherDeclarationsAreBuiltAndEarlierTexturesStayValid)
{
    CTexture* first = manager->GetItem("img2");
    ASSERT_NE(first, nullptr);
    manager->CreateTextures(*decl);
    EXPECT_EQ(manager->GetItem("img2"), first) << "the declarations in force are not built twice";
    EXPECT_EQ(manager->GetSurfaceCount(), 7u);

    tmp.Write("properties/other.xml", R"(<?xml version="1.0"?><r><surfaces>)"
                                      R"(<surface path="tex/s0.png" width="64" height="64"/></surfaces>)"
                                      R"(<group id="o"><image id="other" path="tex/s0.png" cols="2" rows="1"/>)"
                                      R"(</group></r>)");
    CTextureDeclarations other;
    ASSERT_TRUE(other.LoadXml("properties/other.xml"));
    manager->CreateTextures(other);
    ASSERT_NE(manager->GetItem("other"), nullptr);
    EXPECT_EQ(manager->GetItem("other")->GetWidth(), 32);
    EXPECT_EQ(manager->GetItem("img2"), nullptr);
    EXPECT_EQ(manager->GetTextureCount(), 1);
    EXPECT_STREQ(manager->GetItemId(*first), "img2");
    EXPECT_EQ(first->GetWidth(), 64);

    manager->CreateTextures(*decl);
    ASSERT_NE(manager->GetItem("img2"), nullptr);
    EXPECT_NE(manager->GetItem("img2"), first);
    EXPECT_EQ(manager->GetItem("other"), nullptr);
    EXPECT_EQ(manager->GetTextureCount(), 7);
    EXPECT_EQ(first->GetWidth(), 64);
    manager->DeleteAllGLTextures();
    manager.reset(); // its textures point into the declarations of this test
}
