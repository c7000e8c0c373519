/*
 * Tests the reader and writer of a container that holds named, zlib-compressed entries behind a
 * directory. A small builder lays out the same format by hand, so the writer's output can be
 * compared byte for byte and the reader can be fed containers that the writer would not produce.
 * Damage is made by patching single numbers or cutting the bytes short, and the log is searched
 * for the reason given. The last case makes writes fail through the step hook of CSaveFile, which
 * is shared by the whole process and so has to be cleared after use.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "qv/misc/SaveFile.h"
#include "qv/misc/SimpleArchive.h"
#include "qv/misc/StringUtils.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

using qv::misc::CSimpleArchiveFSReader;
using qv::misc::CSimpleArchiveFSWriter;
using qv::misc::CSaveFile;
using qv::misc::SaveStep;

namespace {

std::wstring W(const std::string& s) { return qv::misc::ConvertUtf8ToWide(s); }

// Compresses at level 9. The byte-for-byte comparison with the writer holds only while both use
// the same zlib settings. `size` goes in as the room available and comes back as the length used,
// hence the final resize.
std::string Deflate(const std::string& body)
{
    uLongf size = ::compressBound(static_cast<uLong>(body.size()));
    std::string out(size, '\0');
    EXPECT_EQ(::compress2(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(body.data()),
                          static_cast<uLong>(body.size()), 9),
              Z_OK);
    out.resize(size);
    return out;
}

// Low byte first, whatever the machine's own order: 0x1234 is appended as 34 12.
void U16(std::string& out, uint32_t v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

void U32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

/// One directory entry of a hand-built container.
struct RawEntry
{
    // One byte per character, widened to a 16-bit unit in the directory, so only plain ASCII names
    // come out as meant.
    std::string name;
    std::string body;     ///< uncompressed
    int64_t sizeOverride = -1; ///< stored uncompressed size, when not the body's
};

/// A container laid out byte by byte, independently of the writer.
std::string BuildContainer(const std::vector<RawEntry>& entries)
{
    // Directory and bodies grow side by side. An entry's offset is the length of `data` before its
    // body is appended, so offsets count from the start of the data area, not of the file.
    std::string dir, data;
    for (const RawEntry& e : entries)
    {
        const std::string packed = Deflate(e.body);
        for (char c : e.name)
            U16(dir, static_cast<unsigned char>(c));
        // A zero unit ends the name. An entry thus takes 2 (L + 1) bytes for a name of L
        // characters, plus 12 for its three numbers.
        U16(dir, 0);
        U32(dir, static_cast<uint32_t>(data.size()));
        U32(dir, static_cast<uint32_t>(e.sizeOverride >= 0 ? e.sizeOverride : static_cast<int64_t>(e.body.size())));
        U32(dir, static_cast<uint32_t>(packed.size()));
        data += packed;
    }
    std::string out;
    // The 12-byte header: magic, directory size in bytes, number of entries. It is written last
    // because both sizes are known only after the loop.
    U32(out, 0x0789940Du);
    U32(out, static_cast<uint32_t>(dir.size()));
    U32(out, static_cast<uint32_t>(entries.size()));
    return out + dir + data;
}

// For entries that must be readable. A failed read is reported by name but does not stop the test,
// since a function returning a value cannot use ASSERT.
std::string Read(CSimpleArchiveFSReader& r, const std::string& name)
{
    std::vector<char> data;
    EXPECT_TRUE(r.ReadEntry(W(name), data)) << name;
    return std::string(data.begin(), data.end());
}

const std::string kHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<campaign id=\"c\" >\n</campaign>\n";
const std::string kLevel1 = std::string(3000, 'a') + "level one";
// The length is given because the text contains a zero byte, at which a plain literal would end
// after 23 of its 26 bytes.
const std::string kThumb = std::string("\xFF\xD8\xFF\xE0 not really a jpeg \x00\x01\x02", 26);
const std::string kLevel2 = "<level mwb=\"3\" />\n";

} // namespace

// The writer's bytes are exactly the format: entries in plain code-unit order
// (1, 1_thumbnail, 2, header), offsets the running sums of the compressed sizes.
TEST(SimpleArchive, WriterProducesTheFormatByteForByte)
{
    qvtest::TempFolder tmp;
    CSimpleArchiveFSWriter w;
    // Added first but expected last, so a writer that kept the order of the calls would fail the
    // comparison.
    w.Add(L"header", kHeader.data(), kHeader.size());
    w.Add(L"1", kLevel1.data(), kLevel1.size());
    w.Add(L"1_thumbnail", kThumb.data(), kThumb.size());
    w.Add(L"2", kLevel2.data(), kLevel2.size());
    ASSERT_TRUE(w.Save(W(tmp / "000001.tpk")));

    const std::string expected =
        BuildContainer({{"1", kLevel1}, {"1_thumbnail", kThumb}, {"2", kLevel2}, {"header", kHeader}});
    const std::string written = qvtest::TempFolder::Read(tmp / "000001.tpk");
    EXPECT_EQ(written, expected);
    EXPECT_FALSE(std::filesystem::exists(tmp / "000001.tpk.tmp"));

    // Spot-check the directory by hand: D = sum of 2 (L + 1) + 12.
    const auto u32 = [&](size_t at) {
        return static_cast<uint32_t>(static_cast<unsigned char>(written[at])) |
               static_cast<uint32_t>(static_cast<unsigned char>(written[at + 1])) << 8 |
               static_cast<uint32_t>(static_cast<unsigned char>(written[at + 2])) << 16 |
               static_cast<uint32_t>(static_cast<unsigned char>(written[at + 3])) << 24;
    };
    EXPECT_EQ(u32(0), 0x0789940Du);
    // The names have 1, 11, 1 and 6 characters, which gives 16 + 36 + 16 + 26 = 94 bytes.
    EXPECT_EQ(u32(4), (2u * 2 + 12) + (2u * 12 + 12) + (2u * 2 + 12) + (2u * 7 + 12));
    EXPECT_EQ(u32(8), 4u);
    const uint32_t p1 = static_cast<uint32_t>(Deflate(kLevel1).size());
    const uint32_t p2 = static_cast<uint32_t>(Deflate(kThumb).size());
    const uint32_t p3 = static_cast<uint32_t>(Deflate(kLevel2).size());
    // Each position is the 12-byte header, the entries before, then the entry's own name with its
    // terminator. For "1_thumbnail" that is 12 + 16 + 24 = 52.
    EXPECT_EQ(u32(12 + 4), 0u);                          // "1"
    EXPECT_EQ(u32(12 + 16 + 24), p1);                    // "1_thumbnail"
    EXPECT_EQ(u32(12 + 16 + 36 + 4), p1 + p2);           // "2"
    EXPECT_EQ(u32(12 + 16 + 36 + 16 + 14), p1 + p2 + p3); // "header"
}

TEST(SimpleArchive, ReaderReadsAHandBuiltContainer)
{
    qvtest::TempFolder tmp;
    const std::string path = tmp.Write("c.tpk", BuildContainer({{"1", kLevel1},
                                                                {"1_thumbnail", kThumb},
                                                                {"2", kLevel2},
                                                                {"2", "second of the same name"},
                                                                {"empty", ""},
                                                                {"header", kHeader}}));
    CSimpleArchiveFSReader r;
    ASSERT_TRUE(r.Open(W(path)));
    EXPECT_TRUE(r.IsOpen());
    ASSERT_EQ(r.Count(), 6u);
    EXPECT_EQ(*r.NameAt(1), L"1_thumbnail");
    // The index one past the last entry gives null, not an error.
    EXPECT_EQ(r.NameAt(6), nullptr);
    EXPECT_EQ(Read(r, "header"), kHeader);
    EXPECT_EQ(Read(r, "1"), kLevel1);
    EXPECT_EQ(Read(r, "1_thumbnail"), kThumb);
    EXPECT_EQ(Read(r, "2"), kLevel2); // the first of two equal names
    EXPECT_EQ(Read(r, "empty"), "");

    // Starts out non-empty so that the check below shows a failed read clearing the buffer,
    // leaving no stale bytes for the caller.
    std::vector<char> data{'x'};
    EXPECT_FALSE(r.ReadEntry(L"Header", data)); // names are case-sensitive
    EXPECT_TRUE(data.empty());
    EXPECT_FALSE(r.Contains(L"HEADER"));
    EXPECT_FALSE(r.ReadEntry(L"3", data));

    EXPECT_TRUE(r.Close());
    EXPECT_FALSE(r.IsOpen());
    EXPECT_EQ(r.Count(), 0u);
    EXPECT_FALSE(r.ReadEntry(L"header", data));
    EXPECT_TRUE(r.Close()); // harmless when closed
}

TEST(SimpleArchive, EmptyContainerOpensWithNoEntries)
{
    qvtest::TempFolder tmp;
    CSimpleArchiveFSWriter w;
    ASSERT_TRUE(w.Save(W(tmp / "e.tpk")));
    // Nothing but the header: the magic, a directory size of 0 and a count of 0, 12 bytes in all.
    EXPECT_EQ(qvtest::TempFolder::Read(tmp / "e.tpk"), BuildContainer({}));
    CSimpleArchiveFSReader r;
    ASSERT_TRUE(r.Open(W(tmp / "e.tpk")));
    EXPECT_EQ(r.Count(), 0u);
    std::vector<char> data;
    EXPECT_FALSE(r.ReadEntry(L"header", data));
}

// Damaged or hostile containers: every one is refused with a logged reason,
// and nothing is read outside the file. A damaged directory refuses the whole
// container; a damaged body only its own entry.
TEST(SimpleArchive, ReaderRefusesDamagedContainers)
{
    const std::string good = BuildContainer({{"1", kLevel1}, {"header", kHeader}});
    const std::string longName = BuildContainer({{"1_thumbnail", kThumb}});
    // The directory of `good`: 16 bytes for "1" and 26 for "header", 42 together.
    const size_t dirSize = 2 * 2 + 12 + 2 * 7 + 12;
    // Takes the bytes by value, so `good` and the others stay intact for the next case. Four bytes
    // are replaced by four, which leaves every later position valid.
    auto patchU32 = [](std::string s, size_t at, uint32_t v) {
        std::string b;
        U32(b, v);
        s.replace(at, 4, b);
        return s;
    };
    // Offsets inside the directory entry of "1": name 4 bytes, then offset,
    // size and compressed size.
    const std::string small = BuildContainer({{"1", "abc"}});
    // Holds a single entry, so the file ends with that entry's zlib stream, whose last four bytes
    // are the checksum.
    std::string garbage = small;
    garbage[garbage.size() - 4] ^= 0x55; // breaks the Adler-32 check

    // `opens` separates damage found in the directory from damage found only on reading entry "1".
    // Some sums: a directory cut to 14 bytes holds 7 units of "1_thumbnail" and no terminator; for
    // "1" it leaves 10 bytes after the name where the numbers need 12; and a count of 1 in `good`
    // uses 16 of the 42 bytes. The truncated body keeps 5 bytes of its stream.
    struct Case
    {
        const char* what;
        std::string bytes;
        bool opens;
        const char* logged;
    } cases[] = {
        {"empty file", "", false, "shorter than its header"},
        {"short header", good.substr(0, 10), false, "shorter than its header"},
        {"bad magic", patchU32(good, 0, 0x0789940Eu), false, "wrong magic"},
        {"short directory", good.substr(0, 12 + dirSize - 3), false, "runs past the end"},
        {"directory larger than the file", patchU32(good, 4, 0x7FFFFFF0u), false, "runs past the end"},
        {"more entries than fit", patchU32(good, 8, 1000000u), false, "more entries"},
        {"a name overruns the directory", patchU32(patchU32(longName, 4, 14), 8, 1), false,
         "name runs past the directory"},
        {"numbers overrun the directory", patchU32(patchU32(good, 4, 14), 8, 1), false, "numbers run past"},
        {"directory size does not match", patchU32(good, 8, 1), false, "does not match"},
        {"stored size too large", BuildContainer({{"1", kLevel1, static_cast<int64_t>(kLevel1.size()) + 1}}), true,
         "less than its stored size"},
        {"stored size too small", BuildContainer({{"1", kLevel1, 10}}), true, "more than its stored size"},
        {"size above the cap", patchU32(small, 12 + 8, 0x7F000000u), true, "larger than an entry"},
        {"body outside the file", patchU32(small, 12 + 4, 64), true, "outside the file"},
        {"truncated body", BuildContainer({{"1", kLevel1}}).substr(0, 12 + 16 + 5), true, "outside the file"},
        {"not a zlib stream", garbage, true, "does not inflate"},
    };
    qvtest::TempFolder tmp;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string path = tmp.Write("bad.tpk", c.bytes);
        qvtest::CLogCapture log;
        CSimpleArchiveFSReader r;
        EXPECT_EQ(r.Open(W(path)), c.opens);
        EXPECT_EQ(r.IsOpen(), c.opens);
        std::vector<char> data{'x'};
        // Must fail in both kinds of case: either the container was not opened, or it was and this
        // entry is the damaged one.
        EXPECT_FALSE(r.ReadEntry(L"1", data));
        EXPECT_TRUE(data.empty());
        // Exactly one line over Open and ReadEntry together, so reading from a reader that refused
        // its container must not log the reason again.
        EXPECT_EQ(log.Count(c.logged), 1);
    }

    CSimpleArchiveFSReader r;
    EXPECT_FALSE(r.Open(W(tmp / "missing.tpk")));
    EXPECT_FALSE(r.Open(W(tmp.Path()))); // a folder
}

TEST(SimpleArchive, WriterReplacesEntriesAndCopiesContainers)
{
    qvtest::TempFolder tmp;
    CSimpleArchiveFSWriter w;
    w.Add(L"1", "old", 3);
    // The same name again replaces the body instead of adding a second entry, so with "10" the
    // count is 2.
    w.Add(L"1", "new body", 8);
    w.Add(L"10", "ten", 3);
    EXPECT_EQ(w.Count(), 2u);
    ASSERT_TRUE(w.Save(W(tmp / "a.tpk")));

    CSimpleArchiveFSReader r;
    ASSERT_TRUE(r.Open(W(tmp / "a.tpk")));
    ASSERT_EQ(r.Count(), 2u);
    EXPECT_EQ(Read(r, "1"), "new body");

    CSimpleArchiveFSWriter copy;
    // The failed load comes first on purpose: the same writer must still load a good container
    // afterwards.
    EXPECT_FALSE(copy.LoadAll(W(tmp / "missing.tpk")));
    ASSERT_TRUE(copy.LoadAll(W(tmp / "a.tpk")));
    ASSERT_EQ(copy.Count(), 2u);
    // "10" begins with the other entry's name, "1", so this also shows that whole names are
    // compared.
    EXPECT_EQ(std::string(copy.Find(L"10")->begin(), copy.Find(L"10")->end()), "ten");
    copy.Clear();
    EXPECT_EQ(copy.Count(), 0u);
}

// A save that fails part-way (disk full, folder gone) leaves the old
// container exactly as it was and no temporary file behind.
TEST(SimpleArchive, FailedSaveKeepsTheOldContainer)
{
    qvtest::TempFolder tmp;
    const std::string path = tmp / "000001.tpk";
    CSimpleArchiveFSWriter old;
    old.Add(L"header", kHeader.data(), kHeader.size());
    ASSERT_TRUE(old.Save(W(path)));
    const std::string before = qvtest::TempFolder::Read(path);

    CSimpleArchiveFSWriter next;
    next.Add(L"header", "replacement", 11);
    next.Add(L"1", kLevel1.data(), kLevel1.size());
    for (size_t failAt : {size_t(0), size_t(1)}) // first write, a later write
    {
        SCOPED_TRACE(failAt);
        size_t calls = 0;
        // `calls` goes up only on write steps, because && stops before it on the others. With
        // failAt 0 the first write is refused; with 1 the first passes and the second gets ENOSPC.
        // Returning 0 lets a step go ahead.
        CSaveFile::SetStepHook([&](SaveStep step, const std::string&) {
            return step == SaveStep::Write && calls++ >= failAt ? ENOSPC : 0;
        });
        qvtest::CLogCapture log;
        EXPECT_FALSE(next.Save(W(path)));
        // The hook refers to `calls` and `failAt` of this round, so it must be gone before they go
        // out of scope.
        CSaveFile::SetStepHook(nullptr);
        EXPECT_EQ(log.Count("the previous file is kept"), 1);
        EXPECT_EQ(qvtest::TempFolder::Read(path), before);
        EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    }
    // Beyond equal bytes, the container must still open and give its old header after both failed
    // saves.
    CSimpleArchiveFSReader r;
    ASSERT_TRUE(r.Open(W(path)));
    EXPECT_EQ(Read(r, "header"), kHeader);

    // No hook is set any more: this save fails because its folder does not exist.
    EXPECT_FALSE(next.Save(W(tmp / "no-such-folder/000002.tpk")));
}
