/*
 * Compares the engine's CRC with a plain table-driven reference, for whole buffers, for a buffer
 * continued in two pieces and for files. The variant starts from zero and does not invert the
 * result, so it differs from zlib's crc32.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <string>

#include "qv/misc/Crc.h"
#include "qv/misc/StringUtils.h"
#include "support/TempFolder.h"

namespace {

// The checksum written out bit by bit, as the definition reads.
uint32_t ReferenceCrc(const std::string& bytes)
{
    uint32_t table[256];
    for (uint32_t n = 0; n < 256; ++n)
    {
        // The entry for one byte value: eight shifts, low bit first, with the polynomial mixed in
        // whenever a set bit falls out.
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    // With a zero start and no final inversion, empty input gives 0.
    uint32_t c = 0;
    for (unsigned char b : bytes)
        c = (c >> 8) ^ table[(c ^ b) & 0xFF];
    return c;
}

} // namespace

TEST(Crc, KnownValues)
{
    EXPECT_EQ(qv::misc::CalcCRC("abc", 3), 0xCA6598D0u);
    EXPECT_EQ(qv::misc::CalcCRC("", 0), 0u);
    std::string big;
    for (int i = 0; i < 100000; ++i)
        big += static_cast<char>((i * 7919) >> 3);
    for (const std::string& s : {std::string("a"), std::string("123456789"), std::string(1000, '\xFF'), big})
        EXPECT_EQ(qv::misc::CalcCRC(s.data(), s.size()), ReferenceCrc(s)) << s.size();
    // Continuing over pieces gives the checksum of the whole.
    const uint32_t part = qv::misc::CalcCRC(big.data(), 1234);
    // The first piece's checksum goes in as the start value for the rest.
    EXPECT_EQ(qv::misc::CalcCRC(big.data() + 1234, big.size() - 1234, part), ReferenceCrc(big));
    // Differs from the common CRC-32, which starts from and inverts with all ones.
    EXPECT_NE(qv::misc::CalcCRC("abc", 3), static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>("abc"), 3)));
}

TEST(Crc, Files)
{
    qvtest::TempFolder tmp;
    const std::wstring abc = qv::misc::ConvertUtf8ToWide(tmp.Write("abc.txt", "abc"));
    const std::wstring empty = qv::misc::ConvertUtf8ToWide(tmp.Write("empty.txt", ""));
    // The same bits as 0xCA6598D0 above, read as a signed 32-bit number.
    EXPECT_EQ(qv::misc::CalcFileCRC(abc), -899311408);
    EXPECT_EQ(qv::misc::CalcFileCRC(empty), 0) << "an empty file has a checksum";
    // A file that cannot be read gives -1, which keeps it apart from the empty file's 0.
    EXPECT_EQ(qv::misc::CalcFileCRC(qv::misc::ConvertUtf8ToWide(tmp / "missing")), -1);
}
