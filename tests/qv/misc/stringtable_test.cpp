// String table: XML source, both caches, corrupt caches, lookups, "$" expansion.
#include "qv/misc/StringTable.h"

#include "qv/diag/Log.h"
#include "qv/misc/GamePack.h"
#include "qv/misc/GamePackWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using qv::misc::CLocalString;
using qv::misc::CStringTable;

namespace {

// Nine strings come out of this: ids 2, 0, 12, 5, 7, 9, 3 twice and -4. They are out of order so
// that the table has to sort them, and id 5 mixes UTF-8 sequences of two, three and four bytes.
// One attribute is spelled "ID" and must still be recognised.
const char kSampleXml[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<strings>\n"
    "  <s id=\"2\">Options</s>\n"
    "  <s id=\"0\">Zero</s>\n"
    "  <s ID=\"12\">Twelve &amp; more</s>\n"
    "  <s id=\"5\">F\xC3\xBCnf \xE2\x82\xAC \xF0\x9D\x84\x9E</s>\n"
    "  <group id=\"40\"><s id=\"7\">Seven</s></group>\n"
    "  <s id=\"9\"/>\n"
    "  <s>pending nine</s>\n"
    "  <s id=\"3\">first three</s>\n"
    "  <s id=\"3\">second three</s>\n"
    "  <s id=\"-4\">minus four</s>\n"
    "</strings>\n";

// Runs each test in a fresh temporary folder as the working directory.
class StringTableTest : public ::testing::Test
{
protected:
    // The table and the pack are found by relative paths, so the working directory decides what a
    // test loads. The old directory is kept for TearDown, and a failed step ends the setup at
    // once, before files could be written elsewhere.
    void SetUp() override
    {
        char cwd[4096];
        ASSERT_NE(nullptr, getcwd(cwd, sizeof(cwd)));
        m_OldCwd = cwd;
        char pattern[] = "/tmp/qv_strings_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Dir = pattern;
        ASSERT_EQ(0, chdir(m_Dir.c_str()));
        ASSERT_EQ(0, mkdir("properties", 0755));
        qv::misc::CGamePack::Reopen(nullptr); // loose files only, unless a test packs them
        // The observer captures this fixture, so it must not outlive it; TearDown replaces it with
        // an empty one first.
        qv::diag::CLog::Instance().SetObserver([this](const char* channel, int level, const std::string& message) {
            m_Log.push_back(std::string(channel) + "|" + std::to_string(level) + "|" + message);
        });
    }
    void TearDown() override
    {
        qv::diag::CLog::Instance().SetObserver(qv::diag::CLog::Observer());
        CStringTable::Instance().Clear(); // before the pack it may point into goes
        qv::misc::CGamePack::Reopen(nullptr);
        // Leave the temporary folder before deleting it, or the process would be left in a
        // directory that no longer exists.
        ASSERT_EQ(0, chdir(m_OldCwd.c_str()));
        std::system(("rm -rf '" + m_Dir + "'").c_str());
    }

    static void WriteFile(const char* path, const std::string& bytes)
    {
        std::ofstream out(path, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    static std::string ReadFile(const char* path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The table image built from kSampleXml, with the given magic.
    static std::string SampleImage(const char magic[4])
    {
        CStringTable table;
        EXPECT_TRUE(table.LoadXmlFromMemory(kSampleXml, sizeof(kSampleXml) - 1));
        std::string image(static_cast<const char*>(table.GetData()), table.GetSize());
        // The two cache formats share one layout and differ here in the first four bytes, so
        // swapping the magic turns the built image into either kind.
        image.replace(0, 4, magic, 4);
        return image;
    }
    static std::wstring Get(const CStringTable& table, int id) { return table.GetString(id); }

    bool Logged(const std::string& line) const
    {
        for (const std::string& l : m_Log)
            if (l == line)
                return true;
        return false;
    }

    std::string m_OldCwd;
    std::string m_Dir;
    std::vector<std::string> m_Log;
};

// The last byte is the number 1, not the digit '1'.
const char kBindumpMagic[4] = {'S', '3', '2', 1};
const char kUtf32Magic[4] = {'S', '3', '2', 'L'};

// Checks the content of a table made from kSampleXml, whichever source it was loaded from, so the
// XML and cache tests can share it. Each result is copied into a std::wstring so that the
// comparison is by text and not by pointer.
void ExpectSampleStrings(const CStringTable& table)
{
    EXPECT_EQ(L"Zero", std::wstring(table.GetString(0)));
    EXPECT_EQ(L"Options", std::wstring(table.GetString(2)));
    EXPECT_EQ(L"Twelve & more", std::wstring(table.GetString(12)));
    EXPECT_EQ(L"F\u00FCnf \u20AC \U0001D11E", std::wstring(table.GetString(5)));
    EXPECT_EQ(L"Seven", std::wstring(table.GetString(7)));
    EXPECT_EQ(L"minus four", std::wstring(table.GetString(-4)));
    // The empty element's id stays pending and names the next leaf text.
    EXPECT_EQ(L"pending nine", std::wstring(table.GetString(9)));
    // Both strings with id 3 stay in the table, and which of them a lookup finds is left open, so
    // either is accepted.
    const std::wstring three = table.GetString(3);
    EXPECT_TRUE(three == L"first three" || three == L"second three");
    // The element with children gives no string.
    EXPECT_EQ(L"String \"$40\" has not found!", std::wstring(table.GetString(40)));
}

TEST_F(StringTableTest, BuildsTheTableFromXml)
{
    WriteFile("properties/strings.xml", kSampleXml);
    CStringTable table;
    ASSERT_TRUE(table.Load());
    EXPECT_TRUE(table.IsOwned());
    EXPECT_EQ(9u, table.GetCount());
    // A table built from XML carries the UTF-32 magic, the same as the cache that SaveCaches
    // writes.
    EXPECT_EQ(0, std::memcmp(table.GetData(), "S32L", 4));
    ExpectSampleStrings(table);
    std::string why;
    EXPECT_TRUE(CStringTable::ValidateTable(table.GetData(), table.GetSize(), kUtf32Magic, &why)) << why;
    // Size = header + index + every text with its terminator, 4 bytes a character.
    size_t chars = 0;
    for (const wchar_t* text : {L"minus four", L"Zero", L"Options", L"first three", L"second three",
                                L"F\u00FCnf \u20AC \U0001D11E", L"Seven", L"pending nine", L"Twelve & more"})
        chars += std::wcslen(text) + 1;
    // The texts come to 91 characters with their terminators, so the size is 8 + 72 + 364 = 444
    // bytes. Equal texts would not be shared, but none occur here.
    EXPECT_EQ(8 + 8 * 9 + 4 * chars, table.GetSize());
}

TEST_F(StringTableTest, UsesEachCacheInPlace)
{
    struct Case { const char* path; const char* magic; };
    const Case cases[] = {{"properties/strings.bindump", kBindumpMagic},
                          {"properties/strings.xml.bin_utf32le", kUtf32Magic}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        // Both caches are removed before each round; otherwise the bindump from the first round
        // would still be there and the second cache would go untested.
        std::remove("properties/strings.bindump");
        std::remove("properties/strings.xml.bin_utf32le");
        WriteFile(c.path, SampleImage(c.magic));
        CStringTable table;
        ASSERT_TRUE(table.Load());
        // Not owned means the table reads the cache's bytes where they lie instead of building an
        // image of its own.
        EXPECT_FALSE(table.IsOwned());
        EXPECT_EQ(9u, table.GetCount());
        ExpectSampleStrings(table);
    }
}

TEST_F(StringTableTest, ReadsTheCacheFromTheGamePack)
{
    qv::misc::CGamePackWriter writer;
    // An odd-sized file first, so that data offsets in the pack need not be aligned.
    ASSERT_TRUE(writer.AddFile("properties/a.txt", "abc"));
    ASSERT_TRUE(writer.AddFile("properties/strings.bindump", SampleImage(kBindumpMagic)));
    ASSERT_TRUE(writer.AddFile("properties/strings.xml", "<?xml version=\"1.0\"?><r><s id=\"1\">from xml</s></r>"));
    std::string error;
    ASSERT_TRUE(writer.Write("game.pack", &error)) << error;
    ASSERT_TRUE(qv::misc::CGamePack::Reopen("game.pack").IsLoaded());
    CStringTable table;
    ASSERT_TRUE(table.Load());
    // The XML in the pack holds one string and the cache nine, so the count tells which of the two
    // was used.
    EXPECT_EQ(9u, table.GetCount());
    ExpectSampleStrings(table);
    // Lookups read wchar_t text directly from the table data, so it must be aligned even though
    // the three-byte file before it may shift the cache to an odd offset in the pack.
    const uintptr_t address = reinterpret_cast<uintptr_t>(table.GetData());
    EXPECT_EQ(0u, address % alignof(wchar_t));
}

TEST_F(StringTableTest, BadBindumpSkipsTheUtf32CacheAndUsesTheXml)
{
    WriteFile("properties/strings.bindump", "S32X" + SampleImage(kBindumpMagic).substr(4));
    // This cache is valid and holds nine strings. The count of 1 below therefore proves that a bad
    // bindump leads straight to the XML and not to the next cache.
    WriteFile("properties/strings.xml.bin_utf32le", SampleImage(kUtf32Magic));
    WriteFile("properties/strings.xml", "<?xml version=\"1.0\"?><r><s id=\"1\">from xml</s></r>");
    CStringTable table;
    ASSERT_TRUE(table.Load());
    EXPECT_TRUE(table.IsOwned());
    EXPECT_EQ(1u, table.GetCount());
    EXPECT_EQ(L"from xml", std::wstring(table.GetString(1)));
    EXPECT_TRUE(Logged("message|1|caption: Error\nmessage: strings.bindump is corrupted or contains wrong encoding."));
}

// Overwrites four bytes in a copy of the image, in the machine's byte order. The caller must keep
// offset + 4 within the image, as nothing here checks it.
std::string Patch32(std::string image, size_t offset, uint32_t value)
{
    std::memcpy(&image[offset], &value, 4);
    return image;
}

TEST_F(StringTableTest, CorruptCachesFallBackToTheXml)
{
    const std::string good = SampleImage(kUtf32Magic);
    // The index starts at byte 8 with eight bytes per entry, id first and then text offset. Byte
    // 12 is thus the first entry's offset, and byte 16 the second entry's id.
    uint32_t firstOffset;
    std::memcpy(&firstOffset, &good[12], 4);
    // Exchanging the first two ids leaves the offsets valid, so the order of ids is the one rule
    // broken. Lookups depend on it.
    std::string swapped = good; // ids out of order
    std::memcpy(&swapped[8], &good[16], 4);
    std::memcpy(&swapped[16], &good[8], 4);
    struct Case { const char* what; std::string image; };
    // Each image breaks one part of the layout. The huge counts are there for the arithmetic: 8 +
    // 8 * 0xFFFFFFFF is 0 in 32 bits, and 8 + 8 * 0x40000000 is 8, so a size check done in 32 bits
    // would accept both.
    const Case cases[] = {
        {"empty", ""},
        {"header only half", good.substr(0, 6)},
        {"wrong magic", "S16L" + good.substr(4)},
        {"count beyond the data", Patch32(good, 4, 0x40000000u)},
        {"count wraps the index size", Patch32(good, 4, 0xFFFFFFFFu)},
        {"offset past the end", Patch32(good, 12, static_cast<uint32_t>(good.size()))},
        {"offset inside the index", Patch32(good, 12, 8)},
        {"offset not on a character", Patch32(good, 12, firstOffset + 1)},
        {"last terminator cut", good.substr(0, good.size() - 4)},
        {"ragged size", good.substr(0, good.size() - 2)},
        {"unsorted ids", swapped},
    };
    WriteFile("properties/strings.xml", "<?xml version=\"1.0\"?><r><s id=\"1\">from xml</s></r>");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The validator is asked directly first, then the same image goes through Load, which must
        // reject it and build its own table from the XML.
        EXPECT_FALSE(CStringTable::ValidateTable(c.image.data(), c.image.size(), kUtf32Magic));
        WriteFile("properties/strings.xml.bin_utf32le", c.image);
        CStringTable table;
        ASSERT_TRUE(table.Load());
        EXPECT_TRUE(table.IsOwned());
        EXPECT_EQ(L"from xml", std::wstring(table.GetString(1)));
    }
    // The unchanged image passes, which shows that the rejections above come from the patches and
    // not from the sample itself.
    EXPECT_TRUE(CStringTable::ValidateTable(good.data(), good.size(), kUtf32Magic));
}

TEST_F(StringTableTest, NoSourceLeavesTheTableEmptyWithMissTexts)
{
    CStringTable table;
    EXPECT_FALSE(table.Load());
    EXPECT_EQ(nullptr, table.GetData());
    EXPECT_TRUE(Logged("StringTable|3|Failed to load StringTable data"));
    // A miss gives a readable text naming the id, not null, and this works even when no table is
    // loaded.
    EXPECT_EQ(L"String \"$5\" has not found!", std::wstring(table.GetString(5)));
    EXPECT_EQ(L"String \"$-17\" has not found!", std::wstring(table.GetString(-17)));

    // A broken XML keeps what the table held.
    WriteFile("properties/strings.xml", kSampleXml);
    ASSERT_TRUE(table.Load());
    // The first text fails for want of an XML head, the second because it ends inside an element.
    // After either one the nine earlier strings must still be there, so a new table may replace
    // the old one only once parsing has succeeded.
    for (const char* broken : {"no head here", "<?xml version=\"1.0\"?><r><s id=\"1\">cut"})
    {
        WriteFile("properties/strings.xml", broken);
        EXPECT_FALSE(table.Load());
        EXPECT_EQ(L"Zero", std::wstring(table.GetString(0)));
        EXPECT_EQ(9u, table.GetCount());
    }
}

TEST_F(StringTableTest, IdsAreWholeDecimalNumbers)
{
    // Ids with letters in them drop their strings, so three of five remain. Blanks around a number
    // are ignored, and a leading zero does not mean octal: "010" is ten. 4294967294 is 2^32 - 2,
    // which as a signed 32-bit id is -2.
    const char xml[] = "<?xml version=\"1.0\"?><r><s id=\"abc\">letters</s><s id=\"12x\">tail</s>"
                       "<s id=\" 8 \">eight</s><s id=\"4294967294\">unsigned</s><s id=\"010\">ten</s></r>";
    CStringTable table;
    ASSERT_TRUE(table.LoadXmlFromMemory(xml, sizeof(xml) - 1));
    EXPECT_EQ(3u, table.GetCount());
    EXPECT_EQ(L"eight", std::wstring(table.GetString(8)));
    EXPECT_EQ(L"unsigned", std::wstring(table.GetString(-2)));
    EXPECT_EQ(L"ten", std::wstring(table.GetString(10)));
}

TEST_F(StringTableTest, ExpandsReferences)
{
    CStringTable table;
    ASSERT_TRUE(table.LoadXmlFromMemory(kSampleXml, sizeof(kSampleXml) - 1));
    struct Case { const wchar_t* in; const wchar_t* out; };
    // "$$" gives one "$" and takes no number, so "$$2" becomes "$2" and is not looked up. A "$"
    // without digits counts as id 0. Nine digits are at most 999999999, which fits a 32-bit int.
    // In the "$1234567890123!" case one "!" belongs to the miss text and the other to the input.
    const Case cases[] = {
        {L"", L""},
        {L"plain", L"plain"},
        {L"$2", L"Options"},
        {L"$7", L"Seven"},
        {L"$$2", L"$2"},
        {L"cost: 5$$", L"cost: 5$"},
        {L"end$", L"endZero"},
        {L"$", L"Zero"},
        {L"$x", L"Zerox"},
        {L"$12x", L"Twelve & morex"},
        {L"$12$2", L"Twelve & moreOptions"},
        {L"[$2] [$12]", L"[Options] [Twelve & more]"},
        {L"$0002", L"Options"},
        {L"$99", L"String \"$99\" has not found!"},
        // At most nine digits make the number; the rest of the run is consumed.
        {L"$1234567890123!", L"String \"$123456789\" has not found!!"},
        {L"$99999999999999999999", L"String \"$999999999\" has not found!"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::wstring(c.out), table.FormatByStringsID(std::wstring(c.in))) << "input: " << c.in;
    // Narrow input is read as UTF-8, and null is treated as empty text.
    EXPECT_EQ(L"F\u00FCr Options", table.FormatByStringsID(std::string("F\xC3\xBCr $2")));
    EXPECT_EQ(L"Options", table.FormatByStringsID("$2"));
    EXPECT_EQ(L"", table.FormatByStringsID(static_cast<const char*>(nullptr)));
}

TEST_F(StringTableTest, LocalStringKeepsSourceAndResolution)
{
    WriteFile("properties/strings.xml", kSampleXml);
    // CLocalString is given no table, so it resolves through the shared instance, which has to be
    // loaded first. TearDown empties it again for the next test.
    ASSERT_TRUE(CStringTable::Instance().Load());
    CLocalString text(L"$2 & $7");
    EXPECT_EQ(L"Options & Seven", std::wstring(text.c_str()));
    CLocalString copy(text);
    EXPECT_TRUE(copy == text);
    EXPECT_EQ(L"Options & Seven", std::wstring(copy.c_str()));
    // Assigning a new source must also replace the resolved text, or c_str() would still give the
    // old one.
    copy = std::wstring(L"$0");
    EXPECT_EQ(L"Zero", std::wstring(copy.c_str()));
    EXPECT_FALSE(copy == text);
    // Compared with a wide text: this source against the text's resolution.
    CLocalString literal(L"Options");
    // The source "Options" matches because "$2" resolves to "Options"; comparing the two sources
    // as written would fail.
    EXPECT_TRUE(literal == L"$2");
    EXPECT_FALSE(literal == L"Options!");
    EXPECT_EQ(L"", std::wstring(CLocalString().c_str()));
}

TEST_F(StringTableTest, SaveCachesWritesBothFilesWhole)
{
    CStringTable table;
    ASSERT_TRUE(table.LoadXmlFromMemory(kSampleXml, sizeof(kSampleXml) - 1));
    // The files are written to the working directory itself, while Load looks under "properties",
    // so the round trip below has to put the cache there by hand.
    ASSERT_TRUE(CStringTable::SaveCaches(table.GetData(), table.GetSize()));
    const std::string utf32 = ReadFile("strings.xml.bin_utf32le");
    EXPECT_EQ(std::string(static_cast<const char*>(table.GetData()), table.GetSize()), utf32);
    // No temporary file may remain after a successful save.
    EXPECT_NE(0, access("strings.xml.bin_utf32le.tmp", F_OK));

    // The 16-bit copy: same header and ids, offsets for 2-byte characters.
    const std::string utf16 = ReadFile("strings.xml.bin_utf16le");
    ASSERT_GE(utf16.size(), 8u + 8 * 9);
    EXPECT_EQ(utf32.substr(0, 8), utf16.substr(0, 8));
    // Texts follow the index without gaps, in index order. The first starts at 8 + 72 = 80; "minus
    // four" takes 2 * 11 = 22 bytes, so the second starts at 102.
    size_t expectedOffset = 8 + 8 * 9;
    for (size_t i = 0; i < 9; ++i)
    {
        int32_t id32, id16;
        uint32_t off16;
        std::memcpy(&id32, &utf32[8 + 8 * i], 4);
        std::memcpy(&id16, &utf16[8 + 8 * i], 4);
        std::memcpy(&off16, &utf16[12 + 8 * i], 4);
        EXPECT_EQ(id32, id16);
        EXPECT_EQ(expectedOffset, off16);
        uint32_t off32;
        std::memcpy(&off32, &utf32[12 + 8 * i], 4);
        // The text is read through the table's own aligned data. Offsets from the file are valid
        // there because the two were found equal above.
        const std::wstring text(reinterpret_cast<const wchar_t*>(static_cast<const char*>(table.GetData()) + off32));
        // The loop runs one step past the text so that the terminator is checked too.
        for (size_t c = 0; c <= text.size(); ++c)
        {
            uint16_t ch;
            std::memcpy(&ch, &utf16[off16 + 2 * c], 2);
            // Each character fills exactly one 16-bit unit with its low 16 bits: U+1D11E is stored
            // as 0xD11E, not as a surrogate pair. This keeps the length the same in both files.
            EXPECT_EQ(c < text.size() ? static_cast<uint16_t>(text[c] & 0xFFFF) : 0, ch);
        }
        expectedOffset += 2 * (text.size() + 1);
    }

    // The written cache loads back.
    WriteFile("properties/strings.xml.bin_utf32le", utf32);
    CStringTable again;
    ASSERT_TRUE(again.Load());
    ExpectSampleStrings(again);

    // A table that does not validate is not written.
    const std::string broken = Patch32(utf32, 4, 1000);
    EXPECT_FALSE(CStringTable::SaveCaches(broken.data(), static_cast<uint32_t>(broken.size())));
    EXPECT_EQ(utf32, ReadFile("strings.xml.bin_utf32le"));
}

} // namespace
