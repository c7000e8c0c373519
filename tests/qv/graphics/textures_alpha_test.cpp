// Alpha masks of named images: run decoding in both pixel orders, uniform
// records, lookups by id and through a texture, and files that are refused
// whole with a log line instead of being read out of bounds.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qv/diag/Log.h"
#include "qv/graphics/Texture.h"
#include "qv/graphics/TextureDeclarations.h"
#include "qv/graphics/TexturesAlpha.h"
#include "qv/misc/GamePack.h"
#include "support/TempFolder.h"

using qv::graphics::CTexturesAlpha;

namespace {

// One image before packing. A uniform record carries no runs, since UniformValue alone answers for
// its pixels; RowMajor says whether the runs walk along rows or down columns.
struct MaskRecord
{
    std::string Id;
    uint16_t Width = 0, Height = 0;
    bool Uniform = false, UniformValue = false, RowMajor = true;
    std::vector<uint16_t> Runs;
};

// memcpy stores the value in the host's byte order and needs no alignment, but the bytes at that
// position must already exist in the string.
void Put16(std::string& b, size_t at, uint16_t v) { std::memcpy(&b[at], &v, 2); }
void Put32(std::string& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }

// Runs of (length, opaque) pairs as the file stores them.
std::vector<uint16_t> Runs(std::initializer_list<std::pair<int, bool>> runs)
{
    std::vector<uint16_t> out;
    // Bit 15 is the opaque flag and the low 15 bits are the length, so {2, true} becomes 0x8002
    // and a length must stay below 0x8000.
    for (const auto& r : runs)
        out.push_back(static_cast<uint16_t>(r.first | (r.second ? 0x8000 : 0)));
    return out;
}

// Packs an 8-byte header, one 112-byte record per image, then the run words. The five kMasks
// records end at 8 + 5 x 112 = 568, where the runs of "button" begin, and the file is 584 bytes
// long. Records keep the order given, so a valid file needs them sorted by id already.
std::string MaskFile(const std::vector<MaskRecord>& records)
{
    // The zero fill supplies the terminator behind each id and the bytes that nothing below
    // writes.
    std::string b(8 + 112 * records.size(), '\0');
    b[0] = 'A', b[1] = 'P', b[2] = 'H', b[3] = 1;
    Put32(b, 4, static_cast<uint32_t>(records.size()));
    for (size_t i = 0; i < records.size(); ++i)
    {
        const MaskRecord& m = records[i];
        const size_t r = 8 + 112 * i;
        Put16(b, r, static_cast<uint16_t>(m.Id.size()));
        Put16(b, r + 2, 88);
        std::memcpy(&b[r + 8], m.Id.data(), m.Id.size());
        Put16(b, r + 96, m.Width);
        Put16(b, r + 98, m.Height);
        // The offset is the file size before this record's runs are appended, so it must be stored
        // ahead of the loop below: "button" gets 568, "column" 574, "cut" 580.
        Put32(b, r + 100, static_cast<uint32_t>(b.size()));
        Put32(b, r + 104, static_cast<uint32_t>(2 * m.Runs.size()));
        b[r + 108] = m.Uniform, b[r + 109] = m.UniformValue, b[r + 110] = m.RowMajor;
        for (uint16_t w : m.Runs)
            b.append(reinterpret_cast<const char*>(&w), 2);
    }
    return b;
}

class TexturesAlpha : public ::testing::Test
{
protected:
    TexturesAlpha() : m_Cwd(m_Dir.Path())
    {
        qv::misc::CGamePack::Reopen(nullptr);
        qv::diag::CLog::Instance().SetObserver([this](const char* channel, int, const std::string& text) {
            if (std::string(channel) == "textures_alpha")
                m_Lines.push_back(text);
        });
    }
    ~TexturesAlpha() override
    {
        // The observer captures this fixture, so it has to go before the members it writes to are
        // destroyed.
        qv::diag::CLog::Instance().SetObserver({});
        // Without the file, loading again releases the one mapped from this folder.
        std::remove((m_Dir / "properties/texturesalpha.bindump").c_str());
        CTexturesAlpha::Instance().Load();
    }
    bool Load(const std::string& bytes)
    {
        m_Dir.Write("properties/texturesalpha.bindump", bytes);
        return CTexturesAlpha::Instance().Load();
    }

    // m_Cwd is built from m_Dir and must be declared after it; destruction then runs in reverse,
    // with the folder outliving the object that points into it.
    qvtest::TempFolder m_Dir;
    qvtest::ScopedWorkingDirectory m_Cwd;
    std::vector<std::string> m_Lines;
};

// 4 x 2, row by row: . . . # / # . . .  (runs 3 clear, 2 opaque, 3 clear)
// 2 x 3, column by column: column 0 = # # . , column 1 = . . #
const std::vector<MaskRecord> kMasks = {
    {"button", 4, 2, false, false, true, Runs({{3, false}, {2, true}, {3, false}})},
    {"column", 2, 3, false, false, false, Runs({{2, true}, {3, false}, {1, true}})},
    {"cut", 4, 4, false, false, true, Runs({{0, false}, {2, true}})},
    {"solid", 8, 8, true, true, true, {}},
    {"void", 8, 8, true, false, true, {}},
};

} // namespace

// A pixel is found by its index in the run order. In "column", 3 high and stored by columns, (1,2)
// is index 1 x 3 + 2 = 5; the runs end at 2, 5 and 6, so it falls in the last, opaque one.
TEST_F(TexturesAlpha, PixelsFromRunsInBothOrdersAndUniformRecords)
{
    ASSERT_TRUE(Load(MaskFile(kMasks)));
    const CTexturesAlpha& masks = CTexturesAlpha::Instance();
    const struct
    {
        const char* id;
        int x, y;
        bool opaque;
    } cases[] = {
        {"button", 0, 0, false}, {"button", 2, 0, false}, {"button", 3, 0, true}, {"button", 0, 1, true},
        {"button", 1, 1, false}, {"button", 3, 1, false},
        {"column", 0, 0, true},  {"column", 0, 1, true},  {"column", 0, 2, false}, {"column", 1, 0, false},
        {"column", 1, 2, true},
        // A run of 0 adds nothing; pixels past the end of the runs are clear.
        {"cut", 0, 0, true},     {"cut", 1, 0, true},     {"cut", 2, 0, false},   {"cut", 3, 3, false},
        {"solid", 5, 5, true},   {"void", 5, 5, false},
        // Unknown ids, prefixes of ids and pixels outside the image.
        {"absent", 0, 0, false}, {"butto", 3, 0, false},  {"buttons", 3, 0, false},
        {"button", 4, 0, false}, {"button", -1, 1, false}, {"button", 0, 2, false}, {"column", 2, 0, false},
    };
    // Coordinates outside the image would otherwise alias real pixels: in "button", 4 wide, (4,0)
    // gives index 4 and (-1,1) gives index 3, both opaque, so a lookup without a range check fails
    // here.
    for (const auto& c : cases)
        EXPECT_EQ(masks.IsOpaque(qv::String<char, 88>(c.id), c.x, c.y), c.opaque) << c.id << " " << c.x << "," << c.y;

    // Through a texture: the id in its frame table.
    qv::graphics::TexImageRecord table{};
    table.Id = "button";
    qv::graphics::CTexture texture;
    texture.SetFrameTable(&table, false);
    EXPECT_TRUE(masks.IsOpaque(texture, 3, 0));
    EXPECT_FALSE(masks.IsOpaque(texture, 0, 0));
    EXPECT_FALSE(masks.IsOpaque(qv::graphics::CTexture(), 3, 0)) << "no frame table";
    texture.SetFrameTable(nullptr, false);
    EXPECT_TRUE(m_Lines.empty());
}

TEST_F(TexturesAlpha, DamagedFilesAreRefusedWholeWithALine)
{
    const std::string good = MaskFile(kMasks);
    // Overwrites bytes in place, so the file length and the offsets stored in it stay valid apart
    // from the patched field.
    auto with = [&](size_t at, const std::string& bytes) {
        std::string b = good;
        b.replace(at, bytes.size(), bytes);
        return b;
    };
    auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    // Start of the "column" record, with its run offset at +100 and run length at +104. Its runs
    // begin at 574, so a length of 584 leaves the file, while 5 stays inside and is refused only
    // for being odd.
    const size_t second = 8 + 112;
    const struct
    {
        // Each row breaks one rule. Six records would need 8 + 6 x 112 = 680 bytes of the 584; an
        // id length of 0x58 is 88, one over the limit; "zzzzzz" replaces the six letters of
        // "button" and so sorts after "column".
        const char* what;
        std::string bytes;
        const char* line;
    } cases[] = {
        {"other magic", with(0, "XPH"), "Textures alpha bindump is corrupted or has another version. Current "
                                        "revision: 1, bindump's revision1"},
        {"other revision", with(3, "\x02"), "Textures alpha bindump is corrupted or has another version. Current "
                                            "revision: 1, bindump's revision2"},
        {"three bytes", "APH", "Textures alpha bindump is corrupted or has another version. Current "
                               "revision: 1, bindump's revision0"},
        {"header only", good.substr(0, 6), "Textures alpha bindump is corrupted: shorter than its header"},
        {"count beyond the file", with(4, u32(6)), "Textures alpha bindump is corrupted: more records than the file holds"},
        {"huge count", with(4, u32(0xFFFFFFFFu)), "Textures alpha bindump is corrupted: more records than the file holds"},
        {"runs past the end", with(second + 104, u32(static_cast<uint32_t>(good.size()))),
         "Textures alpha bindump is corrupted: run data lies outside the file"},
        {"offset past the end", with(second + 100, u32(0xFFFFFFF0u)),
         "Textures alpha bindump is corrupted: run data lies outside the file"},
        {"odd run length", with(second + 104, u32(5)),
         "Textures alpha bindump is corrupted: run data is not a whole number of words"},
        {"id without terminator", with(8, std::string("\x58\x00", 2)),
         "Textures alpha bindump is corrupted: an image id is not a terminated text of at most 87 characters"},
        {"unsorted", with(8 + 8, "zzzzzz"), "Textures alpha bindump is corrupted: records are not sorted by id"},
    };
    for (const auto& c : cases)
    {
        // A good file is loaded before each bad one, so the checks below also show that a refused
        // load drops the masks held before.
        ASSERT_TRUE(Load(good)) << c.what;
        m_Lines.clear();
        EXPECT_FALSE(Load(c.bytes)) << c.what;
        EXPECT_FALSE(CTexturesAlpha::Instance().IsLoaded()) << c.what;
        // "solid" is opaque at each of its pixels in the good file, so a clear answer means
        // nothing of it was kept.
        EXPECT_FALSE(CTexturesAlpha::Instance().IsOpaque(qv::String<char, 88>("solid"), 0, 0)) << c.what;
        ASSERT_EQ(m_Lines.size(), 1u) << c.what;
        EXPECT_EQ(m_Lines[0], c.line) << c.what;
    }

    // No file: nothing held, nothing said.
    m_Lines.clear();
    std::remove((m_Dir / "properties/texturesalpha.bindump").c_str());
    EXPECT_FALSE(CTexturesAlpha::Instance().Load());
    EXPECT_TRUE(m_Lines.empty());
}
