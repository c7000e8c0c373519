/*
 * Checks file-to-file gzip compression and unpacking by writing files into a temporary folder and
 * comparing the bytes that come back. Success is tested with large, empty and non-gzip input,
 * failure with missing files, a missing target folder and a cut stream. On failure the old target
 * must survive and no temporary file may remain.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "qv/misc/StringUtils.h"
#include "qv/misc/Gzip.h"
#include "support/TempFolder.h"

using qv::misc::Compress;
using qv::misc::Uncompress;

namespace {
std::wstring W(const std::string& s) { return qv::misc::ConvertUtf8ToWide(s); }
}

TEST(Gzip, RoundTrip)
{
    qvtest::TempFolder tmp;
    std::string data;
    // The pattern repeats every 251 bytes, which does not divide a power-of-two block size, so a
    // lost, repeated or swapped block would change the result.
    for (int i = 0; i < 200000; ++i) // more than one 32 KiB block
        data += static_cast<char>(i % 251);
    const std::string src = tmp.Write("d\xC3\xA4ta.bin", data); // non-ASCII name
    const std::string gz = tmp / "d\xC3\xA4ta.bin.gz";
    const std::string back = tmp / "back.bin";

    ASSERT_TRUE(Compress(W(src), W(gz)));
    const std::string packed = qvtest::TempFolder::Read(gz);
    // A gzip header is at least 10 bytes long and starts with 1F 8B.
    ASSERT_GE(packed.size(), 10u);
    EXPECT_EQ(static_cast<unsigned char>(packed[0]), 0x1F);
    EXPECT_EQ(static_cast<unsigned char>(packed[1]), 0x8B);
    EXPECT_LT(packed.size(), data.size());

    ASSERT_TRUE(Uncompress(W(gz), W(back)));
    EXPECT_EQ(qvtest::TempFolder::Read(back), data);

    // Empty input still has to give a valid archive that unpacks to an empty file.
    const std::string empty = tmp.Write("empty", "");
    ASSERT_TRUE(Compress(W(empty), W(tmp / "empty.gz")));
    ASSERT_TRUE(Uncompress(W(tmp / "empty.gz"), W(tmp / "empty.back")));
    EXPECT_EQ(qvtest::TempFolder::Read(tmp / "empty.back"), "");
}

TEST(Gzip, PlainFilesAreCopiedAndFailuresKeepTheTarget)
{
    qvtest::TempFolder tmp;
    const std::string plain = tmp.Write("plain.txt", "not gzip at all");
    ASSERT_TRUE(Uncompress(W(plain), W(tmp / "copy.txt")));
    EXPECT_EQ(qvtest::TempFolder::Read(tmp / "copy.txt"), "not gzip at all");

    const std::string keep = tmp.Write("keep.txt", "old contents");
    EXPECT_FALSE(Compress(W(tmp / "missing"), W(keep)));
    EXPECT_FALSE(Uncompress(W(tmp / "missing"), W(keep)));
    EXPECT_FALSE(Compress(W(plain), W(tmp / "no/such/folder/x.gz")));
    EXPECT_EQ(qvtest::TempFolder::Read(keep), "old contents");

    // A damaged gzip stream fails and leaves the old target in place.
    ASSERT_TRUE(Compress(W(plain), W(tmp / "p.gz")));
    std::string gz = qvtest::TempFolder::Read(tmp / "p.gz");
    // A gzip stream ends in 8 bytes of checksum and length. Cutting 6 leaves the compressed data
    // whole and only the trailer short, so unpacking must fail even though all of the text could
    // be decoded.
    gz.resize(gz.size() - 6);
    tmp.Write("cut.gz", gz);
    EXPECT_FALSE(Uncompress(W(tmp / "cut.gz"), W(keep)));
    EXPECT_EQ(qvtest::TempFolder::Read(keep), "old contents");

    size_t leftovers = 0;
    for (const auto& e : std::filesystem::directory_iterator(tmp.Path()))
        leftovers += e.path().filename().string().find(".tmp") != std::string::npos;
    EXPECT_EQ(leftovers, 0u) << "no temporary files stay behind";
}
