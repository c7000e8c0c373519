// Fonts from property files and from their binary caches, the font manager's
// sharing and failure paths, glyph lookup, kerning and string widths.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "qv/core/ResourceDeclarations.h"
#include "qv/diag/Log.h"
#include "qv/diag/Message.h"
#include "qv/graphics/Font.h"
#include "qv/graphics/FontManager.h"
#include "qv/graphics/FontTextureHook.h"
#include "qv/graphics/Surface.h"
#include "qv/graphics/Texture.h"
#include "qv/misc/GamePack.h"
#include "qv/misc/GamePackWriter.h"
#include "support/TempFolder.h"
#include "support/TestFontBlock.h"

using namespace qv::graphics;
using qv::core::CFontManager;
using qv::core::CResourceDeclarations;

namespace {

// Each odd element covers one case ExpectMainFont looks at: B has no Rect, one Char has no Code, V
// has a fractional Width, the space names a Width of 99 that Space="5" overrides, and the last has
// a two-byte UTF-8 code.
const char kFontXml[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<Font Padding=\"1 2 3 4\" PixHeight=\"30\" Baseline=\"6\" Space=\"5\" SymbolGap=\"1\" LineGap=\"2\"\n"
    "      KernPairs=\"X  AV To\" KernData=\"7 -2 -1\">\n"
    "  <Char Code=\"A\" Width=\"10\" Rect=\"10 20 30 40\"/>\n"
    "  <Char Code=\"B\" Width=\"4\"/>\n"
    "  <Char Width=\"3\" Rect=\"1 1 2 2\"/>\n"
    "  <Char Code=\"V\" Width=\"9.7\" Rect=\"0 0 9 29\"/>\n"
    "  <Char Code=\"T\" Width=\"8\" Rect=\"0 0 8 29\"/>\n"
    "  <Char Code=\"o\" Width=\"7\" Rect=\"0 0 7 29\"/>\n"
    "  <Char Code=\" \" Width=\"99\" Rect=\"0 0 50 50\"/>\n"
    "  <Char Code=\"\xc3\xa9\" Width=\"6\" Rect=\"0 0 6 29\"/>\n"
    "</Font>\n";

// Four declarations: main and twin share a property file and differ in colour, noimage names an
// image the lookup does not know, nofile a missing property file. -16777216 is 0xFF000000 as a
// signed word, opaque black.
const char kDeclarations[] =
    "<?xml version=\"1.0\"?>\n"
    "<fonts>\n"
    "  <font id=\"main\" image=\"font_img\" file=\"fonts/main.xml\" color=\"-1\"/>\n"
    "  <group id=\"more\"><font id=\"twin\" image=\"font_img\" file=\"fonts/main.xml\" color=\"-16777216\"/></group>\n"
    "  <font id=\"noimage\" image=\"nothing\" file=\"fonts/main.xml\" color=\"-1\"/>\n"
    "  <font id=\"nofile\" image=\"font_img\" file=\"fonts/missing.xml\" color=\"-1\"/>\n"
    "</fonts>\n";

// Each test runs in its own temporary folder, with a texture lookup that knows only font_img and a
// log observer that collects what it is given. Relative paths in the declarations therefore
// resolve to files written through tmp.
struct FontFiles : ::testing::Test
{
    FontFiles() : cwd(tmp.Path())
    {
        qv::misc::CGamePack::Reopen(nullptr);
        surface = std::make_unique<CSurface>(64, 64, 0);
        texture = std::make_unique<CTexture>(surface.get());
        // The previous lookup is kept for the destructor. Both this lambda and the log observer
        // capture this, so they must be removed before the fixture's members go.
        oldLookup = SetTextureLookup([this](const char* id) -> CTexture* {
            return std::strcmp(id, "font_img") == 0 ? texture.get() : nullptr;
        });
        qv::diag::CLog::Instance().SetObserver([this](const char* channel, int level, const std::string& text) {
            lines.push_back(std::string(channel) + "|" + std::to_string(level) + "|" + text);
            // Message boxes are logged (and only logged while alerts are suppressed).
            if (std::string(channel) == "message" && text.find("wrong format") != std::string::npos)
                alerts.push_back(text);
        });
        tmp.Write("fonts/main.xml", kFontXml);
        EXPECT_TRUE(decls.Parse(kDeclarations, sizeof(kDeclarations) - 1, nullptr));
    }
    ~FontFiles() override
    {
        SetTextureLookup(oldLookup);
        qv::diag::CLog::Instance().SetObserver({});
        qv::misc::CGamePack::Reopen(nullptr);
    }
    bool Logged(const std::string& what) const
    {
        for (const auto& l : lines)
            if (l.find(what) != std::string::npos)
                return true;
        return false;
    }

    // Declaration order matters: cwd is built from tmp and texture from surface, and destruction
    // in reverse ends each user before what it uses.
    qvtest::TempFolder tmp;
    qvtest::ScopedWorkingDirectory cwd;
    std::unique_ptr<CSurface> surface;
    std::unique_ptr<CTexture> texture;
    TextureLookup oldLookup;
    CResourceDeclarations decls;
    std::vector<std::string> lines, alerts;
};

// Expected contents of kFontXml, shared by the tests that load it from XML, from the cache, after
// a broken cache and after a failed reload. A failing ASSERT leaves only this helper; the calling
// test goes on.
void ExpectMainFont(const CFont& f)
{
    EXPECT_EQ(f.PixHeight, 24); // 30 - 4 - 2
    EXPECT_EQ(f.Baseline, 18);  // 24 - 6
    EXPECT_EQ(f.SpaceWidth, 5);
    EXPECT_EQ(f.SymbolGap, 1);
    EXPECT_EQ(f.LineSpacing, 2);
    // "1 2 3 4" is stored with the two middle numbers exchanged: 1, 3, 2, 4.
    EXPECT_EQ(f.Padding[0], 1);
    EXPECT_EQ(f.Padding[1], 3);
    EXPECT_EQ(f.Padding[2], 2);
    EXPECT_EQ(f.Padding[3], 4);
    EXPECT_FLOAT_EQ(f.GetLineHeight(), 30.0f);

    const FontGlyph* a = f.FindGlyph('A');
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->X, 10);
    EXPECT_EQ(a->Y, 20);
    // Rect holds left, top, right, bottom, with the right column left out and the bottom row
    // counted in: 30 - 10 = 20 wide, 40 - 20 + 1 = 21 high. V1 follows as (20 + 21) / 64.
    EXPECT_EQ(a->Width, 20);
    EXPECT_EQ(a->Height, 21);
    EXPECT_FLOAT_EQ(a->U0, 10 / 64.0f);
    EXPECT_FLOAT_EQ(a->V1, 41 / 64.0f);
    EXPECT_EQ(f.FindGlyph('V')->Advance, 9); // 9.7 truncated
    EXPECT_EQ(f.FindGlyph(0xE9)->Advance, 6); // UTF-8 code text
    // Every Char element starts from an empty glyph: B has no rectangle of A's.
    const FontGlyph* b = f.FindGlyph('B');
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Width, 0);
    EXPECT_EQ(b->Advance, 4);
    // A Char without Code is dropped instead of replacing B.
    EXPECT_EQ(f.FindGlyph(0), nullptr);
    // The space always comes from the metrics.
    const FontGlyph* sp = f.FindGlyph(' ');
    ASSERT_NE(sp, nullptr);
    EXPECT_EQ(sp->Advance, 5);
    EXPECT_EQ(sp->Width, 0);
    // No Char element has code 10, yet a newline glyph is found.
    EXPECT_NE(f.FindGlyph(10), nullptr);

    // Kerning: the one-character token "X" is skipped but uses up the 7.
    EXPECT_EQ(f.GetKerning(*f.FindGlyph('V'), 'A'), -2);
    // GetKerning is asked of the right-hand glyph with the code before it: o after T gives -1.
    EXPECT_EQ(f.GetKerning(*f.FindGlyph('o'), 'T'), -1);
    EXPECT_EQ(f.GetKerning(*f.FindGlyph('V'), 'X'), 0);
    // Each glyph adds its advance plus SymbolGap 1, then kerning applies: 10 + 9 + 2 - 2 = 19. The
    // space below gives 5 + 1 = 6.
    EXPECT_EQ(f.GetStringWidth(L"AV"), 10u + 9u + 2u - 2u);
    EXPECT_EQ(f.GetStringWidth(L"To"), 8u + 7u + 2u - 1u);
    EXPECT_EQ(f.GetStringWidth(L" "), 6u);
    EXPECT_EQ(f.GetStringWidth(L"A?A"), 22u); // no glyph: no advance
    EXPECT_EQ(f.GetStringWidth(L""), 0u);
    // Codes beyond 16 bits share the glyph of their low 16 bits.
    EXPECT_EQ(f.FindGlyph(0x10041), f.FindGlyph('A'));
}

} // namespace

TEST_F(FontFiles, PropertyFileGivesMetricsGlyphsAndKerning)
{
    CFontManager manager;
    int count = 0;
    manager.LoadGroup(decls, &count);
    // The count covers all four declarations, including noimage and nofile, which yield no font.
    EXPECT_EQ(count, 4);
    const CFont* f = manager.GetItem("main");
    ASSERT_NE(f, nullptr);
    ExpectMainFont(*f);
    EXPECT_EQ(f->Texture, texture.get());
    EXPECT_EQ(f->GetId(), "main");

    // Two declarations of one property file share its block.
    const CFont* twin = manager.GetItem("twin");
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(twin->GetData(), f->GetData());
    EXPECT_EQ(twin->GetColor(), Color(255, 0, 0, 0));
    EXPECT_EQ(manager.GetBlockCount(), 1u);

    EXPECT_EQ(manager.GetItem("noimage"), nullptr);
    EXPECT_TRUE(Logged("font|3|Cannot find 'noimage' font's texture 'nothing'"));
    EXPECT_EQ(manager.GetItem("nofile"), nullptr);
    EXPECT_TRUE(Logged("font|3|Cannot find 'nofile' font's properties file 'fonts/missing.xml'"));
    EXPECT_TRUE(Logged("Char element without Code"));
}

// Fonts are read from the game's data. A pack opened anew (the game's data
// changed under the same path) is read again: a font loaded afterwards gets
// the new pack's glyphs, and one loaded before keeps its own.
TEST_F(FontFiles, AFontLoadedAfterThePackWasOpenedAnewReadsTheNewPack)
{
    // Writes a pack holding one font whose A has the given advance. A nonzero ahead puts that many
    // filler bytes in a file added before it, so the second pack differs from the first in more
    // than the glyph.
    const auto pack = [](const std::string& name, int width, size_t ahead) {
        qv::misc::CGamePackWriter writer;
        if (ahead)
        {
            EXPECT_TRUE(writer.AddFile("a/ahead.bin", std::string(ahead, 'x')));
        }
        EXPECT_TRUE(writer.AddFile("fonts/packed.xml", "<?xml version=\"1.0\"?>\n<Font PixHeight=\"8\" Space=\"4\">"
                                                       "<Char Code=\"A\" Width=\"" + std::to_string(width) +
                                                           "\" Rect=\"0 0 6 7\"/></Font>\n"));
        std::string error;
        EXPECT_TRUE(writer.Write(name, &error)) << error;
    };
    pack("first.pack", 7, 0);
    pack("second.pack", 9, 300000);
    const char packed[] = "<?xml version=\"1.0\"?>\n"
                          "<fonts><font id=\"packed\" image=\"font_img\" file=\"fonts/packed.xml\" color=\"-1\"/></fonts>\n";
    CResourceDeclarations d;
    ASSERT_TRUE(d.Parse(packed, sizeof(packed) - 1, nullptr));

    CFontManager manager;
    qv::misc::CGamePack::Reopen("first.pack");
    manager.LoadGroup(d, nullptr);
    ASSERT_NE(manager.GetItem("packed"), nullptr);
    // A copy, not a pointer: the second LoadGroup works on the same id in the same manager, and
    // the copy must still read the old glyphs afterwards.
    const CFont before = *manager.GetItem("packed");
    ASSERT_NE(before.FindGlyph('A'), nullptr);
    EXPECT_EQ(before.FindGlyph('A')->Advance, 7);

    qv::misc::CGamePack::Reopen("second.pack");
    manager.LoadGroup(d, nullptr);
    const CFont* after = manager.GetItem("packed");
    ASSERT_NE(after, nullptr);
    ASSERT_NE(after->FindGlyph('A'), nullptr);
    EXPECT_EQ(after->FindGlyph('A')->Advance, 9) << "the new pack's glyphs";
    EXPECT_EQ(before.FindGlyph('A')->Advance, 7) << "a font loaded before keeps its glyphs";
    // Only the new block is counted, although the copy still reads the old glyphs.
    EXPECT_EQ(manager.GetBlockCount(), 1u);
}

TEST_F(FontFiles, NumbersThatAreNoneOrTooLargeAreSaid)
{
    tmp.Write("fonts/main.xml", "<?xml version=\"1.0\"?>\n"
                                "<Font Padding=\"1 2 x 4\" PixHeight=\"30\" Space=\"5px\" SymbolGap=\"99999999999\">\n"
                                "  <Char Code=\"A\" Width=\"wide\" Rect=\"10 20 30 40\"/>\n"
                                "  <Char Code=\"B\" Width=\"4\" Rect=\"0 0 70000 9\"/>\n"
                                "</Font>\n");
    CFontManager manager;
    manager.LoadGroup(decls, nullptr);
    const CFont* f = manager.GetItem("main");
    ASSERT_NE(f, nullptr);
    // What was read before the bad text counts; the rest keeps its default.
    EXPECT_EQ(f->SpaceWidth, 5);
    EXPECT_EQ(f->FindGlyph('A')->Advance, 0);
    // 70000 exceeds 65535, the most 16 bits can hold; only two of the four numbers are left, so no
    // rectangle is set.
    EXPECT_EQ(f->FindGlyph('B')->Width, 0) << "a rectangle beyond 16 bits is not taken";
    for (const char* what : {"\"1 2 x 4\" is not a list of whole numbers; the first 2 are used",
                             "\"5px\" is not a list of whole numbers; the first 1 are used",
                             "\"99999999999\" is not a list of whole numbers; the first 0 are used",
                             "Width \"wide\" is not a number",
                             "\"0 0 70000 9\" is not a list of whole numbers; the first 2 are used"})
        EXPECT_TRUE(Logged(what)) << what;
}

TEST_F(FontFiles, CacheWrittenThenUsedInPlace)
{
    // The writer's block is copied out because its manager is gone after the inner scope, which
    // also makes the reader start with a manager of its own.
    std::string built;
    {
        CFontManager writer;
        writer.LoadGroup(decls, nullptr);
        ASSERT_TRUE(writer.SaveBindumps());
        const FontDataBlock* b = writer.GetItem("main")->GetData();
        built.assign(reinterpret_cast<const char*>(b), b->Size);
    }
    EXPECT_EQ(qvtest::TempFolder::Read(tmp / "fonts/main.xml.bindump"), built);

    // Without the property file the cache alone must do.
    std::remove((tmp / "fonts/main.xml").c_str());
    CFontManager reader;
    reader.LoadGroup(decls, nullptr);
    const CFont* f = reader.GetItem("main");
    ASSERT_NE(f, nullptr);
    ExpectMainFont(*f);
    EXPECT_TRUE(alerts.empty());
}

TEST_F(FontFiles, BrokenCacheShowsMessageAndReadsPropertyFile)
{
    std::string dump;
    {
        CFontManager writer;
        writer.LoadGroup(decls, nullptr);
        const FontDataBlock* b = writer.GetItem("main")->GetData();
        dump.assign(reinterpret_cast<const char*>(b), b->Size);
    }
    struct Case
    {
        const char* what;
        std::string bytes;
    };
    std::string wrongSize = dump;
    // Bytes 4 to 7 hold the block's size, low byte first; the file now claims four bytes more than
    // it has.
    wrongSize[4] = static_cast<char>(wrongSize[4] + 4);
    std::string wrongMagic = dump;
    wrongMagic[3] = 2;
    // The header takes 48 bytes, so 60 leave only 12 for the glyph table. The size field is set to
    // 60 as well, so that it agrees with the file and the table check has to catch it.
    std::string truncatedGlyphs = dump.substr(0, 60);
    truncatedGlyphs[4] = 60, truncatedGlyphs[5] = truncatedGlyphs[6] = truncatedGlyphs[7] = 0;
    std::string badKern = dump;
    // First glyph's kerning run pointed far outside the block.
    const uint32_t count = 5, offset = 0x7FFFFFF0;
    // Glyphs start at byte 48; a glyph keeps its kerning count at byte 28 and the run's offset at
    // byte 32, so these land at 76 and 80.
    std::memcpy(&badKern[48 + 28], &count, 4);
    std::memcpy(&badKern[48 + 32], &offset, 4);
    const Case cases[] = {{"size field", wrongSize}, {"revision", wrongMagic}, {"glyph table", truncatedGlyphs},
                          {"kerning run", badKern}};
    for (const Case& c : cases)
    {
        tmp.Write("fonts/main.xml.bindump", c.bytes);
        // Emptied for each case, so the count below is that of one load: a single message although
        // main and twin both use the file.
        alerts.clear();
        CFontManager reader;
        reader.LoadGroup(decls, nullptr);
        ASSERT_EQ(alerts.size(), 1u) << c.what;
        EXPECT_NE(alerts[0].find("Error"), std::string::npos) << c.what;
        EXPECT_NE(alerts[0].find("'fonts/main.xml.bindump' has wrong format version or is corrupted."),
                  std::string::npos)
            << c.what;
        const CFont* f = reader.GetItem("main");
        ASSERT_NE(f, nullptr) << c.what;
        ExpectMainFont(*f);
    }
}

TEST_F(FontFiles, ReloadKeepsFontAddressAndOldContentsOnFailure)
{
    CFontManager manager;
    manager.LoadGroup(decls, nullptr);
    CFont* f = manager.GetItem("main");
    ASSERT_NE(f, nullptr);
    // From here no texture is found, so the reload cannot build the font. The returned lookup may
    // be dropped, since the destructor restores the one saved at set-up.
    SetTextureLookup([](const char*) -> CTexture* { return nullptr; });
    manager.ReloadGroup(decls, false, nullptr);
    EXPECT_EQ(manager.GetItem("main"), f);
    ExpectMainFont(*f);
    EXPECT_EQ(f->Texture, texture.get());
}

TEST(FontBlock, ValidationRejectsWhatCannotBeUsedInPlace)
{
    qvtest::TestFontMetrics m;
    // Two glyphs, with b moved by -1 after a. Words of 32 bits keep the storage aligned for the
    // header it is read as.
    std::vector<uint32_t> block = qvtest::BuildFontBlock({{'a', 5}, {'b', 6}}, m, {{'b', {{'a', -1}}}});
    const size_t size = reinterpret_cast<const FontDataBlock*>(block.data())->Size;
    std::string why;
    EXPECT_TRUE(ValidateFontBlock(block.data(), size, &why)) << why;
    EXPECT_FALSE(ValidateFontBlock(block.data(), size - 1, &why));
    EXPECT_FALSE(ValidateFontBlock(block.data(), 20, &why));
    auto* g = reinterpret_cast<FontGlyph*>(reinterpret_cast<FontDataBlock*>(block.data()) + 1);
    // Only the codes trade places, giving b before a; size and tables stay as they were, so the
    // order is the one thing left to reject.
    std::swap(g[0].Code, g[1].Code);
    EXPECT_FALSE(ValidateFontBlock(block.data(), size, &why));
    EXPECT_EQ(why, "glyphs not sorted by code");
}
